// Members of KMCalRecurrenceRule: the system rule and the RRULE object to and from the stored rule.
// Imports build rules through the typed setters (so their cleaning applies) and refuse the patterns
// the stored rule cannot hold rather than turning them into another one.
#include "model/KMCalRecurrenceRule.h"

#include "foundation/dates/DateState.h"
#include "icalendar/ICComponentCommon.h"
#include "model/KMCalItemICalImport.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/Log.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "recurrence/KMRecurringEventExpander.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

using km::Date;
using km::ostore::ObjectRef;
using km::syscal::EKRecurrenceDayOfWeek;
using km::syscal::EKRecurrenceEnd;
using km::syscal::EKRecurrenceFrequencyDaily;
using km::syscal::EKRecurrenceFrequencyMonthly;
using km::syscal::EKRecurrenceFrequencyWeekly;
using km::syscal::EKRecurrenceFrequencyYearly;
using km::syscal::EKRecurrenceRule;
namespace zc = km::zonecal;

// The codes raised under this domain are the values of Refusal below, so a caller tells one
// refusal from another by domain and number together.
const QString KMCalRecurrenceRule::kConversionErrorDomain = QStringLiteral("KMCalRecurrenceRuleConversion");

namespace {

// Values count up from 1 in the order written, so CalendarScale is 5 and TooManyRemovals 11. They
// leave the program as error codes: a new reason belongs at the end, since one put in the middle
// would renumber those after it.
enum Refusal : int { UnsupportedFrequency = 1, NegativeMonthDay, SeveralSetPositions, WeekdayPositions, CalendarScale, LeapMonth, Widened,
               AddedDates, EndlessRemovals, RemovalsNotHeld, TooManyRemovals };

// What the refusal test reads of either outside form.
struct OutsidePattern {
    // The three lists come first because both users fill them by position in braces; moving a
    // field would silently put one list in the place of another.
    QList<int> monthDays;
    QList<int> setPositions;
    QList<int> weekdayPositions; // one per BYDAY entry, 0 for none
    // The two flags keep their false default for a system rule, whose conversion fills the lists
    // alone; the RRULE test sets them afterwards.
    bool calendarScale = false;
    bool leapMonth = false;
};

// Why the stored rule cannot hold the pattern, or nothing. Its nth weekdays share one position and
// give one day a period, so positions belong to a single weekday or to one set position.
std::optional<std::pair<Refusal, QString>> refusalOf(const OutsidePattern &p)
{
    // The first test that matches decides the reason reported, so a rule with several obstacles is
    // refused for the earliest of them only.
    if (p.calendarScale)
        return std::pair{CalendarScale, QStringLiteral("it uses another calendar scale (RSCALE)")};
    if (p.leapMonth)
        return std::pair{LeapMonth, QStringLiteral("it names a leap month")};
    // A month day of -1 means the last day of the month. One such value refuses the whole rule,
    // even beside ordinary days: {1, -1} is refused, {1, 15} passes.
    if (std::any_of(p.monthDays.begin(), p.monthDays.end(), [](int d) { return d < 0; }))
        return std::pair{NegativeMonthDay, QStringLiteral("it counts days from the end of the month")};
    if (p.setPositions.size() > 1)
        return std::pair{SeveralSetPositions, QStringLiteral("it has several set positions")};
    // An entry without a position counts as 0. MO,WE gives {0, 0} and passes, 2TU gives {2} and
    // passes as a single entry, while MO,3WE gives {0, 3} and is refused.
    const bool positioned = std::any_of(p.weekdayPositions.begin(), p.weekdayPositions.end(), [](int n) { return n != 0; });
    if (positioned && p.weekdayPositions.size() > 1)
        return std::pair{WeekdayPositions, QStringLiteral("several of its weekdays carry positions of their own")};
    return std::nullopt;
}

// Logs each refusal, and fills error only when the caller passed one. It changes nothing else, so
// the caller still has to return its own empty result.
void refuse(km::Error *error, Refusal code, const QString &reason, const char *operation)
{
    KM_LOG_WARN(QStringLiteral("[KMCalRecurrenceRule %1] recurrence rule not imported: %2")
                    .arg(QLatin1String(operation), reason));
    if (error)
        *error = km::Error::make(KMCalRecurrenceRule::kConversionErrorDomain, code, reason);
}

// A date end for an end instant u. With the series' start known, the end day is the last day whose
// occurrence (the start's time of day) does not come after u: the stored end always lies at the end
// of its day, so u's own day would admit an occurrence later that day.
KMCalRecurrenceEnd endAtInstant(double u, std::optional<Date> seriesStart)
{
    // Start at 15:00, u on 10 June at 12:00: that day's occurrence at 15:00 comes after u, so u
    // moves to the last second of 9 June. With a start at 09:00, or at exactly 12:00, u stays.
    // Without a known start there is nothing to compare and u is taken as it is.
    if (seriesStart) {
        const km::TimeZone z = cachedDefaultTimeZone();
        const zc::WallClock s = zc::components(z, seriesStart->seconds());
        const zc::WallClock w = zc::components(z, u);
        if (zc::timeFromComponents(z, w.year, w.month, w.day, s.hour, s.minute, s.second) > u)
            u = zc::startOfDay(z, u) - 1;
    }
    return KMCalRecurrenceEnd::recurrenceEndWithEndTime(u);
}

ObjectRef<KMCalRecurrenceRule> insertRule(KMCalCalendarStore *store)
{
    // The cast yields null when the store hands back nothing or an object of another type, so each
    // caller tests the result before setting anything on it.
    return ObjectRef<KMCalRecurrenceRule>(dynamic_cast<KMCalRecurrenceRule *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalRecurrenceRule"))));
}

// The weekdays (weekNumber false) or the positions of system day-of-week entries, in their order.
QList<int> daysOfWeekFromEKDaysOfWeek(const QList<EKRecurrenceDayOfWeek> &days, bool weekNumber)
{
    // Each input day gives one number, also when its position is 0. The refusal test counts on
    // that, as it takes the length of the positions list for the number of weekdays.
    QList<int> out;
    for (const EKRecurrenceDayOfWeek &d : days)
        out.append(weekNumber ? d.weekNumber : d.dayOfTheWeek);
    return out;
}
QList<int> weekdaysOf(const QList<EKRecurrenceDayOfWeek> &days) { return daysOfWeekFromEKDaysOfWeek(days, false); }

// The rule's nth weekdays ordered by day, so outputs do not depend on the set's order.
QList<std::pair<int, int>> sortedNthWeekDays(const KMCalNthWeekDaySet &set)
{
    // Pairs are (weekday, week) and sort by weekday first, then week: {(4,1), (2,1)} becomes
    // {(2,1), (4,1)}. Null references in the set are skipped.
    QList<std::pair<int, int>> out;
    for (const KMCalNthWeekDayRef &n : set)
        if (n)
            out.append({n->dow(), n->weekNum()});
    std::sort(out.begin(), out.end());
    return out;
}

// Text for the log: {1, 15} gives "(1, 15)" and an empty list "()".
QString numbersText(const QList<int> &l)
{
    QStringList parts;
    for (int n : l)
        parts << QString::number(n);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// System rule -------------------------------------------------------------------------------------

ObjectRef<KMCalRecurrenceRule> KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
    const EKRecurrenceRule *r, bool isAllDayEvent, KMCalCalendarStore *store, std::optional<Date> seriesStart,
    km::Error *error)
{
    // A missing rule or store gives an empty result without touching error, so an empty result
    // alone does not prove that a refusal was reported.
    if (!r || !store)
        return {};
    // The four frequencies of the switch below are the only ones accepted. Testing here, ahead of
    // the insertion, means that the switch needs no default and that an unknown frequency leaves
    // no half-set rule in the store.
    if (r->frequency() < 0 || r->frequency() > 3) {
        if (error)
            *error = km::Error::make(kConversionErrorDomain, UnsupportedFrequency,
                                     QStringLiteral("unsupported recurrence frequency %1").arg(r->frequency()));
        return {};
    }
    const OutsidePattern pattern{r->daysOfTheMonth(), r->setPositions(),
                           daysOfWeekFromEKDaysOfWeek(r->daysOfTheWeek(), true)};
    // Refusing has to come before insertRule, otherwise each refused rule would leave an object
    // behind in the store.
    if (const auto refusal = refusalOf(pattern)) {
        refuse(error, refusal->first, refusal->second, "recurrenceRuleFromEKRecurrenceRule");
        return {};
    }

    std::optional<KMCalRecurrenceEnd> end;
    if (const auto &g = r->recurrenceEnd()) {
        // An end date takes precedence; the count is read only when there is no date.
        if (g->endDate) {
            // The system gives an all-day end in GMT wall-clock form, so it is shifted to the
            // local day first. It carries no time of day to weigh against the start, which is why
            // only a timed end goes through endAtInstant.
            const Date d = isAllDayEvent ? km::adjustedFromGMT(*g->endDate) : *g->endDate;
            end = isAllDayEvent ? KMCalRecurrenceEnd::initWithEndDate(d) : endAtInstant(d.seconds(), seriesStart);
        } else {
            end = KMCalRecurrenceEnd::initWithOccurrenceCount(g->occurrenceCount);
        }
    }

    auto rule = insertRule(store);
    if (!rule)
        return {};
    // The clamp must come before the cast: an interval of -1 cast straight to quint64 would become
    // 18446744073709551615.
    const quint64 i = quint64(std::max(0, r->interval()));
    const QList<EKRecurrenceDayOfWeek> &days = r->daysOfTheWeek();
    const QList<int> &positions = r->setPositions();
    // The refusal test has let through at most one set position, so the first one is the whole
    // list.
    const int firstPosition = positions.isEmpty() ? 0 : positions.first();
    // Several weekdays take the set position; with none they fall back to the first of them a month.
    const int severalWeek = !positions.isEmpty() ? firstPosition : days.isEmpty() ? 0 : days.first().weekNumber;
    switch (r->frequency()) {
    case EKRecurrenceFrequencyDaily:
        rule->setDailyRecurrenceWithIntervalEnd(i, end);
        break;
    case EKRecurrenceFrequencyWeekly:
        if (!days.isEmpty())
            rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(i, weekdaysOf(days), end);
        else
            rule->setWeeklyRecurrenceWithIntervalEnd(i, end);
        break;
    case EKRecurrenceFrequencyMonthly:
        // A single weekday may carry its position itself or leave it to the set position, and its
        // own wins. Tuesday with week 2, and Tuesday with week 0 beside a set position of 2, both
        // become the second Tuesday.
        if (days.size() == 1)
            rule->setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                i, quint64(days.first().dayOfTheWeek), days.first().weekNumber ? days.first().weekNumber : firstPosition, end);
        else if (days.size() > 1)
            rule->setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(i, weekdaysOf(days),
                                                                                     severalWeek ? severalWeek : 1, end);
        else if (!r->daysOfTheMonth().isEmpty())
            rule->setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(i, r->daysOfTheMonth(), end);
        else
            rule->setMonthlyRecurrenceWithIntervalEnd(i, end);
        break;
    case EKRecurrenceFrequencyYearly:
        if (days.size() == 1)
            rule->setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                i, quint64(days.first().dayOfTheWeek), days.first().weekNumber ? days.first().weekNumber : firstPosition,
                r->monthsOfTheYear(), end);
        else if (days.size() > 1)
            rule->setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                i, weekdaysOf(days), severalWeek, r->monthsOfTheYear(), end);
        else if (!r->monthsOfTheYear().isEmpty())
            rule->setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(i, r->monthsOfTheYear(), end);
        else
            rule->setYearlyRecurrenceWithIntervalEnd(i, end);
        break;
    }
    // The typed setters take no first weekday, so it is stored separately once they have run.
    rule->setFdow(r->firstDayOfTheWeek());
    return rule;
}

