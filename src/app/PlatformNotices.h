// The platform notices live in the foundation; the application layer keeps its old name for them.
#pragma once

#include "foundation/PlatformNotices.h"

namespace km::app {
using PlatformNotices = km::PlatformNotices;
}
