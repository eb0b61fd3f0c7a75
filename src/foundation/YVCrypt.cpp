/*
 * Decodes Base64 to bytes, cuts them at the first zero byte and converts the rest from UTF-8.
 */
#include "foundation/YVCrypt.h"
#include "foundation/Base64.h"
#include "foundation/StrictText.h"

std::optional<QString> base64DecodeWithBreaks(const QString &text, bool withBreaks)
{
    std::optional<QByteArray> bytes = decodeBase64WithNewlines(text, withBreaks);
    if (!bytes)
        return std::nullopt;
    // Cut before the conversion, so bytes after the zero cannot make it fail.
    const qsizetype zero = bytes->indexOf('\0');
    if (zero >= 0)
        bytes->truncate(zero);
    return km::text::fromUtf8(*bytes);
}

std::optional<QString> base64Decode(const QString &text)
{
    return base64DecodeWithBreaks(text, false);
}
