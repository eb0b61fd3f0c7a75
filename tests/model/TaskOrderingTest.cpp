// The task orderings on fuzzed task trees and on small cases, and the action and priority names.
#include "model/KMCalFCPriority.h"
#include "model/KMCalTask.h"
#include "model/KMTaskOrdering.h"
#include "model/KMTaskValueNames.h"
#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/ModelStoreTest.h"

#include <gtest/gtest.h>

#include <QSet>

#include <random>

using namespace km::ostore;
using km::Date;

namespace {

// The tests cross these tags with the orders below. A new tag is covered only once it is added
// here.
constexpr KMTaskOrderTag kAllTags[] = {
    KMTaskOrderTag::None,         KMTaskOrderTag::Descending,      KMTaskOrderTag::DescendingSkipSubtaskProcessing,
    KMTaskOrderTag::Parent,       KMTaskOrderTag::CompareDueDate,  KMTaskOrderTag::ComparePriority,
    KMTaskOrderTag::CompareStartDate, KMTaskOrderTag::NonNilContext,
};

// The names serve only the failure messages.
const std::pair<const char *, KMTaskOrder> kOrders[] = {
    {"title", compareTasksByTitle},
    {"priority", compareTasksByPriority},
    {"dueDate", compareTasksByDueDate},
    {"startDate", compareTasksByStartDate},
    {"dueDateDescendingOnly", compareTasksByDueDateDescendingOnly},
    {"completedDate", compareTasksByCompletedDate},
    {"sequence", compareTasksBySequence},
};

// These orders compare dictionaries of values instead of objects, and go through sortTaskRows.
const std::pair<const char *, KMTaskRowOrder> kRowOrders[] = {
    {"rowTitle", compareTaskRowsByTitle},
    {"rowPriority", compareTaskRowsByPriority},
    {"rowDueDate", compareTaskRowsByDueDate},
};

class TaskOrderingTest : public km::test::ModelStoreTest {
protected:
    // Without a parent the task is a root. The title is always set, even when it is null, so a
    // test that needs a task with no title set inserts it directly.
    ObjectRef<> task(const QString &title, ManagedObject *parent = nullptr)
    {
        ObjectRef<> t = insert(QStringLiteral("KMCalTask"));
        t->setValue(u"title", title);
        if (parent)
            t->setToOne(u"parentTask", parent);
        return t;
    }

