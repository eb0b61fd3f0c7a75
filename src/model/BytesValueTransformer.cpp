#include "model/BytesValueTransformer.h"

std::optional<QByteArray> BytesValueTransformer::transform(const QVariant &value) const
{
    if (m_form == Form::AsciiText) {
        if (value.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        const QString text = value.toString();
        for (QChar ch : text)
            if (ch.unicode() > 0x7F)
                return std::nullopt;
        return text.toLatin1();
    }
    if (value.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    return value.toByteArray();
}

QVariant BytesValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    if (m_form == Form::AsciiText)
        return QString::fromLatin1(bytes);
    return bytes;
}
