/*
 * Runs several contexts, threads, connections and processes against one store file, then opens
 * files written under an older model. The merge tests share a path: a context saves, its did-save
 * observer keeps n.idsOnly(), and another context hands that copy to existingObjects or
 * mergeChanges. Many results are checked both through objects and through raw SQL on the file, so
 * that a right value in memory cannot hide a wrong row. The hook classes report through
 * process-wide statics, so the order in which a test sets, clears and reads these around its saves
 * matters.
 */
#include "StoreTestSupport.h"

#include "platform/base/Date.h"
#include "platform/objectstore/FetchRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace km::ostore;
using namespace km::ostore::test;

namespace concurrency_test {

// Filled by WatchedTag without a lock, so such tags may be deleted on one thread at a time only.
// It outlives a single test: a reader has to clear it first, and again before each phase whose
// events it counts on their own.
QStringList g_events;

class WatchedTag : public ManagedObject {
protected:
    // The title becomes part of the event, so an expected "prepareForDeletion:gone" shows that the
    // values can still be read when the hook runs, and not only that it ran.
    void prepareForDeletion() override { g_events << QStringLiteral("prepareForDeletion:") + primitiveValue(u"title").toString(); }
};

// Starts observing its context's saves from its didSave hook.
class ObservingTag : public ManagedObject {
public:
    // Borrowed from the test, which must keep the notification alive for as long as the observing
    // context can save. Null turns the hook into a no-op.
    static inline SaveNotification *s_note = nullptr;

protected:
    void didSave() override
    {
        // The pointer is captured by value because s_note is cleared right after; the observer
        // goes on filling the same notification at later saves.
        if (s_note && context())
            context()->addDidSaveObserver([note = s_note](const SaveNotification &n) { *note = n.idsOnly(); });
        // Without this the didSave of the next save would add a second observer.
        s_note = nullptr;
    }
};

// Hands did-save notifications from one thread to another.
struct Mailbox {
    // Guards q, which the posting and the taking thread both touch.
    std::mutex m;
    std::deque<SaveNotification> q;
    void post(const SaveNotification &n)
    {
        // The copy is queued in the order of the saves, and take() keeps that order. idsOnly()
        // still carries the saved rows: tests below read rows from such a copy.
        std::lock_guard l(m);
        q.push_back(n.idsOnly());
    }
    std::deque<SaveNotification> take()
    {
        // Swaps the whole queue out under the lock, so the caller merges without holding it and
        // the other thread can post meanwhile. An empty queue gives an empty result, not a wait.
        std::lock_guard l(m);
        return std::exchange(q, {});
    }
};

class ObjectStoreMerge : public StoreTest {};

// Context b holds both objects with one unsaved change while a changes another attribute, deletes
// the tag and inserts a new one. The merge has to work attribute by attribute: taking the whole
// row would lose b's ratio, keeping the whole object would leave the offset at -60.
TEST_F(ObjectStoreMerge, MergeRefreshesKeepsPendingAndDetachesDeleted)
{
    EntityClassRegistry::add<WatchedTag>(QStringLiteral("Tag"));
    g_events.clear();
    auto coord = open();
    Context a(coord), b(coord);
    auto alarm = a.insert(QStringLiteral("Alarm"));
    alarm->setValue(u"relativeOffset", -60.0);
    alarm->setValue(u"ratio", 1.0f);
    auto gone = a.insert(QStringLiteral("Tag"));
    gone->setValue(u"title", QStringLiteral("gone"));
    ASSERT_TRUE(a.save());

    // Loaded before the second save of a, so that b holds the old values and the merge has
    // something to refresh and to detach.
    auto alarmB = b.existingObject(alarm->objectID());
    auto goneB = b.existingObject(gone->objectID());
    alarmB->setValue(u"ratio", 0.5f);   // pending here, not saved
    SaveNotification note;
    // Added after the first save, so the note describes the second one only.
    a.addDidSaveObserver([&](const SaveNotification &n) { note = n.idsOnly(); });
    alarm->setValue(u"relativeOffset", -120.0);
    a.deleteObject(gone.get());
    auto fresh = a.insert(QStringLiteral("Tag"));
    ASSERT_TRUE(a.save());
    EXPECT_EQ(g_events, QStringList{"prepareForDeletion:gone"});   // in the deleting context
    // Leaves only what the merge itself triggers in b for the next check of the events.
    g_events.clear();

    b.mergeChanges(note);
    EXPECT_EQ(alarmB->value(u"relativeOffset").toDouble(), -120.0);   // refreshed
    EXPECT_EQ(alarmB->value(u"ratio").toFloat(), 0.5f);               // pending change kept
    EXPECT_TRUE(alarmB->isUpdated());
    // The hook runs a second time, now for b's own object, although the deletion was made in a.
    EXPECT_EQ(g_events, QStringList{"prepareForDeletion:gone"});
    EXPECT_FALSE(goneB->isValid());                                    // detached
    EXPECT_TRUE(b.registeredObject(fresh->objectID()));                // registered as a fault
    EXPECT_TRUE(b.registeredObject(fresh->objectID())->isFault());
    ASSERT_TRUE(b.save());                                              // the deleted row is not written again
    // The one row is fresh: the deleted tag has not come back through b's save.
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Tag")), 1);
}

// An object's values lie in its own allocation; a saved row shares them. The rows handed on
// (here to a context on another thread) stay whole after the objects that saved them are gone,
// whether they were inserted, read (an update of a relationship only), or of an entity class.
TEST_F(ObjectStoreMerge, RowsHandedOnOutliveTheObjectsThatSavedThem)
{
    // Gives the tag below a registered class, the third kind of object this test covers.
    EntityClassRegistry::add<WatchedTag>(QStringLiteral("Tag"));
    auto coord = open();
    SaveNotification inserted, updated;
    QList<ObjectID> ids;
    QStringList titles;
    {
        // The context and its objects end with this block; only the notification, the IDs and the
        // titles live on. The IDs lie in the order of insertion: tasks at 0 to 2, the tag at 3,
        // the calendar at 4, and the code below relies on these positions.
        Context a(coord);
        a.addDidSaveObserver([&](const SaveNotification &n) { inserted = n.idsOnly(); });
        ObjectList made;
        for (int i = 0; i < 3; ++i) {
            made << a.insert(QStringLiteral("Task"));
            made.last()->setValue(u"title", QStringLiteral("task %1").arg(i));
        }
        made << a.insert(QStringLiteral("Tag"));
        made.last()->setValue(u"title", QStringLiteral("tag"));
        made << a.insert(QStringLiteral("Calendar"));
        made.last()->setValue(u"title", QStringLiteral("home"));
        ASSERT_TRUE(a.save());
        for (const auto &o : made) {
            ids << o->objectID();
            titles << o->value(u"title").toString();
        }
        // A write after the save leaves the row the save handed on as it was saved.
        made.first()->setValue(u"title", QStringLiteral("renamed"));
        // A saved row is addressed by the attribute's index, not by its name. The object now says
        // "renamed", which is never saved, while the row still says "task 0".
        EXPECT_EQ(inserted.rows.value(ids.first()).values.at(made.first()->entity()->attribute(u"title")->index).toString(),
                  QStringLiteral("task 0"));
    }
    {
        // Read back, then updated by a relationship alone: the saved row is the values as read.
        Context c(coord);
        c.addDidSaveObserver([&](const SaveNotification &n) { updated = n.idsOnly(); });
        auto task = c.existingObject(ids.at(1));
        auto home = c.existingObject(ids.at(4));
        ASSERT_TRUE(task && home);
        task->setToOne(u"calendar", home.get());
        ASSERT_TRUE(c.save());
        ASSERT_TRUE(updated.rows.contains(ids.at(1)));
    }
    // Joined at once, so nothing runs in parallel and the captured references stay valid; the
    // thread is there to use the rows away from the one that made them. A failing ASSERT in here
    // leaves the lambda only, and the join still happens.
    std::thread([&] {
        Context b(coord);
        ObjectList adopted = b.existingObjects(ids, inserted);
        ASSERT_EQ(adopted.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i)
            EXPECT_EQ(adopted.at(i)->value(u"title").toString(), titles.at(i));
        b.mergeChanges(updated);
        // Comparing pointers works because b has one object per ID: following the merged
        // relationship must lead to the calendar adopted above, not to a second copy.
        EXPECT_EQ(adopted.at(1)->toOne(u"calendar"), adopted.at(4).get());
        adopted.first()->setValue(u"title", QStringLiteral("changed in b"));
        EXPECT_TRUE(b.save());
        EXPECT_EQ(adopted.at(2)->value(u"title").toString(), QStringLiteral("task 2"));
    }).join();
    // Reads what b saved: the first title is "changed in b", neither "task 0" nor the unsaved
    // "renamed" of the first context.
    Context fresh(coord);
    EXPECT_EQ(fresh.existingObject(ids.first())->value(u"title").toString(), QStringLiteral("changed in b"));
    EXPECT_EQ(fresh.existingObject(ids.at(3))->value(u"title").toString(), QStringLiteral("tag"));
}

// Adopts objects in b from the notification and compares them with the same objects read by a
// context that never saw it. The attributes set below cover many value types, since each has to
// come out the same on both ways.
TEST_F(ObjectStoreMerge, SavedRowsStandInForReadingTheRowsBack)
{
    auto coord = open();
    Context a(coord), b(coord);
    auto cal = a.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("Home"));
    ASSERT_TRUE(a.save());
    auto calB = b.existingObject(cal->objectID());   // loaded in b: its row is merged below

