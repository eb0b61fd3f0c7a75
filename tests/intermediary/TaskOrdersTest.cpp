/*
 * Checks how tasks are ordered and placed, on in-memory snapshots with no store. Three comparison
 * functions go through a table of single criteria, then through small and random trees, where
 * sortBXTasks must keep parents ahead of their descendants. The second half fixes the clock and
 * asks tasks for the all-day and timed blocks they fill. Expected times are offsets from kMonday,
 * and the fixture pins UTC so that days begin at whole multiples of kDay from it.
 */
#include "intermediary/BXTask.h"

#include "intermediary/BXDisplayProfile.h"
#include "model/ItemProfile.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>
#include <QHash>
#include <random>

namespace task_orders_test {

using km::Date;

namespace {

// Monday 2026-03-09 00:00 UTC.
constexpr double kMonday = 794707200.0;
// Seconds count from 2001-01-01: the 9198 days up to this Monday times 86400 make 794707200. So
// kMonday + 2 * kDay is Wednesday 00:00, and one second less is Tuesday 23:59:59.
constexpr double kDay = 86400.0, kHour = 3600.0;

BXTask::Ptr task(const QString &title = {})
{
    auto t = BXIntermediaryObject::init<BXTask>();
    t->setTitle(title);
    return t;
}

// The link is kept on both sides and each part is set by hand, so the four setters belong
// together: parent and flag on the child, list and flag on the parent. Leaving one out gives a
// tree that looks different from above and from below.
void adopt(const BXTask::Ptr &parent, const BXTask::Ptr &child)
{
    child->setParentTask(parent);
    child->setHasParent(true);
    auto kids = parent->subTasks();
    kids.append(child);
    parent->setSubTasks(kids);
    parent->setHasChildren(true);
}

class TaskOrdersTest : public ::testing::Test {
protected:
    km::test::TimeZonePin utc{QStringLiteral("UTC")};
};

TEST_F(TaskOrdersTest, CriteriaTables)
{
    // -1 puts a first, 1 puts b first. Priority 0 ranks as 1000, so 0 against 15 gives 1.
    // Descending turns flagged and undated tasks around, but completed tasks stay after open ones
    // in both directions. For élan against Ember, case and accent are dropped and l before m gives
    // -1; by raw character codes é would come after E.
    struct Case {
        const char *name;
        std::function<void(BXTask &a, BXTask &b)> setUp;
        BXTaskOrder order;
        KMTaskOrderTag context;
        int expected;
    } const cases[] = {
        {"priority 0 counts as 1000", [](BXTask &a, BXTask &b) { a.setPriority(0); b.setPriority(15); },
         compareBXTasksByPriority, KMTaskOrderTag::None, 1},
        {"flagged first", [](BXTask &a, BXTask &) { a.setFlagged(true); }, compareBXTasksByPriority,
         KMTaskOrderTag::None, -1},
        {"flagged first, descending", [](BXTask &a, BXTask &) { a.setFlagged(true); }, compareBXTasksByPriority,
         KMTaskOrderTag::Descending, 1},
        {"letter priority before none", [](BXTask &a, BXTask &) { a.setFCPriority(KMCalFCPriority(QStringLiteral("B"), 1)); },
         compareBXTasksByPriority, KMTaskOrderTag::None, -1},
        {"smaller action first", [](BXTask &a, BXTask &b) { a.setAction(5); b.setAction(1); }, compareBXTasksByPriority,
         KMTaskOrderTag::None, 1},
        {"open before completed", [](BXTask &a, BXTask &) { a.setCompletedDate(Date(kMonday)); },
         compareBXTasksByDueDate, KMTaskOrderTag::None, 1},
        {"open before completed, descending too", [](BXTask &a, BXTask &) { a.setCompletedDate(Date(kMonday)); },
         compareBXTasksByDueDate, KMTaskOrderTag::Descending, 1},
        {"undated after dated", [](BXTask &, BXTask &b) { b.setDueDate(Date(kMonday)); }, compareBXTasksByDueDate,
         KMTaskOrderTag::None, 1},
        {"undated before dated, descending", [](BXTask &, BXTask &b) { b.setDueDate(Date(kMonday)); },
         compareBXTasksByDueDate, KMTaskOrderTag::Descending, -1},
        {"earlier due first", [](BXTask &a, BXTask &b) { a.setDueDate(Date(kMonday + kDay)); b.setDueDate(Date(kMonday)); },
         compareBXTasksByDueDate, KMTaskOrderTag::None, 1},
        {"equal due: priority decides", [](BXTask &a, BXTask &b) {
             a.setDueDate(Date(kMonday)); b.setDueDate(Date(kMonday)); a.setPriority(15); b.setPriority(1); },
         compareBXTasksByDueDate, KMTaskOrderTag::None, 1},
        {"titles fold case and marks", [](BXTask &a, BXTask &b) { a.setTitle(QStringLiteral("élan")); b.setTitle(QStringLiteral("Ember")); },
         compareBXTasksByTitle, KMTaskOrderTag::None, -1},
        {"titles descending", [](BXTask &a, BXTask &b) { a.setTitle(QStringLiteral("a")); b.setTitle(QStringLiteral("b")); },
         compareBXTasksByTitle, KMTaskOrderTag::DescendingSkipSubtaskProcessing, 1},
    };
    for (const Case &c : cases) {
        // Both tasks start out equal, title included, so the change made by setUp alone decides
        // the result.
        auto a = task(QStringLiteral("same")), b = task(QStringLiteral("same"));
        c.setUp(*a, *b);
        EXPECT_EQ(c.order(*a, *b, c.context), c.expected) << c.name;
        // Swapping the tasks must flip the sign. A sort relies on this, since otherwise its result
        // would depend on which task it asks about first.
        EXPECT_EQ(c.order(*b, *a, c.context), -c.expected) << c.name << " (swapped)";
    }
}

TEST_F(TaskOrdersTest, HierarchyStep)
{
    // The titles are chosen against the tree: in ascending order 'a child' would precede 'z
    // parent', and 'a' would precede 'b'. A -1 for the parent, or for the first checklist item,
    // therefore has to come from the hierarchy or the sequence.
    auto parent = task(QStringLiteral("z parent")), child = task(QStringLiteral("a child"));
    auto first = task(QStringLiteral("b")), second = task(QStringLiteral("a"));
    adopt(parent, child);
    adopt(parent, first);
    adopt(parent, second);
    first->setType(BXTask::kChecklistType);
    second->setType(BXTask::kChecklistType);
    first->setSequence(1);
    second->setSequence(2);
    for (BXTaskOrder order : {compareBXTasksByPriority, compareBXTasksByDueDate, compareBXTasksByTitle}) {
        for (KMTaskOrderTag context : {KMTaskOrderTag::None, KMTaskOrderTag::Descending}) {
            EXPECT_EQ(order(*parent, *child, context), -1);
            EXPECT_EQ(order(*child, *parent, context), 1);
        }
        EXPECT_EQ(order(*first, *second, KMTaskOrderTag::None), -1) << "checklist items by sequence";
    }
    // Without the hierarchy step the titles decide.
    EXPECT_EQ(compareBXTasksByTitle(*parent, *child, KMTaskOrderTag::DescendingSkipSubtaskProcessing), -1);
    // Ascending titles give 1 here, where the hierarchy step would give -1.
    EXPECT_EQ(compareBXTasksByTitle(*parent, *child, KMTaskOrderTag::NonNilContext), 1);
}

// Random forests: every order keeps each task after all its ancestors, and sorting never fails.
TEST_F(TaskOrdersTest, FuzzedTreesSortParentsFirst)
{
    std::mt19937 rng(20261227);
    for (int round = 0; round < 60; ++round) {
        QList<BXTask::Ptr> tasks;
        // Gives 2 to 41 tasks. The fields below draw from few distinct values, so ties are common
        // and the comparison often has to go on to its next criterion.
        const int n = 2 + int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            auto t = task(QString::number(rng() % 5));
            t->setPriority(QList<qint64>{0, 1, 5, 10, 15}.at(rng() % 5));
            t->setFlagged(rng() % 3 == 0);
            t->setAction(rng() % 4);
            t->setType(rng() % 2);
            t->setSequence(rng() % 3);
            if (rng() % 3)
                t->setDueDate(Date(kMonday + double(rng() % 4) * kDay));
            if (rng() % 5 == 0)
                t->setCompletedDate(Date(kMonday));
            // The parent is drawn from the tasks already made, index 0 to i - 1, so no cycle can
            // arise; i > 0 also avoids a remainder by zero. About a third of the later tasks stay
            // roots.
            if (i > 0 && rng() % 3)
                adopt(tasks.at(rng() % i), t);
            tasks.append(t);
        }
        for (BXTaskOrder order : {compareBXTasksByPriority, compareBXTasksByDueDate, compareBXTasksByTitle}) {
            for (KMTaskOrderTag context : {KMTaskOrderTag::None, KMTaskOrderTag::Descending}) {
                QList<BXTask::Ptr> sorted = tasks;
                // Tasks are created with parents first, so an unshuffled list could pass without
                // any sorting.
                std::shuffle(sorted.begin(), sorted.end(), rng);
                sortBXTasks(sorted, order, context);
                ASSERT_EQ(sorted.size(), tasks.size());
                QHash<const BXTask *, qsizetype> at;
                for (qsizetype i = 0; i < sorted.size(); ++i)
                    at.insert(sorted[i].get(), i);
                for (const auto &t : sorted)
                    for (auto p = t->parentTask(); p; p = p->parentTask())
                        ASSERT_LT(at.value(p.get()), at.value(t.get())) << "round " << round;
            }
        }
    }
}

// Placement under a fixed now (Wednesday 12:00), style 0 unless said otherwise.
TEST_F(TaskOrdersTest, ProfileTables)
{
    km::test::TestClock clock(kMonday + 2 * kDay + 12 * kHour);
    const quint32 style0 = bxprofile::kStyleZero | bxprofile::kOverdueOnToday;
    const quint32 style0NotOnToday = bxprofile::kStyleZero | bxprofile::kOverdueNotOnToday;
    const double wednesday = kMonday + 2 * kDay;
    // An empty allDay means that no all-day block is expected. A date-only due time is the last
    // second of its day: wednesday + 3 * kDay - 1 is Friday 23:59:59. The task due last week moves
    // to Wednesday 00:00 to 23:59:59 when overdue tasks are shown today, and keeps its own dates
    // when they are not.
    struct Case {
        const char *name;
        std::optional<double> start, due;
        bool startTimed, dueTimed;
        quint32 settings;
        std::optional<std::pair<double, double>> allDay; // from, to
    } const cases[] = {
        {"date-only start and due two days later", wednesday, wednesday + 3 * kDay - 1, false, false, style0,
         std::pair{wednesday, wednesday + 3 * kDay - 1}},
        {"due last week, overdue shown today", wednesday - 9 * kDay, wednesday - 7 * kDay - 1, false, false, style0,
         std::pair{wednesday, wednesday + kDay - 1}},
        {"due last week, overdue display off", wednesday - 9 * kDay, wednesday - 7 * kDay - 1, false, false,
         style0NotOnToday, std::pair{wednesday - 9 * kDay, wednesday - 7 * kDay - 1}},
        {"timed Monday 10:00 to Tuesday 15:00", kMonday + 10 * kHour, kMonday + kDay + 15 * kHour, true, true,
         style0NotOnToday, std::nullopt},
        {"style not 0: due day only", wednesday - kDay, wednesday + kDay - 1, true, false,
         bxprofile::kStyleNotZero | bxprofile::kOverdueOnToday, std::pair{wednesday, wednesday + kDay - 1}},
    };
    for (const Case &c : cases) {
        auto t = task();
        t->setStartDate(c.start ? std::optional<Date>(Date(*c.start)) : std::nullopt);
        t->setDueDate(c.due ? std::optional<Date>(Date(*c.due)) : std::nullopt);
        t->setStartDateIncludesTime(c.startTimed);
        t->setDueDateIncludesTime(c.dueTimed);
        const auto p = t->allDayItemProfileStartEndTimesWithSettings(c.settings);
        // This has to be an ASSERT: the lines below dereference c.allDay, which is known to be
        // filled only if both sides agree.
        ASSERT_EQ(p.has_value(), c.allDay.has_value()) << c.name;
        if (!p)
            continue;
        EXPECT_EQ(p->value(km::model::kStartTimeKey).value<Date>().seconds(), c.allDay->first) << c.name;
        EXPECT_EQ(p->value(km::model::kEndTimeKey).value<Date>().seconds(), c.allDay->second) << c.name;
    }

    // Timed Monday 10:00 to Tuesday 15:00, minimum 30 minutes: Monday grows from the start,
    // Tuesday ends at 14:59:59.
    auto t = task();
    t->setStartDate(Date(kMonday + 10 * kHour));
    t->setDueDate(Date(kMonday + kDay + 15 * kHour));
    t->setStartDateIncludesTime(true);
    t->setDueDateIncludesTime(true);
    // 1800 + 2700 = 4500 seconds, or 75 minutes. Monday's block runs from 10:00 to 11:15;
    // Tuesday's is laid back from 14:59:59 and so starts at 13:44:59.
    const double block = 30 * 60 + 2700;
    const auto monday = t->timedItemProfileStartEndTimesWithSettings(style0NotOnToday, 30, Date(kMonday + 9 * kHour));
    ASSERT_TRUE(monday);
    EXPECT_EQ(monday->value(km::model::kStartTimeKey).value<Date>().seconds(), kMonday + 10 * kHour);
    EXPECT_EQ(monday->value(km::model::kEndTimeKey).value<Date>().seconds(), kMonday + 10 * kHour + block);
    const auto tuesday = t->timedItemProfileStartEndTimesWithSettings(style0NotOnToday, 30, Date(kMonday + kDay + 9 * kHour));
    ASSERT_TRUE(tuesday);
    EXPECT_EQ(tuesday->value(km::model::kEndTimeKey).value<Date>().seconds(), kMonday + kDay + 15 * kHour - 1);
    EXPECT_EQ(tuesday->value(km::model::kStartTimeKey).value<Date>().seconds(), kMonday + kDay + 15 * kHour - 1 - block);

    // The task's own bits are kept; a completed task has none and no timed block.
    const quint32 bits = t->baseDisplayConditions();
    EXPECT_EQ(bits & 0xFF, bxprofile::kStartTimed | bxprofile::kEndTimed | bxprofile::kOtherDays);
    clock.advance(30 * kDay);
    EXPECT_EQ(t->baseDisplayConditions(), bits);
    // The bits come from the first call and are kept, so neither 30 more days nor a completion
    // changes them. That is why the completed case below needs a new task.
    t->setCompletedDate(Date(kMonday + 11 * kHour));
    EXPECT_EQ(t->baseDisplayConditions(), bits) << "kept for the snapshot's life";
    auto done = task();
    done->setCompletedDate(Date(kMonday + 11 * kHour));
    EXPECT_EQ(done->baseDisplayConditions(), 0u);
    EXPECT_FALSE(done->timedItemProfileStartEndTimesWithSettings(style0, 30, Date(kMonday)));
    const auto shown = done->allDayItemProfileStartEndTimesWithSettings(style0);
    ASSERT_TRUE(shown);
    // The task was completed on Monday at 11:00 and has no other dates, so its block starts at
    // 00:00 of that day although the clock is a month further on.
    EXPECT_EQ(shown->value(km::model::kStartTimeKey).value<Date>().seconds(), kMonday);
}

} // namespace

} // namespace task_orders_test
