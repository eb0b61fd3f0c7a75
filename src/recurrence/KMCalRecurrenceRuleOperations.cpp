/*
 * Compares recurrence rules, copies them, and keeps their weekday, day and month values in step
 * with an item's start. makeRuleExplicitForTime writes the start's own value into a rule that
 * names none, with isExplicit as its gate, and simplifyForTime takes such a redundant value out
 * again. updateRuleFromOriginalTimeChangingTo swaps the old start's value for the new one, or
 * rebuilds the nth weekday from the new start. The functions hold no state of their own; dates
 * become weekday, day and month through the shared calendar cache or the cached default zone.
 */
#include "recurrence/KMCalRecurrenceRuleOperations.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/ZoneCalendar.h"
#include "recurrence/KMCalInMemoryNthWeekDay.h"

#include <algorithm>

namespace KMCalRecurrenceRuleOperations {

namespace {

// The zone decides the result: 23:30 UTC on the 14th gives day 15 in a zone one hour ahead.
km::zonecal::WallClock cachedCalendarComponents(double t)
{
    return km::zonecal::components(tornel_currentCalendarCache().timeZone(), t);
}

// An absent list matches only another absent one, not an empty list. Order counts as well: {2, 4}
// and {4, 2} differ.
bool listsMatch(const KMCalNumberList &a, const KMCalNumberList &b)
{
    if (!a && !b)
        return true;
    return a && b && *a == *b;
}

// Unlike listsMatch, this treats an absent list and an empty one alike.
bool hasList(const KMCalNumberList &l) { return l && !l->isEmpty(); }

// The first entry speaks for the whole set; 0 stands for an empty set or a null first entry.
int weekOfSet(const KMCalNthWeekDaySet &set) { return set.isEmpty() || !set.first() ? 0 : set.first()->weekNum(); }

} // namespace

QSet<int> Weekdays() { return {2, 3, 4, 5, 6}; }
QSet<int> Weekends() { return {1, 7}; }
QSet<int> EveryDayOfTheWeek() { return {1, 2, 3, 4, 5, 6, 7}; }

QList<int> AllDaysFromSet(const KMCalNthWeekDaySet &set)
{
    QList<int> days;
    for (const KMCalNthWeekDayRef &n : set)
        if (n)
            days.append(n->dow());
    std::sort(days.begin(), days.end());
    // std::unique drops only neighbouring repeats, so the sort must come first: 6, 2, 6 becomes 2,
    // 6, 6 and then 2, 6.
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

bool hasSameRecurrencePatternAs(const RecurrenceRuleReadOnlyPropertiesProcotol &a,
                                const RecurrenceRuleReadOnlyPropertiesProcotol &b)
{
    if (a.recurrenceType() != b.recurrenceType() || a.interval() != b.interval())
        return false;
    const KMCalNthWeekDaySet na = a.nthWeekDaysOfTheMonth(), nb = b.nthWeekDaysOfTheMonth();
    // Looking at a alone is enough: if only b has weekdays or nth weekdays, the checks below
    // return false anyway.
    if ((a.daysOfTheWeek() || !na.isEmpty()) && a.fdow() != b.fdow())
        return false;
    if (!listsMatch(a.daysOfTheMonth(), b.daysOfTheMonth()) || !listsMatch(a.daysOfTheWeek(), b.daysOfTheWeek()) ||
        !listsMatch(a.monthsOfTheYear(), b.monthsOfTheYear()))
        return false;
    if (na.size() != nb.size())
        return false;
    // The nth weekdays may stand in a different order in the two rules, unlike the number lists. A
    // null entry matches nothing and so makes the patterns differ.
    for (const KMCalNthWeekDayRef &x : na) {
        const bool found = std::any_of(nb.begin(), nb.end(), [&](const KMCalNthWeekDayRef &y) {
            return x && y && KMCalInMemoryNthWeekDay::isEqualToKMCalNthWeekDay(*x, *y);
        });
        if (!found)
            return false;
    }
    return true;
}

bool isEqualToRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &a,
                             const RecurrenceRuleReadOnlyPropertiesProcotol &b)
{
    if (!hasSameRecurrencePatternAs(a, b))
        return false;
    const auto ea = a.recurrenceEnd(), eb = b.recurrenceEnd();
    // A missing end counts as 0 occurrences, so it equals an end with count 0 and no end date.
    if ((ea ? ea->occurrenceCount() : 0) != (eb ? eb->occurrenceCount() : 0))
        return false;
    if ((ea && ea->usesEndDate()) != (eb && eb->usesEndDate()))
        return false;
    // eb can be dereferenced here because the check above has made sure that both ends use an end
    // date.
    if (ea && ea->usesEndDate())
        return timesAreEqual(ea->endTime(), eb->endTime());
    return true;
}

bool isExplicit(const RecurrenceRuleReadOnlyPropertiesProcotol &rule)
{
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceWeekly:
        return hasList(rule.daysOfTheWeek());
    case KMCalRecurrenceMonthly:
        return hasList(rule.daysOfTheMonth()) || !rule.nthWeekDaysOfTheMonth().isEmpty();
    case KMCalRecurrenceYearly:
        // Nth weekdays without months are explicit enough: the yearly expansion then takes the
        // start's month.
        return hasList(rule.monthsOfTheYear()) || !rule.nthWeekDaysOfTheMonth().isEmpty();
    default:
        // Other types, such as daily, have no list to fill in.
        return true;
    }
}

