/*
 * Makes sync operations for accounts and keeps the state an operation carries: its steps, a
 * snapshot of the account, results, errors and delegate. A factory is picked by the account's
 * entity, and the set-up copies the account's values into a dictionary, so later code works from
 * that copy and the object ID instead of a managed object. The fields are read and written under
 * m_lock, as steps and callbacks may run on different threads. Store work passes through
 * performBlock or performBlockAndWait, which turn it away once the operation has ended or been
 * cancelled and make the store ignore the operation's own account before each block.
 */
#include "sync/SyncOperation.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/base/OperationQueue.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"
#include "sync/SyncTimer.h"

#include <QHash>
#include <QUrl>

namespace {

std::mutex g_registryMutex;
// Built at first use, so a factory can be registered while other static objects are still being
// initialised. The reference may be used only with g_registryMutex held.
QHash<QString, SyncOperation::Factory> &registry()
{
    static QHash<QString, SyncOperation::Factory> factories;
    return factories;
}

SyncOperation::Factory factoryFor(const KMSyncAccount *account)
{
    if (!account)
        return {};
    std::lock_guard lock(g_registryMutex);
    // Climbs from the account's own entity to its parents, so the nearest registration wins: a
    // factory registered for a parent entity also serves a child entity that has none. A copy is
    // returned, which lets the caller run the factory without holding the registry lock.
    for (const km::ostore::EntityDesc *e = account->entity(); e; e = e->superEntity())
        if (auto it = registry().constFind(e->name()); it != registry().constEnd())
            return *it;
    return {};
}

// An account as log lines name it: its class and title, never its credentials.
QString describeAccount(const KMSyncAccount *account)
{
    if (!account)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1: %2>").arg(account->entity() ? account->entity()->name() : QStringLiteral("?"),
                                          account->value(u"title").toString());
}

void logCreationFailure(const QString &line)
{
    KM_LOG_ERROR(line);
    KM_LOG_ERROR(QStringLiteral("createSyncOperationWithAccount: is returning nil!"));
}

} // namespace

// ---- factory ----

void SyncOperation::registerOperationClassForAccountEntity(const QString &entity, Factory factory)
{
    // Registering an entity again replaces its factory, and an empty factory removes the entry.
    std::lock_guard lock(g_registryMutex);
    if (factory)
        registry().insert(entity, std::move(factory));
    else
        registry().remove(entity);
}

bool SyncOperation::hasOperationClassForAccount(const KMSyncAccount *account) { return bool(factoryFor(account)); }

void SyncOperation::unregisterAllOperationClassesForTesting()
{
    std::lock_guard lock(g_registryMutex);
    registry().clear();
}

std::shared_ptr<SyncOperation>
SyncOperation::createSyncOperationWithAccountDelegateOperationType(KMSyncAccount *account,
                                                                   std::weak_ptr<SyncOperationDelegate> delegate,
                                                                   const QString &operationType)
{
    // A null account gives an empty factory and leaves through the branch below, so account can be
    // used without a check after it.
    const Factory factory = factoryFor(account);
    if (!factory) {
        logCreationFailure(QStringLiteral("[SyncOperation createSyncOperationWithAccount:]  Cannot create %1 sync "
                                          "operation with unknown account type: %2")
                               .arg(operationType, describeAccount(account)));
        return {};
    }
    // The type is settled before the factory runs, so a cloud account asked for kUploadOnly gets
    // an operation that is set up, named and reported as kFullTwoWay.
    QString type = operationType;
    // The cloud service has no upload-only sync.
    if (account->isKindOfEntity(u"KMSyncAccountCloud") && type == kUploadOnly)
        type = kFullTwoWay;
    std::shared_ptr<SyncOperation> op = factory(account, std::move(delegate), type);
    if (!op)
        logCreationFailure(QStringLiteral("[SyncOperation createSyncOperationWithAccount:]  The %1 sync operation "
                                          "of account %2 could not be made")
                               .arg(type, describeAccount(account)));
    return op;
}

// The operation is not queued here. The block is in place before the caller gets the operation and
// can start it.
std::shared_ptr<SyncOperation>
SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(KMSyncAccount *account,
                                                                          const QString &operationType,
                                                                          CompletionBlock completionBlock)
{
    auto op = createSyncOperationWithAccountDelegateOperationType(account, {}, operationType);
    if (op)
        op->becomeOwnDelegateWithCompletionBlock(std::move(completionBlock));
    return op;
}

