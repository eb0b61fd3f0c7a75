#include "support/TestClock.h"

#include "platform/base/Date.h"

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
}

TestClock::~TestClock()
{
    km::Date::setNowSource(nullptr);
}

void TestClock::set(double now) { g_now.store(now); }
void TestClock::advance(double seconds) { g_now.store(g_now.load() + seconds); }
double TestClock::now() const { return g_now.load(); }

} // namespace km::test
