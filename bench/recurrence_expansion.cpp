// Expanding 1,000 weekly and monthly rules over one year (2024, Europe/Paris, 09:00 series that
// began in 2023), against libical's icalrecur_iterator over the same rules in the same run (with
// icalrecur_iterator_set_start at the window, and each instance turned into an absolute time, as the
// expansion gives them). The counter "ratio_to_libical" is our time over libical's; "mismatches"
// counts rules whose number of occurrences differs between the two (expected 0).
#include "foundation/dates/ZoneCalendar.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "recurrence/KMRecurringEventExpander.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace zc = km::zonecal;

// Added to one of this program's times it gives Unix seconds, and subtracted it goes back;
// libical() does both, so the two sides are filtered over the same window.
constexpr double kUnixOffset = 978307200.0;

// One rule in both forms. The two recurrences and the two starts must describe the same series, or
// the mismatch count means nothing. The unique_ptr makes the struct move-only.
struct BenchRule {
    std::unique_ptr<KMCalInMemoryRecurrenceRule> rule;
    icalrecurrencetype ical;
    double start;
    icaltimetype icalStart;
};

struct Fixture {
    km::TimeZone zone = km::TimeZone::named(QStringLiteral("Europe/Paris")).value();
    icaltimezone *icalZone = nullptr;
    std::vector<BenchRule> rules;
    double from = 0, to = 0;
    icaltimetype icalFrom{};
};

// Wall-clock time in the zone. With is_date at 0 it is a date-time, so the hour counts; the zone
// pointer is borrowed, not owned.
icaltimetype icalLocal(icaltimezone *zone, int y, int mo, int d, int h, int mi, int s)
{
    icaltimetype t = icaltime_null_time();
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.is_date = 0;
    t.zone = zone;
    return t;
}

// Built on the first call and shared by both benchmarks afterwards. The seed is fixed and the
// rules depend on the order of the pick() calls, so one more draw changes every rule after it.
const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture fx;
        icalerror_set_errors_are_fatal(0);
        fx.icalZone = icaltimezone_get_builtin_timezone("Europe/Paris");
        fx.from = zc::timeFromComponents(fx.zone, 2024, 1, 1, 0, 0, 0);
        // The end is inclusive: libical() stops only at instances later than this second.
        fx.to = zc::timeFromComponents(fx.zone, 2024, 12, 31, 23, 59, 59);
        fx.icalFrom = icalLocal(fx.icalZone, 2024, 1, 1, 0, 0, 0);
        std::mt19937 rng(1000);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int n = 0; n < 1000; ++n) {
            const bool weekly = n < 500;
            // Days stop at 28, so the date exists whichever month is drawn.
            const int month = pick(1, 12), day = pick(1, 28);
            const std::int64_t dn = zc::dayNumberFromCivil(2023, month, day);
            // The number goes unchanged into libical's by_day, where Sunday is 1 and Saturday 7,
            // so both sides must count weekdays alike.
            const int weekday = zc::weekdayOfDayNumber(dn);
            const int interval = pick(1, 2);
            BenchRule b;
            b.rule = std::make_unique<KMCalInMemoryRecurrenceRule>();
            b.rule->setCreationTimeZone(fx.zone);
            b.start = zc::timeFromComponents(fx.zone, 2023, month, day, 9, 0, 0);
            b.icalStart = icalLocal(fx.icalZone, 2023, month, day, 9, 0, 0);
            // Must come before any field is set: it marks the by_ arrays as unused, so only the
            // entries written below count, and leaves the rule without a count or an end date.
            icalrecurrencetype_clear(&b.ical);
            b.ical.interval = short(interval);
            // Matters at interval 2. For a Wednesday start on Wednesdays and Sundays, weeks from
            // Sunday make the first Sunday fall 11 days later; weeks from Monday would make it 4.
            b.ical.week_start = ICAL_SUNDAY_WEEKDAY;
            const int variant = pick(0, 2);
            if (weekly) {
                b.ical.freq = ICAL_WEEKLY_RECURRENCE;
                if (variant == 0) {
                    b.rule->setWeeklyRecurrenceWithIntervalEnd(quint64(interval), std::nullopt);
                    b.ical.by_day[0] = short(weekday);
                } else {
                    // The start's weekday is always in the list, and repeated draws are dropped,
                    // so a rule has one to three distinct days.
                    QList<int> days{weekday};
                    for (int k = 0; k < variant; ++k) {
                        const int d = pick(1, 7);
                        if (!days.contains(d))
                            days.append(d);
                    }
                    b.rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(quint64(interval), days, std::nullopt);
                    std::sort(days.begin(), days.end()); // libical wants BYDAY in week order
                    for (qsizetype k = 0; k < days.size(); ++k)
                        b.ical.by_day[k] = short(days[k]);
                }
            } else {
                b.ical.freq = ICAL_MONTHLY_RECURRENCE;
                if (variant == 0) {
                    b.rule->setMonthlyRecurrenceWithIntervalEnd(quint64(interval), std::nullopt);
                    b.ical.by_month_day[0] = short(day);
                } else if (variant == 1) {
                    QList<int> days{day};
                    // Drawn up to 31, so some rules name a day that shorter months lack.
                    const int other = pick(1, 31);
                    if (other != day)
                        days.append(other);
                    b.rule->setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(quint64(interval), days, std::nullopt);
                    for (qsizetype k = 0; k < days.size(); ++k)
                        b.ical.by_month_day[k] = short(days[k]);
                } else {
                    // The last such weekday of the month becomes -1, otherwise the position is 1
                    // to 4. Wednesday 15 March 2023: 22 is within 31, so (15 + 6) / 7 = 3, and
                    // by_day is 3 * 8 + 4 = 28. Thursday 23 February: 30 exceeds 28, so -1, and
                    // by_day is -(8 + 5) = -13.
                    const int week = day + 7 > zc::daysInMonth(2023, month) ? -1 : (day + 6) / 7;
                    b.rule->setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                        quint64(interval), quint64(weekday), week, std::nullopt);
                    // libical's BYDAY: position x 8 + weekday, negative for positions from the end.
                    b.ical.by_day[0] = short(week > 0 ? week * 8 + weekday : -(8 + weekday));
                }
            }
            fx.rules.push_back(std::move(b));
        }
        return fx;
    }();
    return f;
}

