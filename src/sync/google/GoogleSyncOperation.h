// What the Google Calendar and Google Tasks operations share: the sign-in step from the keyring,
// the authorisation kept in the keyring as it changes, one request at a time started from the main
// queue under a one-shot timer and answered on the sync queue, the texts of failed requests from a
// per-operation table, and the HTTP "Date" header.
//
// The steps' common forms live here too: the store step (runStoreStep), the batch step
// (runBatchStep) and the walk over a batch reply's parts by the records they were sent for
// (batchReplyCompletion, walkBatchReply).
//
// A reply that comes after the operation was cancelled or finished clears currentTicket() and is
// dropped: its completion never runs, so it writes nothing.
#pragma once

#include "platform/base/Log.h"
#include "sync/SyncOperation.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/GoogleBatchResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KMFetchRequest;

namespace km::google
{

class GoogleSyncOperation : public SyncOperation
{
public:
    using RequestCompletion = GoogleApiService::Completion;

    // One row of the error-text table, tried in order.
    struct ErrorTextRow {
        enum Kind {
            Code,         // the error's code, whatever its domain
            TokenDomain,  // the OAuth 2 token error domain; asks for a new sign-in
            CodeWithText, // the code, and the "error" text contains phrase
        };
        Kind kind = Code;
        int code = 0;
        QString phrase;
        QString text; // localised
    };

    // What tells the two operations apart.
    struct Settings {
        QString logName;     // "SyncOperationGoogleCalendar"
        QString errorDomain; // "GCalSyncErrorDomain"
        int timedOutCode = 0;
        int noAuthorizationCode = 0;
        int requestTimeout = 300; // seconds, a batch step's request
        GoogleApiService::Api api = GoogleApiService::Api::CalendarV3;
        // Built when a request failed: the texts are localised at that time.
        std::function<QList<ErrorTextRow>()> errorTexts;
    };

    // The texts both operations give failed requests, in the order they are tried: the server not
    // found, then moreCodes, then quota, 410, the token error and the two server texts of a 500,
    // then moreTexts.
    static QList<ErrorTextRow> googleErrorTexts(const QList<ErrorTextRow> &moreCodes,
                                                const QList<ErrorTextRow> &moreTexts);

    // The client every Google operation of the process sends through.
    static std::shared_ptr<km::web::HttpClient> sharedHttpClient();
    static void setSharedHttpClientForTesting(std::shared_ptr<km::web::HttpClient> client);
    // The request timer a step asks for, unless a test set one (0 restores).
    static int effectiveRequestTimeout(int requested);
    static void setRequestTimeoutForTesting(int seconds);

    explicit GoogleSyncOperation(Settings settings);
    ~GoogleSyncOperation() override;

    // ---- steps ----
    // The keyring's authorisation becomes the service's authoriser; without one that can
    // authorise the run ends with the "No Auth Token" error.
    void authenticate();
    // The last step of a full sync: its date kept.
    void fullSyncCompletion();
    // After a token error, and with no other sync queued, the user is asked to sign in again
    // (once a run).
    void syncOperationDidComplete() override;

    // ---- the authorisation ----
    // The authorisation changed (refreshed, rotated, refused): saved while it can authorise,
    // else its keyring item is removed.
    void didChangeState();
    std::shared_ptr<km::oauth::OAuth2Auth> authorization() const;

    // ---- requests ----
    // Any queue. The completion runs on the sync queue with the reply as the client gave it.
    void executeRequestTimeoutCompletionBlock(const GoogleQuery &query, int timeout,
                                              RequestCompletion completion);
    void executeRequestTimeoutCompletionBlock(const GoogleBatchQuery &batch, int timeout,
                                              RequestCompletion completion);
    // A step's batch: an empty one ends the step at once (with stopRepeatingWhenEmpty the step is
    // not repeated either), else it is sent.
    void sendBatchOrEndStep(const GoogleBatchQuery &batch, int timeout, RequestCompletion completion,
                            bool stopRepeatingWhenEmpty = false);
    // The request timer fired (sync queue).
    void handleRequestTimeout();
    km::web::Ticket currentTicket() const;

