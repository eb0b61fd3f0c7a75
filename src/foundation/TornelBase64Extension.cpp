#include "foundation/TornelBase64Extension.h"
#include "foundation/Base64.h"

namespace {

bool isStandardSymbol(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

} // namespace

std::optional<QByteArray> initDataKMWithBase64String(const QString &text)
{
    const qsizetype len = text.size();
    if (len % 4 != 0)
        return std::nullopt;
    if (len == 0)
        return QByteArray("");
    qsizetype pad = 0;
    while (pad < len && text.at(len - 1 - pad) == QLatin1Char('='))
        ++pad;
    if (pad > 2)
        return std::nullopt;
    const qsizetype symbols = len - pad;
    for (qsizetype i = 0; i < symbols; ++i)
        if (!isStandardSymbol(text.at(i).unicode()))
            return std::nullopt;
    return base64DecodeString(text);
}

QString km_base64EncodedString(const QByteArray &data)
{
    return *base64EncodeData(data);
}
