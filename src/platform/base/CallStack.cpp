/*
 * Captures the calling thread's return addresses with backtrace() and turns them into lines of
 * text.
 */
#include "platform/base/CallStack.h"

#include <QStringList>
#include <cstdlib>
#include <execinfo.h>
#include <vector>

namespace km {

QString callStackText(int maxFrames)
{
    std::vector<void *> frames(size_t(maxFrames > 0 ? maxFrames : 1));
    const int count = ::backtrace(frames.data(), int(frames.size()));
    // One malloc'd block holds the array and its strings, so a single free() releases both; null
    // gives an empty text.
    char **symbols = ::backtrace_symbols(frames.data(), count);
    QStringList lines;
    for (int i = 0; symbols && i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    ::free(symbols);
    return lines.join(u'\n');
}

} // namespace km
