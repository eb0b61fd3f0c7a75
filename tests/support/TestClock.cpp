/*
 * Feeds km::Date and the wall-clock timers from one process-wide number, so two TestClock objects
 * must not be alive together: the destructor of either would remove the source for both.
 */
#include "support/TestClock.h"

#include "platform/base/Date.h"
#include "platform/base/WallClockTimer.h"

#include <atomic>

namespace km::test {

namespace {
std::atomic<double> g_now{0.0};
double readClock() { return g_now.load(); }
} // namespace

TestClock::TestClock(double now)
{
    g_now.store(now);
    km::Date::setNowSource(&readClock);
    km::WallClockTimer::setSimulatedClock(true);
}

TestClock::~TestClock()
{
    km::Date::setNowSource(nullptr);
    km::WallClockTimer::setSimulatedClock(false);
}

void TestClock::set(double now)
{
    // Stored first, so the timers compare their deadlines with the new time.
    g_now.store(now);
    km::WallClockTimer::clockDidChange();
}

void TestClock::advance(double seconds)
{
    g_now.store(g_now.load() + seconds);
    km::WallClockTimer::clockDidChange();
}

double TestClock::now() const { return g_now.load(); }

} // namespace km::test
