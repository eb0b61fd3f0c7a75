/*
 * Tests saving: hooks, sync records, change notifications and the merge of what a per-thread store
 * saved into the main context. A block given to the default store runs with a store of its own,
 * and the save made there hops to the main thread, where it is merged and announced. The main
 * thread must therefore keep running its queue while it waits, which MainThreadWait and
 * performBlockAndWait do. Most tests save their starting data first, begin to observe after that
 * and call drainMainQueue before they count, so late notifications are included. A save answers an
 * error, so EXPECT_FALSE around one means that it succeeded.
 */
#include "SpineStoreTest.h"

#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/StoreError.h"
#include "store/SaveCondition.h"

#include <QSet>
#include <QThread>
#include <atomic>
#include <thread>

namespace spine {
namespace {

using km::ostore::ObjectID;

// Records the store change notifications of the default store.
struct Announcements {
    explicit Announcements(KMCalCalendarStore *store)
    {
        // The callback keeps a pointer to this object, so it must stay at one address for as long
        // as it observes.
        token = km::NotificationCenter::defaultCenter().observe(
            KMCalendarStoreChangedNotification, store, [this, store](const km::Notification &n) {
                std::lock_guard lock(mutex);
                posts << n;
                // Once false it stays false, so a single post from another thread or sender is
                // enough to fail the check at the end of a test.
                onMainWithStoreAsObject =
                    onMainWithStoreAsObject && km::MainThreadWait::isMainThread() && n.sender == store;
            });
    }
    // Ends the observing before the members go, so a later post cannot reach a destroyed list or
    // mutex.
    ~Announcements() { km::NotificationCenter::defaultCenter().removeObserver(token); }
    int count()
    {
        std::lock_guard lock(mutex);
        return posts.size();
    }
    QList<ObjectID> ids(int i, const QString &key)
    {
        std::lock_guard lock(mutex);
        QList<ObjectID> out;
        // value(i) answers an empty notification for an index out of range, so a missing post or
        // key gives an empty list instead of a crash.
        for (const auto &o : posts.value(i).userInfo.value(key).value<ObjectList>())
            out << o->objectID();
        return out;
    }
    QList<AlmanderID> deletedIDs(int i)
    {
        std::lock_guard lock(mutex);
        return posts.value(i).userInfo.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
    }
    std::mutex mutex;
    QList<km::Notification> posts;
    bool onMainWithStoreAsObject = true;
    km::NotificationCenter::Token token = 0;
};

class SavingTest : public SpineStoreTest {
protected:
    void TearDown() override
    {
        // Blocks still running may need the main thread for their merge, so this wait keeps
        // serving its queue, where a plain blocking wait could stop both sides. Without a
        // background queue there is nothing to wait for.
        if (auto *queue = store()->backgroundWorkQueue())
            km::MainThreadWait::until([queue] { return queue->operationCount() == 0; }, 60);
        SpineStoreTest::TearDown();
    }
    // Inserts and saves a task in a per-thread store; answers its ID.
    static ObjectID saveTaskInBlock(KMCalCalendarStore *s, const QString &title)
    {
        auto task = s->managedObjectContext()->insert(QStringLiteral("KMCalTask"));
        task->setValue(u"title", title);
        EXPECT_FALSE(s->saveChanges());
        // Read after the save, because the ID is temporary until then and other contexts could not
        // find the row by it.
        return task->objectID();
    }
};

TEST_F(SavingTest, PerThreadSaveIsMergedAndAnnouncedOnceWhileMainWaits)
{
    Announcements seen(store());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Main waits in performBlockAndWait while the block's save hops to it for the merge.
        ObjectID id;
        // Counts are compared with the value at the start of the round, as the observer lives
        // through all ten rounds.
        const int before = seen.count();
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            EXPECT_FALSE(s->isDefaultStore());
            EXPECT_EQ(KMCalCalendarStore::currentThreadStore(), s);
            bool nestedRan = false;
            // Called on the default store but from inside a block. If it were queued behind the
            // outer block it would wait for itself, so it has to run in place, on the store
            // already in use.
            KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *inner) {
                EXPECT_EQ(inner, s);
                nestedRan = true;
            });
            EXPECT_TRUE(nestedRan) << "a nested block runs at once with the same store";
            id = saveTaskInBlock(s, QStringLiteral("bg %1").arg(round));
        });
        // Anything still queued runs now, so a second notification for the same save would be
        // counted below.
        drainMainQueue();
        ASSERT_EQ(seen.count(), before + 1) << "one merge, one notification, no echo of the save after it";
        EXPECT_EQ(seen.ids(before, NSInsertedObjectsKey), QList<ObjectID>{id});
        EXPECT_TRUE(seen.deletedIDs(before).isEmpty());
        EXPECT_EQ(store()->currentAction(), CalendarStoreCurrentActionNone);
        EXPECT_TRUE(store()->objectWithID(id));

        // Main saves its own change with saveChangesWaitingUntilMergeComplete while a block saves.
        insert(QStringLiteral("KMCalTask"), QStringLiteral("main %1").arg(round));
        const int before2 = seen.count();
        // From here two saves compete, and either may come first. That is why the count is checked
        // only when both are over, as a total of two.
        store()->performBlock(
            [round](KMCalCalendarStore *s) { saveTaskInBlock(s, QStringLiteral("async %1").arg(round)); });
        EXPECT_FALSE(store()->saveChangesWaitingUntilMergeComplete());
        // The block's merge needs this thread, so the wait has to go on running its queue until
        // the background work is finished.
        km::MainThreadWait::until([this] { return store()->backgroundWorkQueue()->operationCount() == 0; },
                                  10);
        drainMainQueue();
        EXPECT_EQ(seen.count(), before2 + 2) << "the main save and the merge, each once";
        EXPECT_FALSE(store()->hasChanges());
    }
    EXPECT_TRUE(seen.onMainWithStoreAsObject);
    EXPECT_FALSE(KMCalCalendarStore::IsSaving());
}

