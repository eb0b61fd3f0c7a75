// Fuzzes the HTML stripper (libxml2's HTML push parser under our collector) and the HTML test.
#include "foundation/TornelNSStringAdditions.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // The first byte picks how the bytes become text: as UTF-8, or as raw UTF-16 units (which
    // reaches unpaired surrogates and every code unit).
    QString text;
    if (size > 0 && (data[0] & 1)) {
        text = QString(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    const QString with = stringWithStrippedHTMLPreserveLineBreaks(text, true);
    const QString without = stringWithStrippedHTML(text);
    // Line breaks only ever add text.
    if (with.size() < without.size())
        std::abort();
    (void)hasHTML(text);
    return 0;
}
