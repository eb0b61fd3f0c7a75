// An account's sync-info bookkeeping and its scope, with the real account classes on a temporary
// store: the needs-sync argument, deleted-item records, moves between accounts, the batch counter,
// projects, the choices and the sweeps of a new account.
#include "ItemStoreTest.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEventException.h"
#include "model/KMDataModel.h"
#include "model/KMSyncAccount.h"

#include <QFile>
#include <QMap>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace km::model::test {
namespace {

// An account whose service needs no container uid in its deleted items.
class NoStorageUIDAccount : public KMSyncAccount {
public:
    // With false, removing a record still writes a deleted item, but its storageUID is "-/-"
    // instead of a container's uid. The last row of the deleted-item test expects this.
    bool storageUIDRequired() const override { return false; }
};

// Fixture on a temporary store with the real account classes. Its helpers build synced items in
// one call and read the outcome back in two ways: through the objects in the context, or straight
// from the database file.
class SyncScopeTest : public ItemStoreTest {
protected:
    // The model's classes are registered first, so that the entry added afterwards decides which
    // class a KMSyncAccountDesktop object gets.
    void registerEntityClasses() override
    {
        KMDataModel::registerEntityClasses();
        km::ostore::EntityClassRegistry::add<NoStorageUIDAccount>(QStringLiteral("KMSyncAccountDesktop"));
    }
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        // The built-in task and notes calendars, before any account has calendars of its own.
        ASSERT_NE(KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()), nullptr);
        ASSERT_NE(KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store()), nullptr);
        // Stored right away, so the built-in calendars are not left among the pending changes of
        // the test that follows.
        save();
    }

    // Returns a raw pointer although the ObjectRef from insert ends here, so tests count on the
    // context to keep the account alive. An entity that is not an account is reported as a
    // failure.
    KMSyncAccount *account(const QString &entity)
    {
        auto *a = dynamic_cast<KMSyncAccount *>(ctx()->insert(entity).get());
        EXPECT_NE(a, nullptr) << entity.toStdString();
        return a;
    }
    // Null means that the account has no record for the item; the tests use this as their check
    // for whether an item is synced.
    static ManagedObject *recordOf(const ManagedObject *item, const KMSyncAccount *account)
    {
        return account->syncInfoForObject(item);
    }
    // Sorted by URI, so the result has a defined order. That order says nothing about which item
    // was written last.
    static ObjectList deletedItems(const KMSyncAccount *account)
    {
        return KMSyncAccount::sortedByURI(account->toMany(u"deletedItems"));
    }
    // The record of the account for the item with the uid set.
    ManagedObject *syncedWithUID(ManagedObject *item, KMSyncAccount *account, const QString &uid)
    {
        // Argument 0 leaves the record unflagged, whether it is new or was there before. The uid
        // is set afterwards and so replaces one that the account's own rule may have given.
        ManagedObject *record = account->addSyncInfoForObjectNeedsSync(item, 0).get();
        record->setValue(u"uid", uid);
        return record;
    }
    // With a null account the calendar belongs to no account, which is what the sweep tests need
    // as their starting point.
    ObjectRef<> calendarOf(KMSyncAccount *account, const QString &title = u"Work"_s)
    {
        ObjectRef<> c = calendar();
        c->setValue(u"title", title);
        if (account)
            c->addToMany(u"syncAccounts", account);
        return c;
    }
    ObjectRef<> named(const QString &entity, const QString &title)
    {
        ObjectRef<> o = ctx()->insert(entity);
        o->setValue(u"title", title);
        return o;
    }
    // Builds one entry in the form the save methods take: the object's URI, whether it was
    // selected, and a uid if given. A null object gives the id "x", which names no object.
    static QVariantMap choice(const ManagedObject *object, bool selected, const QString &uid = {})
    {
        QVariantMap c{{u"objectID"_s, object ? QVariant(object->objectID().uriString()) : QVariant(u"x"_s)},
                      {u"selected"_s, selected}};
        if (!uid.isNull())
            c.insert(u"uid"_s, uid);
        return c;
    }
    // Rows of the sync-info table: "<objectType> needsSync=<0|1>" -> count, for the account.
    QMap<QString, qint64> recordCounts(const KMSyncAccount *account)
    {
        QMap<QString, qint64> counts;
        sqlite3 *db = nullptr;
        // Opens the database file through a connection of its own, so it counts what was really
        // saved. Pending changes in the context do not show up; save before calling.
        const QByteArray path = QFile::encodeName(KMCalCalendarStore::coreDataStoreURL());
        // A failed open is recorded as a test failure and gives an empty map, so later lookups
        // read 0 instead of stopping the run.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.constData();
            return counts;
        }
        sqlite3_stmt *st = nullptr;
        const char *sql = "SELECT objectType, needsSync, count(*) FROM KMAbstractSyncInfo WHERE account = ? "
                          "GROUP BY objectType, needsSync";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QString uri = account->objectID().uriString();
        const qint64 pk = uri.mid(uri.lastIndexOf(u"/p") + 2).toLongLong();
        sqlite3_bind_int64(st, 1, pk);
        while (sqlite3_step(st) == SQLITE_ROW)
            counts.insert(QStringLiteral("%1 needsSync=%2")
                              .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))))
                              .arg(sqlite3_column_int(st, 1)),
                          sqlite3_column_int64(st, 2));
        // The statement must be finalized first: sqlite3_close refuses to close a connection that
        // still has one open.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return counts;
    }
};