// Saves of a per-thread store into an open transaction (an import saved in batches): the main
// context reads none of them and hears nothing until the commit, then merges them once, every
// batch's rows in one notification; a transaction rolled back after saves is never announced and
// leaves the main context reading nothing of it; the main context saves again once it is over.
TEST_F(SavingTest, BatchesOfAnOpenTransactionAreMergedOnceAtTheCommit)
{
    Announcements seen(store());
    // Counts the tasks the main context can read whose title begins with the prefix. Each round
    // has its own prefix, so rows of the other one are not counted.
    const auto mainSees = [this](const QString &prefix) {
        int n = 0;
        for (const auto &o : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalTask"))))
            n += o->value(u"title").toString().startsWith(prefix);
        return n;
    };
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const QString prefix = commit ? QStringLiteral("kept ") : QStringLiteral("dropped ");
        const int before = seen.count();
        QList<ObjectID> saved;
        int seenMidway = -1, postsMidway = -1;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            km::ostore::Context *ctx = s->managedObjectContext();
            ASSERT_TRUE(ctx->beginTransaction());
            // Three batches of two make six rows, numbered 0 to 5: batch 2 with i = 1 gives 2 * 2
            // + 1 = 5.
            for (int batch = 0; batch < 3; ++batch) {
                for (int i = 0; i < 2; ++i)
                    saved << saveTaskInBlock(s, prefix + QString::number(batch * 2 + i));
                ctx->releaseSavedObjects();
            }
            // Runs on the main thread while the transaction is still open. It can, because the
            // main thread is waiting in performBlockAndWait and serves its queue there; the values
            // are looked at only after the block.
            km::MainQueue::sync([&] {
                seenMidway = mainSees(prefix);
                postsMidway = seen.count();
            });
            if (commit)
                EXPECT_TRUE(ctx->commitTransaction());
            else
                ctx->rollbackTransaction();
        });
        drainMainQueue();
        EXPECT_EQ(seenMidway, 0);
        // Three saves have been made by this point, and none of them may have been announced.
        EXPECT_EQ(postsMidway, before);
        if (commit) {
            ASSERT_EQ(seen.count(), before + 1);
            const QList<ObjectID> announced = seen.ids(before, NSInsertedObjectsKey);
            // Compared as sets, since the order of rows within the notification is left open.
            EXPECT_EQ(QSet<ObjectID>(announced.begin(), announced.end()), QSet<ObjectID>(saved.begin(), saved.end()));
            EXPECT_EQ(mainSees(prefix), 6);
        } else {
            EXPECT_EQ(seen.count(), before);
            EXPECT_EQ(mainSees(prefix), 0);
        }
        // Done after the rollback as well as after the commit: a transaction left open on either
        // path would keep this save from writing.
        insert(QStringLiteral("KMCalTask"), prefix + QStringLiteral("main"));
        EXPECT_FALSE(store()->saveChanges()) << "the write lock is free";
        EXPECT_FALSE(KMCalCalendarStore::IsSaving());
    }
}

