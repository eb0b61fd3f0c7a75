/*
 * Converts a recurrence rule between four forms: the store rule, the system calendar's rule, the
 * keyed archive and the snapshot's own fields. Store rules are copied field by field in both
 * directions. A system rule goes through the snapshot's business logic instead, whose typed
 * setters are picked by frequency and by the weekday, month-day and month lists present.
 * Nth-weekday entries are held as BXNthWeekDay objects on the way in and turned into the store
 * rule's own entries on the way out.
 */
#include "intermediary/BXRecurrenceRule.h"

#include "intermediary/BXCoding.h"
#include "model/KMCalNthWeekDay.h"
#include "model/KMCalRecurrenceRule.h"

using km::syscal::EKRecurrenceRule;

namespace {

// The entry must not be null; callers check that first. A store entry is snapshotted as a managed
// object, and anything else is rebuilt from its weekday and week number alone.
std::shared_ptr<BXNthWeekDay> snapshotOf(const KMCalNthWeekDayRef &entry)
{
    if (auto *stored = dynamic_cast<KMCalNthWeekDay *>(entry.get()))
        return BXNthWeekDay::initWithKMCalNthWeekDay(stored);
    return BXNthWeekDay::make(entry->dow(), entry->weekNum());
}

} // namespace

std::shared_ptr<BXRecurrenceRule> BXRecurrenceRule::initWithEKObject(const EKRecurrenceRule &rule)
{
    auto s = init<BXRecurrenceRule>();
    s->setIsEventKitObject(true);
    s->_initializeWithPropertiesFromEKObject(rule);
    return s;
}

// Entries that are already snapshots are shared, not copied, so a later change to one shows here
// too. Others are converted because encodeWithCoder archives only BXNthWeekDay entries and would
// leave them out. Null entries are dropped, since encoding and applying expect none and applying
// dereferences each entry unchecked.
void BXRecurrenceRule::setNthWeekDaysOfTheMonth(const KMCalNthWeekDaySet &entries)
{
    KMCalNthWeekDaySet own;
    for (const KMCalNthWeekDayRef &entry : entries) {
        if (!entry)
            continue;
        if (std::dynamic_pointer_cast<BXNthWeekDay>(entry))
            own.append(entry);
        else
            own.append(snapshotOf(entry));
    }
    m_nthWeekDaysOfTheMonth = own;
}

KMCalNthWeekDayRef BXRecurrenceRule::generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber)
{
    return BXNthWeekDay::make(dayOfWeek, weekNumber);
}

QString BXRecurrenceRule::detailedDescription() const
{
    return KMCalRecurrenceRuleBusinessLogic::detailedDescriptionOfRule(*this);
}

// An object of another class leaves the snapshot's fields as they were.
void BXRecurrenceRule::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(object);
    if (!rule)
        return;
    m_daysOfTheMonth = rule->daysOfTheMonth();
    m_daysOfTheWeek = rule->daysOfTheWeek();
    m_fdow = rule->fdow();
    m_monthsOfTheYear = rule->monthsOfTheYear();
    m_interval = rule->interval();
    m_recurrenceEnd = rule->recurrenceEnd();
    m_creationTimeZone = rule->creationTimeZone();
    m_recurrenceType = rule->recurrenceType();
    // Emptied first, as the loop appends and would otherwise add to entries already held.
    m_nthWeekDaysOfTheMonth.clear();
    for (const KMCalNthWeekDayRef &entry : rule->nthWeekDaysOfTheMonth()) {
        if (entry)
            m_nthWeekDaysOfTheMonth.append(snapshotOf(entry));
    }
}

