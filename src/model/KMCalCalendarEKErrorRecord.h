// Non-fatal error records of the system-calendar mirrors and their controller. They carry
// calendar descriptions (personal data), so they go to the local log and nowhere else.
#pragma once

#include "platform/base/Error.h"

namespace km {

// Logs domain, code and every userInfo entry at error level.
void recordNonFatalErrorLocally(const km::Error &error);

} // namespace km
