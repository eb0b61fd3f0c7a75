// Occurrence objects of a root in a window: the root for its first occurrence, exceptions in the
// places they take, rows reused within the span, the span and its sentinels, all-day row ends and
// the snapshot form.
#include "SeriesTestSupport.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalEventOccurrence.h"
#include "recurrence/ExpandableEventProtocol.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"

using namespace km::ostore;
using km::Date;
using namespace km::test;

namespace {

using E = KMSeriesExpander;
// The value stored as the cached end once the span has reached the end of the rule. It lies one
// second before the distant future and is compared with ==, so it has to match the expander's
// value exactly.
constexpr double kCacheEndSentinel = Date::kDistantFuture - 1;

class OccurrencesForEventTest : public SeriesTest {
protected:
    // Keeps the order in which the expander returned the objects, so comparing with a literal list
    // also checks the sorting. The cast result is used unchecked: each object has to be a
    // KMCalEvent, which holds for roots, exceptions and rows alike.
    static QList<double> times(const ObjectList &objects)
    {
        QList<double> list;
        for (const auto &o : objects)
            list << dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime();
        return list;
    }
};

TEST_F(OccurrencesForEventTest, FirstWindowAnswersTheRootAndNewRowsSecondReusesThem)
{
    auto root = series();
    // Both window ends matter here. The start lies a day before the series, and the end falls
    // exactly on the start of the fifth occurrence, which still counts: days 0 to 4 give five
    // results.
    const ObjectList first = E::OccurrencesForEvent(root.get(), kJan1At10 - kDay, kJan1At10 + 4 * kDay, {});
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first.first().get(), root.get());
    EXPECT_EQ(times(first), (QList<double>{kJan1At10, kJan1At10 + kDay, kJan1At10 + 2 * kDay, kJan1At10 + 3 * kDay,
                                           kJan1At10 + 4 * kDay}));
    ASSERT_FALSE(store()->saveChanges());
    // Five results but four rows, because the root itself stands for day 0 and gets no row.
    EXPECT_EQ(rowCount(), 4);
    // The window reached back past the root's start: rows exist from the first occurrence on.
    EXPECT_TRUE(KMCalEvent::dateFrom(root->value(u"occurrenceCacheStartDate"))->isDistantPast());

    // The same window now lies within the cached span, so the answer has to come from the stored
    // rows. A second expansion would show up as more than four rows.
    const ObjectList again = E::OccurrencesForEvent(root.get(), kJan1At10 - kDay, kJan1At10 + 4 * kDay, {});
    EXPECT_EQ(again, first);
    EXPECT_EQ(rowCount(), 4);
}

TEST_F(OccurrencesForEventTest, RowsCarryTheRootsAttributesButNotItsUidOrTimes)
{
    // Attributes that each row sets for itself or that describe the root's span. The loop below
    // compares every other attribute of the entity, so a newly added one is checked without a
    // change here, unless it differs per row and has to join this list.
    const QStringList ownPerRow = {QStringLiteral("uid"), QStringLiteral("startDate"),
                                   QStringLiteral("startDateInternal"), QStringLiteral("endDate"),
                                   QStringLiteral("endDateInternal"), QStringLiteral("occurrenceDate"),
                                   QStringLiteral("occurrenceDateInternal"), QStringLiteral("occurrenceCacheStartDate"),
                                   QStringLiteral("occurrenceCacheEndDate")};
    for (const bool allDay : {false, true}) {
        SCOPED_TRACE(allDay);
        auto root = series(0, std::nullopt, allDay);
        root->setTitle(QStringLiteral("Stand-up"));
        root->setSensitivity(2);
        // Starts a day after the root, so that the first result is a row. With day 0 in the window
        // the root would come first and the cast to KMCalEventOccurrence would not fit.
        const ObjectList rows = E::OccurrencesForEvent(root.get(), kJan1At10 + kDay, kJan1At10 + 2 * kDay, {});
        ASSERT_FALSE(rows.isEmpty());
        const auto *row = dynamic_cast<KMCalEventOccurrence *>(rows.first().get());
        ASSERT_NE(row, nullptr);
        for (const AttributeDesc *a : root->entity()->attributes())
            if (!ownPerRow.contains(a->name)) {
                EXPECT_EQ(row->value(a->name), root->value(a->name)) << a->name.toStdString();
            }
        EXPECT_NE(row->value(u"uid"), root->value(u"uid"));
        EXPECT_EQ(row->sensitivity(), 2);
        // New rows are still unsaved when the expander returns; saving is left to the caller, as
        // the other tests do.
        EXPECT_TRUE(row->hasChanges());
    }
}

TEST_F(OccurrencesForEventTest, WindowFromTheSpanEndAddsOnlyTheNewTimes)
{
    auto root = series();
    // Ends at 12:00 on day 2, an hour after that day's occurrence is over. Days 1 and 2 become
    // rows and the root covers day 0, hence two rows.
    E::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 2 * kDay + 7200, {});
    ASSERT_FALSE(store()->saveChanges());
    ASSERT_EQ(rowCount(), 2);
    const double spanEnd = root->localOccurrenceCacheEndDate()->seconds();
    // Starts exactly where the span stops, so nothing is left out or created twice at the seam.
    // The end is 10:30 on day 5, and the occurrence starting at 10:00 is still included: days 3, 4
    // and 5 bring the rows from two to five.
    const ObjectList next = E::OccurrencesForEvent(root.get(), spanEnd, kJan1At10 + 5 * kDay + 1800, {});
    EXPECT_EQ(times(next), (QList<double>{kJan1At10 + 3 * kDay, kJan1At10 + 4 * kDay, kJan1At10 + 5 * kDay}));
    EXPECT_EQ(rowCount(), 5);
    // The last occurrence reaches past the window's end.
    EXPECT_EQ(root->localOccurrenceCacheEndDate()->seconds(), kJan1At10 + 5 * kDay + 3600);
}