// A per-thread save of more new rows than one notification announces, rows the main context does
// not keep: each is announced once, a slice a notification, and the main context lets each slice
// go before it realises the next.
TEST_F(SavingTest, NewRowsTheMainContextDoesNotKeepAreAnnouncedASliceAtATime)
{
    const qsizetype slice = KMCalCalendarStore::kAnnouncedInsertionsPerNotification;
    // The smallest number that needs three notifications. With a slice of 100 it would be 201
    // rows, announced as 100, 100 and 1.
    const qsizetype made = 2 * slice + 1;
    const qsizetype registeredBefore = store()->managedObjectContext()->registeredObjects().size();
    QList<ObjectID> announced;
    QList<qsizetype> registeredAtPost;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store(), [&](const km::Notification &n) {
            for (const auto &o : n.userInfo.value(NSInsertedObjectsKey).value<ObjectList>())
                announced << o->objectID();
            // Measured during the post, when the objects of the current slice are still held by
            // the main context.
            registeredAtPost << store()->managedObjectContext()->registeredObjects().size();
        });
    QList<ObjectID> saved;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // Set on the store that saves, before it saves.
        s->setMainContextKeepsInsertedRows(false);
        // The list keeps the objects until the save is over, so that their permanent IDs can be
        // read from them.
        ObjectList tasks;
        for (qsizetype i = 0; i < made; ++i) {
            tasks << s->managedObjectContext()->insert(QStringLiteral("KMCalTask"));
            tasks.last()->setValue(u"title", QStringLiteral("bulk %1").arg(i));
        }
        EXPECT_FALSE(s->saveChanges());
        for (const auto &t : tasks)
            saved << t->objectID();
    });
    drainMainQueue();
    km::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(registeredAtPost.size(), 3);
    // At most one slice may be held beyond the starting number, with 10 to spare. If the slices
    // piled up, the second post would already see about two of them.
    for (const qsizetype registered : registeredAtPost)
        EXPECT_LE(registered, registeredBefore + slice + 10);
    // The number catches a row announced twice, which the sets below would not show; the sets
    // catch a row that was left out or does not belong.
    EXPECT_EQ(announced.size(), made);
    EXPECT_EQ(QSet<ObjectID>(announced.begin(), announced.end()), QSet<ObjectID>(saved.begin(), saved.end()));
    EXPECT_LE(store()->managedObjectContext()->registeredObjects().size(), registeredBefore + 10);
    EXPECT_TRUE(store()->objectWithID(saved.last())) << "read again when asked for";
}

// A per-thread bulk save deleting more rows than one notification announces: each deleted row is
// announced once, a slice a notification, before the rows the same save inserted; a deleted row
// the main context held leaves it.
TEST_F(SavingTest, DeletedRowsOfABulkSaveAreAnnouncedASliceAtATime)
{
    const qsizetype slice = KMCalCalendarStore::kAnnouncedInsertionsPerNotification;
    const qsizetype made = 2 * slice + 1;
    QList<ObjectID> old;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // The rows are not kept by the main context, so the one looked up below is the row it
        // demonstrably holds when the deletions arrive.
        s->setMainContextKeepsInsertedRows(false);
        ObjectList tasks;
        for (qsizetype i = 0; i < made; ++i) {
            tasks << s->managedObjectContext()->insert(QStringLiteral("KMCalTask"));
            tasks.last()->setValue(u"title", QStringLiteral("old %1").arg(i));
        }
        EXPECT_FALSE(s->saveChanges());
        for (const auto &t : tasks)
            old << t->objectID();
    });
    drainMainQueue();
    // The reference keeps the object alive after its row is deleted, so that isValid can still be
    // asked at the end. Its position lies past the first slice's worth of rows.
    const km::ostore::ObjectRef<> held(store()->objectWithID(old.at(slice + 1)));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value(u"title").toString(), QStringLiteral("old %1").arg(slice + 1));

    // The IDs are copied while the notification is being delivered, so the checks need not hold on
    // to deleted objects.
    struct Post {
        QList<ObjectID> deleted, inserted;
        qsizetype deletedIdentifiers = 0;
    };
    QList<Post> posts;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store(), [&posts](const km::Notification &n) {
            Post p;
            for (const auto &o : n.userInfo.value(NSDeletedObjectsKey).value<ObjectList>())
                p.deleted << o->objectID();
            for (const auto &o : n.userInfo.value(NSInsertedObjectsKey).value<ObjectList>())
                p.inserted << o->objectID();
            p.deletedIdentifiers = n.userInfo.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>().size();
            posts << p;
        });
    ObjectID added;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        s->setMainContextKeepsInsertedRows(false);
        km::ostore::Context *ctx = s->managedObjectContext();
        // The deletions stay pending here. The save inside saveTaskInBlock writes them together
        // with the new row, so one save carries both kinds of change.
        for (const auto &o : ctx->existingObjects(old))
            ctx->deleteObject(o.get());
        added = saveTaskInBlock(s, QStringLiteral("new"));
    });
    drainMainQueue();
    km::NotificationCenter::defaultCenter().removeObserver(token);

    // At one slice a post, 2 * slice + 1 deletions need three posts. The fourth and last carries
    // the inserted row.
    ASSERT_EQ(posts.size(), 4);
    QList<ObjectID> deleted;
    for (qsizetype i = 0; i < posts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(posts[i].deleted.size(), slice);
        // The deleted objects and their identifiers are two separate lists and must be cut at the
        // same places.
        EXPECT_EQ(posts[i].deletedIdentifiers, posts[i].deleted.size());
        EXPECT_EQ(posts[i].inserted, i + 1 == posts.size() ? QList<ObjectID>{added} : QList<ObjectID>());
        deleted << posts[i].deleted;
    }
    EXPECT_EQ(deleted.size(), made);
    EXPECT_EQ(QSet<ObjectID>(deleted.begin(), deleted.end()), QSet<ObjectID>(old.begin(), old.end()));
    EXPECT_FALSE(held->isValid()) << "the main context let go of the deleted row it held";
    EXPECT_FALSE(store()->objectWithID(old.first()));
    EXPECT_TRUE(store()->objectWithID(added));
}

