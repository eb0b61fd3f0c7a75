// Header only (templates), so no source of the same name.
// Ordered-set additions over QList used as an ordered set.
#pragma once

#include "foundation/CollectionSupport.h"

#include "foundation/TornelNSSetAdditions.h" // objectsJoinedByString serves ordered sets too

#include <QList>

// The receiver with the other's members that it lacks appended in the other's order.
template <class T>
QList<T> orderedSetByAddingOrderedSet(const QList<T> &members, const QList<T> &other)
{
    QList<T> out = members;
    for (const T &e : other)
        if (!out.contains(e))
            out << e;
    return out;
}
