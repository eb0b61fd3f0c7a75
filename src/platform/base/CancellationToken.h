// A shared handle on one scheduled block. cancel(), once it returns true, guarantees the block
// never runs; when it returns false the block has already run (or, called from the block's own
// thread, is running).
#pragma once

#include <functional>
#include <memory>

namespace km {

class CancellationToken {
public:
    // A fresh token whose block has not started.
    CancellationToken();

    // True when the block will never run. False when it already ran; when it is running on another
    // thread, returns after it has finished (so nothing of the block runs after cancel returns).
    bool cancel() const;
    bool isCancelled() const;
    // The block has run to its end.
    bool isFinished() const;

    // For schedulers: begin() is true exactly once, unless cancelled first; end() follows it.
    bool begin() const;
    void end() const;
    // What a scheduler runs in place of block: block between begin() and end(), nothing when
    // cancelled first or run a second time.
    std::function<void()> guarded(std::function<void()> block) const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace km
