/*
 * Runs the shared part of a Google sync: signing in, sending requests, reporting failures and
 * tidying the store after a reply. A request hops from the caller to the main queue, through one
 * process-wide HTTP client, to a reply queue and last to the operation's sync queue, where the
 * step's completion runs. Blocks waiting on the way hold the operation weakly and check again that
 * it is still running. The authorisation, the current ticket and the sign-in flag are shared
 * between these threads under m_mutex. A token error found while building an error text sets that
 * flag, which is read when the operation completes.
 */
#include "sync/google/GoogleSyncOperation.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/SerialQueue.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMFetchRequest.h"
#include "sync/SyncOperationQueue.h"
#include "sync/SyncTimer.h"
#include "sync/google/GoogleDates.h"
#include "sync/google/GoogleErrors.h"

#include <atomic>

using km::oauth::OAuth2Auth;

namespace km::google
{
namespace
{

std::mutex g_clientMutex;
// The caller must hold g_clientMutex while it uses the returned reference. The slot is allocated
// once and never deleted, so it stays valid for threads still running while the process exits.
std::shared_ptr<km::web::HttpClient> &clientSlot()
{
    static auto *slot = new std::shared_ptr<km::web::HttpClient>;
    return *slot;
}

// Zero or less means that no test has set a timeout, and the requested one applies.
std::atomic<int> g_requestTimeoutForTesting{0};

// Where the client answers: a queue that outlives every operation, from which the reply hops to
// the operation's own sync queue while the operation still exists.
km::SerialQueue &replyQueue()
{
    static auto *queue = new km::SerialQueue(QStringLiteral("com.larvickworks.almander.google.replies"));
    return *queue;
}

} // namespace

QList<GoogleSyncOperation::ErrorTextRow>
GoogleSyncOperation::googleErrorTexts(const QList<ErrorTextRow> &moreCodes,
                                      const QList<ErrorTextRow> &moreTexts)
{
    using Row = ErrorTextRow;
    // The first matching row wins, so position is priority. A 403 row in moreCodes hides the
    // general quota text here, while one in moreTexts would never be reached. The rows for 500
    // match only with their phrase, so a 500 with other text goes on to moreTexts.
    return QList<Row>{
               {Row::Code, -1003, {}, KMLocalizedString(QStringLiteral("Google Server Not Found Error"))}} +
           moreCodes +
           QList<Row>{
               {Row::Code, 403, {}, KMLocalizedString(QStringLiteral("Google Quota Exceeded Error"))},
               {Row::Code, 410, {}, KMLocalizedString(QStringLiteral("Google 410 Error"))},
               {Row::TokenDomain,
                0,
                {},
                KMLocalizedString(QStringLiteral("OAuth2 Authorization Failed Error"))},
               {Row::CodeWithText, 500, QStringLiteral("Could not generate feed"),
                KMLocalizedString(QStringLiteral("SyncErrorServerDownTryAgainlater"))},
               {Row::CodeWithText, 500, QStringLiteral("Redirection issue"),
                KMLocalizedString(QStringLiteral("SyncErrorServerErroringOutSetupDefault"))},
           } +
           moreTexts;
}

// Created on first use, unless a test has filled the slot. Each operation takes its client in the
// constructor, so a client set later reaches only operations built after that.
std::shared_ptr<km::web::HttpClient> GoogleSyncOperation::sharedHttpClient()
{
    std::lock_guard lock(g_clientMutex);
    if (!clientSlot())
        clientSlot() = std::make_shared<km::web::HttpClient>();
    return clientSlot();
}

void GoogleSyncOperation::setSharedHttpClientForTesting(std::shared_ptr<km::web::HttpClient> client)
{
    std::lock_guard lock(g_clientMutex);
    clientSlot() = std::move(client);
}

int GoogleSyncOperation::effectiveRequestTimeout(int requested)
{
    // For example, with 2 set by a test a requested 300 becomes 2; with 0 set it stays 300.
    const int forTesting = g_requestTimeoutForTesting.load();
    return forTesting > 0 ? forTesting : requested;
}

void GoogleSyncOperation::setRequestTimeoutForTesting(int seconds)
{
    g_requestTimeoutForTesting = seconds;
}

// The body must read m_settings, since the parameter has already been moved from.
GoogleSyncOperation::GoogleSyncOperation(Settings settings) : m_settings(std::move(settings))
{
    // Automatic retry on; the client works on its own thread, never on the caller's.
    m_service = std::make_unique<GoogleApiService>(m_settings.api, sharedHttpClient(), nullptr);
    m_service->setRetryEnabled(true);
}

GoogleSyncOperation::~GoogleSyncOperation() = default;

QString GoogleSyncOperation::logPrefix(const char *method) const
{
    // Both values go in with a single arg call, so a percent sign in one is not taken as a place
    // marker. The result looks like "[SyncOperationGoogleCalendar authenticate]  ".
    return QStringLiteral("[%1 %2]  ").arg(m_settings.logName, QLatin1String(method));
}

// ---- the authorisation ----

void GoogleSyncOperation::authenticate()
{
    const QString keychainKey = syncAccountValue(QStringLiteral("keychainKey")).toString();
    // An account without a keychain key skips the lookup and is treated like one whose
    // authorisation cannot be used.
    std::shared_ptr<OAuth2Auth> auth =
        keychainKey.isEmpty() ? nullptr : OAuth2Auth::authorizationFromKeychainForName(keychainKey);
    {
        std::lock_guard lock(m_mutex);
        m_authorization = auth;
    }
    if (auth) {
        // The authorisation is held by this operation and may outlive it, so its delegate keeps
        // only a weak reference. A strong one would form a cycle. The delegate is set after the
        // lock is released because didChangeState takes m_mutex again through authorization(), and
        // the mutex is not recursive.
        std::weak_ptr<SyncOperation> weak = std::static_pointer_cast<SyncOperation>(shared_from_this());
        auth->setDelegate([weak](OAuth2Auth &) {
            if (auto op = std::static_pointer_cast<GoogleSyncOperation>(weak.lock()))
                op->didChangeState();
        });
    }
    KM_LOG_INFO(logPrefix("authenticate") +
                QStringLiteral("Auth: %1").arg(auth ? auth->description() : QStringLiteral("(null)")));
    if (auth && auth->canAuthorize()) {
        m_service->setAuthorizer(auth);
    } else {
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
            KMLocalizedString(QStringLiteral("Login Failure")),
            KMLocalizedString(QStringLiteral("No Auth Token")), m_settings.errorDomain,
            m_settings.noAuthorizationCode, true, nullptr);
    }
    // The step ends on both paths; on the failing one the terminal alert has been logged first.
    syncStepDidComplete();
}

