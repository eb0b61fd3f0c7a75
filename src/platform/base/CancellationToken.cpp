/*
 * Tracks one block through a phase kept under a mutex and shared by all copies of the token. A
 * scheduler runs the wrapper from guarded(), which claims the block with begin() and reports its
 * end with end(). cancel() either wins the race while the phase is Pending or waits for the
 * running block to finish.
 */
#include "platform/base/CancellationToken.h"

#include "platform/base/MainThreadWait.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace km {

struct CancellationToken::State {
    // Pending goes to Running and then Finished, or straight to Cancelled; no phase leads back.
    enum Phase { Pending, Running, Finished, Cancelled };
    std::mutex mutex;
    std::condition_variable done;
    Phase phase = Pending;
    std::thread::id runner;
};

CancellationToken::CancellationToken() : d(std::make_shared<State>()) {}

bool CancellationToken::cancel() const
{
    std::unique_lock lock(d->mutex);
    switch (d->phase) {
    case State::Pending:
        d->phase = State::Cancelled;
        return true;
    case State::Cancelled:
        return true;
    case State::Finished:
        return false;
    case State::Running:
        // Called from inside the block itself: waiting here would wait for its own return.
        if (d->runner == std::this_thread::get_id())
            return false;
        if (MainThreadWait::isMainThread()) {
            // The predicate below locks the mutex itself, so it must be free before the wait.
            lock.unlock();
            MainThreadWait::until([this] {
                std::lock_guard l(d->mutex);
                return d->phase == State::Finished;
            });
            return false;
        }
        d->done.wait(lock, [this] { return d->phase == State::Finished; });
        return false;
    }
    return false;
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(d->mutex);
    return d->phase == State::Cancelled;
}

bool CancellationToken::isFinished() const
{
    std::lock_guard lock(d->mutex);
    return d->phase == State::Finished;
}

bool CancellationToken::begin() const
{
    std::lock_guard lock(d->mutex);
    if (d->phase != State::Pending)
        return false;
    d->phase = State::Running;
    d->runner = std::this_thread::get_id();
    return true;
}

void CancellationToken::end() const
{
    {
        std::lock_guard lock(d->mutex);
        d->phase = State::Finished;
    }
    d->done.notify_all();
    // A main thread in cancel() waits through MainThreadWait, not on the condition variable, so it
    // needs its own wake.
    MainThreadWait::wake();
}

std::function<void()> CancellationToken::guarded(std::function<void()> block) const
{
    return [token = *this, block = std::move(block)] {
        if (!token.begin())
            return;
        // The destructor calls end() even when the block throws, so waiters in cancel() are
        // released.
        struct End {
            const CancellationToken &t;
            ~End() { t.end(); }
        } end{token};
        block();
    };
}

} // namespace km
