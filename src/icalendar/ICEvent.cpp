#include "icalendar/ICEvent.h"

ICEvent::ICEvent() : timeTransparency(std::make_shared<ICTimeTransparency>(ICAL_TRANSP_NONE)) {}

ICEvent::ICEvent(Reading r) : ICEventToDoCommon(r), timeTransparency(std::make_shared<ICTimeTransparency>(ICAL_TRANSP_NONE)) {}

void ICEvent::setDateEnd(const ICDatePtr &d)
{
    m_dateEnd = d;
    if (d)
        m_duration.reset();
}

void ICEvent::setDuration(const ICDurationPtr &d)
{
    m_duration = d;
    if (d)
        m_dateEnd.reset();
}

std::shared_ptr<ICEvent> ICEvent::eventWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList)
{
    std::shared_ptr<ICEvent> e(new ICEvent(Reading{}));
    e->timeZoneList = timeZoneList;
    for (icalproperty *p : ic::properties(c)) {
        switch (icalproperty_isa(p)) {
        case ICAL_DTEND_PROPERTY: e->setDateEnd(ICDate::dateWithDateEndProperty(p, &e->timeZoneList)); break;
        case ICAL_DURATION_PROPERTY: e->setDuration(ICDuration::durationWithProperty(p)); break;
        case ICAL_TRANSP_PROPERTY: e->timeTransparency = ICTimeTransparency::transparencyWithProperty(p); break;
        default:
            if (!e->assignEventToDoProperty(p)) {
                ic::log(QStringLiteral("WARNING: ICEvent: the following event property is not handled!"));
                ic::log(QStringLiteral("    %1").arg(ic::propertyKindName(p)));
            }
            break;
        }
    }
    e->readAlarmComponents(
        c, QStringLiteral("[ICEvent].+[ICEvent eventWithComponent:timeZoneList:]: Encountered an subcomponent that was not an alarm! (%1)"));
    e->finishReading();
    return e;
}

void ICEvent::assignAlarmComponent(icalcomponent *c)
{
    icalproperty *action = icalcomponent_get_first_property(c, ICAL_ACTION_PROPERTY);
    if (!action)
        return;
    ICAlarmPtr alarm;
    switch (icalproperty_get_action(action)) {
    case ICAL_ACTION_AUDIO: alarm = ICAlarmAudio::alarmWithComponent(c); break;
    case ICAL_ACTION_DISPLAY:
    case ICAL_ACTION_EMAIL: alarm = ICAlarmDisplay::alarmWithComponent(c); break;
    case ICAL_ACTION_PROCEDURE: alarm = ICAlarmProcedure::alarmWithComponent(c); break;
    case ICAL_ACTION_X: ic::log(QStringLiteral("ICEvent: encountered type of alarm not handled! (ICAL_ACTION_X)")); break;
    default: ic::log(QStringLiteral("ICEvent: encountered type of alarm not handled! (ICAL_ACTION_NONE)")); break;
    }
    if (alarm)
        alarms.append(alarm);
}

ic::ComponentPtr ICEvent::newIcalcomponent() const
{
    const_cast<ICEvent *>(this)->fillDateTimeStamp();
    ic::ComponentPtr c(icalcomponent_new_vevent());
    icalcomponent *v = c.get();
    add(v, classification);
    ic::addProperty(v, (dateCreated ? dateCreated : dateTimeStamp)->dateCreatedProperty());
    add(v, descriptioniCal);
    if (dateTimeStart)
        ic::addProperty(v, dateTimeStart->startTimeProperty());
    add(v, geographicPosition);
    ic::addProperty(v, (dateTimeLastModified ? dateTimeLastModified : dateTimeStamp)->dateLastModifiedProperty());
    add(v, location);
    add(v, organizer);
    add(v, priority);
    ic::addProperty(v, dateTimeStamp->dateTimeStampProperty());
    add(v, sequenceNumber);
    add(v, status);
    add(v, summary);
    add(v, timeTransparency);
    add(v, uniqueIdentifier);
    add(v, url);
    add(v, recurrenceID);
    if (m_dateEnd)
        ic::addProperty(v, m_dateEnd->endTimeProperty());
    else
        add(v, m_duration);
    writeEventToDoLists(v);
    writeAlarms(v);
    return c;
}