TEST_F(SyncScopeTest, NeedsSyncArgumentAgainstNoRecordAndFlaggedRecords)
{
    KMSyncAccount *a = account(u"KMSyncAccountToodledo"_s);
    KMSyncAccount *other = account(u"KMSyncAccountGoogleTask"_s);
    // Argument 0 clears the flag and 1 sets it. Argument 2 keeps the flag of an existing record
    // but flags a new one, which is why "NO, 2" expects false and "new record, 2" expects true.
    struct Case {
        const char *what;
        int existing; // -1 none, else the record's flag
        int argument;
        bool expected;
    } cases[] = {
        {"new record, 0", -1, 0, false}, {"new record, 1", -1, 1, true}, {"new record, 2", -1, 2, true},
        {"YES, 0", 1, 0, false},         {"YES, 1", 1, 1, true},         {"YES, 2", 1, 2, true},
        {"NO, 0", 0, 0, false},          {"NO, 1", 0, 1, true},          {"NO, 2", 0, 2, false},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalTask> t = task(kNow);
        // A second account with its own unflagged record shows that the lookup goes by account:
        // the calls on the first account must neither return this record nor change its flag.
        ManagedObject *otherRecord = other->addSyncInfoForObjectNeedsSync(t.get(), 0).get();
        ManagedObject *first = nullptr;
        if (c.existing >= 0)
            first = a->addSyncInfoForObjectNeedsSync(t.get(), c.existing).get();
        ManagedObject *record = a->addSyncInfoForObjectNeedsSync(t.get(), c.argument).get();
        ASSERT_NE(record, nullptr) << c.what;
        if (first) {
            EXPECT_EQ(record, first) << c.what << ": the same record again";
        }
        EXPECT_EQ(record->value(u"needsSync").toBool(), c.expected) << c.what;
        EXPECT_EQ(record->value(u"objectType").toString(), u"KMCalTask"_s);
        // One record for each of the two accounts. A third would mean that the repeated call made
        // a duplicate.
        EXPECT_EQ(t->toMany(u"syncInfo").size(), 2) << c.what;
        EXPECT_FALSE(otherRecord->value(u"needsSync").toBool()) << c.what << ": the other account's record";
        EXPECT_EQ(otherRecord->toOne(u"account"), other);
    }
    // A null item, and an item whose class has no record entity, give null instead of a record.
    EXPECT_EQ(a->addSyncInfoForObjectNeedsSync(nullptr, 1), nullptr);
    EXPECT_EQ(a->addSyncInfoForObjectNeedsSync(ctx()->insert(u"KMUserMessage"_s).get(), 1), nullptr);
    save();
}

