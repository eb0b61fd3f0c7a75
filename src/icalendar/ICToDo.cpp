/*
 * Reads and writes to-do and journal items on top of the shared component code. A to-do is read
 * through readComponent with a callback for the properties only it has, while a journal loops over
 * its properties itself. Writing hands the fields to an ItemWriter in a fixed order, after the
 * time stamp has been filled in.
 */
#include "icalendar/ICToDo.h"

// RFC 5545 allows DUE or DURATION in a VTODO but not both, so setting a date drops the duration. A
// null date clears only the due date: after setDateDue(nullptr) a duration of two hours is still
// there.
void ICToDo::setDateDue(const ICDatePtr &d)
{
    m_dateDue = d;
    if (d)
        m_duration.reset();
}

// The mirror of setDateDue: of the two, the last one set to a value wins.
void ICToDo::setDuration(const ICDurationPtr &d)
{
    m_duration = d;
    if (d)
        m_dateDue.reset();
}

std::shared_ptr<ICToDo> ICToDo::toDoWithString(const QString &text)
{
    // c owns the parsed component until this function returns. A single component's text brings no
    // list of time zones, so an empty one is passed.
    const ic::ComponentPtr c = ic::componentOfKindWithString(text, ICAL_VTODO_COMPONENT, QStringLiteral("ICToDo.toDoWithString"),
                                                             QStringLiteral("a to do"));
    return c ? toDoWithComponent(c.get(), {}) : nullptr;
}

std::shared_ptr<ICToDo> ICToDo::toDoWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList)
{
    std::shared_ptr<ICToDo> t(new ICToDo(Reading{}));
    ICToDo *self = t.get();
    // The callback returns true for a property it has taken and false for one it leaves to
    // readComponent.
    t->readComponent(
        c, timeZoneList,
        [self](icalproperty *p) {
            switch (icalproperty_isa(p)) {
            case ICAL_COMPLETED_PROPERTY: self->dateCompleted = ICDate::dateWithIcaltimetype(icalproperty_get_completed(p)); return true;
            case ICAL_PERCENTCOMPLETE_PROPERTY: self->percentComplete = ICPercentComplete::percentCompleteWithProperty(p); return true;
            // The setter is used so that with both DUE and DURATION in the input the later one
            // stays. DUE may name a time zone and goes through zonedDate; COMPLETED is a UTC time
            // in RFC 5545 and does not.
            case ICAL_DUE_PROPERTY: self->setDateDue(self->zonedDate(ICDate::dateWithDateDueProperty(p))); return true;
            case ICAL_DURATION_PROPERTY: self->setDuration(ICDuration::durationWithProperty(p)); return true;
            default: return false;
            }
        },
        QStringLiteral("[ICToDo].toDoWithComponent:timeZoneList:: WARNING: the following event property is not handled!"),
        QStringLiteral("[ICToDo].+[ICToDo toDoWithComponent:timeZoneList:]: Encountered an unexpected/unknown subcomponent:%1 !"));
    return t;
}

ICAlarmPtr ICToDo::alarmWithAction(icalcomponent *c, icalproperty_action action)
{
    switch (action) {
    case ICAL_ACTION_AUDIO: return ICAlarmAudio::alarmWithComponent(c);
    case ICAL_ACTION_DISPLAY: return ICAlarmDisplay::alarmWithComponent(c);
    case ICAL_ACTION_EMAIL: return ICAlarmEmail::alarmWithComponent(c);
    case ICAL_ACTION_PROCEDURE: return ICAlarmProcedure::alarmWithComponent(c);
    default: ic::reportDroppedPart(QStringLiteral("ICToDo: encountered type of alarm not handled!")); return nullptr;
    }
}

