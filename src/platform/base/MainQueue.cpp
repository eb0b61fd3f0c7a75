#include "platform/base/MainQueue.h"

#include "platform/base/MainThreadWait.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>

namespace km {

namespace {

using Clock = std::chrono::steady_clock;

struct Hops {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    // Delayed hops by deadline (equal deadlines in posting order). Drains move the due ones to
    // the queue, so a main-thread wait runs them as well as the event loop's timers do.
    std::multimap<Clock::time_point, std::function<void()>> delayed;
    std::atomic<bool> drainPosted{false};
};

Hops &hops()
{
    // Outlives every static that might post at exit. Main-thread waits run the hops from the first.
    static Hops *h = [] {
        MainThreadWait::setHopSource({&MainQueue::runPendingHops, &MainQueue::pendingHopCount});
        return new Hops;
    }();
    return *h;
}

void postHop(std::function<void()> fn)
{
    Hops &h = hops();
    {
        std::lock_guard lock(h.mutex);
        h.queue.push_back(std::move(fn));
    }
    if (!h.drainPosted.exchange(true)) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { MainQueue::runPendingHops(); }, Qt::QueuedConnection);
        else
            h.drainPosted = false; // nothing to post to yet; a later post or a wait drains them
    }
    MainThreadWait::wake();
}

} // namespace

CancellationToken MainQueue::async(std::function<void()> fn)
{
    CancellationToken token;
    postHop(token.guarded(std::move(fn)));
    return token;
}

CancellationToken MainQueue::after(double seconds, std::function<void()> fn)
{
    CancellationToken token;
    const auto deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    Hops &h = hops();
    {
        std::lock_guard lock(h.mutex);
        h.delayed.emplace(deadline, token.guarded(std::move(fn)));
    }
    // A timer on the main thread drains the hops at the deadline; waits drain them meanwhile.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [app, deadline] {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                QTimer::singleShot(std::max<qint64>(0, left), Qt::PreciseTimer, app, [] { MainQueue::runPendingHops(); });
            },
            Qt::QueuedConnection);
    }
    MainThreadWait::wake();
    return token;
}

void MainQueue::sync(const std::function<void()> &fn)
{
    if (MainThreadWait::isMainThread()) {
        fn();
        return;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    postHop([call, &fn] {
        try {
            fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        {
            std::lock_guard lock(call->mutex);
            call->done = true;
        }
        call->cv.notify_all();
    });
    std::unique_lock lock(call->mutex);
    call->cv.wait(lock, [&] { return call->done; });
    if (call->error)
        std::rethrow_exception(call->error);
}

bool MainQueue::isCurrent() { return MainThreadWait::isMainThread(); }

int MainQueue::runPendingHops()
{
    Hops &h = hops();
    h.drainPosted = false;
    size_t n;
    {
        std::lock_guard lock(h.mutex);
        const auto now = Clock::now();
        while (!h.delayed.empty() && h.delayed.begin()->first <= now) {
            h.queue.push_back(std::move(h.delayed.begin()->second));
            h.delayed.erase(h.delayed.begin());
        }
        n = h.queue.size();
    }
    int ran = 0;
    // Only the hops present now: a hop that posts again is run by the next drain, so the event
    // loop is never starved.
    for (size_t i = 0; i < n; ++i) {
        std::function<void()> fn;
        {
            std::lock_guard lock(h.mutex);
            if (h.queue.empty())
                break;
            fn = std::move(h.queue.front());
            h.queue.pop_front();
        }
        fn();
        ++ran;
    }
    return ran;
}

int MainQueue::pendingHopCount()
{
    Hops &h = hops();
    std::lock_guard lock(h.mutex);
    const auto now = Clock::now();
    int due = 0;
    for (auto it = h.delayed.begin(); it != h.delayed.end() && it->first <= now; ++it)
        ++due;
    return static_cast<int>(h.queue.size()) + due;
}

} // namespace km