void GoogleSyncOperation::fullSyncCompletion()
{
    KM_LOG_INFO(logPrefix("fullSyncCompletion") + QStringLiteral("Called"));
    setLastFullSyncDate(km::Date::now());
    syncStepDidComplete();
}

void GoogleSyncOperation::syncOperationDidComplete()
{
    bool first = false;
    {
        // The base ignores later calls; so does the sign-in question.
        static std::mutex mutex;
        // One mutex serves all operations, but it is held just long enough to read and set the
        // flag. The queue scan and the base call run outside it.
        std::lock_guard lock(mutex);
        first = !m_completed;
        m_completed = true;
    }
    if (first && reauthorizeAndTryAgain()) {
        bool others = false;
        // This operation may still be in the queue, so it is left out by address, and finished
        // ones do not count. Any other unfinished operation puts off the question.
        for (const std::shared_ptr<km::Operation> &queued : km::sync::syncOperationQueue().operations())
            others = others || (queued.get() != static_cast<km::Operation *>(this) && !queued->isFinished());
        if (!others) {
            KM_LOG_INFO(logPrefix("syncOperationDidComplete") +
                        QStringLiteral("Asking for a new Google sign-in"));
            // The link lives on the main thread.
            auto keep = std::static_pointer_cast<SyncOperation>(shared_from_this());
            // The strong reference keeps the operation alive until the main queue has run the
            // block, even if the sync queue has let go of it by then.
            km::MainQueue::async([keep] { keep->showGoogleOAuth(); });
        } else {
            KM_LOG_INFO(logPrefix("syncOperationDidComplete") +
                        QStringLiteral("Another sync is queued; no sign-in is asked"));
        }
    }
    SyncOperation::syncOperationDidComplete();
}

