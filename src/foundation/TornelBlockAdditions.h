// Header only (templates), so no source of the same name.
// Filters that return a new list in the receiver's order.
#pragma once

#include <QList>
#include <typeinfo>

template <class T, class Test>
QList<T> filter(const QList<T> &list, Test test)
{
    QList<T> out;
    for (const T &e : list)
        if (test(e))
            out << e;
    return out;
}

// The elements (pointers) that are instances of C or of a subclass.
template <class C, class T>
QList<T> filterByClass(const QList<T> &list)
{
    return filter(list, [](const T &e) { return e && dynamic_cast<const C *>(&*e); });
}

// The elements that are instances of exactly C.
template <class C, class T>
QList<T> filterByExactClass(const QList<T> &list)
{
    return filter(list, [](const T &e) { return e && typeid(*e) == typeid(C); });
}
