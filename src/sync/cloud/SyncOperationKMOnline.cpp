// The cloud operation: set-up, step lists, entry points and run state.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "platform/web/WebAddressRule.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "sync/ApplicationSyncController.h"
#include "sync/SyncOperationQueue.h"
#include "sync/SyncTimer.h"

#include <QUrl>

#ifndef ALMANDER_CLOUD_BASE_URL
#define ALMANDER_CLOUD_BASE_URL ""
#endif
#ifndef ALMANDER_CLOUD_API_KEY
#define ALMANDER_CLOUD_API_KEY ""
#endif

namespace {

// Guards the plain globals below: the cached address with its flag, the key override and the time
// limits. g_registered is atomic and does without it.
std::mutex g_configLock;
// Kept apart from the text, so that an address that turns out empty also counts as read and isn't
// looked up again.
bool g_baseURLRead = false;
QString g_baseURL;
// Unset means no override; an override with empty text still replaces the build's key.
std::optional<QString> g_apiKeyOverride;
SyncOperationKMOnline::Timeouts g_timeouts;
std::atomic<bool> g_registered{false};

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// "ASDirectIP" replaces the build's address only when it names an accepted web address.
QString readServiceBaseURL()
{
    QString base = withoutTrailingSlash(QString::fromUtf8(ALMANDER_CLOUD_BASE_URL));
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString direct = defaults ? defaults->stringForKey(QStringLiteral("ASDirectIP")).trimmed() : QString();
    if (direct.isEmpty())
        return base;
    // Strict mode makes malformed text invalid instead of repairing it, so the tests below judge
    // what was entered. A query, a fragment or user details also rule the address out, and the
    // build's own one is then kept.
    const QUrl url(direct, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() && km::isAcceptedWebAddress(url) && url.query().isEmpty() &&
        url.fragment().isEmpty() && url.userInfo().isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline initialize]  Using service address %1")
                        .arg(km::webAddressForLog(url)));
        return withoutTrailingSlash(direct);
    }
    KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline initialize]  Refusing ASDirectIP %1: https only")
                     .arg(km::webAddressForLog(url)));
    return base;
}

} // namespace

// A failure ends in the log and doesn't reach the caller; `method` names the calling step there.
void SyncOperationKMOnline::saveChanges(KMCalCalendarStore *store, const char *method)
{
    if (km::Error error = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline %1]  Saving failed: %2")
                         .arg(QLatin1String(method), error.toString()));
}

SyncOperationKMOnline::SyncOperationKMOnline() = default;

SyncOperationKMOnline::~SyncOperationKMOnline()
{
    std::shared_ptr<SyncTimer> timer;
    {
        // The timer is moved out under the lock and invalidated after the braces release it, so
        // invalidate doesn't run with m_requestLock held and can't deadlock with code that wants
        // that lock.
        std::lock_guard lock(m_requestLock);
        timer = std::move(m_requestTimer);
        m_currentURLSessionTask = {};
    }
    if (timer)
        timer->invalidate();
}

void SyncOperationKMOnline::registerOperationClass()
{
    SyncOperation::registerOperationClassForAccountEntity(
        kAccountEntity, [](KMSyncAccount *account, std::weak_ptr<SyncOperationDelegate> delegate, const QString &type) {
            // Creation has two stages because finishSetUp uses weakSelf, which works only once a
            // shared_ptr owns the object; it can't move into the constructor. create does the same
            // for operations with a completion block, and a further way of making one must call it
            // too.
            auto op = initWithAccountDelegateOperationType<SyncOperationKMOnline>(account, std::move(delegate), type);
            op->finishSetUp(account);
            return std::shared_ptr<SyncOperation>(op);
        });
    g_registered = true;
}

bool SyncOperationKMOnline::isRegistered() { return g_registered.load(); }

// ---- address, key and time limits ----

QString SyncOperationKMOnline::serviceBaseURL()
{
    // The first call reads the address and later ones reuse it, so a changed "ASDirectIP" goes
    // unnoticed until the reset for tests or a restart. Holding the lock during the read keeps two
    // threads from both doing it.
    std::lock_guard lock(g_configLock);
    if (!g_baseURLRead) {
        g_baseURL = readServiceBaseURL();
        g_baseURLRead = true;
    }
    return g_baseURL;
}

