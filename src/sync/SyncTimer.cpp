#include "sync/SyncTimer.h"

#include "platform/base/WallClockTimer.h"

std::shared_ptr<SyncTimer> SyncTimer::initWithTimeoutCompletionBlock(double timeout, std::function<void()> block)
{
    auto timer = std::make_shared<SyncTimer>(Tag{}, std::move(block));
    // The service holds the block, so the watchdog also fires for a caller that let go.
    std::lock_guard lock(timer->m_lock);
    timer->m_timer = km::WallClockTimer::startAfter(timeout, kLeeway, [strong = timer] { strong->fire(); });
    return timer;
}

SyncTimer::SyncTimer(Tag, std::function<void()> block) : m_block(std::move(block)) {}

void SyncTimer::fire()
{
    std::function<void()> block;
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled)
            return;
        m_cancelled = true;
        block = std::move(m_block);
        m_block = nullptr;
        m_firingThread = std::this_thread::get_id();
    }
    if (block)
        block();
    // Released before the fire counts as ended: nothing the block holds outlives it.
    block = nullptr;
    {
        std::lock_guard lock(m_lock);
        m_firingThread = {};
    }
    m_fireEnded.notify_all();
}

void SyncTimer::invalidate()
{
    std::shared_ptr<km::WallClockTimer> timer;
    {
        std::unique_lock lock(m_lock);
        m_cancelled = true;
        m_block = nullptr;
        timer = std::move(m_timer);
        // A block running on another thread ends first; the block itself may invalidate its timer.
        m_fireEnded.wait(lock, [this] {
            return m_firingThread == std::thread::id() || m_firingThread == std::this_thread::get_id();
        });
    }
    // The service's copy of the fire closure (which holds this object) goes with the timer.
    if (timer)
        timer->invalidate();
}

bool SyncTimer::isValid() const
{
    std::lock_guard lock(m_lock);
    return !m_cancelled;
}