    // A random forest: parents earlier in the list, few distinct keys so that ties are common.
    ObjectList fuzzedTree(std::mt19937 &rng, int count)
    {
        // Three of the titles differ only in case or accent, which forces ties that a later key
        // has to break. The null title stands last so that pick(4) can leave it out.
        const QString titles[] = {QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("\u00e1lpha"),
                                  QStringLiteral("beta"), QString()};
        const QString priorities[] = {QStringLiteral("A1"), QStringLiteral("A"), QStringLiteral("B2"), QString()};
        // The first three dates lie within one whole second, so an order that compares whole
        // seconds sees them as equal; the fourth is an hour later.
        const double dates[] = {800000000.0, 800000000.25, 800000000.75, 800003600.0};
        // Gives 0 to n - 1. n must not be 0, as the remainder would then be undefined.
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        ObjectList tasks;
        for (int i = 0; i < count; ++i) {
            // The i > 0 test has to come first: it makes the first task a root and keeps pick(0)
            // from being called. Parents come only from tasks already made, so no loop can arise.
            // About a third of the later tasks become roots.
            ManagedObject *parent = i > 0 && pick(3) ? tasks[pick(i)].get() : nullptr;
            ObjectRef<> t = task(titles[pick(5)], parent);
            // Draws the title again from the four non-null ones, except when it is null and
            // pick(2) gives 0. At most about one task in ten (1/5 times 1/2) therefore stays
            // untitled.
            if (!t->value(u"title").toString().isNull() || pick(2))
                t->setValue(u"title", titles[pick(4)]);
            // Only tasks with a parent get type 1, the type whose siblings are ordered by
            // sequence.
            if (parent && pick(2))
                t->setValue(u"typeInteger", qlonglong(1));
            if (pick(3))
                t->setValue(u"sequence", qlonglong(pick(3)));
            if (pick(3) == 0)
                t->setValue(u"completedDate", QVariant::fromValue(Date(dates[pick(4)])));
            if (pick(2))
                t->setValue(u"endDateInternal", QVariant::fromValue(Date(dates[pick(4)])));
            if (pick(2))
                t->setValue(u"startDateInternal", QVariant::fromValue(Date(dates[pick(4)])));
            // The null entry leaves FCPriority unset, so absent values are sorted too.
            if (const QString p = priorities[pick(4)]; !p.isNull())
                t->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(p)));
            t->setValue(u"flaggedInteger", qlonglong(pick(2)));
            t->setValue(u"priorityInteger", qlonglong(QList<int>{0, 1, 5, 10, 15}[pick(5)]));
            t->setValue(u"actionInteger", qlonglong(pick(11)));
            tasks.append(t);
        }
        // Until here parents stand before their children. Without the shuffle a sort that did
        // nothing would pass the check that ancestors come first.
        std::shuffle(tasks.begin(), tasks.end(), rng);
        return tasks;
    }

    // Builds the row form of a task. The parent is held as an ID, not as an object, and null
    // values are left out, so the row orders also meet missing keys. The start date is not copied,
    // as no row order here uses it.
    static QVariantMap rowOf(const ManagedObject *t)
    {
        QVariantMap row;
        row.insert(QStringLiteral("objectID"), QVariant::fromValue(t->objectID()));
        if (const ManagedObject *p = t->toOne(u"parentTask"))
            row.insert(QStringLiteral("parentTask"), QVariant::fromValue(p->objectID()));
        for (const char *key : {"title", "typeInteger", "sequence", "FCPriority", "flaggedInteger", "priorityInteger",
                                "actionInteger", "completedDate", "endDateInternal"}) {
            const QVariant v = t->value(QString::fromLatin1(key));
            if (v.isValid() && !v.isNull())
                row.insert(QString::fromLatin1(key), v);
        }
        return row;
    }

    static QList<ObjectID> idsOf(const ObjectList &tasks)
    {
        QList<ObjectID> ids;
        for (const auto &t : tasks)
            ids.append(t->objectID());
        return ids;
    }
};

TEST_F(TaskOrderingTest, FuzzedTreesSortToStablePermutationsWithParentsFirst)
{
    // The fixed seed repeats the same trees on every run with the same standard library.
    // std::shuffle may draw differently in another one, so a failing round number need not carry
    // over.
    std::mt19937 rng(20261227);
    for (int round = 0; round < 12; ++round) {
        const ObjectList input = fuzzedTree(rng, 40);
        // Comes before the IDs are collected, so that the IDs compared below, and those the rows
        // carry, belong to stored objects.
        save();
        const QList<ObjectID> inputIds = idsOf(input);
        const QSet<ObjectID> inputSet(inputIds.begin(), inputIds.end());
        for (const auto &[name, order] : kOrders) {
            for (const KMTaskOrderTag tag : kAllTags) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " order " << name << " tag " << int(tag));
                // Two copies of the same input are sorted separately; comparing them afterwards
                // shows that the result does not vary from one sort to the next.
                ObjectList sorted = input, again = input;
                sortTasks(sorted, order, tag);
                sortTasks(again, order, tag);
                const QList<ObjectID> ids = idsOf(sorted);
                // The set and the size are needed together. A result with one task repeated at the
                // end has the same set as the input, and only the size gives it away.
                ASSERT_EQ(QSet<ObjectID>(ids.begin(), ids.end()), inputSet);
                ASSERT_EQ(ids.size(), inputIds.size());
                ASSERT_EQ(ids, idsOf(again));
                // The check that ancestors come first applies to these two tags alone. For the
                // others only the permutation and the repeatability are tested.
                if (tag != KMTaskOrderTag::None && tag != KMTaskOrderTag::Descending)
                    continue;
                // Climbs the whole chain, not just to the direct parent, so a task placed between
                // its parent and grandparent is caught as well. The climb ends because fuzzedTree
                // makes no loops.
                for (qsizetype i = 0; i < sorted.size(); ++i)
                    for (const ManagedObject *p = sorted[i]->toOne(u"parentTask"); p; p = p->toOne(u"parentTask"))
                        ASSERT_LT(ids.indexOf(p->objectID()), i) << "a subtask precedes its ancestor";
            }
        }
        // Built once per round in the shuffled order, so every row sort of the round starts from
        // the same list.
        QList<QVariantMap> rows;
        for (const auto &t : input)
            rows.append(rowOf(t.get()));
        for (const auto &[name, order] : kRowOrders) {
            for (const KMTaskOrderTag tag : kAllTags) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " order " << name << " tag " << int(tag));
                QList<QVariantMap> sorted = rows, again = rows;
                // A row knows its parent only by ID, so the sort is given the context through
                // which parents can be reached.
                sortTaskRows(sorted, order, tag, context.get());
                sortTaskRows(again, order, tag, context.get());
                ASSERT_EQ(sorted.size(), rows.size());
                QSet<ObjectID> seen;
                for (const auto &r : sorted)
                    seen.insert(r.value(QStringLiteral("objectID")).value<ObjectID>());
                ASSERT_EQ(seen, inputSet);
                // Compares whole rows, so a sort that altered a value in only one of the copies
                // would fail too.
                ASSERT_EQ(sorted, again);
            }
        }
    }
}