    // ---- listings ----
    // A listing's next page: its token sent (and forgotten) when there is one; true then.
    static bool setNextPageToken(GoogleQuery &query, QString &pageToken);
    // Seconds Google's clock ("Date" of the reply) is ahead of ours; 0 when unreadable.
    static double serverClockOffset(const km::web::Ticket &ticket);
    // A listing's failed page, terminal: a refused sign-in (401) as an alert of "Authentication
    // Failed: <user>" under the error's own code, else the "Google Server Error" text under code.
    void reportFailedListing(const QString &title, const km::Error &error, qint64 code);
    // Each record of the listing's kind with a uid: matched(record, entry) with the listing's entry
    // of its uid, taken out of unmatched, or gone(record) when the listing has none.
    template <class Matched, class Gone>
    static void matchRecordsWithListing(const km::ostore::ObjectList &records,
                                        QMap<QString, QJsonObject> &unmatched, Matched matched, Gone gone)
    {
        for (const km::ostore::ObjectRef<> &record : records) {
            const QString uid = record->value(u"uid").toString();
            // A record not on Google yet (sent by a step for new ones) has no uid.
            if (uid.isEmpty())
                continue;
            if (auto it = unmatched.constFind(uid); it != unmatched.constEnd())
                matched(record.get(), it.value());
            else
                gone(record.get());
            unmatched.remove(uid);
        }
    }

    // ---- errors ----
    // The text shown for a failed request; sets showErrorMoreInfo, and reauthorizeAndTryAgain for
    // a token error.
    QString errorMessageFromFailedQueryError(const km::Error &error);
    // A step's terminal report of a failed request: the "Google Server Error" text.
    void reportFailedRequestWithTitle(const QString &title, const km::Error &error);
    bool reauthorizeAndTryAgain() const;
    void setReauthorizeAndTryAgain(bool on);

    // What a completion does for a failed request before the step ends.
    enum class FailedRequest {
        LogCalledAndError,     // logs "Called" on every reply, then "Error: ..."
        StopRepeat,            // no log; the step is not repeated
        LogErrorAndStopRepeat, // logs "Error: ...", then the step is not repeated
    };
    // A request completion: dropped once the operation is gone; a failed request is reported
    // with title() and ends the step; otherwise body(op, result, title, method) runs.
    template <class Op, class Title, class Body>
    static RequestCompletion requestCompletion(std::weak_ptr<Op> weak, const char *method, FailedRequest kind,
                                               Title title, Body body)
    {
        return [weak = std::move(weak), method, kind, title = std::move(title), body = std::move(body)](
                   const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (kind == FailedRequest::LogCalledAndError)
                KM_LOG_INFO(op->logPrefix(method) + QStringLiteral("Called"));
            const QString failedTitle = title();
            if (error) {
                if (kind != FailedRequest::StopRepeat)
                    KM_LOG_ERROR(op->logPrefix(method) + QStringLiteral("Error: %1").arg(error.toString()));
                if (kind != FailedRequest::LogCalledAndError)
                    op->setRepeatSyncStep(false);
                op->reportFailedRequestWithTitle(failedTitle, error);
                op->syncStepDidComplete();
                return;
            }
            body(op, result, failedTitle, method);
        };
    }

    // ---- steps over the store ----
    // The store's changes saved; a failure is logged under the method.
    void saveChanges(KMCalCalendarStore *store, const char *method) const;
    // At most limit records of the request, those whose object URI is in leftOut passed over (the
    // fetch makes room for them).
    static km::ostore::ObjectList fetchRecordsLeavingOut(KMCalCalendarStore *store, KMFetchRequest request,
                                                         int limit, const QSet<QString> &leftOut);

    // What a store step repeats: "Called" logged, the step repeated until the body says otherwise,
    // and body(store, account) run in one store block. Without the account the body does not run
    // and the step is not repeated.
    template <class Body> void runStoreStep(const char *method, Body body)
    {
        KM_LOG_INFO(logPrefix(method) + QStringLiteral("Called"));
        setRepeatSyncStep(true);
        performBlockAndWait([&](KMCalCalendarStore *store) {
            KMSyncAccount *account = syncAccountWithStore(store);
            if (!account) {
                setRepeatSyncStep(false);
                return;
            }
            body(store, account);
        });
    }
    // A store step whose body(store, account, batch) fills a batch, sent when the block is done.
    template <class Body>
    void runBatchStep(const char *method, Body body, RequestCompletion completion,
                      bool stopRepeatingWhenEmpty = false)
    {
        GoogleBatchQuery batch;
        runStoreStep(method,
                     [&](KMCalCalendarStore *store, KMSyncAccount *account) { body(store, account, batch); });
        sendBatchOrEndStep(batch, m_settings.requestTimeout, std::move(completion), stopRepeatingWhenEmpty);
    }

