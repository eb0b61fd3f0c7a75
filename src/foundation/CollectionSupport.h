// Header only (templates), so no source of the same name.
// What the collection helpers need of their elements: equality, a description text, the identity
// of managed objects and a key-value read. Store objects (pointers to classes with objectID() and
// value(key)) and plain values (QString, numbers, QVariant, QVariantMap) work as they are.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <concepts>
#include <memory>
#include <type_traits>

namespace km::coll {

template <class T>
concept HasObjectID = requires(const T &t) { t->objectID(); };

// Two elements are the same managed object when both are (non-null) objects with equal object IDs.
template <class A, class B>
bool isObjectIDEqualTo(const A &a, const B &b)
{
    if constexpr (HasObjectID<A> && HasObjectID<B>) {
        if (!a || !b)
            return false;
        return a->objectID() == b->objectID();
    } else {
        return false;
    }
}

template <class T>
concept HasDescriptionMember = requires(const T &t) {
    { t.description() } -> std::convertible_to<QString>;
};
template <class T>
concept HasDescriptionPointer = requires(const T &t) {
    { t->description() } -> std::convertible_to<QString>;
};

// The text that stands for an element when members are joined.
template <class T>
QString description(const T &v)
{
    if constexpr (std::is_convertible_v<T, QString>)
        return QString(v);
    else if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("1") : QStringLiteral("0");
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(v);
    else if constexpr (std::is_same_v<T, QVariant>)
        return v.toString();
    else if constexpr (HasDescriptionMember<T>)
        return v.description();
    else if constexpr (HasDescriptionPointer<T>)
        return v ? QString(v->description()) : QStringLiteral("(null)");
    else
        static_assert(sizeof(T) == 0, "no description for this element type");
}

template <class T>
concept HasValueForKey = requires(const T &t, const QString &k) {
    { t->value(k) } -> std::convertible_to<QVariant>;
};

// One key looked up on an element (no dotted path); an invalid QVariant when absent.
template <class T>
QVariant valueForKey(const T &e, const QString &key)
{
    if constexpr (std::is_same_v<T, QVariantMap>)
        return e.value(key);
    else if constexpr (std::is_same_v<T, QVariant>)
        return e.toMap().value(key);
    else if constexpr (HasValueForKey<T>)
        return e ? QVariant(e->value(key)) : QVariant();
    else
        static_assert(sizeof(T) == 0, "no key-value read for this element type");
}

} // namespace km::coll
