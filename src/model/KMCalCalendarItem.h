// The operations events and tasks share, written once as the event does them; KMCalEvent and
// KMCalTask override the steps where they differ (ignore sets, colour, editability, duration base,
// counters, alarm ownership).
#pragma once

#include "model/KMCalCalendarItemProtocol.h"
#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

class KMCalRecurrenceRule;

class KMCalCalendarItem : public km::ostore::ManagedObject,
                          public KMCalCalendarStoreObject,
                          public virtual KMCalCalendarItemProtocol {
public:
    // Dates in values: km::Date in the QVariant, invalid for none.
    static std::optional<km::Date> dateFrom(const QVariant &value);
    static QVariant dateValue(std::optional<km::Date> date);
    // QVariant::toString() and toLongLong() without the conversion machinery for a value that has
    // the type already (as stored values do).
    static QString stringFrom(QVariant &&value);
    static QString stringFrom(const QVariant &value);
    static qint64 integerFrom(const QVariant &value);
    // Seconds of a date; the "no date" value for none, and back.
    static double timeOf(std::optional<km::Date> date);
    static std::optional<km::Date> dateOfTime(double t);

    // Notes.
    km::ostore::ManagedObject *notesInfo() const override;
    void setNotesInfo(km::ostore::ManagedObject *container) override;
    QString notes() const override;
    void setNotes(const QString &text) override;
    // setNotes, unless the container holds the text already as setNotes would make it (same
    // text, same HTML flag): a text read again from a service leaves its container in place.
    void setNotesIfChanged(const QString &text);
    bool hasNotes() const override;
    bool hasHTMLNotes() const override;

    // Syncing.
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    km::ostore::ObjectList syncInfo() const override;
    void setSyncInfo(const km::ostore::ObjectList &records) override;
    QString uid() const override;
    void setUid(const QString &uid) override;
    void setDirtyForSync();
    void
    createDeletedItemRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip) override;

    // Core item.
    void updateIconString() override;
    QString titleAndIconString() const override;
    QString titleStringWithIconInFront(bool iconInFront) const override;
    km::Color color() const override;
    // color() and isEditable() for the item colour and calendar the caller has read already.
    km::Color colorWith(const std::optional<km::Color> &own, const km::ostore::ManagedObject *calendar) const;
    virtual bool isEditableInCalendar(const km::ostore::ManagedObject *calendar) const;
    km::ostore::ObjectList orderedAttachments() const override;
    static km::ostore::ObjectList orderedArrayBySequenceForSet(const km::ostore::ObjectList &objects);
    bool isEditable() const override;
    QString title() const override;
    void setTitle(const QString &title) override;
    km::ostore::ManagedObject *calendar() const override;
    // The calendar setter ("calendar" through setValue as well); a project ignores it.
    virtual void setCalendar(km::ostore::ManagedObject *calendar) { setToOne(u"calendar", calendar); }
    km::ostore::ObjectList tags() const override;
    QString icon() const override;
    QString iconString() const override;
    std::optional<km::Color> itemColor() const override;
    bool readOnly() const override;
    qint64 sequence() const override;
    double createdTime() const override;
    void setCreatedTime(double t) override;
    QString _fullIconString() const override;

    // Calendar item.
    km::ostore::ManagedObject *safeRecurrenceRule() const override;
    // The rule of the item as its class (null without one or for a rule of another class).
    KMCalRecurrenceRule *recurrenceRule() const;
    QString locationAbbreviation() const override;
    QString locationsFullDescription() const override;
    std::optional<km::Date> nextAlarmDate() const override;
    km::ostore::ObjectList orderedAlarms() const override;
    void _rewriteAlarmSortfields();
    void setRecurrenceRuleFixRule(km::ostore::ManagedObject *rule, bool fixRule) override;
    void _fixRecurrenceRule(km::ostore::ManagedObject *rule) override;
    void updateTransientDateFields() override;
    void cancelAndRemoveAlarms() override;
    // Records of the alarms' firings in the next 30 days.
    void _createLocalNotificationsInStore(KMCalCalendarStore *store);
    // Removes the files of the item's file attachments.
    void deleteAllAttachmentFiles();
    virtual void setCountFieldsAddedInVersion3();

    std::optional<km::Date> startDate() const override;
    void setStartDate(std::optional<km::Date> date) override;
    std::optional<km::Date> endDate() const override;
    void setEndDate(std::optional<km::Date> date) override;
    bool isAllDay() const override;
    void setIsAllDay(bool allDay) override;
    qint64 sensitivity() const override;
    void setSensitivity(qint64 sensitivity) override;
    static QString stringForSensitivity(qint64 sensitivity);
    double duration() const override;
    void setDuration(double seconds) override;
    double startTime() const override;
    void setStartTime(double t) override;
    double endTime() const override;
    void setEndTime(double t) override;

    bool hasAlarm() const override;
    bool hasRecurrence() const override;
    bool hasLocation() const override;

    // Routes the keys with accessors of their own through them (copies and item dictionaries).
    void setValue(QStringView key, const QVariant &value) override;

protected:
    // The date durations count from: the event's occurrence date, the task's start date.
    virtual std::optional<km::Date> durationBaseDate() const;
    // A colour between the tags' and the calendar's (the task's project).
    virtual std::optional<km::Color> colorBeforeCalendar() const { return std::nullopt; }
    // color() below the item's own colour; the calendar is read when not given.
    km::Color colorBelowOwn(const km::ostore::ManagedObject *const *calendar) const;
    // A counter as a truth value when it is set; nothing when missing. A memo slot
    // (EntityDesc::attributeMemoSlot) keeps the counter's descriptor.
    std::optional<bool> counter(QStringView key, int memoSlot = -1) const;
    // NO for a deleted item; else the counter as a truth value when set; else whether the
    // relationship holds an object.
    bool hasRelated(QStringView counterKey, QStringView relationship, int memoSlot = -1) const;
    // The ignore set of the first item of this class that asks, kept for the process.
    virtual const QSet<QString> &cachedIgnoreSet() const = 0;
};