std::optional<EKRecurrenceRule> KMCalRecurrenceRule::ekRule() const
{
    // A rule without a positive interval has no system form, and the caller gets nothing instead
    // of a rule with a made-up interval.
    if (interval() < 1)
        return std::nullopt;
    std::optional<EKRecurrenceEnd> end;
    if (const auto f = recurrenceEnd()) {
        if (f->usesEndDate()) {
            // The shift to GMT mirrors the one made on import for all-day items; leaving out
            // either side could move the end to a neighbouring day. If the stored end claims a
            // date but has none, the system rule gets no end.
            if (const auto d = f->endDate())
                end = EKRecurrenceEnd::recurrenceEndWithEndDate(m_isAllDayEKCalendarItem ? km::adjustedToGMT(*d) : *d);
        } else {
            end = EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(int(f->occurrenceCount()));
        }
    }
    QList<EKRecurrenceDayOfWeek> days;
    QList<int> positions;
    // Sorting makes the order of the system rule's weekdays the same on each call, whatever order
    // the set iterates in.
    const auto nth = sortedNthWeekDays(nthWeekDaysOfTheMonth());
    if (!nth.isEmpty()) {
        // One nth weekday keeps its week in the entry: (3, 2) becomes weekday 3 with week 2 and no
        // set position. Several are written with week 0 and share one set position: (2, 1) and (4,
        // 1) become weekdays 2 and 4 with set position 1.
        for (const auto &[dow, week] : nth)
            days.append({dow, nth.size() == 1 ? week : 0});
        // One week can speak for all entries because the stored nth weekdays share a single
        // position.
        if (nth.size() > 1)
            positions = {nth.first().second};
    } else {
        // Plain weekdays are used only when there are no nth weekdays, and they carry week 0,
        // meaning no position.
        for (int d : daysOfTheWeek().value_or(QList<int>()))
            days.append({d, 0});
    }
    EKRecurrenceRule out(int(recurrenceType()), int(interval()), days, daysOfTheMonth().value_or(QList<int>()),
                         monthsOfTheYear().value_or(QList<int>()), {}, {}, positions, end);
    QStringList dayTexts;
    // Written as weekday@week, so 3@2 in the log is weekday 3 with week 2.
    for (const EKRecurrenceDayOfWeek &d : days)
        dayTexts << QStringLiteral("%1@%2").arg(d.dayOfTheWeek).arg(d.weekNumber);
    KM_LOG_VERBOSE(QStringLiteral("ekRule:frequency %1 interval %2\ndaysOfTheWeek: (%3), daysOfTheMonth: %4, "
                                  "monthsOfTheYear: %5, setPositions:%6")
                       .arg(out.frequency())
                       .arg(out.interval())
                       .arg(dayTexts.join(QStringLiteral(", ")), numbersText(out.daysOfTheMonth()),
                            numbersText(out.monthsOfTheYear()), numbersText(positions)));
    return out;
}

