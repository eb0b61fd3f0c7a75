// Quick-entry text through the English task and event parsers (tokenizing, the grammars, the
// rewrites and the post-processing, which looks calendar names up in the store): the first byte
// picks the parser, the rest is the typed text.
#include "CalendarStoreFuzzSupport.h"
#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLTaskParser_en.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_quick_entry_text");
    if (!store || size < 1 || size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        (void)NLTaskParser_en::parser()->parseText(text);
    else
        (void)NLEventParser_en::parser()->parseText(text);
    return 0;
}
