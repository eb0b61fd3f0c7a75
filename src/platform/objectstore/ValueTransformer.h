// Named value transformers for transformable attributes, and the default transformer.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace km::ostore {

class ValueTransformer {
public:
    virtual ~ValueTransformer();
    // Stored bytes of a value; nullopt when the value cannot be stored.
    virtual std::optional<QByteArray> transform(const QVariant &value) const = 0;
    // The value of stored bytes; an invalid QVariant when they cannot be read.
    // allowedClasses is the attribute's allow-list (for archive decoders).
    virtual QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const = 0;
};

// The default for transformables without a named transformer: the base kit's keyed archive. Decoding
// admits only the attribute's allow-list (the property-list classes when the model names none) and
// applies the coder's size and depth limits; a refused archive reads as nil.
class DefaultValueTransformer : public ValueTransformer {
public:
    std::optional<QByteArray> transform(const QVariant &value) const override;
    QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const override;
};

// Process-wide registry; register before the store opens. Thread-safe.
class ValueTransformerRegistry {
public:
    static void set(const QString &name, std::shared_ptr<ValueTransformer> transformer);
    static std::shared_ptr<ValueTransformer> get(const QString &name);
    // The transformer used where a model names none (DefaultValueTransformer unless replaced).
    static void setDefault(std::shared_ptr<ValueTransformer> transformer);
    static std::shared_ptr<ValueTransformer> defaultTransformer();
    static void reset();   // tests
};

// The classes of property-list values (strings, numbers, data, dates, arrays, dictionaries).
QStringList propertyListClasses();

// Property-list value <-> keyed archive (store metadata).
QByteArray encodePlistValue(const QVariant &value, bool *ok = nullptr);
// Invalid on malformed input, over the coder's limits, or holding anything but property-list values.
QVariant decodePlistValue(const QByteArray &bytes, bool *ok = nullptr);

} // namespace km::ostore
