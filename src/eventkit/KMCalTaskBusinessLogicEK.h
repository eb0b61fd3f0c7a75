// The reminder side of a task's business logic: the priority tables, the date rules between a
// reminder's date components and the task's dates, and the task's icon and colour kept beside the
// reminder in the "EventKitExtraData" cache under the task's external identifier.
#pragma once

#include "foundation/dates/Calendar.h"
#include "model/KMCalTaskBusinessLogic.h"
#include "platform/syscalendar/DateComponents.h"
#include "platform/syscalendar/EKReminder.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class KMCalTask;

class KMCalTaskBusinessLogicEK {
public:
    // Keys of the task's extra data.
    static inline const QString kIconString = QStringLiteral("iconString");
    static inline const QString kItemColor = QStringLiteral("itemColor");

    // Works on the task the business logic represents (nothing happens without one).
    explicit KMCalTaskBusinessLogicEK(KMCalTaskBusinessLogic *logic) : m_logic(logic) {}

    // 0 none; 1-4 high (5); 5 medium (10); 6-9 low (15); anything else none.
    static qint64 KMCalPriorityForEKPriority(qint64 priority);
    // 0 -> 0, 1 and 5 -> 1, 10 -> 5, 15 -> 9; any other task priority keeps the reminder's.
    static int EKPriorityForKMCalPriority(qint64 taskPriority, int reminderPriority);

    // The layer's components as the date code's, and back (no calendar on either side).
    static km::DateComponents dateComponentsFromEK(const km::syscal::DateComponents &components);
    static km::syscal::DateComponents ekDateComponents(const km::DateComponents &components);
    // The task attribute value of reminder components (startDateComponents, endDateComponennts);
    // invalid for none.
    static QVariant dateComponentsValue(const std::optional<km::syscal::DateComponents> &components);
    // Hour and minute both set and not both 0: 00:00 counts as no time.
    static bool componentsIncludeTime(const km::syscal::DateComponents &components);
    // The date the components name: by their own calendar when they carry one, else by the
    // current calendar (in the components' zone when they have one).
    static std::optional<km::Date> dateFromComponents(const km::DateComponents &components);
    // Whether the components read as this date (its day where it has no time): written back, they
    // keep the file's form.
    static bool componentsNameDate(const km::syscal::DateComponents &components, km::Date date, bool includesTime);
    // The components a reminder's due (or start) date is written with; none without a date.
    // sourceType is the list's source kind (1 Exchange).
    static std::optional<km::syscal::DateComponents> dueComponentsForDue(std::optional<km::Date> due, bool includesTime,
                                                                         bool reminderRepeats, int sourceType);

    void setStartDateInfoFromEKReminder(const km::syscal::EKReminder &reminder);
    void setDueDateInfoFromEKReminder(const km::syscal::EKReminder &reminder);

    // The task's extra data; an entry filed under the reminder's item identifier moves to the
    // external identifier. None without an external identifier.
    std::optional<QVariantMap> _propertyDictionaryForEkReminder(const km::syscal::EKReminder &reminder) const;
    QVariant extraDictionaryValueForKeyFromEkReminder(const QString &key, const km::syscal::EKReminder &reminder) const;
    std::optional<QVariantMap> extraDictionaryValuesForKeysFromEkReminder(const QStringList &keys,
                                                                           const km::syscal::EKReminder &reminder) const;
    // An empty string or an invalid value removes the key.
    void setExtraDictionaryValueForKey(const QVariant &value, const QString &key);

private:
    KMCalTask *task() const { return m_logic ? m_logic->representedTask() : nullptr; }
    QString externalIdentifier() const;

    KMCalTaskBusinessLogic *m_logic;
};