    SaveNotification note;
    a.addDidSaveObserver([&](const SaveNotification &n) { note = n.idsOnly(); });
    cal->setValue(u"color", QVariantMap{{QStringLiteral("r"), 0.25}});
    auto parent = a.insert(QStringLiteral("Task"));
    parent->setValue(u"title", QStringLiteral("parent"));
    auto task = a.insert(QStringLiteral("Task"));
    task->setValue(u"title", QStringLiteral("child"));
    task->setValue(u"uid", QString(QLatin1String("")));
    task->setValue(u"createdDate", QVariant::fromValue(km::Date(700000000.5)));
    task->setValue(u"priority", 3);
    task->setValue(u"priorityCode", QStringLiteral("B2"));
    task->setValue(u"extra", QVariantList{1, QStringLiteral("x")});
    // The comparison below covers this attribute too, so an adopted object may not show a value
    // for it that a read would not give.
    task->setValue(u"displayTitle", QStringLiteral("transient"));
    task->setToOne(u"calendar", cal.get());
    task->setToOne(u"parentTask", parent.get());
    auto alarm = a.insert(QStringLiteral("Alarm"));
    alarm->setValue(u"ratio", 0.5f);
    alarm->setValue(u"token", QUuid::createUuid());
    // The explicit length keeps the leading zero byte; without it the array would be built as a C
    // string and end before its first byte.
    alarm->setValue(u"payload", QByteArray("\0\1", 2));
    task->addToMany(u"alarms", alarm.get());
    ASSERT_TRUE(a.save());
    ASSERT_EQ(note.rows.size(), 4);   // the calendar's row changed: it is carried too