bool KMCalRecurrenceRule::isEqualToEkRecurrenceRule(const EKRecurrenceRule *r) const
{
    // The frequency must match before anything else is looked at, since it decides which of the
    // lists below are compared.
    if (!r || recurrenceType() != r->frequency() || int(interval()) != r->interval())
        return false;
    // An absent list and an empty one count as the same. Otherwise the order matters too: {1, 15}
    // does not equal {15, 1}.
    auto sameList = [](const KMCalNumberList &mine, const QList<int> &theirs) {
        const QList<int> m = mine.value_or(QList<int>());
        return (m.isEmpty() && theirs.isEmpty()) || m == theirs;
    };
    // Month days count only for a monthly rule and months only for a yearly one; leftovers in the
    // other list do not make two rules differ.
    if (recurrenceType() == KMCalRecurrenceMonthly && !sameList(daysOfTheMonth(), r->daysOfTheMonth()))
        return false;
    if (recurrenceType() == KMCalRecurrenceYearly && !sameList(monthsOfTheYear(), r->monthsOfTheYear()))
        return false;

    // Ends: a missing end on either side reads as a count of 0 without a date.
    const auto f = recurrenceEnd();
    const auto &g = r->recurrenceEnd();
    // Two rules without an end skip this block. A system end with count 0 and no date also equals
    // a missing stored end, as both read as 0.
    if (f || g) {
        const int gCount = g ? g->occurrenceCount : 0;
        std::optional<Date> gDate = g ? g->endDate : std::nullopt;
        // An all-day item's system end date is in GMT wall-clock form: its day is read in GMT.
        if (gDate && m_isAllDayEKCalendarItem)
            gDate = km::adjustedFromGMT(*gDate);
        // Date ends match when they fall on the same day; the time of day is ignored. A date on
        // one side only is a difference, and so is a count on the system side.
        if (f && f->usesEndDate()) {
            if (gCount != 0)
                return false;
            const auto fDate = f->endDate();
            if ((fDate || gDate) && !(fDate && km::isSameDayAs(*fDate, gDate)))
                return false;
        } else if (gDate || (f ? f->occurrenceCount() : 0) != gCount) {
            return false;
        }
    }

    // A daily rule is fully described by its interval and end, so the weekday comparison does not
    // apply to it.
    if (recurrenceType() == KMCalRecurrenceDaily)
        return true;
    const auto nth = sortedNthWeekDays(nthWeekDaysOfTheMonth());
    const QList<EKRecurrenceDayOfWeek> &days = r->daysOfTheWeek();
    if (recurrenceType() == KMCalRecurrenceWeekly || nth.isEmpty()) {
        for (int d : daysOfTheWeek().value_or(QList<int>()))
            if (std::none_of(days.begin(), days.end(), [d](const EKRecurrenceDayOfWeek &e) { return e.dayOfTheWeek == d; }))
                return false;
        return true;
    }
    // With the counts equal, the loop below only has to find each stored weekday among the system
    // ones.
    if (days.size() != nth.size())
        return false;
    // The expected entries have the form ekRule writes: one weekday carries its own week, several
    // carry week 0 and leave the week to the first set position.
    for (const auto &[dow, week] : nth) {
        const int expected = nth.size() == 1 ? week : 0;
        const int day = dow; // clang 14 lets no lambda capture a structured binding
        if (std::none_of(days.begin(), days.end(),
                         [&](const EKRecurrenceDayOfWeek &e) { return e.dayOfTheWeek == day && e.weekNumber == expected; }))
            return false;
        if (nth.size() > 1 && (r->setPositions().isEmpty() || r->setPositions().first() != week))
            return false;
    }
    return true;
}