TEST_F(TaskOrderingTest, ChildAfterParentWhenAlignedAncestorsTie)
{
    // The parent and the other root have equal keys; the child's own title sorts first.
    ObjectRef<> parent = task(QStringLiteral("same"));
    ObjectRef<> other = task(QStringLiteral("same"));
    ObjectRef<> child = task(QStringLiteral("aaa"), parent.get());
    save();
    for (const KMTaskOrderTag tag : {KMTaskOrderTag::None, KMTaskOrderTag::Descending}) {
        // The child starts in front and the unrelated root stands between it and its parent. By
        // title alone "aaa" would stay ahead of "same". Which of the two equal roots comes first
        // is left open.
        ObjectList list{child, other, parent};
        sortTasks(list, compareTasksByTitle, tag);
        EXPECT_LT(list.indexOf(parent), list.indexOf(child)) << int(tag);
        // The child stays with its branch: right after its parent.
        EXPECT_EQ(std::abs(list.indexOf(parent) - list.indexOf(child)), 1) << int(tag);
    }
}

// Stored data can hold a loop of parents; the hierarchy step must still end, for every order.
TEST_F(TaskOrderingTest, ParentLoopsEndTheHierarchyStep)
{
    ObjectRef<> a = task(QStringLiteral("a")), b = task(QStringLiteral("b"), a.get());
    ObjectRef<> c = task(QStringLiteral("c"), b.get()), below = task(QStringLiteral("below"), c.get());
    // Closes the loop a, c, b, a. The task "below" hangs from the loop without being part of it,
    // so a climb from there never returns to its start; a guard that only looks for the starting
    // task would run forever.
    a->setToOne(u"parentTask", c.get());
    ObjectRef<> root = task(QStringLiteral("root"));
    for (const auto &[name, order] : kOrders)
        for (const KMTaskOrderTag tag : kAllTags) {
            ObjectList list{below, c, root, a, b};
            sortTasks(list, order, tag);
            // A loop has no order with parents first, so only the end of the sort and the number
            // of tasks are checked.
            EXPECT_EQ(list.size(), 5) << name << ' ' << int(tag);
        }
}

