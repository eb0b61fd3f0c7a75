// Occurrences of repeating events for a window: rows created only where the cached span leaves a
// gap (one row per date, whatever span came before), the exceptions and the root in their places,
// the count mode, the missing window, a cancelled run that leaves nothing unsaved and a run that
// waits for its series.
#include "SeriesTestSupport.h"
#include "SnapshotFactory.h"

#include "intermediary/BXEvent.h"
#include "platform/objectstore/FetchRequest.h"
#include "series/KMGetActualOccurrencesForDates.h"

#include <QSet>

namespace occurrences_for_dates_test {

using namespace km::ostore;
using km::Date;
using namespace km::test;

namespace {

// 05:00 on the day that many days after 1 January (a window [at(a), at(b)] holds days a..b-1).
double at(int day)
{
    return kJan1At10 + day * kDay - 5 * 3600;
}

double tenOn(int day)
{
    return kJan1At10 + day * kDay;
}

class OccurrencesForDatesTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        km::store::IBXFactory::setRegistered(&factory);
    }
    void TearDown() override
    {
        km::store::IBXFactory::setRegistered(nullptr);
        SeriesTest::TearDown();
    }

    std::shared_ptr<KMGetActualOccurrencesForDates> operation(const QList<KMCalEvent *> &roots, int from, int to)
    {
        auto op = std::make_shared<KMGetActualOccurrencesForDates>();
        km::store::BXObjectList snapshots;
        for (KMCalEvent *root : roots)
            snapshots << BXEvent::initWithKMCalEvent(root);
        op->setAllRecurringEvents(snapshots);
        op->setFetchStartDate(Date(at(from)));
        op->setFetchEndDate(Date(at(to)));
        return op;
    }
    // Runs in the default store on the main thread; the start times of the results, ascending.
    QList<double> run(KMCalEvent *root, int from, int to)
    {
        auto op = operation({root}, from, to);
        op->start();
        QList<double> times;
        for (const auto &item : op->allEventOccurrences().value_or(km::store::BXObjectList()))
            times << std::dynamic_pointer_cast<BXEvent>(item)->startTime();
        std::sort(times.begin(), times.end());
        return times;
    }
    static QList<double> daily(int from, int to)
    {
        QList<double> times;
        for (int day = from; day < to; ++day)
            times << tenOn(day);
        return times;
    }

    SnapshotFactory factory;
};

TEST_F(OccurrencesForDatesTest, EachWindowCaseCreatesOnlyTheMissingRows)
{
    struct Case {
        const char *name;
        int spanFrom, spanTo; // an earlier window (spanFrom == spanTo: none)
        int from, to;
        int rowsFrom, rowsTo; // the days stored as rows afterwards
    };
    const Case cases[] = {
        {"no span", 0, 0, 10, 17, 10, 17},
        {"span inside the window", 12, 14, 10, 17, 10, 17},
        {"span covers the window", 5, 20, 10, 17, 5, 20},
        {"span ends a week before", 1, 5, 12, 17, 1, 17},
        {"span begins after", 20, 24, 10, 14, 10, 24},
        {"span ends inside", 5, 12, 10, 17, 5, 17},
        {"span begins inside", 12, 20, 5, 14, 5, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = series();
        ASSERT_FALSE(store()->saveChanges());
        if (c.spanFrom != c.spanTo) {
            ASSERT_EQ(run(root.get(), c.spanFrom, c.spanTo), daily(c.spanFrom, c.spanTo));
        }

        EXPECT_EQ(run(root.get(), c.from, c.to), daily(c.from, c.to));
        EXPECT_EQ(rowTimes(root.get()), daily(c.rowsFrom, c.rowsTo));
        EXPECT_LE(root->localOccurrenceCacheStartDate()->seconds(), at(c.rowsFrom));
        EXPECT_GE(root->localOccurrenceCacheEndDate()->seconds(), at(c.rowsTo));
        // Fetched again: nothing new, the same answer.
        EXPECT_EQ(run(root.get(), c.from, c.to), daily(c.from, c.to));
        EXPECT_EQ(rowTimes(root.get()), daily(c.rowsFrom, c.rowsTo));
        EXPECT_FALSE(store()->hasChanges());
    }
}

TEST_F(OccurrencesForDatesTest, ExceptionsAndTheRootTakeTheirPlaces)
{
    auto root = series();
    auto deleted = exception(root.get(), tenOn(12), true);
    auto movedOut = exception(root.get(), tenOn(13), false, 10 * kDay);
    auto movedIn = exception(root.get(), tenOn(25), false, -10 * kDay + 7200);
    auto firstReplaced = series();
    exception(firstReplaced.get(), kJan1At10, false, 3600);
    auto plain = series();
    ASSERT_FALSE(store()->saveChanges());

    QList<double> expected = daily(10, 17);
    expected.removeOne(tenOn(12));
    expected.removeOne(tenOn(13));
    expected << tenOn(15) + 7200;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run(root.get(), 10, 17), expected);
    const QList<double> rows = rowTimes(root.get());
    EXPECT_FALSE(rows.contains(tenOn(12)));
    EXPECT_FALSE(rows.contains(tenOn(13)));

    // The root stands for its own first occurrence unless an exception replaced it.
    EXPECT_EQ(run(plain.get(), 0, 3), daily(0, 3));
    EXPECT_EQ(run(firstReplaced.get(), 0, 3), (QList<double>{kJan1At10 + 3600, tenOn(1), tenOn(2)}));
}

