// Fuzzes the zlib and gzip readers; whatever they accept must survive a round trip.
#include "foundation/Compression.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto &inflated : {gzipInflate(in), zlibInflate(in)}) {
        if (!inflated || inflated->size() > (64 << 20))
            continue;
        const auto again = gzipDeflate(*inflated);
        if (!again || gzipInflate(*again) != *inflated)
            std::abort();
    }
    return 0;
}