void makeRuleExplicitForTime(RecurrenceRuleBusinessLogicProtocol &rule, double t)
{
    if (isExplicit(rule))
        return;
    const km::zonecal::WallClock w = cachedCalendarComponents(t);
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceWeekly:
        // Weekdays run from 1 to 7 with the weekend at 1 and 7, so a start on a Wednesday gives
        // {4}.
        rule.setDaysOfTheWeek(QList<int>{w.weekday});
        break;
    case KMCalRecurrenceMonthly:
        rule.setDaysOfTheMonth(QList<int>{w.day});
        break;
    case KMCalRecurrenceYearly:
        rule.setMonthsOfTheYear(QList<int>{w.month});
        break;
    default:
        break;
    }
}

void simplifyForTime(RecurrenceRuleBusinessLogicProtocol &rule, double t)
{
    const km::zonecal::WallClock w = cachedCalendarComponents(t);
    // The two optional layers differ in meaning: an outer nothing leaves the rule alone, while an
    // absent inner list clears the field. An empty list is cleared too, since the expander logs a
    // present but empty list as an error.
    auto simplify = [](const KMCalNumberList &list, int own) -> std::optional<KMCalNumberList> {
        if (!hasList(list))
            return KMCalNumberList();
        // With a start on the 15th, {15} is removed but {15, 20} stays.
        if (list->size() == 1 && list->first() == own)
            return KMCalNumberList();
        return std::nullopt; // unchanged
    };
    const bool noNth = rule.nthWeekDaysOfTheMonth().isEmpty();
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceWeekly:
        if (auto r = simplify(rule.daysOfTheWeek(), w.weekday))
            rule.setDaysOfTheWeek(*r);
        break;
    case KMCalRecurrenceMonthly:
        // The monthly expansion prefers listed days to nth weekdays, so clearing {15} beside an
        // nth weekday would change which dates the rule produces.
        if (noNth)
            if (auto r = simplify(rule.daysOfTheMonth(), w.day))
                rule.setDaysOfTheMonth(*r);
        break;
    case KMCalRecurrenceYearly:
        if (noNth)
            if (auto r = simplify(rule.monthsOfTheYear(), w.month))
                rule.setMonthsOfTheYear(*r);
        break;
    default:
        break;
    }
}

