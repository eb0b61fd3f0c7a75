// The sync watchdog on the wall clock (a test clock, and the real one for the fire/invalidate race)
// and the sync window of a Google Calendar account.
#include "model/KMDataModel.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/base/WallClockTimer.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "sync/SyncDate.h"
#include "sync/SyncTimer.h"

#include <QList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace sync_timer_test {

using namespace Qt::StringLiterals;

namespace {

// Start of the test clock. Expected fire times and dates are written as offsets from it.
constexpr double kNow = 800000000.0;

// Notes when and on which thread a block ran. record() is called on the timer thread and count()
// on the test's, hence the lock.
struct Fires {
    std::mutex lock;
    QList<double> at;
    std::thread::id thread;
    void record()
    {
        std::lock_guard guard(lock);
        at << km::Date::now().seconds();
        thread = std::this_thread::get_id();
    }
    qsizetype count()
    {
        std::lock_guard guard(lock);
        return at.size();
    }
};

TEST(SyncTimerTest, FiresOnceWithinItsLeewayUnlessInvalidated)
{
    km::test::TestClock clock(kNow);
    Fires stopped, running;
    auto invalidated = SyncTimer::initWithTimeoutCompletionBlock(240, [&] { stopped.record(); });
    auto kept = SyncTimer::initWithTimeoutCompletionBlock(240, [&] { running.record(); });
    clock.advance(10);
    invalidated->invalidate();
    // A second invalidate must be harmless.
    invalidated->invalidate();
    // 10 + 229.9 = 239.9 s, just short of the timeout. The next step reaches 242 s, the end of the
    // 2 s leeway, and the further 1000 s would expose a second fire.
    clock.advance(229.9);
    EXPECT_EQ(running.count(), 0);
    clock.advance(2.1); // 242 s after creation
    clock.advance(1000);
    EXPECT_EQ(stopped.count(), 0);
    ASSERT_EQ(running.count(), 1);
    EXPECT_GE(running.at.first(), kNow + 240);
    EXPECT_LE(running.at.first(), kNow + 242);
    EXPECT_NE(running.thread, std::this_thread::get_id()) << "the block runs on the timer thread";
    EXPECT_FALSE(kept->isValid());
    kept->invalidate(); // after the fire: nothing happens
    EXPECT_EQ(running.count(), 1);
}

// Waits until the timer thread has run what is due now: a later zero timer fires after them.
void drainTimerThread()
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The returned handle is dropped at once, so this also counts on a timer firing without an
    // owner.
    SyncTimer::initWithTimeoutCompletionBlock(0, [&] {
        std::lock_guard lock(m);
        done = true;
        // Notified under the lock, so the waiter cannot return and destroy cv while the block is
        // still using it.
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

TEST(SyncTimerTest, InvalidateRacingTheFireEitherWaitsForItOrStopsIt)
{
    constexpr int kRounds = 300;
    int fired = 0;
    for (int i = 0; i < kRounds; ++i) {
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
        auto timer = SyncTimer::initWithTimeoutCompletionBlock(0, [&] {
            inside = true;
            calls.fetch_add(1);
            inside = false;
        });
        // Odd rounds give the timer thread a chance to get ahead, so that both outcomes of the
        // race can turn up.
        if (i % 2)
            std::this_thread::yield();
        timer->invalidate();
        EXPECT_FALSE(inside.load()) << "invalidate returned while the block ran";
        const int seen = calls.load();
        // A block that slipped past invalidate would run by the end of this drain, while the
        // round's locals still exist. Without it a late call could go unnoticed.
        drainTimerThread();
        EXPECT_EQ(calls.load(), seen) << "the block ran after invalidate returned";
        EXPECT_LE(seen, 1);
        fired += seen;
    }
    // Only recorded, since how many rounds fire depends on scheduling.
    RecordProperty("fired", fired);
}

// The block runs without the timer's lock: asking the timer while its block waits for the asker
// returns (under the old lock it waited for the block), and the block may invalidate its own timer.
TEST(SyncTimerTest, TheBlockRunsWithoutTheTimersLock)
{
    std::mutex m;
    std::condition_variable cv;
    bool started = false, asked = false, answered = false, ended = false;
    std::shared_ptr<SyncTimer> timer;
    // Held while the timer is created: the block locks m first, so it cannot read timer before the
    // assignment is done.
    std::unique_lock lock(m);
    timer = SyncTimer::initWithTimeoutCompletionBlock(0, [&] {
        std::unique_lock inner(m);
        started = true;
        cv.notify_all();
        // The limit turns a blocked isValid() into a failed check instead of a hang.
        answered = cv.wait_for(inner, std::chrono::seconds(30), [&] { return asked; });
        const std::shared_ptr<SyncTimer> self = timer;
        inner.unlock();
        // If invalidating from the timer's own block waited for that block, ended would never be
        // set.
        self->invalidate();
        inner.lock();
        ended = true;
        cv.notify_all();
    });
    cv.wait(lock, [&] { return started; });
    // Released before the question, so that the block's timed wait can take m again and give up if
    // isValid() is stuck.
    lock.unlock();
    EXPECT_FALSE(timer->isValid());
    lock.lock();
    asked = true;
    cv.notify_all();
    cv.wait(lock, [&] { return ended; });
    EXPECT_TRUE(answered) << "isValid() waited for the running block";
    lock.unlock();
    // Waits for a block that is still on its way out, because it uses the locals of this test.
    timer->invalidate();
}

// Accounts here are inserted but not saved. The clock member is built before SetUp and stands at
// kNow until a test advances it.
class SyncDateTest : public km::test::StoreTest {
protected:
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    KMSyncAccount *account(double min, double max)
    {
        auto *a = dynamic_cast<KMSyncAccount *>(
            store()->managedObjectContext()->insert(u"KMSyncAccountGoogleCalendar"_s).get());
        a->setValue(u"syncMinDate", min);
        a->setValue(u"syncMaxDate", max);
        return a;
    }
    km::test::TestClock clock{kNow};
};

TEST_F(SyncDateTest, ChoicesGiveDatesAndLabels)
{
    // Each stored choice is used for both ends of the window. 0 means no limit, and 5 means 15
    // days either way (1296000 s) although its label says two weeks. 9 and -1 lie outside the
    // seven choices and give neither a date nor a label.
    struct Case {
        double stored;
        std::optional<double> start, end; // seconds from now
        const char *startLabel, *endLabel;
    } cases[] = {
        {0, std::nullopt, std::nullopt, "Sync All Previous", "Sync All Forward"},
        {5, -15 * 86400.0, 15 * 86400.0, "Sync Last Two Weeks", "Sync Next Two Weeks"},
        {1, -365 * 86400.0, 365 * 86400.0, "Sync Last One Year", "Sync Next One Year"},
        {9, std::nullopt, std::nullopt, "", ""},
        {-1, std::nullopt, std::nullopt, "", ""},
    };
    for (const Case &c : cases) {
        SyncDate dates(account(c.stored, c.stored));
        // Keeps "no date" distinct from an offset of zero.
        const auto offset = [](std::optional<km::Date> d) {
            return d ? std::optional(d->seconds() - kNow) : std::nullopt;
        };
        EXPECT_EQ(offset(dates.syncMinDate()), c.start) << c.stored;
        EXPECT_EQ(offset(dates.syncMaxDate()), c.end) << c.stored;
        EXPECT_EQ(dates.syncMinString(), QString::fromLatin1(c.startLabel)) << c.stored;
        EXPECT_EQ(dates.syncMaxString(), QString::fromLatin1(c.endLabel)) << c.stored;
        EXPECT_EQ(dates.syncMinStringsArray().size(), 7);
    }
    // Dates follow the clock at each call.
    SyncDate dates(account(6, 6));
    clock.advance(100);
    // Choice 6 is seven days, so the date is kNow + 100 + 604800, although the SyncDate was made
    // before the clock moved.
    EXPECT_EQ(dates.syncMaxDate()->seconds(), kNow + 100 + 7 * 86400.0);
}

TEST_F(SyncDateTest, SettersDefaultOutOfRangeChoicesAndWriteOnlyChanges)
{
    KMSyncAccount *a = account(2, 3);
    // Saved first, so that hasChanges() starts out false and only a setter can turn it true.
    ASSERT_TRUE(store()->saveChanges().isNull());
    SyncDate dates(a);
    dates.setSyncMin(2);
    dates.setSyncMax(3);
    EXPECT_FALSE(a->hasChanges()) << "the stored values are written again";
    // 9 is out of range and the two ends fall back differently: the minimum to 5 (two weeks back),
    // the maximum to 0 (no limit).
    dates.setSyncMin(9);
    dates.setSyncMax(9);
    EXPECT_EQ(dates.syncMin(), 5u);
    EXPECT_EQ(dates.syncMax(), 0u);
    EXPECT_EQ(a->value(u"syncMinDate").toDouble(), 5);
    EXPECT_EQ(a->value(u"syncMaxDate").toDouble(), 0);
}

} // namespace

} // namespace sync_timer_test