void GoogleSyncOperation::didChangeState()
{
    // Works on a copy of the pointer, so the lock is not held during the keychain calls.
    const std::shared_ptr<OAuth2Auth> auth = authorization();
    const QString keychainKey = syncAccountValue(QStringLiteral("keychainKey")).toString();
    if (!auth || keychainKey.isEmpty())
        return;
    if (auth->canAuthorize()) {
        if (!auth->saveToKeychainForName(keychainKey))
            KM_LOG_ERROR(logPrefix("didChangeState:") +
                         QStringLiteral("The authorisation could not be saved"));
    } else {
        KM_LOG_INFO(logPrefix("didChangeState:") +
                    QStringLiteral("The authorisation can no longer authorise; its "
                                   "keyring item is removed"));
        OAuth2Auth::removeFromKeychainForName(keychainKey);
    }
}

std::shared_ptr<OAuth2Auth> GoogleSyncOperation::authorization() const
{
    std::lock_guard lock(m_mutex);
    return m_authorization;
}

// ---- requests ----

void GoogleSyncOperation::executeRequestTimeoutCompletionBlock(const GoogleQuery &query, int timeout,
                                                               RequestCompletion completion)
{
    execute(query, timeout, std::move(completion));
}

void GoogleSyncOperation::executeRequestTimeoutCompletionBlock(const GoogleBatchQuery &batch, int timeout,
                                                               RequestCompletion completion)
{
    execute(batch, timeout, std::move(completion));
}

// Returns at once, before anything is sent. If the operation is gone, cancelled or finished by the
// time the main queue gets to it, the completion is dropped without being called, so callers must
// not rely on it for cleanup.
template <class Request>
void GoogleSyncOperation::execute(const Request &request, int timeout, RequestCompletion completion)
{
    std::weak_ptr<SyncOperation> weak = std::static_pointer_cast<SyncOperation>(shared_from_this());
    const int seconds = effectiveRequestTimeout(timeout);
    km::MainQueue::async([weak, request, seconds, completion = std::move(completion)]() mutable {
        auto op = std::static_pointer_cast<GoogleSyncOperation>(weak.lock());
        // An operation that ended meanwhile sends nothing.
        if (!op || op->isCancelled() || op->isFinished())
            return;
        // The timer exists before the request is sent, so that the reply can capture it and stop
        // it. When it fires, the work moves to the sync queue, where completions run too, so the
        // two do not overlap there.
        std::shared_ptr<SyncTimer> timer = SyncTimer::initWithTimeoutCompletionBlock(seconds, [weak] {
            if (auto fired = std::static_pointer_cast<GoogleSyncOperation>(weak.lock()))
                fired->syncQueue().async([fired] { fired->handleRequestTimeout(); });
        });
        auto reply = [weak, timer, completion = std::move(completion)](
                         const km::web::Ticket &ticket, const GoogleResult &result, const km::Error &error) {
            // Stopped before the operation is looked up, so the timer ends even when nobody is
            // left to take the reply.
            timer->invalidate();
            auto op = std::static_pointer_cast<GoogleSyncOperation>(weak.lock());
            if (!op)
                return;
            if (const QString log = ticket.requestLine(); !log.isEmpty())
                KM_LOG_INFO(op->logPrefix("executeRequest:") + log);
            {
                std::lock_guard lock(op->m_mutex);
                // Only the reply's own ticket is cleared; a late reply leaves the ticket of a
                // newer request in place.
                if (op->m_currentTicket.state() == ticket.state())
                    op->m_currentTicket = {};
            }
            op->syncQueue().async([op, completion, ticket, result, error] {
                // Checked here and not just before the hop, because a timeout or cancel may have
                // run on the sync queue while this block was waiting.
                if (op->isCancelled() || op->isFinished()) {
                    KM_LOG_INFO(op->logPrefix("executeRequest:") +
                                QStringLiteral("The reply came after the operation ended; it is dropped"));
                    return;
                }
                if (completion)
                    completion(ticket, result, error);
            });
        };
        const km::web::Ticket ticket = op->m_service->execute(request, replyQueue(), std::move(reply));
        std::lock_guard lock(op->m_mutex);
        // A reply that already came has cleared nothing: its ticket is not kept.
        if (!ticket.isFinished())
            op->m_currentTicket = ticket;
    });
}

