// Day numbers and same-day tests over 1,000,000 times in the pinned default zone, against the plain
// floor((t + offset) / 86400) loop with a fixed offset (the limit). The ratio is reported as the
// counter "ratio_to_fixed_offset" of each measured case.
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/ZoneCalendar.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kCount = 1000000;

// Built on the first call and shared afterwards. The times span 63,000,000 seconds, about 729
// days, in ascending order.
const std::vector<double> &times()
{
    static const std::vector<double> t = [] {
        std::vector<double> v(kCount);
        // Two years of times 63 seconds apart from 2024 on: every daylight-saving change is crossed.
        for (int i = 0; i < kCount; ++i)
            v[size_t(i)] = 725846400.0 + double(i) * 63.0;
        return v;
    }();
    return t;
}

void pinZone()
{
    // The static makes this run once, however often run() is entered. The reader is set before the
    // caches are reset, so nothing cached under the earlier setting outlives the switch.
    static const bool once = [] {
        km::datetime::setSettingReader([](const QString &key) {
            return key == QLatin1String("KMTimeZoneSupport") ? QVariant(QStringLiteral("Europe/Paris")) : QVariant();
        });
        resetDateTimeCaches();
        return true;
    }();
    (void)once;
}

double fixedOffsetLoop(const std::vector<double> &t)
{
    // One offset all year, although Paris is at 7200 in summer. The sums may therefore differ from
    // the zone-aware ones; only the time taken is compared.
    const double offset = 3600;
    std::int64_t sum = 0;
    // floor rounds down where the cast alone would cut towards zero: a shifted time of -1 gives
    // day -1, not 0.
    for (double x : t)
        sum += std::int64_t(std::floor((x + offset) / 86400.0));
    benchmark::DoNotOptimize(sum);
    return double(sum);
}

double secondsOf(void (*body)(const std::vector<double> &))
{
    // times() is called inside the timed span, so the vector must exist already; run() sees to
    // that.
    const auto start = std::chrono::steady_clock::now();
    body(times());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void referenceBody(const std::vector<double> &t) { fixedOffsetLoop(t); }

void dayNumberBody(const std::vector<double> &t)
{
    // Fetched once, outside the loop, so the zone lookup is not charged to each day number.
    const km::TimeZone zone = cachedDefaultTimeZone();
    std::int64_t sum = 0;
    for (double x : t)
        sum += dayNumberInTimeZone(zone, x);
    benchmark::DoNotOptimize(sum);
}

void sameDayBody(const std::vector<double> &t)
{
    long same = 0;
    // Neighbours are 63 seconds apart, so nearly every pair falls on the same day; about 1,371
    // times fit in one.
    for (size_t i = 1; i < t.size(); ++i)
        same += isSameDay(t[i - 1], t[i]);
    benchmark::DoNotOptimize(same);
}

void run(benchmark::State &state, void (*body)(const std::vector<double> &))
{
    pinZone();
    times();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        ours += secondsOf(body);
        // The reference runs in every iteration but with the library's timer paused, so the
        // reported time is the body's alone.
        state.PauseTiming();
        reference += secondsOf(referenceBody);
        state.ResumeTiming();
    }
    state.counters["ratio_to_fixed_offset"] = reference > 0 ? ours / reference : 0;
    // Totals over all iterations: 0.05 s in 10 iterations is 0.005 s a pass, or 5 ns a call.
    state.counters["ns_per_call"] = ours / double(state.iterations()) / kCount * 1e9;
    state.counters["reference_ns_per_call"] = reference / double(state.iterations()) / kCount * 1e9;
}

void BM_FixedOffsetLoop(benchmark::State &state)
{
    times();
    for (auto _ : state)
        fixedOffsetLoop(times());
}
void BM_DayNumberInDefaultZone(benchmark::State &state) { run(state, dayNumberBody); }
void BM_IsSameDay(benchmark::State &state) { run(state, sameDayBody); }

} // namespace

BENCHMARK(BM_FixedOffsetLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayNumberInDefaultZone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsSameDay)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
