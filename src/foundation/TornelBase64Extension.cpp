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
    // Length and ASCII are checked by the lenient decoder; strictness adds the alphabet and padding.
    qsizetype symbols = text.size();
    while (symbols > 0 && text.at(symbols - 1) == QLatin1Char('='))
        --symbols;
    if (text.size() - symbols > 2)
        return std::nullopt;
    for (qsizetype i = 0; i < symbols; ++i)
        if (!isStandardSymbol(text.at(i).unicode()))
            return std::nullopt;
    return base64DecodeString(text);
}

QString km_base64EncodedString(const QByteArray &data)
{
    return *base64EncodeData(data);
}
