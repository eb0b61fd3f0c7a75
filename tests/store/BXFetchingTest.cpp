// Snapshot fetches of plain requests: synchronous, counted and in the background; a cancelled
// background fetch delivers nothing; the search queue of the default store only; the calendars and
// the extra request read from an event request.
#include "FakeBXFactory.h"
#include "FetchStoreTest.h"

#include "platform/base/BlockOperation.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

namespace fetch
{
namespace bx_fetching_test
{

using BX = KMCalCalendarStoreBXFetching;

// The snapshot factory is found through a static registration, so bx is registered for each test
// and taken out again before it is destroyed. The rows are two events, of which only Lunch has a
// calendar, and a tag that no event fetch may return.
class BXFetchingTest : public FetchStoreTest
{
protected:
    void SetUp() override
    {
        FetchStoreTest::SetUp();
        km::store::IBXFactory::setRegistered(&bx);
        work = make("KMCalCalendar", "Work", {{"title", "Work"}});
        make("KMCalEvent", "Lunch", {{"title", "Lunch"}, {"calendar", QVariant::fromValue(work)}});
        make("KMCalEvent", "Lecture", {{"title", "Lecture"}});
        make("KMTag", "tag", {{"title", "tag"}});
        saveFixture();
    }
    void TearDown() override
    {
        km::store::IBXFactory::setRegistered(nullptr);
        FetchStoreTest::TearDown();
    }
    static QStringList titles(const km::store::BXObjectList &list)
    {
        QStringList answer;
        // The cast holds only while the fixture's factory is the registered one. The requests set
        // no order, so the titles are sorted before they are compared.
        for (const auto &s : list)
            answer << static_cast<const FakeBXFactory::Snapshot &>(*s).title;
        answer.sort();
        return answer;
    }
    static KMFetchRequest events() { return KMFetchRequest(QStringLiteral("KMCalEvent")); }

    FakeBXFactory bx;
    ManagedObject *work = nullptr;
};

TEST_F(BXFetchingTest, SynchronousAndCountedFormsAnswerTheRequest)
{
    EXPECT_EQ(titles(BX::bxObjectsForFetchRequest(store(), events())), (QStringList{"Lecture", "Lunch"}));
    EXPECT_EQ(BX::countOfBXObjectsForFetchRequest(store(), events()), 2);
    KMFetchRequest none = events();
    none.predicate = km::pred::Predicate::parse(u"title == 'nothing'");
    EXPECT_TRUE(BX::bxObjectsForFetchRequest(store(), none).isEmpty());
    EXPECT_EQ(BX::countOfBXObjectsForFetchRequest(store(), none), 0);
}

TEST_F(BXFetchingTest, BackgroundFetchDeliversOnTheMainQueueUnlessCancelledFirst)
{
    // The optional tells "not delivered yet" from an empty answer. It needs no lock, because the
    // callback has to run on the main thread, where the test also reads it.
    std::optional<QStringList> delivered;
    const QString id = BX::fetchBXObjectsInBackgroundWithFetchRequestFinishUsingBlock(
        store(), events(), [&](const km::store::BXObjectList &found) {
            EXPECT_TRUE(km::MainThreadWait::isMainThread());
            delivered = titles(found);
        });
    EXPECT_FALSE(id.isEmpty());
    ASSERT_TRUE(km::MainThreadWait::until([&] { return delivered.has_value(); }, 60));
    EXPECT_EQ(*delivered, (QStringList{"Lecture", "Lunch"}));

    // Suspended, so the cancel reaches the operation while it is queued.
    bool called = false;
    store()->fetchQueue()->setSuspended(true);
    const QString second = BX::fetchBXObjectsInBackgroundWithFetchRequestFinishUsingBlock(
        store(), events(), [&](const km::store::BXObjectList &) { called = true; });
    BX::cancelBXFetchRequest(store(), second);
    // The order makes the absence count: the queue runs again, the wait lets a surviving fetch
    // finish, and draining the main queue lets its delivery through. A check before that could
    // pass although the cancel did nothing.
    store()->fetchQueue()->setSuspended(false);
    store()->fetchQueue()->waitUntilAllOperationsAreFinished();
    drainMainQueue();
    EXPECT_FALSE(called);
}

TEST_F(BXFetchingTest, SearchOperationsGoOnlyToTheDefaultStoresQueue)
{
    // Atomic because the block may run on a thread of the queue while the test reads the count
    // here.
    std::atomic<int> ran{0};
    BX::scheduleSearchOperation(store(), km::BlockOperation::create([&] { ++ran; }));
    store()->fetchQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);

    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        // threadStore is not the default store, so its operation must be dropped. The wait below
        // gives one that was queued after all the time to run before the count is read as still 1.
        BX::scheduleSearchOperation(threadStore, km::BlockOperation::create([&] { ++ran; }));
    });
    store()->fetchQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(BXFetchingTest, CalendarsAndExtraRequestComeFromTheEventRequest)
{
    using B = KMCalCalendarStoreFetchRequests;
    const Date from = local(2026, 3, 2), to = local(2026, 3, 8, 23, 59, 59);
    // Without a calendar condition the answer is no value at all, which is not the same as an
    // empty list of calendars.
    EXPECT_FALSE(BX::_calendarsArrayFromEventFetchRequest(B::eventFetchRequestWithStartDateEndDate(from, to)));

    KMFetchRequest inWork = B::eventFetchRequestWithStartDateEndDate(from, to);
    // The calendar is not handed over separately: it is one condition joined to the date
    // predicate, and the answer below has to be found by reading that predicate.
    inWork.predicate = km::pred::Predicate::andOf(
        {inWork.predicate,
         km::pred::Predicate::parse(u"calendar == %@", {QVariant::fromValue(km::ostore::ObjectRef<>(work))})});
    inWork.searchString = QStringLiteral("lunch");
    inWork.setFilterPredicate(km::pred::Predicate::parse(u"isAllDay == 0"));
    const auto calendars = BX::_calendarsArrayFromEventFetchRequest(inWork);
    ASSERT_TRUE(calendars);
    EXPECT_EQ(*calendars, ObjectList{km::ostore::ObjectRef<>(work)});

    const KMFetchRequest extra =
        BX::_additionalRecurringEventRequestBasedOnEventFetchRequestLimitedToCalendars(inWork, calendars);
    // The recurrence, calendar and search conditions show in the text of the main predicate, with
    // lunch in whatever case. The filter predicate is kept apart from it and so has its own check.
    const QString text = extra.predicate.format();
    EXPECT_TRUE(text.contains(QStringLiteral("recurrenceRule")));
    EXPECT_TRUE(text.contains(QStringLiteral("calendar")));
    EXPECT_TRUE(text.contains(QStringLiteral("lunch"), Qt::CaseInsensitive));
    EXPECT_FALSE(extra.filterPredicate().isNull());
}

} // namespace bx_fetching_test
} // namespace fetch