void SyncOperationKMOnline::resetServiceBaseURLForTesting()
{
    std::lock_guard lock(g_configLock);
    g_baseURLRead = false;
    g_baseURL.clear();
}

QString SyncOperationKMOnline::serviceAPIKey()
{
    // Looked up on each call, so an override applies at once here, but an operation masks the key
    // that was current when its finishSetUp ran.
    std::lock_guard lock(g_configLock);
    return g_apiKeyOverride.value_or(QString::fromUtf8(ALMANDER_CLOUD_API_KEY));
}

void SyncOperationKMOnline::setServiceAPIKeyForTesting(const QString &key)
{
    std::lock_guard lock(g_configLock);
    g_apiKeyOverride = key;
}

void SyncOperationKMOnline::setTimeoutsForTesting(const Timeouts &timeouts)
{
    std::lock_guard lock(g_configLock);
    g_timeouts = timeouts;
}

SyncOperationKMOnline::Timeouts SyncOperationKMOnline::timeouts()
{
    std::lock_guard lock(g_configLock);
    return g_timeouts;
}

// ---- set-up ----

void SyncOperationKMOnline::setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                                  QVariantMap &dictionary)
{
    // A null account, or one without a stored map, still gets an entry with an empty map, so the
    // key is present either way.
    QVariantMap states;
    if (account) {
        const QVariant stored = account->value(kServerDateStatesKey);
        if (stored.canConvert<QVariantMap>())
            states = stored.toMap();
    }
    dictionary.insert(kServerDateStatesKey, states);
}

// What the base's set-up leaves: the session, the codes cleared after a successful sync, the
// transformer and the attachment rule.
void SyncOperationKMOnline::finishSetUp(KMSyncAccount *account)
{
    // The masker is filled before the HTTP client receives it. The password is added both as it is
    // and as its MD5 form, since masking one wouldn't hide the other in a log.
    m_masker = std::make_shared<km::web::LogMasker>();
    if (const QString key = serviceAPIKey(); !key.isEmpty())
        m_masker->addLiteral(key);
    if (const QString password = syncAccountValue(QStringLiteral("password")).toString(); !password.isEmpty()) {
        m_masker->addLiteral(password);
        m_masker->addLiteral(md5Hex(password));
    }
    m_urlSessionManager = std::make_unique<km::web::HttpClient>(m_masker);
    for (qint64 code : {qint64(-999), qint64(700), qint64(19), qint64(22), qint64(31), qint64(32), qint64(33),
                        qint64(-1003)})
        addSyncErrorToClearOnSuccessfulSync(code);
    // The pointer is weak because the operation owns the transformer; a strong one would form a
    // cycle that keeps both alive.
    m_transformer = std::make_unique<KMOnlineObjectTransformer>(std::weak_ptr<SyncOperation>(weakSelf()));
    // This is a default that entry points replace after create returns; a style set before
    // finishSetUp would be overwritten here.
    m_alertPresentationStyle = 1;
    m_shouldSyncAttachments = true;
    // Attachments stay on unless the account limits them to Wi-Fi and there is none; a missing
    // controller counts as no Wi-Fi. The answer reflects the network at set-up.
    if (account && account->value(u"syncAttachmentsViaWifiOnly").toBool()) {
        const auto controller = ApplicationSyncController::sharedSyncController();
        if (!controller || !controller->isConnectedViaWifi())
            m_shouldSyncAttachments = false;
    }
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline initWithAccount:]  Syncing Attachments: %1")
                    .arg(m_shouldSyncAttachments ? QStringLiteral("YES") : QStringLiteral("NO")));
}

std::weak_ptr<SyncOperationKMOnline> SyncOperationKMOnline::weakSelf()
{
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object, so this can't
    // be used in the constructor or destructor. The cast leads from the base pointer back to this
    // class.
    return std::static_pointer_cast<SyncOperationKMOnline>(shared_from_this());
}

