#include "platform/base/HeapTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace km {

void releaseFreeHeapMemory()
{
#if defined(__GLIBC__)
    // Every arena: the freed chunks' whole pages, not only the top of each heap.
    ::malloc_trim(0);
#endif
}

} // namespace km
