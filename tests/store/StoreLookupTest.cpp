/*
 * Checks the lookups that lead from an item and an account to its sync record, and from a remote
 * uid back to that record. Two accounts are saved first and one of them is then ignored, so the
 * later save of the tasks makes a record for the other one only. The test then changes the
 * record's uid without saving and asks the lookups again.
 */
#include "SpineStoreTest.h"

namespace spine {
namespace {

using StoreLookupTest = SpineStoreTest;

TEST_F(StoreLookupTest, SyncInfoLookupsByItemAndByRemoteUid)
{
    ManagedObject *account = insert(QStringLiteral("KMSyncAccount"), QStringLiteral("a"));
    ManagedObject *other = insert(QStringLiteral("KMSyncAccount"), QStringLiteral("b"));
    ASSERT_FALSE(store()->saveChanges());
    // Set after the accounts are saved, when their IDs are permanent, and before the tasks are
    // saved, because it is that save which makes the records.
    store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{other->objectID()});
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("task"));
    ManagedObject *bare = insert(QStringLiteral("KMCalTask"), QStringLiteral("no records"));
    ASSERT_FALSE(store()->saveChanges());
    ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(task, account);
    ASSERT_TRUE(record);
    EXPECT_FALSE(KMCalCalendarStore::syncInfoForItemWithAccount(task, other))
        << "no record for an ignored account";
    EXPECT_FALSE(KMCalCalendarStore::syncInfoForItemWithAccount(bare, other));
    EXPECT_FALSE(KMCalCalendarStore::syncInfoForItemWithAccount(nullptr, account));

    const std::pair<QVariant, QString> uids[] = {{QVariant(), QString()},
                                                 {QStringLiteral(""), QString()},
                                                 {QStringLiteral("r-1"), QStringLiteral("r-1")}};
    // The last row leaves r-1 in the record, and the remote-uid lookups below depend on it.
    for (const auto &[stored, answered] : uids) {
        record->setValue(u"uid", stored);
        EXPECT_EQ(KMCalCalendarStore::UIDForItemSyncAccount(task, account), answered);
    }
    // The date was written by addSyncInfoForObjectNeedsSync when the record was made.
    EXPECT_TRUE(KMCalCalendarStore::lastModifiedForItemSyncAccount(task, account));
    EXPECT_FALSE(KMCalCalendarStore::lastModifiedForItemSyncAccount(bare, other));

    // The remote-uid lookup sees the unsaved record too; a class narrows it.
    EXPECT_EQ(store()->syncInfoObjectForUIDClassTypeSyncAccount(QStringLiteral("r-1"), QString(), account),
              record);
    EXPECT_EQ(store()->syncInfoObjectForUIDClassTypeSyncAccount(QStringLiteral("r-1"),
                                                                QStringLiteral("KMCalTask"), account),
              record);
    EXPECT_FALSE(store()->syncInfoObjectForUIDClassTypeSyncAccount(QStringLiteral("r-1"),
                                                                   QStringLiteral("KMCalAlarm"), account));
    EXPECT_FALSE(store()->syncInfoObjectForUIDClassTypeSyncAccount(QStringLiteral("r-1"), QString(), other));
    // Without a uid nothing is found, even though the account does have records.
    EXPECT_FALSE(store()->syncInfoObjectForUIDClassTypeSyncAccount(QString(), QString(), account));
}

} // namespace
} // namespace spine
