/*
 * Blocks a thread until a predicate holds, running queued main-thread hops between tests when the
 * caller is the main thread. wake() bumps a shared generation counter that sleeping waiters
 * compare with the value they saw earlier. The hops come through two function pointers, which
 * count as "no hops" until setHopSource() fills them.
 */
#include "platform/base/MainThreadWait.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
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
std::atomic<int (*)()> g_runPending{nullptr};
std::atomic<int (*)()> g_pendingCount{nullptr};

int runPendingHops()
{
    const auto run = g_runPending.load(std::memory_order_acquire);
    return run ? run() : 0;
}

int pendingHopCount()
{
    const auto count = g_pendingCount.load(std::memory_order_acquire);
    return count ? count() : 0;
}
} // namespace

void MainThreadWait::setHopSource(HopSource source)
{
    g_pendingCount.store(source.pendingCount, std::memory_order_release);
    g_runPending.store(source.runPending, std::memory_order_release);
}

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
    // For an infinite wait the deadline is only a placeholder, and each use of it is guarded by
    // the infinite flag.
    const auto deadline = clock::now()
        + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(infinite ? 0.0 : timeoutSeconds));
    const bool main = isMainThread();
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard lock(g_mutex);
            // Taken before the hops and the predicate run: if wake() moves 7 to 8 during either,
            // the wait below returns at once instead of missing it. The lock is released first, so
            // both may call wake() themselves.
            seen = g_generation;
        }
        if (main)
            runPendingHops();
        if (pred())
            return true;
        if (!infinite && clock::now() >= deadline)
            return pred();
        // A hop may have posted another; run it now rather than sleep. The deadline was tested
        // first, so endless hops cannot defeat the timeout.
        if (main && pendingHopCount() > 0)
            continue;
        std::unique_lock lock(g_mutex);
        // A 12 ms timeout sleeps for about 5, 5 and 2 ms.
        auto until = clock::now() + kPoll;
        if (!infinite && deadline < until)
            until = deadline;
        g_cv.wait_until(lock, until, [&] { return g_generation != seen; });
    }
}

} // namespace km
