// A serial dispatch queue: blocks run one at a time, in order, on the queue's own thread.
#pragma once

#include "platform/base/CancellationToken.h"

#include <QString>
#include <functional>
#include <memory>

namespace km {

class SerialQueue {
public:
    explicit SerialQueue(const QString &label = {});
    // Runs the blocks already due, drops delayed ones not yet due, and ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const;

    void async(std::function<void()> block);
    // Runs the block once `seconds` have passed, after the blocks due before it.
    CancellationToken after(double seconds, std::function<void()> block);
    // Runs the block on the queue and returns when it has run. Called on the queue itself it runs
    // at once (where a dispatch queue would deadlock); on the main thread it waits through
    // MainThreadWait.
    void sync(const std::function<void()> &block);

    // The calling thread is this queue's.
    bool isCurrent() const;

    struct State;

    // A reference that does not keep the queue alive: a block sent after the queue is gone is
    // dropped. For threads that answer callers who may leave before the answer comes.
    class Weak {
    public:
        Weak() = default;
        // False when the queue no longer exists and the block was dropped.
        bool async(std::function<void()> block) const;

    private:
        friend class SerialQueue;
        std::weak_ptr<State> d;
    };
    Weak weak() const;

private:
    std::shared_ptr<State> d;
};

} // namespace km