TEST_F(TaskOrderingTest, KeyCases)
{
    // Sets just the two fields that decide the priority order, besides the title.
    auto make = [this](const QString &title, qlonglong flagged, qlonglong priority) {
        ObjectRef<> t = task(title);
        t->setValue(u"flaggedInteger", flagged);
        t->setValue(u"priorityInteger", priority);
        return t;
    };
    // The comparisons are called directly, without sortTasks, so their sign is tested on its own:
    // -1 puts the first argument ahead. A flagged task without priority comes before an unflagged
    // one of priority 1.
    const ObjectRef<> flaggedNone = make(QStringLiteral("a"), 1, 0), top = make(QStringLiteral("b"), 0, 1);
    const ObjectRef<> none = make(QStringLiteral("c"), 0, 0), low = make(QStringLiteral("d"), 0, 15);
    EXPECT_EQ(compareTasksByPriority(flaggedNone.get(), top.get(), KMTaskOrderTag::None), -1);
    // Priority 0 means none and ranks behind 15, although the number is smaller. Descending turns
    // this round.
    EXPECT_EQ(compareTasksByPriority(none.get(), low.get(), KMTaskOrderTag::None), 1);
    EXPECT_EQ(compareTasksByPriority(none.get(), low.get(), KMTaskOrderTag::Descending), -1);

    // Due dates: open without date after open with one, before completed ones, in both directions.
    ObjectRef<> dated = task(QStringLiteral("x")), undated = task(QStringLiteral("y")), done = task(QStringLiteral("z"));
    dated->setValue(u"endDateInternal", QVariant::fromValue(Date(800000000)));
    done->setValue(u"completedDate", QVariant::fromValue(Date(800000000)));
    EXPECT_EQ(compareTasksByDueDate(dated.get(), undated.get(), KMTaskOrderTag::None), -1);
    EXPECT_EQ(compareTasksByDueDate(undated.get(), done.get(), KMTaskOrderTag::None), -1);
    // The direction does not reach across completion: the open task stays ahead of the completed
    // one when descending.
    EXPECT_EQ(compareTasksByDueDate(undated.get(), done.get(), KMTaskOrderTag::Descending), -1);

    // Start times in the same whole second are equal and fall back to priority.
    ObjectRef<> s1 = make(QStringLiteral("s"), 0, 15), s2 = make(QStringLiteral("s"), 0, 1);
    // Both times cut down to 800000000, so priority decides and 15 comes after 1. Rounding would
    // give 800000000 and 800000001 and let the start time decide.
    s1->setValue(u"startDateInternal", QVariant::fromValue(Date(800000000.2)));
    s2->setValue(u"startDateInternal", QVariant::fromValue(Date(800000000.9)));
    EXPECT_EQ(compareTasksByStartDate(s1.get(), s2.get(), KMTaskOrderTag::None), 1);

    // Titles equal but for case and accents: the URI paths decide, consistently both ways.
    ObjectRef<> e1 = task(QStringLiteral("Ecole")), e2 = task(QStringLiteral("\u00e9cole"));
    // Which of the two comes first is not known beforehand, so the test asks only for a result
    // other than 0 and for the opposite sign when the arguments are swapped. Sorting needs that
    // symmetry.
    const int r = compareTasksByTitle(e1.get(), e2.get(), KMTaskOrderTag::None);
    EXPECT_NE(r, 0);
    EXPECT_EQ(compareTasksByTitle(e2.get(), e1.get(), KMTaskOrderTag::None), -r);

    // Absent completion dates, sequences and titles order after present ones in both directions.
    ObjectRef<> untitled = insert(QStringLiteral("KMCalTask")), seq = task(QStringLiteral("q"));
    // Removes the sequence explicitly, so that it is truly absent and no default can stand in for
    // it.
    untitled->setValue(u"sequence", QVariant());
    seq->setValue(u"sequence", qlonglong(3));
    seq->setValue(u"completedDate", QVariant::fromValue(Date(800000000)));
    for (const KMTaskOrderTag tag : {KMTaskOrderTag::None, KMTaskOrderTag::DescendingSkipSubtaskProcessing}) {
        EXPECT_EQ(compareTasksByTitle(untitled.get(), seq.get(), tag), 1);
        EXPECT_EQ(compareTasksBySequence(untitled.get(), seq.get(), tag), 1);
        EXPECT_EQ(compareTasksByCompletedDate(untitled.get(), seq.get(), tag), 1);
    }
}