SyncOperationKMOnline::RequestCompletion SyncOperationKMOnline::completionRunningStep(RequestStep step)
{
    // The weak capture lets the operation go away while a request is running, and the late reply
    // is then dropped. During the step, `op` keeps the operation alive.
    return [weak = weakSelf(), step](const km::web::HttpResponse &response, const QJsonValue &reply,
                                     const km::Error &error) {
        if (auto op = weak.lock())
            (op.get()->*step)(response, reply, error);
    };
}

SyncOperation::SyncSteps SyncOperationKMOnline::defineSyncSteps()
{
    using S = SyncOperationKMOnline;
    // Steps shared by several lists are built once and copied in, so a change here reaches each
    // list that names them. The inline steps belong to one list, except uploadBinaryFilesToKMO,
    // which two lists build separately with different settings.
    const SyncStep reset = makeStep(QStringLiteral("resetPendingObjects"), &S::resetPendingObjects);
    const SyncStep authenticateStep = makeStep(QStringLiteral("authenticate"), &S::authenticate);
    const SyncStep startSessionStep = makeStep(QStringLiteral("startSession"), &S::startSession);
    const SyncStep endSessionStep =
        makeStepTimeoutIsFinal(QStringLiteral("endSession"), &S::endSession, kDefaultStepTimeout, true);
    const SyncStep sendStep = makeStep(QStringLiteral("sendObjectsToKMO"), &S::sendObjectsToKMO);
    const SyncStep sendDeletedStep = makeStep(QStringLiteral("sendDeletedObjectsToKMO"), &S::sendDeletedObjectsToKMO);
    const SyncStep prefetchToSend =
        makeStep(QStringLiteral("prefetchAttachmentsToSend"), &S::prefetchAttachmentsToSend);
    const SyncStep sendContacts = makeStep(QStringLiteral("sendContactsToKMO"), &S::sendContactsToKMO);
    const SyncStep uploadURLs = makeStep(QStringLiteral("requestUploadURLs"), &S::requestUploadURLs);
    const SyncStep sendAttachments = makeStep(QStringLiteral("sendAttachmentsToKMO"), &S::sendAttachmentsToKMO);
    const SyncStep fetchPreferences = makeStep(QStringLiteral("fetchPreferencesFromKMO"), &S::fetchPreferencesFromKMO);
    const SyncStep sendPreferences = makeStep(QStringLiteral("sendPreferencesToKMO"), &S::sendPreferencesToKMO);
    const SyncStep applyPreferences = makeStep(QStringLiteral("updateLocalPreferences"), &S::updateLocalPreferences);
    const SyncStep alertStep = makeStepTimeoutIsFinal(QStringLiteral("alertUserIfAllDataNotSynced"),
                                                      &S::alertUserIfAllDataNotSynced, kDefaultStepTimeout, true);

    SyncSteps steps;
    // The order matters: authenticate and startSession stand before the exchange with the server
    // and endSession after it. Deletions go out before objects are fetched, changed objects after.
    // Both binary file steps pass 600 and false where endSession passes the default limit and
    // true.
    steps.insert(kFullTwoWay, {reset,
                               authenticateStep,
                               startSessionStep,
                               sendDeletedStep,
                               makeStep(QStringLiteral("fetchObjectsFromKMO"), &S::fetchObjectsFromKMO),
                               sendStep,
                               makeStep(QStringLiteral("prefetchUnresolvedAttachments"), &S::prefetchUnresolvedAttachments),
                               makeStep(QStringLiteral("buildContactUIDRecordIDCache"), &S::buildContactUIDRecordIDCache),
                               makeStep(QStringLiteral("matchFetchedAttachmentsToExistingContacts"),
                                        &S::matchFetchedAttachmentsToExistingContacts),
                               makeStep(QStringLiteral("fetchContactsFromKMO"), &S::fetchContactsFromKMO),
                               makeStepTimeoutIsFinal(QStringLiteral("fetchBinaryFilesFromKMO"),
                                                      &S::fetchBinaryFilesFromKMO, 600, false),
                               prefetchToSend,
                               sendContacts,
                               uploadURLs,
                               makeStepTimeoutIsFinal(QStringLiteral("uploadBinaryFilesToKMO"),
                                                      &S::uploadBinaryFilesToKMO, 600, false),
                               sendAttachments,
                               fetchPreferences,
                               sendPreferences,
                               applyPreferences,
                               makeStep(QStringLiteral("deleteBadObjects"), &S::deleteBadObjects),
                               endSessionStep,
                               makeStep(QStringLiteral("fullSyncCompletion"), &S::fullSyncCompletion),
                               alertStep});
    // Leaves out the steps that fetch objects, contacts and files, yet still fetches preferences.
    // Objects go out before deletions, the reverse of the full list, and uploadBinaryFilesToKMO is
    // a plain step with makeStep's own settings.
    steps.insert(kUploadOnly, {reset,
                               authenticateStep,
                               startSessionStep,
                               sendStep,
                               sendDeletedStep,
                               prefetchToSend,
                               sendContacts,
                               uploadURLs,
                               makeStep(QStringLiteral("uploadBinaryFilesToKMO"), &S::uploadBinaryFilesToKMO),
                               sendAttachments,
                               fetchPreferences,
                               sendPreferences,
                               applyPreferences,
                               endSessionStep,
                               alertStep});
    steps.insert(kVerifyUserAccount, {authenticateStep});
    // Runs without authenticate, as the user to log in doesn't exist yet.
    steps.insert(kCreateNewUser, {makeStep(QStringLiteral("createNewUser"), &S::createNewUser)});
    steps.insert(kDataStatistics,
                 {makeStep(QStringLiteral("fetchDataStatisticsFromKMO"), &S::fetchDataStatisticsFromKMO)});
    steps.insert(kFetchDorudoze, {makeStep(QStringLiteral("fetchDorudozeFromKMO"), &S::fetchDorudozeFromKMO)});
    steps.insert(kResetServer, {authenticateStep, startSessionStep,
                                makeStep(QStringLiteral("resetKMOServer"), &S::resetKMOServer)});
    return steps;
}

