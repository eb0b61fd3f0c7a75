/*
 * Runs real sync operations against an in-process fake service and hands the tests their results,
 * log lines and stored data. SetUp points the operation class at the fake and creates an account.
 * runEntry then starts an operation and keeps the main queue moving until it has finished, and
 * runType builds on it for the queued sync types. TearDown empties the queue before the fake goes
 * away. The class-wide settings outlive a test, so both ends set them.
 */
#include "CloudTestSupport.h"

#include "app/AlmanderState.h"
#include "model/ItemContainers.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoggedLines.h"
#include "sync/SyncOperationQueue.h"

#include <gtest/gtest.h>
#include <mutex>

namespace km::test {

void CloudTest::SetUp()
{
    StoreTest::SetUp();
    store();
    // Without the delay and with the error counter at zero, a run ends promptly and does not
    // inherit network failures from an earlier test.
    SyncOperation::setEndSignalDelayForTesting(0);
    SyncOperation::setNetworkErrorCounterForTesting(0);
    km::log::setTopicMask(km::log::Sync);
    cloud = std::make_unique<FakeCloud>();
    cloud->setApiKey(kApiKey);
    userID = cloud->addUser(kEmail, kPassword);
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QString::fromUtf8(cloud->base()), QStringLiteral("ASDirectIP"));
    // The reset follows the write of the address, so that the next use reads the new one.
    SyncOperationKMOnline::resetServiceBaseURLForTesting();
    SyncOperationKMOnline::setServiceAPIKeyForTesting(kApiKey);
    SyncOperationKMOnline::setTimeoutsForTesting({});
    SyncOperationKMOnline::registerOperationClass();
    // The blanks around the address are deliberate: the sign-in test checks that they are trimmed.
    account = makeCloudAccount(QStringLiteral("  ") + kEmail + QStringLiteral(" "), kPassword);
    // The application state starts its own file logging when first made: made here, so that a run's
    // lines stay in the file the run reads.
    (void)AlmanderState::defaultState()->deviceName();
}

void CloudTest::TearDown()
{
    lastOperation.reset();
    // Replies still held back by the fake would keep their operations running, and the wait below
    // would reach its limit.
    cloud->server().releaseHeld();
    EXPECT_TRUE(km::MainThreadWait::until(
        [] {
            km::MainQueue::runPendingHops();
            return km::sync::syncOperationQueue().operationCount() == 0;
        },
        30));
    drainMainQueue();
    SyncOperation::unregisterAllOperationClassesForTesting();
    SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
    SyncOperationKMOnline::resetServiceBaseURLForTesting();
    SyncOperationKMOnline::setTimeoutsForTesting({});
    km::log::setTopicMask(0);
    // Destroyed only after the queue is empty and the main queue drained, since a running
    // operation still talks to it.
    cloud.reset();
    StoreTest::TearDown();
}

// Creates and saves an account and returns its identifier, or an empty one if the insert fails.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
km::ostore::ObjectID CloudTest::makeCloudAccount(const QString &email, const QString &password, const QVariantMap &values)
{
    KMCalCalendarStore *s = store();
    auto *a = dynamic_cast<KMSyncAccount *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, SyncOperationKMOnline::kAccountEntity));
    EXPECT_TRUE(a);
    if (!a)
        return {};
    a->setValue(u"title", kTitle);
    a->setUsername(email);
    a->setPassword(password);
    // Applied after the fixed fields, so a test can also override the title, for example.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        a->setValue(it.key(), it.value());
    const km::Error error = s->saveChanges();
    EXPECT_FALSE(error) << error.toString().toStdString();
    return a->objectID();
}

KMSyncAccount *CloudTest::accountOnMain() { return dynamic_cast<KMSyncAccount *>(store()->objectWithID(account)); }

// Reads inside the store's block. A missing account gives an invalid QVariant, like a key without
// a value.
QVariant CloudTest::accountValue(const QString &key)
{
    QVariant out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        if (km::ostore::ManagedObject *a = s->objectWithID(account))
            out = a->value(key);
    });
    return out;
}

namespace {

// Shared by the completion block and the waiting test, with a mutex as the two may be on different
// threads. It is held by shared_ptr, so a completion that comes after the wait has timed out still
// finds it alive.
struct Outcome {
    std::mutex mutex;
    bool done = false;
    QVariantMap results;
};

} // namespace

// Runs whatever operation the starter returns and gives back the results passed to its completion,
// or an empty map if that did not come within the limit.
QVariantMap CloudTest::runEntry(const Start &start, QStringList *lines)
{
    auto outcome = std::make_shared<Outcome>();
    auto body = [&] {
        lastOperation = start(accountOnMain(), [outcome](const QVariantMap &results) {
            std::lock_guard lock(outcome->mutex);
            outcome->done = true;
            outcome->results = results;
        });
        EXPECT_TRUE(lastOperation);
        EXPECT_TRUE(km::MainThreadWait::until(
            [&] {
                // The test occupies the main thread while it waits, so work handed to the main
                // queue runs only because it is pumped here.
                km::MainQueue::runPendingHops();
                if (whileWaiting)
                    whileWaiting();
                std::lock_guard lock(outcome->mutex);
                // Both are required: the completion block and the finished state need not come at
                // the same moment, and the tests read the operation afterwards.
                return outcome->done && lastOperation && lastOperation->isFinished();
            },
            60));
        drainMainQueue();
    };
    if (lines)
        *lines = linesLoggedBy(containerDir(), QStringLiteral("cloud-test"), body);
    else
        body();
    std::lock_guard lock(outcome->mutex);
    return outcome->results;
}

QVariantMap CloudTest::runType(const QString &type, QStringList *lines, std::shared_ptr<SyncOperationKMOnline> *made)
{
    return runEntry(
        [&](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
                SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(a, type, std::move(done)));
            // Handed out before queueing, so the caller's pointer is set even while the operation
            // runs.
            if (made)
                *made = op;
            if (op)
                km::sync::syncOperationQueue().addOperation(op);
            return op;
        },
        lines);
}

QStringList CloudTest::requestLines() const
{
    QStringList out;
    for (const HttpExchange &x : cloud->server().requests())
        out << QString::fromUtf8(x.method + ' ' + x.target);
    return out;
}

// Messages for this account's title by code. It is a multimap because several messages may share a
// code.
QMultiMap<qint64, QString> CloudTest::userMessages()
{
    QMultiMap<qint64, QString> out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const auto &m : ItemContainers::fetch(s, QStringLiteral("KMUserMessage"), true,
                                                   QStringLiteral("key1 == %@ AND key2 == %@"),
                                                   {SyncOperation::kUserMessageKey1, kTitle}))
            out.insert(m->value(u"code").toLongLong(), m->value(u"title").toString());
    });
    return out;
}

} // namespace km::test
