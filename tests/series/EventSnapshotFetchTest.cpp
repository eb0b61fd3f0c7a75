// Window fetches of events as snapshots: single events, occurrences of repeating series (cold and
// warm caches) and system events, each once and the same items as the store-object road; cancel at
// each stage; the fetch from the background work queue; no deadlock for the synchronous form on
// the main thread while per-thread blocks save; concurrent fetches never duplicate rows.
#include "SeriesTestSupport.h"
#include "SnapshotFactory.h"

#include "model/KMTag.h"
#include "platform/base/Locked.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/IEventKitItemSource.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QSet>
#include <atomic>
#include <chrono>
#include <thread>

using namespace km::ostore;
using km::Date;
using namespace km::test;
using BX = KMCalCalendarStoreBXFetching;
using km::store::BXObjectList;

// gtest finds this through argument-dependent lookup, which searches the namespace of the
// argument's type. QStringList lives in the global one, so moved into the anonymous namespace
// below this would no longer be found.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

// 05:00 on the given day, five hours before the series' 10:00. Window edges thus stay clear of the
// timed items, and a window from day 7 to day 14 holds the items of days 7 to 13.
double at(int day)
{
    return kJan1At10 + day * kDay - 5 * 3600;
}

// One system event snapshot per snapshot fetch, an hour after the window's start.
class SystemEventFetch : public km::store::IEKEventFetchOperation {
public:
    explicit SystemEventFetch(std::optional<Date> start) : m_start(start) {}
    QString fetchID() const override { return km::lockedCopy(m_mutex, m_fetchID); }
    void setFetchID(const QString &id) override { km::lockedAssign(m_mutex, m_fetchID, id); }
    // Has no value until main() has run, so "not finished" differs from "found nothing".
    std::optional<BXObjectList> fetchedBXObjects() const override { return km::lockedCopy(m_mutex, m_results); }

protected:
    void main() override
    {
        // The start date is dereferenced unchecked, so the operation needs a window with a start.
        // For week(7) the event runs from 06:00 to 07:00 on day 7, inside the window.
        auto e = std::make_shared<BXEvent>();
        e->setTitle(QStringLiteral("system"));
        e->setStartDate(Date(m_start->seconds() + 3600));
        e->setEndDate(Date(m_start->seconds() + 7200));
        km::lockedAssign(m_mutex, m_results, BXObjectList{e});
    }

private:
    // Guards the identifier and the results, which one thread may set while another reads them.
    // The start is const and needs no lock; mutable lets the const getters take it.
    mutable std::mutex m_mutex;
    QString m_fetchID;
    const std::optional<Date> m_start;
    std::optional<BXObjectList> m_results;
};

// One system event per fetch: for the store-object road made in the store the fetch hands over.
class SystemEvents : public km::store::IEventKitItemSource {
public:
    bool enabledEvents() const override { return on; }
    std::shared_ptr<km::store::IEKEventFetchOperation> newEKEventFetchOperation(const km::store::EKEventFetchArguments &a,
                                                                                KMCalCalendarStore *) override
    {
        if (!on)
            return nullptr;
        auto operation = std::make_shared<SystemEventFetch>(a.startDate);
        operation->setFetchID(a.fetchID);
        return operation;
    }
    // Inserts the event into the given store's context and leaves it unsaved, so a call leaves a
    // pending change there. It does not look at the flag `on`.
    ObjectList eventsWithStartDateEndDate(Date start, Date, const std::optional<ObjectList> &,
                                          KMCalCalendarStore *store) override
    {
        auto e = store->managedObjectContext()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("system"));
        e->setStartDate(Date(start.seconds() + 3600));
        e->setEndDate(Date(start.seconds() + 7200));
        return {e};
    }
    ManagedObject *ekObjectWithIdentifier(const AlmanderID &, KMCalTemporaryCalendarStore *) override { return nullptr; }
    ManagedObject *calendarWithObjectURI(const QUrl &, KMCalCalendarStore *) override { return nullptr; }
    void deleteCalendar(ManagedObject *, KMCalCalendarStore *) override {}
    bool updateEventForSpan(ManagedObject *, int, km::Error *) override { return true; }
    bool deleteEventForSpan(ManagedObject *, int) override { return true; }
    // storeRoad() switches this off around its fetch. It is a plain bool, so change it only while
    // no fetch is running on another thread.
    bool on = true;
};

