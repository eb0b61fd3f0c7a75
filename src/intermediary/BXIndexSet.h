// A small sorted set of integer indexes (day numbers and day positions of a date range). Every
// insertion re-sorts and membership is linear: meant for a few dozen values, not for large sets.
#pragma once

#include <QList>
#include <functional>
#include <memory>

class BXIndexSet {
public:
    BXIndexSet() = default;
    explicit BXIndexSet(qint64 index) : m_implementation{index} {}
    virtual ~BXIndexSet() = default;

    static BXIndexSet indexSet() { return {}; }
    static BXIndexSet indexSetWithIndex(qint64 index) { return BXIndexSet(index); }
    // location .. location + length - 1; empty for length 0 or a range past the largest value.
    static BXIndexSet indexSetWithIndexesInRange(quint64 location, quint64 length);
    static BXIndexSet initWithIndexesInRangeFromIndex(qint64 first, qint64 last);

    qsizetype count() const { return m_implementation.size(); }
    // 0 for an empty set.
    qint64 firstIndex() const { return m_implementation.isEmpty() ? 0 : m_implementation.first(); }
    qint64 lastIndex() const { return m_implementation.isEmpty() ? 0 : m_implementation.last(); }
    bool containsIndex(qint64 index) const { return m_implementation.contains(index); }
    bool isEqualToIndexSet(const BXIndexSet &other) const { return m_implementation == other.m_implementation; }
    // The block may set its flag to end the enumeration.
    void enumerateIndexesUsingBlock(const std::function<void(qint64, bool *)> &block) const;
    QList<qint64> indexes() const { return m_implementation; }

    BXIndexSet copy() const { return BXIndexSet(m_implementation); }

protected:
    explicit BXIndexSet(QList<qint64> values) : m_implementation(std::move(values)) {}
    QList<qint64> m_implementation; // ascending, no duplicates
};

class BXMutableIndexSet : public BXIndexSet {
public:
    BXMutableIndexSet() = default;
    explicit BXMutableIndexSet(const BXIndexSet &other) : BXIndexSet(other.indexes()) {}

    void addIndex(qint64 index);
    void removeIndex(qint64 index);
    void addIndexesInRange(quint64 location, quint64 length);
    void removeIndexesInRange(quint64 location, quint64 length);
    void addIndexes(const BXIndexSet &other);
    void removeIndexes(const BXIndexSet &other);
    void removeAllIndexes() { m_implementation.clear(); }

private:
    void _sort();
    static bool rangeIsUsable(quint64 location, quint64 length);
};