TEST_F(SyncScopeTest, DeletedItemRecordsCarryTheServicesFields)
{
    KMSyncAccount *gcal = account(u"KMSyncAccountGoogleCalendar"_s);
    KMSyncAccount *cloud = account(u"KMSyncAccountCloud"_s); // its service needs no storage uid
    KMSyncAccount *gtask = account(u"KMSyncAccountGoogleTask"_s);
    KMSyncAccount *plain = account(u"KMSyncAccountDesktop"_s);

    ObjectRef<> gcalCalendar = calendarOf(gcal);
    // This uid is what the deleted items of the calendar's events carry as storageUID.
    syncedWithUID(gcalCalendar.get(), gcal, u"cal-uid"_s);
    ObjectRef<KMCalEvent> root = event(kNow, gcalCalendar.get());
    auto exception = ctx()->insertAs<KMCalEventException>(u"KMCalEventException"_s);
    exception->setToOne(u"calendar", gcalCalendar.get());
    exception->setToOne(u"exceptionRoot", root.get());
    exception->setToOne(u"rootItem", root.get());
    exception->setOriginalOccurrenceDate(km::Date(kNow + 86400));
    // Its root event gets no sync record, so the expected objectInfo has the occurrence date but
    // no rootEventUID. The half second shows that fractions survive: the text ends in 800000000.5.
    auto lone = ctx()->insertAs<KMCalEventException>(u"KMCalEventException"_s);
    lone->setToOne(u"calendar", gcalCalendar.get());
    lone->setToOne(u"rootItem", event(kNow, gcalCalendar.get()).get());
    lone->setOriginalOccurrenceDate(km::Date(kNow + 0.5));
    ObjectRef<> voice = note();
    voice->setValue(u"isVoiceNote", true);
    // The path decides whether a blob key is passed on: ":picture" with a blobKey in its remote
    // key yields it, while the attachment with a web address does not, although its remote key has
    // one too.
    auto attachment = [&](const QString &path) {
        ObjectRef<> a = ctx()->insert(u"KMCalAttachmentInfo"_s);
        a->setValue(u"relationshipPath", path);
        return a;
    };
    ObjectRef<> picture = attachment(u":picture"_s), audio = attachment(u":audio"_s);
    ObjectRef<> file = attachment(u"https://example.org/f.txt"_s);
    ObjectRef<> badKey = attachment(u":picture"_s), hugeKey = attachment(u":picture"_s);
    ObjectRef<> projectP = named(u"KMProject"_s, u"P"_s);
    syncedWithUID(projectP.get(), gtask, u"P-uid"_s);
    // The task is still in P when its record is removed, but its row adds a previousProjectUID.
    // The expected storage uid is "old-P" and not "P-uid", so the remembered project wins over the
    // current one.
    ObjectRef<KMCalTask> leftP = task(kNow);
    leftP->setToOne(u"project", projectP.get());
    ObjectRef<KMCalTask> inP = task(kNow);
    inP->setToOne(u"project", projectP.get());
    ObjectRef<KMCalTask> plainTask = task(kNow);
    ObjectRef<KMCalTask> noUID = task(kNow);
    save();

    // The root's record has to exist, with its uid, before the exception's row runs. No row
    // removes it, so it is still there to supply "root-uid".
    syncedWithUID(root.get(), gcal, u"root-uid"_s);
    // A null storageUID means that no deleted item may be written, while "-/-" is the stored text
    // for services that need no container. A null objectInfo matches an unset attribute, since
    // both compare as empty strings.
    struct Case {
        const char *what;
        KMSyncAccount *account;
        ManagedObject *item;
        QString uid;        // null: a record without uid
        QString remoteKey;  // attachment records
        QString previousProject;
        QString storageUID; // expected; null: no deleted item
        QString objectInfo;
    } cases[] = {
        {"record without uid", gcal, noUID.get(), {}, {}, {}, {}, {}},
        {"Google Calendar exception with its root synced", gcal, exception.get(), u"ex-uid"_s, {}, {}, u"cal-uid"_s,
         QStringLiteral("{\"originalOccurrenceDate\":%1,\"rootEventUID\":\"root-uid\"}").arg(kNow + 86400, 0, 'g',
                                                                                            17)},
        {"Google Calendar exception without root record", gcal, lone.get(), u"lone-uid"_s, {}, {}, u"cal-uid"_s,
         u"{\"originalOccurrenceDate\":800000000.5}"_s},
        {"cloud voice note", cloud, voice.get(), u"v-uid"_s, {}, {}, u"-/-"_s, u"isVoiceNote"_s},
        {"cloud picture with blob key", cloud, picture.get(), u"pic-uid"_s,
         u"{\"blobKey\":\"b-1\",\"other\":3}"_s, {}, u"-/-"_s, u"{\"blobKey\":\"b-1\"}"_s},
        {"cloud audio without blob key", cloud, audio.get(), u"au-uid"_s, u"{\"other\":3}"_s, {}, u"-/-"_s, {}},
        {"cloud link attachment", cloud, file.get(), u"f-uid"_s, u"{\"blobKey\":\"b-2\"}"_s, {}, u"-/-"_s, {}},
        {"cloud picture, remote key not an object", cloud, badKey.get(), u"bad-uid"_s, u"[\"blobKey\"]"_s, {},
         u"-/-"_s, {}},
        {"cloud picture, oversized remote key", cloud, hugeKey.get(), u"huge-uid"_s,
         u"{\"blobKey\":\""_s + QString(70000, u'k') + u"\"}"_s, {}, u"-/-"_s, {}},
        {"Google Tasks task that left project P", gtask, leftP.get(), u"t-uid"_s, {}, u"old-P"_s, u"old-P"_s, {}},
        {"Google Tasks task in project P", gtask, inP.get(), u"t2-uid"_s, {}, {}, u"P-uid"_s, {}},
        {"no storage uid required", plain, plainTask.get(), u"d-uid"_s, {}, {}, u"-/-"_s, {}},
    };
    for (const Case &c : cases) {
        ManagedObject *record = c.account->addSyncInfoForObjectNeedsSync(c.item, 0).get();
        ASSERT_NE(record, nullptr) << c.what;
        // Replaces a uid the account may have set by itself. The row without a uid uses Google
        // Calendar, which leaves the field empty; the cloud account would have filled it in.
        if (!c.uid.isNull())
            record->setValue(u"uid", c.uid);
        if (!c.remoteKey.isNull())
            record->setValue(u"remoteKey", c.remoteKey);
        // addModifiedValue belongs to the typed record class, hence the cast from the plain
        // object.
        if (!c.previousProject.isNull())
            dynamic_cast<KMAbstractSyncInfo *>(record)->addModifiedValue(c.previousProject, u"previousProjectUID"_s);
        // Several rows share an account and its deleted items pile up, so each row compares with
        // the count just before its own removal.
        const qsizetype before = deletedItems(c.account).size();
        c.account->removeSyncInfoForObjectsCreateDeleteItems({ObjectRef<>(c.item)}, true);
        EXPECT_EQ(recordOf(c.item, c.account), nullptr) << c.what;
        const ObjectList after = deletedItems(c.account);
        if (c.storageUID.isNull()) {
            EXPECT_EQ(after.size(), before) << c.what;
            continue;
        }
        ASSERT_EQ(after.size(), before + 1) << c.what;
        // Looked up by uid, because the list is sorted by URI and the new item need not be the
        // last. This relies on each row of the table having a different uid.
        ManagedObject *written = nullptr;
        for (const ObjectRef<> &d : after)
            if (d->value(u"uid").toString() == c.uid)
                written = d.get();
        ASSERT_NE(written, nullptr) << c.what;
        EXPECT_EQ(written->value(u"storageUID").toString(), c.storageUID) << c.what;
        EXPECT_EQ(written->value(u"objectInfo").toString(), c.objectInfo) << c.what;
        EXPECT_EQ(written->value(u"objectType").toString(), c.item->entity()->name()) << c.what;
    }
    save();
}

