/*
 * Drives sync operations from test scripts and records what happens to them. make() registers a
 * factory that builds an operation around a shared copy of a Script, run() puts it on the sync
 * queue, and each step body writes to the StepTrace before it ends, holds or abandons its step.
 * Steps and the test can be on different threads, so the trace, the gates and the delegate each
 * guard their state with a mutex. The main thread polls for the end and runs queued main-thread
 * work while it waits. TearDown opens the gates and empties the queue before the store goes away.
 */
#include "SyncOperationTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMSyncAccount.h"
#include "model/KMUserMessage.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationQueue.h"

namespace km::test {

void StepTrace::add(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_lines << line;
}

QStringList StepTrace::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

// Entry is flagged before blocking, so waitUntilEntered() can see a step that is stuck here.
// Nothing closes a gate again: once it is open, later calls pass straight through, and so does a
// first call that comes after open().
void Gate::wait()
{
    std::unique_lock lock(m_mutex);
    m_entered = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_open; });
}

void Gate::open()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
}

bool Gate::waitUntilEntered(int timeoutMs)
{
    // Polls instead of waiting on m_cv. wait() gives up the mutex while it sleeps, so the check
    // can take it. The helper takes seconds: 60000 ms becomes 60.0.
    return km::MainThreadWait::until(
        [this] {
            std::lock_guard lock(m_mutex);
            return m_entered;
        },
        timeoutMs / 1000.0);
}

SyncOperation::SyncSteps ScriptedOperation::defineSyncSteps()
{
    SyncSteps out;
    for (auto it = m_script->steps.constBegin(); it != m_script->steps.constEnd(); ++it) {
        QList<SyncStep> list;
        // The step gets its own copy of the body but a plain this, so it must not be called once
        // the operation is gone.
        for (const ScriptStep &s : it.value())
            list << makeStepTimeoutIsFinal(s.name, [this, body = s.body] { body(*this); }, s.timeout, s.isFinal);
        out.insert(it.key(), list);
    }
    return out;
}

void ScriptedOperation::setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                               QVariantMap &dictionary)
{
    // The hook is optional, and calling an empty std::function would throw.
    if (m_script->accountHook)
        m_script->accountHook(account, dictionary);
}

namespace steps {

namespace {
// Writes the trace line of one pass, such as "fetch 1 +fresh". The dictionary is tested before
// "seen" is stored in it, so a later pass that still has the dictionary shows no "+fresh".
void note(ScriptedOperation &op, const QString &name)
{
    op.trace->add(QStringLiteral("%1 %2%3")
                      .arg(name)
                      .arg(op.syncStepIteration())
                      .arg(op.stepDictionary().isEmpty() ? QStringLiteral(" +fresh") : QString()));
    op.setStepDictionaryValue(QStringLiteral("seen"), true);
}
} // namespace

ScriptStep complete(const QString &name, int timeout, bool isFinal)
{
    return {name,
            [name](ScriptedOperation &op) {
                note(op, name);
                op.syncStepDidComplete();
            },
            timeout, isFinal};
}

ScriptStep report(const QString &name, const QString &domain, qint64 code, bool terminal, quint64 options,
                  const QString &text, const QString &title)
{
    return {name, [=](ScriptedOperation &op) {
                note(op, name);
                // The alert call takes the title before the text, the reverse of this function's
                // parameters. The step then completes even when the alert is terminal, which
                // leaves the consequences to the operation.
                op.logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(title, text, domain, code,
                                                                                                 terminal, options, nullptr);
                op.syncStepDidComplete();
            }};
}

ScriptStep repeat(const QString &name, int times)
{
    return {name, [=](ScriptedOperation &op) {
                note(op, name);
                // With times = 2, passes 1 and 2 ask for another pass and pass 3 does not, so the
                // step runs three times.
                if (op.syncStepIteration() <= times)
                    op.setRepeatSyncStep(true);
                op.syncStepDidComplete();
            }};
}

ScriptStep never(const QString &name, int timeout, bool isFinal)
{
    // The body returns without reporting completion, so whatever ends the step has to come from
    // outside it.
    return {name, [name](ScriptedOperation &op) { note(op, name); }, timeout, isFinal};
}

ScriptStep hold(const QString &name, std::shared_ptr<Gate> gate, int timeout)
{
    // The closure shares ownership of the gate, which therefore outlives the test's own pointer.
    // Take the gate from the fixture's gate(), because TearDown opens only those.
    return {name,
            [name, gate](ScriptedOperation &op) {
                note(op, name);
                gate->wait();
                op.syncStepDidComplete();
            },
            timeout};
}

ScriptStep fromAnotherThread(const QString &name)
{
    return {name, [name](ScriptedOperation &op) {
                note(op, name);
                // The shared pointer is taken on the step's thread and keeps the operation alive
                // until the detached call returns. The reference op alone would not.
                std::thread([keep = op.shared()] { keep->syncStepDidComplete(); }).detach();
            }};
}

} // namespace steps

void RecordingDelegate::syncOperationDidCompleteWithResults(const QVariantMap &results)
{
    std::lock_guard lock(m_mutex);
    m_results << results;
    m_thread = std::this_thread::get_id();
}

int RecordingDelegate::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_results.size());
}

QVariantMap RecordingDelegate::last() const
{
    std::lock_guard lock(m_mutex);
    // QList::last() must not be called on an empty list, so an empty map stands for "no result
    // yet".
    return m_results.isEmpty() ? QVariantMap() : m_results.last();
}

std::thread::id RecordingDelegate::thread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread;
}

