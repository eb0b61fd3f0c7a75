// Two-way bindings between Q_PROPERTYs that have a NOTIFY signal. The first object takes the
// second's value when the binding is made; after that a change on either side is written to the
// other, through the optional transformers. An equality guard drops echoes: a side that already
// holds the value is not written. A validator refuses a value going to the second object: it
// stays unwritten, and the refusal text is shown as a sheet on the first object's window.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace km {

struct BindingOptions {
    // First → second, and second → first; identity when empty.
    std::function<QVariant(const QVariant &)> toSecond;
    std::function<QVariant(const QVariant &)> toFirst;
    // Given the value about to go to the second object; a returned text refuses it.
    std::function<std::optional<QString>(const QVariant &)> validate;
};

// Binds first.firstProperty and second.secondProperty both ways. Answers false (and binds
// nothing) when a property is missing or has no NOTIFY signal. The binding ends with either
// object, or with unbindAll().
bool bindTwoWay(QObject *first, const char *firstProperty, QObject *second, const char *secondProperty,
                BindingOptions options = {});
// Ends every binding in which object takes part.
void unbindAll(QObject *object);
// Ends the bindings of one property of object.
void unbind(QObject *object, const char *property);

} // namespace km
