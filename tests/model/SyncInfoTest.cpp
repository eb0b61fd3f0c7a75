// Sync-info records: record entities by item class, sync uids, the account setter's uid rule,
// modified values and extension properties, deleted-item records, and record predicates.
#include "ModelTestSupport.h"

#include "BuildConfig.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalEvent.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/FakeSyncAccount.h"
#include "support/ModelStoreTest.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace km::ostore;
using km::test::FakeSyncAccount;

namespace {

// Fixture for record tests on the model store. Accounts are FakeSyncAccount objects, and checks
// mostly read attributes by key name, so they see what is stored and not what a typed getter might
// work out.
class SyncInfoTest : public km::test::ModelStoreTest {
protected:
    // The entity name picks the service, while the object itself must be a FakeSyncAccount for the
    // cast, so pass account entities here.
    ObjectRef<FakeSyncAccount> account(const QString &entity)
    {
        return insert(entity).as<FakeSyncAccount>();
    }
    // Links the record to its source but leaves the account unset. That gap lets a test put a uid
    // on the record first and then call setAccount, whose uid rule looks at both the record and
    // its source.
    ObjectRef<KMAbstractSyncInfo> record(const QString &entity, ManagedObject *source)
    {
        auto r = insert(entity).as<KMAbstractSyncInfo>();
        r->setToOne(u"sourceObject", source);
        return r;
    }
};

TEST_F(SyncInfoTest, RecordEntityFollowsTheItemClassOrItsAncestor)
{
    // An empty record name stands for an item that has no record entity. A subclass without an
    // entry of its own gets its ancestor's: KMCalEventException expects KMCalEventSyncInfo, as
    // KMCalEvent does.
    struct Case {
        const char *item, *record;
    } cases[] = {
        {"KMCalEvent", "KMCalEventSyncInfo"},       {"KMCalEventException", "KMCalEventSyncInfo"},
        {"KMProject", "KMCalTaskSyncInfo"},         {"KMInternalProject", "KMCalTaskSyncInfo"},
        {"KMCalNote", "KMCalNoteSyncInfo"},         {"KMInternalCalendar", "KMCalendarSyncInfo"},
        {"KMLocationBookmark", "KMLocationSyncInfo"}, {"KMCalOrganizer", "KMAttendeeSyncInfo"},
        {"KMCalAttachmentInfo", "KMCalAttachmentSyncInfo"}, {"KMTemplate", "KMTemplateSyncInfo"},
        {"KMUserMessage", ""},                      {"NotesContainer", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KMAbstractSyncInfo::syncInfoClassForObject(insert(QString::fromLatin1(c.item)).get()),
                  QString::fromLatin1(c.record))
            << c.item;
    EXPECT_TRUE(KMAbstractSyncInfo::syncInfoClassForObject(nullptr).isEmpty());
}

TEST_F(SyncInfoTest, SyncUidIsDeviceTypeAndUpperCaseUuid)
{
    // Reads a checked-in file instead of the machine's own product name, so the expected text is
    // the same on any computer. The result holds no whitespace, which the \S+ in the uid pattern
    // below depends on.
    const QString device = KMAbstractSyncInfo::deviceTypeFromDmi(
        QStringLiteral(ALMANDER_SOURCE_DIR "/tests/model/data/dmi_product_name"));
    EXPECT_EQ(device, QStringLiteral("HPEliteBook840G8NotebookPC"));

    // The UUID part has a fixed length and is anchored at the end, so the greedy first group takes
    // the whole device type even if that contains an underscore: "A_B_" plus a UUID captures
    // "A_B".
    const QRegularExpression form(
        QStringLiteral("^(\\S+)_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = KMAbstractSyncInfo::generateUuidString();
    const QString b = KMAbstractSyncInfo::generateUuidString();
    const auto ma = form.match(a), mb = form.match(b);
    ASSERT_TRUE(ma.hasMatch()) << qPrintable(a);
    ASSERT_TRUE(mb.hasMatch()) << qPrintable(b);
    // Compared with deviceType() and not with a literal, since this part differs between machines.
    // Two uids made on one machine share it and differ in the UUID alone.
    EXPECT_EQ(ma.captured(1), KMAbstractSyncInfo::deviceType());
    EXPECT_EQ(ma.captured(1), mb.captured(1));
    EXPECT_NE(a, b);
}

TEST_F(SyncInfoTest, SetAccountGivesCloudRecordsTheItemsUid)
{
    // Looser than the pattern in the previous test: 36 characters are the 32 hex digits and four
    // hyphens. "item-uid" has no underscore and cannot match, so a row with this form proves that
    // a uid was generated and not copied.
    const QString uuidForm = QStringLiteral("^\\S+_[0-9A-F-]{36}$");
    struct Case {
        const char *name, *accountEntity, *recordEntity, *sourceEntity;
        QString recordUid;   // before
        QString expected;    // a regular expression
    } cases[] = {
        {"Google Calendar leaves it empty",
         "KMSyncAccountGoogleCalendar",
         "KMCalEventSyncInfo",
         "KMCalEvent",
         {},
         "^$"},
        {"cloud keeps an existing uid", "KMSyncAccountCloud", "KMCalEventSyncInfo", "KMCalEvent", "kept",
         "^kept$"},
        {"cloud takes the event's uid",
         "KMSyncAccountCloud",
         "KMCalEventSyncInfo",
         "KMCalEvent",
         {},
         "^item-uid$"},
        {"cloud takes a tag's uid", "KMSyncAccountCloud", "KMTagSyncInfo", "KMTag", {}, "^item-uid$"},
        {"cloud generates one for an alarm",
         "KMSyncAccountCloud",
         "KMAlarmSyncInfo",
         "KMCalAlarm",
         {},
         uuidForm},
        {"cloud generates one for a plain location",
         "KMSyncAccountCloud",
         "KMLocationSyncInfo",
         "KMLocation",
         {},
         uuidForm},
    };
    for (const Case &c : cases) {
        ObjectRef<> source = insert(QString::fromLatin1(c.sourceEntity));
        // Entities without a uid attribute are left as they are; the others get a known value that
        // a cloud record should take over.
        if (source->entity()->attribute(u"uid"))
            source->setValue(u"uid", QStringLiteral("item-uid"));
        auto r = record(QString::fromLatin1(c.recordEntity), source.get());
        // A preset uid has to be there before setAccount runs, because the setter decides at that
        // moment whether to keep, copy or generate one. Null means the record starts without a
        // uid.
        if (!c.recordUid.isNull())
            r->setValue(u"uid", c.recordUid);
        r->setAccount(account(QString::fromLatin1(c.accountEntity)).get());
        // A missing value turns into an empty string, so "^$" accepts both an unset and an empty
        // uid.
        EXPECT_TRUE(QRegularExpression(c.expected).match(r->value(u"uid").toString()).hasMatch())
            << c.name << ": " << qPrintable(r->value(u"uid").toString());
    }
}

TEST_F(SyncInfoTest, AddingARecordForANewItemTakesItsUidWithTheCloudAccount)
{
    auto cloud = account(QStringLiteral("KMSyncAccountCloud"));
    auto e = insert(QStringLiteral("KMCalEvent")).as<KMCalEvent>();
    e->setUid(QStringLiteral("event-uid"));
    // Argument 0 asks for a record that is not flagged. The account is set while the record is
    // made, so the cloud rule copies "event-uid" without a further call.
    auto r = cloud->addSyncInfoForObjectNeedsSync(e.get(), 0);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isKindOfEntity(u"KMCalEventSyncInfo"));
    EXPECT_EQ(r->value(u"uid").toString(), QStringLiteral("event-uid"));
    EXPECT_EQ(r->value(u"objectType").toString(), QStringLiteral("KMCalEvent"));
    EXPECT_FALSE(r->value(u"needsSync").toBool());
    EXPECT_TRUE(r->value(u"lastModified").isValid());
    // Asked again: the same record; flag 2 leaves needsSync.
    EXPECT_EQ(cloud->addSyncInfoForObjectNeedsSync(e.get(), 2), r);
    // The second call found the first record, so the event still has one and not two.
    EXPECT_EQ(e->syncInfo().size(), 1);
    // KMUserMessage has no record entity, as the table in the first test shows, so the result is
    // null even though the argument asks for a sync.
    EXPECT_FALSE(cloud->addSyncInfoForObjectNeedsSync(insert(QStringLiteral("KMUserMessage")).get(), 1));
}

TEST_F(SyncInfoTest, ModifiedValuesAndExtensionPropertiesAreStoredWhole)
{
    auto r = record(QStringLiteral("KMCalEventSyncInfo"), insert(QStringLiteral("KMCalEvent")).get());
    // An invalid value removes its key. Here the key was not there, yet the call still leaves an
    // empty map behind. Comparing with QVariantMap() would also pass for an unset attribute, so
    // the isValid check is what proves that the map was stored.
    r->addModifiedValue(QVariant(), QStringLiteral("previousCalendarUID"));
    EXPECT_EQ(r->value(u"modifiedValues").toMap(), QVariantMap());
    EXPECT_TRUE(r->value(u"modifiedValues").isValid());

    // Needs a record of its own, since r already holds a map. An empty key adds no entry but still
    // creates the map.
    auto fresh = record(QStringLiteral("KMCalEventSyncInfo"), insert(QStringLiteral("KMCalEvent")).get());
    fresh->addModifiedValue(QStringLiteral("x"), QString());
    EXPECT_TRUE(fresh->value(u"modifiedValues").isValid());
    EXPECT_TRUE(fresh->value(u"modifiedValues").toMap().isEmpty());

    // Traced: the map gains previousCalendarUID, then ParentRemoved, and the invalid value takes
    // ParentRemoved out again, which leaves one entry.
    r->addModifiedValue(QStringLiteral("cal-1"), QStringLiteral("previousCalendarUID"));
    r->addModifiedValue(true, QStringLiteral("ParentRemoved"));
    r->addModifiedValue(QVariant(), QStringLiteral("ParentRemoved"));
    EXPECT_EQ(r->value(u"modifiedValues").toMap(),
              (QVariantMap{{QStringLiteral("previousCalendarUID"), QStringLiteral("cal-1")}}));

    // Unlike addModifiedValue, an empty key here leaves the attribute unset.
    r->setXProperty(QStringLiteral("v"), QString());
    EXPECT_FALSE(r->value(u"xProperties").isValid());
    r->setXProperty(QStringLiteral("v"), QStringLiteral("X-A"));
    r->setXProperty(QStringLiteral("w"), QStringLiteral("X-B"));
    r->setXProperty(QVariant(), QStringLiteral("X-A"));
    save();
    // The id carries the record across reopen. The checks that follow read the object fetched
    // again, so they show that both maps were written to the store and not merely kept on r.
    const ObjectID id = r->objectID();
    reopen();
    const ObjectRef<> back = refetch(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(u"xProperties").toMap(),
              (QVariantMap{{QStringLiteral("X-B"), QStringLiteral("w")}}));
    EXPECT_EQ(back->value(u"modifiedValues").toMap(),
              (QVariantMap{{QStringLiteral("previousCalendarUID"), QStringLiteral("cal-1")}}));
}

TEST_F(SyncInfoTest, DeletedItemRecordsSkipIgnoredAccountsAndRecordsWithoutUids)
{
    // Three accounts hold a record of the same event, but one deleted item is expected: one
    // account is passed as ignored and one has a record without a uid.
    auto google = account(QStringLiteral("KMSyncAccountGoogleCalendar"));
    auto ignored = account(QStringLiteral("KMSyncAccountCloud"));
    auto noUid = account(QStringLiteral("KMSyncAccountToodledo"));
    google->objectInfo = QStringLiteral("info");
    auto e = insert(QStringLiteral("KMCalEvent")).as<KMCalEvent>();
    e->setTitle(QStringLiteral("Gone"));
    ObjectRef<> cal = insert(QStringLiteral("KMCalCalendar"));
    e->setToOne(u"calendar", cal.get());
    // The calendar's service uid becomes the storage uid.
    record(QStringLiteral("KMCalendarSyncInfo"), cal.get())->setAccount(google.get());
    // Set after setAccount, which leaves a Google Calendar record without a uid. The calendar has
    // a single record at this point, so first() is that one.
    cal->toMany(u"syncInfo").first()->setValue(u"uid", QStringLiteral("google-cal"));
    // The uid contains the account's entity name, so the value in the deleted item tells which
    // account it came from.
    for (FakeSyncAccount *a : {google.get(), ignored.get(), noUid.get()}) {
        auto r = a->addSyncInfoForObjectNeedsSync(e.get(), 1);
        if (a != noUid.get())
            r->setValue(u"uid", QStringLiteral("remote-%1").arg(a->entity()->name()));
    }
    save();
    e->createDeletedItemRecordsIgnoringSyncAccounts({ignored->objectID()});
    const ObjectList deleted = context->fetch(FetchRequest(QStringLiteral("KMDeletedItem")));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0]->toOne(u"account"), google.get());
    EXPECT_EQ(deleted[0]->value(u"uid").toString(), QStringLiteral("remote-KMSyncAccountGoogleCalendar"));
    EXPECT_EQ(deleted[0]->value(u"storageUID").toString(), QStringLiteral("google-cal"));
    // The type is the entity of the deleted event, not that of its sync record.
    EXPECT_EQ(deleted[0]->value(u"objectType").toString(), QStringLiteral("KMCalEvent"));
    EXPECT_EQ(deleted[0]->value(u"objectInfo").toString(), QStringLiteral("info"));
}

// The record entities share one sourceObject column: a to-many through it must not match an
// event with the primary key of a task that has a record.
class SyncInfoRecordColumnTest : public SyncInfoTest {
protected:
    // Just the task gets a record. The event has none, so a query that finds the event through
    // syncInfo has confused it with the task.
    void SetUp() override
    {
        SyncInfoTest::SetUp();
        google = account(QStringLiteral("KMSyncAccountGoogleCalendar"));
        event = insert(QStringLiteral("KMCalEvent"));
        task = insert(QStringLiteral("KMCalTask"));
        google->addSyncInfoForObjectNeedsSync(task.get(), 1);
    }
    // Parse and fetch errors are reported here because the callers expect empty results, and a
    // failed query would otherwise look like a correct one.
    ObjectList events(const char16_t *format, const QVariantList &args = {})
    {
        FetchRequest r(QStringLiteral("KMCalEvent"));
        km::Error error;
        r.predicate = km::pred::Predicate::parse(format, args, &error);
        EXPECT_FALSE(error) << qPrintable(error.toString());
        const ObjectList found = context->fetch(r, &error);
        EXPECT_FALSE(error) << qPrintable(error.toString());
        return found;
    }
    ObjectRef<FakeSyncAccount> google;
    ObjectRef<> event, task;
};

TEST_F(SyncInfoRecordColumnTest, DISABLED_SqlThroughTheSharedColumnKeepsToTheInversesEntity)
{
    save();
    // The precondition of this test: with different keys, a join on the shared column alone would
    // find nothing either, and the checks below would pass without proving anything.
    ASSERT_EQ(event->objectID().primaryKey(), task->objectID().primaryKey());
    EXPECT_TRUE(
        events(u"ANY syncInfo.account == %@", {QVariant::fromValue(ObjectRef<>(google.get()))}).isEmpty());
    EXPECT_TRUE(events(u"syncInfo.@count > 0").isEmpty());
}

TEST_F(SyncInfoRecordColumnTest, InMemoryRecordPredicatesKeepToTheInversesEntity)
{
    // Unsaved: the fetch evaluates the pending objects in memory.
    EXPECT_TRUE(
        events(u"ANY syncInfo.account == %@", {QVariant::fromValue(ObjectRef<>(google.get()))}).isEmpty());
    // Asks from the other side, through the abstract entity. The task has one record and the event
    // none, and the same pair of queries must give the same answers before and after the save.
    FetchRequest r(QStringLiteral("KMAbstractSyncInfo"));
    r.predicate = km::pred::Predicate::parse(u"sourceObject == %@", {QVariant::fromValue(task)});
    EXPECT_EQ(context->fetch(r).size(), 1);
    r.predicate = km::pred::Predicate::parse(u"sourceObject == %@", {QVariant::fromValue(event)});
    EXPECT_TRUE(context->fetch(r).isEmpty());
    save();
    // Saved: the abstract entity has no sourceObject of its own, so the store reads it in memory.
    r.predicate = km::pred::Predicate::parse(u"sourceObject == %@", {QVariant::fromValue(event)});
    EXPECT_TRUE(context->fetch(r).isEmpty());
    r.predicate = km::pred::Predicate::parse(u"sourceObject == %@", {QVariant::fromValue(task)});
    EXPECT_EQ(context->fetch(r).size(), 1);
    // The record entity itself through SQL.
    FetchRequest tasks(QStringLiteral("KMCalTaskSyncInfo"));
    tasks.predicate = km::pred::Predicate::parse(u"sourceObject == %@", {QVariant::fromValue(task)});
    EXPECT_EQ(context->fetch(tasks).size(), 1);
    // Names the event's record entity. The stored row belongs to a KMCalTaskSyncInfo, so it must
    // not appear here even when event and task have the same primary key.
    FetchRequest events(QStringLiteral("KMCalEventSyncInfo"));
    events.predicate = km::pred::Predicate::parse(u"sourceObject == %@", {QVariant::fromValue(event)});
    EXPECT_TRUE(context->fetch(events).isEmpty());
}

} // namespace
