#include "icalendar/ICToDo.h"

void ICToDo::setDateDue(const ICDatePtr &d)
{
    m_dateDue = d;
    if (d)
        m_duration.reset();
}

void ICToDo::setDuration(const ICDurationPtr &d)
{
    m_duration = d;
    if (d)
        m_dateDue.reset();
}

std::shared_ptr<ICToDo> ICToDo::toDoWithString(const QString &text)
{
    const ic::ComponentPtr c = ic::componentOfKindWithString(text, ICAL_VTODO_COMPONENT, QStringLiteral("ICToDo.toDoWithString"),
                                                             QStringLiteral("a to do"));
    return c ? toDoWithComponent(c.get(), {}) : nullptr;
}

std::shared_ptr<ICToDo> ICToDo::toDoWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList)
{
    std::shared_ptr<ICToDo> t(new ICToDo(Reading{}));
    ICToDo *self = t.get();
    t->readComponent(
        c, timeZoneList,
        [self](icalproperty *p) {
            switch (icalproperty_isa(p)) {
            case ICAL_COMPLETED_PROPERTY: self->dateCompleted = ICDate::dateWithIcaltimetype(icalproperty_get_completed(p)); return true;
            case ICAL_PERCENTCOMPLETE_PROPERTY: self->percentComplete = ICPercentComplete::percentCompleteWithProperty(p); return true;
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

ic::ComponentPtr ICToDo::newIcalcomponent() const
{
    const_cast<ICToDo *>(this)->fillDateTimeStamp();
    ic::ComponentPtr c(icalcomponent_new_vtodo());
    icalcomponent *v = c.get();
    add(v, classification);
    if (dateCompleted)
        ic::addProperty(v, dateCompleted->dateCompletedProperty());
    if (dateCreated)
        ic::addProperty(v, dateCreated->dateCreatedProperty());
    add(v, descriptioniCal);
    ic::addProperty(v, dateTimeStamp->dateTimeStampProperty());
    if (dateTimeStart)
        ic::addProperty(v, dateTimeStart->startTimeProperty());
    add(v, geographicPosition);
    if (dateTimeLastModified)
        ic::addProperty(v, dateTimeLastModified->dateLastModifiedProperty());
    add(v, location);
    add(v, organizer);
    add(v, percentComplete);
    add(v, priority);
    if (recurrenceID) {
        ICTimeValue t = recurrenceID->date() ? recurrenceID->date()->dateTime() : ICTimeValue();
        if (dateTimeStart && dateTimeStart->isDateOnly()) {
            ICDate copy(t);
            copy.setDateOnly(true);
            t = copy.dateTime();
        }
        ic::addProperty(v, recurrenceID->newIcalpropertyWithTime(t));
    }
    add(v, sequenceNumber);
    add(v, status);
    add(v, summary);
    add(v, uniqueIdentifier);
    add(v, url);
    if (m_dateDue)
        ic::addProperty(v, m_dateDue->dueDateProperty());
    else
        add(v, m_duration);
    writeEventToDoLists(v);
    add(v, appleSortOrder);
    writeAlarms(v);
    return c;
}

QString ICToDo::description() const
{
    return QStringLiteral("<ICToDo: %1> \"%2\"").arg(quintptr(this), 0, 16).arg(summary ? summary->value() : QString());
}

std::shared_ptr<ICJournal> ICJournal::journalWithComponent(icalcomponent *c)
{
    std::shared_ptr<ICJournal> j(new ICJournal(Reading{}));
    for (icalproperty *p : ic::properties(c)) {
        if (icalproperty_isa(p) == ICAL_REQUESTSTATUS_PROPERTY) {
            j->requestStatuses.append(ICRequestStatus::requestStatusWithProperty(p));
        } else if (!j->assignCommonProperty(p)) {
            j->keepUnhandledProperty(p, QStringLiteral("WARNING: ICJournal: the following journal property is not handled!"));
        }
    }
    j->finishReading();
    return j;
}

ic::ComponentPtr ICJournal::newIcalcomponent() const
{
    const_cast<ICJournal *>(this)->fillDateTimeStamp();
    ic::ComponentPtr c(icalcomponent_new_vjournal());
    icalcomponent *v = c.get();
    add(v, classification);
    if (dateCreated)
        ic::addProperty(v, dateCreated->dateCreatedProperty());
    add(v, descriptioniCal);
    if (dateTimeStart)
        ic::addProperty(v, dateTimeStart->startTimeProperty());
    ic::addProperty(v, dateTimeStamp->dateTimeStampProperty());
    if (dateTimeLastModified)
        ic::addProperty(v, dateTimeLastModified->dateLastModifiedProperty());
    add(v, organizer);
    add(v, sequenceNumber);
    add(v, status);
    add(v, summary);
    add(v, uniqueIdentifier ? uniqueIdentifier : ICUID::uid());
    add(v, url);
    add(v, recurrenceID);
    writeLists(v, [this](icalcomponent *x) {
        for (const auto &o : requestStatuses) add(x, o);
    });
    return c;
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
