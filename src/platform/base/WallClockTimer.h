// One-shot timers on the wall clock. A timer fires when the realtime clock reaches its deadline,
// so a suspend or a clock change never makes it late by the length of a sleep (QTimer and
// km::MainQueue::after count on the monotonic clock, which stands still in suspend). One service
// thread waits for the earliest deadline (an absolute timerfd on CLOCK_REALTIME) and runs the
// callbacks on it, one after the other; they must be short and do their own hopping.
//
//   auto t = km::WallClockTimer::startAfter(240, 2, [] { ... });   // service thread, once
//   t->invalidate();   // once this returns the callback never runs
//
// The service keeps a timer until it has fired or is invalidated: dropping the handle does not stop
// it. While a test clock stands behind km::Date::now() (setSimulatedClock), deadlines are checked
// whenever the test moves it (clockDidChange), never against the real clock.
#pragma once

#include "platform/base/Date.h"

#include <functional>
#include <memory>
#include <mutex>

namespace km {

class WallClockTimer {
    struct Tag {};

public:
    using Callback = std::function<void()>;

    // The callback runs once on the service thread, at the deadline or up to `leeway` seconds
    // after it (the service may wait that long to fire several timers together). A deadline
    // already past fires at once on the service thread, never in the caller's stack.
    static std::shared_ptr<WallClockTimer> start(Date deadline, double leeway, Callback callback);
    static std::shared_ptr<WallClockTimer> startAfter(double seconds, double leeway, Callback callback);

    // Takes the timer's lock: a fire racing it has run wholly before it returns, or never runs.
    // Any thread, any number of times, also from the callback itself.
    void invalidate();
    // Neither fired nor invalidated.
    bool isValid() const;
    Date deadline() const { return m_deadline; }
    double leeway() const { return m_leeway; }

    // The clock behind km::Date::now() was set or moved: every deadline is looked at again.
    // Returns once the service has done so and run what came due (at once on the service thread).
    static void clockDidChange();
    // A clock other than the system's stands behind km::Date::now() (tests): no real waiting then.
    static void setSimulatedClock(bool simulated);
    // Timers armed and not yet fired or invalidated (diagnostics, tests).
    static int pendingCount();

    WallClockTimer(Tag, Date deadline, double leeway, Callback callback);
    WallClockTimer(const WallClockTimer &) = delete;
    WallClockTimer &operator=(const WallClockTimer &) = delete;

private:
    friend class WallClockTimerService;
    void fire();

    const Date m_deadline;
    const double m_leeway;
    mutable std::recursive_mutex m_lock;
    Callback m_callback;
    bool m_done = false;
};

} // namespace km
