// One service object of a Google API (Calendar v3 or Tasks v1) for one operation: executes a
// query or a batch with the operation's authoriser and the client layer's retry, and calls back
// once, on the caller's queue, with (ticket, result, error).
//
// A 401 on a token believed valid (for a batch: every part 401) refreshes the authorisation once
// and sends the request once more. The ticket's cancel() ends the request, its retries and that
// resend (completion -999, once); the ticket carries the outer reply's headers and a masked
// request log for the "executeRequest:" line.
#pragma once

#include "sync/google/GoogleBatchResult.h"
#include "sync/google/GoogleQuery.h"

#include "sync/oauth/OAuth2Auth.h"
#include "platform/web/HttpClient.h"
#include "platform/web/Ticket.h"

#include <QJsonArray>
#include <functional>
#include <memory>

namespace km {
class SerialQueue;
}

namespace km::google {

struct GoogleResult {
    enum Kind { None, Resource, ListPage, Batch };
    Kind kind = None;
    QJsonObject object;    // the resource, or the whole list page
    QJsonArray items;      // of a list page
    QString nextPageToken; // of a list page; empty on the last
    GoogleBatchResult batch;
};

class GoogleApiService {
public:
    enum class Api { CalendarV3, TasksV1 };
    using Completion = std::function<void(const km::web::Ticket &ticket, const GoogleResult &result, const km::Error &error)>;

    // The build's ALMANDER_GOOGLE_API_ROOT (a Google Calendar compatible service), by default
    // "https://www.googleapis.com".
    static const QByteArray kDefaultAPIRoot;
    // The API root ("scheme://host[:port]") from the configuration; tests point it at their fake.
    static QByteArray apiRoot();
    static void setAPIRootHook(std::function<QByteArray()> hook);

    GoogleApiService(Api api, std::shared_ptr<km::web::HttpClient> client, std::shared_ptr<km::oauth::OAuth2Auth> authorizer);

    Api api() const { return m_api; }
    QByteArray servicePath() const; // "/calendar/v3", "/tasks/v1"
    QByteArray batchPath() const;   // "/batch/calendar/v3", "/batch/tasks/v1"
    // The authoriser refreshes through this service's client, whose masker learns its tokens.
    void setAuthorizer(std::shared_ptr<km::oauth::OAuth2Auth> authorizer)
    {
        m_authorizer = std::move(authorizer);
        if (m_authorizer)
            m_authorizer->setHttpClient(m_client);
    }
    const std::shared_ptr<km::oauth::OAuth2Auth> &authorizer() const { return m_authorizer; }
    // The client layer's retry: GET queries, and batches without an insert.
    void setRetryEnabled(bool on) { m_retry = on; }
    bool retryEnabled() const { return m_retry; }
    // Transport time-outs of each request (seconds).
    void setTimeouts(double total, double idle)
    {
        m_totalTimeout = total;
        m_idleTimeout = idle;
    }

    km::web::Ticket execute(const GoogleQuery &query, km::SerialQueue &queue, Completion completion);
    km::web::Ticket execute(const GoogleBatchQuery &batch, km::SerialQueue &queue, Completion completion);

    // A successful reply of one query: nothing for 204 or an empty body, a list page (items and
    // next page token) or a resource; error set when the body is not a JSON object.
    static GoogleResult resultFromReply(const km::web::HttpResponse &response, km::Error &error);

    struct Call;

private:
    km::web::Ticket start(std::shared_ptr<Call> call);

    Api m_api;
    std::shared_ptr<km::web::HttpClient> m_client;
    std::shared_ptr<km::oauth::OAuth2Auth> m_authorizer;
    bool m_retry = true;
    double m_totalTimeout = 300.0;
    double m_idleTimeout = 120.0;
};

} // namespace km::google
