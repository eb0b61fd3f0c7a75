// Arbitrary text through the strict (OpenSSL filter) and lenient base64 decoders. What a decoder
// yields, encoded again, decodes back to the same bytes.
#include "foundation/Base64.h"
#include "foundation/YVCrypt.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool lines : {true, false}) {
        const auto strict = decodeBase64WithNewlines(text, lines);
        if (strict && decodeBase64WithNewlines(*base64EncodeData(*strict), false) != strict)
            abort();
    }
    (void)base64Decode(text);
    (void)base64DecodeWithBreaks(text, true);
    const auto lenient = base64DecodeString(text);
    if (lenient && base64DecodeString(*base64EncodeData(*lenient)) != lenient)
        abort();
    const auto url = base64URLDecodeString(text);
    if (url && base64URLDecodeString(*base64URLEncodeData(*url)) != url)
        abort();
    return 0;
}
