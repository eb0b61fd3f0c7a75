// What the Google Calendar and Google Tasks operations share: the sign-in step from the keyring,
// the authorisation kept in the keyring as it changes, one request at a time started from the main
// queue under a one-shot timer and answered on the sync queue, the texts of failed requests from a
// per-operation table, and the HTTP "Date" header.
//
// A reply that comes after the operation was cancelled or finished clears currentTicket() and is
// dropped: its completion never runs, so it writes nothing.
#pragma once

#include "platform/base/Log.h"
#include "sync/SyncOperation.h"
#include "sync/google/GoogleApiService.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
        GoogleApiService::Api api = GoogleApiService::Api::CalendarV3;
        // Built when a request failed: the texts are localised at that time.
        std::function<QList<ErrorTextRow>()> errorTexts;
    };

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
};

} // namespace km::google
