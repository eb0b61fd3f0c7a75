/*
 * Translates between a system reminder's values and a task's: priorities, date components and the
 * extra values a reminder cannot hold. Reading a date turns the system components into the
 * program's own, resolves them to a moment and sets the task's time flag before its date; writing
 * picks the fields to send from the due moment, the time flag, repetition and the source type.
 * Extra values live in the shared event-kit cache under the task's external identifier, so without
 * that identifier they can be neither read nor stored. The conversions are independent of the
 * task, while the setters and the cache methods do nothing or return empty when there is none.
 */
#include "eventkit/KMCalTaskBusinessLogicEK.h"

#include "foundation/dates/NSCalendarCalendarCache.h"
#include "model/KMCalCalendarBusinessLogic.h"
#include "model/KMCalTask.h"
#include "store/IEventKitBridge.h"
#include "store/KMCache.h"

#include <cmath>
#include <functional>

using km::DateComponents;
namespace syscal = km::syscal;

namespace {

constexpr int kExchangeSourceType = 1;

// An absent field leaves the target's default in place, so "not given" stays distinct from a real
// 0 such as hour 0.
void setField(long &to, const std::optional<int> &from)
{
    if (from)
        to = *from;
}

std::optional<int> fieldOf(long v)
{
    return DateComponents::isSet(v) ? std::optional<int>(int(v)) : std::nullopt;
}

} // namespace

// Folds the reminder's range into three levels: 1 to 4 give 5, 5 gives 10, 6 to 9 give 15; 0 and
// values out of range give 0.
qint64 KMCalTaskBusinessLogicEK::KMCalPriorityForEKPriority(qint64 priority)
{
    if (priority >= 1 && priority <= 4)
        return 5;
    if (priority == 5)
        return 10;
    if (priority >= 6 && priority <= 9)
        return 15;
    return 0;
}

// Picks one value per level that reads back as the same level: 5 becomes 1, 10 becomes 5, 15
// becomes 9. The finer reminder value is lost, so 3 read as 5 is written as 1. A task priority
// outside the table keeps the reminder's present value.
int KMCalTaskBusinessLogicEK::EKPriorityForKMCalPriority(qint64 taskPriority, int reminderPriority)
{
    switch (taskPriority) {
    case 0: return 0;
    case 1:
    case 5: return 1;
    case 10: return 5;
    case 15: return 9;
    default: return reminderPriority;
    }
}

DateComponents KMCalTaskBusinessLogicEK::dateComponentsFromEK(const syscal::DateComponents &c)
{
    DateComponents d;
    setField(d.year, c.year);
    setField(d.month, c.month);
    setField(d.day, c.day);
    setField(d.hour, c.hour);
    setField(d.minute, c.minute);
    setField(d.second, c.second);
    // Components without a valid zone leave the zone unset.
    if (c.timeZone.isValid())
        d.timeZone = km::TimeZone::fromQTimeZone(c.timeZone);
    return d;
}

syscal::DateComponents KMCalTaskBusinessLogicEK::ekDateComponents(const DateComponents &d)
{
    syscal::DateComponents c;
    c.year = fieldOf(d.year);
    c.month = fieldOf(d.month);
    c.day = fieldOf(d.day);
    c.hour = fieldOf(d.hour);
    c.minute = fieldOf(d.minute);
    c.second = fieldOf(d.second);
    if (d.timeZone)
        c.timeZone = d.timeZone->qTimeZone();
    return c;
}

QVariant KMCalTaskBusinessLogicEK::dateComponentsValue(const std::optional<syscal::DateComponents> &components)
{
    return components ? QVariant::fromValue(dateComponentsFromEK(*components)) : QVariant();
}

// Both hour and minute must be present, and midnight counts as no time: 00:00 gives false, 00:15
// gives true, an hour alone gives false.
bool KMCalTaskBusinessLogicEK::componentsIncludeTime(const syscal::DateComponents &c)
{
    return c.hour && c.minute && (*c.hour != 0 || *c.minute != 0);
}

std::optional<km::Date> KMCalTaskBusinessLogicEK::dateFromComponents(const DateComponents &c)
{
    km::Calendar calendar = tornel_currentCalendarCache();
    // A named calendar replaces the current one, taking the components' zone or else the current
    // zone; an identifier other than "iso8601" gets the plain calendar. Components converted from
    // the system carry no identifier, so they resolve in the current calendar.
    if (!c.calendarIdentifier.isNull()) {
        const km::TimeZone zone = c.timeZone.value_or(calendar.timeZone());
        calendar = c.calendarIdentifier == QLatin1String("iso8601") ? km::Calendar::iso8601(zone) : km::Calendar(zone);
    }
    const std::optional<double> t = calendar.dateFromComponents(c);
    return t ? std::optional<km::Date>(km::Date(*t)) : std::nullopt;
}

// Tells whether the components already stand for this date and time flag. A differing flag is a
// mismatch even on the same day, and so are components that resolve to no date.
bool KMCalTaskBusinessLogicEK::componentsNameDate(const syscal::DateComponents &components, km::Date date, bool includesTime)
{
    if (componentsIncludeTime(components) != includesTime)
        return false;
    const std::optional<km::Date> named = dateFromComponents(dateComponentsFromEK(components));
    if (!named)
        return false;
    // The tolerance absorbs fractions of a second: 10:30:00 matches 10:30:00.4 but not 10:30:01.
    if (includesTime)
        return std::abs(named->seconds() - date.seconds()) < 0.5;
    // Without a time only the local day counts, so the hour stored in the date is ignored.
    const km::Calendar calendar(tornel_currentCalendarCache().timeZone());
    return calendar.startOfDay(named->seconds()) == calendar.startOfDay(date.seconds());
}

