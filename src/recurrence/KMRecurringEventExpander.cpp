#include "recurrence/KMRecurringEventExpander.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/Log.h"
#include "recurrence/KMCalRecurrenceRuleBusinessLogic.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zc = km::zonecal;
using km::Date;
using km::TimeZone;

namespace {

// Larger intervals step past the distant future at once; the bound keeps the arithmetic exact.
constexpr qint64 kMaximumInterval = 100000000;
// Years the civil arithmetic handles; a candidate beyond them ends the expansion.
constexpr long kMaximumYear = 9999;
// 10000-01-01 00:00 UTC; later candidates end the expansion.
constexpr double kLatestTime = 252423993600.0;
constexpr long kMonthlyCap = 1200;
// Candidates in a row that do not pass the last one before the expansion ends.
constexpr int kMaximumRepeats = 16;
constexpr long kYearlySimpleCap = 2000;
constexpr long kNthWeekdayCap = 1201;

constexpr long floorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The frame every operation shares.
struct Frame {
    const RecurrenceRuleReadOnlyPropertiesProcotol &rule;
    KMRecurringEventExpander::End end;
    TimeZone zone;
    double start;
    double duration;
    bool allDay;
    double from;
    double to;
    qint64 stopCount;
    qint64 interval;
    double effectiveStart = 0;

