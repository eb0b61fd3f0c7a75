// The change exchange inside one process: what a save sends through the remote link, and how
// dictionaries of the main application are merged, coalesced and applied to the default store.
#include "BuildConfig.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace change_exchange_test {

using namespace km::ostore;

namespace {

const QString kTag = QStringLiteral("KMTag");

// The notifications of one name posted for the default store.
struct Posts {
    // Observes from construction to destruction, so a test creates it after its own setup saves
    // have been drained. The action is read inside the callback because the store is back at no
    // action once the changes are applied.
    Posts(const QString &name, const void *sender)
    {
        token = km::NotificationCenter::defaultCenter().observe(name, sender, [this](const km::Notification &n) {
            posts << n;
            actions << KMCalCalendarStore::existingDefaultStore()->currentAction();
        });
    }
    // The callback holds a pointer to this object, so the observer must not outlive it.
    ~Posts() { km::NotificationCenter::defaultCenter().removeObserver(token); }
    QList<km::Notification> posts;
    // The store's current action at the moment of each post; entry i belongs to posts[i].
    QList<quint64> actions;
    km::NotificationCenter::Token token = 0;
};

// Works without a bus: tests pass dictionaries straight to handleCalendarStoreNotification and
// read what a save sent from the remoteLink they inherit. The delay is shortened to 0.05 for each
// test and put back afterwards, as it is shared by the whole process.
class ChangeExchangeTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        km::test::StoreTest::SetUp();
        KMCalCalendarStore::setCoalescingDelayForTesting(0.05);
    }
    void TearDown() override
    {
        KMCalCalendarStore::setCoalescingDelayForTesting(KMCalCalendarStore::kDefaultCoalescingDelay);
        km::test::StoreTest::TearDown();
    }

    Context *context() { return store()->managedObjectContext(); }
    // Inserts without saving, so the caller decides which save the tag belongs to.
    ObjectRef<> tag(const QString &title)
    {
        auto t = context()->insert(kTag);
        t->setValue(u"title", title);
        return t;
    }
    // Saved tags; their URIs.
    QStringList savedTags(int n, ObjectList *objects = nullptr)
    {
        ObjectList made;
        for (int i = 0; i < n; ++i)
            made << tag(QStringLiteral("t%1").arg(i));
        // This has to be EXPECT, since a fatal ASSERT can only be used in a function returning
        // void.
        EXPECT_TRUE(store()->saveChanges().isNull());
        // Delivers what the save queued, so that observers and counts set up by the caller
        // afterwards see only later events.
        drainMainQueue();
        QStringList uris;
        for (const auto &o : made)
            uris << o->objectID().uriString();
        if (objects)
            *objects = made;
        return uris;
    }
    // Runs the main queue between checks, since the awaited notification is delivered on this
    // thread and merely sleeping would hold it back. The condition is tested before the deadline,
    // so one that already holds succeeds even with no time left.
    static bool waitFor(const std::function<bool()> &pred, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred()) {
            if (deadline.hasExpired())
                return false;
            drainMainQueue();
            QThread::msleep(2);
        }
        return true;
    }
};

