// The current thread's call stack as text, for log lines that must say where a call came from.
#pragma once

#include <QString>

namespace km {

// One frame a line, innermost first, at most maxFrames.
QString callStackText(int maxFrames = 48);

} // namespace km