TEST_F(TaskOrderingTest, ChecklistItemsOfOneParentSortBySequence)
{
    ObjectRef<> parent = task(QStringLiteral("p"));
    // Titles and, further down, priority favour the second item, so only the sequences 1 and 2 can
    // put the first one ahead.
    ObjectRef<> first = task(QStringLiteral("z"), parent.get()), second = task(QStringLiteral("a"), parent.get());
    for (const auto &[t, s] : {std::pair{first, 1}, std::pair{second, 2}}) {
        t->setValue(u"typeInteger", qlonglong(1));
        t->setValue(u"sequence", qlonglong(s));
    }
    second->setValue(u"priorityInteger", qlonglong(1));
    for (const KMTaskOrder order : {compareTasksByPriority, compareTasksByDueDate, compareTasksByTitle}) {
        EXPECT_EQ(order(first.get(), second.get(), KMTaskOrderTag::None), -1);
        // The sequence is not reversed when descending. The arguments are swapped here, so a
        // reversed sequence would give -1 instead of 1.
        EXPECT_EQ(order(second.get(), first.get(), KMTaskOrderTag::Descending), 1);
    }
}

TEST_F(TaskOrderingTest, RowHierarchyLoadsParentsFromTheRowsStore)
{
    // The titles run against the variable names. By title alone the order would be a-root, b-root,
    // zzz; with the hierarchy "zzz" moves up behind its parent "a-root".
    ObjectRef<> a = task(QStringLiteral("b-root")), b = task(QStringLiteral("a-root"));
    ObjectRef<> child = task(QStringLiteral("zzz"), b.get());
    // The rows refer to the parent by ID, so the tasks have to be in the store before the sort
    // looks it up.
    save();
    QList<QVariantMap> rows{rowOf(a.get()), rowOf(child.get()), rowOf(b.get())};
    sortTaskRows(rows, compareTaskRowsByTitle, KMTaskOrderTag::None, context.get());
    QStringList titles;
    for (const auto &r : rows)
        titles.append(r.value(QStringLiteral("title")).toString());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("a-root"), QStringLiteral("zzz"), QStringLiteral("b-root")}));
}

TEST_F(TaskOrderingTest, ActionAndPriorityNames)
{
    const QStringList actions{QStringLiteral("None"),     QStringLiteral("Next Action"), QStringLiteral("Active"),
                              QStringLiteral("Planning"), QStringLiteral("Delegated"),   QStringLiteral("Waiting"),
                              QStringLiteral("Hold"),     QStringLiteral("Postponed"),   QStringLiteral("Someday"),
                              QStringLiteral("Canceled"), QStringLiteral("Reference")};
    // The position in the list is the stored action value, 0 to 10. The values just outside, 11
    // and -1, give an empty name.
    for (int i = 0; i < actions.size(); ++i)
        EXPECT_EQ(taskActionDisplayName(i), actions[i]);
    EXPECT_EQ(taskActionDisplayName(11), QString());
    EXPECT_EQ(taskActionDisplayName(-1), QString());

    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    // The mode changes the name of priority 10 only as far as tested here: "Medium" for 1,
    // "Normal" for 0. A value off the scale, such as 3, is named "None".
    const struct {
        qint64 mode, priority;
        const char *name;
    } cases[] = {{1, 1, "Top"}, {1, 5, "High"}, {1, 10, "Medium"}, {0, 10, "Normal"}, {1, 15, "Low"},
                 {1, 0, "None"}, {1, 3, "None"}};
    for (const auto &c : cases) {
        defaults->setIntegerForKey(c.mode, QStringLiteral("KMTaskMode2"));
        EXPECT_EQ(taskPriorityDisplayName(c.priority), QString::fromLatin1(c.name)) << c.mode << " " << c.priority;
    }
    // The setting lives in shared defaults and outlasts this test, so it is left at 1 for whatever
    // reads it next.
    defaults->setIntegerForKey(1, QStringLiteral("KMTaskMode2"));
}

} // namespace