// RRULE object -------------------------------------------------------------------------------------

namespace {

// Why the model cannot hold an RRULE, or nullopt when it can.
std::optional<std::pair<Refusal, QString>> refusalOfRule(const ICRecurrenceRule &c)
{
    // The range test relies on libical's order of frequencies: secondly, minutely and hourly lie
    // below daily, and the value for no recurrence lies above yearly. All four are refused here.
    const int frequency = c.frequency();
    if (frequency < ICAL_DAILY_RECURRENCE || frequency > ICAL_YEARLY_RECURRENCE)
        return std::pair{UnsupportedFrequency, QStringLiteral("unsupported recurrence frequency %1").arg(frequency)};
    OutsidePattern pattern{c.repeatsOnMonthDays(), c.repeatsOnSetPosition(), c.nthOccurrences()};
    pattern.calendarScale = !c.rscale().isNull();
    // RFC 7529 lets a month carry a leap mark, as in 5L. libical keeps that mark inside the month
    // number, so each listed month has to be asked for it.
    pattern.leapMonth = std::any_of(c.repeatsOnMonths().begin(), c.repeatsOnMonths().end(),
                                    [](int m) { return icalrecurrencetype_month_is_leap(short(m)); });
    if (auto refusal = refusalOf(pattern))
        return refusal;
    // Held anyway, it would run on other days than the rule names.
    if (!c.isExpressibleAsProgramRule())
        return std::pair{Widened, QStringLiteral("the repetition rule %1 has no exact form here").arg(c.iCalString().trimmed())};
    return std::nullopt;
}

} // namespace

// Runs the same test as recurrenceRuleFromiCalCalendarStoreTimeZoneList, so the two agree on every
// rule. It looks at the RRULE alone and builds no occurrences; canHoldiCalComponent also weighs
// the dates and exceptions around it. A null rule cannot be held.
bool KMCalRecurrenceRule::canHoldiCalRule(const ICRecurrenceRulePtr &rule)
{
    return rule && !refusalOfRule(*rule);
}

namespace {

// UNTIL takes precedence over COUNT, and a count of 0 means that the rule names none. With
// neither, the empty result stands for a series without end.
std::optional<KMCalRecurrenceEnd> endOfRule(const ICRecurrenceRule &c, std::optional<Date> seriesStart)
{
    if (const ICDatePtr &u = c.repeatUntilDate()) {
        // Worked on as a copy, because setTimeZone below would otherwise change the date that the
        // RRULE object itself holds.
        ICDate until(*u);
        if (until.isDateOnly()) {
            // An UNTIL that is only a date names a day, not an instant. It is placed in the
            // default zone, and needs no comparison with the start's time, since the whole of that
            // day belongs to the series.
            until.setTimeZone(cachedDefaultTimeZone().qTimeZone());
            return KMCalRecurrenceEnd::recurrenceEndWithEndTime(until.date().seconds());
        }
        // UNTIL with a time is an instant, so its last day may have to be dropped when the series'
        // time of day comes later than it.
        return endAtInstant(until.date().seconds(), seriesStart);
    }
    if (c.repeatCount() != 0)
        return KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(c.repeatCount());
    return std::nullopt;
}

// Sets a rule the refusal test let through on target (a store rule or an in-memory one).
void setRuleOn(KMCalRecurrenceTypedSetters &rule, const ICRecurrenceRule &c, const std::optional<KMCalRecurrenceEnd> &end)
{
    const quint64 i = c.interval();
    const QList<int> &weekDays = c.repeatsOnWeekDays();
    // The set position comes first, then the weekday's own position, and 1 when neither says
    // anything. BYDAY=MO,WE;BYSETPOS=-1 gives -1, BYDAY=2TU gives 2, and BYDAY=MO,WE gives 1
    // because its first position is 0.
    int w = !c.repeatsOnSetPosition().isEmpty() ? c.repeatsOnSetPosition().first()
            : !c.nthOccurrences().isEmpty()     ? c.nthOccurrences().first()
                                                : 0;
    if (w == 0)
        w = 1;
    // No default is needed: refusalOfRule has already turned away every other frequency. Calling
    // this without that test first would leave the rule unset.
    switch (c.frequency()) {
    case ICAL_DAILY_RECURRENCE:
        rule.setDailyRecurrenceWithIntervalEnd(i, end);
        break;
    case ICAL_WEEKLY_RECURRENCE:
        if (!weekDays.isEmpty())
            rule.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(i, weekDays, end);
        else
            rule.setWeeklyRecurrenceWithIntervalEnd(i, end);
        break;
    case ICAL_MONTHLY_RECURRENCE:
        if (!c.repeatsOnMonthDays().isEmpty())
            rule.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(i, c.repeatsOnMonthDays(), end);
        else if (!weekDays.isEmpty())
            rule.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(i, weekDays, w, end);
        else
            rule.setMonthlyRecurrenceWithIntervalEnd(i, end);
        break;
    case ICAL_YEARLY_RECURRENCE:
        if (!c.repeatsOnMonths().isEmpty() && !weekDays.isEmpty())
            rule.setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                i, weekDays, w, c.repeatsOnMonths(), end);
        else if (!c.repeatsOnMonths().isEmpty())
            rule.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(i, c.repeatsOnMonths(), end);
        else
            rule.setYearlyRecurrenceWithIntervalEnd(i, end);
        break;
    }
}

} // namespace

