// The temporary store: postponed invalidation while fetches run, saves that go to the system
// calendars and are announced without writing the database.
#include "FakeEventKitItemSource.h"
#include "FetchStoreTest.h"

#include "platform/base/NotificationCenter.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"

namespace fetch
{
namespace temporary_store_test
{

// Checks the temporary store from creation to invalidation against a fixture whose system calendar
// is a fake that records its calls. The fake is registered globally for the length of each test,
// so updates and deletes made through a temporary store end up in its call list. The tests cover
// three things: when the fetch count lets a store be invalidated, how one save splits pending
// objects between the two recorders and a single notification, and how a task is found again from
// its identifier string. Tests that switch automatic invalidation off end their stores themselves.
class TemporaryStoreTest : public FetchStoreTest
{
protected:
    void SetUp() override
    {
        FetchStoreTest::SetUp();
        store();
        km::store::IEventKitItemSource::setRegistered(&system);
    }
    void TearDown() override
    {
        // The registration is a plain pointer to a member of this fixture, so it has to be cleared
        // before the fixture is destroyed or the global would dangle.
        km::store::IEventKitItemSource::setRegistered(nullptr);
        FetchStoreTest::TearDown();
    }
    FakeEventKitItemSource system;
};

TEST_F(TemporaryStoreTest, InvalidationWaitsForTheLastFetch)
{
    auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    EXPECT_EQ(temporary->name(), QStringLiteral("Temp Store"));
    EXPECT_TRUE(temporary->automaticallyInvalidateStore());
    EXPECT_EQ(temporary->activeFetchCount(), 0);

    temporary->setAutomaticallyInvalidateStore(false);
    temporary->increaseActiveFetchCount();
    temporary->increaseActiveFetchCount();
    // The request arrives with the count at 2, so it is only remembered: the first decrease leaves
    // 1 and a live store, the second reaches 0 and carries it out.
    temporary->invalidateStoreReference();
    EXPECT_FALSE(temporary->isInvalidated());
    temporary->decreaseActiveFetchCount();
    EXPECT_FALSE(temporary->isInvalidated());
    temporary->decreaseActiveFetchCount();
    EXPECT_TRUE(temporary->isInvalidated());

    // An unbalanced decrease stays at 0 and still invalidates.
    auto other = KMCalTemporaryCalendarStore::TemporaryStore();
    other->decreaseActiveFetchCount();
    EXPECT_EQ(other->activeFetchCount(), 0);
    EXPECT_TRUE(other->isInvalidated());

    // A request carrying a store counts its fetch in and out; the store goes with the last one.
    auto carried = KMCalTemporaryCalendarStore::TemporaryStore();
    KMFetchRequest request(QStringLiteral("KMCalEvent"));
    // Automatic invalidation keeps its default of true here, so the fetch alone ends the store
    // without an explicit invalidate call.
    request.tempStore = carried;
    KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request);
    EXPECT_EQ(carried->activeFetchCount(), 0);
    EXPECT_TRUE(carried->isInvalidated());
}

TEST_F(TemporaryStoreTest, SaveGoesToTheSystemCalendarsAndIsAnnouncedOnce)
{
    auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    temporary->setAutomaticallyInvalidateStore(false);
    // A temporary insert must not queue the object for saving, so this one is later announced as
    // updated and not as inserted.
    ManagedObject *kept = temporary->insertTemporaryObjectOfType(QStringLiteral("KMCalEventEK"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(temporary->ekObjectsToProcessOnSave().isEmpty());
    ManagedObject *created =
        KMCalCalendarStoreLookups::insertNewObjectOfType(temporary.get(), QStringLiteral("KMCalEventEK"));
    ManagedObject *removed = temporary->insertTemporaryObjectOfType(QStringLiteral("KMCalEventEK"));
    EXPECT_TRUE(temporary->updateEventForSpan(kept, 1));
    temporary->deleteEventForSpan(removed, 2);
    // An object of the plain event type is refused, and its span 0 must therefore be missing from
    // the recorded calls below.
    EXPECT_FALSE(temporary->updateEventForSpan(
        temporary->insertTemporaryObjectOfType(QStringLiteral("KMCalEvent")), 0));

    QList<QVariantMap> announced;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, nullptr,
        [&](const km::Notification &n) { announced << n.userInfo; });
    // The bridge may already hold earlier calls, so only those after this position are compared.
    const qsizetype bridgeCallsBefore = eventKit.calls().size();
    // False is the expected result even though the save does its work, so the outcome is judged by
    // the notification and the recorded calls.
    EXPECT_FALSE(temporary->saveChanges());
    km::NotificationCenter::defaultCenter().removeObserver(token);

    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].value(NSInsertedObjectsKey).value<ObjectList>(),
              ObjectList{km::ostore::ObjectRef<>(created)});
    EXPECT_EQ(announced[0].value(NSUpdatedObjectsKey).value<ObjectList>(),
              ObjectList{km::ostore::ObjectRef<>(kept)});
    EXPECT_EQ(announced[0].value(NSDeletedObjectsKey).value<ObjectList>(),
              ObjectList{km::ostore::ObjectRef<>(removed)});
    EXPECT_EQ(announced[0].value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>().size(), 1);
    EXPECT_EQ(system.calls, (QStringList{"update 1", "delete 2"}));
    // The insert takes another route than the update and the delete: it goes through the bridge,
    // followed by one commit.
    EXPECT_EQ(eventKit.calls().mid(bridgeCallsBefore), (QStringList{"insert 1", "commit"}));
    EXPECT_TRUE(temporary->ekObjectsToProcessOnSave().isEmpty());
    EXPECT_TRUE(temporary->tempEKObjectsForUpdateNotification().isEmpty());
    // Nothing reached the database.
    EXPECT_TRUE(fetched(km::ostore::FetchRequest(QStringLiteral("KMCalEventEK"))).isEmpty());
    temporary->invalidateStoreReference();
}

TEST_F(TemporaryStoreTest, TaskIdentifierFindsTheMirrorByExternalIdentifier)
{
    make("KMCalTask", "first", {{"externalTypeInteger", 1}, {"externalIdentifier", "ek-7"}});
    // Both tasks share one external identifier, so the lookup has to cope with a duplicate; the
    // test accepts either of them.
    make("KMCalTask", "second", {{"externalTypeInteger", 1}, {"externalIdentifier", "ek-7"}});
    saveFixture();
    auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    temporary->setAutomaticallyInvalidateStore(false);
    const AlmanderID id = AlmanderID::AlmanderIDFromString(
        QStringLiteral("E:::KMCalTask:::63113904000.000000:::0:::ek-7:::(null)"));
    ManagedObject *found = temporary->fetchObjectWithID(id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value(u"externalIdentifier").toString(), QStringLiteral("ek-7"));
    // The identifier names a task, so the event lookup must return null for the same value that
    // the general lookup resolves.
    EXPECT_EQ(temporary->fetchEventWithID(id), nullptr);
    temporary->invalidateStoreReference();
}

} // namespace temporary_store_test
} // namespace fetch
