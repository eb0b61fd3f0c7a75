/*
 * Lets one save at a time hold a numbered mark, which waiters poll for instead of being signalled.
 * acquire() waits through waitUntilFree() with its lock dropped, then sets start time, store type
 * and mark under one lock; release() and releaseAny() reset the same three together. g_sharedMutex
 * guards only the pointer to the shared condition, m_mutex the state inside it.
 */
#include "store/SaveCondition.h"

#include "platform/base/MainThreadWait.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace km::store {

namespace {
std::mutex g_sharedMutex;
std::shared_ptr<SaveCondition> g_shared;
std::atomic<double> g_waitSeconds{SaveCondition::kWaitSeconds};
// Waiters poll: the timed waits of the C++ library go through calls the thread sanitizer does not follow.
constexpr auto kPollStep = std::chrono::milliseconds(2);
} // namespace

std::shared_ptr<SaveCondition> SaveCondition::shared()
{
    std::lock_guard lock(g_sharedMutex);
    return g_shared;
}

std::shared_ptr<SaveCondition> SaveCondition::ensureShared()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = std::make_shared<SaveCondition>();
    return g_shared;
}

void SaveCondition::clearShared()
{
    std::lock_guard lock(g_sharedMutex);
    // Holders of the pointer keep the old condition alive; the next ensureShared() builds another
    // whose marks start at 1 again.
    g_shared.reset();
}

void SaveCondition::setWaitSecondsForTesting(double seconds)
{
    g_waitSeconds = seconds;
}

SaveCondition::Mark SaveCondition::acquire(bool mayWait, int storeType, const std::function<void()> &onWait,
                                           bool *timedOut)
{
    if (timedOut)
        *timedOut = false;
    std::unique_lock lock(m_mutex);
    while (mayWait && m_mark != 0) {
        if (onWait) {
            // The callback runs unlocked because m_mutex is not recursive: an onWait that asked
            // isSaving() would otherwise deadlock.
            lock.unlock();
            onWait();
            lock.lock();
        }
        const double seconds = g_waitSeconds.load();
        // isFree() in waitUntilFree() locks m_mutex at each poll, so keeping it here would
        // deadlock and also shut release() out.
        lock.unlock();
        waitUntilFree(seconds);
        lock.lock();
        if (m_mark != 0) {
            if (timedOut)
                *timedOut = true;
            break;
        }
    }
    m_startTime = km::Date::now().seconds();
    m_storeType = storeType;
    m_mark = m_nextMark++;
    return m_mark;
}

void SaveCondition::waitUntilFree(double seconds) const
{
    auto isFree = [this] {
        std::lock_guard lock(m_mutex);
        return m_mark == 0;
    };
    // The main thread keeps serving synchronous hops to it while it waits: the save it waits for
    // may be a per-thread save whose merge needs the main thread.
    if (km::MainThreadWait::isMainThread()) {
        km::MainThreadWait::until(isFree, seconds);
        return;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    // The mark is checked before the clock, so even a wait of zero seconds notices a mark that is
    // already free.
    while (!isFree() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollStep);
}

void SaveCondition::release(Mark mark)
{
    std::lock_guard lock(m_mutex);
    // If save 1 overruns and save 2 goes ahead with mark 2, the late release(1) must leave mark 2
    // standing; release(2) then clears it.
    if (mark == 0 || mark != m_mark)
        return;
    m_startTime = km::Date::kDistantFuture;
    m_storeType = 0;
    m_mark = 0;
}

void SaveCondition::releaseAny()
{
    std::lock_guard lock(m_mutex);
    m_startTime = km::Date::kDistantFuture;
    m_storeType = 0;
    m_mark = 0;
}

bool SaveCondition::isSaving() const
{
    std::lock_guard lock(m_mutex);
    return m_startTime != km::Date::kDistantFuture;
}

km::Date SaveCondition::saveStartTime() const
{
    std::lock_guard lock(m_mutex);
    return km::Date(m_startTime);
}

int SaveCondition::savingStoreType() const
{
    std::lock_guard lock(m_mutex);
    return m_storeType;
}

SaveCondition::Mark SaveCondition::currentMark() const
{
    std::lock_guard lock(m_mutex);
    return m_mark;
}

} // namespace km::store
