// Runs a callback once on the main queue after a time-out unless invalidated first. invalidate()
// may be called from any thread; once it has returned the callback never runs.
//
// As long as it has neither fired nor been invalidated, a started timer stays scheduled even when
// its holder lets go of it: holders call invalidate() when they give a timer up.
#pragma once

#include "platform/base/CancellationToken.h"

#include <functional>
#include <memory>
#include <mutex>

class TornelBlockTimer {
public:
    static std::shared_ptr<TornelBlockTimer> blockTimerWithTimeoutCompletionBlock(double timeout,
                                                                                std::function<void()> completionBlock);
    TornelBlockTimer(double timeout, std::function<void()> completionBlock);
    // Writes the console message of a wrong initialiser and makes a timer with time-out 0 and a
    // callback that does nothing.
    TornelBlockTimer();
    TornelBlockTimer(const TornelBlockTimer &) = delete;
    TornelBlockTimer &operator=(const TornelBlockTimer &) = delete;

    // Cancels the timer if it has not fired and drops the callback; again, or after firing, nothing.
    void invalidate();

    std::function<void()> completionBlock() const;
    void setCompletionBlock(std::function<void()> block);

    // True until it fired or was invalidated.
    bool isValid() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::function<void()> completionBlock;
        km::CancellationToken token;
        bool canCancel = false;
    };
    void start(double timeout);

    std::shared_ptr<State> m_state;
};