ObjectRef<KMCalRecurrenceRule> KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(
    const ICRecurrenceRulePtr &c, KMCalCalendarStore *store, const ICTimeZoneList &, std::optional<Date> seriesStart,
    km::Error *error)
{
    if (!c || !store)
        return {};
    // As with system rules, the refusal comes before the insertion so that a refused rule leaves
    // nothing in the store.
    if (const auto refusal = refusalOfRule(*c)) {
        refuse(error, refusal->first, refusal->second, "recurrenceRuleFromiCal");
        return {};
    }
    auto rule = insertRule(store);
    if (!rule)
        return {};
    setRuleOn(*rule, *c, endOfRule(*c, seriesStart));
    // The zone is kept because the export below reads it to place the UNTIL time of a timed
    // series.
    rule->setCreationTimeZone(cachedDefaultTimeZone());
    return rule;
}

// The start serves only to give UNTIL its time of day, so it has no effect on a rule that is
// endless, counted or date-only.
ICRecurrenceRulePtr KMCalRecurrenceRule::iCRecurrenceRuleWithStartDateIsDateOnly(Date start, bool isDateOnly) const
{
    const qint64 type = recurrenceType();
    // A type that is none of yearly, monthly or weekly is written as daily.
    const int frequency = type == KMCalRecurrenceYearly    ? ICAL_YEARLY_RECURRENCE
                          : type == KMCalRecurrenceMonthly ? ICAL_MONTHLY_RECURRENCE
                          : type == KMCalRecurrenceWeekly  ? ICAL_WEEKLY_RECURRENCE
                                                           : ICAL_DAILY_RECURRENCE;
    auto out = std::make_shared<ICRecurrenceRule>(frequency);
    const auto nth = sortedNthWeekDays(nthWeekDaysOfTheMonth());
    // Several nth weekdays pick one day a month: the set position. The stored week 0 reads as the first.
    auto writeNthWeekDays = [&](bool positionOnTheWeekday) {
        // Position 2 on a lone Tuesday is written on the weekday itself, as BYDAY=2TU. With the
        // position left off, Monday and Wednesday at week 1 become BYDAY=MO,WE;BYSETPOS=1. A
        // weekday always gets an entry in both lists, so the two stay equally long.
        for (const auto &[dow, week] : nth) {
            out->repeatsOnWeekDays().append(dow);
            out->nthOccurrences().append(positionOnTheWeekday ? (week ? week : 1) : 0);
        }
        if (!positionOnTheWeekday && !nth.isEmpty())
            out->repeatsOnSetPosition().append(nth.last().second ? nth.last().second : 1);
    };
    const QList<int> months = monthsOfTheYear().value_or(QList<int>());
    if (type == KMCalRecurrenceYearly) {
        // With March and September listed, BYSETPOS=1 would pick one day from both months together
        // and lose the September occurrence. BYDAY=1MO is counted in each listed month instead.
        out->setRepeatsOnMonths(months);
        // A set position would count across all listed months; one weekday carries its own position.
        if (!months.isEmpty())
            writeNthWeekDays(nth.size() == 1);
    } else if (type == KMCalRecurrenceMonthly) {
        // Month days take precedence over nth weekdays; only one of the two is written.
        if (const QList<int> days = daysOfTheMonth().value_or(QList<int>()); !days.isEmpty())
            out->setRepeatsOnMonthDays(days);
        else
            writeNthWeekDays(false);
    } else if (type == KMCalRecurrenceWeekly) {
        out->setRepeatsOnWeekDays(daysOfTheWeek().value_or(QList<int>()));
    }
    // A negative interval is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number.
    out->setInterval(unsigned(std::max<qint64>(0, interval())));

    const auto end = recurrenceEnd();
    if (end && end->usesEndDate() && end->endDate()) {
        const km::TimeZone defaultZone = cachedDefaultTimeZone();
        // UNTIL must be of the same kind as the start: a date for a date-only series, an instant
        // in UTC for a timed one.
        if (isDateOnly) {
            out->setRepeatUntilDate(std::make_shared<ICDate>(*end->endDate(), defaultZone.qTimeZone(), true));
        } else {
            // The start's time of day in the rule's zone on the last day whose occurrence the end admits.
            const km::TimeZone z = creationTimeZone().value_or(defaultZone);
            // Say the stored end reads 05:59:59 on 11 June in the rule's zone and the series
            // starts at 15:00. The occurrence at 15:00 on 11 June is past the end, so UNTIL
            // becomes 15:00 on 10 June. If the end reads 23:59:59 on 10 June, 15:00 that day is
            // already within it and no day is taken off.
            const double endTime = end->endDate()->seconds();
            const zc::WallClock s = zc::components(z, start.seconds());
            const zc::WallClock e = zc::components(z, endTime);
            double until = zc::timeFromComponents(z, e.year, e.month, e.day, s.hour, s.minute, s.second);
            if (until > endTime)
                until = zc::timeFromComponents(z, e.year, e.month, e.day - 1, s.hour, s.minute, s.second);
            out->setRepeatUntilDate(ICDate::dateWithUTCDate(Date(until)));
        }
    } else if (end && !end->usesEndDate() && end->occurrenceCount() > 0) {
        // A count of 0 is left out, which makes the written rule endless.
        out->setRepeatCount(unsigned(end->occurrenceCount()));
    }
    return out;
}

