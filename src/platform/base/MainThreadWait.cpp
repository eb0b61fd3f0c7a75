#include "platform/base/MainThreadWait.h"

#include "platform/base/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace km {

namespace {
// Never destroyed: worker threads that outlive main() may still wake waiters while the process
// runs its exit handlers.
std::mutex &g_mutex = *new std::mutex;
std::condition_variable &g_cv = *new std::condition_variable;
unsigned long long g_generation = 0;
// Re-test interval for predicates whose owners never call wake().
constexpr auto kPoll = std::chrono::milliseconds(5);
} // namespace

bool MainThreadWait::isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainThreadWait::wake()
{
    {
        std::lock_guard lock(g_mutex);
        ++g_generation;
    }
    g_cv.notify_all();
}

bool MainThreadWait::until(const std::function<bool()> &pred, double timeoutSeconds)
{
    using clock = std::chrono::steady_clock;
    const bool infinite = timeoutSeconds < 0;
    const auto deadline = clock::now()
        + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(infinite ? 0.0 : timeoutSeconds));
    const bool main = isMainThread();
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard lock(g_mutex);
            seen = g_generation;
        }
        if (main)
            MainQueue::runPendingHops();
        if (pred())
            return true;
        if (!infinite && clock::now() >= deadline)
            return pred();
        if (main && MainQueue::pendingHopCount() > 0)
            continue;
        std::unique_lock lock(g_mutex);
        auto until = clock::now() + kPoll;
        if (!infinite && deadline < until)
            until = deadline;
        g_cv.wait_until(lock, until, [&] { return g_generation != seen; });
    }
}

} // namespace km
