/*
 * Exercises operation queues, serial queues, the main queue and dispatch groups with real threads,
 * checking results that must hold however the threads interleave. The tests run on the main
 * thread, which blocks on MainQueue need as well, so they wait through spinUntil(), MainThreadWait
 * or the waits of the queues and groups, which let such blocks run. Latches, suspension and held
 * operations bring a queue into a known state before it is checked. Blocks capture the test's
 * locals by reference, so a test has to see its work finished before it returns.
 */
#include "platform/base/BlockOperation.h"
#include "platform/base/DispatchGroup.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/SerialQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace queues_test {

using namespace km;

namespace {

// Runs the Qt event loop (timers included) until pred holds; generous bound against hangs.
bool spinUntil(const std::function<bool()> &pred)
{
    // 60000 rounds with a sleep of 200 microseconds allow at least 12 seconds; after that the
    // caller gets false and the test fails instead of hanging.
    for (int i = 0; i < 60000; ++i) {
        if (pred())
            return true;
        // The 5 is an upper bound in milliseconds, not a wait: with no events pending the call
        // returns at once, and the sleep below keeps the loop from taking a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    // The last round of events may have made the condition true.
    return pred();
}

// Counts the blocks that are inside at the same moment and remembers the highest count. Each
// enter() needs a matching leave().
struct Occupancy {
    std::atomic<int> now{0}, peak{0};
    void enter()
    {
        const int n = ++now;
        int p = peak.load();
        // Raises the peak without losing another thread's update. A failed exchange loads the
        // current peak into p: with n = 2 and a peak that has just gone from 1 to 3, p becomes 3
        // and the loop ends without storing.
        while (n > p && !peak.compare_exchange_weak(p, n)) {
        }
    }
    void leave() { --now; }
};

// Holds its slot until release() is called from elsewhere.
class HeldAsyncOperation : public Operation {
public:
    explicit HeldAsyncOperation(Occupancy &o) : m_occ(o) {}
    // Because of this, the return of main() doesn't finish the operation; markFinished() in
    // release() does.
    bool isAsynchronous() const override { return true; }
    void release()
    {
        // Must come before markFinished(), which may free the slot at once. The next operation
        // could otherwise enter while this one is still counted, and the peak would be one too
        // high.
        m_occ.leave();
        markFinished();
    }
    std::atomic<bool> started{false};

protected:
    void main() override
    {
        m_occ.enter();
        // Set after enter(), so a test that sees it knows the operation is already counted.
        started = true;
    }

private:
    // A reference, so the Occupancy has to outlive the operation.
    Occupancy &m_occ;
};

} // namespace

TEST(OperationQueue, WidthIsHonouredUnderLoad)
{
    OperationQueue queue(QStringLiteral("test.width"), 3);
    Occupancy occ;
    std::latch allThree(3); // the first three must run together, or this never opens
    std::atomic<int> done{0};
    for (int i = 0; i < 60; ++i) {
        queue.addOperation([&, i] {
            occ.enter();
            if (i < 3)
                allThree.arrive_and_wait();
            // Lengthens the stay inside, which gives a block beyond the width a chance to overlap
            // and show in the peak.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            occ.leave();
            ++done;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 60);
    // Exactly 3: the latch forces at least three blocks to be inside together, and the width
    // allows no more.
    EXPECT_EQ(occ.peak.load(), 3);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, AsynchronousOperationsHoldTheirSlotUntilFinished)
{
    OperationQueue queue(QStringLiteral("test.async"), 2);
    Occupancy occ;
    auto a = std::make_shared<HeldAsyncOperation>(occ);
    auto b = std::make_shared<HeldAsyncOperation>(occ);
    std::atomic<bool> thirdRan{false};
    queue.addOperation(a);
    queue.addOperation(b);
    auto third = queue.addOperation([&] {
        occ.enter();
        thirdRan = true;
        occ.leave();
    });
    ASSERT_TRUE(MainThreadWait::until([&] { return a->started && b->started; }, 60));
    // Both slots are taken by operations whose main() has returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A short pause can't prove that the third would never run, but it gives a slot freed too
    // early time to show.
    EXPECT_FALSE(thirdRan.load());
    EXPECT_TRUE(a->isExecuting());
    // The waiting operation is counted along with the two that are executing.
    EXPECT_EQ(queue.operationCount(), 3);
    // Frees one slot, which is enough for the third, while a keeps holding the other.
    b->release();
    third->waitUntilFinished();
    EXPECT_TRUE(thirdRan.load());
    a->release();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_LE(occ.peak.load(), 2);
    EXPECT_TRUE(a->isFinished());
}

TEST(OperationQueue, DependenciesAcrossQueues)
{
    OperationQueue first(QStringLiteral("test.first"), 4), second(QStringLiteral("test.second"), 4);
    std::mutex m;
    std::vector<int> order;
    // n is captured by value because the parameter is gone by the time the block runs. The mutex
    // is needed as the blocks run on threads of two queues.
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(m);
            order.push_back(n);
        };
    };
    first.setSuspended(true);
    auto a = BlockOperation::create(record(1));  // first queue, held back by suspension
    auto b = BlockOperation::create(record(2));  // second queue, after a
    auto c = BlockOperation::create(record(3));  // first queue, after b
    auto d = BlockOperation::create(record(4));  // second queue, after a and c
    // Set before the operations join their queues, since an operation without dependencies could
    // start as soon as it is added.
    b->addDependency(a);
    c->addDependency(b);
    d->addDependency(a);
    d->addDependency(c);
    // Added in an order unlike the expected one, so the result can't come from the order of
    // adding.
    second.addOperation(d);
    second.addOperation(b);
    first.addOperation(c);
    first.addOperation(a);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(order.empty()); // nothing can start while a waits in the suspended queue
    EXPECT_EQ(second.operationCount(), 2);
    first.setSuspended(false);
    d->waitUntilFinished();
    // Read without the mutex: d comes last in the chain, so no block writes to order any more.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(d->dependencies().size(), 2);
}

TEST(OperationQueue, CancelBeforeStartSkipsTheWorkAndReleasesDependents)
{
    OperationQueue queue(QStringLiteral("test.cancel"), 1);
    queue.setSuspended(true);
    // The weights show in one sum who ran: 100 for the cancelled block, 1 for its dependent, 1000
    // if the third block wrongly finds itself cancelled. The expected sum is 1.
    std::atomic<int> ran{0}, completions{0};
    auto cancelled = BlockOperation::create([&] { ran += 100; });
    cancelled->setCompletionBlock([&] { ++completions; });
    auto dependent = BlockOperation::create([&] { ran += 1; });
    dependent->addDependency(cancelled);
    auto sawCancel = BlockOperation::createWithSelf([&](BlockOperation &self) {
        if (self.isCancelled())
            ran += 1000;
    });
    queue.addOperation(cancelled);
    queue.addOperation(dependent);
    queue.addOperation(sawCancel);
    EXPECT_EQ(queue.operations().size(), 3);
    EXPECT_EQ(queue.operations().first(), cancelled);
    // The queue is still suspended, so the operation can't have started yet.
    cancelled->cancel();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(cancelled->isCancelled());
    // A cancelled operation still finishes, which runs its completion block once and releases the
    // operations that depend on it.
    EXPECT_EQ(completions.load(), 1);

    queue.setSuspended(true);
    std::atomic<int> later{0};
    for (int i = 0; i < 5; ++i)
        queue.addOperation([&] { ++later; });
    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(later.load(), 0);
}

TEST(OperationQueue, AnOperationJoinsOneQueueOnce)
{
    OperationQueue q1(QStringLiteral("q1"), 1), q2(QStringLiteral("q2"), 1);
    std::atomic<int> ran{0};
    q1.setSuspended(true);
    auto op = BlockOperation::create([&] { ++ran; });
    q1.addOperation(op);
    // Adding the operation again, to this queue or another, has no effect while it is waiting in
    // the first.
    q1.addOperation(op);
    q2.addOperation(op);
    EXPECT_EQ(q1.operationCount(), 1);
    EXPECT_EQ(q2.operationCount(), 0);
    q1.setSuspended(false);
    op->waitUntilFinished();
    q2.addOperation(op); // finished: ignored
    q2.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

// Without the hop rule these waits of the main thread would never return: the work they wait
// for needs the main thread itself.
TEST(MainThreadWait, WaitsOfTheMainThreadKeepRunningHops)
{
    ASSERT_TRUE(MainQueue::isCurrent());
    OperationQueue queue(QStringLiteral("test.hops"), 2);
    std::atomic<bool> hopped{false};
    auto op = queue.addOperation([&] { MainQueue::sync([&] { hopped = MainQueue::isCurrent(); }); });
    op->waitUntilFinished();
    EXPECT_TRUE(hopped.load());

    std::atomic<int> n{0};
    for (int i = 0; i < 4; ++i)
        queue.addOperation([&] { MainQueue::sync([&] { ++n; }); });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(n.load(), 4);

    DispatchGroup group;
    group.enter();
    // The block holds a copy of the group, and copies share one count, so its leave() ends the
    // wait on the original.
    std::thread worker([&] { MainQueue::async([group]() mutable { group.leave(); }); });
    EXPECT_TRUE(group.wait(60));
    worker.join();

    SerialQueue serial(QStringLiteral("test.serial.hops"));
    int value = 0;
    // The serial block can't end until the main thread has run the inner one, although the main
    // thread is itself waiting in serial.sync().
    serial.sync([&] { MainQueue::sync([&] { value = 7; }); });
    EXPECT_EQ(value, 7);

    // Delayed hops too: the worker waits for a block it scheduled on the main queue.
    std::atomic<bool> sawDelayed{false};
    auto delayed = queue.addOperation([&sawDelayed] {
        // Shared ownership, because the bounded loop may give up before the delayed block fires; a
        // flag on the worker's stack would be gone by then.
        auto fired = std::make_shared<std::atomic<bool>>(false);
        MainQueue::after(0.01, [fired] { *fired = true; });
        for (int i = 0; i < 30000 && !*fired; ++i) // bounded, so that a failure cannot hang
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawDelayed = fired->load();
    });
    delayed->waitUntilFinished();
    EXPECT_TRUE(sawDelayed.load());
}

TEST(MainQueue, BlocksRunInOrderOnTheMainThread)
{
    // Needs no lock, as the blocks that write it and the checks that read it are all on the main
    // thread.
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            MainQueue::async([&, i] {
                if (!MainQueue::isCurrent())
                    offMain = true;
                order.push_back(i);
            });
    });
    poster.join();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 50; }));
    EXPECT_FALSE(offMain.load());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    bool late = false;
    auto t = MainQueue::after(0.01, [&] { late = true; });
    EXPECT_FALSE(late); // never inline
    ASSERT_TRUE(spinUntil([&] { return late; }));
    EXPECT_TRUE(t.isFinished());
    EXPECT_FALSE(t.cancel());

    bool never = false;
    // Even with no delay the block is queued, so it can be cancelled as long as this thread hasn't
    // gone back to its event loop.
    auto c = MainQueue::after(0.0, [&] { never = true; });
    EXPECT_TRUE(c.cancel());
    auto c2 = MainQueue::async([&] { never = true; });
    EXPECT_TRUE(c2.cancel());
    bool marker = false;
    // Due after the two cancelled blocks, so once it has run, they would have run as well.
    MainQueue::after(0.02, [&] { marker = true; });
    ASSERT_TRUE(spinUntil([&] { return marker; }));
    EXPECT_FALSE(never);
}

