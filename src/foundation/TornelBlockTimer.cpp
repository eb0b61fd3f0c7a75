#include "foundation/TornelBlockTimer.h"

#include "platform/base/MainQueue.h"

#include <cstdio>

std::shared_ptr<TornelBlockTimer> TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(double timeout,
                                                                                       std::function<void()> completionBlock)
{
    return std::make_shared<TornelBlockTimer>(timeout, std::move(completionBlock));
}

TornelBlockTimer::TornelBlockTimer(double timeout, std::function<void()> completionBlock)
    : m_state(std::make_shared<State>())
{
    m_state->completionBlock = std::move(completionBlock);
    start(timeout);
}

TornelBlockTimer::TornelBlockTimer() : m_state(std::make_shared<State>())
{
    std::fprintf(stderr, "Unexpected call made to init method on TornelBlockTimer.  Call "
                         "initWithTimeout:completionBlock: instead.\n");
    m_state->completionBlock = [] {};
    start(0);
}

void TornelBlockTimer::start(double timeout)
{
    std::shared_ptr<State> state = m_state;
    std::lock_guard lock(state->mutex);
    // The scheduled step holds the state, so the timer fires even when its holder let go of it.
    state->token = km::MainQueue::after(timeout, [state] {
        std::function<void()> block;
        {
            std::lock_guard lock(state->mutex);
            state->canCancel = false;
            block = std::move(state->completionBlock);
            state->completionBlock = nullptr;
        }
        if (block)
            block();
    });
    state->canCancel = true;
}

void TornelBlockTimer::invalidate()
{
    km::CancellationToken token;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->canCancel = false;
        m_state->completionBlock = nullptr;
        token = m_state->token;
    }
    // Outside the lock: cancel() waits for a step already running on the main thread (called from
    // another thread), and that step takes the lock first.
    token.cancel();
}

std::function<void()> TornelBlockTimer::completionBlock() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->completionBlock;
}

void TornelBlockTimer::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_state->mutex);
    m_state->completionBlock = std::move(block);
}

bool TornelBlockTimer::isValid() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->canCancel;
}
