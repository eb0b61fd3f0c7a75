/*
 * Counts outstanding work in a state shared by all copies of the group. enter() raises the count,
 * and the leave() that brings it to zero wakes the waiters and runs the stored notifications. The
 * async() overloads wrap a block in this pair on a queue.
 */
#include "platform/base/DispatchGroup.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/SerialQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace km {

struct DispatchGroup::State {
    mutable std::mutex mutex;
    mutable std::condition_variable zero;
    int count = 0;
    std::vector<std::function<void()>> notifications;
};

DispatchGroup::DispatchGroup() : d(std::make_shared<State>()) {}

void DispatchGroup::enter()
{
    std::lock_guard lock(d->mutex);
    ++d->count;
}

void DispatchGroup::leave()
{
    // Filled under the lock but run after it is released, since a notification may call back into
    // this group and the mutex is not recursive. The swap also empties the stored list, so each
    // block runs once.
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(d->mutex);
        if (d->count == 0) {
            KM_LOG_ERROR(QStringLiteral("[DispatchGroup leave] leave without a matching enter"));
            return;
        }
        if (--d->count > 0)
            return;
        run.swap(d->notifications);
    }
    d->zero.notify_all();
    // Main-thread waiters sleep in MainThreadWait, which the condition variable does not reach.
    MainThreadWait::wake();
    for (auto &fn : run)
        fn();
}

bool DispatchGroup::wait(double timeoutSeconds) const
{
    // Takes the lock itself, so it serves only the main-thread wait; the waits below already hold
    // the lock and test the count directly.
    auto isZero = [this] {
        std::lock_guard lock(d->mutex);
        return d->count == 0;
    };
    if (MainThreadWait::isMainThread())
        return MainThreadWait::until(isZero, timeoutSeconds);
    std::unique_lock lock(d->mutex);
    if (timeoutSeconds < 0) {
        d->zero.wait(lock, [this] { return d->count == 0; });
        return true;
    }
    return d->zero.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [this] { return d->count == 0; });
}

void DispatchGroup::notify(std::function<void()> block) const
{
    {
        std::lock_guard lock(d->mutex);
        if (d->count > 0) {
            d->notifications.push_back(std::move(block));
            return;
        }
    }
    // Already zero: runs on the caller's thread, outside the lock.
    block();
}

void DispatchGroup::notifyOnMain(std::function<void()> block) const
{
    notify([block = std::move(block)]() mutable { MainQueue::async(std::move(block)); });
}

void DispatchGroup::async(SerialQueue &queue, std::function<void()> block)
{
    // Entered before queueing, so a wait() right after this call already counts the block.
    enter();
    // The copy keeps the shared state alive until the block has left, even if the caller's group
    // is gone.
    DispatchGroup self = *this;
    queue.async([self, block = std::move(block)]() mutable {
        block();
        self.leave();
    });
}

void DispatchGroup::async(OperationQueue &queue, std::function<void()> block)
{
    enter();
    DispatchGroup self = *this;
    queue.addOperation([self, block = std::move(block)]() mutable {
        block();
        self.leave();
    });
}

int DispatchGroup::count() const
{
    std::lock_guard lock(d->mutex);
    return d->count;
}

} // namespace km