// The counts and the system-calendar rule are checked over the bus (ChangeExchangeBusTest).
TEST_F(ChangeExchangeTest, UpdatesAndDeletesOfOneSaveGoUnderTheirOwnKeys)
{
    ObjectList tags;
    const QStringList uris = savedTags(2, &tags);
    tags[0]->setValue(u"title", QStringLiteral("changed"));
    context()->deleteObject(tags[1].get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    drainMainQueue();
    // savedTags has already sent a dictionary for the insertions, so the one for this save is the
    // last.
    const QVariantMap d = remoteLink.changeDictionaries().last();
    EXPECT_EQ(d.value(NSUpdatedObjectsKey).toStringList(), QStringList{uris[0]});
    EXPECT_EQ(d.value(NSDeletedObjectsKey).toStringList(), QStringList{uris[1]});
    EXPECT_FALSE(d.contains(NSInsertedObjectsKey));
}

// Sends two dictionaries, checks the merged but unapplied state, then waits for the timer and
// checks what was applied. Tag 0 is updated, tags 1 and 3 arrive as inserted and tag 2 as deleted,
// mixed with entries that have to be dropped.
TEST_F(ChangeExchangeTest, ReceivedDictionariesAreMergedThenAppliedOnce)
{
    ObjectList tags;
    const QStringList uris = savedTags(4, &tags);
    const auto sentBefore = remoteLink.changeDictionaries().size();
    // The main application deleted the third tag (its row is gone, our object still loaded) and a
    // tag this store never loaded.
    QString neverLoaded;
    ObjectID neverLoadedID;
    {
        // A second context on the same coordinator changes the rows without the store's own
        // context taking part, as another process would.
        Context other(context()->coordinator());
        other.deleteObject(other.existingObject(tags[2]->objectID()).get());
        auto extra = other.insert(kTag);
        ASSERT_TRUE(other.save());
        // The extra tag is saved once to get an ID for a stored row, then deleted. Its URI is well
        // formed and belongs to this store, but there is neither a row nor a loaded object behind
        // it.
        neverLoadedID = extra->objectID();
        neverLoaded = neverLoadedID.uriString();
        other.deleteObject(extra.get());
        ASSERT_TRUE(other.save());
    }
    tags[0]->setValue(u"title", QStringLiteral("unsaved"));
    const QString otherStore = QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000000/KMTag/p1");
    // replace changes a string in place, so it works on a copy and uris[3] stays usable below.
    const QString unknownEntity = QString(uris[3]).replace(QStringLiteral("/KMTag/"), QStringLiteral("/NoSuchEntity/"));

    Posts changed(KMCalendarStoreChangedNotification, store());
    store()->handleCalendarStoreNotification({{NSUpdatedObjectsKey, QStringList{uris[0]}},
                                              {NSInsertedObjectsKey, QStringList{uris[1]}},
                                              {QStringLiteral("bundleID"), QStringLiteral("com.larvickworks.almander")}});
    // Of the seven deleted entries only the first two name rows of this store; the others have a
    // foreign scheme, no URL form, another store, an unknown entity or no store at all. A
    // QVariantList made up of strings is accepted, while the 7 makes the whole updated list
    // invalid, uris[3] included.
    store()->handleCalendarStoreNotification(
        {{NSDeletedObjectsKey, QStringList{uris[2], neverLoaded, QStringLiteral("kmek://calendar/1"), QStringLiteral("not a url at all"),
                                           otherStore, unknownEntity, QStringLiteral("x-coredata:///KMTag/tABC")}},
         {NSInsertedObjectsKey, QVariantList{uris[3]}},
         {NSUpdatedObjectsKey, QVariantList{uris[3], 7}},
         {QStringLiteral("somethingElse"), 5}});

    // Read without draining the queue, so this is the merged state before the timer can apply it.
    const QVariantMap pending = store()->changeNotificationDictionary();
    EXPECT_EQ(pending.value(NSInsertedObjectsKey).toStringList(), (QStringList{uris[1], uris[3]})) << "arrival order";
    EXPECT_EQ(pending.value(NSUpdatedObjectsKey).toStringList(), QStringList{uris[0]}) << "a mixed array is no string array";
    EXPECT_FALSE(pending.contains(QStringLiteral("bundleID")));
    EXPECT_FALSE(pending.contains(QStringLiteral("somethingElse")));
    EXPECT_TRUE(changed.posts.isEmpty()) << "nothing is applied before the timer";

    ASSERT_TRUE(waitFor([&] { return !changed.posts.isEmpty(); }));
    drainMainQueue();
    ASSERT_EQ(changed.posts.size(), 1);
    // The action is set while the notification goes out and is back to none by the check further
    // down.
    EXPECT_EQ(changed.actions.value(0), quint64(CalendarStoreCurrentActionMergeNotification));
    const QVariantMap info = changed.posts[0].userInfo;
    EXPECT_EQ(info.value(NSUpdatedObjectsKey).value<ObjectList>(), ObjectList{tags[0]});
    EXPECT_EQ(tags[0]->value(u"title").toString(), QStringLiteral("t0")) << "the refresh drops the unsaved value";
    EXPECT_EQ(info.value(NSInsertedObjectsKey).value<ObjectList>(), (ObjectList{tags[1], tags[3]}));
    // Only a loaded object can be listed here. The tag that was never loaded appears solely in the
    // ID list below, which therefore has two entries against one.
    EXPECT_EQ(info.value(NSDeletedObjectsKey).value<ObjectList>(), ObjectList{tags[2]}) << "still loaded here";
    const auto deleted = info.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
    ASSERT_EQ(deleted.size(), 2) << "only the URIs of this store's rows";
    EXPECT_EQ(deleted[0], AlmanderID::AlmanderIDWrapperForManagedObjectID(tags[2]->objectID(), QString()));
    EXPECT_EQ(deleted[1], AlmanderID::AlmanderIDWrapperForManagedObjectID(neverLoadedID, QString())) << "a row already gone";

    EXPECT_TRUE(store()->changeNotificationDictionary().isEmpty());
    EXPECT_EQ(store()->currentAction(), quint64(CalendarStoreCurrentActionNone));
    // Tag 0 was dirty before the dictionaries came; its refresh and the applied deletion leave
    // nothing unsaved.
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_EQ(remoteLink.changeDictionaries().size(), sentBefore) << "received changes send nothing back";
}

// Checks that the limit applies to the merged total and not to a single dictionary, and that a
// full reload is announced by a different notification than listed changes.
TEST_F(ChangeExchangeTest, OverFiftyReceivedURIsReloadEverything)
{
    ObjectList tags;
    const QStringList uris = savedTags(60, &tags);
    const QVariantMap flag{{QStringLiteral("ReloadAllOfType"), true}};
    struct Case {
        const char *name;
        QList<QVariantMap> dictionaries;
        bool reloadAll;
    };
    // 30 + 30 makes 60, over the limit although neither part is; 25 + 25 makes 50 and stays a
    // list. The flag wins over three URIs already pending, but a string under its key does not
    // count as the flag, so the one listed update is applied.
    const Case cases[] = {
        {"two of thirty", {{{NSUpdatedObjectsKey, uris.mid(0, 30)}}, {{NSUpdatedObjectsKey, uris.mid(30, 30)}}}, true},
        {"the flag after a list", {{{NSUpdatedObjectsKey, uris.mid(0, 3)}}, flag}, true},
        {"fifty in all", {{{NSUpdatedObjectsKey, uris.mid(0, 25)}}, {{NSUpdatedObjectsKey, uris.mid(25, 25)}}}, false},
        {"a flag that is no number", {{{QStringLiteral("ReloadAllOfType"), QStringLiteral("yes")}, {NSUpdatedObjectsKey, uris.mid(0, 1)}}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the posts of an earlier case don't count.
        Posts changed(KMCalendarStoreChangedNotification, store());
        Posts refreshed(DatabaseRefreshedNotification, store());
        // Tag 0 is in the updated list of each case, so its unsaved title shows whether the listed
        // refresh or the full reload took place.
        tags[0]->setValue(u"title", QStringLiteral("unsaved"));
        for (const QVariantMap &d : c.dictionaries)
            store()->handleCalendarStoreNotification(d);
        // On a reload the pending dictionary is exactly the flag: URIs collected before it are
        // dropped.
        EXPECT_EQ(store()->changeNotificationDictionary() == flag, c.reloadAll);
        // Waits for either notification, so a wrong kind fails the counts below at once instead of
        // running into the timeout.
        ASSERT_TRUE(waitFor([&] { return !changed.posts.isEmpty() || !refreshed.posts.isEmpty(); }));
        drainMainQueue();
        EXPECT_EQ(refreshed.posts.size(), c.reloadAll ? 1 : 0);
        EXPECT_EQ(changed.posts.size(), c.reloadAll ? 0 : 1);
        if (c.reloadAll) {
            EXPECT_EQ(refreshed.posts[0].userInfo, flag);
        }
        // A full reload keeps unsaved changes and saves nothing; a listed update drops them.
        EXPECT_EQ(tags[0]->value(u"title").toString(), c.reloadAll ? QStringLiteral("unsaved") : QStringLiteral("t0"));
        EXPECT_EQ(store()->hasChanges(), c.reloadAll);
    }
}

} // namespace

} // namespace change_exchange_test