void BXRecurrenceRule::_initializeWithPropertiesFromEKObject(const EKRecurrenceRule &rule)
{
    // Stays unset for a rule that repeats forever. When an end exists, its date wins and the
    // occurrence count is used only without one.
    std::optional<KMCalRecurrenceEnd> end;
    if (const auto &e = rule.recurrenceEnd()) {
        end = e->endDate ? KMCalRecurrenceEnd::initWithEndDate(e->endDate)
                         : KMCalRecurrenceEnd::initWithOccurrenceCount(e->occurrenceCount);
    }
    const auto &entries = rule.daysOfTheWeek();
    QList<int> days;
    for (const km::syscal::EKRecurrenceDayOfWeek &entry : entries)
        days.append(entry.dayOfTheWeek);
    // The week number that goes with the weekdays: the first set position if there is one, else
    // the first entry's own week, else 0. Monday to Friday with set position -1 gives -1, the last
    // such day of the month; a single Thursday entry with week 4 and no set positions gives 4.
    const qint64 week = !rule.setPositions().isEmpty() ? rule.setPositions().first()
                        : entries.isEmpty()            ? 0
                                                       : entries.first().weekNumber;
    // Clamped before the cast, because -1 turned into an unsigned 64-bit number would become
    // 18446744073709551615.
    const quint64 interval = quint64(std::max(0, rule.interval()));
    // An empty month list becomes an unset one, so the yearly case below can test for months by
    // presence.
    const KMCalNumberList months =
        rule.monthsOfTheYear().isEmpty() ? KMCalNumberList() : KMCalNumberList(rule.monthsOfTheYear());
    KMCalRecurrenceRuleBusinessLogic &logic = m_businessLogic;
    switch (rule.frequency()) {
    case km::syscal::EKRecurrenceFrequencyDaily:
        logic.setDailyRecurrenceWithIntervalEnd(interval, end);
        break;
    case km::syscal::EKRecurrenceFrequencyWeekly:
        // Without weekdays the plain weekly setter is used, so no empty day list is passed on.
        if (days.isEmpty())
            logic.setWeeklyRecurrenceWithIntervalEnd(interval, end);
        else
            logic.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(interval, days, end);
        break;
    case km::syscal::EKRecurrenceFrequencyMonthly:
        // Weekdays take precedence: the days of the month are looked at only when the rule names
        // no weekday. A rule for days 1 and 15 comes through here with both days.
        if (days.isEmpty() && !rule.daysOfTheMonth().isEmpty())
            // The days of the month are kept: a plain monthly rule would repeat on the start's day.
            logic.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(interval, rule.daysOfTheMonth(), end);
        else if (days.isEmpty())
            logic.setMonthlyRecurrenceWithIntervalEnd(interval, end);
        else if (days.size() == 1)
            logic.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(interval, quint64(days.first()),
                                                                                      entries.first().weekNumber, end);
        else
            logic.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(interval, days, week, end);
        break;
    case km::syscal::EKRecurrenceFrequencyYearly:
        // One weekday and several have separate setters, and both also take the week and the
        // months. The fourth Thursday of November arrives as days {5}, week 4, months {11}.
        // Without weekdays, the months alone decide between the last two setters.
        if (days.size() == 1)
            logic.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                interval, quint64(days.first()), week, months, end);
        else if (days.size() > 1)
            logic.setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(interval, days,
                                                                                                        week, months, end);
        else if (months)
            logic.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(interval, months, end);
        else
            logic.setYearlyRecurrenceWithIntervalEnd(interval, end);
        break;
    default:
        // An unknown frequency ends the conversion here, so the end, interval and first weekday of
        // the system rule are not taken over.
        return;
    }
    // Assigned after the switch, so the system rule's value stands whatever the typed setter
    // stored.
    m_fdow = rule.firstDayOfTheWeek();
}

