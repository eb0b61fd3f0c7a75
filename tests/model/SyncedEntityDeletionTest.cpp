/*
 * Checks what a deletion leaves for sync to pick up, and that saving a beacon adds no sync records
 * to it. The table test inserts an object, gives it sync records, saves, puts the store in one of
 * three states, deletes the object and compares the strings from deletedItems(). Nothing is saved
 * after the deletion, so the rollback at the end of a row clears it for the next.
 */
#include "ItemStoreTest.h"

#include "model/KMBeacon.h"

namespace km::model::test {
namespace {

class SyncedEntityDeletionTest : public ItemStoreTest {};

// One record per account with a uid that the store does not ignore, typed with the entity; none
// while the store merges another context's save or a migration runs.
TEST_F(SyncedEntityDeletionTest, RecordsSkipIgnoredAccountsUidlessRecordsMergesAndMigrations)
{
    enum class During { Nothing, Merge, Migration };
    struct Case {
        const char *entity;
        During during;
        QStringList expected;
    } cases[] = {
        {"KMCalAlarm", During::Nothing, {QStringLiteral("KMCalAlarm A1 storage-1")}},
        {"KMCalAlarm", During::Merge, {}},
        {"KMBeacon", During::Nothing, {QStringLiteral("KMBeacon A1 storage-1")}},
        {"KMBeacon", During::Migration, {}},
        {"KMLocation", During::Nothing, {QStringLiteral("KMLocation A1 storage-1")}},
        {"KMLocationBookmark", During::Nothing, {QStringLiteral("KMLocationBookmark A1 storage-1")}},
        {"KMLocation", During::Merge, {}},
        {"KMTag", During::Nothing, {QStringLiteral("KMTag A1 storage-1")}},
        {"KMInternalTag", During::Nothing, {QStringLiteral("KMInternalTag A1 storage-1")}},
        {"KMTag", During::Merge, {}},
        {"KMContext", During::Nothing, {QStringLiteral("KMContext A1 storage-1")}},
        {"KMContext", During::Migration, {}},
        {"KMCalCalendar", During::Nothing, {QStringLiteral("KMCalCalendar A1 storage-1")}},
        {"KMInternalCalendar", During::Nothing, {QStringLiteral("KMInternalCalendar A1 storage-1")}},
        {"KMCalCalendar", During::Merge, {}},
    };
    for (const Case &c : cases) {
        // The trace shows the state as a number, so "KMBeacon 2" is the beacon row with a
        // migration in progress.
        SCOPED_TRACE(std::string(c.entity) + " " + std::to_string(int(c.during)));
        ObjectRef<> kept = account(QStringLiteral("storage-1"));
        ObjectRef<> ignored = account(QStringLiteral("storage-2"));
        ObjectRef<> object = ctx()->insert(QString::fromLatin1(c.entity));
        // Only A1 can yield a record: A2 belongs to the ignored account and the third record has
        // an empty uid. That gives "KMTag A1 storage-1", which reads as entity, uid and account
        // storage id.
        syncRecord(object.get(), kept.get(), QStringLiteral("A1"));
        syncRecord(object.get(), ignored.get(), QStringLiteral("A2"));
        syncRecord(object.get(), account().get(), QString());
        save();
        // The ignore list holds object ids, so it is built after the save, as an unsaved object
        // has only a temporary id.
        store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{ignored->objectID()});
        if (c.during == During::Merge)
            store()->setCurrentAction(CalendarStoreCurrentActionMerge);
        KMCalCalendarStore::SetMigrationInProgress(c.during == During::Migration);
        ctx()->deleteObject(object.get());
        ctx()->processPendingChanges();
        // These three settings would carry over into the next row, so they are reset before its
        // objects are made.
        KMCalCalendarStore::SetMigrationInProgress(false);
        store()->setCurrentAction(CalendarStoreCurrentActionNone);
        store()->setSyncAccountsToIgnoreObjectIds(std::nullopt);
        EXPECT_EQ(deletedItems(), c.expected);
        ctx()->rollback();
    }
}

// Beacons answer the sync questions but are not syncable objects: the save pass makes no records.
TEST_F(SyncedEntityDeletionTest, BeaconsGetNoSyncRecordsOnSave)
{
    ObjectRef<> a = account(), b = account();
    save();
    ObjectRef<KMBeacon> beacon = ctx()->insertAs<KMBeacon>(QStringLiteral("KMBeacon"));
    // One entry is expected for each of the two accounts, yet the count after both saves stays 0.
    EXPECT_EQ(beacon->syncAccountsToCreateRecordsForOnInsert().size(), 2);
    save();
    beacon->setValue(u"title", QStringLiteral("Desk"));
    EXPECT_TRUE(beacon->shouldUpdateSyncInfoRecordsOnSave());
    save();
    EXPECT_EQ(beacon->countOf(u"syncInfo"), 0);
}

} // namespace
} // namespace km::model::test