TEST(MainQueue, SyncRethrowsAndRunsInlineOnMain)
{
    int x = 0;
    // Must run directly: queuing the block and waiting would stop the only thread able to run it.
    MainQueue::sync([&] { x = 1; });
    EXPECT_EQ(x, 1);
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            MainQueue::sync([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
    });
    // join() may follow only once the exception has been caught. Joining first would block the
    // main thread, and the worker's sync() needs that thread.
    ASSERT_TRUE(MainThreadWait::until([&] { return caught.load(); }, 60));
    worker.join();
}

// Whatever the interleaving: cancel() == true means the block never runs; false means it has
// completely run by the time cancel() returns.
TEST(MainQueue, CancellationRacingTheFire)
{
    constexpr int kRounds = 1500;
    std::vector<CancellationToken> tokens(kRounds);
    // Atomics can't be moved, so these vectors get their full size at once and must not grow.
    std::vector<std::atomic<int>> runs(kRounds);
    std::vector<std::atomic<int>> result(kRounds); // 0 pending, 1 cancelled, 2 too late and ran
    std::atomic<int> violations{0};
    for (int i = 0; i < kRounds; ++i) {
        auto body = [&, i] {
            // Each third block takes longer, so that cancel() sometimes meets one that is already
            // running.
            std::this_thread::sleep_for(std::chrono::microseconds(i % 3 == 0 ? 50 : 0));
            ++runs[i];
        };
        // Odd rounds post directly and even ones go through a timer without delay, so both ways of
        // scheduling are raced.
        tokens[i] = i % 2 ? MainQueue::async(body) : MainQueue::after(0.0, body);
    }
    std::atomic<int> decided{0};
    std::thread canceller([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (i % 7 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            const bool ok = tokens[i].cancel();
            // Checked straight after cancel() on the same thread; a later look would accept a
            // block that finished only afterwards.
            if (!ok && runs[i].load() != 1)
                ++violations; // reported late but the block had not finished
            result[i] = ok ? 1 : 2;
            ++decided;
        }
    });
    ASSERT_TRUE(spinUntil([&] { return decided.load() == kRounds; }));
    canceller.join();
    // Lets the remaining blocks run first, so that one wrongly left alive after a successful
    // cancel() shows up in runs.
    spinUntil([] { return MainQueue::pendingHopCount() == 0; });
    QCoreApplication::processEvents();
    int cancelled = 0;
    for (int i = 0; i < kRounds; ++i) {
        if (result[i] == 1) {
            ++cancelled;
            EXPECT_EQ(runs[i].load(), 0) << i;
        } else {
            EXPECT_EQ(runs[i].load(), 1) << i;
        }
    }
    EXPECT_EQ(violations.load(), 0);
    // Recorded and not checked, as the share of cancelled blocks depends on timing.
    RecordProperty("cancelled", cancelled);
}