    double endOf(double c) const
    {
        if (!allDay)
            return c + duration;
        const double days = std::trunc(duration);
        if (!(std::fabs(days) < 1e9))
            return days > 0 ? Date::kDistantFuture : c;
        return timeByAddingDays(long(days), c);
    }
};

Frame makeFrame(const RecurrenceRuleReadOnlyPropertiesProcotol &rule, double start, double duration, bool allDay,
                double from, double to, qint64 stopCount)
{
    TimeZone zone = cachedDefaultTimeZone();
    if (!allDay) {
        if (const auto z = rule.creationTimeZone())
            zone = *z;
    }
    Frame f{rule, rule.recurrenceEnd(), zone, start, duration, allDay, from, to, stopCount,
            std::clamp<qint64>(rule.interval(), 1, kMaximumInterval)};
    f.effectiveStart = std::max(start, from);
    return f;
}

QList<Date> single(double t) { return {Date(t)}; }

// Steps 2 and 3 of every operation; true when they give the answer.
bool earlyAnswer(const Frame &f, QList<Date> *answer)
{
    if (KMRecurringEventExpander::_recurrenceEndEndsBeforeTime(f.end, f.start)) {
        if (f.to >= f.start && f.endOf(f.start) >= f.from)
            *answer = single(f.start);
        else
            answer->clear();
        return true;
    }
    if (f.start > f.to) {
        answer->clear();
        return true;
    }
    if (!std::isfinite(f.start)) {
        answer->clear();
        return true;
    }
    return false;
}

QString ruleText(const Frame &f) { return KMCalRecurrenceRuleBusinessLogic::detailedDescriptionOfRule(f.rule); }

void logCap(const Frame &f, const char *text)
{
    KM_LOG_WARN(QString::fromLatin1(text)
                    .arg(QString::number(f.start, 'f', 6), ruleText(f)));
}

// The loop of every operation: candidates from `base` on, each next one from step(c). step answers
// nothing to end the expansion. The base itself is produced only when produceBase is set.
template <class Step> QList<Date> runLoop(const Frame &f, double base, bool produceBase, Step &&step)
{
    QList<Date> out;
    if (f.to < base)
        return out;
    double c = base;
    qint64 k = 1;
    bool produce = produceBase;
    for (;;) {
        if (!KMRecurringEventExpander::_recurrenceStillActiveOnDateOccurrences(f.end, c, k))
            break;
        if (produce && f.endOf(c) >= f.effectiveStart)
            out.append(Date(c));
        produce = true;
        // A day the zone skips maps onto the next one: that candidate repeats the last and is dropped.
        std::optional<double> next = step(c);
        for (int repeat = 0; next && !(*next > c) && repeat < kMaximumRepeats; ++repeat)
            next = step(c);
        if (!next || !(*next > c) || *next > f.to || *next > kLatestTime)
            break;
        ++k;
        if (f.stopCount >= 0 && quint64(out.size()) > quint64(f.stopCount))
            break;
        c = *next;
    }
    return out;
}

// --- wall-clock forms ---

struct Civil {
    long year;
    long month; // 1-12
};

Civil addMonthsToCivil(long year, long month, long months)
{
    const long total = year * 12 + (month - 1) + months;
    return {floorDiv(total, 12), total - floorDiv(total, 12) * 12 + 1};
}

struct Base {
    long year, month, day;
    int hour, minute, second;
    double fraction; // below one second
    double secondsIntoDay() const { return hour * 3600.0 + minute * 60.0 + second + fraction; }
};

Base baseOf(const TimeZone &zone, double t)
{
    const zc::WallClock w = zc::components(zone, t);
    const double local = t + zone.secondsFromGMT(t);
    double fraction = local - std::floor(local);
    if (!(fraction >= 0 && fraction < 1))
        fraction = 0;
    return {w.year, w.month, w.day, w.hour, w.minute, w.second, fraction};
}

bool yearInRange(long year) { return year >= -kMaximumYear && year <= kMaximumYear; }

// The time of the wall-clock reading when the zone shows exactly that reading for it (no day the
// month lacks, no time inside a daylight-saving gap).
std::optional<double> formMatching(const TimeZone &zone, long year, long month, long day, const Base &b)
{
    if (month < 1 || month > 12 || day < 1 || day > zc::daysInMonth(year, int(month)))
        return std::nullopt;
    const std::int64_t dn = zc::dayNumberFromCivil(year, month, day);
    const double t = zc::timeFromWallClock(zone, dn, b.secondsIntoDay());
    const zc::WallClock w = zc::components(zone, t);
    if (w.dayNumber != dn || w.hour != b.hour || w.minute != b.minute || w.second != b.second)
        return std::nullopt;
    return t;
}

// The day number of the week-th weekday wd of the month (-1: the last); it may lie in the next month.
std::int64_t nthWeekdayDay(long year, long month, int wd, int week)
{
    if (week > 0) {
        const std::int64_t first = zc::dayNumberFromCivil(year, month, 1);
        return first + (wd - zc::weekdayOfDayNumber(first) + 7) % 7 + std::int64_t(week - 1) * 7;
    }
    const std::int64_t last = zc::dayNumberFromCivil(year, month + 1, 0);
    return last - (zc::weekdayOfDayNumber(last) - wd + 7) % 7;
}

// The day of a month that several weekdays pick: the week-th day from the 1st whose weekday is
// listed, or (week -1) the last listed weekday of the month.
std::int64_t multipleNthWeekdayDay(long year, long month, const QList<int> &weekdays, int week)
{
    const std::int64_t first = zc::dayNumberFromCivil(year, month, 1);
    if (week != -1) {
        if (week < 1)
            return first;
        int count = 0;
        for (std::int64_t dn = first;; ++dn) {
            if (weekdays.contains(zc::weekdayOfDayNumber(dn)) && ++count >= week)
                return dn;
        }
    }
    const int length = zc::daysInMonth(year, int(month));
    const std::int64_t last = first + length - 1;
    const int v = zc::weekdayOfDayNumber(last);
    int best = -1;
    for (int d : weekdays)
        if (d <= v)
            best = std::max(best, d);
    if (best >= 0)
        return last - (v - best);
    return last - (v + 7 - weekdays.last());
}

// --- list preparation ---

QList<int> sortedUnique(QList<int> list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

int normalizedWeekday(int d) { return ((d - 1) % 7 + 7) % 7 + 1; }

struct NthInfo {
    QList<int> weekdays; // distinct, ascending, 1-7
    int week = 1;
};

NthInfo nthInfo(const KMCalNthWeekDaySet &set)
{
    NthInfo info;
    QList<int> days;
    for (int d : KMCalRecurrenceRuleOperations::AllDaysFromSet(set))
        days.append(normalizedWeekday(d));
    info.weekdays = sortedUnique(days);
    int week = set.first() ? set.first()->weekNum() : 1;
    if (week == 0) {
        KM_LOG_WARN(QStringLiteral("[KMRecurringEventExpander nthWeekNumber] Recurrence Expansion encountered a nth "
                                   "weekNumber of 0. This is probably because it came from an RRULE that uses an option "
                                   "we don't support yet. Changing to 1 for now."));
        week = 1;
    }
    if (week < -1 || week > 5)
        week = -1;
    info.week = week;
    return info;
}

qsizetype firstIndexAbove(const QList<int> &list, long value)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i) > value)
            return i;
    return list.size();
}

