// Fixture of the erase, merge and mark-unsynced flows and of account removal: accounts of the
// service entities, calendars and items with records of one or more accounts, a backup that counts
// its calls (and fails on demand), and reads of the database through a fresh store.
#pragma once

#include "SyncOperationTestSupport.h"

#include "store/IBackup.h"
#include "store/KMCalCalendarStoreBackup.h"
#include "sync/ApplicationSyncController.h"

#include <QList>
#include <QPair>
#include <atomic>

namespace km::test {

class CountingBackup : public km::store::IBackup {
public:
    km::Error archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData) override;
    std::atomic<int> calls{0};
    std::atomic<bool> fail{false};

private:
    KMCalCalendarStoreBackup m_real;
};

class ResetFlowTest : public SyncOperationTest {
protected:
    using ObjectID = km::ostore::ObjectID;
    // A record of the account with the uid (null: none).
    using Record = QPair<ObjectID, QString>;
    enum Flow { Erase, Merge, Unsynced };
    enum End { Running, Finished, Refused };

    void SetUp() override;
    void TearDown() override;

    ObjectID newAccount(const QString &entity, const QString &title);
    // A calendar in the accounts' calendarsToSync.
    ObjectID calendar(const QString &title, const QList<ObjectID> &accounts, const QString &entity = QStringLiteral("KMCalCalendar"),
                      const QVariantMap &values = {});
    // An item of the entity (on the calendar when given) with the records.
    ObjectID item(const QString &entity, const ObjectID &calendar, const QList<Record> &records, const QString &title = {});
    void record(const ObjectID &object, const ObjectID &account, const QString &uid);
    void save();

    // Starts the flow; *end follows it. False when it was refused at once.
    bool start(Flow flow, const ObjectID &account, std::shared_ptr<std::atomic<int>> end);
    // Runs the flow to its end (finish or refusal, and the hops after it).
    End run(Flow flow, const ObjectID &account);
    bool waitFor(const std::function<bool()> &pred, double seconds = 60);

    // The database as a fresh store reads it.
    bool alive(const ObjectID &id);
    QVariant valueOf(const ObjectID &id, const QString &key);
    QList<ObjectID> related(const ObjectID &id, const QString &key);
    ObjectID relatedOne(const ObjectID &id, const QString &key);
    qint64 countOf(const QString &entity);

    std::shared_ptr<ApplicationSyncController> controller;
    CountingBackup backup;
};

} // namespace km::test
