// Stores a KMCalFCPriority as the ASCII bytes of its text form. A value whose text is not ASCII
// (a letter such as "É") is stored as empty bytes, which read back as no value, so that the rest
// of the save goes through.
#pragma once

#include "platform/objectstore/ValueTransformer.h"

class KMCalFCPriorityTransformer : public km::ostore::ValueTransformer
{
public:
    std::optional<QByteArray> transform(const QVariant &value) const override;
    QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const override;
};
