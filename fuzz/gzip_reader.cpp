// Fuzzes the zlib and gzip readers; whatever they accept must survive a round trip.
#include "foundation/Compression.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace {

volatile unsigned g_blocks[4];

// zlib is a system library the fuzzer cannot see into, so stored, fixed and dynamic blocks look
// alike to it. This walks the blocks of the stream (zlib or gzip, as the readers take it), stopping
// at each block boundary to read the next block's type, and takes a branch of its own per type.
void noteBlockTypes(const QByteArray &in, int windowBits)
{
    z_stream s{};
    if (inflateInit2(&s, windowBits) != Z_OK)
        return;
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    s.avail_in = uInt(in.size());
    unsigned char out[16384];
    for (int step = 0; step < 256; ++step) {
        s.next_out = out;
        s.avail_out = sizeof out;
        const int r = inflate(&s, Z_BLOCK);
        if (r != Z_OK)
            break;
        if (!(s.data_type & 128) || (s.data_type & 64))
            continue; // inside a block, or after the last one
        const int unused = s.data_type & 7;
        if (unused + (s.avail_in ? 8 : 0) < 3)
            break;
        const unsigned bits = (unused ? unsigned(s.next_in[-1]) >> (8 - unused) : 0u)
            | (s.avail_in ? unsigned(s.next_in[0]) << unused : 0u);
        switch ((bits >> 1) & 3) {
        case 0:
            g_blocks[0] = g_blocks[0] + 1;
            break;
        case 1:
            g_blocks[1] = g_blocks[1] + 1;
            break;
        case 2:
            g_blocks[2] = g_blocks[2] + 1;
            break;
        default:
            g_blocks[3] = g_blocks[3] + 1;
            break;
        }
    }
    inflateEnd(&s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    noteBlockTypes(in, MAX_WBITS + 32);
    noteBlockTypes(in, MAX_WBITS);
    for (const auto &inflated : {gzipInflate(in), zlibInflate(in)}) {
        if (!inflated || inflated->size() > (64 << 20))
            continue;
        const auto again = gzipDeflate(*inflated);
        if (!again || gzipInflate(*again) != *inflated)
            std::abort();
    }
    return 0;
}
