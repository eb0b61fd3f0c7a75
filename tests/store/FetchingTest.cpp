// Fetching with the store: background fetches with tokens, counts beside another kind of save,
// the events fetch with occurrences and system events, the constant lookup.
#include "FakeEventKitItemSource.h"
#include "FetchStoreTest.h"

#include "platform/base/MainQueue.h"
#include "store/IOccurrenceExpander.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/SaveCondition.h"

#include <QHash>
#include <thread>

namespace fetch
{
namespace fetching_test
{

using B = KMCalCalendarStoreFetchRequests;
using F = KMCalCalendarStoreFetching;
using km::pred::Predicate;

// Occurrences from a table, by the event's label.
class FakeExpander : public km::store::IOccurrenceExpander
{
public:
    // Does nothing, so the events keep the end dates the test gave them.
    void cacheEndDateIfNecessary(ManagedObject *) override {}
    void occurrencesForEvent(ManagedObject *event, Date, Date, qint64, bool,
                             const std::function<void(const ObjectList &)> &append) override
    {
        // Each call is recorded, repeats included, which lets a test see that an event was
        // expanded once. A title missing from the table still reaches append, with an empty list.
        expanded << event->value(u"title").toString();
        append(occurrences.value(event->value(u"title").toString()));
    }
    QHash<QString, ObjectList> occurrences;
    QStringList expanded;
};

// Runs the fetching code against two fakes that are members of the fixture and registered by
// address. SetUp registers them and TearDown takes them out again, because the registration would
// otherwise outlive the fixture and point at destroyed objects.
class FetchingTest : public FetchStoreTest
{
protected:
    void SetUp() override
    {
        FetchStoreTest::SetUp();
        km::store::IOccurrenceExpander::setRegistered(&expander);
        km::store::IEventKitItemSource::setRegistered(&system);
    }
    void TearDown() override
    {
        km::store::IOccurrenceExpander::setRegistered(nullptr);
        km::store::IEventKitItemSource::setRegistered(nullptr);
        // Tests shorten or lengthen this static wait, so the standard value is put back for the
        // tests that follow.
        F::setMergeWaitSecondsForTesting(km::store::SaveCondition::kWaitSeconds);
        FetchStoreTest::TearDown();
    }
    // Lunch in the window, Weekly repeating from before it with two occurrences in it, a system
    // event the source hands back.
    void week()
    {
        work = make("KMCalCalendar", "Work", {{"title", "Work"}});
        auto event = [&](const char *title, Date s, Date e) {
            return make("KMCalEvent", title,
                        {{"title", title},
                         {"isAllDay", false},
                         {"calendar", QVariant::fromValue(work)},
                         {"startDateInternal", QVariant::fromValue(s)},
                         {"endDateInternal", QVariant::fromValue(e)}});
        };
        event("Lunch", Date(1000), Date(1100));
        // Weekly lies wholly before 0, so in a window of 0 to 2000 it can appear only through its
        // occurrences, while Lunch at 1000 is found directly.
        weekly = event("Weekly", Date(-5000), Date(-4900));
        weekly->setToOne(u"recurrenceRule",
                         make("KMCalRecurrenceRule", "rule", {{"recurrenceTypeInteger", 1}}));
        weekly->setValue(u"hasRecurrenceInternal", 1); // a new event counts its rule when inserted
        ObjectList occurrences;
        for (const char *name : {"Weekly 1", "Weekly 2"})
            occurrences << km::ostore::ObjectRef<>(make(
                "KMCalEventOccurrence", name, {{"title", name}, {"rootItem", QVariant::fromValue(weekly)}}));
        // The key must equal the event's title, which is what the fake looks occurrences up by.
        expander.occurrences.insert("Weekly", occurrences);
        system.events = {km::ostore::ObjectRef<>(make("KMCalEventEK", "System", {{"title", "System"}}))};
        // Saving comes last, so that every object made above, occurrences and the system event
        // included, has its label filed under its lasting ID.
        saveFixture();
    }
    // Unlike labels, this keeps the order of the list, which the tests of events, occurrences and
    // system events depend on.
    QStringList inOrder(const ObjectList &objects) const
    {
        QStringList result;
        for (const auto &o : objects)
            result << label(o.get());
        return result;
    }