// Compares two roads to the same window: snapshots built through the registered factory, and store
// objects from KMCalCalendarStoreFetching. The items are matched by identifier, because the
// objects themselves differ in type.
class EventSnapshotFetchTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        km::store::IBXFactory::setRegistered(&factory);
        km::store::IEventKitItemSource::setRegistered(&system);
    }
    // Both registrations hold plain pointers to members of this fixture, so they are cleared
    // before the members are destroyed, in the reverse order of SetUp().
    void TearDown() override
    {
        km::store::IEventKitItemSource::setRegistered(nullptr);
        km::store::IBXFactory::setRegistered(nullptr);
        SeriesTest::TearDown();
    }
    // A single event, a daily series from the start, a weekly one with a moved exception.
    void fixture()
    {
        // Items start at 10:00. The single event is on day 11, the daily series has its root on
        // day 0, and the weekly one has its occurrence of day 14 moved by an hour to 11:00.
        auto single = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        single->setStartDate(Date(kJan1At10 + 11 * kDay));
        single->setEndDate(Date(kJan1At10 + 11 * kDay + 3600));
        daily = series();
        auto weekly = series(1);
        exception(weekly.get(), kJan1At10 + 14 * kDay, false, 3600);
        ASSERT_FALSE(store()->saveChanges());
    }
    static KMFetchRequest week(int from)
    {
        return KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(Date(at(from)),
                                                                                      Date(at(from + 7)));
    }
    // Keeps the order and any duplicates of the list, which the tests rely on. Without system
    // events each item must be a BXEvent, as the cast result is used unchecked.
    static QList<AlmanderID> ids(const BXObjectList &list, bool withSystem = true)
    {
        QList<AlmanderID> answer;
        for (const auto &item : list)
            if (withSystem || std::dynamic_pointer_cast<BXEvent>(item)->title() != QLatin1String("system"))
                answer << item->identifier();
        return answer;
    }
    // Sorted, but duplicates stay in despite the name: comparing its size with that of a real set
    // is how a doubled item shows up.
    static QStringList idSet(const BXObjectList &list)
    {
        QStringList answer;
        for (const AlmanderID &id : ids(list, false))
            answer << id.stringValue();
        answer.sort();
        return answer;
    }
    int systemCount(const BXObjectList &list) { return ids(list).size() - ids(list, false).size(); }
    // Without system events (they would be made in the default store's context).
    QStringList storeRoad(int from)
    {
        const KMFetchRequest request = week(from);
        system.on = false;
        QStringList answer;
        for (const auto &o : KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(store(), &request))
            answer << AlmanderID::AlmanderIDFromObject(o.get()).stringValue();
        system.on = true;
        // Sorted like idSet(), so the two roads compare equal whatever order each one returns.
        answer.sort();
        return answer;
    }
    // Waits in the order fetch, occurrences, coordination, so an operation that hands work to a
    // later queue has done so before that queue is waited for.
    static void waitForQueues(KMCalCalendarStore *s)
    {
        s->fetchQueue()->waitUntilAllOperationsAreFinished();
        s->createOccurrenceQueue()->waitUntilAllOperationsAreFinished();
        s->fetchResultsCoordinationQueue()->waitUntilAllOperationsAreFinished();
    }

    SnapshotFactory factory;
    SystemEvents system;
    // Filled by fixture(); kept so that tests can read the series' stored rows through rowTimes().
    ObjectRef<KMCalEvent> daily;
};

TEST_F(EventSnapshotFetchTest, WeekFetchHoldsEachItemOnceAndMatchesTheStoreObjectRoad)
{
    fixture();
    for (int from : {7, 10, 0}) {   // cold, overlapping a warm cache, before it
        SCOPED_TRACE(from);
        const auto cold = BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(store(), week(from), false);
        ASSERT_TRUE(cold);
        const QStringList found = idSet(*cold);
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()).size(), found.size());
        EXPECT_EQ(systemCount(*cold), 1);
        // The store-object road reads the same window, so it comes after the cold snapshot fetch;
        // run first, it could warm the cache for it.
        EXPECT_EQ(found, storeRoad(from));
        const auto warm = BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(store(), week(from), true);
        ASSERT_TRUE(warm);
        EXPECT_EQ(idSet(*warm), found);
    }
    // The three windows cover days 7 to 13, 10 to 16 and 0 to 6. Together these are days 0 to 16,
    // and day 0 is the root itself, which has no row. The overlap on days 10 to 13 must not store
    // a date twice.
    const QList<double> rows = rowTimes(daily.get());
    EXPECT_EQ(QSet<double>(rows.begin(), rows.end()).size(), rows.size());
    EXPECT_EQ(rows.size(), 16);   // days 1..16

    const auto excluded =
        BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(store(), week(7), true, false);
    // The system source is still switched on here, so a count of zero comes from the request to
    // exclude its events.
    ASSERT_TRUE(excluded);
    EXPECT_EQ(systemCount(*excluded), 0);
}