TEST(SerialQueue, RunsOneAtATimeInOrder)
{
    SerialQueue queue(QStringLiteral("com.larvickworks.almander.syncqueue"));
    Occupancy occ;
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            occ.enter();
            order.push_back(i);
            occ.leave();
        });
    bool insideIsCurrent = false;
    // Queued behind the 200 blocks, so they have all run when sync() returns, and order can be
    // read without a lock.
    queue.sync([&] {
        insideIsCurrent = queue.isCurrent();
        queue.sync([&] { order.push_back(-1); }); // inline on its own queue
    });
    EXPECT_TRUE(insideIsCurrent);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 201u);
    // The last entry is the -1 from the nested sync(), which is no part of the ascending run.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end() - 1));
    EXPECT_EQ(occ.peak.load(), 1);

    std::atomic<bool> delayed{false}, dropped{false};
    std::latch gate(1);
    queue.async([&] { gate.wait(); }); // keeps the queue busy while the next block is cancelled
    auto token = queue.after(0.01, [&] { delayed = true; });
    auto cancelled = queue.after(0.0, [&] { dropped = true; });
    EXPECT_TRUE(cancelled.cancel());
    gate.count_down();
    ASSERT_TRUE(MainThreadWait::until([&] { return delayed.load(); }, 60));
    // The dropped block was due before the delayed one that has now run, so it would have shown by
    // this time.
    EXPECT_FALSE(dropped.load());
    EXPECT_TRUE(token.isFinished());
}

