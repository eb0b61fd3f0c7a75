// Keeps stored bytes as they are (the alarm records' scheduled notification until the alarm
// subsystem gives it a form of its own), or text as ASCII bytes.
#pragma once

#include "platform/objectstore/ValueTransformer.h"

class BytesValueTransformer : public km::ostore::ValueTransformer {
public:
    enum class Form { Bytes, AsciiText };
    explicit BytesValueTransformer(Form form = Form::Bytes) : m_form(form) {}

    std::optional<QByteArray> transform(const QVariant &value) const override;
    QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const override;

private:
    Form m_form;
};
