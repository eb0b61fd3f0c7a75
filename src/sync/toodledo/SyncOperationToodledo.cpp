// The Toodledo operation: set-up, step lists, state, entry points and the transformer's host.
#include "sync/toodledo/SyncOperationToodledo.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"
#include "sync/oauth/OAuth2Auth.h"

#include <QJsonValue>
#include <QUuid>

using km::oauth::OAuth2Auth;

namespace {

// Set once registerServices() has handed over the factory and never cleared again. It is atomic so
// that isRegistered() can be asked from another thread without a lock.
std::atomic<bool> g_registered{false};

} // namespace

// The marker carries a fresh UUID, so it can match neither a numeric service id nor the marker of
// another run. It stays the same for the life of the operation, and pendingParentMarker() hands it
// to the transformer.
SyncOperationToodledo::SyncOperationToodledo()
    : m_pendingParentMarker(QStringLiteral("pending-parent-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SyncOperationToodledo::~SyncOperationToodledo()
{
    // The authorisation is shared and may outlive this operation, so the callback set in
    // setOAuthController() is taken off here.
    if (const auto auth = oAuthController())
        auth->setDelegate(nullptr);
}

void SyncOperationToodledo::registerServices()
{
    SyncOperation::registerOperationClassForAccountEntity(
        kAccountEntity, [](KMSyncAccount *account, std::weak_ptr<SyncOperationDelegate> delegate, const QString &type) {
            // The object is made first and finished afterwards: finishSetUp() reaches weakSelf(),
            // and shared_from_this() works only once a shared_ptr owns the object, which is not
            // yet so inside the constructor.
            auto op = initWithAccountDelegateOperationType<SyncOperationToodledo>(account, std::move(delegate), type);
            op->finishSetUp(account);
            return std::shared_ptr<SyncOperation>(op);
        });
    g_registered = true;
}

bool SyncOperationToodledo::isRegistered() { return g_registered.load(); }

std::weak_ptr<SyncOperationToodledo> SyncOperationToodledo::weakSelf()
{
    // Completions hold this weak pointer and lock it when the reply arrives, so a pending request
    // does not keep the operation alive.
    return std::static_pointer_cast<SyncOperationToodledo>(shared_from_this());
}

// ---- set-up ----

void SyncOperationToodledo::setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                                  QVariantMap &dictionary)
{
    // The map is inserted even when the account has none stored. An empty map has no stamps, so
    // stampChanged() is true for every key and the first sync fetches everything.
    QVariantMap state;
    if (account) {
        const QVariant stored = account->value(kServerStateKey);
        if (stored.canConvert<QVariantMap>())
            state = stored.toMap();
    }
    dictionary.insert(kServerStateKey, state);
}

// What the base's set-up leaves: the code cleared after a successful sync, the alert style and
// the keyring's authorisation.
void SyncOperationToodledo::finishSetUp(KMSyncAccount *account)
{
    addSyncErrorToClearOnSuccessfulSync(kClearedOnSuccessError);
    m_alertPresentationStyle = 1;
    if (!account || account->entity()->name() != kAccountEntity)
        return;
    const QString keychainKey = syncAccountValue(QStringLiteral("keychainKey")).toString();
    // An account without a keychain key gets a null authorisation. That only leads to the warning
    // below; the operation is still made.
    std::shared_ptr<OAuth2Auth> auth =
        keychainKey.isEmpty() ? nullptr : OAuth2Auth::authorizationFromKeychainForName(keychainKey);
    setOAuthController(auth, true);
    if (!auth || !auth->canAuthorize())
        KM_LOG_WARN(QStringLiteral("Initializing SyncOperationToodledo, but oauth is not authorized."));
}

std::shared_ptr<OAuth2Auth> SyncOperationToodledo::oAuthController() const
{
    // The caller gets its own shared_ptr, which stays valid if setOAuthController() replaces the
    // member a moment later.
    std::lock_guard lock(m_mutex);
    return m_oAuthController;
}

void SyncOperationToodledo::setOAuthController(std::shared_ptr<OAuth2Auth> auth, bool becomeDelegate)
{
    {
        // The lock ends before setDelegate() is called. didChangeState() takes the same mutex
        // through oAuthController(), and std::mutex is not recursive, so a callback made under the
        // lock would deadlock.
        std::lock_guard lock(m_mutex);
        m_oAuthController = auth;
    }
    if (auth && becomeDelegate) {
        // The operation owns the authorisation, and the authorisation keeps this callback. A
        // strong pointer in the callback would close a cycle, and neither would ever be freed.
        std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
        auth->setDelegate([weak](OAuth2Auth &) {
            if (auto op = weak.lock())
                op->didChangeState();
        });
    }
}

void SyncOperationToodledo::didChangeState()
{
    const std::shared_ptr<OAuth2Auth> auth = oAuthController();
    const QString keychainKey = syncAccountValue(QStringLiteral("keychainKey")).toString();
    // Without a key name there is no keyring item to write or remove.
    if (!auth || keychainKey.isEmpty())
        return;
    if (auth->canAuthorize()) {
        if (!auth->saveToKeychainForName(keychainKey))
            KM_LOG_ERROR(QStringLiteral("[SyncOperationToodledo didChangeState:]  The authorisation could not be saved"));
    } else {
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo didChangeState:]  The authorisation can no longer "
                                   "authorise; its keyring item is removed"));
        OAuth2Auth::removeFromKeychainForName(keychainKey);
    }
}

