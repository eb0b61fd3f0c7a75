/*
 * One session per process is cached under a mutex and built on demand from the shared credentials
 * record and a token in the keyring. Keyring reads happen outside the lock, and a generation
 * counter keeps a result that was overtaken by a sign-out or a cleared session from being cached.
 * Callers that must not block get a quick answer from the record while a detached thread does the
 * full lookup. Signing in is refused here, and the link handler drops the cached session when the
 * main application changes the sign-in.
 */
#include "sync/evernote/KMEvernoteService.h"

#include "EvernoteServiceConfig.h"
#include "link/KMDistributedController.h"
#include "link/LinkHandlers.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/keychain/SecretStore.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "sync/evernote/NoteStoreClient.h"
#include "platform/web/HttpClient.h"

#include <thread>

using km::evernote::EvernoteSession;

namespace km::evernote {

// Gives null for a session that is not signed in. Without a client from the caller, one HTTP
// client is made on first need and shared by later calls; the mutex keeps two threads from each
// making one.
std::unique_ptr<NoteStoreClient> EvernoteSession::makeNoteStoreClient(km::SerialQueue &queue,
                                                                      std::shared_ptr<km::web::HttpClient> http) const
{
    if (!m_credentials)
        return nullptr;
    if (!http) {
        std::lock_guard lock(m_httpMutex);
        if (!m_http)
            m_http = std::make_shared<km::web::HttpClient>();
        http = m_http;
    }
    return NoteStoreClient::make(m_credentials->noteStoreUrl, m_serviceHost, m_token, queue, std::move(http));
}

} // namespace km::evernote

namespace {

class LinkHandler : public km::link::IEvernoteHandler {
public:
    void clearSharedSession() override
    {
        KM_LOG_INFO(QStringLiteral("[KMEvernoteService clearSharedSession] the main application changed the sign-in; "
                                   "the session is read again on its next use"));
        KMEvernoteService::sharedSession()->clearSharedSession();
    }
};

void logNotAuthenticated(const QString &why)
{
    KM_LOG_INFO(QStringLiteral("[KMEvernoteService session] not authenticated: %1").arg(why));
}

} // namespace

KMEvernoteService::KMEvernoteService()
    : m_consumerKey(QStringLiteral(ALMANDER_EVERNOTE_CONSUMER_KEY)),
      m_consumerSecret(QStringLiteral(ALMANDER_EVERNOTE_CONSUMER_SECRET)),
      m_serviceHost(QStringLiteral(ALMANDER_EVERNOTE_HOST))
{
}

KMEvernoteService *KMEvernoteService::sharedSession()
{
    // Never deleted, so the detached threads that capture the service can still use it while the
    // process shuts down.
    static KMEvernoteService *service = new KMEvernoteService;
    return service;
}

std::optional<km::evernote::StoredCredentials> KMEvernoteService::storedCredentials(QString *problem) const
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // The main application may have written the record since the suite was read.
    defaults->reloadKey(km::evernote::kEvernoteCredentialsKey);
    return km::evernote::credentialsForHost(defaults->dataForKey(km::evernote::kEvernoteCredentialsKey), m_serviceHost,
                                            problem);
}

// Never returns null: each failure gives a session without credentials or token, and the reason
// goes to the log.
std::shared_ptr<EvernoteSession> KMEvernoteService::makeSession() const
{
    auto session = std::make_shared<EvernoteSession>();
    session->m_serviceHost = m_serviceHost;
    QString problem;
    std::optional<km::evernote::StoredCredentials> credentials = storedCredentials(&problem);
    if (!credentials) {
        logNotAuthenticated(problem);
        return session;
    }
    // An expiry equal to the present moment already counts as expired; a record without a date is
    // not limited by this check.
    if (credentials->expirationDate && *credentials->expirationDate <= km::Date::now()) {
        logNotAuthenticated(QStringLiteral("the stored credentials have expired"));
        return session;
    }
    const km::keychain::ReadResult token = km::keychain::readGenericPassword(m_serviceHost, credentials->edamUserId);
    if (!token.found() || token.secret.isEmpty()) {
        logNotAuthenticated(token.error.code() == km::keychain::NotFound || token.found()
                                ? QStringLiteral("no token in the keyring")
                                : QStringLiteral("the keyring could not be read (%1)").arg(token.error.code()));
        return session;
    }
    // Filled in only once the token is in hand, so a session has both credentials and token or
    // neither.
    session->m_credentials = std::move(credentials);
    session->m_token = token.secret;
    return session;
}

