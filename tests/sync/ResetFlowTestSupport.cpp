/*
 * Surrounds each test with a cleared sync controller and a counting backup, builds the accounts,
 * calendars and items it needs, and drives a reset flow to its end. SetUp has to register the
 * backup before a flow starts, and TearDown waits for a running flow before undoing that. A flow
 * reports through two callbacks that write one shared atomic, while waitFor keeps the main thread
 * turning until the value changes. The read helpers look objects up inside a store block and hand
 * out only IDs and plain values, so a test can ask about objects that have been deleted.
 */
#include "ResetFlowTestSupport.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QCoreApplication>

namespace km::test {

// The call is counted before the fail switch is read, so a backup that fails on demand shows in
// the count too. Otherwise the arguments go unchanged to the real backup, and its error is the
// result.
km::Error CountingBackup::archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData)
{
    ++calls;
    if (fail)
        return km::Error::make(QStringLiteral("KMBackupErrorDomain"), 3, QStringLiteral("the test's backup fails"));
    return m_real.archiveDatabase(deletingOriginal, automaticBackup, backupAllData);
}

void ResetFlowTest::SetUp()
{
    SyncOperationTest::SetUp();
    controller = ApplicationSyncController::sharedSyncController();
    ASSERT_TRUE(controller);
    controller->resetForTesting();
    controller->setHeadlessForTesting(true);
    // The registration points at a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
    km::store::IBackup::setRegistered(&backup);
}

void ResetFlowTest::TearDown()
{
    // TearDown also runs after a failed assertion in SetUp, when the controller can be null.
    if (controller) {
        // A flow gets up to 60 seconds to end first, because the backup is unregistered and the
        // base fixture torn down right after.
        waitFor([this] { return !controller->isResetFlowRunning(); }, 60);
        controller->resetForTesting();
    }
    km::store::IBackup::setRegistered(nullptr);
    SyncOperationTest::TearDown();
}

ResetFlowTest::ObjectID ResetFlowTest::newAccount(const QString &entity, const QString &title)
{
    return makeAccount(entity, title);
}

ResetFlowTest::ObjectID ResetFlowTest::calendar(const QString &title, const QList<ObjectID> &accounts, const QString &entity,
                                                const QVariantMap &values)
{
    km::ostore::ManagedObject *c = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), entity);
    EXPECT_TRUE(c) << entity.toStdString();
    if (!c)
        return {};
    // The title is set before the values, so a "title" among the values wins.
    c->setValue(u"title", title);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        c->setValue(it.key(), it.value());
    // The link is made from the account's side; the tests read its other end as syncAccounts. With
    // an empty list the calendar belongs to no account.
    for (const ObjectID &a : accounts)
        accountOnMain(a)->addToMany(u"calendarsToSync", c);
    save();
    return c->objectID();
}

ResetFlowTest::ObjectID ResetFlowTest::item(const QString &entity, const ObjectID &calendar, const QList<Record> &records,
                                            const QString &title)
{
    km::ostore::ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), entity);
    EXPECT_TRUE(o) << entity.toStdString();
    if (!o)
        return {};
    o->setValue(u"title", title.isEmpty() ? entity : title);
    if (!calendar.isNull())
        o->setToOne(u"calendar", store()->objectWithID(calendar));
    // An event becomes its own root item, while a task or a note gets no rootItem here.
    if (o->isKindOfEntity(u"KMCalEvent"))
        o->setToOne(u"rootItem", o);
    // This save stores the item alone; the one after the loop stores its records, which record()
    // leaves unsaved.
    save();
    for (const Record &r : records)
        record(o->objectID(), r.first, r.second);
    save();
    return o->objectID();
}

void ResetFlowTest::record(const ObjectID &object, const ObjectID &account, const QString &uid)
{
    auto r = accountOnMain(account)->addSyncInfoForObjectNeedsSync(store()->objectWithID(object), 0);
    ASSERT_TRUE(r);
    // A null uid is written as a null value, whereas an empty but non-null string is stored as a
    // string.
    r->setValue(u"uid", uid.isNull() ? QVariant() : QVariant(uid));
}

void ResetFlowTest::save()
{
    const km::Error error = store()->saveChanges();
    ASSERT_FALSE(error) << error.toString().toStdString();
}

bool ResetFlowTest::start(Flow flow, const ObjectID &account, std::shared_ptr<std::atomic<int>> end)
{
    // Both callbacks hold their own reference to the atomic, so a late one still has somewhere to
    // write after the caller has stopped waiting.
    auto finish = [end] { *end = Finished; };
    auto refused = [end] { *end = Refused; };
    KMSyncAccount *a = accountOnMain(account);
    switch (flow) {
    case Erase:
        return controller->eraseLocalAndSyncWithFinishBlock(a, finish, refused);
    case Merge:
        return controller->mergeSyncWithFinishBlock(a, finish, refused);
    case Unsynced:
        return controller->setAllDataAsUnsynchedWithFinishBlock(a, finish, refused);
    }
    return false;
}

// The result of start() is not used: a refusal counts here only through its callback. If neither
// callback comes in time, the expectation fails and Running is returned.
ResetFlowTest::End ResetFlowTest::run(Flow flow, const ObjectID &account)
{
    auto end = std::make_shared<std::atomic<int>>(Running);
    start(flow, account, end);
    EXPECT_TRUE(waitFor([&] { return *end != Running; }));
    drainMainQueue();
    return End(end->load());
}

bool ResetFlowTest::waitFor(const std::function<bool()> &pred, double seconds)
{
    return km::MainThreadWait::until(
        [&] {
            // Hops and Qt events are handled before each check, since a completion that needs the
            // main thread could not arrive while the test blocks it.
            km::MainQueue::runPendingHops();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return pred();
        },
        seconds);
}

bool ResetFlowTest::alive(const ObjectID &id)
{
    bool out = false;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) { out = bool(s->managedObjectContext()->existingObject(id)); });
    return out;
}

QVariant ResetFlowTest::valueOf(const ObjectID &id, const QString &key)
{
    QVariant out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // An object that is gone gives an invalid QVariant, not a test failure.
        if (auto o = s->managedObjectContext()->existingObject(id))
            out = o->value(key);
    });
    return out;
}

QList<ResetFlowTest::ObjectID> ResetFlowTest::related(const ObjectID &id, const QString &key)
{
    QList<ObjectID> out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // A deleted object and an empty relationship both give an empty list; only alive() tells
        // them apart.
        if (auto o = s->managedObjectContext()->existingObject(id))
            for (const auto &r : o->toMany(key))
                out << r->objectID();
    });
    return out;
}

ResetFlowTest::ObjectID ResetFlowTest::relatedOne(const ObjectID &id, const QString &key)
{
    ObjectID out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        if (auto o = s->managedObjectContext()->existingObject(id))
            if (km::ostore::ManagedObject *r = o->toOne(key))
                out = r->objectID();
    });
    return out;
}

qint64 ResetFlowTest::countOf(const QString &entity)
{
    // Starting at -1 keeps a count that was never taken distinct from an entity with no objects,
    // which is 0.
    qint64 out = -1;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) { out = s->managedObjectContext()->count(km::ostore::FetchRequest(entity)); });
    return out;
}

} // namespace km::test