QString KMCalRecurrenceRule::iCalFormatWithStartDateIsDateOnly(Date start, bool isDateOnly) const
{
    return iCRecurrenceRuleWithStartDateIsDateOnly(start, isDateOnly)->iCalString();
}

// A component's whole repetition ----------------------------------------------------------------

namespace {

// Normal length of the comparison in years; fitOf multiplies it for long yearly and monthly
// intervals.
constexpr int kComparedYears = 10;
// Upper bound of that length. It also limits the start year, so that the last compared year stays
// at 9999 or below.
constexpr int kMostYearsCompared = 400;
// Applies to each rule separately. A daily rule gives about 3650 occurrences in ten years and
// stays well under it.
constexpr int kMostCompared = 20000;
// Exactly this many removed occurrences are still accepted; one more refuses the series.
constexpr int kMostRemoved = 1000;

// Occurrences are compared by their wall clock in the series' zone (the default zone for an
// all-day series, which has no time of day): seconds from the epoch of that reading.
struct SeriesKeys {
    // Held by reference, so the start must outlive this object.
    const ICDate &start;
    bool allDay;
    km::TimeZone zone;

    // Takes the time of day and the other settings from the start and replaces only the date. The
    // day is cut to the month's length: 29 February 2024 moved by ten years becomes 28 February
    // 2034.
    icaltimetype withFields(int year, int month, int day) const
    {
        icaltimetype t = start.icaltimetype();
        t.year = year;
        t.month = month;
        t.day = std::min(day, icaltime_days_in_month(month, year));
        return t;
    }
    // kNoDay for fields that name no day (a value read from garbage).
    static constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
    // Each day spans exactly 86400 in this scale, also when clocks change, so 15:00 is always
    // 54000 past the start of its day. That keeps keys comparable between libical's fields and the
    // program's instants.
    static qint64 wallKey(int year, int month, int day, int seconds)
    {
        const QDate d(year, month, day);
        return d.isValid() ? qint64(d.toJulianDay()) * 86400 + seconds : kNoDay;
    }
    // Takes the fields as they read, without converting zones, and so must only be given values
    // already in the series' wall clock. An all-day series drops the time, so that a stray hour
    // cannot split one day into two keys.
    qint64 ofWall(const icaltimetype &t) const
    {
        return wallKey(t.year, t.month, t.day, allDay ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
    }
    // Reads an instant in the series' zone: 13:00 UTC in a zone two hours ahead has the key of
    // 15:00.
    qint64 ofInstant(double t) const
    {
        const zc::WallClock w = zc::components(zone, t);
        return wallKey(w.year, w.month, w.day, allDay ? 0 : w.hour * 3600 + w.minute * 60 + w.second);
    }
    // An RDATE or EXDATE value: a date alone is the start's time on that day, a floating time its
    // own reading, any other the reading of its instant in the series' zone.
    qint64 ofDate(const ICDate &d) const
    {
        const icaltimetype t = d.icaltimetype();
        // For a series at 15:00, a date-only EXDATE of 10 June gets the key of 10 June 15:00 and
        // so matches that day's occurrence. In an all-day series a value with a time counts by its
        // date fields alone.
        if (allDay || d.isDateOnly())
            return ofWall(withFields(t.year, t.month, t.day));
        if (d.isFloating())
            return ofWall(t);
        return ofInstant(d.date().seconds());
    }
    qint64 ofProgram(Date d) const { return ofInstant(d.seconds()); }
};

// Runs the program's own expander for the rule's type, from the series' start up to the instant
// given, so the comparison sees the days the program itself would produce. The default branch
// serves yearly rules.
QList<Date> programExpansion(const KMCalInMemoryRecurrenceRule &rule, double start, bool allDay, double to)
{
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceDaily:
        return KMRecurringEventExpander::PerformDailyExpansionWithRecurrenceRule(rule, start, 0, allDay, start, to, -1);
    case KMCalRecurrenceWeekly:
        return KMRecurringEventExpander::PerformWeeklyExpansionWithRecurrenceRule(rule, start, 0, allDay, start, to, -1);
    case KMCalRecurrenceMonthly:
        return KMRecurringEventExpander::PerformMonthlyExpansionWithRecurrenceRule(rule, start, 0, allDay, start, to, -1);
    default:
        return KMRecurringEventExpander::PerformYearlyExpansionWithRecurrenceRule(rule, start, 0, allDay, start, to, -1);
    }
}

// Undoes wallKey: the quotient by 86400 is the Julian day and the remainder the time, so a
// remainder of 54000 reads as 15:00. It must be given the key of a real day, not kNoDay.
QString dayText(const SeriesKeys &keys, qint64 key)
{
    const QDate day = QDate::fromJulianDay(key / 86400);
    if (keys.allDay)
        return day.toString(Qt::ISODate);
    return day.toString(Qt::ISODate) + QLatin1Char(' ') + QTime(0, 0).addSecs(int(key % 86400)).toString(QStringLiteral("HH:mm"));
}

struct SeriesFit {
    // When set, the series must not be imported, and the other fields may be only partly filled.
    std::optional<std::pair<Refusal, QString>> refusal;
    ICRecurrenceRulePtr programForm;
    std::optional<KMCalRecurrenceEnd> end;
    // Empty for an all-day series; the callers then use the default zone.
    std::optional<km::TimeZone> zone;
    // Occurrences the program's rule gives but the component takes away, in ascending order.
    QList<Date> removed;
};

// The program's rule for the component's first RRULE, compared with libical's expansion of the
// whole repetition (DTSTART is the first occurrence, as the standard has it).
SeriesFit fitOf(const ICComponentCommon &component, const ICDate &start, bool holdsRemovals)
{
    // The component must have a first rule that is not null. Both callers check this, as the next
    // line dereferences it.
    SeriesFit fit;
    const ICRecurrenceRule &first = *component.recurrenceRules.first();
    const icaltimetype s = start.icaltimetype();
    fit.programForm = first.programFormFromStartMonth(s.month);
    // The assignment inside the condition is intended: it stores the refusal and tests it. The
    // program form is what gets tested, since that is the form set on the rule later.
    if ((fit.refusal = refusalOfRule(*fit.programForm)))
        return fit;
    // Checked for all EXRULEs up front, because the loop that collects removals dereferences each
    // of them without another test.
    for (const ICExceptionRulePtr &x : component.exceptionRules)
        if (!x || !x->recurrenceRule()) {
            fit.refusal = std::pair{EndlessRemovals, QStringLiteral("an EXRULE cannot be read")};
            return fit;
        }

    const bool allDay = start.isDateOnly();
    // A timed series repeats on the wall clock of its start's zone (UTC for a UTC start).
    if (!allDay)
        fit.zone = start.isUTC()                 ? km::TimeZone::utc()
                   : start.timeZone().isValid() ? km::TimeZone::fromQTimeZone(start.timeZone())
                                                : cachedDefaultTimeZone();
    const SeriesKeys keys{start, allDay, fit.zone.value_or(cachedDefaultTimeZone())};
    // The program's start is an instant. For an all-day series it is the local date of the start,
    // matching the default zone its keys are read in.
    const Date programStart = allDay ? KMCalItemICalImport::localDateOf(start) : start.date();
    fit.end = endOfRule(*fit.programForm, programStart);
    // The in-memory rule lets the comparison run without inserting anything in the store. It is
    // set through the same setRuleOn, with the same end, as the stored rule later, so what is
    // compared is what will be stored.
    KMCalInMemoryRecurrenceRule program;
    setRuleOn(program, *fit.programForm, fit.end);
    program.setCreationTimeZone(fit.zone ? fit.zone : std::optional(cachedDefaultTimeZone()));

    // Long enough for every interval to show: ten years, or ten intervals of years.
    int years = kComparedYears;
    // A yearly interval of 3 is compared over 30 years. A monthly interval counts in years rounded
    // up: 18 months make (18 + 11) / 12 = 2, so 20 years, and 12 months make 1, so 10. Daily and
    // weekly rules keep the ten years.
    if (first.frequency() == ICAL_YEARLY_RECURRENCE)
        years = kComparedYears * int(std::max(1u, first.interval()));
    else if (first.frequency() == ICAL_MONTHLY_RECURRENCE)
        years = kComparedYears * int((std::max(1u, first.interval()) + 11) / 12);
    // An interval of 60 years would ask for 600 and is cut to 400.
    years = std::min(years, kMostYearsCompared);
    // The latest start year accepted is 9599, so that adding up to 400 years stays within four
    // digits.
    if (keys.ofWall(s) == SeriesKeys::kNoDay || s.year < 1 || s.year > 9999 - kMostYearsCompared) {
        fit.refusal = std::pair{Widened, QStringLiteral("its start names no day the repetition rule here can hold")};
        return fit;
    }
    icaltimetype until = keys.withFields(s.year + years, s.month, s.day);
    // The window runs to the last second of its final day, so an occurrence late that day is still
    // read.
    until.hour = 23;
    until.minute = 59;
    until.second = 59;
    // The common limit of the comparison. It can only move down from here, and keys beyond it are
    // ignored on both sides.
    qint64 lastKey = keys.ofWall(until);

    std::set<qint64> added, fromRules, firstRule, removals;
    // removalsEnd starts out true because without an EXRULE the removals are single EXDATE values,
    // which are finite.
    bool firstEnded = false, removalsEnd = true;
    // Adds a rule's occurrences to one of the sets and reports whether the rule ended within the
    // window. It has a side effect: a rule cut off at the maximum lowers lastKey for the whole
    // comparison.
    auto collect = [&](const ICRecurrenceRule &r, std::set<qint64> &into, bool *ended) {
        const QList<icaltimetype> all = r.occurrencesFrom(s, until, kMostCompared, ended);
        for (const icaltimetype &t : all)
            into.insert(keys.ofWall(t));
        // Past the last occurrence read, a missing key would only mean that reading stopped, not
        // that the rule skips that day.
        if (all.size() >= kMostCompared) // compared up to the last one read
            lastKey = std::min(lastKey, keys.ofWall(all.last()));
    };
    QString furtherRule;
    // The first rule has its own set, as it is the one the program takes over. The occurrences of
    // further rules are kept apart so that a refusal can name the right cause.
    for (qsizetype i = 0; i < component.recurrenceRules.size(); ++i)
        if (const ICRecurrenceRulePtr &r = component.recurrenceRules[i]) {
            collect(*r, i == 0 ? firstRule : fromRules, i == 0 ? &firstEnded : nullptr);
            if (i > 0 && furtherRule.isEmpty())
                furtherRule = r->iCalString().trimmed();
        }
    QString endlessRemoval;
    for (const ICExceptionRulePtr &x : component.exceptionRules) {
        bool ended = false;
        collect(*x->recurrenceRule(), removals, &ended);
        if (!ended && endlessRemoval.isEmpty())
            endlessRemoval = x->iCalString().trimmed();
        // Stays true only if each EXRULE ends within the window.
        removalsEnd = removalsEnd && ended;
    }
    // Values that name no day hold no occurrence.
    for (const ICRecurrenceDatePtr &r : component.recurrenceDates)
        if (r && r->date())
            if (const qint64 k = keys.ofDate(*r->date()); k != SeriesKeys::kNoDay)
                added.insert(k);
    for (const ICExceptionDatePtr &x : component.exceptionDates)
        if (x && x->date())
            removals.insert(keys.ofDate(*x->date()));

    // The file's real occurrences are the union of the start, the rules and the added dates, less
    // the removals. The removals have to be taken out last, as they also apply to the start and to
    // added dates.
    std::set<qint64> file = firstRule;
    // The start counts even if the rule does not name its day. If a weekly Monday rule starts on a
    // Wednesday, that Wednesday is expected of the program too, or the series is refused.
    file.insert(keys.ofWall(s));
    file.insert(fromRules.begin(), fromRules.end());
    file.insert(added.begin(), added.end());
    for (qint64 k : removals)
        file.erase(k);

    // A day past the last key, whatever the zone's offset.
    const double to = programStart.seconds() + double(lastKey - keys.ofWall(s)) + 2 * 86400.0;
    // Keyed like the file's set, but keeping the program's own date, which is needed for the list
    // of removals. Where clocks go back and two instants share a reading, the first is kept.
    std::map<qint64, Date> mine;
    for (const Date &d : programExpansion(program, programStart.seconds(), allDay, to))
        if (const qint64 k = keys.ofProgram(d); k <= lastKey)
            mine.emplace(k, d);

    const QString ruleText = first.iCalString().trimmed();
    // First direction: each occurrence of the file must also come from the program. The set is
    // ordered, so the refusal names the earliest missing one.
    for (qint64 k : file) {
        if (k > lastKey || mine.count(k))
            continue;
        // An added date or a further rule is blamed only if the first rule does not give the same
        // occurrence; otherwise it is the rule itself that has no exact form.
        if (added.count(k) && !firstRule.count(k))
            fit.refusal = std::pair{AddedDates, QStringLiteral("its RDATE adds an occurrence on %1 that the repetition rule "
                                                               "here cannot give")
                                                    .arg(dayText(keys, k))};
        else if (fromRules.count(k) && !firstRule.count(k))
            fit.refusal = std::pair{AddedDates, QStringLiteral("its further %1 adds an occurrence on %2 that the "
                                                               "repetition rule here cannot give")
                                                    .arg(furtherRule, dayText(keys, k))};
        else
            fit.refusal = std::pair{Widened, QStringLiteral("the repetition rule %1 has no exact form here: it gives no "
                                                            "occurrence on %2")
                                                 .arg(ruleText, dayText(keys, k))};
        return fit;
    }
    // Second direction: an occurrence only the program gives is acceptable if the component
    // removes it explicitly. For a daily rule from 3 to 7 June with an EXDATE on 5 June, the
    // program gives five days, the file four, and 5 June goes into the removed list.
    for (const auto &[k, d] : mine) {
        if (file.count(k))
            continue;
        if (!removals.count(k)) {
            fit.refusal = std::pair{Widened, QStringLiteral("the repetition rule %1 has no exact form here: it would add "
                                                            "an occurrence on %2")
                                                 .arg(ruleText, dayText(keys, k))};
            return fit;
        }
        fit.removed.append(d);
    }
    // Exceptions that hit no occurrence of the program's rule have no effect, so the series fits
    // even where removals cannot be held.
    if (fit.removed.isEmpty())
        return fit;
    if (!holdsRemovals)
        fit.refusal = std::pair{RemovalsNotHeld, QStringLiteral("its EXRULE or EXDATE removes occurrences, which a "
                                                                "repeating to-do cannot leave out")};
    else if (!firstEnded && !removalsEnd)
        fit.refusal = std::pair{EndlessRemovals, QStringLiteral("its %1 removes occurrences without end, and only "
                                                                "removals within %2 years can be held")
                                                     .arg(endlessRemoval, QString::number(years))};
    else if (fit.removed.size() > kMostRemoved)
        fit.refusal = std::pair{TooManyRemovals, QStringLiteral("its EXRULE or EXDATE removes more than %1 occurrences")
                                                     .arg(kMostRemoved)};
    return fit;
}

} // namespace

