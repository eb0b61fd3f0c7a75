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
    ic::ensureInitialised();
    ic::ComponentPtr c(icalcomponent_new_from_string(text.toUtf8().constData()));
    if (!c) {
        ic::log(QStringLiteral("ICToDo.toDoWithString: string provided is not a valid libical component."));
        return nullptr;
    }
    if (icalcomponent_isa(c.get()) != ICAL_VTODO_COMPONENT) {
        ic::log(QStringLiteral("ICToDo.toDoWithString: the string is a valid libical component, but not a to do as expected (found '%1').")
                    .arg(ic::componentKindName(c.get())));
        return nullptr;
    }
    return toDoWithComponent(c.get(), {});
}

std::shared_ptr<ICToDo> ICToDo::toDoWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList)
{
    std::shared_ptr<ICToDo> t(new ICToDo(Reading{}));
    t->timeZoneList = timeZoneList;
    for (icalproperty *p : ic::properties(c)) {
        switch (icalproperty_isa(p)) {
        case ICAL_COMPLETED_PROPERTY: t->dateCompleted = ICDate::dateWithIcaltimetype(icalproperty_get_completed(p)); break;
        case ICAL_PERCENTCOMPLETE_PROPERTY: t->percentComplete = ICPercentComplete::percentCompleteWithProperty(p); break;
        case ICAL_DUE_PROPERTY: t->setDateDue(ICDate::dateWithDateDueProperty(p, &t->timeZoneList)); break;
        case ICAL_DURATION_PROPERTY: t->setDuration(ICDuration::durationWithProperty(p)); break;
        default:
            if (!t->assignEventToDoProperty(p)) {
                ic::log(QStringLiteral("[ICToDo].toDoWithComponent:timeZoneList:: WARNING: the following event property is not handled!"));
                ic::log(QStringLiteral("    %1").arg(ic::propertyKindName(p)));
            }
            break;
        }
    }
    t->readAlarmComponents(
        c, QStringLiteral("[ICToDo].+[ICToDo toDoWithComponent:timeZoneList:]: Encountered an unexpected/unknown subcomponent:%1 !"));
    t->finishReading();
    return t;
}

void ICToDo::assignAlarmComponent(icalcomponent *c)
{
    icalproperty *action = icalcomponent_get_first_property(c, ICAL_ACTION_PROPERTY);
    if (!action)
        return;
    ICAlarmPtr alarm;
    switch (icalproperty_get_action(action)) {
    case ICAL_ACTION_AUDIO: alarm = ICAlarmAudio::alarmWithComponent(c); break;
    case ICAL_ACTION_DISPLAY: alarm = ICAlarmDisplay::alarmWithComponent(c); break;
    case ICAL_ACTION_EMAIL: alarm = ICAlarmEmail::alarmWithComponent(c); break;
    case ICAL_ACTION_PROCEDURE: alarm = ICAlarmProcedure::alarmWithComponent(c); break;
    default: break;
    }
    if (alarm)
        alarms.append(alarm);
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
            ic::log(QStringLiteral("WARNING: ICJournal: the following journal property is not handled!"));
            ic::log(QStringLiteral("    %1").arg(ic::propertyKindName(p)));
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
