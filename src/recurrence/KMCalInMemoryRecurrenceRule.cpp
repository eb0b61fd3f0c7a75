/*
 * Stores the fields of a rule and leaves the work on them to the rule operations and the business
 * logic, which reach this object through its protocols. What the class does itself is copying,
 * where the copy gets its own nth-weekday entries and a business logic that points at the copy,
 * and keeping the flag that tells an edited end from a newly cached end time.
 */
#include "recurrence/KMCalInMemoryRecurrenceRule.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "recurrence/KMCalInMemoryNthWeekDay.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"

namespace ops = KMCalRecurrenceRuleOperations;

KMCalInMemoryRecurrenceRule::KMCalInMemoryRecurrenceRule() : m_zone(cachedDefaultTimeZone()), m_logic(this) {}

// Binds m_logic to the new object, then leaves the fields to the assignment operator so that both
// ways of copying follow one path.
KMCalInMemoryRecurrenceRule::KMCalInMemoryRecurrenceRule(const KMCalInMemoryRecurrenceRule &other) : m_logic(this)
{
    *this = other;
}

KMCalInMemoryRecurrenceRule &KMCalInMemoryRecurrenceRule::operator=(const KMCalInMemoryRecurrenceRule &other)
{
    // Without this check a self-assignment would clear m_nth before reading it.
    if (this == &other)
        return *this;
    m_type = other.m_type;
    m_interval = other.m_interval;
    m_fdow = other.m_fdow;
    m_daysOfTheWeek = other.m_daysOfTheWeek;
    m_daysOfTheMonth = other.m_daysOfTheMonth;
    m_monthsOfTheYear = other.m_monthsOfTheYear;
    // The set holds shared pointers, so copying it as it is would let setDow() on an entry of one
    // rule change the other rule. Null entries are dropped, and weekNum() hands over the checked
    // number: an in-memory entry storing 9 arrives as -1.
    m_nth.clear();
    for (const KMCalNthWeekDayRef &e : other.m_nth)
        if (e)
            m_nth.append(KMCalInMemoryNthWeekDay::make(e->dow(), e->weekNum()));
    m_end = other.m_end;
    m_zone = other.m_zone;
    m_endChanged = other.m_endChanged;
    // The logic object is not assigned from the other rule; it has to go on representing this one,
    // since the typed setters write to the rule it represents.
    m_logic.setRepresentedRule(this);
    return *this;
}

void KMCalInMemoryRecurrenceRule::setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end)
{
    m_end = end;
    m_endChanged = true;
}

void KMCalInMemoryRecurrenceRule::setCachedRecurrenceEndTime(double t)
{
    // setRecurrenceEnd() marks the end as changed, but caching a time is not an edit, so the flag
    // is saved first and put back last. An end with a count of 10 keeps the 10, and a rule without
    // an end gets a count of 0.
    const bool changed = m_endChanged;
    const qint64 count = m_end ? m_end->occurrenceCount() : 0;
    setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(count, t));
    m_endChanged = changed;
}

KMCalNthWeekDayRef KMCalInMemoryRecurrenceRule::generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber)
{
    return KMCalInMemoryNthWeekDay::make(dayOfWeek, weekNumber);
}

QString KMCalInMemoryRecurrenceRule::detailedDescription() const
{
    return KMCalRecurrenceRuleBusinessLogic::detailedDescriptionOfRule(*this);
}

void KMCalInMemoryRecurrenceRule::makeRuleExplicitForTime(double t) { ops::makeRuleExplicitForTime(*this, t); }
void KMCalInMemoryRecurrenceRule::simplifyForTime(double t) { ops::simplifyForTime(*this, t); }
void KMCalInMemoryRecurrenceRule::updateRuleFromOriginalTimeChangingTo(double o, double n)
{
    ops::updateRuleFromOriginalTimeChangingTo(*this, o, n);
}
bool KMCalInMemoryRecurrenceRule::hasSameRecurrencePatternAs(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const
{
    return ops::hasSameRecurrencePatternAs(*this, other);
}
bool KMCalInMemoryRecurrenceRule::isEqualToRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const
{
    return ops::isEqualToRecurrenceRule(*this, other);
}
void KMCalInMemoryRecurrenceRule::copyDataFromRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &source)
{
    ops::copyDataFromRecurrenceRule(*this, source);
}

QSet<int> KMCalInMemoryRecurrenceRule::Weekdays() { return ops::Weekdays(); }
QSet<int> KMCalInMemoryRecurrenceRule::Weekends() { return ops::Weekends(); }
QSet<int> KMCalInMemoryRecurrenceRule::EveryDayOfTheWeek() { return ops::EveryDayOfTheWeek(); }
QList<int> KMCalInMemoryRecurrenceRule::AllDaysFromSet(const KMCalNthWeekDaySet &set) { return ops::AllDaysFromSet(set); }
bool KMCalInMemoryRecurrenceRule::containsOnlyWeekends(const KMCalNthWeekDaySet &set)
{
    // This check and the two after it ask the business logic, while the weekday sets above come
    // from the rule operations.
    return KMCalRecurrenceRuleBusinessLogic::containsOnlyWeekends(set);
}
bool KMCalInMemoryRecurrenceRule::containsOnlyWeekdays(const KMCalNthWeekDaySet &set)
{
    return KMCalRecurrenceRuleBusinessLogic::containsOnlyWeekdays(set);
}
bool KMCalInMemoryRecurrenceRule::containsEveryDayOfTheWeek(const KMCalNthWeekDaySet &set)
{
    return KMCalRecurrenceRuleBusinessLogic::containsEveryDayOfTheWeek(set);
}