    const QList<ObjectID> ids{task->objectID(), parent->objectID(), alarm->objectID()};
    const ObjectList adopted = b.existingObjects(ids, note);
    ASSERT_EQ(adopted.size(), 3);
    // The three objects were adopted before this merge, which must leave them as they are; the
    // calendar, loaded earlier, takes its new color here.
    b.mergeChanges(note);
    EXPECT_EQ(calB->value(u"color").toMap().value(QStringLiteral("r")).toDouble(), 0.25);

    // What a read of the rows gives, key by key.
    Context fresh(coord);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const ObjectRef<> got = adopted.at(i), read = fresh.existingObject(ids.at(i));
        ASSERT_TRUE(read);
        EXPECT_EQ(got->objectID(), ids.at(i));
        // An adopted object is already filled and counts as unchanged, so a save in b would have
        // nothing to write for it.
        EXPECT_FALSE(got->isFault());
        EXPECT_FALSE(got->hasChanges());
        for (const AttributeDesc *attr : got->entity()->attributes()) {
            EXPECT_EQ(got->value(attr->name), read->value(attr->name)) << qPrintable(attr->name);
            // The committed values are compared as well, because a wrong one would not show in
            // value().
            EXPECT_EQ(got->committedValue(attr->name), read->committedValue(attr->name)) << qPrintable(attr->name);
        }
        for (const RelationshipDesc *r : got->entity()->relationships()) {
            if (r->toMany) {
                // The objects belong to different contexts, so their IDs are compared, not their
                // pointers. Comparing lists also checks the order.
                QList<ObjectID> g, w;
                for (const auto &o : got->toMany(r->name))
                    g << o->objectID();
                for (const auto &o : read->toMany(r->name))
                    w << o->objectID();
                EXPECT_EQ(g, w) << qPrintable(r->name);
            } else {
                const auto g = got->toOne(r->name), w = read->toOne(r->name);
                // Two missing targets compare equal as default IDs, while a target missing on one
                // side only fails.
                EXPECT_EQ(g ? g->objectID() : ObjectID(), w ? w->objectID() : ObjectID()) << qPrintable(r->name);
            }
        }
    }
    // The values come from the note, not from the file.
    Context c(coord);
    SaveNotification changed = note;
    changed.rows[parent->objectID()].values[parent->entity()->attribute(u"title")->index] = QStringLiteral("from the note");
    EXPECT_EQ(c.existingObjects({parent->objectID()}, changed).value(0)->value(u"title").toString(), QStringLiteral("from the note"));
    // A row the save left as it was (the calendar only gained a task) is not carried: it is read.
    SaveNotification second;
    // The first observer stays registered, so the next save fills note as well as second.
    a.addDidSaveObserver([&](const SaveNotification &n) { second = n.idsOnly(); });
    auto late = a.insert(QStringLiteral("Task"));
    late->setToOne(u"calendar", cal.get());
    ASSERT_TRUE(a.save());
    EXPECT_TRUE(second.updatedIDs.contains(cal->objectID()));
    EXPECT_FALSE(second.rows.contains(cal->objectID()));
    EXPECT_TRUE(second.rows.contains(late->objectID()));
    // One call mixes both sources: the calendar has no row in the notification and is read from
    // the store, the task is built from its row. The result follows the order of the IDs asked
    // for.
    const ObjectList both = c.existingObjects({cal->objectID(), late->objectID()}, second);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0)->value(u"title").toString(), QStringLiteral("Home"));
    EXPECT_EQ(both.at(1)->toOne(u"calendar")->objectID(), cal->objectID());
}