// Without system events the waiting road loads the series beside the window's rows and takes the
// window's own series after: the same items in the same order.
TEST_F(EventSnapshotFetchTest, WaitingFetchWithoutSystemEventsMatchesTheRoadThatWaitsForThem)
{
    fixture();
    for (int from : {0, 7, 10, 20}) {   // the roots' own week (given by the window), warm, overlapping, cold
        SCOPED_TRACE(from);
        const auto cold =
            BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(store(), week(from), true, false);
        ASSERT_TRUE(cold);
        EXPECT_EQ(idSet(*cold), storeRoad(from));
        const auto early =
            BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(store(), week(from), true, true);
        const auto waiting = BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(store(), week(from), true);
        ASSERT_TRUE(early && waiting);
        // ids() keeps the order, unlike idSet(), so this compares the sequence as well as the
        // content. The system event is dropped from the waiting answer first, as the other road
        // has none.
        EXPECT_EQ(ids(*early), ids(*waiting, false));
        // Creating rows must not leave anything unsaved in the default store.
        EXPECT_FALSE(store()->hasChanges());
    }
    const QList<double> rows = rowTimes(daily.get());
    EXPECT_EQ(QSet<double>(rows.begin(), rows.end()).size(), rows.size());
}

TEST_F(EventSnapshotFetchTest, BackgroundFetchDeliversOnTheMainQueue)
{
    fixture();
    std::optional<BXObjectList> delivered;
    BX::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
        store(), week(7), [&](const BXObjectList &found) {
            EXPECT_TRUE(km::MainThreadWait::isMainThread());
            delivered = found;
        });
    // until() keeps serving the main queue while it waits. The block is delivered there, so a
    // plain blocking wait would not see it run.
    ASSERT_TRUE(km::MainThreadWait::until([&] { return delivered.has_value(); }, 30));
    EXPECT_EQ(idSet(*delivered), storeRoad(7));
}

// Holds the fetch at one of three points and cancels it there: before it starts, while its row
// creation is waiting, and after its work is done but with the delivery still on the main queue.
TEST_F(EventSnapshotFetchTest, CancelledFetchNeverCallsItsBlockAndForgetsItsIdentifier)
{
    fixture();
    enum Stage { Queued, Coordinating, Dispatched };
    for (Stage stage : {Queued, Coordinating, Dispatched}) {
        SCOPED_TRACE(int(stage));
        bool called = false;
        // Dispatched suspends nothing; it gets the occurrence queue only so that the release
        // further down has a queue to act on, where it changes nothing.
        km::OperationQueue *held = stage == Queued ? store()->fetchQueue() : store()->createOccurrenceQueue();
        if (stage != Dispatched)
            held->setSuspended(true);
        else
            ASSERT_TRUE(BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(store(), week(34), false));
        // The windows start on day 20 for Queued, 7 * 1 + 20 = 27 for Coordinating and 34 for
        // Dispatched. They do not overlap, so the Coordinating stage still finds rows to create,
        // which it needs to put work on the held queue.
        const QString id = BX::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
            store(), week(stage == Dispatched ? 34 : 7 * int(stage) + 20), [&](const BXObjectList &) { called = true; });
        if (stage == Coordinating) {
            // One operation on the suspended queue shows that the fetch has come as far as asking
            // for its rows, and it cannot go on from there.
            ASSERT_TRUE(km::MainThreadWait::until([&] { return held->operationCount() == 1; }, 30));
        }
        if (stage == Dispatched) {
            // The window's rows exist already, so the coordination needs no hop to the main thread;
            // a plain wait leaves its delivery queued there.
            for (int i = 0; i < 3000 && store()->fetchResultsCoordinationQueue()->operationCount() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The coordination is over, and this thread has not served the main queue since, so a
            // delivery is still pending when the cancel comes.
            ASSERT_EQ(store()->fetchResultsCoordinationQueue()->operationCount(), 0);
        }
        // Must come before the queue is released, or the fetch could run to its end first.
        BX::cancelBXFetchRequest(store(), id);
        held->setSuspended(false);
        waitForQueues(store());
        // Gives a block that was still delivered the chance to run; without this `called` could be
        // false merely because nobody served the queue.
        drainMainQueue();
        EXPECT_FALSE(called);
        EXPECT_FALSE(BX::cancelledOperationCacheContains(id));
        EXPECT_FALSE(store()->hasChanges());
    }
}