namespace {
// The list without the first appearance of `from`, with `to` appended; nothing when it holds `to`.
KMCalNumberList moved(const QList<int> &list, int from, int to)
{
    if (list.contains(to))
        return std::nullopt;
    QList<int> r = list;
    r.removeOne(from);
    // The list is not sorted again: {3, 5} with 5 moved to 2 becomes {3, 2}. When `from` is not
    // listed, `to` is still added.
    r.append(to);
    return r;
}

// However many nth weekdays the rule had, it ends up with the single one that n falls on.
void replaceNthWeekDays(RecurrenceRuleBusinessLogicProtocol &rule, double n,
                        const std::function<void(const KMCalNthWeekDayRef &)> &discard)
{
    const KMCalNthWeekDaySet old = rule.nthWeekDaysOfTheMonth();
    const km::TimeZone zone = cachedDefaultTimeZone();
    int position = weekdayOrdinalInMonth(zone, n);
    // A rule set to the last weekday stays so when n is also the last of its kind: the fourth
    // Friday of a month with four gives -1. With any other old week number it gives 4.
    if (position == numberOfWeekdayOccurrencesInMonth(n) && weekOfSet(old) == -1)
        position = -1;
    const int weekday = weekdayOfTime(n);
    // Null entries are passed on as well, so the callback must accept them.
    if (discard)
        for (const KMCalNthWeekDayRef &e : old)
            discard(e);
    rule.setNthWeekDaysOfTheMonth({rule.generateNthWeekDayWithDayOfWeek(weekday, position)});
}
} // namespace

void updateRuleFromOriginalTimeChangingTo(RecurrenceRuleBusinessLogicProtocol &rule, double o, double n,
                                          const std::function<void(const KMCalNthWeekDayRef &)> &discard)
{
    // A change of time within one day moves no weekday, day or month, and a daily rule names none.
    if (n == km::Date::kDistantFuture || rule.recurrenceType() == KMCalRecurrenceDaily || isSameDay(o, n))
        return;
    const km::zonecal::WallClock wo = cachedCalendarComponents(o), wn = cachedCalendarComponents(n);
    const bool hasNth = !rule.nthWeekDaysOfTheMonth().isEmpty();
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceWeekly:
        // Without listed weekdays nothing needs moving, as the expansion then follows the start's
        // own weekday.
        if (hasList(rule.daysOfTheWeek()))
            if (auto r = moved(*rule.daysOfTheWeek(), wo.weekday, wn.weekday))
                rule.setDaysOfTheWeek(r);
        break;
    case KMCalRecurrenceMonthly: {
        KMCalNumberList days;
        if (hasList(rule.daysOfTheMonth()))
            days = moved(*rule.daysOfTheMonth(), wo.day, wn.day);
        // Nth weekdays are replaced only if no day was moved, that is, when no days are listed or
        // the new day is already among them.
        if (days)
            rule.setDaysOfTheMonth(days);
        else if (hasNth)
            replaceNthWeekDays(rule, n, discard);
        break;
    }
    case KMCalRecurrenceYearly: {
        KMCalNumberList months;
        if (hasList(rule.monthsOfTheYear()))
            months = moved(*rule.monthsOfTheYear(), wo.month, wn.month);
        // Here nth weekdays go first, the reverse of the monthly case, and the month list is then
        // left as it is.
        if (hasNth)
            replaceNthWeekDays(rule, n, discard);
        else if (months)
            rule.setMonthsOfTheYear(months);
        break;
    }
    default:
        break;
    }
}

void copyDataFromRecurrenceRule(RecurrenceRuleBusinessLogicProtocol &target,
                                const RecurrenceRuleReadOnlyPropertiesProcotol &source)
{
    target.setRecurrenceType(source.recurrenceType());
    target.setInterval(source.interval());
    target.setFdow(source.fdow());
    target.setDaysOfTheWeek(source.daysOfTheWeek());
    target.setDaysOfTheMonth(source.daysOfTheMonth());
    target.setMonthsOfTheYear(source.monthsOfTheYear());
    target.setCreationTimeZone(source.creationTimeZone());
    target.setRecurrenceEnd(source.recurrenceEnd());
    // The target makes its own entries instead of sharing the source's, and null entries are left
    // out. The final set replaces the target's earlier nth weekdays even when it is empty.
    KMCalNthWeekDaySet copies;
    for (const KMCalNthWeekDayRef &e : source.nthWeekDaysOfTheMonth())
        if (e)
            copies.append(target.generateNthWeekDayWithDayOfWeek(e->dow(), e->weekNum()));
    target.setNthWeekDaysOfTheMonth(copies);
}

} // namespace KMCalRecurrenceRuleOperations
