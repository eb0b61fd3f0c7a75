// The request's filter, copy and archive; the fetch operation's snapshots and counts; the request
// storage; the saved search range.
#include "FakeBXFactory.h"
#include "FetchStoreTest.h"

#include "platform/base/KeyedArchiver.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreObjectResolver.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/KMCoreDataFetchOperation.h"
#include "store/LVFetchRequestStorage.h"

namespace fetch
{
namespace fetch_request_test
{

using B = KMCalCalendarStoreFetchRequests;
using km::pred::Predicate;

Predicate P(const char *format)
{
    return Predicate::parse(QString::fromUtf8(format));
}

// The fixture adds a fake snapshot factory to the store that FetchStoreTest sets up. googletest
// builds a new fixture object for each test, so settings made on the factory in one test do not
// leak into the next.
class FetchRequestTest : public FetchStoreTest
{
protected:
    void SetUp() override
    {
        FetchStoreTest::SetUp();
        // The registration is a raw pointer to a member of this fixture, so it must not outlive
        // the test. TearDown clears it first, while the factory still exists, and only then lets
        // the base class tear down, the reverse of the order here.
        km::store::IBXFactory::setRegistered(&bx);
    }
    void TearDown() override
    {
        km::store::IBXFactory::setRegistered(nullptr);
        FetchStoreTest::TearDown();
    }
    // Expected results below depend on this exact set: three plain events, two exceptions that a
    // KMCalEvent fetch also returns, one tag and no notes. Lecture and both exceptions are left
    // without a calendar, which matters to the tests that filter on it.
    void events()
    {
        work = make("KMCalCalendar", "Work", {{"title", "Work"}});
        make("KMCalCalendar", "Home", {{"title", "Home"}});
        make("KMCalEvent", "Lunch", {{"title", "Lunch"}, {"calendar", QVariant::fromValue(work)}});
        make("KMCalEvent", "Dinner", {{"title", "Dinner"}, {"calendar", QVariant::fromValue(work)}});
        make("KMCalEvent", "Lecture", {{"title", "Lecture"}});
        make("KMCalEventException", "deleted", {{"title", "deleted"}, {"isDeletedException", true}});
        make("KMCalEventException", "moved", {{"title", "moved"}, {"isDeletedException", false}});
        make("KMTag", "tag", {{"title", "tag"}});
        saveFixture();
    }
    // Encodes the request and decodes it against the same store, so object references in the
    // predicate can be resolved back to the fixture's objects. The result is empty when decoding
    // is refused, with the reason in error if one was passed.
    std::optional<KMFetchRequest> roundTrip(const KMFetchRequest &request, km::Error *error = nullptr)
    {
        const KMCalCalendarStoreObjectResolver resolver(store());
        return KMFetchRequest::fromArchivedData(request.archivedData(),
                                                *KMCalCalendarStore::managedObjectModel(), resolver, error);
    }
    // The downcast is valid only for snapshots made by FakeBXFactory, so that factory must be the
    // registered one. Sorting makes the comparison independent of fetch order; it is
    // case-sensitive, so "Lunch" comes before "deleted".
    QStringList snapshotTitles(const km::store::BXObjectList &list)
    {
        QStringList titles;
        for (const auto &s : list)
            titles << static_cast<const FakeBXFactory::Snapshot &>(*s).title;
        titles.sort();
        return titles;
    }

