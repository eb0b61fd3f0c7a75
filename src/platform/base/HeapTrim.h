// Gives the allocator's free pages back to the system once a burst of work (a folder tree's first
// reading and check) has freed what it built beside its result; only memory already free goes.
#pragma once

namespace km {

void releaseFreeHeapMemory();

} // namespace km
