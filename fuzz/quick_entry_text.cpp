// Quick-entry text through the English task and event parsers (tokenizing, the grammars, the
// rewrites and the post-processing): the first byte picks the parser, the rest is the typed text.
#include "FuzzFolder.h"
#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLTaskParser_en.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString unused = fuzz::folder(); // logging off
    (void)unused;
    if (size < 1 || size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        (void)NLTaskParser_en::parser()->parseText(text);
    else
        (void)NLEventParser_en::parser()->parseText(text);
    return 0;
}
