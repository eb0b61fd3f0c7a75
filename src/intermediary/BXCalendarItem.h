// Snapshot shared by events and tasks. Typed form: the fields below. Dictionary form: the values
// in an item dictionary (eventDictionary), read through the calendarItem... accessors; that form
// is what the item menus copy and the quick entry wraps. The form is the presence of the item
// dictionary, for coding and copying alike: a typed item with an empty title stays typed.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "intermediary/BXAlarm.h"
#include "intermediary/BXCalendar.h"
#include "intermediary/BXCalendarDateRange.h"
#include "intermediary/BXIntermediaryObject.h"
#include "intermediary/BXLocation.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXSyncAccount.h"
#include "intermediary/BXTag.h"
#include "platform/base/Date.h"
#include "settings/Color.h"

#include <QVariantMap>
#include <optional>

namespace km::syscal {
class EKCalendarItem;
}

class BXMutableCalendarItem;

class BXCalendarItem : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXCalendarItem)
public:
    using AlarmSet = QList<std::shared_ptr<BXAlarm>>;
    using TagSet = QList<std::shared_ptr<BXTag>>; // ordered
    using LocationSet = QList<std::shared_ptr<BXLocation>>;
    using BXObjectPtr = std::shared_ptr<BXCalendarItem>;

    using BXIntermediaryObject::init;
    // A fresh item in the dictionary form, counted as an event: the dictionary holds "objectType"
    // and a second new identifier, which becomes the item's.
    static std::shared_ptr<BXCalendarItem> init();
    // The dictionary form of the given dictionary (copied); the identifier is its "almanderID".
    static std::shared_ptr<BXCalendarItem> initWithItemDictionary(const QVariantMap &dictionary);
    void makeAlmanderIDUUIDBased();

    // ---- wrappers of store items (dictionary form) ----
    // safe: a deleted event gives an identity-only item instead of null.
    static BXObjectPtr calendarEventForCoreDataEvent(ManagedObject *event, bool safe = false);
    static QList<BXObjectPtr> calendarEventsForCoreDataEvents(const km::ostore::ObjectList &events);
    static BXObjectPtr calendarTaskForCoreDataTask(ManagedObject *task, bool safe = false);
    static QList<BXObjectPtr> calendarTasksForCoreDataTasks(const km::ostore::ObjectList &tasks);
    // Deleted exceptions, event templates and projects are skipped.
    static QList<BXObjectPtr> calendarItemsFromCoreDataItems(const km::ostore::ObjectList &items, bool safe);
    static QList<BXObjectPtr> calendarItemWrappersFromAlmanderIDs(const QList<AlmanderID> &identifiers);

    // ---- typed fields ----
    const QVariantMap *eventDictionary() const { return m_eventDictionary ? &*m_eventDictionary : nullptr; }
    bool hasEventDictionary() const { return m_eventDictionary.has_value(); }
    void setEventDictionary(const std::optional<QVariantMap> &d) { m_eventDictionary = d; }
    std::optional<km::Color> darkModeColor() const { return m_darkModeColor; }
    void setDarkModeColor(const std::optional<km::Color> &c) { m_darkModeColor = c; }
    // The view showing the item (not owned, not archived).
    void *calendarItemView() const { return m_calendarItemView; }
    void setCalendarItemView(void *view) { m_calendarItemView = view; }
    std::optional<km::Date> createdDate() const { return m_createdDate; }
    void setCreatedDate(std::optional<km::Date> d) { m_createdDate = d; }
    std::optional<km::Date> originalCreationDate() const { return m_originalCreationDate; }
    void setOriginalCreationDate(std::optional<km::Date> d) { m_originalCreationDate = d; }
    std::shared_ptr<BXCalendar> calendar() const { return m_calendar; }
    void setCalendar(const std::shared_ptr<BXCalendar> &c) { m_calendar = c; }
    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    std::optional<km::Color> itemColor() const { return m_itemColor; }
    void setItemColor(const std::optional<km::Color> &c) { m_itemColor = c; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }
    QString iconString() const { return m_iconString; }
    void setIconString(const QString &v) { m_iconString = v; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    qint64 sequence() const { return m_sequence; }
    void setSequence(qint64 v) { m_sequence = v; }
    std::optional<km::Color> color() const { return m_color; }
    void setColor(const std::optional<km::Color> &c) { m_color = c; }
    bool isAllDay() const { return m_isAllDay; }
    void setIsAllDay(bool on) { m_isAllDay = on; }
    std::optional<km::Date> startDate() const { return m_startDate; }
    void setStartDate(std::optional<km::Date> d) { m_startDate = d; }
    std::optional<km::Date> endDate() const { return m_endDate; }
    void setEndDate(std::optional<km::Date> d) { m_endDate = d; }
    qint64 sensitivity() const { return m_sensitivity; } // 0 normal, 1 personal, 2 private, 3 confidential
    void setSensitivity(qint64 v) { m_sensitivity = v; }
    QString url() const { return m_url; }
    void setUrl(const QString &v) { m_url = v; }
    qint64 alarmCount() const { return m_alarmCount; }
    void setAlarmCount(qint64 v) { m_alarmCount = v; }
    bool hasRecurrence() const override { return m_hasRecurrence; }
    void setHasRecurrence(bool on) { m_hasRecurrence = on; }
    bool hasNotes() const { return m_hasNotes; }
    void setHasNotes(bool on) { m_hasNotes = on; }
    bool hasHTMLNotes() const { return m_hasHTMLNotes; }
    void setHasHTMLNotes(bool on) { m_hasHTMLNotes = on; }
    bool hasAlarm() const { return m_hasAlarm; }
    void setHasAlarm(bool on) { m_hasAlarm = on; }
    bool hasLocation() const { return m_hasLocation; }
    void setHasLocation(bool on) { m_hasLocation = on; }

    // Relationships, loaded on first use (only when their flag is set; tags always).
    AlarmSet alarms() const;
    void setAlarms(const AlarmSet &a) { m_alarms = a; }
    std::shared_ptr<BXRecurrenceRule> recurrenceRule() const;
    void setRecurrenceRule(const std::shared_ptr<BXRecurrenceRule> &r) { m_recurrenceRule = r; }
    TagSet tags() const;
    void setTags(const TagSet &t) { m_tags = t; }
    QString notes() const;
    void setNotes(const QString &n) { m_notes = n; }
    // Filled by subclasses and by decoding; never loaded here.
    LocationSet locations() const { return m_locations; }
    void setLocations(const LocationSet &l) { m_locations = l; }
    QVariantMap extraDictionary() const { return m_extraDictionary; }
    void setExtraDictionary(const QVariantMap &d) { m_extraDictionary = d; }
    std::shared_ptr<BXSyncAccount> syncAccount() const;
    void setSyncAccount(const std::shared_ptr<BXSyncAccount> &a) { m_syncAccount = a; }
    // Empty without a location; else the stored text, or once the title of one location.
    QString locationAbbreviation() const;
    void setLocationAbbreviation(const QString &v) { m_locationAbbreviation = v; }
    QString locationsFullDescription() const { return m_locationsFullDescription; }
    void setLocationsFullDescription(const QString &v) { m_locationsFullDescription = v; }

    // ---- derived values of the typed form ----
    // Seconds of the dates; a missing one is the distant future.
    double startTime() const;
    double endTime() const;
    // End minus start when both are set, else 0.
    double duration() const;
    QString titleWithIcon() const;
    QString calendarIdentifier() const override;

    // True in the dictionary form.
    bool isLegacyFormatOfBXCalendarItem() const { return hasEventDictionary(); }
    static QString stringFromDate(std::optional<km::Date> date);
    QString description() const;

    // ---- dictionary accessors (nil, NO or 0 without a dictionary) ----
    // The allowed kind named by "objectType"; empty for anything else.
    QString calendarItemClass() const;
    AlmanderID calendarItemIdentifier() const;
    QString calendarItemTitle() const;
    QString calendarItemLocation() const;
    QString calendarItemIconAndTitle() const;
    std::optional<km::Color> calendarItemColor() const;
    std::optional<km::Date> calendarItemStartTime() const;
    std::optional<km::Date> calendarItemEndTime() const;
    std::optional<km::Date> calendarItemCompletedTime() const;
    BXCalendarDateRange calendarItemDateRange() const;
    bool calendarItemIsAllDay() const;
    bool calendarItemIsAllDayOrMultiDay() const;
    bool calendarItemIsDeclinedEvent() const;
    bool calendarItemIsTravelEvent() const { return false; }
    bool calendarItemIsReadOnly() const;
    bool isEditable() const;
    km::TimeZone calendarTimeZone() const;
    qint64 calendarItemDuration() const;
    bool calendarItemIsRecuring() const;
    bool calendarItemIsTask() const;
    bool calendarItemIsEvent() const;
    bool calendarItemIsChecklistItem() const;
    bool calendarItemEndDateIncludesTime() const;
    bool calendarItemStartDateIncludesTime() const;
    qint64 calendarItemTaskPriority() const;
    bool isCompleted() const;
    bool canMoveTask() const;
    bool calendarItemIsOverdue() const;
    bool isEqualByComparingEventDateInfoWithEvent(const BXCalendarItem &other) const;
    void setTaskAsAllDay(bool allDay);

    // ---- display profile (dictionary form; events override with their typed fields) ----
    virtual std::optional<QVariantMap> allDayItemProfileStartEndTimesWithSettings(quint32 settings) const;
    virtual std::optional<QVariantMap> timedItemProfileStartEndTimesWithSettings(quint32 settings, qint32 minDuration,
                                                                                std::optional<km::Date> displayDate) const;
    quint32 _taskBaseDisplayConditions() const;

    // ---- copies ----
    // Typed form: the receiver. Dictionary form: a new item of the same class from the dictionary,
    // with the receiver's identifier and view.
    std::shared_ptr<BXCalendarItem> copyItem();
    // Always a mutable dictionary-form item (from an empty dictionary in the typed form).
    std::shared_ptr<BXMutableCalendarItem> mutableCopy() const;

    const BXPropertyTable &properties() const override;
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;
    // The typed fields of a system event or reminder (after the base has marked the snapshot).
    void _initializeWithPropertiesFromEKObject(const km::syscal::EKCalendarItem &item);
    // Rule, notes and alarms of the system item the subclass keeps.
    void _doFireRelationshipFaultWithEKObject() override;
    virtual const km::syscal::EKCalendarItem *ekCalendarItem() const { return nullptr; }

    QVariant dictionaryValue(const QString &key) const;
    QVariantMap &mutableDictionary();

private:
    void _initWithItemDictionary(const QVariantMap &dictionary);
    void applyTags(ManagedObject *item, bool includingUID, KMCalCalendarStore *store) const;
    void applyRecurrence(ManagedObject *item, bool includingUID, KMCalCalendarStore *store) const;
    void applyAlarms(ManagedObject *item, bool includingUID, KMCalCalendarStore *store) const;

    std::optional<QVariantMap> m_eventDictionary;
    std::optional<km::Color> m_darkModeColor;
    void *m_calendarItemView = nullptr;
    std::optional<km::Date> m_createdDate;
    std::optional<km::Date> m_originalCreationDate;
    std::shared_ptr<BXCalendar> m_calendar;
    QString m_title;
    std::optional<km::Color> m_itemColor;
    QString m_icon;
    QString m_iconString;
    bool m_readOnly = false;
    qint64 m_sequence = 0;
    std::optional<km::Color> m_color;
    bool m_isAllDay = false;
    std::optional<km::Date> m_startDate;
    std::optional<km::Date> m_endDate;
    qint64 m_sensitivity = 0;
    QString m_url;
    qint64 m_alarmCount = 0;
    bool m_hasRecurrence = false;
    bool m_hasNotes = false;
    bool m_hasHTMLNotes = false;
    bool m_hasAlarm = false;
    bool m_hasLocation = false;
    AlarmSet m_alarms;
    std::shared_ptr<BXRecurrenceRule> m_recurrenceRule;
    LocationSet m_locations;
    TagSet m_tags;
    QString m_notes;
    QVariantMap m_extraDictionary;
    std::shared_ptr<BXSyncAccount> m_syncAccount;
    mutable QString m_locationAbbreviation;
    QString m_locationsFullDescription;
};

using BXCalendarItemPtr = std::shared_ptr<BXCalendarItem>;

// The editable dictionary-form item: its setters write into the item dictionary and keep the
// derived entries ("isAllDayOrMultiDay", "locationCountInternal") in step.
class BXMutableCalendarItem : public BXCalendarItem {
    BX_SNAPSHOT_CLASS(BXMutableCalendarItem)
public:
    // Empty for nil, so the item stays in the dictionary form.
    void setCalendarItemTitle(const QString &title);
    // System blue for nil.
    void setCalendarItemColor(const std::optional<km::Color> &color);
    void setCalendarItemLocation(const QString &location);
    // The current time for nil.
    void setCalendarItemStartTime(std::optional<km::Date> date);
    void setCalendarItemEndTime(std::optional<km::Date> date);
    // YES also moves start and end to the bounds of their days.
    void setCalendarItemIsAllDay(bool allDay);
    // Whole days from the given day, as many as the item covered.
    void setAllDayForDate(km::Date date);
    void setCalendarItemStartTimeKeepDuration(std::optional<km::Date> date, bool keepDuration);
    void setCalendarItemEndTimeKeepDuration(std::optional<km::Date> date, bool keepDuration);

private:
    void updateAllDayOrMultiDay();
    double interval() const;
};
