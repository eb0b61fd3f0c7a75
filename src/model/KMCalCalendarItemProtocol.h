// The calendar item protocol chain: notes, the core item (title, icons, colour, counters of the
// note, event and task alike) and the full calendar item of events and tasks, which views, sync
// and editors treat alike through it.
#pragma once

#include "model/KMSyncableObjectProtocol.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <QSet>
#include <QString>
#include <optional>

class KMCalCalendarStore;

class KMCalCoreNotesProtocol {
public:
    virtual ~KMCalCoreNotesProtocol() = default;
    virtual km::ostore::ManagedObject *notesInfo() const = 0;
    virtual void setNotesInfo(km::ostore::ManagedObject *container) = 0;
    virtual QString notes() const = 0;
    virtual void setNotes(const QString &text) = 0;
    virtual bool hasHTMLNotes() const = 0;
    virtual bool hasNotes() const = 0;
};

class KMCoreCalCalendarItemProtocol : public virtual KMCalCoreNotesProtocol, public virtual KMUIDProtocol {
public:
    virtual void updateIconString() = 0;
    virtual QString titleAndIconString() const = 0;
    virtual QString titleStringWithIconInFront(bool iconInFront) const = 0;
    virtual km::Color color() const = 0;
    virtual km::ostore::ObjectList orderedAttachments() const = 0;
    virtual bool isEditable() const = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual km::ostore::ManagedObject *calendar() const = 0;
    virtual km::ostore::ObjectList tags() const = 0;
    virtual QString icon() const = 0;
    virtual QString iconString() const = 0;
    virtual std::optional<km::Color> itemColor() const = 0;
    virtual bool readOnly() const = 0;
    virtual qint64 sequence() const = 0;
    virtual double createdTime() const = 0;
    virtual void setCreatedTime(double t) = 0;
};

class KMCalCalendarItemProtocol : public virtual KMCoreCalCalendarItemProtocol {
public:
    virtual km::ostore::ManagedObject *safeRecurrenceRule() const = 0;
    virtual QString locationAbbreviation() const = 0;
    virtual QString locationsFullDescription() const = 0;
    virtual std::optional<km::Date> nextAlarmDate() const = 0;
    virtual km::ostore::ObjectList orderedAlarms() const = 0;
    virtual void setRecurrenceRuleFixRule(km::ostore::ManagedObject *rule, bool fixRule) = 0;
    virtual void _fixRecurrenceRule(km::ostore::ManagedObject *rule) = 0;
    virtual QSet<QString> setOfFieldsToIgnoreSync() const = 0;
    virtual void updateTransientDateFields() = 0;
    virtual void _setupTransientDateFields() = 0;
    virtual QString _fullIconString() const = 0;
    virtual void createDeletedItemRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip) = 0;
    virtual void cancelAndRemoveAlarms() = 0;

    virtual std::optional<km::Date> startDate() const = 0;
    virtual void setStartDate(std::optional<km::Date> date) = 0;
    virtual std::optional<km::Date> endDate() const = 0;
    virtual void setEndDate(std::optional<km::Date> date) = 0;
    virtual bool isAllDay() const = 0;
    virtual void setIsAllDay(bool allDay) = 0;
    virtual qint64 sensitivity() const = 0;
    virtual void setSensitivity(qint64 sensitivity) = 0;
    virtual double duration() const = 0;
    virtual void setDuration(double seconds) = 0;
    virtual double startTime() const = 0;
    virtual void setStartTime(double t) = 0;
    virtual double endTime() const = 0;
    virtual void setEndTime(double t) = 0;

    virtual bool hasAlarm() const = 0;
    virtual bool hasRecurrence() const = 0;
    virtual bool hasLocation() const = 0;
};