void GoogleSyncOperation::sendBatchOrEndStep(const GoogleBatchQuery &batch, int timeout, RequestCompletion completion,
                                             bool stopRepeatingWhenEmpty)
{
    // With an empty batch the completion is never called and the step ends here. When a batch is
    // sent, ending the step is left to the completion. A repeating step can pass
    // stopRepeatingWhenEmpty to stop once it has nothing left to send.
    if (batch.queries().isEmpty()) {
        if (stopRepeatingWhenEmpty)
            setRepeatSyncStep(false);
        syncStepDidComplete();
        return;
    }
    executeRequestTimeoutCompletionBlock(batch, timeout, std::move(completion));
}

void GoogleSyncOperation::handleRequestTimeout()
{
    // An error already recorded is kept, so the timeout does not replace the first cause.
    if (!syncError())
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
            KMLocalizedString(QStringLiteral("Sync Timed Out")),
            KMLocalizedString(QStringLiteral("SyncTimeout")), m_settings.errorDomain, m_settings.timedOutCode,
            true, nullptr);
    // currentTicket() returns a copy, so the request is cancelled without holding m_mutex, which
    // the reply handler also takes. Cancelling the operation next makes a reply that still arrives
    // be dropped.
    currentTicket().cancel();
    cancel();
}

km::web::Ticket GoogleSyncOperation::currentTicket() const
{
    std::lock_guard lock(m_mutex);
    return m_currentTicket;
}

// ---- steps over the store ----

void GoogleSyncOperation::saveChanges(KMCalCalendarStore *store, const char *method) const
{
    // The error is logged and not passed on, so the calling step carries on as after a successful
    // save.
    if (km::Error error = store->saveChangesWaitingUntilMergeComplete())
        KM_LOG_ERROR(logPrefix(method) + QStringLiteral("Save failed: %1").arg(error.toString()));
}

km::ostore::ObjectList GoogleSyncOperation::fetchRecordsLeavingOut(KMCalCalendarStore *store,
                                                                   KMFetchRequest request, int limit,
                                                                   const QSet<QString> &leftOut)
{
    // With a limit of 50 and 3 left out, 53 are fetched. If all 3 come back, 50 remain after the
    // filter; if none do, the surplus 3 are cut off below. The request is taken by value, so the
    // caller's own limit is unchanged.
    request.fetchLimit = limit + int(leftOut.size());
    km::ostore::ObjectList records = store->objectsForFetchRequest(request);
    records.removeIf(
        [&](const km::ostore::ObjectRef<> &r) { return leftOut.contains(r->objectID().uriString()); });
    if (records.size() > limit)
        records.resize(limit);
    return records;
}

void GoogleSyncOperation::reportFailedPart(const BatchPart &part, const QString &name, const QString &message,
                                           const QString &alertText, const QString &logText)
{
    // Name and message are filled in together, so a "%2" inside an item's name stays as text.
    logSyncAlertWithTitleTextStore(part.title, alertText.arg(name, message), part.store);
    KM_LOG_ERROR(logPrefix(part.method) + logText.arg(name, message));
}

void GoogleSyncOperation::reportFailedSend(const BatchPart &part, const QString &message,
                                           const QString &alertText, const QString &logText)
{
    // The record must not be null here, so this suits walks that skip gone records. The change is
    // only made in the store's objects; batchReplyCompletion saves it after the walk. A record
    // without a source object is reported with an empty name.
    part.record->setValue(u"pendingSync", false);
    const km::ostore::ManagedObject *item = part.record->toOne(u"sourceObject");
    reportFailedPart(part, item ? item->value(u"title").toString() : QString(), message, alertText, logText);
}

void GoogleSyncOperation::reportFailedDelete(const BatchPart &part, const QString &message,
                                             const QString &alertText)
{
    logSyncAlertWithTitleTextStore(part.title, alertText.arg(message), part.store);
    KM_LOG_ERROR(logPrefix(part.method) + QStringLiteral("Error: %1").arg(message));
}