// The early answers, then for an operation that lists values: a list present but empty is logged
// as an error and answered with the start alone.
bool earlyAnswer(const Frame &f, QList<Date> *answer, const KMCalNumberList &listed, const char *emptyListText)
{
    if (earlyAnswer(f, answer))
        return true;
    if (listed && listed->isEmpty()) {
        KM_LOG_ERROR(QString::fromLatin1(emptyListText));
        *answer = single(f.start);
        return true;
    }
    return false;
}

} // namespace

// --- end tests ---

bool KMRecurringEventExpander::_recurrenceEndEndsBeforeTime(const End &end, double t)
{
    if (!end)
        return false;
    if (end->usesEndDate())
        return t > end->endTime();
    if (end->hasCachedEndDate())
        return t > end->cachedEndTime();
    return false;
}

bool KMRecurringEventExpander::_recurrenceEndCanUseJumpStartOptimization(const End &end)
{
    return !end || end->usesEndDate() || end->hasCachedEndDate();
}

bool KMRecurringEventExpander::_recurrenceStillActiveOnDateOccurrences(const End &end, double t, qint64 k)
{
    if (!end)
        return true;
    if (end->usesEndDate())
        return t <= end->endTime();
    if (end->hasCachedEndDate())
        return t <= end->cachedEndTime();
    return end->occurrenceCount() >= k;
}

bool KMRecurringEventExpander::_recurrenceStillActiveOnDateOccurrences(const Rule &rule, double t, qint64 k)
{
    return _recurrenceStillActiveOnDateOccurrences(rule.recurrenceEnd(), t, k);
}

// --- daily and weekly ---

namespace {
// Base after a jump of whole periods (days), at least one and less than two periods before E's day.
double dayJumpBase(const Frame &f, qint64 periodDays)
{
    if (!KMRecurringEventExpander::_recurrenceEndCanUseJumpStartOptimization(f.end))
        return f.start;
    const std::int64_t n = daysBetweenInTimeZone(f.zone, f.effectiveStart, f.start);
    const std::int64_t q = n / periodDays;
    if (q >= 2)
        return timeByAddingDaysInTimeZone(long((q - 1) * periodDays), f.zone, f.start);
    return f.start;
}
} // namespace

QList<Date> KMRecurringEventExpander::PerformDailyExpansionWithRecurrenceRule(const Rule &rule, double start,
                                                                              double duration, bool isAllDayItem,
                                                                              double from, double to,
                                                                              qint64 stopAfterExpansionCount)
{
    const Frame f = makeFrame(rule, start, duration, isAllDayItem, from, to, stopAfterExpansionCount);
    QList<Date> answer;
    if (earlyAnswer(f, &answer))
        return answer;
    const double base = dayJumpBase(f, f.interval);
    qint64 j = 0;
    return runLoop(f, base, true, [&](double) -> std::optional<double> {
        ++j;
        return timeByAddingDaysInTimeZone(long(j * f.interval), f.zone, base);
    });
}

