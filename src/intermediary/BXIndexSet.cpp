/*
 * Keeps a sorted list of distinct integers and builds it from single values, ranges or other sets.
 * Range calls check for overflow first and then work index by index through addIndex and
 * removeIndex, so those two carry the rule that the list is ascending and free of duplicates.
 */
#include "intermediary/BXIndexSet.h"

#include <algorithm>
#include <limits>

BXIndexSet BXIndexSet::indexSetWithIndexesInRange(quint64 location, quint64 length)
{
    // Tested by subtraction, because location + length could itself wrap around. Location 5 with
    // length 3 passes and gives 5 to 7.
    if (length == 0 || location > std::numeric_limits<quint64>::max() - length)
        return {};
    return initWithIndexesInRangeFromIndex(qint64(location), qint64(location + length - 1));
}

BXIndexSet BXIndexSet::initWithIndexesInRangeFromIndex(qint64 first, qint64 last)
{
    QList<qint64> values;
    for (qint64 i = first; i <= last; ++i) {
        values.append(i);
        // Leaves before ++i would overflow the signed type. A last below first never enters the
        // loop and gives an empty set.
        if (i == std::numeric_limits<qint64>::max())
            break;
    }
    return BXIndexSet(std::move(values));
}

void BXIndexSet::enumerateIndexesUsingBlock(const std::function<void(qint64, bool *)> &block) const
{
    if (!block)
        return;
    // Iterates over a copy, so a block that changes the set does not disturb the loop.
    const QList<qint64> values = m_implementation;
    for (qint64 v : values) {
        bool stop = false;
        block(v, &stop);
        if (stop)
            return;
    }
}

bool BXMutableIndexSet::rangeIsUsable(quint64 location, quint64 length)
{
    return length != 0 && location <= std::numeric_limits<quint64>::max() - length;
}

void BXMutableIndexSet::_sort() { std::sort(m_implementation.begin(), m_implementation.end()); }

void BXMutableIndexSet::addIndex(qint64 index)
{
    if (m_implementation.contains(index))
        return;
    m_implementation.append(index);
    _sort();
}

void BXMutableIndexSet::removeIndex(qint64 index)
{
    m_implementation.removeAll(index);
    _sort();
}

void BXMutableIndexSet::addIndexesInRange(quint64 location, quint64 length)
{
    if (!rangeIsUsable(location, length))
        return;
    for (quint64 i = 0; i < length; ++i)
        addIndex(qint64(location + i));
}

void BXMutableIndexSet::removeIndexesInRange(quint64 location, quint64 length)
{
    if (!rangeIsUsable(location, length))
        return;
    for (quint64 i = 0; i < length; ++i)
        removeIndex(qint64(location + i));
}

void BXMutableIndexSet::addIndexes(const BXIndexSet &other)
{
    // indexes() returns a copy, so passing the set itself as other works.
    for (qint64 v : other.indexes())
        addIndex(v);
}

void BXMutableIndexSet::removeIndexes(const BXIndexSet &other)
{
    for (qint64 v : other.indexes())
        removeIndex(v);
}
