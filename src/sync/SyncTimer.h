// A one-shot watchdog: the block runs once on the wall-clock timer thread, `timeout` seconds after
// creation (up to 2 s later), unless invalidate() came first. A fire racing invalidate() has run
// wholly before it returns, or never runs. The block runs without the timer's lock, so it may take
// locks under which its owner creates, asks or invalidates timers (invalidate() must not be called
// under a lock the block takes: it waits for a running block).
//
//   auto watchdog = SyncTimer::initWithTimeoutCompletionBlock(240, [] { ... });
//   watchdog->invalidate();   // any thread, any number of times, also after the fire
//
// Dropping the handle does not stop the timer (the service keeps it until it fires or is
// invalidated). The block runs off the main thread and must do its own hopping.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace km {
class WallClockTimer;
}

class SyncTimer : public std::enable_shared_from_this<SyncTimer> {
    struct Tag {};

public:
    static constexpr double kLeeway = 2.0;

    static std::shared_ptr<SyncTimer> initWithTimeoutCompletionBlock(double timeout, std::function<void()> block);
    void invalidate();
    // Neither fired nor invalidated.
    bool isValid() const;

    SyncTimer(Tag, std::function<void()> block);
    SyncTimer(const SyncTimer &) = delete;
    SyncTimer &operator=(const SyncTimer &) = delete;

private:
    void fire();

    mutable std::mutex m_lock;
    std::condition_variable m_fireEnded;
    std::function<void()> m_block;
    std::shared_ptr<km::WallClockTimer> m_timer;
    bool m_cancelled = false;
    std::thread::id m_firingThread; // set while the block runs
};