SyncOperation::SyncSteps SyncOperationToodledo::defineSyncSteps()
{
    using S = SyncOperationToodledo;
    const SyncStep reset = makeStep(QStringLiteral("resetPendingObjects"), &S::resetPendingObjects);
    // This step comes before the others that talk to the service because stampChanged() and
    // copyStamp() work from the account information it reads.
    const SyncStep accountInfo = makeStep(QStringLiteral("fetchAccountInfoFromToodledo"), &S::fetchAccountInfoFromToodledo);
    // In the full sync these run before the fetches. processContainerList() deletes each local
    // folder or context whose id is not in the service's list, so one made here has to be sent,
    // and get its id, before that list is read.
    const QList<SyncStep> containerSends = {
        makeStep(QStringLiteral("sendFoldersToToodledo"), &S::sendFoldersToToodledo),
        makeStep(QStringLiteral("sendDeletedFoldersToToodledo"), &S::sendDeletedFoldersToToodledo),
        makeStep(QStringLiteral("sendContextsToToodledo"), &S::sendContextsToToodledo),
        makeStep(QStringLiteral("sendDeletedContextsToToodledo"), &S::sendDeletedContextsToToodledo)};
    // Folders and contexts come before tasks, so that the records a task names by id are already
    // there when its page is processed.
    const QList<SyncStep> fetches = {
        makeStep(QStringLiteral("fetchFoldersFromToodledo"), &S::fetchFoldersFromToodledo),
        makeStep(QStringLiteral("fetchContextsFromToodledo"), &S::fetchContextsFromToodledo),
        makeStep(QStringLiteral("fetchTasksFromToodledo"), &S::fetchTasksFromToodledo),
        makeStep(QStringLiteral("fetchDeletedTasksFromToodledo"), &S::fetchDeletedTasksFromToodledo),
        makeStep(QStringLiteral("fetchNotesFromToodledo"), &S::fetchNotesFromToodledo),
        makeStep(QStringLiteral("fetchDeletedNotesFromToodledo"), &S::fetchDeletedNotesFromToodledo)};
    const QList<SyncStep> itemSends = {
        makeStep(QStringLiteral("sendTasksToToodledo"), &S::sendTasksToToodledo),
        makeStep(QStringLiteral("sendDeletedTasksToToodledo"), &S::sendDeletedTasksToToodledo),
        makeStep(QStringLiteral("sendNotesToToodledo"), &S::sendNotesToToodledo),
        makeStep(QStringLiteral("sendDeletedNotesToToodledo"), &S::sendDeletedNotesToToodledo)};

    SyncSteps steps;
    QList<SyncStep> full{reset, accountInfo};
    full << containerSends << fetches << itemSends;
    full << makeStep(QStringLiteral("stopSyncingNotes"), &S::stopSyncingNotes)
         << makeStep(QStringLiteral("fullSyncCompletion"), &S::fullSyncCompletion);
    steps.insert(kFullTwoWay, full);
    // No fetch runs in an upload, so the stamps that the fetch steps store do not move on and the
    // next full sync still sees the service's changes.
    QList<SyncStep> upload{reset, accountInfo};
    upload << containerSends << itemSends;
    steps.insert(kUploadOnly, upload);
    steps.insert(kFetchAccountInfo, {accountInfo});
    return steps;
}