    FakeBXFactory bx;
    // Stays null until events() runs, so a test has to call that before using it.
    ManagedObject *work = nullptr;
};

TEST_F(FetchRequestTest, FilterIsAndedAfterThePredicateAndStaysWhenCleared)
{
    KMFetchRequest r(QStringLiteral("KMCalEvent"));
    r.predicate = P("title == 'a'");
    r.setFilterPredicate(P("isAllDay == 1"));
    EXPECT_EQ(r.predicate.format(), QStringLiteral("title == \"a\" AND isAllDay == 1"));
    // Setting a filter has already merged it into the predicate. Clearing it empties only the
    // stored filter, and the merged condition remains.
    r.setFilterPredicate({});
    EXPECT_TRUE(r.filterPredicate().isNull());
    EXPECT_EQ(r.predicate.format(), QStringLiteral("title == \"a\" AND isAllDay == 1"));

    KMFetchRequest s = B::eventFetchRequestWithSearchStringInDateRangeIncludeComments(
        QStringLiteral("ab"), Date(0), Date(10), true);
    s.setFilterPredicate(P("isAllDay == 1"));
    s.fetchBatchSize = 20;
    // A copy keeps the date bounds and the batch size but drops the search string and the comments
    // flag.
    const KMFetchRequest c = s.copy();
    EXPECT_TRUE(c.searchString.isEmpty());
    EXPECT_FALSE(c.searchComments);
    EXPECT_EQ(c.eventPredicateStartDate, s.eventPredicateStartDate);
    EXPECT_EQ(c.eventPredicateEndDate, s.eventPredicateEndDate);
    EXPECT_EQ(c.fetchBatchSize, 20);
    // s.predicate already contains the filter from the setter, and copying ANDs it on once more,
    // so the condition appears twice in the copy. The repetition does not change which objects
    // match.
    EXPECT_EQ(c.predicate, Predicate::andOf({s.predicate, s.filterPredicate()}));
    EXPECT_FALSE(c.description().endsWith(QStringLiteral(" Using Temporary Store")));
    s.tempStore = KMCalTemporaryCalendarStore::TemporaryStore();
    // With automatic invalidation off, the test ends the store reference itself in its last step.
    s.tempStore->setAutomaticallyInvalidateStore(false);
    EXPECT_TRUE(s.copy().description().endsWith(QStringLiteral(" Using Temporary Store")));
    s.tempStore->invalidateStoreReference();
}

TEST_F(FetchRequestTest, ArchivedRequestSelectsTheSameObjectsWithItsFilterTwice)
{
    events();
    // The calendar condition admits Lunch and Dinner, and the filter on 'L' then leaves Lunch.
    // Lecture also begins with L but has no calendar, so a lost calendar reference would show up
    // in the result.
    KMFetchRequest r = B::eventFetchRequestWithEventsInCalendars(ObjectList{work});
    r.setFilterPredicate(P("title BEGINSWITH 'L'"));
    r.eventPredicateStartDate = Date(100.5);
    r.searchString = QStringLiteral("lu");
    // Unlike copy(), the archive carries the search string and this flag through.
    r.searchComments = true;
    r.sortDescriptors = {{QStringLiteral("title"), false, km::ostore::Comparator::LocalizedCaseInsensitive}};
    r.fetchBatchSize = 350;
    r.includesPendingChanges = false;

    km::Error error;
    const std::optional<KMFetchRequest> decoded = roundTrip(r, &error);
    ASSERT_TRUE(decoded) << error.toString().toStdString();
    EXPECT_EQ(fetched(*decoded), QStringList{"Lunch"});
    // One occurrence comes from setFilterPredicate, the other from the filter being ANDed on again
    // during the round trip.
    EXPECT_EQ(decoded->predicate.format().count(QStringLiteral("BEGINSWITH")), 2);
    EXPECT_EQ(decoded->eventPredicateStartDate, Date(100.5));
    EXPECT_FALSE(decoded->eventPredicateEndDate);
    EXPECT_EQ(decoded->searchString, QStringLiteral("lu"));
    EXPECT_TRUE(decoded->searchComments);
    ASSERT_EQ(decoded->sortDescriptors.size(), 1);
    EXPECT_EQ(decoded->sortDescriptors[0].comparator, km::ostore::Comparator::LocalizedCaseInsensitive);
    EXPECT_FALSE(decoded->sortDescriptors[0].ascending);
    EXPECT_EQ(decoded->fetchBatchSize, 350);
    EXPECT_FALSE(decoded->includesPendingChanges);
    EXPECT_FALSE(decoded->includesSubentities);
}

TEST_F(FetchRequestTest, ForeignArchivesAreRefusedOrResolveToNothing)
{
    events();
    // Builds an archive by hand with just three keys, so decoding has to cope with the others
    // being absent. Subentities are switched off to keep the two exceptions, which have no
    // calendar either, out of the last fetch in this test.
    auto archive = [](const QString &entity, const QString &predicate) {
        return km::KeyedArchiver::archivedData(
            QVariant(QVariantMap{{"fetchRequest", QVariantMap{{"entityName", entity},
                                                              {"predicate", predicate},
                                                              {"includesSubentities", false}}}}));
    };
    const QString functionCall =
        Predicate::comparison(km::pred::Expression::function(QStringLiteral("now"), {}), km::pred::Op::Less,
                              km::pred::Expression::keyPath(QStringLiteral("startDateInternal")))
            .format();
    const KMCalCalendarStoreObjectResolver resolver(store());
    const auto &model = *KMCalCalendarStore::managedObjectModel();
    struct Refused {
        const char *name;
        QByteArray data;
    } refused[] = {
        {"not an archive", QByteArray("\x01\x02garbage")},
        {"unknown entity", archive(QStringLiteral("NSUserDefaults"), QString())},
        {"function call", archive(QStringLiteral("KMCalEvent"), functionCall)},
        {"unparsable", archive(QStringLiteral("KMCalEvent"), QStringLiteral("title == "))},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that an error left by one case cannot satisfy the check for
        // the next.
        km::Error error;
        EXPECT_FALSE(KMFetchRequest::fromArchivedData(c.data, model, resolver, &error));
        EXPECT_TRUE(error);
    }
    // A URI of another database decodes to nil: the request is kept and matches no calendar.
    const auto foreign = KMFetchRequest::fromArchivedData(
        archive(QStringLiteral("KMCalEvent"),
                QStringLiteral(
                    "calendar == "
                    "CAST(\"x-coredata://00000000-0000-0000-0000-000000000000/KMCalCalendar/p1\", \"URL\")")),
        model, resolver);
    ASSERT_TRUE(foreign);
    // The comparison becomes calendar == nil. Lunch and Dinner belong to Work, which leaves
    // Lecture as the one plain event that matches.
    EXPECT_EQ(fetched(*foreign), QStringList{"Lecture"});
}

TEST_F(FetchRequestTest, OperationSnapshotsCountsAndCancels)
{
    events();
    // The factory will make no snapshot for a tag, so the fetch below still counts 1 object but
    // yields an empty list.
    bx.refusedEntities = {QStringLiteral("KMTag")};
    struct Case {
        const char *name;
        const char *entity;
        bool includeDeletedExceptions, onlyCount, cancelFirst;
        // No value means that no snapshot list was produced, as for a count-only or cancelled run.
        // An empty list means that one was produced with nothing in it.
        std::optional<QStringList> snapshots;
        // Counted before deleted exceptions are dropped: three events and two exceptions give 5,
        // even where only four snapshots remain.
        qint64 count;
    } cases[] = {
        {"deleted exceptions left out", "KMCalEvent", false, false, false,
         QStringList{"Dinner", "Lecture", "Lunch", "moved"}, 5},
        {"deleted exceptions kept", "KMCalEvent", true, false, false,
         QStringList{"Dinner", "Lecture", "Lunch", "deleted", "moved"}, 5},
        {"count only", "KMCalEvent", false, true, false, std::nullopt, 5},
        {"cancelled before it began", "KMCalEvent", false, false, true, std::nullopt, 0},
        {"no snapshot class", "KMTag", false, false, false, QStringList{}, 1},
        {"nothing found", "KMCalNote", false, false, false, QStringList{}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto op = std::make_shared<KMCoreDataFetchOperation>();
        op->setRequest(KMFetchRequest(QString::fromLatin1(c.entity)));
        op->setFetchID(QStringLiteral("f1"));
        op->includeDeletedExceptions = c.includeDeletedExceptions;
        op->onlyReturnCount = c.onlyCount;
        if (c.cancelFirst)
            op->cancel();
        // Results are read as soon as start() returns, so the operation has to do its work within
        // the call. After an early cancel, start() leaves the count at 0.
        op->start();
        EXPECT_EQ(op->fetchID(), QStringLiteral("f1"));
        EXPECT_EQ(op->fetchedCount(), c.count);
        const auto snapshots = op->fetchedBXObjects();
        // Must stop the test on a mismatch, because the expected list is dereferenced below after
        // checking only the actual one.
        ASSERT_EQ(snapshots.has_value(), c.snapshots.has_value());
        if (snapshots) {
            EXPECT_EQ(snapshotTitles(*snapshots), *c.snapshots);
        }
    }
}

TEST_F(FetchRequestTest, StorageRebuildsTheRequest)
{
    KMFetchRequest r(QStringLiteral("KMCalTask"));
    r.predicate = P("title == 'a' OR flaggedInteger == 1");
    // The two descriptors differ in direction, so checking the second one after the rebuild covers
    // both order and direction.
    r.sortDescriptors = {{QStringLiteral("title")}, {QStringLiteral("createdDate"), false}};
    r.fetchBatchSize = 350;
    r.includesSubentities = false;
    r.returnsObjectsAsFaults = false;
    r.eventPredicateStartDate = Date(1);
    const std::optional<KMFetchRequest> rebuilt = LVFetchRequestStorage(r).rebuiltFetchRequest();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->entityName, r.entityName);
    EXPECT_EQ(rebuilt->predicate, r.predicate);
    ASSERT_EQ(rebuilt->sortDescriptors.size(), 2);
    EXPECT_EQ(rebuilt->sortDescriptors[1].keyPath, QStringLiteral("createdDate"));
    EXPECT_FALSE(rebuilt->sortDescriptors[1].ascending);
    EXPECT_EQ(rebuilt->fetchBatchSize, 350);
    EXPECT_FALSE(rebuilt->includesSubentities);
    EXPECT_FALSE(rebuilt->returnsObjectsAsFaults);
    // The start date was set on r, but the storage does not carry it over.
    EXPECT_FALSE(rebuilt->eventPredicateStartDate);
    // A default-constructed request, given no entity here, cannot be rebuilt and gives an empty
    // result.
    EXPECT_FALSE(LVFetchRequestStorage(km::ostore::FetchRequest()).rebuiltFetchRequest());
}

TEST_F(FetchRequestTest, SavedSearchRangeByItsNumber)
{
    const Date now(800000000);
    // savedSearchDateRange() takes no time argument, so the clock is pinned to let the test
    // measure from the same instant.
    pinNow(now);
    struct Case {
        int range;
        // Whole days on either side of now: 1825 is 5 × 365 and 730 is 2 × 365. Empty values mean
        // that no range is expected, as for 0 and 6, the numbers just outside 1 to 5.
        std::optional<double> daysBefore, daysAfter;
    } cases[] = {{1, 1825, 0},    {2, 0, 1825}, {3, 365, 365}, {4, 730, 730},
                 {5, 1825, 1825}, {0, {}, {}},  {6, {}, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        // The range number is read from the shared defaults, so it has to be stored before the
        // call; each pass overwrites the previous one.
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariantMap{{"DateRange", c.range}},
                                                              QStringLiteral("KMSearchViewOptions"));
        const auto [from, to] = B::savedSearchDateRange();
        ASSERT_EQ(from.has_value(), c.daysBefore.has_value());
        if (!from)
            continue;
        // Day steps keep the wall clock; the zone here has no daylight-saving change in 5 years.
        EXPECT_NEAR(now.timeIntervalSince(*from) / 86400, *c.daysBefore, 1.0 / 24);
        // The tolerance is 1/24 of a day, one hour. Only the start was checked above, so this line
        // relies on a range having both ends or neither.
        EXPECT_NEAR(to->timeIntervalSince(now) / 86400, *c.daysAfter, 1.0 / 24);
    }
}

} // namespace fetch_request_test
} // namespace fetch
