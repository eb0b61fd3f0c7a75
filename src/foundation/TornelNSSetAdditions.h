// Header only (templates), so no source of the same name.
// Set additions, over any range of elements (QSet, QList used as an insertion-ordered set, ...).
// The enumeration order of the range decides the pairing order and the join order.
#pragma once

#include "foundation/CollectionSupport.h"

#include <QList>
#include <QVariantList>
#include <typeinfo>

template <class R, class M>
bool containsManagedObject(const R &members, const M &object)
{
    for (const auto &m : members)
        if (km::coll::isObjectIDEqualTo(m, object))
            return true;
    return false;
}

template <class R, class ID>
bool containsManagedObjectWithID(const R &members, const ID &objectID)
{
    for (const auto &m : members)
        if (m && m->objectID() == objectID)
            return true;
    return false;
}

// The descriptions of the members with the separator between two of them.
template <class R>
QString objectsJoinedByString(const R &members, const QString &separator)
{
    QString out(QLatin1String(""));
    bool first = true;
    for (const auto &m : members) {
        if (!first)
            out += separator;
        out += km::coll::description(m);
        first = false;
    }
    return out;
}

// One-to-one greedy pairing under test(receiver's member, other's member), no backtracking.
template <class R1, class R2, class Test>
bool isEqualToSetCompareUsingTest(const R1 &members, const R2 &other, Test test)
{
    if (qsizetype(std::size(members)) != qsizetype(std::size(other)))
        return false;
    QList<typename R2::value_type> work(other.begin(), other.end());
    for (const auto &m : members) {
        bool paired = false;
        for (qsizetype i = 0; i < work.size(); ++i) {
            if (test(m, work[i])) {
                work.removeAt(i);
                paired = true;
                break;
            }
        }
        if (!paired)
            return false;
    }
    return true;
}

// Whether some member is an instance of C or of a subclass (members are pointers).
template <class C, class R>
bool containsKindOfClass(const R &members)
{
    for (const auto &m : members)
        if (m && dynamic_cast<const C *>(&*m))
            return true;
    return false;
}

// Whether some member is an instance of exactly C.
template <class C, class R>
bool containsMemberOfClass(const R &members)
{
    for (const auto &m : members)
        if (m && typeid(*m) == typeid(C))
            return true;
    return false;
}

// The distinct values the members give for one key (absent values skipped), in first-seen order.
template <class R>
QVariantList safeDistinctUnionOfValueForKeyPath(const R &members, const QString &key)
{
    QVariantList out;
    for (const auto &m : members) {
        const QVariant v = km::coll::valueForKey(m, key);
        if (!v.isValid() || v.isNull())
            continue;
        if (!out.contains(v))
            out << v;
    }
    return out;
}
