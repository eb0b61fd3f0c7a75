/*
 * Exercises a one-shot timer that is tied to a wall-clock date and calls back on a service thread.
 * The first test drives time through a TestClock; the others use the real clock to check
 * threading, a race between firing and invalidation, and the leeway. Callbacks write to variables
 * of the test, so those are atomic or guarded by a mutex, and must outlive the timer.
 */
#include "platform/base/WallClockTimer.h"
#include "support/TestClock.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using km::WallClockTimer;

// Where the test clock starts; deadlines and steps in the table are offsets in seconds from here.
constexpr double kT = 800000000.0;

// Waits (real time) until pred holds; the service thread does the work.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs = 60000)
{
    // The steady clock keeps the timeout independent of wall-clock changes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(WallClockTimer, FiresWhenTheTestClockReachesTheDeadline)
{
    // Each step sets the clock (seconds after T) and then checks how often the timer has fired;
    // a step may invalidate the timer instead.
    struct Step {
        double at;
        // The total since the timer was started, not the number of fires in this step.
        int fired;
        bool invalidate = false;
    };
    struct Case {
        const char *what;
        double deadline;
        double leeway;
        std::vector<Step> steps;
    };
    // With deadline 240 and leeway 2 the timer may fire anywhere from 240 to 242, so the first
    // case checks at 239.9 and 242 but not between. In the backward jump, the step to -3600 + 250
    // = -3350 lets 250 seconds pass, more than the original 240, yet the wall time is still 3590
    // seconds short of the deadline.
    const Case cases[] = {
        {"due at 240 with leeway 2", 240, 2, {{239.9, 0}, {242, 1}, {5000, 1}}},
        {"invalidated at 10 never fires", 240, 2, {{10, 0, true}, {300, 0}, {5000, 0}}},
        {"clock jumped forward an hour fires at once", 240, 2, {{3600, 1}}},
        {"clock jumped back waits for the wall time, not the elapsed time",
         240,
         2,
         {{-3600, 0}, {-3600 + 250, 0}, {239.9, 0}, {240, 1}}},
        {"exactly at the deadline", 240, 0, {{240, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set up before the timer, so that the start already sees the test time.
        km::test::TestClock clock(kT);
        std::atomic<int> fired{0};
        auto t = WallClockTimer::start(km::Date(kT + c.deadline), c.leeway, [&] { ++fired; });
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.at);
            clock.set(kT + s.at);
            if (s.invalidate)
                t->invalidate();
            // Read without waiting, so the test counts on set() returning only after a due
            // callback has run.
            EXPECT_EQ(fired.load(), s.fired);
        }
        // The callback holds a reference to this pass's counter, so the timer must be finished
        // before the counter goes. The pending count is static and would carry a leftover timer
        // into the next case.
        t->invalidate();
        EXPECT_EQ(WallClockTimer::pendingCount(), 0);
    }
}

TEST(WallClockTimer, APastDeadlineFiresOnTheServiceThreadAndAnUnheldTimerStillFires)
{
    // Recursive, so that a fire in the caller's stack would show as a wrong thread, not a hang.
    std::recursive_mutex m;
    // The plain condition_variable works only with std::mutex, not with a recursive one.
    std::condition_variable_any cv;
    int fired = 0;
    Qt::HANDLE thread = nullptr;
    std::shared_ptr<WallClockTimer> self;
    {
        // Held until self has been assigned: the deadline has already passed, so the callback may
        // start at once and would otherwise use an empty pointer.
        std::lock_guard lock(m);
        self = WallClockTimer::start(km::Date::now().addingTimeInterval(-5), 0, [&] {
            std::lock_guard l(m);
            self->invalidate(); // a callback may invalidate its own timer
            ++fired;
            thread = QThread::currentThreadId();
            cv.notify_all();
        });
        WallClockTimer::startAfter(-1, 0, [&] {
            std::lock_guard l(m);
            ++fired;
            cv.notify_all();
        }); // handle dropped at once
    }
    std::unique_lock lock(m);
    // The wait releases the mutex so that both callbacks can get in; the predicate also covers the
    // case where they ran before the wait began.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return fired == 2; }));
    EXPECT_NE(thread, QThread::currentThreadId());
    lock.unlock(); // the callback took the timer's lock, then this one
    EXPECT_FALSE(self->isValid());
}

TEST(WallClockTimer, InvalidateRacingTheFireRunsItWhollyBeforeOrNotAtAll)
{
    // Shared with the callback by value, so a callback that ran after its loop pass ended would
    // still write to live memory.
    struct Probe {
        std::atomic<int> state{0}; // 0 not run, 1 running, 2 done
        std::atomic<bool> invalidated{false};
        std::atomic<bool> late{false};
    };
    int ran = 0, torn = 0, late = 0;
    for (int i = 0; i < 2000; ++i) {
        auto probe = std::make_shared<Probe>();
        auto t = WallClockTimer::start(km::Date::now(), 0, [probe] {
            if (probe->invalidated.load())
                probe->late = true;
            // Yielding between the two states widens the window in which an invalidate could catch
            // the callback halfway.
            probe->state = 1;
            std::this_thread::yield();
            probe->state = 2;
        });
        // Varies the timing: a third of the passes invalidate at once, a third yield first, and a
        // third wait up to a millisecond for the callback to begin.
        if (i % 3 == 1)
            std::this_thread::yield();
        else if (i % 3 == 2)
            waitFor([&] { return probe->state.load() != 0; }, 1);
        // Once this returns, the state must be 0 or 2. Seeing 1 means the call didn't wait for a
        // running callback; a callback that starts later finds the invalidated flag and marks
        // itself late.
        t->invalidate();
        probe->invalidated = true;
        torn += probe->state.load() == 1;
        ran += probe->state.load() == 2;
        late += probe->late.load();
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(WallClockTimer::pendingCount(), 0);
    // Only recorded, since how many callbacks win the race depends on scheduling.
    RecordProperty("fired before the invalidate", ran);
}

TEST(WallClockTimer, ARealTimerOfOneAndAHalfSecondsFiresWithinItsLeeway)
{
    constexpr double kLeeway = 2.0;
    std::atomic<double> firedAt{0};
    // The handle is kept so that the deadline computed by startAfter can be read back for the
    // bounds below.
    const auto t = WallClockTimer::startAfter(1.5, kLeeway, [&] { firedAt = km::Date::now().seconds(); });
    ASSERT_TRUE(waitFor([&] { return firedAt.load() != 0; }));
    EXPECT_GE(firedAt.load(), t->deadline().seconds());
    EXPECT_LE(firedAt.load(), t->deadline().seconds() + kLeeway);
}

} // namespace