// performBlockAndWait returns once its block has run, while the per-thread store is still being
// torn down: what the block saved is merged by then, and the next block, at once, has a store of
// its own that holds nothing of the last one's (a row left unsaved there is gone), from the main
// thread and from another one.
TEST_F(SavingTest, WaitedBlockIsDoneWhenItReturnsAndTheNextHasAFreshStore)
{
    // Goes through five rounds on whichever thread calls it and answers the IDs saved. The text
    // keeps the titles of the two callers apart.
    auto rounds = [this](const QString &where) {
        QList<ObjectID> answer;
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            ObjectID saved, unsaved;
            store()->performBlockAndWait([&](KMCalCalendarStore *s) {
                saved = saveTaskInBlock(s, QStringLiteral("%1 saved %2").arg(where).arg(round));
                // Inserted after the save and never saved, so it exists only in this block's
                // context and must vanish with it.
                auto left = s->managedObjectContext()->insert(QStringLiteral("KMCalTask"));
                left->setValue(u"title", QStringLiteral("%1 unsaved %2").arg(where).arg(round));
                unsaved = left->objectID();
            });
            EXPECT_FALSE(saved.isTemporary());
            // Each starts with the wrong answer, so a second block that had not run by the time
            // the call returns fails all four checks.
            int registered = -1;
            bool savedSeen = false, unsavedSeen = true, changes = true;
            store()->performBlockAndWait([&](KMCalCalendarStore *s) {
                // Counted before the lookups, because objectWithID may bring the row it finds into
                // the context.
                registered = s->managedObjectContext()->registeredObjects().size();
                changes = s->hasChanges();
                savedSeen = s->objectWithID(saved) != nullptr;
                unsavedSeen = s->objectWithID(unsaved) != nullptr;
            });
            EXPECT_EQ(registered, 0);
            EXPECT_FALSE(changes);
            EXPECT_TRUE(savedSeen);
            EXPECT_FALSE(unsavedSeen);
            answer << saved;
        }
        return answer;
    };
    QList<ObjectID> saved = rounds(QStringLiteral("main"));
    std::atomic<bool> done = false;
    std::thread other([&] {
        const QList<ObjectID> more = rounds(QStringLiteral("thread"));
        // The main thread does not touch the list until the other one has been joined, so no lock
        // is needed.
        saved << more;
        done = true;
    });
    // The other thread's saves are merged on this one. Joining at once would block the merges and
    // with them the thread that waits for them.
    km::MainThreadWait::until([&] { return done.load(); }, 60);
    other.join();
    drainMainQueue();
    // Five rounds on each of two threads.
    ASSERT_EQ(saved.size(), 10);
    for (const ObjectID &id : saved)
        EXPECT_TRUE(store()->objectWithID(id));
}

