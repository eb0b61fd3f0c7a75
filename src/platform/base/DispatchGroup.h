// A count of outstanding work: enter/leave, wait for zero, run blocks when it reaches zero.
// Copies share one group.
#pragma once

#include <functional>
#include <memory>

namespace km {

class OperationQueue;
class SerialQueue;

class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    // A leave without its enter is logged and ignored.
    void leave();

    // True when the count reached zero within the timeout (seconds; negative waits for ever).
    // On the main thread it waits through MainThreadWait.
    bool wait(double timeoutSeconds = -1) const;

    // Runs the block once the count is zero: at once when it is zero now, else on the thread of
    // the last leave.
    void notify(std::function<void()> block) const;
    // Runs the block on the main queue once the count is zero.
    void notifyOnMain(std::function<void()> block) const;

    // enter, run the block on the queue, leave.
    void async(SerialQueue &queue, std::function<void()> block);
    void async(OperationQueue &queue, std::function<void()> block);

    int count() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace km