TEST_F(SyncScopeTest, MovingAnEventToAnotherAccountMovesItsRecordsAndTheirChildren)
{
    KMSyncAccount *from = account(u"KMSyncAccountCloud"_s);
    KMSyncAccount *to = account(u"KMSyncAccountCloud"_s);
    ObjectRef<> fromCalendar = calendarOf(from, u"Old"_s);
    ObjectRef<> toCalendar = calendarOf(to, u"New"_s);
    ObjectRef<KMCalEvent> e = event(kNow, fromCalendar.get());
    ObjectRef<> alarm = ctx()->insert(u"KMCalAlarm"_s);
    e->addToMany(u"alarms", alarm.get());
    ObjectRef<> attendee = ctx()->insert(u"KMCalAttendee"_s);
    attendee->setValue(u"email", u"ann@example.org"_s);
    e->addToMany(u"attendees", attendee.get());
    save();
    // Makes records for the event and for its alarm and attendee as well. Nothing later asks for
    // the children by hand, so the move has to find them by itself.
    from->addSyncInfoForCalendarItemsAndTheirChildren({ObjectRef<>(e.get())});
    for (ManagedObject *o : std::initializer_list<ManagedObject *>{e.get(), alarm.get(), attendee.get()})
        ASSERT_NE(recordOf(o, from), nullptr) << o->entity()->name().toStdString();
    recordOf(e.get(), from)->setValue(u"uid", u"event-uid"_s);
    recordOf(alarm.get(), from)->setValue(u"uid", u"alarm-uid"_s);
    // Without a uid the service has nothing to delete, so the attendee's record goes without a
    // deleted item. That is why three objects move but two entries are expected at the end.
    recordOf(attendee.get(), from)->setValue(u"uid", QString());
    save();

    // Changing the calendar is the whole move; the records are exchanged during the save that
    // follows.
    e->setToOne(u"calendar", toCalendar.get());
    save();

    for (ManagedObject *o : std::initializer_list<ManagedObject *>{e.get(), alarm.get(), attendee.get()}) {
        EXPECT_NE(recordOf(o, to), nullptr) << o->entity()->name().toStdString();
        EXPECT_EQ(recordOf(o, from), nullptr) << o->entity()->name().toStdString();
    }
    // Type and uid are joined into strings and sorted, so the comparison does not depend on the
    // order in which the deleted items were made.
    QStringList written;
    for (const ObjectRef<> &d : deletedItems(from))
        written << d->value(u"objectType").toString() + u':' + d->value(u"uid").toString();
    written.sort();
    EXPECT_EQ(written, (QStringList{u"KMCalAlarm:alarm-uid"_s, u"KMCalEvent:event-uid"_s}));
}

TEST_F(SyncScopeTest, TheBatchCounterSavesAfterEvery501Objects)
{
    KMSyncAccount *cloud = account(u"KMSyncAccountCloud"_s);
    // The 1100 tags are used up in slices of 500, 1, 500, 1 and 98, so each call works on tags
    // that have no record yet.
    ObjectList tags;
    for (int i = 0; i < 1100; ++i)
        tags << named(u"KMTag"_s, QString::number(i));
    save();
    int saves = 0;
    // Registered after the save above, so that the count starts with the saves made by the
    // batches.
    const quint64 token = ctx()->addDidSaveObserver([&](const km::ostore::SaveNotification &) { ++saves; });
    // The counter is static and shared by the accounts, so the first call resets it. 500 objects
    // bring it to 500, one short of a save.
    cloud->addSyncInfoForObjectsNeedsSyncResettingCounter(tags.mid(0, 500), 1, true);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(KMSyncAccount::syncInfoBatchCounter(), 500);
    // Object 501 triggers the save and puts the counter back to 0. The reset argument is false, so
    // the 500 from the previous call still count.
    cloud->addSyncInfoForObjectsNeedsSyncResettingCounter(tags.mid(500, 1), 1, false);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(KMSyncAccount::syncInfoBatchCounter(), 0);
    EXPECT_FALSE(store()->hasChanges());
    // The count goes on: 501 further objects make the next save.
    cloud->addSyncInfoForObjectsNeedsSyncResettingCounter(tags.mid(501, 500), 1, false);
    EXPECT_EQ(saves, 1);
    cloud->addSyncInfoForObjectsNeedsSyncResettingCounter(tags.mid(1001, 1), 1, false);
    EXPECT_EQ(saves, 2);
    // A reset starts the count again.
    cloud->addSyncInfoForObjectsNeedsSyncResettingCounter(tags.mid(1002, 98), 1, true);
    EXPECT_EQ(KMSyncAccount::syncInfoBatchCounter(), 98);
    // The observer writes to a local variable, so it has to be removed before the test returns.
    // The last save is no longer counted.
    ctx()->removeDidSaveObserver(token);
    save();
}

