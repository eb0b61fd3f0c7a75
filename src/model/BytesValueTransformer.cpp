/*
 * Passes byte arrays through unchanged in both directions, refusing a value of another type with
 * nullopt instead of converting it.
 */
#include "model/BytesValueTransformer.h"

std::optional<QByteArray> BytesValueTransformer::transform(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    return value.toByteArray();
}

QVariant BytesValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    return bytes;
}