KMCalRecurrenceRule::ICalSeries KMCalRecurrenceRule::recurrenceFromiCalComponent(const ICComponentCommon &component,
                                                                               const ICDate &start,
                                                                               KMCalCalendarStore *store,
                                                                               bool holdsRemovals, km::Error *error)
{
    ICalSeries out;
    // An empty result with error untouched means that there was no usable first rule or no store.
    // Only a refusal fills error.
    if (component.recurrenceRules.isEmpty() || !component.recurrenceRules.first() || !store)
        return out;
    // All the checks run before anything is inserted, so a refused component leaves the store as
    // it was.
    SeriesFit fit = fitOf(component, start, holdsRemovals);
    if (fit.refusal) {
        refuse(error, fit.refusal->first, fit.refusal->second, "recurrenceFromiCalComponent");
        return out;
    }
    out.rule = insertRule(store);
    if (!out.rule)
        return out;
    // Uses the form and the end that passed the comparison, not the component's first RRULE as
    // written; the fit was shown for these only.
    setRuleOn(*out.rule, *fit.programForm, fit.end);
    out.rule->setCreationTimeZone(fit.zone.value_or(cachedDefaultTimeZone()));
    // The rule alone still gives these occurrences, so the caller has to leave them out itself for
    // the series to match the component.
    out.removedOccurrences = fit.removed;
    return out;
}

bool KMCalRecurrenceRule::canHoldiCalComponent(const ICComponentCommon &component, const ICDate &start,
                                               bool holdsRemovals)
{
    // Without a repetition rule there is nothing to refuse, so the answer is yes, although
    // recurrenceFromiCalComponent returns no rule for such a component.
    if (component.recurrenceRules.isEmpty())
        return true;
    // Does the full comparison over all the years, so it costs about as much as the import itself;
    // in return both reach the same verdict.
    return component.recurrenceRules.first() && !fitOf(component, start, holdsRemovals).refusal;
}
