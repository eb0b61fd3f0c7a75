// Fills of the cached event window from the vdir tree: the first fill, fills at the window's edge,
// empty ranges, the calendar filter, and a synchronous fill of another store behind a queued one.
#include "EventKitFixture.h"

#include "eventkit/CacheEKEventsOperation.h"
#include "model/KMCalCalendarItem.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/KMFetchRequest.h"
#include "platform/objectstore/Context.h"

#include <QDateTime>
#include <QTimeZone>
#include <latch>
#include <thread>

namespace km::eventkit::test {
namespace cache_fill_test {

// Asks the controller for date ranges and checks which event rows reach the store and how far the
// cached window's two ends move. The fixture writes three events around the end of March before
// the controller starts, so the end of a range decides which of them appear. Fills go through the
// controller's operation queue, and the tests wait for that queue, or pump the main loop, before
// they read rows. Dates are in 2027 and in UTC, which keeps the local time zone out of the
// results.
km::Date utc(int month, int day, int hour = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(2027, month, day), QTime(hour, 0), QTimeZone::utc()));
}

// The title serves as the UID too, so two events in one test need different titles. Start and end
// are passed through as written; the trailing Z makes them UTC.
QStringList event(const QString &title, const QString &start, const QString &end)
{
    return {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + title, QStringLiteral("DTSTAMP:20270101T000000Z"),
            QStringLiteral("SUMMARY:") + title, QStringLiteral("DTSTART:") + start, QStringLiteral("DTEND:") + end,
            QStringLiteral("END:VEVENT")};
}

class CacheFillTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
        writeItem(work, QStringLiteral("a"), event(QStringLiteral("March"), QStringLiteral("20270310T100000Z"), QStringLiteral("20270310T110000Z")));
        writeItem(work, QStringLiteral("b"), event(QStringLiteral("Overnight"), QStringLiteral("20270331T220000Z"), QStringLiteral("20270401T010000Z")));
        writeItem(work, QStringLiteral("c"), event(QStringLiteral("April"), QStringLiteral("20270405T100000Z"), QStringLiteral("20270405T110000Z")));
    }
    // Reads the main store when given null. The request sets no order, so the titles are sorted
    // for comparison; a list rather than a set lets an event inserted twice show up twice.
    QStringList rowTitles(KMCalCalendarStore *in = nullptr)
    {
        KMFetchRequest request(QStringLiteral("KMCalEventEK"));
        QStringList titles;
        for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(in ? in : store(), &request))
            titles << o->value(u"title").toString();
        titles.sort();
        return titles;
    }
    // Waits for the queue, so callers can read the rows straight after. The assertion is fatal to
    // this helper only: the calling test carries on after a failure.
    void fill(km::Date start, km::Date end)
    {
        controller->updateCacheToIncludeDataFrom(start, end, nullptr);
        controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
        ASSERT_TRUE(controller->activeCacheFetches().isEmpty());
    }
    void start()
    {
        startController();
        // Waits for at least one reconciliation rather than exactly one, since more may have run
        // by the time the condition is looked at.
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    QString work;
};

TEST_F(CacheFillTest, FillsAtTheWindowEdgeInsertOnlyNewEventsAndEmptyRangesLeaveIt)
{
    start();
    // A folder the mirror does not know yet: the first fill reconciles before it inserts.
    const QString home = makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    writeItem(home, QStringLiteral("h"), event(QStringLiteral("Home March"), QStringLiteral("20270312T100000Z"), QStringLiteral("20270312T110000Z")));
    rescan();

    // The range ends at 23:00 on 31 March. The overnight event starts at 22:00 that day, so it
    // belongs to the range although it ends on 1 April.
    fill(utc(3, 1), utc(3, 31, 23));
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("Home March"), QStringLiteral("March"), QStringLiteral("Overnight")}));
    EXPECT_EQ(controller->minCacheDate(), utc(3, 1));
    EXPECT_EQ(controller->maxCacheDate(), utc(3, 31, 23));
    KMFetchRequest request(QStringLiteral("KMCalEventEK"));
    for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
        EXPECT_TRUE(o->toOne(u"calendar")) << o->value(u"title").toString().toStdString();

    // The overnight event began inside the window: only April is new.
    fill(utc(3, 15), utc(4, 10));
    // The two ranges share 15 to 31 March, where the overnight event lies; a second copy of it
    // would make this list five titles long.
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("April"), QStringLiteral("Home March"), QStringLiteral("March"),
                                        QStringLiteral("Overnight")}));
    EXPECT_EQ(controller->maxCacheDate(), utc(4, 10));

    // Nothing new in the range: the window stays, so the range is asked for again next time.
    controller->_cacheDataBetween(utc(4, 10, 1), utc(4, 20), nullptr);
    controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(controller->maxCacheDate(), utc(4, 10));
    EXPECT_EQ(rowTitles().size(), 4);
}