TEST_F(OccurrencesForEventTest, ExceptionsTakeOrRemoveTheirOccurrence)
{
    auto root = series();
    // Day 1 moves two hours later, to 12:00, and day 2 is deleted. Both exceptions are handed to
    // the expander in the call below.
    auto moved = exception(root.get(), kJan1At10 + kDay, false, 7200);
    auto deleted = exception(root.get(), kJan1At10 + 2 * kDay, true);
    const ObjectList found = E::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 3 * kDay + 3600,
                                                    {ObjectRef<>(moved.get()), ObjectRef<>(deleted.get())});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].get(), root.get());
    EXPECT_EQ(found[1].get(), moved.get());
    EXPECT_EQ(times(found)[2], kJan1At10 + 3 * kDay);
    // Only day 3 needs a row: the root covers day 0, the moved exception takes day 1, and the
    // deleted one leaves day 2 empty without a row in its place.
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(OccurrencesForEventTest, SpanReachingTheRuleEndGetsTheEndSentinel)
{
    struct Case {
        double windowEnd;
        bool sentinel;
    };
    // The rule ends on day 5. A window up to day 3 leaves occurrences to come, so the span keeps
    // an ordinary end. A window up to day 9 passes the last one, and the sentinel records that
    // later windows have nothing to add.
    for (const Case &c : {Case{kJan1At10 + 3 * kDay, false}, Case{kJan1At10 + 9 * kDay, true}}) {
        SCOPED_TRACE(c.sentinel);
        auto root = series(0, KMCalRecurrenceEnd::recurrenceEndWithEndTime(kJan1At10 + 5 * kDay + 60));
        E::OccurrencesForEvent(root.get(), kJan1At10, c.windowEnd, {});
        const double end = KMCalEvent::dateFrom(root->value(u"occurrenceCacheEndDate"))->seconds();
        EXPECT_EQ(end == kCacheEndSentinel, c.sentinel);
    }
}

TEST_F(OccurrencesForEventTest, AllDayRowsEndAtTheLastSecondOfTheirLastDay)
{
    for (int days : {1, 3}) {
        SCOPED_TRACE(days);
        auto root = series(0, std::nullopt, true, days);
        // Days 9 and 10 are far enough from the start that even the three-day root does not reach
        // into the window, so the last result is a row.
        const ObjectList found = E::OccurrencesForEvent(root.get(), kJan1At10 + 9 * kDay, kJan1At10 + 10 * kDay, {});
        ASSERT_FALSE(found.isEmpty());
        const auto *row = dynamic_cast<KMCalEventOccurrence *>(found.last().get());
        ASSERT_NE(row, nullptr);
        // The expected end is counted from the start of the day in the default time zone, whatever
        // time of day the occurrence carries. For three days that is 3 * 86400 - 1 = 259199
        // seconds later. Counting in fixed days holds only while no clock change falls within
        // them.
        const double dayStart = ::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), row->occurrenceTime());
        EXPECT_EQ(row->endTime(), dayStart + days * kDay - 1);
    }
}

TEST_F(OccurrencesForEventTest, RootWithoutRuleLosesItsRowsAndSpan)
{
    auto root = series();
    E::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 3 * kDay, {});
    ASSERT_FALSE(store()->saveChanges());
    ASSERT_GT(rowCount(), 0);
    // Takes the rule away directly in the relationship, leaving rows and span behind. The next
    // expander call has to notice this: it returns nothing, not even the root, deletes the rows
    // and clears both span attributes.
    root->setToOne(u"recurrenceRule", nullptr);
    EXPECT_TRUE(E::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 3 * kDay, {}).isEmpty());
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(root->value(u"occurrenceCacheStartDate").isValid());
    EXPECT_FALSE(root->value(u"occurrenceCacheEndDate").isValid());
}

// The least an event needs for expansion without an object in the store. The rule is handed out as
// a pointer into the snapshot itself, so the snapshot has to outlive any use of it.
struct Snapshot : ExpandableEventProtocol {
    KMCalInMemoryRecurrenceRule rule;
    const RecurrenceRuleReadOnlyPropertiesProcotol *expansionRecurrenceRule() const override { return &rule; }
    double expansionStartTime() const override { return kJan1At10; }
    double expansionEndTime() const override { return kJan1At10 + 3600; }
    bool expansionIsAllDay() const override { return false; }
};

TEST_F(OccurrencesForEventTest, SnapshotTimesLeaveOutItsOwnStart)
{
    Snapshot snapshot;
    snapshot.rule.setRecurrenceType(1);
    snapshot.rule.setInterval(1);
    // This form returns dates instead of objects. The rule steps by seven days, so days 0, 7 and
    // 14 fall in the window and day 21 does not. Day 0 is the snapshot's own start and is left
    // out, although the window begins before it.
    const QList<Date> found = E::OccurrencesForBXEvent(snapshot, kJan1At10 - kDay, kJan1At10 + 15 * kDay);
    EXPECT_EQ(found, (QList<Date>{Date(kJan1At10 + 7 * kDay), Date(kJan1At10 + 14 * kDay)}));
}

} // namespace
