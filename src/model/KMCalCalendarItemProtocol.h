// The calendar item of events and tasks, which views, sync and editors treat alike through it.
#pragma once

#include "model/KMCoreCalCalendarItemProtocol.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The base is inherited virtually, so a class that reaches it through several interfaces has one
// base object and converts to it without ambiguity.
class KMCalCalendarItemProtocol : public virtual KMCoreCalCalendarItemProtocol {
public:
    virtual km::ostore::ManagedObject *safeRecurrenceRule() const = 0;
    virtual QString locationAbbreviation() const = 0;
    virtual QString locationsFullDescription() const = 0;
    virtual std::optional<km::Date> nextAlarmDate() const = 0;
    virtual km::ostore::ObjectList orderedAlarms() const = 0;
    // For an event this also deletes the cached occurrences, so pointers to them must not be kept
    // across the call.
    virtual void setRecurrenceRuleFixRule(km::ostore::ManagedObject *rule, bool fixRule) = 0;
    virtual void _fixRecurrenceRule(km::ostore::ManagedObject *rule) = 0;
    virtual QSet<QString> setOfFieldsToIgnoreSync() const = 0;
    virtual void updateTransientDateFields() = 0;
    // For an event this overwrites the transient start, end and occurrence dates with values read
    // from their stored counterparts, so the stored ones must be in place first.
    virtual void _setupTransientDateFields() = 0;
    virtual QString _fullIconString() const = 0;
    virtual void
    createDeletedItemRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip) = 0;
    virtual void cancelAndRemoveAlarms() = 0;

    virtual std::optional<km::Date> startDate() const = 0;
    // An empty date clears the start. For an event the setter may also move the occurrence date
    // and, when all-day, fill in a missing end.
    virtual void setStartDate(std::optional<km::Date> date) = 0;
    virtual std::optional<km::Date> endDate() const = 0;
    virtual void setEndDate(std::optional<km::Date> date) = 0;
    virtual bool isAllDay() const = 0;
    virtual void setIsAllDay(bool allDay) = 0;
    virtual qint64 sensitivity() const = 0;
    virtual void setSensitivity(qint64 sensitivity) = 0;
    virtual double duration() const = 0;
    virtual void setDuration(double seconds) = 0;
    // The number form of the start; an event's bindings count it as changed whenever startDate
    // changes.
    virtual double startTime() const = 0;
    virtual void setStartTime(double t) = 0;
    virtual double endTime() const = 0;
    virtual void setEndTime(double t) = 0;

    virtual bool hasAlarm() const = 0;
    virtual bool hasRecurrence() const = 0;
    virtual bool hasLocation() const = 0;
};