std::optional<syscal::DateComponents> KMCalTaskBusinessLogicEK::dueComponentsForDue(std::optional<km::Date> due,
                                                                                   bool includesTime,
                                                                                   bool reminderRepeats, int sourceType)
{
    if (!due)
        return std::nullopt;
    // A Gregorian calendar in the local zone (the one the program shows times in).
    const km::Calendar calendar(tornel_currentCalendarCache().timeZone());
    const unsigned day = km::CalendarUnitYear | km::CalendarUnitMonth | km::CalendarUnitDay | km::CalendarUnitCalendar;
    const unsigned time = km::CalendarUnitHour | km::CalendarUnitMinute;
    unsigned units = day;
    double at = due->seconds();
    if (includesTime) {
        // A timed due date carries hour, minute and zone; seconds are not sent.
        units |= km::CalendarUnitTimeZone | time;
    } else if (reminderRepeats) {
        // A repeating reminder gets a time even for an all-day task: local midnight, which
        // componentsIncludeTime reads back as no time.
        units |= km::CalendarUnitTimeZone | time;
        at = calendar.startOfDay(at);
    } else if (sourceType == kExchangeSourceType) {
        // This source type gets the day with its zone but no hour or minute.
        units |= km::CalendarUnitTimeZone;
        at = calendar.startOfDay(at);
    }
    DateComponents c = calendar.components(units, at);
    // A plain all-day date must stay free of a zone, so one that the calendar may have filled in
    // is dropped.
    if (!(units & km::CalendarUnitTimeZone))
        c.timeZone.reset();
    return ekDateComponents(c);
}

namespace {

// The date rule for one side: no components clear the date; else the flag first, then the date.
void applyDateRule(const std::optional<syscal::DateComponents> &components, const std::function<void(bool)> &setIncludesTime,
                   const std::function<void(std::optional<km::Date>)> &setDate)
{
    // Clearing the date leaves the time flag as it was.
    if (!components) {
        setDate(std::nullopt);
        return;
    }
    setIncludesTime(KMCalTaskBusinessLogicEK::componentsIncludeTime(*components));
    setDate(KMCalTaskBusinessLogicEK::dateFromComponents(KMCalTaskBusinessLogicEK::dateComponentsFromEK(*components)));
}

} // namespace

void KMCalTaskBusinessLogicEK::setStartDateInfoFromEKReminder(const syscal::EKReminder &reminder)
{
    if (KMCalTask *t = task())
        applyDateRule(reminder.startDateComponents(), [t](bool on) { t->setStartDateIncludesTime(on); },
                      [t](std::optional<km::Date> d) { t->setStartDate(d); });
}

void KMCalTaskBusinessLogicEK::setDueDateInfoFromEKReminder(const syscal::EKReminder &reminder)
{
    if (KMCalTask *t = task())
        applyDateRule(reminder.dueDateComponents(), [t](bool on) { t->setDueDateIncludesTime(on); },
                      [t](std::optional<km::Date> d) { t->setDueDate(d); });
}

// Empty when there is no task, which the extra-value methods treat as having no place to store.
QString KMCalTaskBusinessLogicEK::externalIdentifier() const
{
    const KMCalTask *t = task();
    return t ? t->value(u"externalIdentifier").toString() : QString();
}

// Finds the stored dictionary by external identifier, then by the reminder's item identifier.
// Despite being const, it may change the cache.
std::optional<QVariantMap>
KMCalTaskBusinessLogicEK::_propertyDictionaryForEkReminder(const syscal::EKReminder &reminder) const
{
    const QString identifier = externalIdentifier();
    if (identifier.isEmpty())
        return std::nullopt;
    KMCache *cache = KMCache::eventKitExtraDataCache();
    const QVariant stored = cache->objectForKey(identifier);
    // An entry under the external identifier wins, even an empty one; the item identifier is then
    // not tried.
    if (stored.isValid())
        return stored.toMap();
    const QString itemIdentifier = reminder.calendarItemIdentifier();
    if (itemIdentifier.isEmpty() || itemIdentifier == identifier)
        return std::nullopt;
    const QVariant old = cache->objectForKey(itemIdentifier);
    if (!old.isValid())
        return std::nullopt;
    // The entry moves to the external identifier, so the next lookup finds it at the first step.
    cache->setObjectForKey(old, identifier);
    cache->removeObjectForKey(itemIdentifier);
    return old.toMap();
}

QVariant KMCalTaskBusinessLogicEK::extraDictionaryValueForKeyFromEkReminder(const QString &key,
                                                                           const syscal::EKReminder &reminder) const
{
    if (externalIdentifier().isEmpty())
        return {};
    return _propertyDictionaryForEkReminder(reminder).value_or(QVariantMap()).value(key);
}

// No result means the task has no external identifier; with one but nothing stored, the keys are
// looked up in an empty dictionary instead.
std::optional<QVariantMap>
KMCalTaskBusinessLogicEK::extraDictionaryValuesForKeysFromEkReminder(const QStringList &keys,
                                                                     const syscal::EKReminder &reminder) const
{
    if (externalIdentifier().isEmpty())
        return std::nullopt;
    return KMCalCalendarBusinessLogic::valuesForKeys(_propertyDictionaryForEkReminder(reminder).value_or(QVariantMap()),
                                                     keys);
}

// Writes directly under the external identifier, without the item identifier lookup done when
// reading. Without an external identifier the value is dropped silently.
void KMCalTaskBusinessLogicEK::setExtraDictionaryValueForKey(const QVariant &value, const QString &key)
{
    const QString identifier = externalIdentifier();
    if (identifier.isEmpty())
        return;
    KMCalCalendarBusinessLogic::storeExtraValue(identifier, value, key);
}
