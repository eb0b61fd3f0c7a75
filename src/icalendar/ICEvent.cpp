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
    ICEvent *self = e.get();
    e->readComponent(
        c, timeZoneList,
        [self](icalproperty *p) {
            switch (icalproperty_isa(p)) {
            case ICAL_DTEND_PROPERTY: self->setDateEnd(self->zonedDate(ICDate::dateWithDateEndProperty(p))); return true;
            case ICAL_DURATION_PROPERTY: self->setDuration(ICDuration::durationWithProperty(p)); return true;
            case ICAL_TRANSP_PROPERTY: self->timeTransparency = ICTimeTransparency::transparencyWithProperty(p); return true;
            default: return false;
            }
        },
        QStringLiteral("WARNING: ICEvent: the following event property is not handled!"),
        QStringLiteral("[ICEvent].+[ICEvent eventWithComponent:timeZoneList:]: Encountered an subcomponent that was not an alarm! (%1)"));
    return e;
}

ICAlarmPtr ICEvent::alarmWithAction(icalcomponent *c, icalproperty_action action)
{
    switch (action) {
    case ICAL_ACTION_AUDIO: return ICAlarmAudio::alarmWithComponent(c);
    case ICAL_ACTION_DISPLAY: return ICAlarmDisplay::alarmWithComponent(c);
    case ICAL_ACTION_EMAIL: return ICAlarmEmail::alarmWithComponent(c);
    case ICAL_ACTION_PROCEDURE: return ICAlarmProcedure::alarmWithComponent(c);
    case ICAL_ACTION_X: ic::reportDroppedPart(QStringLiteral("ICEvent: encountered type of alarm not handled! (ICAL_ACTION_X)")); return nullptr;
    default: ic::reportDroppedPart(QStringLiteral("ICEvent: encountered type of alarm not handled! (ICAL_ACTION_NONE)")); return nullptr;
    }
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
