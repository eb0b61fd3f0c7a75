/*
 * Runs submitted blocks one after another on a thread that starts with the first submission.
 * Immediate and delayed blocks go into one map sorted by due time; the thread takes the first
 * entry, waits for it if needed, and runs it with the mutex released. The map, the flags and the
 * thread handle live in a shared state that the thread itself also holds, so it can outlast the
 * queue object when a block destroys the queue. Destruction sets the stop flag, wakes the thread
 * and joins it, except from the queue's own thread.
 */
#include "platform/base/SerialQueue.h"

#include "platform/base/MainThreadWait.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace km {

using Clock = std::chrono::steady_clock;

struct SerialQueue::State : std::enable_shared_from_this<SerialQueue::State> {
    std::mutex mutex;
    std::condition_variable cv;
    QString label;
    // Ordered by due time, then by submission.
    std::map<std::pair<Clock::time_point, quint64>, std::function<void()>> tasks;
    quint64 seq = 0;
    bool stopping = false;
    bool started = false;
    std::thread thread;
    std::thread::id threadId;

    void submit(Clock::time_point due, std::function<void()> fn)
    {
        {
            std::lock_guard lock(mutex);
            // seq makes each key unique, so blocks with the same due time are all kept and run in
            // submission order.
            tasks.emplace(std::make_pair(due, seq++), std::move(fn));
            if (!started) {
                started = true;
                thread = std::thread([self = shared_from_this()] { self->loop(); });
                threadId = thread.get_id();
            }
            // Under the lock: once it is released, a block may destroy the queue and the
            // thread end, taking this state with it.
            cv.notify_one();
        }
    }

    void loop()
    {
        // The thread first has to take the mutex that submit() still holds, so threadId is set
        // before a block can ask isCurrent().
        std::unique_lock lock(mutex);
        for (;;) {
            if (tasks.empty()) {
                if (stopping)
                    return;
                cv.wait(lock);
                continue;
            }
            auto first = tasks.begin();
            const auto due = first->first.first;
            if (due > Clock::now()) {
                if (stopping)
                    return; // delayed blocks not yet due are dropped at the end
                cv.wait_until(lock, due);
                continue;
            }
            // Taken out before unlocking, because a running block may submit more and change the
            // map.
            auto fn = std::move(first->second);
            tasks.erase(first);
            lock.unlock();
            fn();
            // Destroys the captured objects while the mutex is free; a destructor that calls this
            // queue would deadlock under the lock.
            fn = nullptr;
            lock.lock();
        }
    }
};

SerialQueue::SerialQueue(const QString &label) : d(std::make_shared<State>())
{
    d->label = label;
}

SerialQueue::~SerialQueue()
{
    std::thread t;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        // Moved out so that join() runs without the mutex, which the loop needs to finish.
        t = std::move(d->thread);
    }
    d->cv.notify_all();
    if (!t.joinable())
        return;
    if (t.get_id() == std::this_thread::get_id())
        t.detach(); // destroyed from one of its own blocks: the thread ends after it
    else
        t.join();
}

QString SerialQueue::label() const
{
    std::lock_guard lock(d->mutex);
    return d->label;
}

void SerialQueue::async(std::function<void()> block)
{
    d->submit(Clock::now(), std::move(block));
}

SerialQueue::Weak SerialQueue::weak() const
{
    Weak w;
    w.d = d;
    return w;
}

bool SerialQueue::Weak::async(std::function<void()> block) const
{
    const std::shared_ptr<State> state = d.lock();
    if (!state)
        return false;
    state->submit(Clock::now(), std::move(block));
    return true;
}

CancellationToken SerialQueue::after(double seconds, std::function<void()> block)
{
    CancellationToken token;
    // Zero, negative and NaN delays all become due now.
    const auto due = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    d->submit(due, token.guarded(std::move(block)));
    return token;
}

void SerialQueue::sync(const std::function<void()> &block)
{
    if (isCurrent()) {
        block();
        return;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    // block can be captured by reference because this call does not return before it has run. Call
    // is shared because the worker still notifies after the waiter may have seen done and left.
    async([call, &block] {
        struct Done {
            Call *c;
            ~Done()
            {
                {
                    std::lock_guard lock(c->mutex);
                    c->done = true;
                }
                c->cv.notify_all();
                MainThreadWait::wake();
            }
        } done{call.get()};
        block();
    });
    if (MainThreadWait::isMainThread()) {
        MainThreadWait::until([&] {
            std::lock_guard lock(call->mutex);
            return call->done;
        });
        return;
    }
    std::unique_lock lock(call->mutex);
    call->cv.wait(lock, [&] { return call->done; });
}

bool SerialQueue::isCurrent() const
{
    std::lock_guard lock(d->mutex);
    return d->started && d->threadId == std::this_thread::get_id();
}

} // namespace km