QList<Date> KMRecurringEventExpander::PerformWeeklyExpansionWithRecurrenceRule(const Rule &rule, double start,
                                                                               double duration, bool isAllDayItem,
                                                                               double from, double to,
                                                                               qint64 stopAfterExpansionCount)
{
    const Frame f = makeFrame(rule, start, duration, isAllDayItem, from, to, stopAfterExpansionCount);
    const KMCalNumberList listed = rule.daysOfTheWeek();
    QList<Date> answer;
    if (earlyAnswer(f, &answer, listed,
                    "[KMRecurringEventExpander PerformWeeklyExpansionWithRecurrenceRule] "
                    "PerformWeeklyExpansionWithRecurrenceRule doesn't expect to have an empty daysOfTheWeek array!  It "
                    "must be nil or have a count greater than 0."))
        return answer;
    const qint64 period = 7 * f.interval;
    const double base = dayJumpBase(f, period);

    // Weekdays outside 1-7 are held at the nearest one; a weekday listed twice is one occurrence.
    QList<int> days;
    if (listed)
        for (int d : *listed)
            days.append(std::clamp(d, 1, 7));
    days = sortedUnique(days);

    if (!listed || (days.size() == 1 && days.first() == weekdayInTimeZone(f.zone, start))) {
        qint64 j = 0;
        return runLoop(f, base, true, [&](double) -> std::optional<double> {
            ++j;
            return timeByAddingDaysInTimeZone(long(j * period), f.zone, base);
        });
    }

    const int w0 = weekdayInTimeZone(f.zone, base);
    qsizetype i = firstIndexAbove(days, w0);
    qint64 offset = 0;
    return runLoop(f, base, true, [&](double) -> std::optional<double> {
        // The weekday of the last candidate's day, counted from the base (a skipped day keeps its place).
        const int w = int(((w0 - 1 + offset) % 7 + 7) % 7) + 1;
        if (i < days.size()) {
            offset += days.at(i) - w;
            ++i;
        } else {
            offset += period - w + days.first();
            i = 1;
        }
        return timeByAddingDaysInTimeZone(long(offset), f.zone, base);
    });
}

// --- monthly and yearly ---

namespace {

enum class Period { Month, Year };

// Where a monthly or yearly search begins: the series' start, or after a jump of whole intervals to
// one or two intervals before the window. The jumped-to base is produced only when its month has the
// start's day at the start's time.
struct Jump {
    double base;
    Base c;
    bool produceBase;
};

Jump jumpStart(const Frame &f, const Base &s, Period period)
{
    Jump j{f.start, s, true};
    if (!KMRecurringEventExpander::_recurrenceEndCanUseJumpStartOptimization(f.end))
        return j;
    const zc::WallClock e = zc::components(f.zone, f.effectiveStart);
    const long n = period == Period::Year ? long(e.year) - s.year
                                          : 12 * (long(e.year) - s.year) + (long(e.month) - s.month);
    const long k = ((n - 1) / long(f.interval) - 1) * long(f.interval);
    if (k <= 0)
        return j;
    if (period == Period::Year) {
        j.base = zc::addYears(f.zone, f.start, k);
        j.c.year = s.year + k;
    } else {
        j.base = zc::addMonths(f.zone, f.start, k);
        const Civil bc = addMonthsToCivil(s.year, s.month, k);
        j.c.year = bc.year;
        j.c.month = bc.month;
    }
    j.produceBase = bool(formMatching(f.zone, j.c.year, j.c.month, j.c.day, j.c));
    return j;
}

// A candidate day of a search; a monthly search's day may be one the month lacks.
struct WallDay {
    long year, month, day;
};

// The candidate days of a monthly or yearly search after its base c. Each period (interval months
// or years on) offers its values in turn and after the last value comes the next period. A value is
// the day of the month in a monthly search and the month (on the base's day) in a yearly one.
class PeriodWalk {
public:
    // One candidate a period: the base's day (monthly) or the base's month (yearly).
    PeriodWalk(const Frame &f, const Base &c, Period period)
        : PeriodWalk(f, c, period, {int(period == Period::Year ? c.month : c.day)})
    {
    }
    // The listed values of every period, from the first one after the base's (withBaseValue: from
    // the base's own value on, for searches whose candidate in that value may still follow the base).
    PeriodWalk(const Frame &f, const Base &c, Period period, QList<int> values, bool withBaseValue = false)
        : f_(f), c_(c), period_(period), values_(std::move(values)),
          i_(firstIndexAbove(values_, (period == Period::Year ? c.month : c.day) - (withBaseValue ? 1 : 0)))
    {
    }