std::shared_ptr<SyncOperation> SyncOperation::createAndQueueSyncOperationOnQueueAccountDelegateOperationType(
    km::OperationQueue &queue, KMSyncAccount *account, std::weak_ptr<SyncOperationDelegate> delegate,
    const QString &operationType)
{
    // Queued last, with its delegate already set, because the queue may start the operation at
    // once; it may be running by the time the caller receives it. When creation fails, nothing is
    // queued and null is returned.
    auto op = createSyncOperationWithAccountDelegateOperationType(account, std::move(delegate), operationType);
    if (op)
        queue.addOperation(op);
    return op;
}

std::shared_ptr<SyncOperation>
SyncOperation::createAndQueueSyncOperationWithAccountDelegateOperationType(KMSyncAccount *account,
                                                                           std::weak_ptr<SyncOperationDelegate> delegate,
                                                                           const QString &operationType)
{
    return createAndQueueSyncOperationOnQueueAccountDelegateOperationType(km::sync::syncOperationQueue(), account,
                                                                          std::move(delegate), operationType);
}

// ---- set-up ----

SyncOperation::SyncOperation() = default;

// The timer is moved out under the lock and invalidated after it is released, so invalidate does
// not run with m_lock held.
SyncOperation::~SyncOperation()
{
    std::shared_ptr<SyncTimer> timer;
    {
        std::lock_guard lock(m_lock);
        timer = std::move(m_watchdogTimer);
    }
    if (timer)
        timer->invalidate();
    // Each observer is taken off the shared centre, which outlives this operation and could
    // otherwise still call into it.
    for (km::NotificationCenter::Token token : m_observers)
        km::NotificationCenter::defaultCenter().removeObserver(token);
}

// Everything down to the name is filled in under one lock, so no other thread sees a half-set
// operation. That includes the calls to syncAccountAsDictionary and defineSyncSteps: an override
// of either hook must not wait for a thread that needs m_lock. It reads the account directly, so
// it belongs on the thread of the account's context.
void SyncOperation::_setupWithAccountOperationType(KMSyncAccount *account, const QString &operationType)
{
    std::lock_guard lock(m_lock);
    m_syncOperationType = operationType;
    // Any type other than these two counts as no actual sync.
    m_actualSync = operationType == kFullTwoWay || operationType == kUploadOnly;
    m_syncStepNumber = 0;
    m_syncStepIteration = 1;
    m_syncAccountClass = account && account->entity() ? account->entity()->name() : QString();
    m_syncAccountDictionary = syncAccountAsDictionary(account);
    // The dictionary comes before the steps, and the operation's name further down takes its title
    // from it.
    m_syncSteps = defineSyncSteps();
    // Replaces the whole map, so results from an earlier set-up do not linger.
    m_syncResults = {{kSyncOperationTypeKey, operationType}};
    setName(QStringLiteral("%1 %2").arg(operationType, m_syncAccountDictionary.value(QStringLiteral("title")).toString()));
}

// Only a flag is set, since a strong pointer to itself would keep the operation alive for good. A
// block that holds a strong pointer to this operation has that same effect for as long as it is
// stored.
void SyncOperation::becomeOwnDelegateWithCompletionBlock(CompletionBlock block)
{
    std::lock_guard lock(m_lock);
    m_ownDelegate = true;
    m_delegate.reset();
    m_syncCompletionBlock = std::move(block);
}

// The result holds the password and the keychain key, so it must not be logged whole;
// secureSyncAccountDictionary gives the reduced form. Without an account it is empty.
QVariantMap SyncOperation::syncAccountAsDictionary(KMSyncAccount *account)
{
    QVariantMap dictionary;
    if (!account || !account->entity())
        return dictionary;
    for (const km::ostore::AttributeDesc *attribute : account->entity()->attributes()) {
        const QVariant v = account->value(attribute->name);
        // Unset attributes are left out, so a missing key means "no value" to readers such as
        // lastFullSyncDate.
        if (v.isValid() && !v.isNull())
            dictionary.insert(attribute->name, v);
    }
    dictionary.insert(QStringLiteral("objectID"), QVariant::fromValue(account->objectID()));
    // User name and password come from the account's accessors and replace attributes of the same
    // name; an empty one leaves the dictionary as it was.
    if (const QString username = account->username(); !username.isEmpty())
        dictionary.insert(QStringLiteral("username"), username);
    if (const QString password = account->password(); !password.isEmpty())
        dictionary.insert(QStringLiteral("password"), password);
    if (account->value(u"firstTimeSync").toBool())
        dictionary.insert(QStringLiteral("firstTimeSync"), true);
    dictionary.insert(QStringLiteral("keychainKey"), account->oauthKeychainKey());
    // Called last, so a service can add its own entries or replace the ones above.
    setAccountSpecificDataForAccountOnSyncAccountDictionary(account, dictionary);
    return dictionary;
}

