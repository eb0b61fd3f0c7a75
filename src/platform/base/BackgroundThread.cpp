#include "platform/base/BackgroundThread.h"

#include <pthread.h>
#include <sched.h>

namespace km {

void markThisThreadAsBackgroundWork()
{
    const sched_param param{};
    // Without it (another system) the thread keeps its policy; nothing depends on it but timing.
    (void)::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param);
}

} // namespace km