TEST_F(EventSnapshotFetchTest, FetchFromTheBackgroundWorkQueueNeedsNoCoordinationQueue)
{
    fixture();
    // Proves the point by blocking the queue: if either form relied on it, the synchronous call
    // would hang or the block would stay undelivered.
    store()->fetchResultsCoordinationQueue()->setSuspended(true);
    std::optional<BXObjectList> synchronous, delivered;
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        synchronous = BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(threadStore, week(7), false);
        BX::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
            threadStore, week(7), [&](const BXObjectList &found) { delivered = found; });
    });
    drainMainQueue();
    // Resumed before the assertions, because a failing ASSERT returns from the test and would
    // leave the queue suspended for the teardown.
    store()->fetchResultsCoordinationQueue()->setSuspended(false);
    ASSERT_TRUE(synchronous);
    // The queue was drained once without waiting, so the delivery must already have been posted
    // when performBlockAndWait() returned.
    ASSERT_TRUE(delivered);
    EXPECT_EQ(idSet(*synchronous), storeRoad(7));
    EXPECT_EQ(ids(*delivered).size(), ids(*synchronous).size());
}

// Sets the main thread, waiting for its synchronous fetch, against a second thread whose saves
// need the main thread for their merges. If the wait did not serve those merges, the two would
// block each other.
TEST_F(EventSnapshotFetchTest, SynchronousFetchOnTheMainThreadCompletesWhilePerThreadBlocksSave)
{
    fixture();
    std::atomic<bool> stop{false}, stopped{false};
    std::thread savers([&] {
        for (int i = 0; !stop.load(); ++i)
            store()->performBlockAndWait([i](KMCalCalendarStore *threadStore) {
                auto tag = threadStore->managedObjectContext()->insertAs<KMTag>(QStringLiteral("KMTag"));
                tag->setValue(u"title", QStringLiteral("tag %1").arg(i));
                threadStore->saveChanges();
            });
        stopped = true;
    });
    for (int round = 0; round < 12; ++round) {
        // Each window reaches past the cache, so every round creates and saves rows.
        // Odd rounds without system events: the series load on the queue while the window is read.
        const auto found =
            round % 2 ? BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
                            store(), week(7 * round + 3), true, false)
                      : BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(store(), week(7 * round + 3), false);
        ASSERT_TRUE(found);
        // Windows start on days 3, 10, 17 and so on, each where the last one ended. Seven days of
        // the daily series give at least 7 items, and even rounds add the system event.
        EXPECT_GE(found->size(), round % 2 ? 7 : 8);
    }
    stop = true;
    // The savers' merges hop to the main thread, which keeps serving them until they end.
    km::MainThreadWait::until([&] { return stopped.load(); });
    // Joined only once `stopped` is set: an earlier join would block the main thread while a saver
    // may still be waiting for it.
    savers.join();
    drainMainQueue();
}

// Six fetches want the same missing rows at the same time. Whichever comes first may create them;
// the others have to find them and not add their own.
TEST_F(EventSnapshotFetchTest, ConcurrentFetchesOfOneWindowCreateEachRowOnce)
{
    fixture();
    std::atomic<int> delivered{0};
    for (int i = 0; i < 6; ++i)
        BX::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
            store(), week(30), [&](const BXObjectList &) { ++delivered; });
    ASSERT_TRUE(km::MainThreadWait::until([&] { return delivered.load() == 6; }, 60));
    drainMainQueue();
    const QList<double> rows = rowTimes(daily.get());
    EXPECT_EQ(QSet<double>(rows.begin(), rows.end()).size(), rows.size());
    // Day 33 lies inside the window of days 30 to 36. Its row shows that the fetches did store
    // something, as an empty list would pass the check for duplicates too.
    EXPECT_TRUE(rows.contains(kJan1At10 + 33 * kDay));
}

} // namespace
