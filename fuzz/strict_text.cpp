// Arbitrary bytes through the strict text conversions: bytes accepted in an encoding encode back to
// the same bytes, and text accepted as UTF-8 has a UTF-8 form equal to the input.
#include "foundation/StrictText.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto text = km::text::fromUtf8(bytes)) {
        if (km::text::utf8(*text) != bytes)
            abort();
    }
    using E = QStringConverter::Encoding;
    for (const E e : {E::Utf8, E::Utf16LE, E::Utf16BE, E::Utf32LE, E::Utf32BE, E::Latin1}) {
        const auto text = km::text::decode(bytes, e);
        if (text && km::text::encode(*text, e) != bytes)
            abort();
    }
    // Raw UTF-16 units, unpaired surrogates included.
    const QString units(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    if (const auto u8 = km::text::utf8(units)) {
        if (km::text::fromUtf8(*u8) != units)
            abort();
    }
    for (const E e : {E::Latin1, E::Utf16LE, E::Utf32BE})
        if (const auto encoded = km::text::encode(units, e))
            if (km::text::decode(*encoded, e) != units)
                abort();
    return 0;
}
