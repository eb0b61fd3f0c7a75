/*
 * Checks that index sets stay sorted and free of duplicates through adding, removing, building
 * from ranges, copying and enumerating. Whole index lists are compared, so order is tested along
 * with content.
 */
#include "intermediary/BXIndexSet.h"

#include <gtest/gtest.h>

namespace {

TEST(BXIndexSetTest, MutationsKeepOrderWithoutDuplicates)
{
    struct Case {
        const char *name;
        QList<qint64> added;
        QList<qint64> removed;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {"repeat and unsorted", {5, 3, 5, 9}, {}, {3, 5, 9}},
        {"remove present and absent", {1, 2, 3}, {2, 7}, {1, 3}},
        {"empty", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BXMutableIndexSet set;
        for (qint64 i : c.added)
            set.addIndex(i);
        for (qint64 i : c.removed)
            set.removeIndex(i);
        EXPECT_EQ(set.indexes(), c.expected);
        // An empty set answers 0 at both ends, just like a set holding only index 0, so the count
        // is needed to tell them apart.
        EXPECT_EQ(set.firstIndex(), c.expected.isEmpty() ? 0 : c.expected.first());
        EXPECT_EQ(set.lastIndex(), c.expected.isEmpty() ? 0 : c.expected.last());
    }
}

TEST(BXIndexSetTest, RangesAndCopies)
{
    EXPECT_EQ(BXIndexSet::initWithIndexesInRangeFromIndex(4, 4).indexes(), QList<qint64>{4});
    EXPECT_EQ(BXIndexSet::initWithIndexesInRangeFromIndex(5, 4).count(), 0);
    EXPECT_EQ(BXIndexSet::indexSetWithIndexesInRange(2, 3).indexes(), (QList<qint64>{2, 3, 4}));
    // Starting at the largest unsigned 64-bit value, a length of 2 would overflow; the result is
    // an empty set.
    EXPECT_EQ(BXIndexSet::indexSetWithIndexesInRange(~quint64(0), 2).count(), 0);

    BXMutableIndexSet a, b;
    a.addIndexesInRange(1, 3);
    b.addIndex(3);
    b.addIndex(1);
    b.addIndex(2);
    EXPECT_TRUE(a.isEqualToIndexSet(b));

    const BXIndexSet frozen = a.copy();
    a.addIndex(10);
    EXPECT_EQ(frozen.indexes(), (QList<qint64>{1, 2, 3}));
    a.removeIndexes(frozen);
    EXPECT_EQ(a.indexes(), QList<qint64>{10});

    QList<qint64> seen;
    // Setting the flag ends the walk after the current index, so 2 is seen and 3 is not.
    frozen.enumerateIndexesUsingBlock([&seen](qint64 i, bool *stop) {
        seen.append(i);
        *stop = i == 2;
    });
    EXPECT_EQ(seen, (QList<qint64>{1, 2}));
}

} // namespace