// The base class adds nothing; operations of a particular service put their extra values in here.
void SyncOperation::setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *, QVariantMap &) {}

// Both sync types are present with empty lists, so the base class has no steps of its own.
SyncOperation::SyncSteps SyncOperation::defineSyncSteps() { return {{kFullTwoWay, {}}, {kUploadOnly, {}}}; }

SyncOperation::SyncStep SyncOperation::makeStep(const QString &name, std::function<void()> invocation)
{
    return makeStepTimeoutIsFinal(name, std::move(invocation), kDefaultStepTimeout, false);
}

SyncOperation::SyncStep SyncOperation::makeStepTimeoutIsFinal(const QString &name, std::function<void()> invocation,
                                                              int timeout, bool isFinal)
{
    return makeStepWithInvocationTimeoutIsFinal(name, std::move(invocation), timeout, isFinal);
}

SyncOperation::SyncStep SyncOperation::makeStepWithInvocationTimeoutIsFinal(const QString &name,
                                                                            std::function<void()> invocation,
                                                                            int timeout, bool isFinal)
{
    // A timeout of 0 or less becomes the default, so no step can be made without a time limit this
    // way.
    return SyncStep{name, std::move(invocation), timeout <= 0 ? kDefaultStepTimeout : timeout, isFinal};
}

// ---- fields ----

km::SerialQueue &SyncOperation::syncQueue()
{
    // The queue is made on first use. call_once keeps two threads from creating it twice and does
    // not involve m_lock.
    std::call_once(m_syncQueueOnce,
                   [this] { m_syncQueue = std::make_unique<km::SerialQueue>(QStringLiteral("com.larvickworks.almander.syncqueue")); });
    return *m_syncQueue;
}

QString SyncOperation::syncOperationType() const
{
    std::lock_guard lock(m_lock);
    return m_syncOperationType;
}

bool SyncOperation::syncOperationPerformsActualSync() const
{
    std::lock_guard lock(m_lock);
    return m_actualSync;
}

bool SyncOperation::showErrorMoreInfo() const
{
    std::lock_guard lock(m_lock);
    return m_showErrorMoreInfo;
}

void SyncOperation::setShowErrorMoreInfo(bool on)
{
    std::lock_guard lock(m_lock);
    m_showErrorMoreInfo = on;
}

bool SyncOperation::repeatSyncStep() const
{
    std::lock_guard lock(m_lock);
    return m_repeatSyncStep;
}

void SyncOperation::setRepeatSyncStep(bool repeat)
{
    std::lock_guard lock(m_lock);
    m_repeatSyncStep = repeat;
}

int SyncOperation::syncStepNumber() const
{
    std::lock_guard lock(m_lock);
    return m_syncStepNumber;
}

int SyncOperation::syncStepIteration() const
{
    std::lock_guard lock(m_lock);
    return m_syncStepIteration;
}

// Like the other map getters this returns a copy: it can be walked without the lock, but changing
// it does not reach the operation.
QVariantMap SyncOperation::stepDictionary() const
{
    std::lock_guard lock(m_lock);
    return m_stepDictionary;
}

void SyncOperation::setStepDictionaryValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_lock);
    m_stepDictionary.insert(key, value);
}

QVariantMap SyncOperation::syncAccountDictionary() const
{
    std::lock_guard lock(m_lock);
    return m_syncAccountDictionary;
}

QVariant SyncOperation::syncAccountValue(const QString &key) const
{
    std::lock_guard lock(m_lock);
    return m_syncAccountDictionary.value(key);
}

// Changes the operation's copy; the account's row in the store is not touched.
void SyncOperation::setSyncAccountValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_lock);
    m_syncAccountDictionary.insert(key, value);
}

