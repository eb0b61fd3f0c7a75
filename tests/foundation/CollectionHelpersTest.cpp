/*
 * Checks the list, set, dictionary, exception and timing helpers by calling them on small literal
 * inputs and comparing results. Item and its two subclasses supply objects with an ID, key values
 * and a class chain for the cases that match by identity, class or key path. The cases share no
 * state among themselves, but the timing case installs a process-wide line sink that captures its
 * locals, so it has to remove that sink before it ends.
 */
#include "foundation/CommonHelpers.h"
#include "foundation/ExceptionTrap.h"
#include "foundation/NSDictionaryExtensions.h"
#include "foundation/TWTiming.h"
#include "foundation/TornelBlockAdditions.h"
#include "foundation/TornelExtensions.h"
#include "foundation/TornelNSArrayAdditions.h"
#include "foundation/TornelNSSetAdditions.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A stand-in for store objects: an object ID and key-value reads.
struct Item {
    Item(int id, QVariantMap values = {}) : m_id(id), m_values(std::move(values)) {}
    // A virtual member makes Item polymorphic, which a run-time class test through a pointer to
    // Item needs; the lists below hold Task and Project objects as Item pointers.
    virtual ~Item() = default;
    int objectID() const { return m_id; }
    // A missing key gives an invalid QVariant, which is how an Item without "due" looks to the
    // key-path union.
    QVariant value(const QString &key) const { return m_values.value(key); }
    QString description() const { return u"item%1"_s.arg(m_id); }
    int m_id;
    QVariantMap m_values;
};
struct Task : Item {
    using Item::Item;
};
// The third level separates the two class tests: a Project is a kind of Task but not exactly a
// Task.
struct Project : Task {
    using Task::Task;
};

using QL = QList<QString>;

} // namespace

TEST(TornelNSArrayAdditions, ListOperations)
{
    const QL abA{"A", "B", "A"};
    // One listed "A" takes away only the first "A", so the later one stays behind "B".
    EXPECT_EQ(arrayByRemovingObjectsFromArray(abA, QL{"A"}), (QL{"B", "A"}));
    EXPECT_EQ(arrayByRemovingObject(abA, u"A"_s), (QL{"B", "A"}));
    EXPECT_EQ(arrayByRemovingObject(abA, u"X"_s), abA);
    // The result follows the order of the second list: "C" comes before "A", and "X" drops out
    // because the first list lacks it.
    EXPECT_EQ(objectsInCommonWithArray(QL{"A", "B", "C"}, QL{"C", "X", "A"}), (QL{"C", "A"}));
    // Uniqueness is judged against the receiving list as it was before the call. "B" is absent
    // from {"A"} both times it comes up, so it is added twice.
    EXPECT_EQ(arrayByAddingUniqueObjectsFromArray(QL{"A"}, QL{"B", "A", "B"}), (QL{"A", "B", "B"}));
    EXPECT_EQ(arrayByInsertingInitialItem(QL{"B"}, u"A"_s), (QL{"A", "B"}));
    // The result is a set of positions: "A" gives 0, "B" gives 1, "Z" gives nothing, and the
    // second "A" gives 0 again, which is not repeated.
    EXPECT_EQ(indexesOfObjects(abA, QL{"A", "B", "Z", "A"}), (QList<qsizetype>{0, 1}));
    EXPECT_EQ(objectOrNullAtIndex(abA, 2), u"A"_s);
    // Index 3 equals the size, one past the last element, and gives nullopt instead of an
    // out-of-range read.
    EXPECT_EQ(objectOrNullAtIndex(abA, 3), std::nullopt);
    EXPECT_TRUE(containsAnyObjectInSet(abA, QSet<QString>{"B"}));
    EXPECT_FALSE(containsAnyObjectInSet(abA, QSet<QString>{}));
    EXPECT_TRUE(containsDuplicateOccurrencesOfObject(abA, u"A"_s));
    EXPECT_FALSE(containsDuplicateOccurrencesOfObject(QL{"A", "B"}, u"B"_s));
    EXPECT_FALSE(containsDuplicateOccurrencesOfObject(QL{"A", "B"}, u"Z"_s));

    QL m{"A", "B", "C"};
    // The target index counts after the element is taken out: removing "A" leaves {"B", "C"}, and
    // inserting at 2 puts it last.
    moveObjectFromIndexToIndex(m, 0, 2);
    EXPECT_EQ(m, (QL{"B", "C", "A"}));
    moveObjectFromIndexToIndex(m, 1, 1);
    EXPECT_EQ(m, (QL{"B", "C", "A"}));
    // The in-place form keeps the rule of the copying one: "A" is already there and is skipped,
    // while both "D"s are added.
    addUniqueObjectsFromArray(m, QL{"D", "A", "D"});
    EXPECT_EQ(m, (QL{"B", "C", "A", "D", "D"}));
    addObjectIfUnique(m, u"B"_s);
    EXPECT_EQ(m.size(), 5);

    // filterArray removes every element equal to a rejected one, even ones the test accepted.
    QList<std::shared_ptr<int>> ptrs;
    auto one = std::make_shared<int>(1);
    ptrs << one << std::make_shared<int>(2) << one;
    int calls = 0;
    // The test refuses just its first call, which sees the pointer at index 0. The same pointer at
    // index 2 is accepted, yet goes too, leaving the element that holds 2.
    filterArray(ptrs, [&](const std::shared_ptr<int> &) { return ++calls != 1; });
    EXPECT_EQ(ptrs.size(), 1);
    EXPECT_EQ(*ptrs[0], 2);
}