TEST(SerialQueue, DestroyedFromItsOwnBlock)
{
    auto *queue = new SerialQueue(QStringLiteral("self.ending"));
    std::atomic<bool> done{false};
    queue->async([&] {
        // The destructor runs inside a block of the queue it destroys, so waiting for that block
        // to end would mean waiting for itself. done belongs to the test, not the queue, and can
        // still be set afterwards.
        delete queue;
        done = true;
    });
    ASSERT_TRUE(MainThreadWait::until([&] { return done.load(); }, 60));
}

TEST(SerialQueue, WeakReferenceDropsBlocksOnceTheQueueIsGone)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("weak.target"));
    const SerialQueue::Weak weak = queue->weak();
    std::atomic<int> ran{0};
    EXPECT_TRUE(weak.async([&] { ++ran; }));
    // An empty sync() returns only after the block queued before it has run.
    queue->sync([] {});
    EXPECT_EQ(ran.load(), 1);
    queue.reset();
    EXPECT_FALSE(weak.async([&] { ++ran; }));
    // A default Weak has no queue and behaves like one whose queue is gone: the block is dropped
    // and false returned.
    EXPECT_FALSE(SerialQueue::Weak().async([&] { ++ran; }));
    EXPECT_EQ(ran.load(), 1);
}

TEST(DispatchGroup, WaitNotifyAndTimeout)
{
    DispatchGroup group;
    EXPECT_TRUE(group.wait(0));
    bool immediate = false;
    // With nothing pending, the block runs inside notify() itself, so a plain bool is enough.
    group.notify([&] { immediate = true; });
    EXPECT_TRUE(immediate);

    OperationQueue queue(QStringLiteral("test.group"), 4);
    std::atomic<int> work{0}, notified{0};
    std::latch gate(1);
    // Keeps the count above zero until the gate opens. The width of 4 lets the ten other blocks
    // pass this one.
    group.async(queue, [&] { gate.wait(); ++work; });
    for (int i = 0; i < 10; ++i)
        group.async(queue, [&] { ++work; });
    std::atomic<bool> onMain{false};
    group.notify([&] { ++notified; });
    group.notifyOnMain([&] { onMain = MainQueue::isCurrent(); ++notified; });
    EXPECT_FALSE(group.wait(0.02)); // held by the gate
    EXPECT_EQ(notified.load(), 0);
    gate.count_down();
    EXPECT_TRUE(group.wait());
    // The end of wait() doesn't mean that both notifications have run; the one for the main thread
    // needs its event loop.
    ASSERT_TRUE(spinUntil([&] { return notified.load() == 2; }));
    EXPECT_TRUE(onMain.load());
    EXPECT_EQ(work.load(), 11);

    group.leave(); // unmatched: ignored
    EXPECT_EQ(group.count(), 0);
    SerialQueue serial(QStringLiteral("g"));
    group.async(serial, [&] { ++work; });
    EXPECT_TRUE(group.wait());
    EXPECT_EQ(work.load(), 12);
}

} // namespace queues_test