// A list of allowed keys rather than forbidden ones: the password, user name and keychain key stay
// out, and so does any entry added later until it is named here.
QVariantMap SyncOperation::secureSyncAccountDictionary() const
{
    std::lock_guard lock(m_lock);
    QVariantMap out;
    if (m_syncAccountDictionary.isEmpty())
        return out;
    out.insert(QStringLiteral("class"), m_syncAccountClass);
    for (const char *key : {"title", "objectID", "enabled", "firstTimeSync", "lastFullSyncDate"})
        if (auto it = m_syncAccountDictionary.constFind(QLatin1String(key)); it != m_syncAccountDictionary.constEnd())
            out.insert(it.key(), it.value());
    // Of the state maps only the keys go out. A map {"a": "x", "b": "y"} becomes the list a, b,
    // without the stored states.
    for (const char *key : {"serverState", "serverDateStates", "clientDateStates"})
        if (auto it = m_syncAccountDictionary.constFind(QLatin1String(key)); it != m_syncAccountDictionary.constEnd())
            out.insert(it.key(), QStringList(it.value().toMap().keys()));
    return out;
}

QString SyncOperation::syncAccountClass() const
{
    std::lock_guard lock(m_lock);
    return m_syncAccountClass;
}

km::ostore::ObjectID SyncOperation::syncAccountObjectID() const
{
    // With no account in the dictionary this is a default-constructed ID, which the callers below
    // catch with isNull.
    return syncAccountValue(QStringLiteral("objectID")).value<km::ostore::ObjectID>();
}

std::optional<km::Date> SyncOperation::lastFullSyncDate() const
{
    const QVariant v = syncAccountValue(QStringLiteral("lastFullSyncDate"));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.value<km::Date>();
}

void SyncOperation::setLastFullSyncDate(const km::Date &date)
{
    setSyncAccountValue(QStringLiteral("lastFullSyncDate"), QVariant::fromValue(date));
}

km::Error SyncOperation::syncError() const
{
    std::lock_guard lock(m_lock);
    return m_syncError;
}

QVariantMap SyncOperation::syncResults() const
{
    std::lock_guard lock(m_lock);
    return m_syncResults;
}

void SyncOperation::setSyncResultValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_lock);
    m_syncResults.insert(key, value);
}

QList<qint64> SyncOperation::syncErrorsToClearOnSuccessfulSync() const
{
    std::lock_guard lock(m_lock);
    return m_syncErrorsToClear;
}

void SyncOperation::addSyncErrorToClearOnSuccessfulSync(qint64 code)
{
    std::lock_guard lock(m_lock);
    // A code is kept once, however often it is reported.
    if (!m_syncErrorsToClear.contains(code))
        m_syncErrorsToClear.append(code);
}

QVariantList SyncOperation::syncErrorSummary() const
{
    std::lock_guard lock(m_lock);
    return m_syncErrorSummary;
}

// Gives a strong pointer, so the delegate stays alive while the caller uses it, or null when an
// outside delegate has gone. For an operation that is its own delegate, the operation must be
// owned by a shared_ptr, or shared_from_this throws. The cast is needed because a const method
// gets a pointer to const.
std::shared_ptr<SyncOperationDelegate> SyncOperation::delegate() const
{
    std::lock_guard lock(m_lock);
    if (m_ownDelegate)
        return std::const_pointer_cast<SyncOperation>(
            std::static_pointer_cast<const SyncOperation>(shared_from_this()));
    return m_delegate.lock();
}

// Ends the own-delegate mode. A completion block set earlier stays stored, but delegate() no
// longer leads to this operation.
void SyncOperation::setDelegate(std::weak_ptr<SyncOperationDelegate> delegate)
{
    std::lock_guard lock(m_lock);
    m_ownDelegate = false;
    m_delegate = std::move(delegate);
}

void SyncOperation::setSyncCompletionBlock(CompletionBlock block)
{
    std::lock_guard lock(m_lock);
    m_syncCompletionBlock = std::move(block);
}

// Reached when the operation is its own delegate. The block is copied under the lock and called
// after it is released, so it can use the getters or set another block without blocking on m_lock.
void SyncOperation::syncOperationDidCompleteWithResults(const QVariantMap &results)
{
    CompletionBlock block;
    {
        std::lock_guard lock(m_lock);
        block = m_syncCompletionBlock;
    }
    if (block)
        block(results);
}