// ---- entry points ----

std::shared_ptr<SyncOperationKMOnline> SyncOperationKMOnline::create(KMSyncAccount *account, const QString &type,
                                                                     CompletionBlock completionBlock)
{
    // The operation is created but not queued, which leaves the caller time to set the style and
    // inputs before it can start.
    auto op = initWithAccountOperationTypeCompletionBlock<SyncOperationKMOnline>(account, type,
                                                                                std::move(completionBlock));
    op->finishSetUp(account);
    return op;
}

void SyncOperationKMOnline::queue(const std::shared_ptr<SyncOperationKMOnline> &op)
{
    // This has to be the last call on a new operation: once added it may start on another thread,
    // and inputs set afterwards could come too late.
    km::sync::syncOperationQueue().addOperation(op);
}

std::shared_ptr<SyncOperationKMOnline> SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(
    KMSyncAccount *account, bool userInteractive, CompletionBlock completionBlock)
{
    auto op = create(account, kVerifyUserAccount, std::move(completionBlock));
    op->setAlertPresentationStyle(userInteractive ? 2 : 1);
    queue(op);
    return op;
}

std::shared_ptr<SyncOperationKMOnline> SyncOperationKMOnline::createNewUserWithAccountNewUserDictionaryCompletionBlock(
    KMSyncAccount *account, const QVariantMap &newUser, CompletionBlock completionBlock)
{
    auto op = create(account, kCreateNewUser, std::move(completionBlock));
    // Set before queue, because the createNewUser step may run as soon as the operation is queued.
    op->setCreateNewUserDict(newUser);
    op->setAlertPresentationStyle(2);
    queue(op);
    return op;
}

std::shared_ptr<SyncOperationKMOnline>
SyncOperationKMOnline::dataStatisticsWithAccountCompletionBlock(KMSyncAccount *account, CompletionBlock completionBlock)
{
    auto op = create(account, kDataStatistics, std::move(completionBlock));
    op->setAlertPresentationStyle(2);
    queue(op);
    return op;
}