// The saved rows are made for observers only: a save nobody observes has none to make, an observer
// added by a didSave hook still gets them, and so does every later save.
TEST_F(ObjectStoreMerge, SavedRowsReachAnObserverAddedDuringTheSave)
{
    EntityClassRegistry::add<ObservingTag>(QStringLiteral("Tag"));
    auto coord = open();
    Context a(coord);
    auto plain = a.insert(QStringLiteral("Calendar"));
    plain->setValue(u"title", QStringLiteral("unobserved"));
    ASSERT_TRUE(a.save());

    SaveNotification note;
    // Set only after the first save, which therefore runs with no observer at all. The next save
    // adds one from inside its own didSave hook, and the notification of that same save must
    // already reach it, rows included.
    ObservingTag::s_note = &note;
    auto tag = a.insert(QStringLiteral("Tag"));
    tag->setValue(u"title", QStringLiteral("first"));
    ASSERT_TRUE(a.save());
    // Only the tag belongs to this save; the calendar was written by the one before.
    ASSERT_EQ(note.rows.size(), 1);
    const SavedRow row = note.rows.value(tag->objectID());
    EXPECT_EQ(row.id, tag->objectID());
    EXPECT_EQ(row.values.value(tag->entity()->attribute(u"title")->index).toString(), QStringLiteral("first"));

    // s_note is null by now, so this save reaches note only through the observer added before.
    tag->setValue(u"title", QStringLiteral("second"));
    ASSERT_TRUE(a.save());
    EXPECT_TRUE(note.updatedIDs.contains(tag->objectID()));
    EXPECT_EQ(note.rows.value(tag->objectID()).values.value(tag->entity()->attribute(u"title")->index).toString(),
              QStringLiteral("second"));
    // The save without an observer wrote its row like any other.
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Calendar")), 1);
}

