/*
 * Converts a priority to bytes and back through priorityString and fromString, with plain ASCII as
 * the only form accepted in either direction.
 */
#include "model/KMCalFCPriorityTransformer.h"

#include "model/KMCalFCPriority.h"

std::optional<QByteArray> KMCalFCPriorityTransformer::transform(const QVariant &value) const
{
    const auto priority = KMCalFCPriority::fromValue(value);
    if (!priority)
        return std::nullopt;
    const QString text = priority->priorityString();
    for (QChar ch : text)
        if (ch.unicode() > 0x7F)
            return QByteArray("");
    // Each character is at most 0x7F here, so Latin-1 gives one byte for each and loses nothing.
    return text.toLatin1();
}

QVariant KMCalFCPriorityTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    if (bytes.isEmpty())
        return QVariant();
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F)
            return QVariant();
    return QVariant::fromValue(KMCalFCPriority::fromString(QString::fromLatin1(bytes)));
}