TEST_F(SyncScopeTest, HooksInsideASaveNeverStartASave)
{
    // An event with 600 attendees moved into an account: the save hook passes the 501st object
    // while the store's save runs.
    KMSyncAccount *cloud = account(u"KMSyncAccountCloud"_s);
    ObjectRef<> synced = calendarOf(cloud);
    // The event starts in a calendar without an account, so the attendees have no records until it
    // moves.
    ObjectRef<KMCalEvent> e = event(kNow, calendar().get());
    for (int i = 0; i < 600; ++i) {
        ObjectRef<> attendee = ctx()->insert(u"KMCalAttendee"_s);
        attendee->setValue(u"email", QStringLiteral("p%1@example.org").arg(i));
        e->addToMany(u"attendees", attendee.get());
    }
    // Puts event and attendees in the store first, so that the observed save contains the move and
    // the records that follow from it.
    save();
    int saves = 0;
    const quint64 token = ctx()->addDidSaveObserver([&](const km::ostore::SaveNotification &) { ++saves; });
    e->setToOne(u"calendar", synced.get());
    save();
    ctx()->removeDidSaveObserver(token);
    // Just the save called by the test. Going past 501 objects would normally save, and a second
    // count here would mean that a hook had started a save inside the running one.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(store()->hasChanges());
    // Read from the file: the records made by the hook were written by that same save, with the
    // flag set.
    EXPECT_EQ(recordCounts(cloud).value(u"KMCalAttendee needsSync=1"_s), 600);
}

TEST_F(SyncScopeTest, TwoThreadsShareOneConsistentCount)
{
    KMSyncAccount *a = account(u"KMSyncAccountCloud"_s);
    KMSyncAccount *b = account(u"KMSyncAccountCloud"_s);
    constexpr int kPerThread = 700;
    // Objects belong to a context, so the threads are given ids and each loads its own copies in a
    // context of its own.
    QList<km::ostore::ObjectID> tagIDs;
    for (int i = 0; i < kPerThread; ++i)
        tagIDs << named(u"KMTag"_s, QString::number(i))->objectID();
    save();
    const km::ostore::ObjectID aID = a->objectID(), bID = b->objectID();
    // An empty list with the reset argument true adds no records and sets the shared counter to 0.
    a->addSyncInfoForObjectsNeedsSyncResettingCounter({}, 1, true);
    auto sweep = [&](const km::ostore::ObjectID &accountID) {
        km::ostore::Context context(KMCalCalendarStore::persistentStoreCoordinator());
        auto *account = dynamic_cast<KMSyncAccount *>(context.existingObject(accountID).get());
        // ASSERT leaves just this lambda, not the test. The missing objects would then show up in
        // the final count.
        ASSERT_NE(account, nullptr);
        ObjectList tags;
        for (const auto &id : tagIDs)
            tags << context.existingObject(id);
        account->addSyncInfoForObjectsNeedsSyncResettingCounter(tags, 1, false);
    };
    // Each thread works for a different account, so both make records for the same tags without
    // sharing a record. What they share is the counter.
    std::thread t1(sweep, aID), t2(sweep, bID);
    t1.join();
    t2.join();
    // The counter returns to 0 once per full batch, so the remainder is left. With batches of 501,
    // 1400 objects give 1400 - 2 * 501 = 398; an increment lost between the threads would give
    // another number.
    EXPECT_EQ(KMSyncAccount::syncInfoBatchCounter(), (2 * kPerThread) % (KMSyncAccount::kSyncInfoBatchSaveAfter + 1));
}