// ---- entry points ----

std::shared_ptr<SyncOperationToodledo> SyncOperationToodledo::fetchAccountInfoWithAccountAuthUserInteractiveCompletionBlock(
    KMSyncAccount *account, std::shared_ptr<OAuth2Auth> auth, bool userInteractive, CompletionBlock completionBlock)
{
    // The completion block is not called in this case; the null result is the only sign.
    if (!account)
        return nullptr;
    auto op = initWithAccountOperationTypeCompletionBlock<SyncOperationToodledo>(account, kFetchAccountInfo,
                                                                                std::move(completionBlock));
    // This loads the keyring's authorisation and sets the alert style to 1, so both replacements
    // below have to come after it.
    op->finishSetUp(account);
    // The caller's authorisation replaces the keyring's; its changes are the caller's to keep.
    if (const auto previous = op->oAuthController())
        previous->setDelegate(nullptr);
    op->setOAuthController(std::move(auth), false);
    if (userInteractive)
        op->setAlertPresentationStyle(2);
    // Queued last, since the operation may start on another thread as soon as it is in the queue.
    km::sync::syncOperationQueue().addOperation(op);
    return op;
}

// ---- state ----

QVariantMap SyncOperationToodledo::serverState() const { return syncAccountValue(kServerStateKey).toMap(); }

// Replaces the whole map in the snapshot, so callers read serverState(), change their copy and set
// it back. The account itself changes only in saveServerStateToAccount().
void SyncOperationToodledo::setServerState(const QVariantMap &state) { setSyncAccountValue(kServerStateKey, state); }

QJsonObject SyncOperationToodledo::accountInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_accountInfo;
}

void SyncOperationToodledo::setAccountInfo(const QJsonObject &info)
{
    std::lock_guard lock(m_mutex);
    m_accountInfo = info;
}

bool SyncOperationToodledo::sameJsonValue(const QVariant &a, const QVariant &b)
{
    // Two missing or null values do not count as equal. In doubt the answer is "different", which
    // costs a fetch instead of skipping one.
    if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull())
        return false;
    const QJsonValue x = QJsonValue::fromVariant(a);
    const QJsonValue y = QJsonValue::fromVariant(b);
    // 1281457337 and 1281457337.0 are one stamp, whichever way the account stored it.
    if (x.isDouble() && y.isDouble())
        return x.toDouble() == y.toDouble();
    // A number and its text differ here: 5 and "5" are not the same value.
    return x == y;
}

bool SyncOperationToodledo::stampChanged(const QString &key) const
{
    const QJsonObject info = accountInfo();
    const QVariantMap state = serverState();
    // A key missing on either side counts as changed. With both present, 1281457400 from the
    // service against a stored 1281457337 also gives true, and the step fetches.
    if (!info.contains(key) || !state.contains(key))
        return true;
    return !sameJsonValue(info.value(key).toVariant(), state.value(key));
}

bool SyncOperationToodledo::syncNotes() const { return syncAccountValue(QStringLiteral("syncNotes")).toBool(); }

int SyncOperationToodledo::subscriptionLevel() const
{
    const QJsonObject info = accountInfo();
    // -1 means that the level is unknown, either because the account information has not been read
    // or because "pro" holds no readable integer. A level of 0 is a real answer and is returned as
    // 0.
    if (!info.contains(QStringLiteral("pro")))
        return -1;
    const std::optional<qint64> level =
        km::toodledo::ToodledoObjectTransformer::jsonToInteger(info.value(QStringLiteral("pro")), std::nullopt);
    return level ? int(*level) : -1;
}

bool SyncOperationToodledo::syncAlarms() const { return syncAccountValue(QStringLiteral("syncAlarms")).toBool(); }

km::ostore::ManagedObject *SyncOperationToodledo::syncAccountInStore(KMCalCalendarStore *store)
{
    return syncAccountWithStore(store);
}

void SyncOperationToodledo::logSyncAlert(const QString &title, const QString &text, const QString &errorDomain,
                                         qint64 errorCode, bool terminal, KMCalCalendarStore *store)
{
    // The transformer reports through this method and knows nothing of the presentation style, so
    // the operation adds its own: 1 by default, 2 for a run started by the user.
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        title, text, errorDomain, errorCode, terminal, quint64(m_alertPresentationStyle), store);
}