    FakeExpander expander;
    FakeEventKitItemSource system;
    ManagedObject *work = nullptr;
    ManagedObject *weekly = nullptr;
};

TEST_F(FetchingTest, BackgroundFetchDeliversOnceAndACancelledOneNever)
{
    week();
    const KMFetchRequest request = B::eventFetchRequestWithEventsInCalendars(ObjectList{work});
    std::optional<QStringList> delivered;
    const QString token = F::fetchObjectsInBackgroundForFetchRequest(
        store(), &request, [&](const ObjectList &o) { delivered = labels(o); });
    // The token counts as active from the call until delivery. Nothing can be delivered before
    // runMainQueueUntil drains the main queue, so the check for an active token does not race with
    // the fetch.
    EXPECT_FALSE(token.isEmpty());
    EXPECT_TRUE(F::isActiveToken(store(), token));
    ASSERT_TRUE(runMainQueueUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, (QStringList{"Lunch", "Weekly"}));
    EXPECT_FALSE(F::isActiveToken(store(), token));

    int calls = 0;
    const QString cancelled =
        F::fetchObjectsInBackgroundForFetchRequest(store(), &request, [&](const ObjectList &) { ++calls; });
    F::cancelFetchRequest(store(), cancelled);
    // The marker travels through the store's queue and then the main queue, the way a delivery
    // would, so a callback that slipped past the cancel has its chance to be counted before calls
    // is checked.
    bool queueDone = false;
    store()->mainCoreDataQueue().async([&] { km::MainQueue::async([&] { queueDone = true; }); });
    ASSERT_TRUE(runMainQueueUntil([&] { return queueDone; }));
    EXPECT_EQ(calls, 0);

    // Without a request there is nothing to run: the token is empty and the callback gets an empty
    // list before the call returns, which is why the main queue is not drained here.
    bool atOnce = false;
    EXPECT_TRUE(F::fetchObjectsInBackgroundForFetchRequest(store(), nullptr, [&](const ObjectList &o) {
                    atOnce = o.isEmpty();
                }).isEmpty());
    EXPECT_TRUE(atOnce);
}

TEST_F(FetchingTest, EnumerationStopsWhenAsked)
{
    week();
    QStringList seen;
    F::enumerateObjectsForFetchRequest(store(), B::eventFetchRequestWithEventsInCalendars(ObjectList{work}),
                                       [&](ManagedObject *o, qsizetype index, bool &stop) {
                                           seen << QStringLiteral("%1 %2").arg(index).arg(label(o));
                                           stop = true;
                                       });
    // Two events match, so a single entry shows that setting stop ended the loop. The check covers
    // the index alone, since the request's order between Lunch and Weekly is not what is tested.
    EXPECT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().startsWith(QStringLiteral("0 ")));
}

TEST_F(FetchingTest, CountBesideAnotherKindOfSave)
{
    week();
    // A wait of 50 milliseconds lets the first count run into its limit quickly while the other
    // save still holds the condition.
    F::setMergeWaitSecondsForTesting(0.05);
    const KMFetchRequest request = B::eventFetchRequestWithEventsInCalendars(ObjectList{work});
    auto condition = km::store::SaveCondition::ensureShared();

    // A save of a per-thread store (type 2) that outlasts the wait: the count goes on and the
    // running save keeps its mark.
    const auto mark = condition->acquire(false, 2, nullptr, nullptr);
    EXPECT_EQ(F::countOfObjectsForFetchRequest(store(), &request), 2);
    EXPECT_EQ(condition->currentMark(), mark);
    EXPECT_TRUE(condition->isSaving());

    // A save that ends during the wait.
    F::setMergeWaitSecondsForTesting(5);
    // The release comes after 30 milliseconds, well within the 5 seconds allowed, so the count
    // returns because the save ended and not because the wait ran out.
    std::thread saver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        condition->release(mark);
    });
    EXPECT_EQ(F::countOfObjectsForFetchRequest(store(), &request), 2);
    EXPECT_FALSE(condition->isSaving());
    // The thread uses condition and mark by reference, so it has to finish before the test leaves
    // their scope; a std::thread destroyed unjoined would also end the program.
    saver.join();

    // A save of the same kind is not waited for.
    const auto own = condition->acquire(false, 1, nullptr, nullptr);
    EXPECT_EQ(F::countOfObjectsForFetchRequest(store(), &request), 2);
    condition->release(own);
    EXPECT_EQ(F::countOfObjectsForFetchRequest(store(), nullptr), 0);
}