TEST(TornelNSArrayAdditions, ManagedObjectsAndPairing)
{
    auto a = std::make_shared<Item>(1);
    auto a2 = std::make_shared<Item>(1); // the same object ID, another instance
    auto b = std::make_shared<Item>(2);
    QList<std::shared_ptr<Item>> list{b, a};
    // The list holds a, not a2, so this match can only come from the object ID.
    EXPECT_TRUE(containsManagedObject(list, a2));
    EXPECT_EQ(indexOfManagedObject(list, a2), 1);
    EXPECT_EQ(indexOfManagedObject(list, std::make_shared<Item>(3)), -1);
    EXPECT_FALSE(containsManagedObject(list, std::shared_ptr<Item>()));
    EXPECT_TRUE(containsManagedObjectWithID(list, 2));
    removeManagedObject(list, a2);
    EXPECT_EQ(list.size(), 1);

    const QList<int> arr{1, 2, 3};
    int calls = 0;
    auto same = [&](int x, int y) { ++calls; return x == y; };
    EXPECT_FALSE(hasSameObjectsAsSetCompareUsingTest(arr, QList<int>{1, 2}, same));
    // Lists of different length are told apart before the test is called at all.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(hasSameObjectsAsSetCompareUsingTest(arr, QList<int>{3, 1, 2}, same));
    EXPECT_TRUE(hasSameObjectsAsSetCompareUsingTest(QList<int>{}, QList<int>{}, same));
    EXPECT_TRUE(isEqualToSetCompareUsingTest(QList<int>{1, 2}, QList<int>{2, 1}, same));
    // A partner is used up once matched: the first 1 takes the 1, and the second 1 is left with 2.
    EXPECT_FALSE(isEqualToSetCompareUsingTest(QList<int>{1, 1}, QList<int>{1, 2}, same));
    // Greedy: 1 takes the first partner the test accepts, so a later member may find none.
    auto atMost = [](int x, int y) { return x <= y; };
    // 1 <= 2 holds, so 1 takes the 2 that comes first; then 2 <= 1 fails. With the partners in the
    // order 1, 2 the same test pairs them up.
    EXPECT_FALSE(isEqualToSetCompareUsingTest(QList<int>{1, 2}, QList<int>{2, 1}, atMost));
    EXPECT_TRUE(isEqualToSetCompareUsingTest(QList<int>{1, 2}, QList<int>{1, 2}, atMost));
}

TEST(TornelNSSetAdditions, JoinsClassesAndKeyValues)
{
    EXPECT_EQ(objectsJoinedByString(QList<int>{}, u", "_s), u""_s);
    EXPECT_EQ(objectsJoinedByString(QL{"a", "b", "c"}, u", "_s), u"a, b, c"_s);
    QList<std::shared_ptr<Item>> items{std::make_shared<Task>(1), std::make_shared<Project>(2), std::make_shared<Item>(3)};
    EXPECT_EQ(objectsJoinedByString(items, u"|"_s), u"item1|item2|item3"_s);
    EXPECT_TRUE(containsKindOfClass<Task>(items));
    EXPECT_TRUE(containsMemberOfClass<Project>(items));
    // The Task and the Project pass here, while the exact filter below keeps only the Task.
    EXPECT_EQ(filterByClass<Task>(items).size(), 2);
    EXPECT_EQ(filterByExactClass<Task>(items).size(), 1);
    EXPECT_EQ(filter(QList<int>{1, 2, 3, 4}, [](int x) { return x % 2 == 0; }), (QList<int>{2, 4}));

    const QVariant day = QVariant::fromValue(QUrl(u"x:1"_s));
    QList<std::shared_ptr<Item>> dated{std::make_shared<Item>(1, QVariantMap{{"due", day}}),
                                       std::make_shared<Item>(2, QVariantMap{{"due", day}}), std::make_shared<Item>(3)};
    // Two equal values collapse into one, and the third item, which has no "due", adds no entry.
    EXPECT_EQ(safeDistinctUnionOfValueForKeyPath(dated, u"due"_s), QVariantList{day});

    // Existing members keep their places and new ones follow in the order they come, so "a" is not
    // moved behind "c".
    EXPECT_EQ(orderedSetByAddingOrderedSet(QL{"a", "b"}, QL{"c", "a", "d"}), (QL{"a", "b", "c", "d"}));
}