// Both contexts start from offset -60 and ratio 1. Context a stores offset -300, then b sets
// offset -900 and ratio 0.25, so the offset is changed on both sides and the ratio in b alone.
TEST_F(ObjectStoreMerge, StoreTrumpByPropertyAtSave)
{
    auto coord = open();
    Context a(coord), b(coord);
    auto alarm = a.insert(QStringLiteral("Alarm"));
    alarm->setValue(u"relativeOffset", -60.0);
    alarm->setValue(u"ratio", 1.0f);
    ASSERT_TRUE(a.save());
    auto alarmB = b.existingObject(alarm->objectID());
    ASSERT_TRUE(alarmB);

    // Written meanwhile by another context: offset changed there.
    alarm->setValue(u"relativeOffset", -300.0);
    ASSERT_TRUE(a.save());
    alarmB->setValue(u"relativeOffset", -900.0);
    alarmB->setValue(u"ratio", 0.25f);

    // A new context fails such a save (the calendar store chooses store-trump for its contexts; its
    // temporary stores keep this default); nothing is written and our values stay.
    km::Error err;
    EXPECT_EQ(b.mergePolicy(), MergePolicy::Error);
    EXPECT_FALSE(b.save(&err));
    EXPECT_EQ(err.code(), MergeConflict);
    // Scaled by 100 so that an integer read can tell the values apart: the stored 1.0 gives 100,
    // while b's 0.25 would give 25.
    EXPECT_EQ(rawInt(QStringLiteral("SELECT ratio * 100 FROM Alarm")), 100);
    EXPECT_EQ(alarmB->value(u"relativeOffset").toDouble(), -900.0);
    EXPECT_TRUE(b.hasChanges());
    // Same policy as the default, now set explicitly. The second failure also shows that the first
    // one did not quietly take over the store's values as the new base, which would let this save
    // overwrite the -300.
    b.setMergePolicy(MergePolicy::Error);
    EXPECT_FALSE(b.save(&err));
    EXPECT_EQ(err.code(), MergeConflict);

    b.setMergePolicy(MergePolicy::StoreTrumpByProperty);
    ASSERT_TRUE(b.save(&err)) << qPrintable(err.toString());
    EXPECT_EQ(alarmB->value(u"relativeOffset").toDouble(), -300.0);   // the store's value won
    EXPECT_EQ(alarmB->value(u"ratio").toFloat(), 0.25f);              // ours, changed only here
    // A new context shows that the merged values were written to the store and are not just held
    // by alarmB.
    Context c(coord);
    auto stored = c.existingObject(alarm->objectID());
    EXPECT_EQ(stored->value(u"relativeOffset").toDouble(), -300.0);
    EXPECT_EQ(stored->value(u"ratio").toFloat(), 0.25f);

    // A row deleted meanwhile makes the save fail with a conflict.
    alarmB->setValue(u"ratio", 0.75f);
    c.deleteObject(stored.get());
    ASSERT_TRUE(c.save());
    // The policy is still store-trump by property, but with the row gone there are no stored
    // values to merge with.
    EXPECT_FALSE(b.save(&err));
    EXPECT_EQ(err.code(), MergeConflict);
}

TEST_F(ObjectStoreMerge, TwoThreadsSaveAndMergeInALoop)
{
    auto coord = open();
    QString sharedUri;
    {
        Context setup(coord);
        auto shared = setup.insert(QStringLiteral("Calendar"));
        shared->setValue(u"title", QStringLiteral("shared"));
        ASSERT_TRUE(setup.save());
        // Passed on as a string, from which each thread resolves an object in its own context; the
        // setup context and its object end with this block.
        sharedUri = shared->objectID().uriString();
    }
    Mailbox toMain, toWorker;
    constexpr int kRounds = 150;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    // Runs on both threads with the mailboxes swapped. The coordinator is shared, while each side
    // has a context and objects of its own.
    auto work = [&](Mailbox &inbox, Mailbox &outbox, const QString &who) {
        Context ctx(coord);
        // Both sides rewrite the shared calendar's title in each round, so conflicts are expected;
        // under the default policy they would make saves fail.
        ctx.setMergePolicy(MergePolicy::StoreTrumpByProperty);
        ctx.addDidSaveObserver([&](const SaveNotification &n) { outbox.post(n); });
        auto shared = ctx.existingObject(coord->objectIDForURIString(sharedUri));
        for (int i = 0; i < kRounds; ++i) {
            for (const SaveNotification &n : inbox.take())
                ctx.mergeChanges(n);
            auto ev = ctx.insert(QStringLiteral("Event"));
            ev->setValue(u"title", QStringLiteral("%1 %2").arg(who).arg(i));
            ev->setToOne(u"calendar", shared.get());
            shared->setValue(u"title", QStringLiteral("%1 %2").arg(who).arg(i));
            km::Error err;
            if (!ctx.save(&err)) {
                ++failures;
                // Drops the rejected changes, so that the next round does not try them again. The
                // lost event also makes the final count fall short.
                ctx.rollback();
            }
        }
        // Settle: once both sides stopped saving, take the other side's last saves.
        ++finished;
        while (finished.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const SaveNotification &n : inbox.take())
            ctx.mergeChanges(n);
        // Makes the checks below rest on the store and not on what the merges left in memory.
        ctx.refreshAll();
        FetchRequest r(QStringLiteral("Event"));
        // 150 rounds on two sides give 300 events, checked by a fetch and through the calendar's
        // inverse relationship.
        if (ctx.count(r) != 2 * kRounds || shared->toMany(u"items").size() != 2 * kRounds)
            ++failures;
    };
    std::thread worker([&] { work(toWorker, toMain, QStringLiteral("worker")); });
    // The main thread plays the other side itself, so both loops really overlap.
    work(toMain, toWorker, QStringLiteral("main"));
    worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 2 * kRounds);
}