TEST_F(SavingTest, OwnSaveAnnouncesEveryKeyAndDeletedIdentifiers)
{
    ManagedObject *event = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Gone"));
    event->setValue(u"uid", QStringLiteral("uid-9"));
    ASSERT_FALSE(store()->saveChanges());
    // Copied before the deletion, to be compared with the identifier the notification gives.
    const ObjectID id = event->objectID();
    // Begins to observe after the first save, so the deletion alone is counted.
    Announcements seen(store());
    context()->deleteObject(event);
    ASSERT_FALSE(store()->saveChanges());
    ASSERT_EQ(seen.count(), 1);
    // A save of the main context lists all three keys, even those without rows; a merge, as later
    // tests check, leaves out a key that has none.
    for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey})
        EXPECT_TRUE(seen.posts[0].userInfo.contains(key)) << qPrintable(key);
    const QList<AlmanderID> deleted = seen.deletedIDs(0);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].managedObjectID(), id);
    EXPECT_EQ(deleted[0].KMUID(), QStringLiteral("uid-9"));
    EXPECT_EQ(deleted[0].objectType(), QStringLiteral("KMCalEvent"));

    // Nothing for a failed save (null) or for a did-save in action 4.
    store()->sendCalendarDataDidChangeNotification(nullptr);
    const km::Notification other{QStringLiteral("NSManagedObjectContextDidSaveNotification"), nullptr, {}};
    store()->setCurrentAction(CalendarStoreCurrentActionMergeSave);
    // A did-save notice is ignored while the store is in this action, so the count stays at the 1
    // of the deletion.
    store()->sendCalendarDataDidChangeNotification(&other);
    store()->setCurrentAction(CalendarStoreCurrentActionNone);
    EXPECT_EQ(seen.count(), 1);
}

// A per-thread save that deletes rows: the merge's announcement names every one of them, the object
// the main context had read (the very one its views hold) and one it never read, with their
// identifiers and uids, and the main application is sent their URIs.
TEST_F(SavingTest, PerThreadDeletionsAreAnnouncedWithEveryDeletedObject)
{
    ManagedObject *read = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Read here"));
    read->setValue(u"uid", QStringLiteral("uid-read"));
    ASSERT_FALSE(store()->saveChanges());
    // Keeps the object through the deletion, so its address can be compared with the one
    // announced.
    const km::ostore::ObjectRef<> held(read);
    ObjectID unread;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto event = s->managedObjectContext()->insert(QStringLiteral("KMCalEvent"));
        event->setValue(u"title", QStringLiteral("Never read here"));
        event->setValue(u"uid", QStringLiteral("uid-unread"));
        EXPECT_FALSE(s->saveChanges());
        unread = event->objectID();
    });
    drainMainQueue();
    // The merge of the insertion brought this row into the main context. It is dropped from there
    // to make a row the context does not hold, and the next line makes sure of that before the
    // test relies on it.
    context()->forgetUnused({unread});
    ASSERT_FALSE(context()->registeredObject(unread));
    // The rows are deleted in this order, and the objects, identifiers and URIs are expected in
    // the same order below.
    const QList<ObjectID> gone{read->objectID(), unread};

    Announcements seen(store());
    // Earlier saves were sent too, so only what comes after this number is looked at.
    const qsizetype sentBefore = remoteLink.changeDictionaries().size();
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const ObjectID &id : gone)
            s->managedObjectContext()->deleteObject(s->objectWithID(id));
        EXPECT_FALSE(s->saveChanges());
    });
    drainMainQueue();
    ASSERT_EQ(seen.count(), 1);
    const ObjectList objects = seen.posts[0].userInfo.value(NSDeletedObjectsKey).value<ObjectList>();
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].get(), held.get()) << "the main context's own object";
    EXPECT_EQ(objects[1]->objectID(), unread);
    for (const auto &o : objects) {
        // The announced objects are still there for observers to read, marked as deleted, but the
        // context no longer finds them by ID.
        EXPECT_TRUE(o->isDeleted());
        EXPECT_FALSE(context()->registeredObject(o->objectID()));
    }
    const QList<AlmanderID> deleted = seen.deletedIDs(0);
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted[0].managedObjectID(), gone[0]);
    EXPECT_EQ(deleted[0].KMUID(), QStringLiteral("uid-read"));
    EXPECT_EQ(deleted[1].managedObjectID(), gone[1]);
    EXPECT_EQ(deleted[1].KMUID(), QStringLiteral("uid-unread"));
    for (const AlmanderID &id : deleted)
        EXPECT_EQ(id.objectType(), QStringLiteral("KMCalEvent"));
    EXPECT_FALSE(seen.posts[0].userInfo.contains(NSInsertedObjectsKey));

    const QList<QVariantMap> sent = remoteLink.changeDictionaries().mid(sentBefore);
    // Both deletions travel in one dictionary.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(NSDeletedObjectsKey).toStringList(),
              (QStringList{gone[0].uriString(), gone[1].uriString()}));
    EXPECT_FALSE(store()->objectWithID(unread));
}

