// Threads of background work (log writing, the folders' reconciliation) that should not take the
// processor from the thread that woke them: the user-facing threads run on while they queue.
#pragma once

namespace km {

// The calling thread becomes batch work (SCHED_BATCH): the scheduler never lets it preempt a
// running thread when it wakes, and gives it the same share of the processor as before.
void markThisThreadAsBackgroundWork();

} // namespace km