TEST_F(OccurrencesForDatesTest, CountModeCountsRowsExceptionsAndRoots)
{
    auto root = series();
    exception(root.get(), tenOn(25), false, -24 * kDay);
    ASSERT_FALSE(store()->saveChanges());
    auto op = operation({root.get()}, 0, 5);
    op->setOnlyReturnCount(true);
    op->start();
    EXPECT_EQ(op->occurrencesCount(), 6);   // root, rows of days 1..4, the moved exception
    EXPECT_FALSE(op->allEventOccurrences());
    EXPECT_EQ(rowTimes(root.get()), daily(1, 5));
}

TEST_F(OccurrencesForDatesTest, MissingWindowEndGivesNoResults)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    auto op = operation({root.get()}, 0, 5);
    op->setFetchEndDate(std::nullopt);
    op->start();
    EXPECT_FALSE(op->allEventOccurrences());
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
}

TEST_F(OccurrencesForDatesTest, WindowWithoutARealEndCreatesNoRowsForAnEndlessSeries)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    auto op = operation({root.get()}, 0, 5);
    op->setFetchEndDate(Date(Date::kDistantFuture - 1));
    op->start();
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
    EXPECT_FALSE(root->localOccurrenceCacheEndDate());
}

TEST_F(OccurrencesForDatesTest, CancelledRunInAPerThreadStoreLeavesNothingUnsaved)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    auto op = operation({root.get()}, 0, 10);
    bool leftChanges = true;
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        op->cancel();
        op->_cacheAndFetchBXOccurrencesUsingStore(threadStore);
        leftChanges = threadStore->hasChanges();
    });
    EXPECT_FALSE(leftChanges);
    ASSERT_TRUE(op->allEventOccurrences());
    EXPECT_TRUE(op->allEventOccurrences()->isEmpty());
    EXPECT_EQ(op->occurrencesCount(), 0);
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
}

// A run told to expect its series starts before they are given and waits for them; a cancel ends
// the wait of a run that is never given any.
TEST_F(OccurrencesForDatesTest, ARunExpectingItsSeriesWaitsForThemOrForACancel)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        auto op = operation({}, 0, 8);
        ASSERT_TRUE(op->expectRecurringEvents());
        km::OperationQueue queue;
        queue.addOperation(op);
        if (cancelled)
            op->cancel();
        else
            op->setAllRecurringEvents({BXEvent::initWithKMCalEvent(root.get())});
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(op->allEventOccurrences().value_or(km::store::BXObjectList()).size(), cancelled ? 0 : 8);
    }
    EXPECT_EQ(rowTimes(root.get()), daily(1, 8));
}

TEST_F(OccurrencesForDatesTest, OffTheMainThreadItWorksInAPerThreadStore)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    auto op = operation({root.get()}, 0, 8);
    km::OperationQueue queue;
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(op->allEventOccurrences()->size(), 8);
    EXPECT_EQ(rowTimes(root.get()), daily(1, 8));
}

} // namespace

} // namespace occurrences_for_dates_test
