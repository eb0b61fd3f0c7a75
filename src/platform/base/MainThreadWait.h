// The one way the main thread may block: a wait that keeps running main-queue hops, so a worker
// that hops to the main queue (MainQueue::sync or async) while the main thread waits for it can
// always finish. Off the main thread it is a plain wait.
#pragma once

#include <functional>

namespace km {

class MainThreadWait {
public:
    // The thread of the QCoreApplication instance (false when there is none).
    static bool isMainThread();

    // Blocks until pred() is true (tested on the calling thread) or the timeout passes (seconds;
    // negative waits for ever). Returns pred()'s last value.
    static bool until(const std::function<bool()> &pred, double timeoutSeconds = -1);

    // Makes waiting threads test their predicates again at once (they also re-test every few ms).
    static void wake();

    // The hops a main-thread wait runs while it waits: how to run the pending ones (returns how
    // many ran) and how many are due. MainQueue installs its own before its first hop is posted.
    struct HopSource {
        int (*runPending)() = nullptr;
        int (*pendingCount)() = nullptr;
    };
    static void setHopSource(HopSource source);
};

} // namespace km
