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
#include <mutex>

namespace km {

namespace {

struct Hops {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    std::atomic<bool> drainPosted{false};
};

Hops &hops()
{
    static Hops *h = new Hops; // outlives every static that might post at exit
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
    postHop([token, fn = std::move(fn)] {
        if (!token.begin())
            return;
        struct End {
            const CancellationToken &t;
            ~End() { t.end(); }
        } end{token};
        fn();
    });
    return token;
}

CancellationToken MainQueue::after(double seconds, std::function<void()> fn)
{
    CancellationToken token;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    postHop([token, deadline, fn = std::move(fn)]() mutable {
        if (token.isCancelled())
            return;
        auto fire = [token, fn = std::move(fn)] {
            if (!token.begin())
                return;
            struct End {
                const CancellationToken &t;
                ~End() { t.end(); }
            } end{token};
            fn();
        };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            fire();
            return;
        }
        QTimer::singleShot(std::max<qint64>(0, left.count()), Qt::PreciseTimer, app, std::move(fire));
    });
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
    return static_cast<int>(h.queue.size());
}

} // namespace km