std::shared_ptr<SyncOperationKMOnline>
SyncOperationKMOnline::fetchDoruDozeWithAccountGenerateNewUserInteractiveCompletionBlock(KMSyncAccount *account,
                                                                                        bool generateNew,
                                                                                        bool userInteractive,
                                                                                        CompletionBlock completionBlock)
{
    auto op = create(account, kFetchDorudoze, std::move(completionBlock));
    op->setGenerateNewDorudoze(generateNew);
    op->setAlertPresentationStyle(userInteractive ? 2 : 1);
    queue(op);
    return op;
}

std::shared_ptr<SyncOperationKMOnline>
SyncOperationKMOnline::resetServerWithAccountCompletionBlock(KMSyncAccount *account, CompletionBlock completionBlock)
{
    auto op = create(account, kResetServer, std::move(completionBlock));
    op->setAlertPresentationStyle(2);
    queue(op);
    return op;
}

void SyncOperationKMOnline::retryCloudSyncForAccount(KMSyncAccount *account)
{
    // Goes through the base class instead of create, with an empty delegate and no completion
    // block, so the caller gets neither the operation nor its result from this call.
    SyncOperation::createAndQueueSyncOperationWithAccountDelegateOperationType(account, {}, kFullTwoWay);
}

// ---- state ----

QVariantMap SyncOperationKMOnline::serverDateStates() const
{
    // Gives a copy, so changes count only when written back through setServerDateStates. A missing
    // value, or one that isn't a map, gives an empty map.
    return syncAccountValue(kServerDateStatesKey).toMap();
}

void SyncOperationKMOnline::setServerDateStates(const QVariantMap &states)
{
    // Replaces the whole map, so a caller changing one entry must start from serverDateStates or
    // the others are lost.
    setSyncAccountValue(kServerDateStatesKey, states);
}

void SyncOperationKMOnline::updateSyncObjectCountForKeyByAmount(const QString &key, qint64 amount)
{
    std::lock_guard lock(m_stateLock);
    // Reading and writing under one lock keeps parallel updates from losing amounts. An unknown
    // key starts at 0, so adding 3 and then -1 leaves 2.
    m_syncObjectCountDict[key] = m_syncObjectCountDict.value(key, 0) + amount;
}

QMap<QString, qint64> SyncOperationKMOnline::syncObjectCountDict() const
{
    // The copy is made while the lock is held, so a caller can walk it as counting goes on; the
    // other getters that take m_stateLock work the same way.
    std::lock_guard lock(m_stateLock);
    return m_syncObjectCountDict;
}

void SyncOperationKMOnline::addBadObjectUidForObjectType(const QString &uid, const QString &objectType)
{
    // An empty uid names no object and is ignored. The same uid added twice is listed twice.
    if (uid.isEmpty())
        return;
    std::lock_guard lock(m_stateLock);
    m_badObjects[objectType].append(uid);
}

QMap<QString, QStringList> SyncOperationKMOnline::badObjects() const
{
    std::lock_guard lock(m_stateLock);
    return m_badObjects;
}

QString SyncOperationKMOnline::modAfterURLParmWithDate(const km::Date &date) const
{
    // The date is in UTC, rounded down to whole seconds, and its colons stay unescaped: one second
    // before 2001 gives modAfter=2000-12-31T23:59:59Z.
    return QStringLiteral("modAfter=%1").arg(KMOnlineObjectTransformer::dateToJson(date));
}

QJsonObject SyncOperationKMOnline::userAuthResponse() const
{
    std::lock_guard lock(m_stateLock);
    return m_userAuthResponse;
}

QJsonObject SyncOperationKMOnline::sessionStartResponse() const
{
    std::lock_guard lock(m_stateLock);
    return m_sessionStartResponse;
}

QString SyncOperationKMOnline::standardFetchURLParms() const
{
    std::lock_guard lock(m_stateLock);
    return m_standardFetchURLParms;
}

const QStringList &SyncOperationKMOnline::serverDeleteDateKeys()
{
    // Built on first use, in the order of the words, from "lastCalendarDelete" to
    // "lastAttachmentDelete". A static local is initialised once even with several threads, and it
    // outlives the call, so returning a reference works.
    static const QStringList keys = [] {
        QStringList out;
        for (const QString &word : KMOnlineObjectTransformer::serverDateTypeWords())
            out << QStringLiteral("last%1Delete").arg(word);
        return out;
    }();
    return keys;
}