TEST_F(CacheFillTest, AFillSavedRowByRowStoresWhatOneSaveStores)
{
    start();
    // The batch size is set through a static function, not on this controller, so it would carry
    // over into later tests. It is put back to 0 before the first expectation.
    CacheEKEventsOperation::setSaveBatchSizeForTesting(1);
    fill(utc(3, 1), utc(4, 30, 23));
    CacheEKEventsOperation::setSaveBatchSizeForTesting(0);
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("April"), QStringLiteral("March"), QStringLiteral("Overnight")}));
    EXPECT_EQ(controller->minCacheDate(), utc(3, 1));
    EXPECT_EQ(controller->maxCacheDate(), utc(4, 30, 23));
    KMFetchRequest request(QStringLiteral("KMCalEventEK"));
    // Each row must have kept its link to the calendar through the separate saves. A missing
    // calendar reads as an empty string, which fails the comparison instead of dereferencing null.
    for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
        EXPECT_EQ(o->toOne(u"calendar") ? o->toOne(u"calendar")->value(u"title").toString() : QString(), QStringLiteral("Work"))
            << o->value(u"title").toString().toStdString();
}

TEST_F(CacheFillTest, TwoFilteredCalendarsKeepOthersOut)
{
    const QString home = makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    const QString other = makeFolder(QStringLiteral("other"), QStringLiteral("Other"));
    writeItem(home, QStringLiteral("h"), event(QStringLiteral("Home March"), QStringLiteral("20270312T100000Z"), QStringLiteral("20270312T110000Z")));
    writeItem(other, QStringLiteral("o"), event(QStringLiteral("Other March"), QStringLiteral("20270313T100000Z"), QStringLiteral("20270313T110000Z")));
    start();
    EventKitController::EKCalendarList filter;
    // The filter is built by leaving one calendar out, which gives Work and Home; all folders are
    // written before the start so that their calendars are known here.
    for (const auto &calendar : controller->allEventEKCalendars())
        if (calendar->title() != QLatin1String("Other"))
            filter << calendar;
    ASSERT_EQ(filter.size(), 2);
    controller->setEkCalendarsFilter(filter);

    // The event in Other lies well inside this range, on 13 March, so only the filter can keep it
    // out.
    fill(utc(3, 1), utc(4, 1));
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("Home March"), QStringLiteral("March"), QStringLiteral("Overnight")}));
}

TEST_F(CacheFillTest, ASynchronousFillWaitsForTheQueuedOne)
{
    start();
    std::latch release(1);
    // Holds up the queue so that the fill added next stays waiting. Nothing between here and
    // count_down() may leave the test early: this operation would wait for ever, and destroying
    // the unjoined thread would end the program.
    controller->mainEventKitQueue().addOperation([&release] { release.wait(); });
    controller->_cacheDataBetween(utc(3, 1), utc(3, 31), nullptr);

    std::atomic<bool> done{false};
    // A placeholder entry: if the worker never got as far as clearing the list, the final check
    // for an empty list fails.
    QStringList temporaryRows{QStringLiteral("not run")};
    // The temporary store lives on the thread that fills it.
    std::thread worker([&] {
        auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
        controller->_cacheDataBetween(utc(3, 1), utc(3, 31), temporary.get());
        // Its context is never saved: rows of the fill stay inserted objects.
        temporaryRows.clear();
        for (const auto &o : temporary->managedObjectContext()->insertedObjects())
            if (o->isKindOfEntity(u"KMCalEventEK"))
                temporaryRows << o->value(u"title").toString();
        // Set last, once the rows are collected, so that true means that the synchronous fill has
        // returned.
        done = true;
    });
    pumpFor(0.3);
    EXPECT_FALSE(done.load());
    // Both fills count as active while the latch is closed: the queued one and the one the worker
    // is waiting in.
    EXPECT_EQ(controller->activeCacheFetches().size(), 2);
    release.count_down();
    // The queued fill's save may hop to the main thread.
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    // Joining before the pump could block the main thread while a save still needs it. After the
    // join the worker's list can be read without a lock.
    worker.join();

    EXPECT_TRUE(controller->activeCacheFetches().isEmpty());
    // This range ends at 00:00 on 31 March, 22 hours before the overnight event starts, so March
    // is the only row.
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("March")});
    // It ran after the queued fill had widened the window, so it found every event cached.
    EXPECT_TRUE(temporaryRows.isEmpty()) << temporaryRows.join(u',').toStdString();
    EXPECT_EQ(controller->minCacheDate(), utc(3, 1));
}

} // namespace cache_fill_test
} // namespace km::eventkit::test