    // The time of the next candidate pick(day) accepts; nothing ends the expansion: a year out of
    // range, or `cap` periods without a time (logged with capText). values must not be empty.
    template <class Pick> std::optional<double> next(Pick &&pick, long cap, const char *capText)
    {
        for (;;) {
            if (i_ >= values_.size()) {
                i_ = 0;
                ++m_;
            }
            const int v = values_.at(i_++);
            const long step = m_ * long(f_.interval);
            WallDay d;
            if (period_ == Period::Year) {
                d = {c_.year + step, v, c_.day};
            } else {
                const Civil t = addMonthsToCivil(c_.year, c_.month, step);
                d = {t.year, t.month, v};
            }
            if (!yearInRange(d.year))
                return std::nullopt;
            if (const auto r = pick(d))
                return r;
            if (m_ >= cap) {
                logCap(f_, capText);
                return std::nullopt;
            }
        }
    }

private:
    const Frame &f_;
    const Base &c_;
    Period period_;
    QList<int> values_;
    qsizetype i_;
    long m_ = 0;
};

constexpr const char *kListedCapText =
    "WARNING: Bailing out of a monthly recurrence loop for the kSpecificDaysOfMonth case due to hitting max "
    "multiple.  RootStartTime is: [%1], recurrence pattern is: [%2]";

// The candidate day itself at the base's time, when the zone shows that reading.
auto exactDay(const Frame &f, const Base &c)
{
    return [&f, &c](const WallDay &d) { return formMatching(f.zone, d.year, d.month, d.day, c); };
}

// Each candidate day the walk visits; `possible` false ends the expansion at once with a warning.
QList<Date> expandDays(const Frame &f, const Jump &j, PeriodWalk walk, long cap, const char *capText,
                       bool possible = true)
{
    return runLoop(f, j.base, j.produceBase, [&](double) -> std::optional<double> {
        if (!possible) {
            logCap(f, capText);
            return std::nullopt;
        }
        return walk.next(exactDay(f, j.c), cap, capText);
    });
}

// The nth weekdays of each month the walk visits. The walk begins in the base's own month, whose
// pattern day counts when it follows the base (a start off the pattern is followed by the pattern's
// day later in its month).
QList<Date> expandNthWeekdays(const Frame &f, const Jump &j, const KMCalNthWeekDaySet &nth, PeriodWalk walk,
                              const char *capText)
{
    const NthInfo info = nthInfo(nth);
    if (info.weekdays.isEmpty())
        return runLoop(f, j.base, j.produceBase, [](double) { return std::optional<double>(); });
    const double timeOfDay = j.c.secondsIntoDay();
    const auto after = [&](std::int64_t dn) -> std::optional<double> {
        const double t = zc::timeFromWallClock(f.zone, dn, timeOfDay);
        return t > j.base ? std::optional<double>(t) : std::nullopt;
    };
    if (info.weekdays.size() == 1 || nth.size() == 1) {
        const int wd = info.weekdays.first();
        const auto pick = [&](const WallDay &d) -> std::optional<double> {
            const std::int64_t dn = nthWeekdayDay(d.year, d.month, wd, info.week);
            if (info.week != 5 || zc::civilFromDayNumber(dn).month == d.month)
                return after(dn);
            return std::nullopt;
        };
        return runLoop(f, j.base, j.produceBase, [&](double) { return walk.next(pick, kNthWeekdayCap, capText); });
    }
    // Every month has such a day, so the cap is never reached.
    const auto pick = [&](const WallDay &d) -> std::optional<double> {
        return after(multipleNthWeekdayDay(d.year, d.month, info.weekdays, info.week));
    };
    return runLoop(f, j.base, j.produceBase, [&](double) { return walk.next(pick, kNthWeekdayCap, capText); });
}

} // namespace