void GoogleSyncOperation::deletePartRecord(const BatchPart &part)
{
    // The record is null when the walk hands on parts whose record is gone. The deletion still
    // needs a save, which batchReplyCompletion does after the walk.
    if (part.record)
        part.store->managedObjectContext()->deleteObject(part.record);
}

// ---- listings ----

bool GoogleSyncOperation::setNextPageToken(GoogleQuery &query, QString &pageToken)
{
    // Clearing the token once it is used makes a paging loop end: unless the next reply fills it
    // again, the following call returns false.
    if (pageToken.isEmpty())
        return false;
    query.setQueryString(QStringLiteral("pageToken"), pageToken);
    pageToken.clear();
    return true;
}

double GoogleSyncOperation::serverClockOffset(const km::web::Ticket &ticket)
{
    const QByteArray header = ticket.responseHeader("Date");
    // Positive when the server is ahead: a header of 12:00:05 read at 12:00:00 here gives 5. The
    // time the reply spent on its way is part of the result.
    if (!header.isEmpty())
        if (const std::optional<km::Date> server = dateFromHTTPResponseHeader(header))
            return server->seconds() - km::Date::now().seconds();
    return 0;
}

void GoogleSyncOperation::reportFailedListing(const QString &title, const km::Error &error, qint64 code)
{
    // Called before the 401 check because it also sets the more-info and sign-in flags, which are
    // wanted on both branches, although the 401 branch does not use the text.
    const QString message = errorMessageFromFailedQueryError(error);
    if (error.code() == 401) {
        const QString text =
            QStringLiteral("%1: %2").arg(KMLocalizedString(QStringLiteral("Authentication Failed")),
                                         syncAccountValue(QStringLiteral("username")).toString());
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            title, text, error.domain(), error.code(), true, PresentationAlert, nullptr);
    } else {
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
            title, KMLocalizedString(QStringLiteral("Google Server Error")).arg(message),
            m_settings.errorDomain, code, true, nullptr);
    }
}

// ---- errors ----

QString GoogleSyncOperation::errorMessageFromFailedQueryError(const km::Error &error)
{
    // The default for all rows; only the token row turns it off again.
    setShowErrorMoreInfo(true);
    const QString text = error.userInfo().value(QStringLiteral("error")).toString();
    const QList<ErrorTextRow> rows = m_settings.errorTexts ? m_settings.errorTexts() : QList<ErrorTextRow>{};
    for (const ErrorTextRow &row : rows) {
        switch (row.kind) {
        case ErrorTextRow::Code:
            if (error.code() == row.code)
                return row.text;
            break;
        case ErrorTextRow::TokenDomain:
            if (error.domain() == km::oauth::kOAuth2TokenErrorDomain) {
                setShowErrorMoreInfo(false);
                // Read later by syncOperationDidComplete, which then decides whether to ask for a
                // new sign-in.
                setReauthorizeAndTryAgain(true);
                return row.text;
            }
            break;
        case ErrorTextRow::CodeWithText:
            if (error.code() == row.code && text.contains(row.phrase))
                return row.text;
            break;
        }
    }
    // No row matched, or the settings have no table, so the text is made from the error's own
    // details.
    return describeUserInfo(error.userInfo());
}

void GoogleSyncOperation::reportFailedRequestWithTitle(const QString &title, const km::Error &error)
{
    // One pass: a "%1" inside the error text stays as it is.
    const QString text =
        KMLocalizedString(QStringLiteral("Google Server Error")).arg(errorMessageFromFailedQueryError(error));
    // The code is the error's own, but the domain is the operation's, whatever domain the error
    // came from.
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(title, text, m_settings.errorDomain,
                                                               error.code(), true, nullptr);
}

bool GoogleSyncOperation::reauthorizeAndTryAgain() const
{
    std::lock_guard lock(m_mutex);
    return m_reauthorizeAndTryAgain;
}

void GoogleSyncOperation::setReauthorizeAndTryAgain(bool on)
{
    std::lock_guard lock(m_mutex);
    m_reauthorizeAndTryAgain = on;
}

std::optional<km::Date> GoogleSyncOperation::dateFromHTTPResponseHeader(const QByteArray &text)
{
    return httpDate(text.trimmed());
}

} // namespace km::google
