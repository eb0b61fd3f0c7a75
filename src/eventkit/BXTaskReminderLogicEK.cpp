/*
 * Copies a reminder's start and due dates into a task and looks up the extra values cached for a
 * reminder. Both date methods hand their own pair of task setters to one helper, so the two dates
 * follow the same rule. The lookup goes from identifier to cached map to the requested keys.
 */
#include "eventkit/BXTaskReminderLogicEK.h"

#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/KMCalTaskBusinessLogicEK.h"
#include "model/KMCalCalendarBusinessLogic.h"
#include "store/KMCache.h"

namespace {

using Logic = KMCalTaskBusinessLogicEK;

// No components clear the date; else the flag first, then the date.
void applyDateRule(const std::optional<km::syscal::DateComponents> &components, const std::function<void(bool)> &setIncludesTime,
                   const std::function<void(std::optional<km::Date>)> &setDate)
{
    if (!components) {
        // The includes-time flag is not touched here, so it keeps whatever value the task had.
        setDate(std::nullopt);
        return;
    }
    setIncludesTime(Logic::componentsIncludeTime(*components));
    setDate(Logic::dateFromComponents(Logic::dateComponentsFromEK(*components)));
}

} // namespace

QString BXTaskReminderLogicEK::safeExternalCalendarIdentifier(const km::syscal::EKReminder &r)
{
    return km::eventkit::safeExternalCalendarIdentifier(r);
}

void BXTaskReminderLogicEK::setStartDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &r)
{
    applyDateRule(r.startDateComponents(), [&task](bool on) { task.setStartDateIncludesTime(on); },
                  [&task](std::optional<km::Date> d) { task.setStartDate(d); });
}

void BXTaskReminderLogicEK::setDueDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &r)
{
    applyDateRule(r.dueDateComponents(), [&task](bool on) { task.setDueDateIncludesTime(on); },
                  [&task](std::optional<km::Date> d) { task.setDueDate(d); });
}

QVariantMap BXTaskReminderLogicEK::extraDictionaryValuesForKeysFromEkReminder(const QStringList &keys,
                                                                              const km::syscal::EKReminder &r)
{
    // Read only: a snapshot leaves the cache as the task rows keep it.
    const QString identifier = safeExternalCalendarIdentifier(r);
    // Without a safe identifier the result is empty at once; the second key below is not tried.
    if (identifier.isEmpty())
        return {};
    KMCache *cache = KMCache::eventKitExtraDataCache();
    QVariant stored = cache->objectForKey(identifier);
    // The plain item identifier is a fallback key, used only when nothing is stored under the safe
    // one.
    if (!stored.isValid() && !r.calendarItemIdentifier().isEmpty())
        stored = cache->objectForKey(r.calendarItemIdentifier());
    // When neither key has an entry, the invalid variant turns into an empty map.
    return KMCalCalendarBusinessLogic::valuesForKeys(stored.toMap(), keys);
}

BXTaskReminderLogicEK &BXTaskReminderLogicEK::shared()
{
    // Built on the first call and shared by all later callers.
    static BXTaskReminderLogicEK logic;
    return logic;
}