    // One part of a batch reply as the walk hands it on.
    struct BatchPart {
        KMCalCalendarStore *store;
        const QString &requestID;
        km::ostore::ManagedObject *record; // null when it is gone
        const QString &title;              // the step's failed-request title
        const char *method;
    };
    // Failed parts whose record is gone: passed over, or handed on with a null record.
    enum class GoneRecords { Skipped, HandedOn };
    // onSuccess(op, part, Google's JSON) for each answered part whose record is there, then
    // onFailure(op, part, the GoogleError) for each failed one.
    template <class Op, class OnSuccess, class OnFailure>
    static void walkBatchReply(Op &op, KMCalCalendarStore *store, const GoogleBatchResult &batch,
                               const QString &title, const char *method, const OnSuccess &onSuccess,
                               const OnFailure &onFailure, GoneRecords gone = GoneRecords::Skipped)
    {
        for (auto it = batch.successes.constBegin(); it != batch.successes.constEnd(); ++it)
            if (km::ostore::ManagedObject *record = objectForURI(store, it.key()))
                onSuccess(op, BatchPart{store, it.key(), record, title, method}, it.value());
        for (auto it = batch.failures.constBegin(); it != batch.failures.constEnd(); ++it) {
            km::ostore::ManagedObject *record = objectForURI(store, it.key());
            if (record || gone == GoneRecords::HandedOn)
                onFailure(op, BatchPart{store, it.key(), record, title, method}, it.value());
        }
    }
    // The completion of a batch step: a failed request as requestCompletion handles it; else the
    // walk over the reply, the save (one store block) and the end of the step.
    template <class Op, class Title, class OnSuccess, class OnFailure>
    static RequestCompletion
    batchReplyCompletion(std::weak_ptr<Op> weak, const char *method, FailedRequest kind, Title title,
                         OnSuccess onSuccess, OnFailure onFailure, GoneRecords gone = GoneRecords::Skipped)
    {
        return requestCompletion(
            std::move(weak), method, kind, std::move(title),
            [onSuccess = std::move(onSuccess), onFailure = std::move(onFailure),
             gone](const auto &op, const GoogleResult &result, const QString &failedTitle, const char *name) {
                op->performBlockAndWait([&](KMCalCalendarStore *store) {
                    walkBatchReply(*op, store, result.batch, failedTitle, name, onSuccess, onFailure, gone);
                    op->saveChanges(store, name);
                });
                op->syncStepDidComplete();
            });
    }
    // A part Google refused: the user is told (the title's alert, alertText with the item's name and
    // Google's message) and the log too (logText with the same two).
    void reportFailedPart(const BatchPart &part, const QString &name, const QString &message,
                          const QString &alertText, const QString &logText);
    // A send Google refused: its record no longer pending, and reportFailedPart with the title of
    // the record's item.
    void reportFailedSend(const BatchPart &part, const QString &message, const QString &alertText,
                          const QString &logText);
    // A delete Google refused: the alert (alertText with Google's message) and "Error: <message>".
    void reportFailedDelete(const BatchPart &part, const QString &message, const QString &alertText);
    // The part's record deleted, when it is there.
    static void deletePartRecord(const BatchPart &part);

    // The "Date" header of a reply (the IMF-fixdate and the two older forms); none when unreadable.
    static std::optional<km::Date> dateFromHTTPResponseHeader(const QByteArray &text);

    GoogleApiService &calendarService() { return *m_service; }
    const Settings &settings() const { return m_settings; }
    // "[<logName> <method>]  "
    QString logPrefix(const char *method) const;

private:
    template <class Request> void execute(const Request &request, int timeout, RequestCompletion completion);

    const Settings m_settings;
    std::unique_ptr<GoogleApiService> m_service;
    mutable std::mutex m_mutex;
    std::shared_ptr<km::oauth::OAuth2Auth> m_authorization;
    km::web::Ticket m_currentTicket;
    bool m_reauthorizeAndTryAgain = false;
    bool m_completed = false;
};

} // namespace km::google