void BXRecurrenceRule::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(object);
    if (!rule)
        return;
    rule->setDaysOfTheMonth(m_daysOfTheMonth);
    rule->setDaysOfTheWeek(m_daysOfTheWeek);
    rule->setFdow(m_fdow);
    rule->setMonthsOfTheYear(m_monthsOfTheYear);
    rule->setInterval(m_interval);
    rule->setRecurrenceEnd(m_recurrenceEnd);
    rule->setCreationTimeZone(m_creationTimeZone);
    rule->setRecurrenceType(m_recurrenceType);
    // The store rule makes its own entries from weekday and week number; the snapshot's entries
    // are never handed to it. The finished set then replaces the old one in a single call.
    KMCalNthWeekDaySet stored;
    for (const KMCalNthWeekDayRef &entry : m_nthWeekDaysOfTheMonth)
        stored.append(rule->generateNthWeekDayWithDayOfWeek(entry->dow(), entry->weekNum()));
    rule->setNthWeekDaysOfTheMonth(stored);
}

void BXRecurrenceRule::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    // The flag passed with each list tells an unset list from an empty one, which the empty
    // fallback value alone would hide.
    bxcoding::encodeNumbers(coder, m_daysOfTheMonth.value_or(QList<int>()), QStringLiteral("daysOfTheMonth"),
                            m_daysOfTheMonth.has_value());
    bxcoding::encodeNumbers(coder, m_daysOfTheWeek.value_or(QList<int>()), QStringLiteral("daysOfTheWeek"),
                            m_daysOfTheWeek.has_value());
    bxcoding::encodeNumbers(coder, m_monthsOfTheYear.value_or(QList<int>()), QStringLiteral("monthsOfTheYear"),
                            m_monthsOfTheYear.has_value());
    bxcoding::encodeRecurrenceEnd(coder, m_recurrenceEnd, QStringLiteral("recurrenceEnd"));
    QVariantList entries;
    for (const KMCalNthWeekDayRef &entry : m_nthWeekDaysOfTheMonth) {
        if (auto s = std::dynamic_pointer_cast<BXNthWeekDay>(entry))
            entries.append(QVariant::fromValue<km::CodablePtr>(s));
    }
    coder.encodeObject(QVariant(entries), QStringLiteral("nthWeekDaysOfTheMonth"));
    bxcoding::encodeTimeZone(coder, m_creationTimeZone, QStringLiteral("creationTimeZone"));
    coder.encodeInt64(m_fdow, QStringLiteral("fdow"));
    coder.encodeInt64(m_interval, QStringLiteral("interval"));
    coder.encodeInt64(m_recurrenceType, QStringLiteral("recurrenceType"));
}

// Reads the keys written by encodeWithCoder, so a key renamed in one must be renamed in the other.
// A failure in the base class stops before any rule field is touched.
bool BXRecurrenceRule::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_daysOfTheMonth = bxcoding::decodeNumbers(coder, QStringLiteral("daysOfTheMonth"));
    m_daysOfTheWeek = bxcoding::decodeNumbers(coder, QStringLiteral("daysOfTheWeek"));
    m_monthsOfTheYear = bxcoding::decodeNumbers(coder, QStringLiteral("monthsOfTheYear"));
    m_recurrenceEnd = bxcoding::decodeRecurrenceEnd(coder, QStringLiteral("recurrenceEnd"));
    m_nthWeekDaysOfTheMonth.clear();
    // Only an array of nth-weekday snapshots is asked for, and an element that does not cast to
    // one is skipped without failing the decode.
    const QVariant entries =
        coder.decodeObjectOfClasses({km::coder::kArray, BXNthWeekDay::kArchiveClassName}, QStringLiteral("nthWeekDaysOfTheMonth"));
    for (const QVariant &v : entries.toList()) {
        if (auto s = std::dynamic_pointer_cast<BXNthWeekDay>(v.value<km::CodablePtr>()))
            m_nthWeekDaysOfTheMonth.append(s);
    }
    m_creationTimeZone = bxcoding::decodeTimeZone(coder, QStringLiteral("creationTimeZone"));
    m_fdow = coder.decodeInt64(QStringLiteral("fdow"));
    m_interval = coder.decodeInt64(QStringLiteral("interval"));
    m_recurrenceType = coder.decodeInt64(QStringLiteral("recurrenceType"));
    return true;
}