TEST_F(FetchingTest, EventsThenOccurrencesThenSystemEvents)
{
    week();
    const KMFetchRequest window = B::eventFetchRequestWithStartDateEndDate(Date(0), Date(2000));
    // Weekly itself is absent: a repeating event is replaced by its occurrences. The order is
    // fixed as plain events, then occurrences, then system events.
    EXPECT_EQ(inOrder(F::eventsAndOccurrencesForFetchRequest(store(), &window)),
              (QStringList{"Lunch", "Weekly 1", "Weekly 2", "System"}));
    EXPECT_EQ(system.calls, QStringList{"events all"});

    // A calendar in the predicate restricts the system events; a repeating event found by the
    // request and by the extra request is expanded once.
    system.calls.clear();
    expander.expanded.clear();
    // Starting at -6000 takes in Weekly's own start at -5000, so the request finds it directly as
    // well; this is the overlap that must not expand it twice.
    KMFetchRequest inWork = B::eventFetchRequestWithStartDateEndDate(Date(-6000), Date(2000));
    inWork.predicate = Predicate::andOf({inWork.predicate, Predicate::parse(u"calendar == %@", {ref(work)})});
    EXPECT_EQ(inOrder(F::eventsAndOccurrencesForFetchRequest(store(), &inWork)),
              (QStringList{"Lunch", "Weekly 1", "Weekly 2", "System"}));
    EXPECT_EQ(system.calls, QStringList{"events calendars=1"});
    EXPECT_EQ(expander.expanded, QStringList{"Weekly"});

    // One event (compared with SELF) that starts before the window: its occurrences, no system events.
    system.calls.clear();
    // The window starts at 0 and Weekly at -5000, so the date part of the predicate leaves it out,
    // yet its occurrences are still expected.
    KMFetchRequest single = B::eventFetchRequestWithStartDateEndDate(Date(0), Date(2000));
    single.predicate = Predicate::andOf({Predicate::parse(u"self == %@", {ref(weekly)}), single.predicate});
    EXPECT_EQ(inOrder(F::eventsAndOccurrencesForFetchRequest(store(), &single)),
              (QStringList{"Weekly 1", "Weekly 2"}));
    EXPECT_TRUE(system.calls.isEmpty());
    // Four is Lunch, two occurrences and the system event; Weekly is not counted.
    EXPECT_EQ(F::countOfEventsAndOccurrencesForFetchRequest(store(), &window), 4);

    // The same through the background form.
    std::optional<QStringList> delivered;
    const auto token = F::fetchEventsAndOccurrencesInBackgroundForFetchRequest(
        store(), window, [&](const ObjectList &o) { delivered = inOrder(o); });
    // The returned optional has to hold a value and the token in it must not be empty, since an
    // absent token means the request was refused, as with the task request below.
    ASSERT_TRUE(token && !token->isEmpty());
    ASSERT_TRUE(runMainQueueUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, (QStringList{"Lunch", "Weekly 1", "Weekly 2", "System"}));
    EXPECT_FALSE(F::isActiveToken(store(), *token));

    bool emptyAtOnce = false;
    // A request for tasks is not accepted here: no token comes back, and the callback gets an
    // empty list during the call.
    EXPECT_FALSE(F::fetchEventsAndOccurrencesInBackgroundForFetchRequest(
        store(), B::taskFetchRequestForAllReminders(),
        [&](const ObjectList &o) { emptyAtOnce = o.isEmpty(); }));
    EXPECT_TRUE(emptyAtOnce);
}

TEST_F(FetchingTest, EventsFetchCancelledBeforeDeliveryNeverCallsBack)
{
    week();
    int calls = 0;
    const auto token = F::fetchEventsAndOccurrencesInBackgroundForFetchRequest(
        store(), B::eventFetchRequestWithStartDateEndDate(Date(0), Date(2000)),
        [&](const ObjectList &) { ++calls; });
    ASSERT_TRUE(token);
    F::cancelFetchRequest(store(), *token);
    bool queueDone = false;
    store()->mainCoreDataQueue().async([&] { km::MainQueue::async([&] { queueDone = true; }); });
    ASSERT_TRUE(runMainQueueUntil([&] { return queueDone; }));
    // Draining once more runs whatever was still queued behind the marker, so a late delivery
    // would show up in calls.
    drainMainQueue();
    EXPECT_EQ(calls, 0);
}

// Checks which constant is found for "calendar". In the third case the walk enters the OR before
// it reaches the last comparison, so 'c' wins over 'd'. The constant may stand on either side and
// inside a NOT, but "calendar.title" is another key path, and "title == calendar" holds no
// constant.
TEST(ConstantLookup, FirstComparisonWithTheKeyPathDepthFirst)
{
    struct Case {
        const char *format;
        QVariantList args;
        std::optional<QVariant> expected;
    } cases[] = {
        {"calendar == 'a'", {}, QVariant("a")},
        {"'b' == calendar", {}, QVariant("b")},
        {"title == 'x' AND (isAllDay == 1 OR calendar == 'c') AND calendar == 'd'", {}, QVariant("c")},
        {"calendar.title == 'x'", {}, std::nullopt},
        {"title == calendar", {}, std::nullopt},
        {"NOT (calendar == 'e')", {}, QVariant("e")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const auto found = F::constantValueForKeyPathInPredicate(
            QStringLiteral("calendar"), Predicate::parse(QString::fromUtf8(c.format), c.args));
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->constantValue(), *c.expected);
        }
    }
    // A predicate that is simply true contains no comparison, so there is nothing to find.
    EXPECT_FALSE(
        F::constantValueForKeyPathInPredicate(QStringLiteral("calendar"), Predicate::truePredicate()));
}

} // namespace fetching_test
} // namespace fetch
