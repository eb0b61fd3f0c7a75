// Header only (templates), so no source of the same name.
// Array additions over QList. Equality is the element type's operator==.
#pragma once

#include "foundation/CollectionSupport.h"

#include <QList>
#include <optional>

// For each object of the collection that the list contains, the index of its first occurrence;
// sorted, each index once.
template <class T, class R>
QList<qsizetype> indexesOfObjects(const QList<T> &list, const R &objects)
{
    QList<qsizetype> out;
    for (const auto &o : objects) {
        const qsizetype i = list.indexOf(o);
        if (i >= 0 && !out.contains(i))
            out << i;
    }
    std::sort(out.begin(), out.end());
    return out;
}

template <class T>
std::optional<T> objectOrNullAtIndex(const QList<T> &list, qsizetype index)
{
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

// Without the first occurrence of the object.
template <class T>
QList<T> arrayByRemovingObject(const QList<T> &list, const T &object)
{
    const qsizetype i = list.indexOf(object);
    if (i < 0)
        return list;
    QList<T> out = list;
    out.removeAt(i);
    return out;
}

// Without the first occurrence of each object of the argument (later duplicates stay).
template <class T>
QList<T> arrayByRemovingObjectsFromArray(const QList<T> &list, const QList<T> &objects)
{
    QList<T> out = list;
    for (const T &o : objects) {
        const qsizetype i = out.indexOf(o);
        if (i >= 0)
            out.removeAt(i);
    }
    return out;
}

// The argument's elements that the list contains, in the argument's order.
template <class T>
QList<T> objectsInCommonWithArray(const QList<T> &list, const QList<T> &other)
{
    QList<T> out;
    for (const T &o : other)
        if (list.contains(o))
            out << o;
    return out;
}

// The list followed by the argument's elements it does not contain (duplicates within the
// argument all added).
template <class T>
QList<T> arrayByAddingUniqueObjectsFromArray(const QList<T> &list, const QList<T> &other)
{
    if (other.isEmpty())
        return list;
    QList<T> out = list;
    for (const T &o : other)
        if (!list.contains(o))
            out << o;
    return out;
}

template <class T>
QList<T> arrayByInsertingInitialItem(const QList<T> &list, const T &object)
{
    QList<T> out;
    out.reserve(list.size() + 1);
    out << object;
    out << list;
    return out;
}

template <class T, class S>
bool containsAnyObjectInSet(const QList<T> &list, const S &set)
{
    for (const T &e : list)
        if (set.contains(e))
            return true;
    return false;
}

template <class T>
bool containsDuplicateOccurrencesOfObject(const QList<T> &list, const T &object)
{
    const qsizetype first = list.indexOf(object);
    if (first < 0 || first == list.size() - 1)
        return false;
    return list.indexOf(object, first + 1) >= 0;
}

template <class T, class M>
qsizetype indexOfManagedObject(const QList<T> &list, const M &object)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (km::coll::isObjectIDEqualTo(list[i], object))
            return i;
    return -1;
}

// Greedy pairing of an array with a set under test(array element, set member).
template <class T, class S, class Test>
bool hasSameObjectsAsSetCompareUsingTest(const QList<T> &list, const S &set, Test test)
{
    if (list.size() != qsizetype(std::size(set)))
        return false;
    QList<bool> paired(list.size(), false);
    for (const auto &m : set) {
        bool found = false;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!paired[i] && test(list[i], m)) {
                paired[i] = true;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// NSMutableArray additions.

// Removes the element at from and inserts it at to (counted after the removal).
template <class T>
void moveObjectFromIndexToIndex(QList<T> &list, qsizetype from, qsizetype to)
{
    if (from == to || from < 0 || from >= list.size() || to < 0 || to >= list.size())
        return;
    T e = list.takeAt(from);
    list.insert(to, std::move(e));
}

// Appends the argument's elements the list did not contain before the call.
template <class T>
void addUniqueObjectsFromArray(QList<T> &list, const QList<T> &other)
{
    if (other.isEmpty())
        return;
    const QList<T> before = list;
    for (const T &o : other)
        if (!before.contains(o))
            list << o;
}

template <class T>
void addObjectIfUnique(QList<T> &list, const T &object)
{
    if (!list.contains(object))
        list << object;
}

template <class T, class M>
void removeManagedObject(QList<T> &list, const M &object)
{
    const qsizetype i = indexOfManagedObject(list, object);
    if (i >= 0)
        list.removeAt(i);
}

// Removes every element equal to an element the test rejects.
template <class T, class Test>
void filterArray(QList<T> &list, Test test)
{
    QList<T> rejected;
    for (const T &e : list)
        if (!test(e))
            rejected << e;
    for (const T &r : rejected)
        list.removeAll(r);
}
