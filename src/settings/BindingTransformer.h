// Named value transformers for bindings of controls to settings: one shared instance per name
// (the class name), converting a stored value to the control's value and, where allowed, back.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace km {

class BindingTransformer {
public:
    // The kind of value transformedValue gives.
    enum class ValueClass { Number, String, Date, Color };

    virtual ~BindingTransformer() = default;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual ValueClass transformedValueClass() const = 0;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual QVariant reverseTransformedValue(const QVariant &) const { return {}; }

    // The shared instance registered under name (made on first use), or nullptr.
    static std::shared_ptr<BindingTransformer> valueTransformerForName(const QString &name);
    // Registers how to make the transformer of a name (a later registration replaces it).
    static void registerValueTransformer(const QString &name, std::function<std::shared_ptr<BindingTransformer>()> make);
};

} // namespace km