// ---- store access ----

bool SyncOperation::refusesStoreAccess() const
{
    std::lock_guard lock(m_lock);
    return m_ended || isCancelled();
}

void SyncOperation::performBlockAndWait(const StoreBlock &block) { runInStore(block, false); }

// Returns without waiting. With no default store, or an empty block, nothing is queued and the
// caller is not told.
void SyncOperation::performBlock(StoreBlock block)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || !block)
        return;
    // The queued block holds the operation, which therefore lives until its turn has come.
    auto keep = self();
    auto run = std::make_shared<StoreBlock>(std::move(block));
    store->performBlock([keep, run](KMCalCalendarStore *s) {
        // Tested when the block's turn comes, not when it is posted: an operation cancelled in
        // between has its waiting blocks dropped with a warning.
        if (keep->refusesStoreAccess()) {
            KM_LOG_WARN(QStringLiteral("[SyncOperation performBlock:]  %1 is cancelled or finished: its store "
                                       "block is not run")
                            .arg(keep->name()));
            return;
        }
        // Done before every block because the ignore list belongs to the store, and other work may
        // have set its own list since the last block.
        keep->initializeStoreForSync(s);
        (*run)(s);
    });
}

// With evenWhenEnded true, both refusal checks pass, so the block runs even for an ended or
// cancelled operation. A refused block is logged but not reported to the caller, who must not
// count on what the block was to fill in.
void SyncOperation::runInStore(const StoreBlock &block, bool evenWhenEnded)
{
    if (!block)
        return;
    auto refused = [this, evenWhenEnded] {
        if (evenWhenEnded || !refusesStoreAccess())
            return false;
        KM_LOG_WARN(QStringLiteral("[SyncOperation performBlockAndWait:]  %1 is cancelled or finished: its store "
                                   "block is not run")
                        .arg(name()));
        return true;
    };
    // Asked first on the calling thread, so an operation that has already ended does not wait for
    // the store.
    if (refused())
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    // Capturing by reference is sound because this call does not return before the block is done.
    store->performBlockAndWait([&](KMCalCalendarStore *s) {
        // Checked again on the store's queue: the operation may have ended while the block waited.
        if (refused())
            return;
        initializeStoreForSync(s);
        block(s);
    });
}

// Replaces the store's whole list. When the account's ID is null or still temporary the list
// becomes empty, which also clears an account left there by an earlier operation.
void SyncOperation::initializeStoreForSync(KMCalCalendarStore *store)
{
    if (!store)
        return;
    // The ID is enough: the account's row is not read for it (a gone account matches nothing).
    QSet<km::ostore::ObjectID> ignored;
    if (const km::ostore::ObjectID id = syncAccountObjectID(); !id.isNull() && !id.isTemporary())
        ignored.insert(id);
    store->setSyncAccountsToIgnoreObjectIds(std::move(ignored));
}

// Values that cannot be turned into a string are left out. The map is sorted by key, so error
// "denied" and code 401 give {code = 401; error = denied}.
QString SyncOperation::describeUserInfo(const QVariantMap &info)
{
    QStringList parts;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it)
        if (it.value().canConvert<QString>())
            parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

// An empty URI, or one that yields no object ID, gives null. The store itself is not checked and
// must not be null.
km::ostore::ManagedObject *SyncOperation::objectForURI(KMCalCalendarStore *store, const QString &uri)
{
    if (uri.isEmpty())
        return nullptr;
    const km::ostore::ObjectID id = KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri));
    return id.isNull() ? nullptr : store->objectWithID(id);
}

// Looked up afresh at each call, so the object belongs to the given store and is to be used on its
// thread. Null also covers an ID whose object is not a KMSyncAccount.
KMSyncAccount *SyncOperation::syncAccountWithStore(KMCalCalendarStore *store) const
{
    const km::ostore::ObjectID id = syncAccountObjectID();
    if (!store || id.isNull())
        return nullptr;
    return dynamic_cast<KMSyncAccount *>(store->objectWithID(id));
}

// Built from the stored ID alone, so it works without a store; with no account the URL is empty.
QUrl SyncOperation::accountObjectURI() const
{
    const km::ostore::ObjectID id = syncAccountObjectID();
    return id.isNull() ? QUrl() : id.uriRepresentation();
}
