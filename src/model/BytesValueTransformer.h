// Keeps stored bytes as they are (the alarm records' scheduled notification until the alarm
// subsystem gives it a form of its own).
#pragma once

#include "platform/objectstore/ValueTransformer.h"

class BytesValueTransformer : public km::ostore::ValueTransformer {
public:
    std::optional<QByteArray> transform(const QVariant &value) const override;
    QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const override;
};