QList<Date> KMRecurringEventExpander::PerformMonthlyExpansionWithRecurrenceRule(const Rule &rule, double start,
                                                                                double duration, bool isAllDayItem,
                                                                                double from, double to,
                                                                                qint64 stopAfterExpansionCount)
{
    const Frame f = makeFrame(rule, start, duration, isAllDayItem, from, to, stopAfterExpansionCount);
    const KMCalNumberList listedDays = rule.daysOfTheMonth();
    QList<Date> answer;
    if (earlyAnswer(f, &answer, listedDays,
                    "[KMRecurringEventExpander PerformMonthlyExpansionWithRecurrenceRule] "
                    "PerformMonthlyExpansionWithRecurrenceRule doesn't expect to have an empty daysOfTheMonth array!  It "
                    "must be nil or have a count greater than 0."))
        return answer;

    const Base s = baseOf(f.zone, start);
    const Jump j = jumpStart(f, s, Period::Month);
    const KMCalNthWeekDaySet nth = rule.nthWeekDaysOfTheMonth();

    // The start's own day.
    if (nth.isEmpty() && (!listedDays || (listedDays->size() == 1 && listedDays->first() == s.day)))
        return expandDays(f, j, PeriodWalk(f, j.c, Period::Month), kMonthlyCap,
                          "WARNING: Bailing out of a monthly recurrence loop for the simple repeat case due to "
                          "hitting max multiple.  RootStartTime is: [%1], recurrence pattern is: [%2]");

    // Listed days of the month.
    if (listedDays) {
        const QList<int> days = sortedUnique(*listedDays);
        const bool possible = std::any_of(days.begin(), days.end(), [](int d) { return d >= 1 && d <= 31; });
        return expandDays(f, j, PeriodWalk(f, j.c, Period::Month, days), kMonthlyCap, kListedCapText, possible);
    }

    return expandNthWeekdays(f, j, nth, PeriodWalk(f, j.c, Period::Month, {int(j.c.day)}, true),
                             "WARNING: Bailing out of a monthly recurrence loop for the option == "
                             "kSingleNthWeekdayOfMonth case due to hitting max multiple.  RootStartTime is: [%1], "
                             "recurrence pattern is: [%2]");
}

QList<Date> KMRecurringEventExpander::PerformYearlyExpansionWithRecurrenceRule(const Rule &rule, double start,
                                                                               double duration, bool isAllDayItem,
                                                                               double from, double to,
                                                                               qint64 stopAfterExpansionCount)
{
    const Frame f = makeFrame(rule, start, duration, isAllDayItem, from, to, stopAfterExpansionCount);
    const KMCalNumberList listedMonths = rule.monthsOfTheYear();
    QList<Date> answer;
    if (earlyAnswer(f, &answer, listedMonths,
                    "[KMRecurringEventExpander PerformYearlyExpansionWithRecurrenceRule] "
                    "PerformYearlyExpansionWithRecurrenceRule doesn't expect to have an empty monthsOfTheYear array!  It "
                    "must be nil or have a count greater than 0."))
        return answer;

    const Base s = baseOf(f.zone, start);
    const Jump j = jumpStart(f, s, Period::Year);
    const Base &c = j.c;
    const KMCalNthWeekDaySet nth = rule.nthWeekDaysOfTheMonth();

    if (nth.isEmpty() && (!listedMonths || (listedMonths->size() == 1 && listedMonths->first() == s.month)))
        return expandDays(f, j, PeriodWalk(f, c, Period::Year), kYearlySimpleCap,
                          "WARNING: Bailing out of a yearly recurrence loop for the simple repeat case due to "
                          "hitting max multiple.  RootStartTime is: [%1], recurrence pattern is: [%2]");

    // Listed months, those outside 1-12 left out; nth weekdays without months use the start's month.
    QList<int> months;
    if (listedMonths)
        for (int v : *listedMonths)
            if (v >= 1 && v <= 12)
                months.append(v);
    months = sortedUnique(months);

    if (nth.isEmpty()) {
        if (c.day >= 30) {
            const bool any = std::any_of(months.begin(), months.end(),
                                         [&](int mo) { return c.day <= zc::daysInMonth(c.year, mo); });
            if (!any) {
                KM_LOG_WARN(QStringLiteral("[KMRecurringEventExpander PerformYearlyExpansionWithRecurrenceRule] "
                                           "_expandYearlyEvents hit an impossible recurrence pattern, stopping "
                                           "expansion.  RootStartTime is: [%1], recurrence pattern is: [%2]")
                                .arg(QString::number(start, 'f', 6), ruleText(f)));
                return single(start);
            }
        }
        const bool possible = !months.isEmpty();
        return expandDays(f, j, PeriodWalk(f, c, Period::Year, months), kMonthlyCap, kListedCapText, possible);
    }

    if (months.isEmpty())
        months = {int(s.month)};
    return expandNthWeekdays(f, j, nth, PeriodWalk(f, c, Period::Year, months, true),
                             "WARNING: Bailing out of a yearly recurrence loop for the option == "
                             "kSingleNthWeekdayOfMonth case due to hitting max multiple.  RootStartTime is: [%1], "
                             "recurrence pattern is: [%2]");
}
