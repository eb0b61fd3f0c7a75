/*
 * Checks that a recurrence rule keeps its meaning across its forms: the stored managed object, the
 * snapshot and the snapshot's archive. The first test takes one stored rule through a snapshot and
 * an archive into a second stored rule, comparing expansions with the first along the way. The
 * second builds snapshots from a table of system rules, compares the mapped fields and archives
 * those snapshots too.
 */
#include "intermediary/BXRecurrenceRule.h"

#include "model/KMCalRecurrenceRule.h"
#include "recurrence/KMRecurringEventExpander.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

using km::syscal::EKRecurrenceDayOfWeek;
using km::syscal::EKRecurrenceEnd;
using km::syscal::EKRecurrenceRule;

namespace {

class RecurrenceRuleSnapshotTest : public km::test::StoreTest {
protected:
    // A rule of a new event: the save deletes rules no item uses.
    KMCalRecurrenceRule *newRule()
    {
        auto *rule = static_cast<KMCalRecurrenceRule *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalRecurrenceRule")));
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEvent"))
            ->setToOne(u"recurrenceRule", rule);
        return rule;
    }
    // Takes the read-only rule interface, so stored rules and snapshots run through the same
    // expander and their date lists compare directly.
    static QList<km::Date> expand(const RecurrenceRuleReadOnlyPropertiesProcotol &rule, double start)
    {
        return KMRecurringEventExpander::PerformMonthlyExpansionWithRecurrenceRule(rule, start, 3600, false, start,
                                                                                   start + 400 * 86400.0, 50);
    }
};

TEST_F(RecurrenceRuleSnapshotTest, StoreRuleSnapshotAndBackGiveTheSameRule)
{
    // The weekday of an instant depends on the time zone, so the zone is pinned before any date is
    // computed.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Berlin"));
    KMCalRecurrenceRule *stored = newRule();
    // Interval 1, weekday 3, week 2, six occurrences: the second Tuesday of each month. Six months
    // fit well inside the 400 days that expand() covers.
    stored->businessLogic().setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
        1, 3, 2, KMCalRecurrenceEnd::initWithOccurrenceCount(6));
    ASSERT_TRUE(store()->saveChanges().isNull());

    auto snapshot = BXRecurrenceRule::initWithKMCalRecurrenceRule(stored);
    ASSERT_EQ(snapshot->nthWeekDaysOfTheMonth().size(), 1);
    EXPECT_EQ(snapshot->nthWeekDaysOfTheMonth().first()->dow(), 3);
    EXPECT_EQ(snapshot->nthWeekDaysOfTheMonth().first()->weekNum(), 2);

    const double start = 757000000; // a Tuesday morning in 2024
    EXPECT_EQ(expand(*snapshot, start), expand(*stored, start));
    EXPECT_EQ(snapshot->humanReadableDescription(), stored->humanReadableDescription());
    // Two empty descriptions would pass the comparison above as well.
    EXPECT_FALSE(snapshot->humanReadableDescription().isEmpty());

    // Decoded: it keeps its business logic and its nth weekday.
    const QByteArray bytes = km::KeyedArchiver::archivedData(*snapshot);
    // The cast gives null for a refused archive and for another class alike, so one check covers
    // both.
    auto decoded = std::dynamic_pointer_cast<BXRecurrenceRule>(
        BXIntermediaryObject::unarchivedSnapshot(bytes, {BXRecurrenceRule::kArchiveClassName}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->humanReadableDescription(), stored->humanReadableDescription());
    EXPECT_EQ(expand(*decoded, start), expand(*stored, start));

    // This rule is new and has its own event, so the weekday found in it below was put there by
    // the decoded snapshot.
    KMCalRecurrenceRule *copy = newRule();
    decoded->applyValuesToManagedObject(copy, false, store());
    ASSERT_EQ(copy->nthWeekDaysOfTheMonth().size(), 1);
    EXPECT_TRUE(copy->isEqualToRecurrenceRule(*stored));
    EXPECT_EQ(expand(*copy, start), expand(*stored, start));
}

TEST_F(RecurrenceRuleSnapshotTest, SystemRulesMapToSnapshotFields)
{
    struct Case {
        const char *name;
        EKRecurrenceRule rule;
        qint64 type;
        // A rule without days of the month expects nullopt, which does not compare equal to an
        // empty list.
        std::optional<QList<int>> daysOfTheMonth;
        QList<QPair<int, int>> nth; // (weekday, week)
    };
    const std::optional<EKRecurrenceEnd> none;
    // The yearly weekday {6, 2} with position -1 becomes week -1; without positions its own week 2
    // stays. The monthly weekday keeps week 0 although position 2 is given.
    const Case cases[] = {
        {"monthly one day, week 0 despite positions",
         EKRecurrenceRule(2, 1, {{3, 0}}, {}, {}, {}, {}, {2}, none), 2, std::nullopt, {{3, 0}}},
        {"yearly one day, last by position",
         EKRecurrenceRule(3, 1, {{6, 2}}, {}, {5}, {}, {}, {-1}, none), 3, std::nullopt, {{6, -1}}},
        {"yearly one day, own week", EKRecurrenceRule(3, 1, {{6, 2}}, {}, {5}, {}, {}, {}, none), 3,
         std::nullopt, {{6, 2}}},
        {"monthly days of the month are kept",
         EKRecurrenceRule(2, 1, {}, {10, 20}, {}, {}, {}, {}, none), 2, QList<int>{10, 20}, {}},
        {"daily", EKRecurrenceRule(0, 3, std::optional(EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(4))), 0,
         std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = BXRecurrenceRule::initWithEKObject(c.rule);
        EXPECT_EQ(s->recurrenceType(), c.type);
        EXPECT_EQ(s->interval(), c.rule.interval());
        EXPECT_EQ(s->daysOfTheMonth(), c.daysOfTheMonth);
        // The entries are reached through pointers, so they are flattened to pairs; the comparison
        // then covers values, order and count.
        QList<QPair<int, int>> nth;
        for (const auto &e : s->nthWeekDaysOfTheMonth())
            nth.append({e->dow(), e->weekNum()});
        EXPECT_EQ(nth, c.nth);
        // Made from a system rule, it still survives archiving with every field.
        auto decoded = std::dynamic_pointer_cast<BXRecurrenceRule>(BXIntermediaryObject::unarchivedSnapshot(
            km::KeyedArchiver::archivedData(*s), {BXRecurrenceRule::kArchiveClassName}));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->detailedDescription(), s->detailedDescription());
    }
}

} // namespace