void SyncOperationTest::SetUp()
{
    StoreTest::SetUp();
    store();
    // The delay and the error counter are static and outlive a test, so TearDown sets them again.
    SyncOperation::setEndSignalDelayForTesting(0);
    SyncOperation::setNetworkErrorCounterForTesting(0);
    account = makeAccount(kTestEntity, kAccountTitle);
}

void SyncOperationTest::TearDown()
{
    // Must come first: an operation still held at a gate would keep the queue from emptying, and
    // the wait below would time out.
    for (const auto &g : gates)
        g->open();
    waitForSyncQueue();
    SyncOperation::unregisterAllOperationClassesForTesting();
    SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
    SyncOperation::setNetworkErrorCounterForTesting(0);
    StoreTest::TearDown();
}

km::ostore::ObjectID SyncOperationTest::makeAccount(const QString &entity, const QString &title,
                                                    const QVariantMap &values)
{
    KMCalCalendarStore *s = store();
    auto *a = dynamic_cast<KMSyncAccount *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, entity));
    EXPECT_TRUE(a) << entity.toStdString();
    if (!a)
        return {};
    a->setValue(u"title", title);
    // Applied after the title, so a "title" among the values replaces it.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        a->setValue(it.key(), it.value());
    const km::Error error = s->saveChanges();
    EXPECT_FALSE(error) << error.toString().toStdString();
    return a->objectID();
}

// A null ID stands for the fixture's own account. The result is null when the object is not a
// KMSyncAccount.
KMSyncAccount *SyncOperationTest::accountOnMain(const km::ostore::ObjectID &id)
{
    return dynamic_cast<KMSyncAccount *>(store()->objectWithID(id.isNull() ? account : id));
}

// Reads inside the store's block and copies the value out, so no object leaves the block. An
// unknown object gives an invalid QVariant.
QVariant SyncOperationTest::accountValue(const QString &key, const km::ostore::ObjectID &id)
{
    QVariant out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        if (km::ostore::ManagedObject *a = s->objectWithID(id.isNull() ? account : id))
            out = a->value(key);
    });
    return out;
}

std::shared_ptr<ScriptedOperation> SyncOperationTest::make(const QString &type, const Script &script,
                                                           const km::ostore::ObjectID &id)
{
    // The factory owns the script copy and a share of the trace. It does not capture the fixture,
    // so the caller's Script may be a temporary.
    auto shared = std::make_shared<const Script>(script);
    auto t = trace;
    auto factory = [shared, t](KMSyncAccount *a, std::weak_ptr<SyncOperationDelegate> d, const QString &opType) {
        return std::shared_ptr<SyncOperation>(
            SyncOperation::initWithAccountDelegateOperationType<ScriptedOperation>(a, std::move(d), opType, shared, t));
    };
    SyncOperation::registerOperationClassForAccountEntity(kTestEntity, factory);
    SyncOperation::registerOperationClassForAccountEntity(QStringLiteral("KMSyncAccountCloud"), factory);
    auto op = SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(id), delegate, type);
    // The cast is unchecked and relies on the factory above, so the account must be of one of the
    // two entities registered here.
    return std::static_pointer_cast<ScriptedOperation>(op);
}

bool SyncOperationTest::waitForEnd(const std::shared_ptr<ScriptedOperation> &op, int timeoutMs)
{
    const bool ended = km::MainThreadWait::until(
        [&] {
            // The waiting thread has to run the main-queue work itself, or an operation that needs
            // such work could not finish.
            km::MainQueue::runPendingHops();
            return op->isFinished();
        },
        timeoutMs / 1000.0);
    // Lets main-queue work that is still pending run before the caller looks at the delegate.
    drainMainQueue();
    return ended;
}

QVariantMap SyncOperationTest::run(const std::shared_ptr<ScriptedOperation> &op)
{
    EXPECT_TRUE(op);
    if (!op)
        return {};
    // The delegate is shared by the operations of a test, so the check is for exactly one more
    // call, not for a total.
    const int before = delegate->count();
    km::sync::syncOperationQueue().addOperation(op);
    EXPECT_TRUE(waitForEnd(op));
    EXPECT_EQ(delegate->count(), before + 1);
    return op->syncResults();
}

void SyncOperationTest::waitForSyncQueue()
{
    EXPECT_TRUE(km::MainThreadWait::until(
        [] {
            km::MainQueue::runPendingHops();
            return km::sync::syncOperationQueue().operationCount() == 0;
        },
        30));
    drainMainQueue();
}

QMultiMap<qint64, QString> SyncOperationTest::userMessages(const QString &title)
{
    // A multimap keeps several messages with the same code apart, so a test can notice duplicates.
    QMultiMap<qint64, QString> out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const auto &m : ItemContainers::fetch(s, QStringLiteral("KMUserMessage"), true,
                                                   QStringLiteral("key1 == %@ AND key2 == %@"),
                                                   {SyncOperation::kUserMessageKey1, title}))
            out.insert(m->value(u"code").toLongLong(), m->value(u"title").toString());
    });
    return out;
}

void SyncOperationTest::seedUserMessage(const QString &title, qint64 code)
{
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // Uses the key and title that userMessages() searches by. The word "old" tells a seeded
        // message from one logged by a later run.
        KMUserMessage::logMessage(SyncOperation::kUserMessageKey1, title, QStringLiteral("old"), QStringLiteral("old"),
                                  code, 0, s);
        EXPECT_FALSE(s->saveChangesWaitingUntilMergeComplete());
    });
}

} // namespace km::test
