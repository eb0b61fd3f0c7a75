// Fixture of the data-update tests: a store on a fresh database, objects made in its context, the
// recorded version in the database's metadata, single steps or the whole routine run on the store,
// the log lines they write, and a backup that archives the way the real one does.
#pragma once

#include "platform/objectstore/Context.h"
#include "store/IBackup.h"
#include "store/KMCalCalendarStoreLVDataUpdates.h"
#include "support/FakeEventKitBridge.h"
#include "support/StoreTest.h"

#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace dataupdates {

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Updates = KMCalCalendarStoreLVDataUpdates;

// Counts the cache removals asked of the bridge.
class CacheCountingBridge : public km::test::FakeEventKitBridge {
public:
    void RemoveAllCacheObjectsInKMCacheForEntityTypeStore(int type, KMCalCalendarStore *) override
    {
        removals.push_back(type);
    }
    std::vector<int> removals; // (QList's == of a cleared and an empty list trips the sanitizer)
};

// Copies the database beside it; with deletingOriginal the database files go afterwards, as the
// archive of the backup subsystem does.
class ArchivingBackup : public km::store::IBackup {
public:
    km::Error archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData) override;
    QString destination;
    QList<QList<bool>> calls;
};

class DataUpdatesTest : public km::test::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // A new object of the entity with the values set.
    ObjectRef<> make(const QString &entity, const QVariantMap &values = {});
    void save();
    // A sync-info record of the item for the account.
    ObjectRef<> record(ManagedObject *item, ManagedObject *account, const QVariantMap &values = {});
    // An attachment of the item (its type follows from the path).
    ObjectRef<> attachment(ManagedObject *item, const QString &path);
    // A note with its notes container.
    ObjectRef<> note(const QString &text, const QVariantMap &values = {});
    // The objects of exactly this entity now in the database.
    ObjectList all(const QString &entity, const QString &predicate = QString());
    qsizetype countOf(const QString &entity, const QString &predicate = QString())
    {
        return all(entity, predicate).size();
    }
    // Runs one step alone on the store.
    void runStep(int number);
    // Records the version in the metadata and runs the routine from the version read back.
    void runFromRecordedVersion(float version);
    // Lines logged while fn runs (each with its level tag).
    QStringList linesLoggedBy(const std::function<void()> &fn);
    // The same without level tag and time stamp.
    QStringList messagesLoggedBy(const std::function<void()> &fn);

    CacheCountingBridge bridge;
    ArchivingBackup backup;
};

} // namespace dataupdates