void ICToDo::write(ic::ItemWriter &w) const
{
    // Writing is const, but the stamp may have to be filled in, hence the cast. This must come
    // first: dateTimeStamp is dereferenced below without a null test.
    const_cast<ICToDo *>(this)->fillDateTimeStamp();
    w.add(classification);
    if (dateCompleted)
        w.date(*dateCompleted, ICDate::Field::Completed);
    if (dateCreated)
        w.date(*dateCreated, ICDate::Field::Created);
    w.add(descriptioniCal);
    w.date(*dateTimeStamp, ICDate::Field::Stamp);
    if (dateTimeStart)
        w.date(*dateTimeStart, ICDate::Field::Start);
    w.add(geographicPosition);
    if (dateTimeLastModified)
        w.date(*dateTimeLastModified, ICDate::Field::LastModified);
    w.add(location);
    w.add(organizer);
    w.add(percentComplete);
    w.add(priority);
    // RFC 5545 wants RECURRENCE-ID to have the value type of DTSTART, so for an all-day to-do the
    // time is made date-only. This happens on a copy, and the stored recurrenceID keeps its own
    // time.
    if (recurrenceID) {
        ICTimeValue t = recurrenceID->date() ? recurrenceID->date()->dateTime() : ICTimeValue();
        if (dateTimeStart && dateTimeStart->isDateOnly()) {
            ICDate copy(t);
            copy.setDateOnly(true);
            t = copy.dateTime();
        }
        w.built(recurrenceID->newIcalpropertyWithTime(t));
    }
    w.add(sequenceNumber);
    w.add(status);
    w.add(summary);
    w.add(uniqueIdentifier);
    w.add(url);
    // The setters keep at most one of the two set, so this choice loses nothing.
    if (m_dateDue)
        w.date(*m_dateDue, ICDate::Field::Due);
    else
        w.add(m_duration);
    writeEventToDoLists(w);
    w.add(appleSortOrder);
    writeAlarms(w);
}

QString ICToDo::description() const
{
    // The summary goes in with the last arg call, so a "%1" inside it stays as text.
    return QStringLiteral("<ICToDo: %1> \"%2\"").arg(quintptr(this), 0, 16).arg(summary ? summary->value() : QString());
}

std::shared_ptr<ICJournal> ICJournal::journalWithComponent(icalcomponent *c)
{
    std::shared_ptr<ICJournal> j(new ICJournal(Reading{}));
    for (icalproperty *p : ic::properties(c)) {
        // REQUEST-STATUS may repeat, so each one is appended. The rest goes to
        // assignCommonProperty, and what that turns down is passed to keepUnhandledProperty.
        if (icalproperty_isa(p) == ICAL_REQUESTSTATUS_PROPERTY) {
            j->requestStatuses.append(ICRequestStatus::requestStatusWithProperty(p));
        } else if (!j->assignCommonProperty(p)) {
            j->keepUnhandledProperty(p, QStringLiteral("WARNING: ICJournal: the following journal property is not handled!"));
        }
    }
    j->finishReading();
    return j;
}

void ICJournal::write(ic::ItemWriter &w) const
{
    const_cast<ICJournal *>(this)->fillDateTimeStamp();
    w.add(classification);
    if (dateCreated)
        w.date(*dateCreated, ICDate::Field::Created);
    w.add(descriptioniCal);
    if (dateTimeStart)
        w.date(*dateTimeStart, ICDate::Field::Start);
    w.date(*dateTimeStamp, ICDate::Field::Stamp);
    if (dateTimeLastModified)
        w.date(*dateTimeLastModified, ICDate::Field::LastModified);
    w.add(organizer);
    w.add(sequenceNumber);
    w.add(status);
    w.add(summary);
    // A journal without a UID gets a new one for this output only; the field stays null, so the
    // next write makes another.
    w.add(uniqueIdentifier ? uniqueIdentifier : ICUID::uid());
    w.add(url);
    w.add(recurrenceID);
    // The statuses are handed over as a callback, which leaves their place among the lists to
    // writeLists.
    writeLists(w, [&] { w.addAll(requestStatuses); });
}

std::shared_ptr<ICFreeBusy> ICFreeBusy::freeBusyWithComponent(icalcomponent *)
{
    ic::log(QStringLiteral("WARNING! ICFreeBusy has not been implemented yet!"));
    return nullptr;
}

ic::ComponentPtr ICFreeBusy::newIcalcomponent() const
{
    ic::log(QStringLiteral("WARNING! ICFreeBusy has not been implemented yet!"));
    return nullptr;
}
