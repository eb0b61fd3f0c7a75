/*
 * Links two properties with a small binding object that listens to both change signals and copies
 * a value across when either fires. The binding is a child of the first object, and the second
 * object keeps a list of such first objects in a dynamic property, so bindings can be found from
 * either end. Making a binding checks both properties, connects the signals and then copies the
 * second value to the first; removing one deletes the binding object, which also ends its
 * connections.
 */
#include "editors/PropertyBinding.h"

#include "foundation/NSAlertBlocks.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QWidget>

namespace km {
namespace {

class PropertyBinding : public QObject {
    Q_OBJECT
public:
    PropertyBinding(QObject *first, QMetaProperty firstProperty, QObject *second, QMetaProperty secondProperty,
                    BindingOptions options)
        : m_first(first), m_second(second), m_firstProperty(firstProperty), m_secondProperty(secondProperty),
          m_options(std::move(options))
    {
        setObjectName(QStringLiteral("km.binding"));
    }

    // A null property name matches on the object alone, which is how unbindAll() reaches all its
    // bindings.
    bool involves(QObject *object, const char *property) const
    {
        if (m_first == object && (!property || qstrcmp(m_firstProperty.name(), property) == 0))
            return true;
        return m_second == object && (!property || qstrcmp(m_secondProperty.name(), property) == 0);
    }

public slots:
    void firstChanged()
    {
        // Returns while a write of this binding is under way, or when either object is gone and
        // its guarded pointer has turned null.
        if (m_busy || !m_first || !m_second)
            return;
        QVariant value = m_firstProperty.read(m_first);
        if (m_options.toSecond)
            value = m_options.toSecond(value);
        // The validator sees the value after toSecond, in the form the second object would
        // receive. On refusal the first object keeps its value, so the two sides differ until one
        // of them changes again.
        if (m_options.validate) {
            if (const auto refusal = m_options.validate(value)) {
                AlertRequest request;
                auto *widget = qobject_cast<QWidget *>(m_first.data());
                // A first object that is not a widget gives no window to attach the alert to.
                request.window = widget ? widget->window() : nullptr;
                request.message = *refusal;
                request.buttons = {QStringLiteral("OK")};
                alertPrompter()->present(request, [](int) {});
                return;
            }
        }
        write(m_second, m_secondProperty, value);
    }
    // This direction has no validator: the second object's value reaches the first with just the
    // toFirst conversion.
    void secondChanged()
    {
        if (m_busy || !m_first || !m_second)
            return;
        QVariant value = m_secondProperty.read(m_second);
        if (m_options.toFirst)
            value = m_options.toFirst(value);
        write(m_first, m_firstProperty, value);
    }

private:
    void write(QObject *target, const QMetaProperty &property, const QVariant &value)
    {
        if (property.read(target) == value)
            return;
        // Setting the target usually fires its change signal at once, which calls the opposite
        // slot. The flag stops that call; without it a conversion that loses detail would
        // overwrite the value just copied from.
        m_busy = true;
        property.write(target, value);
        m_busy = false;
    }

    QPointer<QObject> m_first, m_second;
    QMetaProperty m_firstProperty, m_secondProperty;
    BindingOptions m_options;
    bool m_busy = false;
};

// A null object or an unknown name gives an invalid property, which bindTwoWay() refuses. Dynamic
// properties are not found this way, as the lookup goes through the meta-object.
QMetaProperty propertyOf(QObject *object, const char *name)
{
    const int index = object ? object->metaObject()->indexOfProperty(name) : -1;
    return index < 0 ? QMetaProperty() : object->metaObject()->property(index);
}

QList<PropertyBinding *> bindingsOf(QObject *object, const char *property)
{
    QList<PropertyBinding *> found;
    if (!object)
        return found;
    const auto collect = [&](QObject *holder) {
        // One first object can be listed several times, once for each binding made with it, so the
        // found list is checked for duplicates; a repeated pointer would be deleted twice by the
        // callers.
        for (auto *b : holder->findChildren<PropertyBinding *>(QString(), Qt::FindDirectChildrenOnly))
            if (b->involves(object, property) && !found.contains(b))
                found.append(b);
    };
    collect(object);
    // Bindings live under their first object; the second object's list is kept as a property.
    const auto holders = object->property("km.bindingHolders").value<QList<QPointer<QObject>>>();
    for (const auto &h : holders)
        if (h)
            collect(h);
    return found;
}

} // namespace

bool bindTwoWay(QObject *first, const char *firstProperty, QObject *second, const char *secondProperty,
                BindingOptions options)
{
    const QMetaProperty a = propertyOf(first, firstProperty);
    const QMetaProperty b = propertyOf(second, secondProperty);
    if (!a.isValid() || !b.isValid() || !a.hasNotifySignal() || !b.hasNotifySignal())
        return false;
    auto *binding = new PropertyBinding(first, a, second, b, std::move(options));
    binding->setParent(first);
    auto holders = second->property("km.bindingHolders").value<QList<QPointer<QObject>>>();
    holders.append(first);
    second->setProperty("km.bindingHolders", QVariant::fromValue(holders));
    const QMetaObject *mo = binding->metaObject();
    // The slots are looked up by their text signature, so renaming firstChanged() or
    // secondChanged() also means changing these strings.
    QObject::connect(first, a.notifySignal(), binding, mo->method(mo->indexOfSlot("firstChanged()")));
    QObject::connect(second, b.notifySignal(), binding, mo->method(mo->indexOfSlot("secondChanged()")));
    // The first object deletes the binding as its child; the second does not own it, so its
    // destruction has to be watched.
    QObject::connect(second, &QObject::destroyed, binding, &QObject::deleteLater);
    // The opening copy runs through the normal slot, so it is converted by toFirst and skipped
    // when both sides already agree.
    binding->secondChanged();
    return true;
}

void unbindAll(QObject *object)
{
    // The loop walks a separate list, so deleting a binding, which removes it from its parent's
    // children, does not disturb it.
    for (auto *b : bindingsOf(object, nullptr))
        delete b;
}

void unbind(QObject *object, const char *property)
{
    for (auto *b : bindingsOf(object, property))
        delete b;
}

} // namespace km

#include "PropertyBinding.moc"