TEST_F(SavingTest, MergeSummaryOfRowsThatNoLongerResolveStillAnnounces)
{
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("Soon gone"));
    ASSERT_FALSE(store()->saveChanges());
    const ObjectID id = task->objectID();
    // The row is deleted and merged before observing begins, so its own announcement is not
    // counted.
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        s->managedObjectContext()->deleteObject(s->objectWithID(id));
        EXPECT_FALSE(s->saveChanges());
    });
    EXPECT_FALSE(store()->objectWithID(id));
    Announcements seen(store());
    // Called directly with a summary made by hand: an empty list of updates and the ID of a row
    // that is gone. One notification is still posted, without the row and without the key for
    // updates.
    store()->_sendCalendarDidChangeNotificationFromMergeInfo(
        QVariantMap{{NSUpdatedObjectsKey, QVariant::fromValue(QList<ObjectID>{})},
                    {NSDeletedObjectsKey, QVariant::fromValue(QList<ObjectID>{id})}});
    ASSERT_EQ(seen.count(), 1);
    EXPECT_TRUE(seen.ids(0, NSDeletedObjectsKey).isEmpty());
    EXPECT_TRUE(seen.deletedIDs(0).isEmpty());
    EXPECT_FALSE(seen.posts[0].userInfo.contains(NSUpdatedObjectsKey));
}

TEST_F(SavingTest, HooksRunInCyclesUntilNothingNew)
{
    insert(QStringLiteral("KMSyncAccount"), QStringLiteral("Account"));
    ASSERT_FALSE(store()->saveChanges());
    // Drops what the preparation may have logged, so the comparison below covers one save.
    Hooks::take();

    // An insert hook that inserts another object: that object's hook runs in the next cycle.
    Hooks::onInsert = [](ManagedObject *o, KMCalCalendarStore *) {
        // The alarm inserted here reaches this hook too. Without the check on its kind it would
        // insert another alarm, and the cycles would not end.
        if (o->isKindOfEntity(u"KMCalTask")) {
            auto alarm = o->context()->insert(QStringLiteral("KMCalAlarm"));
            alarm->setValue(u"title", QStringLiteral("alarm"));
            alarm->setToOne(u"task", o);
        }
    };
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("task"));
    ASSERT_FALSE(store()->saveChanges());
    // The first cycle logs the task and makes the alarm, the second logs the alarm and makes
    // nothing, so the save goes on to write.
    EXPECT_EQ(Hooks::take(), (QStringList{"insert task", "insert alarm"}));
    ASSERT_EQ(task->toMany(u"syncInfo").size(), 1);
    // value(0) answers a null reference if there is no alarm, which the assertion below catches.
    ManagedObject *alarm = task->toMany(u"alarms").value(0).get();
    ASSERT_TRUE(alarm);
    EXPECT_EQ(alarm->toMany(u"syncInfo").size(), 1) << "records for objects made by hooks too";
    Hooks::onInsert = nullptr;

    // An update hook that changes another object: its hook runs once, in the next cycle.
    ManagedObject *other = insert(QStringLiteral("KMCalTask"), QStringLiteral("other"));
    ASSERT_FALSE(store()->saveChanges());
    Hooks::take();
    // The changed task does not change itself again in its own hook, which is what lets the cycles
    // end.
    Hooks::onSave = [other](ManagedObject *o, KMCalCalendarStore *) {
        if (o != other)
            other->setValue(u"title", QStringLiteral("other changed"));
    };
    task->setValue(u"title", QStringLiteral("task changed"));
    ASSERT_FALSE(store()->saveChanges());
    // The first cycle runs the hook of the edited task, which changes the other one; the second
    // runs the hook of that one. Neither appears twice.
    EXPECT_EQ(Hooks::take(), (QStringList{"save task changed", "save other changed"}));
}

