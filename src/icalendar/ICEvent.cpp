/*
 * Reads a VEVENT from libical, picks the class for each alarm and writes the event out again.
 * eventWithComponent() gives the inherited readComponent() a callback for the properties handled
 * here; those it declines go to the shared tables, and alarms come back through alarmWithAction().
 * End date and duration exclude each other, a rule kept by the two setters.
 */
#include "icalendar/ICEvent.h"

ICEvent::ICEvent() : timeTransparency(std::make_shared<ICTimeTransparency>(ICAL_TRANSP_NONE)) {}

ICEvent::ICEvent(Reading r) : ICEventToDoCommon(r), timeTransparency(std::make_shared<ICTimeTransparency>(ICAL_TRANSP_NONE)) {}

void ICEvent::setDateEnd(const ICDatePtr &d)
{
    m_dateEnd = d;
    // Only a real date clears the duration; passing null just removes the end. If the input has
    // both DTEND and DURATION, the one read last stays.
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
    // The reading constructor is private, so std::make_shared cannot call it.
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

// A null result makes assignAlarmComponent() add nothing. Actions without a class here are
// reported as dropped.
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

void ICEvent::write(ic::ItemWriter &w) const
{
    // Must come first: dateTimeStamp is dereferenced below without a check, also as the fallback
    // for CREATED and LAST-MODIFIED. The cast is there because filling it changes the event during
    // a const write.
    const_cast<ICEvent *>(this)->fillDateTimeStamp();
    w.add(classification);
    w.date(*(dateCreated ? dateCreated : dateTimeStamp), ICDate::Field::Created);
    w.add(descriptioniCal);
    if (dateTimeStart)
        w.date(*dateTimeStart, ICDate::Field::Start);
    w.add(geographicPosition);
    w.date(*(dateTimeLastModified ? dateTimeLastModified : dateTimeStamp), ICDate::Field::LastModified);
    w.add(location);
    w.add(organizer);
    w.add(priority);
    w.date(*dateTimeStamp, ICDate::Field::Stamp);
    w.add(sequenceNumber);
    w.add(status);
    w.add(summary);
    w.add(timeTransparency);
    w.add(uniqueIdentifier);
    w.add(url);
    w.add(recurrenceID);
    if (m_dateEnd)
        w.date(*m_dateEnd, ICDate::Field::End);
    else
        w.add(m_duration);
    writeEventToDoLists(w);
    // Alarms are nested components and follow the event's own properties.
    writeAlarms(w);
}
