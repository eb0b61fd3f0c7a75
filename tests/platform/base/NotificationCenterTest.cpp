/*
 * Exercises a notification center whose observers register for a name, a sender, both or neither,
 * and are called for matching posts. An observer without a context runs inside post; one with a
 * context runs on the context's thread, through its event loop if that is not the posting thread,
 * and goes when the context is destroyed. Removal by token also waits for a call running on
 * another thread. The later tests run posters against removal and destruction and count the calls
 * that come too late.
 */
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/NotificationCenter.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using km::Notification;
using km::NotificationCenter;

namespace {

// Its address alone matters, since the center matches senders by pointer.
struct Sender {
    int value = 1;
};

void spinUntil(const std::function<bool()> &pred)
{
    // Gives up after 20000 rounds, at least two seconds of sleeping, without reporting it, so the
    // caller has to check the outcome itself.
    for (int i = 0; i < 20000 && !pred(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(100);
    }
}

} // namespace

TEST(NotificationCenter, MatchesByNameAndSenderIdentity)
{
    NotificationCenter center;
    Sender a, b; // equal contents, different identity
    struct Case {
        QString name;
        const void *sender;
        int expected;
    } cases[] = {
        {QStringLiteral("N"), nullptr, 3},  // any sender
        {QStringLiteral("N"), &a, 2},       // only a
        {QStringLiteral("N"), &b, 0},       // b never posts N
        {QString(), nullptr, 4},            // every name, every sender
        {QString(), &b, 1},
        {QStringLiteral("Other"), nullptr, 1},
    };
    // Four posts follow: N twice from a, N with no sender, and Other from b. The observer of N
    // from a gets 2, as the post without a sender does not match it; an empty name with no sender
    // gets all 4.
    std::vector<int> counts(std::size(cases), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        center.observe(cases[i].name, cases[i].sender, [&counts, i](const Notification &) { ++counts[i]; });

    center.post(QStringLiteral("N"), &a);
    center.post(QStringLiteral("N"), &a, {{QStringLiteral("k"), 1}});
    center.post(QStringLiteral("N"), nullptr);
    center.post(QStringLiteral("Other"), &b);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(counts[i], cases[i].expected) << "case " << i;
}

TEST(NotificationCenter, DeliversNameSenderAndUserInfo)
{
    NotificationCenter center;
    Sender s;
    Notification got;
    center.observe(QStringLiteral("KMReloadSettings"), nullptr, [&](const Notification &n) { got = n; });
    center.post(QStringLiteral("KMReloadSettings"), &s, {{QStringLiteral("key"), QStringLiteral("v")}});
    EXPECT_EQ(got.name, QStringLiteral("KMReloadSettings"));
    EXPECT_EQ(got.sender, &s);
    EXPECT_EQ(got.userInfo.value(QStringLiteral("key")).toString(), QStringLiteral("v"));
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAgain)
{
    NotificationCenter center;
    int first = 0, second = 0;
    NotificationCenter::Token t1 = 0, t2 = 0;
    // The first observer removes itself and the second one while the post is running.
    t1 = center.observe(QStringLiteral("N"), nullptr, [&](const Notification &) {
        ++first;
        // Removal from within the observer's own callback must not wait for that callback to end,
        // or it would wait for itself. The second observer was still registered when the post
        // began, so its removal has to be noticed just before its call.
        center.removeObserver(t1);
        center.removeObserver(t2);
    });
    t2 = center.observe(QStringLiteral("N"), nullptr, [&](const Notification &) { ++second; });
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("N"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(center.observerCount(), 0);
    center.removeObserver(t1); // removing twice is harmless
    center.removeObserver(0);
}

TEST(NotificationCenter, ContextObserverRunsOnContextThreadAndEndsWithIt)
{
    NotificationCenter center;
    QThread thread;
    thread.start();
    auto *context = new QObject;
    context->moveToThread(&thread);
    std::atomic<QThread *> ranOn{nullptr};
    std::atomic<int> calls{0};
    center.observe(QStringLiteral("N"), nullptr, context, [&](const Notification &) {
        // The thread is stored before the count rises, so a count of 1 means that ranOn is set.
        ranOn = QThread::currentThread();
        ++calls;
    });
    center.post(QStringLiteral("N"));
    spinUntil([&] { return calls.load() == 1; });
    EXPECT_EQ(ranOn.load(), &thread);

    // The context is deleted on its own thread, and the blocking call makes sure it is gone before
    // the observers are counted.
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(center.observerCount(), 0);
    center.post(QStringLiteral("N"));
    thread.quit();
    thread.wait();
    EXPECT_EQ(calls.load(), 1);
}

TEST(NotificationCenter, ContextOnPostingThreadIsCalledSynchronously)
{
    NotificationCenter center;
    QObject context;
    int calls = 0;
    center.observe(QStringLiteral("N"), nullptr, &context, [&](const Notification &) { ++calls; });
    // No events are processed between the post and the check, so a queued call would leave the
    // count at 0.
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}

// After removeObserver returns, the callback is neither running nor started again, whatever the
// other threads do.
TEST(NotificationCenter, ConcurrentPostersAndRemovalsNeverCallRemovedObservers)
{
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0}, calls{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            while (!stop)
                center.post(QStringLiteral("N"));
        });
    for (int round = 0; round < 300; ++round) {
        // Shared with the callback, so the flag outlives this round if a call comes late.
        auto removed = std::make_shared<std::atomic<bool>>(false);
        auto token = center.observe(QStringLiteral("N"), nullptr, [removed, &lateCalls, &calls](const Notification &) {
            ++calls;
            if (removed->load())
                ++lateCalls;
        });
        std::this_thread::yield();
        center.removeObserver(token);
        // Raised only after removal has returned: calls during the removal are allowed, later ones
        // count as late.
        removed->store(true);
    }
    stop = true;
    for (auto &t : posters)
        t.join();
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_EQ(center.observerCount(), 0);
}

// The main thread removing an observer whose callback (on a worker) waits for a main-queue hop
// must not deadlock.
TEST(NotificationCenter, MainThreadRemovalWhileCallbackHopsToMain)
{
    NotificationCenter center;
    std::atomic<bool> inside{false}, hopped{false};
    auto token = center.observe(QStringLiteral("N"), nullptr, [&](const Notification &) {
        inside = true;
        km::MainQueue::sync([&] { hopped = true; });
    });
    std::thread poster([&] { center.post(QStringLiteral("N")); });
    km::MainThreadWait::until([&] { return inside.load(); });
    // The callback waits for the main thread while the removal waits for the callback, so the
    // removal has to let main-queue work run in the meantime.
    center.removeObserver(token);
    poster.join();
    EXPECT_TRUE(hopped.load());
}

// A context destroyed on its own thread while other threads post: the posters never touch it
// once it is gone, and no call reaches a destroyed context.
TEST(NotificationCenter, ContextDestroyedWhilePostersRun)
{
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i)
        posters.emplace_back([&] {
            while (!stop)
                center.post(QStringLiteral("N"));
        });
    for (int round = 0; round < 2000; ++round) {
        auto *context = new QObject;
        auto gone = std::make_shared<std::atomic<bool>>(false);
        center.observe(QStringLiteral("N"), nullptr, context, [gone, &lateCalls](const Notification &) {
            if (gone->load())
                ++lateCalls;
        });
        // The contexts live on this thread, so posts from the others are queued to it. Handling
        // events in one round of four lets deliveries still be pending at deletion in the other
        // three, and those have to be dropped.
        if (round % 4 == 0)
            QCoreApplication::processEvents();
        delete context;
        gone->store(true);
    }
    stop = true;
    for (auto &t : posters)
        t.join();
    // A delivery still queued would run now and be counted. No token is removed in this test, so
    // the observer list is emptied by the destroyed contexts alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_EQ(center.observerCount(), 0);
}