TEST_F(SavingTest, SyncRecordsAreMarkedExceptForIgnoredAccountsAndReflaggedAfterASync)
{
    ManagedObject *ignoredAccount = insert(QStringLiteral("KMSyncAccount"), QStringLiteral("ignored"));
    ManagedObject *account = insert(QStringLiteral("KMSyncAccount"), QStringLiteral("kept"));
    ASSERT_FALSE(store()->saveChanges());
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("task"));
    ASSERT_FALSE(store()->saveChanges());
    ManagedObject *ignoredRecord = KMCalCalendarStore::syncInfoForItemWithAccount(task, ignoredAccount);
    ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(task, account);
    ASSERT_TRUE(ignoredRecord && record);
    const km::Date old(1000.0);
    // Brings both records to a known state, unmarked and with an old date, so that the marking
    // made by a later save can be told apart from the one made at insertion.
    for (ManagedObject *r : {ignoredRecord, record}) {
        r->setValue(u"needsSync", false);
        r->setValue(u"lastModified", QVariant::fromValue(old));
    }
    ASSERT_FALSE(store()->saveChanges());

    // Set when both records already exist, so this shows that an edit leaves an ignored account's
    // record untouched, not merely that no new one is made.
    store()->setSyncAccountsToIgnoreObjectIds(QSet<ObjectID>{ignoredAccount->objectID()});
    task->setValue(u"title", QStringLiteral("edited"));
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_FALSE(ignoredRecord->value(u"needsSync").toBool());
    EXPECT_EQ(ignoredRecord->value(u"lastModified").value<km::Date>(), old);
    EXPECT_TRUE(record->value(u"needsSync").toBool());
    EXPECT_GT(record->value(u"lastModified").value<km::Date>().seconds(), old.seconds());

    // Edited again while a sync runs: the sync clears the mark, its end puts it back and saves.
    syncAccounts.setSynching(true);
    task->setValue(u"title", QStringLiteral("edited during sync"));
    ASSERT_FALSE(store()->saveChanges());
    drainMainQueue();
    // Only the record of the account that is not ignored was collected.
    EXPECT_EQ(store()->syncInfoIDsToMarkAsNeedingSync().size(), 1);
    // Plays the part of the running sync, which clears the mark although the edit came after it
    // had started.
    record->setValue(u"needsSync", false);
    ASSERT_FALSE(store()->saveChanges());
    // Ended before the notification is posted, so that whoever receives it finds no sync running.
    syncAccounts.setSynching(false);
    km::NotificationCenter::defaultCenter().post(KMSyncStatusEndedNotification, &syncAccounts);
    drainMainQueue();
    EXPECT_TRUE(record->value(u"needsSync").toBool());
    EXPECT_FALSE(store()->hasChanges()) << "the re-flagging is saved";
    EXPECT_TRUE(store()->syncInfoIDsToMarkAsNeedingSync().isEmpty());

    store()->setTracksChangesForSync(false);
    // Turning tracking off ignores both accounts made above. Turning it on again drops the whole
    // set, including the account that had been ignored on its own.
    EXPECT_EQ(store()->syncAccountsToIgnoreObjectIds()->size(), 2);
    store()->setTracksChangesForSync(true);
    EXPECT_FALSE(store()->syncAccountsToIgnoreObjectIds());
}

TEST_F(SavingTest, PerThreadEditDuringASyncKeepsItsRecordsToItself)
{
    insert(QStringLiteral("KMSyncAccount"), QStringLiteral("kept"));
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("task"));
    ASSERT_FALSE(store()->saveChanges());
    const km::ostore::ObjectID id = task->objectID();
    syncAccounts.setSynching(true);
    int collected = -1;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        s->objectWithID(id)->setValue(u"title", QStringLiteral("edited in a block"));
        EXPECT_FALSE(s->saveChanges());
        // Read inside the block, because the per-thread store and its list end with it.
        collected = int(s->syncInfoIDsToMarkAsNeedingSync().size());
    });
    drainMainQueue(); // nothing queued may reach the finished block's store
    EXPECT_EQ(collected, 1);
    // The default store must not have taken over what the block collected.
    EXPECT_TRUE(store()->syncInfoIDsToMarkAsNeedingSync().isEmpty());
}

TEST_F(SavingTest, FailedSaveRollsBackAnnouncesNothingAndFreesTheNextSave)
{
    Announcements seen(store());
    context()->insert(QStringLiteral("KMStrictItem")); // its required title is missing
    // A valid item in the same save: it is lost as well, because a failed save discards all
    // pending changes and not only the faulty one.
    insert(QStringLiteral("KMCalTask"), QStringLiteral("lost with it"));
    const km::Error error = store()->saveChanges();
    EXPECT_TRUE(error);
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_FALSE(KMCalCalendarStore::IsSaving());
    EXPECT_EQ(seen.count(), 0);
    // Looks at the last call recorded; with no call at all value() answers an empty text and the
    // check fails.
    EXPECT_EQ(eventKit.calls().value(eventKit.calls().size() - 1), QStringLiteral("commit"))
        << "the batch is still committed";

    km::store::SaveCondition::setWaitSecondsForTesting(30); // a stuck mark would show as a hang
    insert(QStringLiteral("KMCalTask"), QStringLiteral("next"));
    EXPECT_FALSE(store()->saveChanges());
    EXPECT_EQ(seen.count(), 1);
}

