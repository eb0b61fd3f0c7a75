// A one-shot watchdog: the block runs once on the wall-clock timer thread, `timeout` seconds after
// creation (up to 2 s later), unless invalidate() came first. The fire and invalidate() take the
// timer's one lock, so a fire racing invalidate() has run wholly before it returns, or never runs.
//
//   auto watchdog = SyncTimer::initWithTimeoutCompletionBlock(240, [] { ... });
//   watchdog->invalidate();   // any thread, any number of times, also after the fire
//
// Dropping the handle does not stop the timer (the service keeps it until it fires or is
// invalidated). The block runs off the main thread and must do its own hopping.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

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

    mutable std::recursive_mutex m_lock;
    std::function<void()> m_block;
    std::shared_ptr<km::WallClockTimer> m_timer;
    bool m_cancelled = false;
};
