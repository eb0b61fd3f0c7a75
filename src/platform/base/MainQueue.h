// Hops to the main thread (the Qt GUI thread). Blocks run in the order they were posted; they run
// from the event loop, and also inside any MainThreadWait of the main thread.
#pragma once

#include "platform/base/CancellationToken.h"

#include <functional>

namespace km {

class MainQueue {
public:
    // Runs fn on the main thread later (never inline). Any thread.
    static CancellationToken async(std::function<void()> fn);
    // Runs fn on the main thread once `seconds` have passed (measured from this call), from the
    // event loop or from a MainThreadWait of the main thread, whichever comes first.
    static CancellationToken after(double seconds, std::function<void()> fn);
    // Runs fn on the main thread and returns when it has run; on the main thread it runs at once.
    // An exception thrown by fn is rethrown here.
    static void sync(const std::function<void()> &fn);

    static bool isCurrent();

    // Runs the hops posted so far and the delayed ones now due; returns how many ran. Main
    // thread only (MainThreadWait uses it).
    static int runPendingHops();
    // Hops due and not yet run (diagnostics, tests).
    static int pendingHopCount();
};

} // namespace km