TEST_F(ObjectStoreMerge, BackupDuringConcurrentSaves)
{
    auto coord = open();
    std::atomic<bool> done{false};
    std::atomic<int> saved{0};
    std::thread writer([&] {
        Context ctx(coord);
        for (int i = 0; i < 10000; ++i) {
            auto t = ctx.insert(QStringLiteral("Tag"));
            t->setValue(u"title", QString::number(i));
            if (ctx.save())
                ++saved;
            // Lets go of the saved tags now and then, so the context does not gather all 10,000.
            if (i % 500 == 0)
                ctx.reset();
        }
        done = true;
    });
    int backups = 0;
    qint64 lastCount = -1;
    const QString copy = containerPath(QStringLiteral("backup.sqlite"));
    // Goes on until the writer has ended, and makes at least two copies even if the writer is
    // quick, so that there are counts to compare.
    while (!done || backups < 2) {
        km::Error err;
        ASSERT_TRUE(coord->checkpointAndBackup(copy, &err)) << qPrintable(err.toString());
        ++backups;
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        // On a sound database SQLite answers with a single row that says ok.
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok");
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "SELECT count(*) FROM Tag", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        const qint64 n = sqlite3_column_int64(s, 0);
        // A later copy may not hold fewer tags than an earlier one. Starting from -1 lets a first
        // copy with no tags pass.
        EXPECT_GE(n, lastCount);
        lastCount = n;
        sqlite3_finalize(s);
        sqlite3_close(db);
        // The copy is a store of its own: it opens with the model.
        Coordinator c(testModel());
        EXPECT_TRUE(c.addSqliteStore(copy, {}, &err)) << qPrintable(err.toString());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writer.join();
    // No save was turned away while a backup was running.
    EXPECT_EQ(saved.load(), 10000);
    EXPECT_GE(backups, 2);
}

TEST_F(ObjectStoreMerge, TwoProcessesAlternateWithoutLostUpdates)
{
    QString uri;
    {
        // Coordinator and context are closed before the fork: a SQLite connection must not be
        // carried into a child process. Each side opens its own in play().
        auto coord = open();
        Context ctx(coord);
        auto counter = ctx.insert(QStringLiteral("Task"));
        counter->setValue(u"sequence", 0);
        ASSERT_TRUE(ctx.save());
        uri = counter->objectID().uriString();
    }
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    constexpr int kTurns = 40;
    // Each side: wait for the token, refresh, add one, save, pass the token on.
    auto play = [&](int in, int out, bool first) -> bool {
        auto coord = std::make_shared<Coordinator>(testModel());
        if (!coord->addSqliteStore(path))
            return false;
        Context ctx(coord);
        auto counter = ctx.existingObject(coord->objectIDForURIString(uri));
        if (!counter)
            return false;
        char token = 't';
        for (int i = 0; i < kTurns; ++i) {
            // The first side skips its very first wait, or both would wait forever. A read of 0
            // bytes means that the other side has closed its end, and stops the game.
            if (!(first && i == 0) && read(in, &token, 1) != 1)
                return false;
            // Takes in the number the other process has just saved; adding to the stale one would
            // lose that update or make the save conflict.
            ctx.refresh(counter.get(), false);
            counter->setValue(u"sequence", counter->value(u"sequence").toLongLong() + 1);
            if (!ctx.save())
                return false;
            if (write(out, &token, 1) != 1)
                return false;
        }
        return true;
    };
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Each process closes the ends it does not use. A spare write end left open here would
        // keep this side's read from ever seeing the end of the pipe.
        close(toChild[1]);
        close(toParent[0]);
        // _exit skips the test framework's teardown and the exit handlers inherited from the
        // parent; the result travels in the exit status.
        _exit(play(toChild[0], toParent[1], false) ? 0 : 1);
    }
    close(toChild[0]);
    close(toParent[1]);
    const bool ok = play(toParent[0], toChild[1], true);
    // If the parent gave up early, this ends the child's wait for a token, so waitpid cannot hang
    // on it.
    close(toChild[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Closed only after the child has ended: its 40th token is never read, and writing it to a
    // pipe without a reader would kill the child with SIGPIPE.
    close(toParent[0]);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Two sides of 40 turns give 80; one lost update would give less.
    EXPECT_EQ(rawInt(QStringLiteral("SELECT sequence FROM Item")), 2 * kTurns);
}

TEST_F(ObjectStoreMerge, BusyStoreGivesBoundedWaitAndClearError)
{
    StoreOptions opts;
    opts.busyTimeoutMs = 200;
    auto coord = open(testModel(), opts);
    // A plain second connection takes SQLite's write lock and holds it without writing, so the
    // save below can only wait out its 200 ms and give up.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Context ctx(coord);
    ctx.insert(QStringLiteral("Tag"));
    km::Error err;
    EXPECT_FALSE(ctx.save(&err));
    EXPECT_EQ(err.code(), StoreBusy) << qPrintable(err.toString());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(ctx.save(&err)) << qPrintable(err.toString());   // changes kept, saved once the lock is gone
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Tag")), 1);
}

class ObjectStoreMigration : public StoreTest {};

TEST_F(ObjectStoreMigration, OpensVersion1StoreWithVersion2)
{
    QString err1;
    auto v1 = Model::fromFile(dataDir() + QStringLiteral("/TestModel1.json"), &err1);
    ASSERT_TRUE(v1) << qPrintable(err1);
    qint64 eventPk = 0;
    {
        auto coord = open(v1);
        Context ctx(coord);
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"name", QStringLiteral("renamed title"));
        ev->setValue(u"startDateInternal", QVariant::fromValue(km::Date(1234.5)));
        // Added in reverse alphabetical order, so a list sorted by title after the migration would
        // not pass for the kept order.
        for (const char *l : {"b", "a"}) {
            auto label = ctx.insert(QStringLiteral("Label"));
            label->setValue(u"title", QString::fromLatin1(l));
            ev->addToMany(u"labels", label.get());
        }
        auto alarm = ctx.insert(QStringLiteral("Alarm"));
        alarm->setValue(u"relativeOffset", -5.0);
        ev->addToMany(u"alarms", alarm.get());
        ASSERT_TRUE(ctx.save());
        eventPk = ev->objectID().primaryKey();
    }
    // Without the earlier versions: the error the store expects when a step is required.
    {
        Coordinator c(testModel());
        km::Error err;
        // This refusal must leave the file as it was, because the same file is migrated further
        // down.
        EXPECT_FALSE(c.addSqliteStore(path, {}, &err));
        EXPECT_EQ(err.code(), MigrationMissingSource);
    }
    auto versions = std::make_shared<ModelVersionSet>(ModelVersionSet::load(dataDir()));
    ASSERT_EQ(versions->current()->versionIdentifier(), QStringLiteral("TestModel 2"));
    StoreOptions opts;
    opts.versions = versions;
    auto coord = open(testModel(), opts);
    ASSERT_TRUE(coord->hasStore());
    EXPECT_TRUE(testModel()->isCompatibleWithMetadata(coord->metadata()));
    Context ctx(coord);
    // Looked up by the old primary key under the new model's entity, so the migration has to keep
    // the keys of the rows.
    auto ev = ctx.existingObject(coord->objectID(testModel()->entity(u"Event"), eventPk));
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->value(u"title").toString(), QStringLiteral("renamed title"));
    EXPECT_EQ(ev->value(u"startDateInternal").value<km::Date>(), km::Date(1234.5));
    EXPECT_EQ(ev->value(u"isAllDay").toBool(), false);   // added with its default
    EXPECT_EQ(titles(ev->toMany(u"tags")), (QStringList{"b", "a"}));   // renamed entity and relationship, order kept
    EXPECT_EQ(ev->toMany(u"tags")[0]->entity()->name(), QStringLiteral("Tag"));
    ASSERT_EQ(ev->toMany(u"alarms").size(), 1);
    // Never set on this alarm, so it must read as an invalid variant and not as some made-up
    // value.
    EXPECT_FALSE(ev->toMany(u"alarms")[0]->value(u"token").isValid());
    // A new entity works at once.
    auto att = ctx.insert(QStringLiteral("Attachment"));
    ev->addToMany(u"attachments", att.get());
    auto tag = ctx.insert(QStringLiteral("Tag"));
    ASSERT_TRUE(ctx.save());
    // The two labels used up two keys. A counter starting afresh for the renamed entity would hand
    // out a key that a migrated row already has.
    EXPECT_GT(tag->objectID().primaryKey(), 2);   // key counter carried over the rename
    EXPECT_EQ(rawText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // The table of the old name must not stay behind in the schema.
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='Label'")), 0);
}

// Two steps in one opening: version 1 -> 2 (renamed entity, attribute and relationship, new ones)
// -> 3 (a renamed attribute of another entity, a new attribute with a default).
TEST_F(ObjectStoreMigration, MigratesStepByStepAcrossTwoVersions)
{
    QString err1;
    auto v1 = Model::fromFile(dataDir() + QStringLiteral("/TestModel1.json"), &err1);
    ASSERT_TRUE(v1) << qPrintable(err1);
    // The third version is made in memory by editing the JSON of the second, so no further model
    // file is needed.
    QFile f(dataDir() + QStringLiteral("/TestModel.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    doc.insert(QStringLiteral("version"), QStringLiteral("TestModel 3"));
    doc.insert(QStringLiteral("previousVersion"), QStringLiteral("TestModel 2"));
    QJsonArray entities = doc.value(QStringLiteral("entities")).toArray();
    for (qsizetype i = 0; i < entities.size(); ++i) {
        QJsonObject e = entities[i].toObject();
        QJsonArray attrs = e.value(QStringLiteral("attributes")).toArray();
        // Relies on body being the first attribute of the entity. The renaming identifier ties
        // text to body; without it this would be one attribute dropped and an empty one added.
        if (e.value(QStringLiteral("name")) == QStringLiteral("Note"))
            attrs[0] = QJsonObject{{"name", "text"}, {"type", "string"}, {"renamingIdentifier", "body"}};
        if (e.value(QStringLiteral("name")) == QStringLiteral("Event"))
            attrs.append(QJsonObject{{"name", "location"}, {"type", "string"}, {"default", "here"}});
        // toObject() and toArray() return copies, so each edited level has to be put back: the
        // attributes into the entity, the entity into the array, the array into the document.
        e.insert(QStringLiteral("attributes"), attrs);
        entities[i] = e;
    }
    doc.insert(QStringLiteral("entities"), entities);
    QString err3;
    auto v3 = Model::fromJson(QJsonDocument(doc).toJson(), &err3);
    ASSERT_TRUE(v3) << qPrintable(err3);

    qint64 eventPk = 0;
    {
        auto coord = open(v1);
        Context ctx(coord);
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"name", QStringLiteral("first"));
        auto label = ctx.insert(QStringLiteral("Label"));
        label->setValue(u"title", QStringLiteral("l"));
        ev->addToMany(u"labels", label.get());
        auto note = ctx.insert(QStringLiteral("Note"));
        note->setValue(u"body", QStringLiteral("kept text"));
        ev->setToOne(u"notes", note.get());
        ASSERT_TRUE(ctx.save());
        eventPk = ev->objectID().primaryKey();
    }
    auto versions = std::make_shared<ModelVersionSet>(ModelVersionSet::load(dataDir()));
    // The loaded set ends at version 2; adding the third makes it the current one and leaves the
    // older ones as sources for the steps.
    versions->add(v3);
    ASSERT_EQ(versions->current()->versionIdentifier(), QStringLiteral("TestModel 3"));
    StoreOptions opts;
    opts.versions = versions;
    auto coord = open(v3, opts);
    ASSERT_TRUE(coord->hasStore());
    EXPECT_EQ(coord->metadata().value(kModelVersionIdentifiersKey).toList(), QVariantList{QStringLiteral("TestModel 3")});
    Context ctx(coord);
    auto ev = ctx.existingObject(coord->objectID(v3->entity(u"Event"), eventPk));
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->value(u"title").toString(), QStringLiteral("first"));       // renamed in step 1
    EXPECT_EQ(ev->value(u"location").toString(), QStringLiteral("here"));     // added in step 2
    EXPECT_EQ(titles(ev->toMany(u"tags")), QStringList{"l"});
    ASSERT_TRUE(ev->toOne(u"notes"));
    EXPECT_EQ(ev->toOne(u"notes")->value(u"text").toString(), QStringLiteral("kept text"));   // renamed in step 2
    EXPECT_EQ(rawText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // Opened again, the store is current: no further migration, same values.
    coord.reset();
    // Opened with the same versions as before. A step wrongly run again would show up in the value
    // read back.
    auto again = open(v3, opts);
    Context ctx2(again);
    EXPECT_EQ(ctx2.existingObject(again->objectID(v3->entity(u"Event"), eventPk))->value(u"location").toString(),
              QStringLiteral("here"));
}

} // namespace concurrency_test