std::shared_ptr<const EvernoteSession> KMEvernoteService::session()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_session)
            return m_session;
        generation = m_generation;
    }
    // The keyring is read without the lock, so the main thread's questions never wait on it.
    std::shared_ptr<const EvernoteSession> made = makeSession();
    std::lock_guard lock(m_mutex);
    // If the session was cleared during the read, say generation 4 became 5, the result may rest
    // on old data. It goes to this caller only, and the next call reads again.
    if (m_generation != generation)
        return made;
    // Two threads may have built a session at once; the first one stored wins and both return it.
    if (!m_session)
        m_session = std::move(made);
    return m_session;
}

// Runs the work on a detached thread and counts it. The count goes up before the thread starts, so
// a waiter cannot see zero in between. The work runs without the lock, because the lookup takes
// that lock itself.
void KMEvernoteService::runKeyringWork(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_keyringWorkRunning;
    }
    std::thread([this, work = std::move(work)] {
        work();
        std::lock_guard lock(m_mutex);
        --m_keyringWorkRunning;
        m_workDone.notify_all();
    }).detach();
}

// Answers from the cached session if there is one. Otherwise the answer is provisional: it rests
// on the record and its expiry, not on the token, and may change once the lookup has stored a
// session.
bool KMEvernoteService::isAuthenticatedWithoutWaiting()
{
    bool startLookup = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_session)
            return m_session->isAuthenticated();
        // Only the caller that finds no lookup running starts one; later callers just read the
        // record.
        startLookup = !m_lookupRunning;
        m_lookupRunning = true;
    }
    // The record is read here before the lookup's thread reads it again: the two never reload the
    // settings' value at the same time.
    const std::optional<km::evernote::StoredCredentials> credentials = storedCredentials(nullptr);
    if (startLookup)
        runKeyringWork([this] {
            // Called before the lock is taken, since it locks the same mutex. The flag is cleared
            // afterwards, when the result has normally been cached.
            session();
            std::lock_guard lock(m_mutex);
            m_lookupRunning = false;
        });
    return credentials && (!credentials->expirationDate || *credentials->expirationDate > km::Date::now());
}

void KMEvernoteService::waitForKeyringWorkForTesting()
{
    std::unique_lock lock(m_mutex);
    m_workDone.wait(lock, [this] { return m_keyringWorkRunning == 0; });
}

void KMEvernoteService::clearSharedSession()
{
    std::lock_guard lock(m_mutex);
    m_session.reset();
    // Without this step a lookup already under way would put the old session back after the reset.
    ++m_generation;
}

// Swaps in a signed-out session first and removes the token second, so other threads see the
// sign-out at once, however long the keyring takes.
void KMEvernoteService::unauthenticate()
{
    std::shared_ptr<const EvernoteSession> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped = std::move(m_session);
        // Signed out until the main application changes the sign-in, also while the token is
        // still being removed.
        auto signedOut = std::make_shared<EvernoteSession>();
        signedOut->m_serviceHost = m_serviceHost;
        m_session = std::move(signedOut);
        ++m_generation;
    }
    // The token of the user the session was made for, else of the stored record, expired or not.
    std::optional<km::evernote::StoredCredentials> credentials = dropped ? dropped->credentials() : std::nullopt;
    if (!credentials)
        credentials = storedCredentials(nullptr);
    if (!credentials)
        return;
    // Host and user are captured by value because the removal may run on another thread after this
    // method has returned. A failure is only logged; the sign-out stands.
    auto remove = [host = m_serviceHost, user = credentials->edamUserId] {
        const km::Error error = km::keychain::deleteGenericPassword(host, user);
        if (error)
            KM_LOG_WARN(QStringLiteral("[KMEvernoteService unauthenticate] the token could not be removed: %1 %2")
                            .arg(error.domain())
                            .arg(error.code()));
    };
    // The main thread hands the keyring call to a worker so as not to block; on other threads the
    // removal has been attempted by the time this returns.
    if (km::MainThreadWait::isMainThread())
        runKeyringWork(std::move(remove));
    else
        remove();
}

// Opens no window: the completion, if given, is called with the error before this method returns.
void KMEvernoteService::authenticateWithWindowPreferRegistrationCompletion(
    QWidget *, bool, const std::function<void(const km::Error &)> &completion)
{
    if (completion)
        completion(km::Error::make(kErrorDomain, SignInInMainApplicationError,
                                   QStringLiteral("Signing in to Evernote is done in the main application.")));
}

std::shared_ptr<km::link::IEvernoteHandler> KMEvernoteService::linkHandler()
{
    return std::make_shared<LinkHandler>();
}

void KMEvernoteService::registerServices(KMDistributedController *link)
{
    if (link)
        link->setEvernoteHandler(linkHandler());
}
