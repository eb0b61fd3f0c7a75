// Access to a snapshot's properties by name, for snapshot predicates and dictionary creation. Each
// class lists its properties once; a name no class lists is unknown.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class BXIntermediaryObject;

struct BXProperty {
    QString name;
    std::function<QVariant(const BXIntermediaryObject &)> get;
    // Null for a read-only property.
    std::function<void(BXIntermediaryObject &, const QVariant &)> set;
};

using BXPropertyTable = QList<BXProperty>;

// A property of class T read (and written, when a setter is given) through member functions.
template <class T, class Get>
BXProperty bxProperty(const char *name, Get get)
{
    return {QString::fromLatin1(name),
            [get](const BXIntermediaryObject &o) { return QVariant::fromValue((static_cast<const T &>(o).*get)()); },
            {}};
}

template <class V, class T, class Get, class Set>
BXProperty bxProperty(const char *name, Get get, Set set)
{
    BXProperty p = bxProperty<T>(name, get);
    p.set = [set](BXIntermediaryObject &o, const QVariant &v) { (static_cast<T &>(o).*set)(v.value<V>()); };
    return p;
}