TEST(NSDictionaryExtensions, CopiesTrimsAndArchives)
{
    const QVariantMap d{{"a", 1}, {"nested", QVariantMap{{"name", u"  x y \n"_s}, {"n", 3}}}};
    // An invalid QVariant as the value means removal of the key, and it happens in the returned
    // copy; d keeps its "a".
    const QVariantMap without = dictionaryByAddingObjectForKey(d, QVariant(), u"a"_s);
    EXPECT_FALSE(without.contains(u"a"_s));
    EXPECT_TRUE(d.contains(u"a"_s));
    EXPECT_EQ(dictionaryByAddingObjectForKey(d, 5, u"b"_s).value(u"b"_s), 5);
    // The path steps into the nested map, and trimming takes the outer spaces and the newline but
    // leaves the space between "x" and "y".
    EXPECT_EQ(trimmedValueForKeyPath(d, u"nested.name"_s), u"x y"_s);
    // The value found is a number, not text, so the result is null, as it is when the first step
    // of the path is missing.
    EXPECT_TRUE(trimmedValueForKeyPath(d, u"nested.n"_s).isNull());
    EXPECT_TRUE(trimmedValueForKeyPath(d, u"missing.name"_s).isNull());

    QVariantMap m;
    const QUrl uri(u"x-coredata://1234-ABCD/KMCalTask/p12"_s);
    setObjectIDForKey(m, uri, u"task"_s);
    // The object ID is stored as bytes, not as a QUrl, so reading it back has to go through
    // objectIDForKey.
    EXPECT_EQ(m.value(u"task"_s).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(objectIDForKey(m, u"task"_s).toUrl(), uri);
    EXPECT_FALSE(objectIDForKey(m, u"none"_s).isValid());
    m.insert(u"junk"_s, QByteArray("\xff\xff"));
    EXPECT_FALSE(objectIDForKey(m, u"junk"_s).isValid());
}

TEST(ExceptionTrap, OrderAndWhatIsCaught)
{
    QStringList steps;
    ExceptionTrap(
        [&] { steps << u"try"_s; throw std::runtime_error("boom"); },
        [&](const std::exception &e) { steps << u"catch %1"_s.arg(QString::fromLatin1(e.what())); },
        [&] { steps << u"finally"_s; });
    EXPECT_EQ(steps, (QStringList{"try", "catch boom", "finally"}));

    steps.clear();
    // Without a catch block a std::exception is still swallowed, and the finally block still runs.
    EXPECT_NO_THROW(ExceptionTrap([&] { throw std::logic_error("x"); }, nullptr, [&] { steps << u"finally"_s; }));
    EXPECT_EQ(steps, QStringList{"finally"});

    steps.clear();
    // An int is not a std::exception, so the catch block is passed over, the finally block runs,
    // and the 42 goes on to the caller.
    EXPECT_THROW(ExceptionTrap([] { throw 42; }, [&](const std::exception &) { steps << u"catch"_s; },
                               [&] { steps << u"finally"_s; }),
                 int);
    EXPECT_EQ(steps, QStringList{"finally"});
}

TEST(TWTiming, LinesAndKeys)
{
    QStringList lines;
    std::mutex m;
    // The asynchronous block may report from another thread, so the sink and the polling loop
    // below take the same mutex around lines.
    TWTiming::setLineSink([&](const QString &l) { std::lock_guard g(m); lines << l; });
    TWTiming::synchronouslyRunCodeNamedWithBlock(u"work"_s, [] {});
    TWTiming::synchronouslyRunBlock([] {});
    TWTiming::beginTimingForKey(u"k"_s);
    TWTiming::endTimingForKey(u"k"_s);
    TWTiming::endTimingForKey(u"never"_s);
    std::atomic<bool> ran = false;
    TWTiming::asynchronouslyRunBlock([&] { ran = true; });
    QElapsedTimer t;
    t.start();
    // Five lines are due, the last from the asynchronous block. The limit of 60 seconds turns a
    // lost line into a failed size check instead of a hang.
    while (t.elapsed() < 60000) {
        {
            std::lock_guard g(m);
            if (lines.size() == 5)
                break;
        }
        QThread::msleep(5);
    }
    // The sink refers to lines and m on this stack frame, so it is removed before they go out of
    // scope.
    TWTiming::setLineSink(nullptr);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(lines[0].startsWith(u"(TWTiming) => 'work' took "_s));
    EXPECT_TRUE(lines[1].startsWith(u"[TWTiming synchronouslyRunBlock:] took "_s));
    EXPECT_TRUE(lines[2].startsWith(u"(TWTiming) => 'k' took "_s));
    // A key never begun counts from the reference date: more than 20 years of seconds.
    const double since = lines[3].section(u' ', 4, 4).toDouble();
    EXPECT_GT(since, 20.0 * 365 * 86400);
    EXPECT_TRUE(lines[4].startsWith(u"[TWTiming asynchronouslyRunBlock:] took "_s));
}