// Counts come back in rule order, as from libical(), so the two vectors can be compared index by
// index. Anything not weekly is expanded as monthly, which holds because the fixture makes only
// these two kinds.
std::vector<qsizetype> ours(const Fixture &f)
{
    std::vector<qsizetype> counts;
    counts.reserve(f.rules.size());
    for (const BenchRule &b : f.rules) {
        const QList<km::Date> got =
            b.rule->recurrenceType() == KMCalRecurrenceWeekly
                ? KMRecurringEventExpander::PerformWeeklyExpansionWithRecurrenceRule(*b.rule, b.start, 3600, false, f.from,
                                                                                      f.to, 2147483647)
                : KMRecurringEventExpander::PerformMonthlyExpansionWithRecurrenceRule(*b.rule, b.start, 3600, false,
                                                                                       f.from, f.to, 2147483647);
        counts.push_back(got.size());
        benchmark::DoNotOptimize(got.constData());
    }
    return counts;
}

std::vector<qsizetype> libical(const Fixture &f)
{
    std::vector<qsizetype> counts;
    counts.reserve(f.rules.size());
    const double fromUnix = f.from + kUnixOffset, toUnix = f.to + kUnixOffset;
    for (const BenchRule &b : f.rules) {
        icalrecur_iterator *it = icalrecur_iterator_new(b.ical, b.icalStart);
        // Must precede the first next call; without it the iterator would walk through the 2023
        // instances too.
        icalrecur_iterator_set_start(it, f.icalFrom);
        qsizetype n = 0;
        std::vector<double> times;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            // Converted one by one because the offset changes with summer time: 09:00 in Paris is
            // 08:00 UTC in January but 07:00 in July.
            const double u = double(icaltime_as_timet_with_zone(t, f.icalZone));
            // Instances come in ascending order, so the first one past the window ends the loop.
            // The rules themselves have no end.
            if (u > toUnix)
                break;
            // Keeps events that overlap the window, using the same 3600-second length that ours()
            // passes. One ending exactly at the window's start would count.
            if (u + 3600 >= fromUnix) {
                times.push_back(u - kUnixOffset);
                ++n;
            }
        }
        icalrecur_iterator_free(it);
        counts.push_back(n);
        benchmark::DoNotOptimize(times.data());
    }
    return counts;
}

// The fixture() call lies inside the measured span, so callers must have built the fixture
// beforehand or its construction would be timed.
template <class F> double timed(F &&body, std::vector<qsizetype> *counts)
{
    const auto start = std::chrono::steady_clock::now();
    *counts = body(fixture());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RecurrenceExpansion(benchmark::State &state)
{
    fixture();
    double mine = 0, reference = 0;
    std::vector<qsizetype> a, b;
    for (auto _ : state) {
        mine += timed(ours, &a);
        // Keeps libical's pass out of the time reported for this benchmark. The ratio doesn't
        // depend on it, since timed() reads its own clock.
        state.PauseTiming();
        reference += timed(libical, &b);
        state.ResumeTiming();
    }
    int mismatches = 0;
    qsizetype total = 0;
    // a and b hold the last iteration's counts; the rules don't change, so one pass stands for
    // all.
    for (size_t i = 0; i < a.size(); ++i) {
        mismatches += a[i] != b[i];
        if (a[i] != b[i] && qEnvironmentVariableIsSet("KM_BENCH_DEBUG")) {
            char *text = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype *>(&fixture().rules[i].ical));
            std::fprintf(stderr, "%s start %s: ours %lld libical %lld\n", text,
                         icaltime_as_ical_string(fixture().rules[i].icalStart), (long long)a[i], (long long)b[i]);
            // The _r variant hands the string to the caller, who must free it; the start's string
            // belongs to libical's own buffers.
            icalmemory_free_buffer(text);
        }
        total += a[i];
    }
    state.counters["ratio_to_libical"] = reference > 0 ? mine / reference : 0;
    // Mean milliseconds for one pass over all the rules: 0.5 s summed over 10 iterations gives 50.
    state.counters["libical_ms"] = reference / double(state.iterations()) * 1e3;
    state.counters["occurrences"] = double(total);
    state.counters["mismatches"] = mismatches;
}

void BM_Libical(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(libical(fixture()).size());
}

} // namespace

BENCHMARK(BM_RecurrenceExpansion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libical)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