TEST_F(SyncScopeTest, ProjectsAndTheirTasks)
{
    KMSyncAccount *gtask = account(u"KMSyncAccountGoogleTask"_s);
    KMSyncAccount *cloud = account(u"KMSyncAccountCloud"_s);
    KMSyncAccount *toodledo = account(u"KMSyncAccountToodledo"_s);
    // The default task calendars must exist before projects are added, since the projects' tasks
    // are moved into them.
    gtask->validateDefaultTaskCalendar();
    cloud->validateDefaultTaskCalendar();
    // Appends two tasks and then a template, so indexes 0 and 1 are tasks and index 2 is the
    // template. The checks below rely on this order.
    auto projectWith = [&](const QString &title, ObjectList *tasks) {
        ObjectRef<> p = named(u"KMProject"_s, title);
        for (int i = 0; i < 2; ++i) {
            ObjectRef<KMCalTask> t = task(kNow);
            t->setToOne(u"project", p.get());
            *tasks << ObjectRef<>(t.get());
        }
        ObjectRef<> tmpl = ctx()->insert(u"KMCalTaskTemplate"_s);
        tmpl->setToOne(u"project", p.get());
        *tasks << tmpl;
        return p;
    };
    ObjectList gtaskTasks, cloudTasks;
    ObjectRef<> garden = projectWith(u"Garden"_s, &gtaskTasks), house = projectWith(u"House"_s, &cloudTasks);
    save();

    // Google Tasks syncs no calendars: no record for the project itself; no templates either.
    gtask->addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter({garden}, 1, true);
    EXPECT_EQ(recordOf(garden.get(), gtask), nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(recordOf(gtaskTasks[i].get(), gtask), nullptr);
        EXPECT_EQ(gtaskTasks[i]->toOne(u"calendar"), gtask->toOne(u"defaultTaskCalendar"));
    }
    EXPECT_EQ(recordOf(gtaskTasks[2].get(), gtask), nullptr);
    save();

    // Argument 0 also holds for the project itself: it gets a record, but not a flagged one.
    cloud->addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter({house}, 0, true);
    ASSERT_NE(recordOf(house.get(), cloud), nullptr);
    EXPECT_FALSE(recordOf(house.get(), cloud)->value(u"needsSync").toBool());
    EXPECT_NE(recordOf(cloudTasks[2].get(), cloud), nullptr) << "the cloud syncs task templates";
    save();

    // Flagging for resync touches only this account's task records.
    ManagedObject *t1 = gtaskTasks[0].get();
    // Clears the flag set by the earlier call, so that a true value afterwards can come from the
    // resync alone. The Toodledo record made next is the control that has to stay unflagged.
    recordOf(t1, gtask)->setValue(u"needsSync", false);
    toodledo->addSyncInfoForObjectNeedsSync(t1, 0);
    // Also passes the project whose tasks have records with the cloud account alone, so for this
    // account there is nothing to flag in it.
    gtask->flagTasksForResyncWithRelateObjects({garden, house});
    EXPECT_TRUE(recordOf(t1, gtask)->value(u"needsSync").toBool());
    EXPECT_FALSE(recordOf(t1, toodledo)->value(u"needsSync").toBool());

    // Dropping the project sends its tasks to the built-in task calendar.
    cloud->removeSyncInfoForProjectsAndTheirChildrenCreateDeleteItems({house}, true);
    EXPECT_EQ(recordOf(house.get(), cloud), nullptr);
    for (const ObjectRef<> &t : cloudTasks) {
        EXPECT_EQ(recordOf(t.get(), cloud), nullptr);
        EXPECT_EQ(t->toOne(u"calendar"), KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
    }
    // The cloud rule gave every record its item's uid: the project, both tasks and the template.
    EXPECT_EQ(deletedItems(cloud).size(), 4);
    save();
}

TEST_F(SyncScopeTest, SavingTheChosenCalendars)
{
    // The cloud account keeps default task and notes calendars (Google Calendar keeps none).
    KMSyncAccount *gcal = account(u"KMSyncAccountCloud"_s);
    gcal->validateDefaultTaskCalendar();
    // An internal calendar that the account already holds and that is in none of the choices. It
    // has to be in the result all the same.
    ObjectRef<> internal = ctx()->insert(u"KMInternalCalendar"_s);
    internal->setValue(u"type", CalCalendarTypeInternalForSyncAccount);
    internal->setValue(u"internalID", 5);
    internal->addToMany(u"syncAccounts", gcal);
    ObjectRef<> kept = calendarOf(nullptr, u"Kept"_s);
    ObjectRef<> dropped = calendarOf(gcal, u"Dropped"_s);
    ObjectRef<KMCalEvent> droppedEvent = event(kNow, dropped.get());
    ObjectRef<> gone = calendarOf(gcal, u"Gone"_s);
    ObjectRef<> project = named(u"KMProject"_s, u"Not a calendar"_s);
    save();
    syncedWithUID(dropped.get(), gcal, u"dropped-uid"_s);
    syncedWithUID(droppedEvent.get(), gcal, u"de-uid"_s);
    // Built while the calendar still exists, because its id is needed. After the deletion the
    // choice names an object that is gone.
    const QVariantMap goneChoice = choice(gone.get(), false, u"gone-uid"_s);
    ctx()->deleteObject(gone.get());
    save();

    const qsizetype deletedBefore = deletedItems(gcal).size(); // the gone calendar left one
    KMCalCalendarStore *seenStore = nullptr;
    ObjectList seenCalendars;
    QStringList seenUIDs;
    // Three of the entries must be passed over: the project, which is not a calendar, the id "x",
    // and a URI from another store. They are marked as selected, so accepting one would lengthen
    // the calendar list.
    gcal->_generateCalendarsToSyncWithCalendarsCompletionBlock(
        {choice(kept.get(), true), choice(dropped.get(), false, u"dropped-uid"_s), goneChoice,
         choice(project.get(), true), choice(nullptr, true),
         QVariantMap{{u"objectID"_s, u"x-coredata://elsewhere/KMCalCalendar/p1"_s}, {u"selected"_s, true}}},
        [&](KMCalCalendarStore *s, const ObjectList &calendars, const QStringList &uids) {
            seenStore = s;
            seenCalendars = calendars;
            seenUIDs = uids;
        });
    // The results are checked right after the call, so the completion block has to run before it
    // returns.
    EXPECT_EQ(seenStore, store());
    // The uids of the unselected calendars, including the one that was deleted before: the uid
    // comes with the choice and not from the object.
    EXPECT_EQ(seenUIDs, (QStringList{u"dropped-uid"_s, u"gone-uid"_s}));
    QStringList titles;
    for (const ObjectRef<> &c : seenCalendars)
        titles << c->value(u"title").toString();
    titles.sort();
    // Kept, the internal calendar and the account's default task and notes calendars. Dropped is
    // out because its choice was not selected.
    EXPECT_EQ(titles.size(), 4) << qPrintable(titles.join(u", "));
    EXPECT_TRUE(titles.contains(u"Kept"_s));
    EXPECT_TRUE(seenCalendars.contains(internal)) << "internal calendars stay";
    EXPECT_TRUE(seenCalendars.contains(ObjectRef<>(gcal->toOne(u"defaultTaskCalendar"))));
    EXPECT_TRUE(seenCalendars.contains(ObjectRef<>(gcal->toOne(u"defaultNotesCalendar"))));
    EXPECT_NE(recordOf(kept.get(), gcal), nullptr);
    EXPECT_EQ(recordOf(dropped.get(), gcal), nullptr);
    EXPECT_EQ(recordOf(droppedEvent.get(), gcal), nullptr);
    EXPECT_EQ(deletedItems(gcal).size(), deletedBefore + 2) << "the dropped calendar and its event";
    EXPECT_TRUE(store()->hasChanges()) << "nothing is saved";
    save();
}

TEST_F(SyncScopeTest, SavingTheChosenProjectsAndContexts)
{
    KMSyncAccount *toodledo = account(u"KMSyncAccountToodledo"_s);
    KMSyncAccount *gtask = account(u"KMSyncAccountGoogleTask"_s);
    toodledo->validateDefaultTaskCalendar();
    gtask->validateDefaultTaskCalendar();
    ObjectRef<> chosen = named(u"KMProject"_s, u"Chosen"_s), left = named(u"KMProject"_s, u"Left"_s);
    ObjectRef<KMCalTask> inLeft = task(kNow);
    inLeft->setToOne(u"project", left.get());
    ObjectRef<> home = named(u"KMContext"_s, u"Home"_s), office = named(u"KMContext"_s, u"Office"_s);
    save();
    // Gives both accounts the same records of the unselected project and its task, so that the
    // different outcome below comes from the service and not from the data.
    for (KMSyncAccount *a : {toodledo, gtask}) {
        syncedWithUID(left.get(), a, u"left-uid"_s);
        syncedWithUID(inLeft.get(), a, u"task-uid"_s);
    }
    syncedWithUID(office.get(), toodledo, u"office-uid"_s);
    save();

    // The context in the list is skipped, although it is selected: projects ends up with the
    // chosen one alone.
    toodledo->saveProjectsToSync({choice(chosen.get(), true), choice(left.get(), false), choice(home.get(), true)});
    EXPECT_FALSE(store()->hasChanges()) << "saved";
    EXPECT_EQ(toodledo->toMany(u"projects"), ObjectList{chosen});
    EXPECT_EQ(inLeft->toOne(u"calendar"), KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
    // One for the unselected project and one for its task.
    EXPECT_EQ(deletedItems(toodledo).size(), 2);
    const qsizetype gtaskDeleted = deletedItems(gtask).size();
    gtask->saveProjectsToSync({choice(left.get(), false)});
    EXPECT_EQ(deletedItems(gtask).size(), gtaskDeleted) << "Google Tasks writes no deleted items for projects";
    EXPECT_EQ(recordOf(left.get(), gtask), nullptr);

    // The same filter the other way round: here the project in the list is skipped.
    toodledo->saveContextsToSync({choice(home.get(), true), choice(office.get(), false), choice(chosen.get(), true)});
    EXPECT_EQ(toodledo->toMany(u"contexts"), ObjectList{home});
    EXPECT_NE(recordOf(home.get(), toodledo), nullptr);
    EXPECT_EQ(recordOf(office.get(), toodledo), nullptr);
    // The two from the project choices plus one for the unselected context.
    EXPECT_EQ(deletedItems(toodledo).size(), 3);
}

TEST_F(SyncScopeTest, SweepsOfANewAccount)
{
    KMSyncAccount *cloud = account(u"KMSyncAccountCloud"_s);
    KMSyncAccount *gcal = account(u"KMSyncAccountGoogleCalendar"_s);
    // Has no events, unlike the next calendar. Google Calendar must leave it out, while the cloud
    // account takes it.
    ObjectRef<> empty = calendarOf(nullptr, u"Empty"_s);
    ObjectRef<> busy = calendarOf(nullptr, u"Busy"_s);
    event(kNow, busy.get());
    KMCalCalendar *notesCalendar = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    ObjectRef<> memo = note(), voice = note();
    memo->setToOne(u"calendar", notesCalendar);
    voice->setToOne(u"calendar", notesCalendar);
    voice->setValue(u"isVoiceNote", true);
    ObjectRef<> synced = named(u"KMProject"_s, u"Synced"_s), fresh = named(u"KMProject"_s, u"Fresh"_s);
    save();
    // Already in the account with an unflagged record, so the check after the sweep shows that
    // known projects are flagged again and not just new ones.
    cloud->addToMany(u"projects", synced.get());
    syncedWithUID(synced.get(), cloud, u"s-uid"_s);

    // Runs before the cloud account's calendar sweep, so that the calendar with an event is
    // already held and has to be skipped there.
    gcal->addAllUnsyncedCalendars();
    EXPECT_FALSE(gcal->toMany(u"calendarsToSync").contains(empty)) << "Google Calendar skips calendars without events";
    EXPECT_TRUE(gcal->toMany(u"calendarsToSync").contains(busy));

    cloud->addDefaultNotesCalendar();
    // With false, voice notes are not moved to the account's notes calendar but still get a
    // record, so moving and recording are separate steps.
    cloud->addAllUnsyncedNotesIncludingVoiceNotes(false);
    EXPECT_EQ(voice->toOne(u"calendar"), notesCalendar) << "voice notes stay";
    EXPECT_EQ(memo->toOne(u"calendar"), cloud->toOne(u"defaultNotesCalendar"));
    EXPECT_NE(recordOf(voice.get(), cloud), nullptr) << "but get records";
    cloud->addAllUnsyncedProjects();
    // Both sides are sorted the same way, since the order of a to-many relationship is not what is
    // tested.
    EXPECT_EQ(KMSyncAccount::sortedByURI(cloud->toMany(u"projects")), KMSyncAccount::sortedByURI({synced, fresh}));
    EXPECT_TRUE(recordOf(synced.get(), cloud)->value(u"needsSync").toBool()) << "every project flagged";
    cloud->addAllUnsyncedCalendars();
    EXPECT_TRUE(cloud->toMany(u"calendarsToSync").contains(empty)) << "other accounts take empty calendars";
    EXPECT_FALSE(cloud->toMany(u"calendarsToSync").contains(busy)) << "held by another account";
    save();
}

// A database of 10,000 items swept into a new cloud account; the records are counted in the file.
TEST_F(SyncScopeTest, SweepOverALargeStore)
{
    KMCalCalendar *taskCalendar = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store());
    KMCalCalendar *notesCalendar = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    ObjectRef<> work = calendarOf(nullptr, u"Work"_s);
    // Together 10,000 items. The record counts at the end are compared with these numbers, with
    // the exception of the tags.
    constexpr int kEvents = 4000, kTasks = 3000, kNotes = 2000, kTags = 500, kContexts = 300, kProjects = 200;
    for (int i = 0; i < kEvents; ++i)
        event(kNow + i * 3600, work.get());
    for (int i = 0; i < kTasks; ++i) {
        ObjectRef<> t = ctx()->insert(u"KMCalTask"_s);
        t->setValue(u"title", QString::number(i));
        t->setToOne(u"calendar", taskCalendar);
        // Half the tasks store an explicit 0 and half have no value. A sweep that asked for
        // equality with 0 alone could miss the second half, and the count would then be 1500
        // instead of 3000.
        if (i % 2) // own tasks stored with type 0 or none alike
            t->setValue(u"externalTypeInteger", 0);
    }
    for (int i = 0; i < kNotes; ++i)
        note()->setToOne(u"calendar", notesCalendar);
    for (int i = 0; i < kTags; ++i)
        named(u"KMTag"_s, QString::number(i));
    for (int i = 0; i < kContexts; ++i)
        named(u"KMContext"_s, QString::number(i));
    for (int i = 0; i < kProjects; ++i)
        named(u"KMProject"_s, QString::number(i));
    save();
    // Counted in the store instead of using kTags, as the store may hold tags from before.
    const qint64 existingTags = ctx()->count(km::ostore::FetchRequest(u"KMTag"_s));

    KMSyncAccount *cloud = account(u"KMSyncAccountCloud"_s);
    save();
    // The default calendars come first, because the task and note sweeps further down move their
    // items into them.
    cloud->addDefaultTaskCalendar();
    cloud->addDefaultNotesCalendar();
    cloud->addAllUnsyncedCalendars();
    cloud->addAllUnsyncedProjects();
    cloud->addAllUnsyncedContexts();
    cloud->addAllUnsyncedTasks();
    cloud->addAllUnsyncedTemplates();
    cloud->addAllUnsyncedNotesIncludingVoiceNotes(true);
    cloud->addAllTags();
    cloud->addAllSmartFilters();
    cloud->addAllLocationBookmarks();
    cloud->addAllBeacons();
    // The batch counter saves along the way, but the objects after the last full batch are still
    // pending and would be absent from the file.
    save();

    const QMap<QString, qint64> counts = recordCounts(cloud);
    EXPECT_EQ(counts.value(u"KMCalEvent needsSync=1"_s), kEvents);
    EXPECT_EQ(counts.value(u"KMCalTask needsSync=1"_s), kTasks);
    EXPECT_EQ(counts.value(u"KMCalNote needsSync=1"_s), kNotes);
    EXPECT_EQ(counts.value(u"KMTag needsSync=1"_s), existingTags);
    EXPECT_EQ(counts.value(u"KMContext needsSync=1"_s), kContexts);
    EXPECT_EQ(counts.value(u"KMProject needsSync=1"_s), kProjects);
    qint64 calendars = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // A new account has to upload what it swept, so a single unflagged group is an error.
        // Types that are not counted by name above are covered as well.
        EXPECT_FALSE(it.key().endsWith(u"needsSync=0"_s)) << qPrintable(it.key());
        // The space ends the type name in the key, so a longer name with the same beginning is not
        // counted as a calendar.
        if (it.key().startsWith(u"KMCalCalendar ") || it.key().startsWith(u"KMInternalCalendar "))
            calendars += it.value();
    }
    EXPECT_EQ(calendars, 3) << "Work and the account's two default calendars";
    EXPECT_EQ(taskCalendar->toMany(u"tasks").size(), 0) << "the tasks moved into the account's calendar";
}

} // namespace
} // namespace km::model::test
