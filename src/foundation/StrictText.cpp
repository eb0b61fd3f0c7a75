#include "foundation/StrictText.h"

namespace km::text {

std::optional<QByteArray> encode(const QString &text, QStringConverter::Encoding encoding)
{
    if (encoding == QStringConverter::Latin1) {
        // Qt's Latin-1 encoder writes '?' for characters it cannot express and reports no error.
        for (QChar c : text)
            if (c.unicode() > 0xFF)
                return std::nullopt;
        return text.toLatin1();
    }
    QStringEncoder enc(encoding, QStringConverter::Flag::Stateless);
    QByteArray out = enc.encode(text);
    if (enc.hasError())
        return std::nullopt;
    if (out.isNull())
        out = QByteArray("");
    return out;
}

std::optional<QString> decode(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder dec(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString out = dec.decode(bytes);
    if (dec.hasError())
        return std::nullopt;
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

std::optional<QByteArray> utf8(const QString &text)
{
    return encode(text, QStringConverter::Utf8);
}

std::optional<QString> fromUtf8(const QByteArray &bytes)
{
    return decode(bytes, QStringConverter::Utf8);
}

QString nonNull(QString text)
{
    if (text.isNull())
        text = QString(QLatin1String(""));
    return text;
}

} // namespace km::text
