/*
 * Encodes bytes as base32 by computing each symbol directly from its bit position, with length
 * helpers that size the buffer and the padding. Large data is encoded slice by slice into one
 * buffer.
 */
#include "foundation/ZOCrypt.h"

#include <cstdint>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int64_t unpadded(int64_t n)
{
    // Adding 4 rounds the division up: 1 byte gives 12 / 5 = 2 symbols.
    return (8 * n + 4) / 5;
}

int64_t padding(int64_t n)
{
    const int64_t r = n % 5;
    // Fills the last group to 8 symbols: for r = 1, (40 - 8) / 5 = 6.
    return r == 0 ? 0 : (40 - 8 * r) / 5;
}
} // namespace

int base32UnpaddedLength(int n)
{
    return static_cast<int>(unpadded(n));
}

int base32PaddingLength(int n)
{
    return static_cast<int>(padding(n));
}

int base32EncodedLength(int n)
{
    return static_cast<int>(unpadded(n) + padding(n));
}

void base32EncodeBytes(char *out, int outLength, const unsigned char *bytes, int n)
{
    if (!out || outLength <= 0)
        return;
    // Without input there are no symbols, and the whole buffer becomes "=".
    const int64_t symbols = n > 0 && bytes ? unpadded(n) : 0;
    int64_t i = 0;
    for (; i < symbols && i < outLength; ++i) {
        // Bits [5i, 5i + 5) of the input, most significant first.
        const int64_t bit = 5 * i;
        const int64_t byte = bit / 8;
        const int shift = static_cast<int>(bit % 8);
        // Two bytes side by side hold any 5-bit group; past the end the low byte stays zero. The
        // single byte 0xFF gives 31 and 28, so "74" before the padding.
        unsigned window = static_cast<unsigned>(bytes[byte]) << 8;
        if (byte + 1 < n)
            window |= bytes[byte + 1];
        const unsigned v = (window >> (11 - shift)) & 0x1F;
        out[i] = kAlphabet[v];
    }
    for (; i < outLength; ++i)
        out[i] = '=';
}

QString base32(const QByteArray &data)
{
    const qsizetype n = data.size();
    if (n == 0)
        return QString(QLatin1String(""));
    const int64_t total = unpadded(n) + padding(n);
    QByteArray buf(static_cast<qsizetype>(total), '\0');
    // The count functions are int; the encoder itself takes the data in slices of 5 bytes.
    constexpr qsizetype kSlice = 5 * (1 << 20);
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    qsizetype done = 0;
    char *out = buf.data();
    while (done < n) {
        const qsizetype take = std::min(kSlice, n - done);
        const int len = static_cast<int>(unpadded(take) + padding(take));
        base32EncodeBytes(out, len, in + done, static_cast<int>(take));
        out += len;
        done += take;
    }
    return QString::fromLatin1(buf);
}