TEST_F(SavingTest, SaveGoingOnAfterATimeoutKeepsItsOwnMark)
{
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("task"));
    ASSERT_FALSE(store()->saveChanges());
    auto condition = km::store::SaveCondition::ensureShared();
    // Another store's save holds the mark and does not end within the wait.
    const auto foreign = condition->acquire(false, 2, {}, nullptr);
    // Far shorter than the usual run of a test, so our save soon gives up waiting for the foreign
    // mark and goes on with a mark of its own.
    km::store::SaveCondition::setWaitSecondsForTesting(0.05);
    bool savingAfterForeignRelease = false;
    Hooks::onSave = [&](ManagedObject *, KMCalCalendarStore *) {
        // The hook runs in the middle of our save, so both marks are in play at this moment.
        // Releasing the foreign one must leave ours standing, which the next line reads.
        condition->release(foreign); // the late save finishes now
        savingAfterForeignRelease = KMCalCalendarStore::IsSaving();
    };
    task->setValue(u"title", QStringLiteral("after timeout"));
    EXPECT_FALSE(store()->saveChanges());
    EXPECT_TRUE(savingAfterForeignRelease) << "the late release cleared our mark";
    EXPECT_FALSE(KMCalCalendarStore::IsSaving());
}

TEST_F(SavingTest, SaveAskedDuringTheAnnouncementIsDeferred)
{
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("task"));
    // Starts as an error, so the check below passes only if the observer really called for a save
    // and was answered without one.
    km::Error deferred = km::ostore::makeError(1, QStringLiteral("not called"));
    bool once = false;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store(), [&](const km::Notification &) {
            // Only the first notification acts. The deferred save is announced too, and without
            // this guard each announcement would change the task and ask for another save.
            if (std::exchange(once, true))
                return;
            task->setValue(u"title", QStringLiteral("changed by an observer"));
            deferred = store()->saveChanges();
        });
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_FALSE(deferred);
    // The save was accepted but not yet made; draining the main queue below carries it out.
    EXPECT_TRUE(store()->hasChanges());
    drainMainQueue();
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_FALSE(store()->saveChangesWaitingUntilMergeComplete());
    // The callback refers to locals of this test and must be gone before they are.
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SavingTest, RemindersFlaggedForDeletionGoInOneBatch)
{
    QList<ObjectID> ids;
    for (int i = 0; i < 16; ++i)
        ids << insert(QStringLiteral("KMCalTask"), QStringLiteral("reminder %1").arg(i))->objectID();
    ASSERT_FALSE(store()->saveChanges());
    ids.clear();
    // The IDs are collected after the save, from the objects themselves, so permanent ones go into
    // the set.
    for (const auto &o : context()->registeredObjects())
        if (o->entity()->name() == QLatin1String("KMCalTask"))
            store()->ekRemindersToDelete().insert(o->objectID());
    // Gives the next save something to write; the deletions go out along with it.
    insert(QStringLiteral("KMCalTask"), QStringLiteral("trigger"));
    ASSERT_FALSE(store()->saveChanges());
    // All 16 are handed over in one call, not in 16 calls.
    EXPECT_TRUE(eventKit.calls().contains(QStringLiteral("deleteReminders 16")));
    EXPECT_TRUE(store()->ekRemindersToDelete().isEmpty());
}

TEST_F(SavingTest, BlocksAreRunOnlyByTheDefaultStore)
{
    // A second store on the same coordinator with a context of its own. It is not the default
    // store, which its type, 2 instead of 1, shows.
    KMCalCalendarStore other(
        std::make_unique<km::ostore::Context>(KMCalCalendarStore::persistentStoreCoordinator()));
    bool ran = false;
    other.performBlock([&](KMCalCalendarStore *) { ran = true; });
    // Must return without running the block: waiting for a block that was refused would never end.
    other.performBlockAndWait([&](KMCalCalendarStore *) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(other.storeType(), 2u);
    EXPECT_EQ(store()->storeType(), 1u);
    // Afterwards the context no longer leads back to the store, although both are still alive.
    other.invalidateStoreReference();
    EXPECT_FALSE(KMCalCalendarStore::storeReferenceForContext(other.managedObjectContext()));
}

} // namespace
} // namespace spine
