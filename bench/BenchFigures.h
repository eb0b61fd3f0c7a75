// Shared parts of the benchmarks: paired timing, the median of paired ratios, and the "figure:" lines
// printed after the run (one per measured figure: median ratio of ours to the floor, and the goal).
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace km::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The goal of a figure that is only reported: printed as "goal=none".
inline constexpr double kNoGoal = std::numeric_limits<double>::quiet_NaN();

struct Figure {
    double ratio = 0;
    double goal = 0;
};

inline std::map<std::string, Figure> &figures()
{
    static std::map<std::string, Figure> f;
    return f;
}

// Collects the paired times of one benchmark; report() sets its counters and records the figure.
class Pairs {
public:
    void add(double ours, double floor)
    {
        m_ratios.push_back(ours / floor);
        m_floor += floor;
    }
    void report(benchmark::State &state, const std::string &figure, double goal) const
    {
        const double r = median(m_ratios);
        state.counters["raw_s"] = m_ratios.empty() ? 0 : m_floor / double(m_ratios.size());
        state.counters["ratio"] = r;
        figures()[figure] = {r, goal};
    }

private:
    std::vector<double> m_ratios;
    double m_floor = 0;
};

inline int runAndPrintFigures(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[name, f] : figures())
        if (std::isnan(f.goal))
            std::printf("figure: %s ratio=%.2f goal=none\n", name.c_str(), f.ratio);
        else
            std::printf("figure: %s ratio=%.2f goal=%.2f\n", name.c_str(), f.ratio, f.goal);
    return 0;
}

} // namespace km::bench
