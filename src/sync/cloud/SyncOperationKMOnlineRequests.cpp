// The cloud request layer: one request in flight, its timer and retries, session restarts,
// file transfers and the service's error replies.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "app/AlmanderState.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/TornelNSStringAdditions.h"
#include "platform/web/URLErrorMapping.h"
#include "platform/web/WebAddressRule.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "sync/SyncTimer.h"
#include "platform/web/PercentEncoding.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

namespace {

const QString kEndSessionKey = QStringLiteral("endSession");

QJsonValue decodeReply(const QByteArray &body)
{
    if (body.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

QString responseText(const km::web::HttpResponse &response)
{
    return response.statusCode ? QStringLiteral("HTTP %1").arg(response.statusCode) : QStringLiteral("(none)");
}

// The error's text with the request's credentials out of it.
km::Error refusal(const QString &text)
{
    return km::Error::make(km::kURLErrorDomain, -1002, text);
}

// "KMO Server Error" is a format with one argument; a table without it shows the key and the text.
QString serverErrorText(const QString &argument)
{
    const QString format = KMLocalizedString(QStringLiteral("KMO Server Error"));
    return format.contains(QStringLiteral("%1")) ? format.arg(argument) : QStringLiteral("%1: %2").arg(format, argument);
}

} // namespace

QString SyncOperationKMOnline::logText(const QString &text) const
{
    return m_masker ? m_masker->mask(text) : text;
}

bool SyncOperationKMOnline::isURLRequestTimeoutError(const km::Error &error)
{
    return error && error.domain() == km::kURLErrorDomain && error.code() == -999;
}

bool SyncOperationKMOnline::isErrorReply(const QJsonValue &reply)
{
    return reply.isObject() && reply.toObject().value(u"error").isObject() &&
           !reply.toObject().value(u"error").toObject().isEmpty();
}

// ---- JSON requests ----

void SyncOperationKMOnline::sendRequestUsingMethodWithBodyCompletionBlock(const QString &path, const QString &method,
                                                                        const QString &body,
                                                                        RequestCompletion completion)
{
    sendRequest(PendingRequest{path, method, body, std::move(completion)});
}

void SyncOperationKMOnline::sendRequest(const PendingRequest &request)
{
    km::web::HttpRequest r;
    r.method = request.method.toUtf8();
    // In the query a "+" is a blank to a form decoder: a literal one ("a+b@example.com") goes as %2B.
    QByteArray target = km::web::percentEncodeQueryAllowed(request.path);
    if (const qsizetype q = target.indexOf('?'); q >= 0)
        target = target.left(q + 1) + target.mid(q + 1).replace("+", "%2B");
    r.url = serviceBaseURL().toUtf8() + '/' + target;
    r.header("Content-Type", "application/json").header("charset", "utf-8");
    if (!request.body.isEmpty())
        r.body = request.body.toUtf8();
    const Timeouts limits = timeouts();
    // The session's limit on the whole exchange; the request timer below is the shorter guard.
    r.totalTimeout = limits.session;
    r.idleTimeout = 0;
    KM_LOG_INFO(logText(QStringLiteral("[SyncOperationKMOnline sendRequest:]  Request: %1: %2  %3")
                            .arg(request.method, QString::fromUtf8(r.url), m_masker->maskHeaders(r.headers))));
    if (!r.body.isEmpty())
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                     logText(QStringLiteral("[SyncOperationKMOnline sendRequest:]  HTTP Body: %1").arg(request.body)));

    sendInFlight(
        r, limits.jsonRequest,
        [request](SyncOperationKMOnline &op, quint64 generation, const km::web::HttpResponse &response,
                  const km::Error &error) { op.requestDidComplete(generation, request, response, error); });
}

void SyncOperationKMOnline::sendInFlight(const km::web::HttpRequest &r, double seconds, InFlightReply onReply)
{
    std::lock_guard lock(m_requestLock);
    const quint64 generation = ++m_requestGeneration;
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    m_currentURLSessionTask =
        m_urlSessionManager->send(r, syncQueue(),
                                  [weak, generation, onReply = std::move(onReply)](
                                      const km::web::HttpResponse &response, const km::Error &error) {
                                      if (auto op = weak.lock())
                                          onReply(*op, generation, response, error);
                                  });
    startRequestTimer(seconds, generation);
}

void SyncOperationKMOnline::startRequestTimer(double seconds, quint64 generation)
{
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    m_requestTimer = SyncTimer::initWithTimeoutCompletionBlock(seconds, [weak, generation] {
        if (auto op = weak.lock())
            op->requestTimedOut(generation);
    });
}

void SyncOperationKMOnline::requestTimedOut(quint64 generation)
{
    std::lock_guard lock(m_requestLock);
    if (generation == m_requestGeneration && m_currentURLSessionTask.isValid())
        m_currentURLSessionTask.cancel();
}

// Clears the request in flight under the lock. The timer is invalidated after the lock is given
// back (its fire holds the timer's lock while it waits for ours); a late fire finds another
// generation and does nothing.
void SyncOperationKMOnline::finishRequest(quint64 generation, std::shared_ptr<SyncTimer> *timer)
{
    std::lock_guard lock(m_requestLock);
    if (generation != m_requestGeneration || !m_currentURLSessionTask.isValid())
        return;
    m_currentURLSessionTask = {};
    *timer = std::move(m_requestTimer);
}

bool SyncOperationKMOnline::takeReply(quint64 generation)
{
    std::shared_ptr<SyncTimer> timer;
    finishRequest(generation, &timer);
    if (!timer)
        return false; // not the request in flight
    timer->invalidate();
    return !isFinished();
}

void SyncOperationKMOnline::requestDidComplete(quint64 generation, const PendingRequest &request,
                                               const km::web::HttpResponse &response, const km::Error &rawError)
{
    const km::Error error = m_masker->maskError(rawError);
    const QJsonValue reply = decodeReply(response.body);
    KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                 logText(QStringLiteral("[SyncOperationKMOnline sendRequest:]  Response: %1, with data: %2")
                             .arg(responseText(response), QString::fromUtf8(response.body))));
    if (!takeReply(generation))
        return;

    if (isURLRequestTimeoutError(error)) {
        const int before = m_requestRetryCounter++;
        if (before < kMaximumRequestRetries) {
            KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendRequest:]  Timeout #%1, retrying...")
                             .arg(m_requestRetryCounter));
            sendRequest(request);
            return;
        }
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendRequest:]  The request has timed out, aborting."));
    }
    if (isErrorReply(reply)) {
        const qint32 id =
            KMOnlineObjectTransformer::jsonToIntWithDefault(reply.toObject().value(u"error").toObject().value(u"id"), 0);
        if (id == ErrorSessionInvalid || id == ErrorSessionTimedOut) {
            if (!stepDictionary().contains(kEndSessionKey)) {
                {
                    std::lock_guard lock(m_stateLock);
                    m_sessionStartResponse = {};
                }
                restartSessionForRequestUsingMethodWithBodyCompletionBlock(request.path, request.method, request.body,
                                                                           request.completion, response, reply);
                return;
            }
            KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendRequest:]  Ignoring invalid or timed out session. "
                                       "because we're ending the session"));
        }
    }
    m_requestRetryCounter = 0;
    if (request.completion)
        request.completion(response, reply, error);
}

// ---- session restarts ----

void SyncOperationKMOnline::restartSessionForRequestUsingMethodWithBodyCompletionBlock(
    const QString &path, const QString &method, const QString &body, RequestCompletion completion,
    const km::web::HttpResponse &response, const QJsonValue &reply)
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline restartSessionForRequest:]  Restarting session"));
    auto giveUp = [this](const RequestCompletion &done, const km::web::HttpResponse &r, const QJsonValue &v,
                         const km::Error &e) {
        logSyncAlertWithTitleTextStore(KMLocalizedString(QStringLiteral("Failed Starting Sync Session")),
                                       KMLocalizedString(QStringLiteral("Too Many Session Restarts Error")), nullptr);
        if (done)
            done(r, v, e);
    };
    if (m_sessionRestartCounter >= kMaximumSessionRestarts) {
        giveUp(completion, response, reply, {});
        return;
    }
    ++m_sessionRestartCounter;

    QString deviceID = AlmanderState::defaultState()->deviceName();
    deviceID.removeIf([](QChar c) { return c.isSpace(); });
    deviceID = encodeQueryString(deviceID);
    const QString userID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(userAuthResponse().value(u"id"), QString()).value_or(QString());
    const QString startPath = QStringLiteral("session/start?userID=%1&apiKey=%2&deviceID=%3&ver=%4")
                                  .arg(userID, serviceAPIKey(), deviceID, QStringLiteral("1.0"));
    const PendingRequest repeated{path, method, body, std::move(completion)};
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    sendRequest(PendingRequest{
        startPath, QStringLiteral("GET"), QString(),
        [weak, repeated, giveUp](const km::web::HttpResponse &r, const QJsonValue &v, const km::Error &e) {
            auto op = weak.lock();
            if (!op)
                return;
            const QJsonObject session = v.toObject().value(u"session").toObject();
            const QString sessionID =
                KMOnlineObjectTransformer::jsonToStringWithDefault(session.value(u"sessionID"), QString()).value_or(QString());
            if (!e && !isErrorReply(v) && !session.isEmpty() && isUsableIdentifier(sessionID)) {
                {
                    std::lock_guard lock(op->m_stateLock);
                    op->m_sessionStartResponse = session;
                    op->m_standardFetchURLParms =
                        QStringLiteral("?sessionID=%1&bucketSize=%2").arg(sessionID).arg(kFetchBucketSize);
                }
                op->sendRequest(repeated);
                return;
            }
            giveUp(repeated.completion, r, v, e);
        }});
}

// ---- files ----

QString SyncOperationKMOnline::uploadContentTypeForPath(const QString &path)
{
    static const QMap<QString, QString> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},   {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},    {QStringLiteral("wav"), QStringLiteral("audio/vnd.wave")},
        {QStringLiteral("mp4"), QStringLiteral("audio/mp4")},    {QStringLiteral("aiff"), QStringLiteral("audio/aiff")},
        {QStringLiteral("caf"), QStringLiteral("audio/x-caf")},
    };
    return types.value(QFileInfo(path).suffix(), QStringLiteral("application/octet-stream"));
}

void SyncOperationKMOnline::uploadFileToURLStringCompletionBlock(const QString &path, const QString &urlString,
                                                                RequestCompletion completion)
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline uploadFile:]  Uploading file: %1").arg(path));
    const QUrl url(urlString, QUrl::StrictMode);
    const QUrl base(serviceBaseURL());
    if (!url.isValid() || !km::isAcceptedWebAddress(url) || url.host().compare(base.host(), Qt::CaseInsensitive) != 0) {
        KM_LOG_ERROR(logText(QStringLiteral("[SyncOperationKMOnline uploadFile:]  Refusing upload address %1")
                                 .arg(km::webAddressForLog(url))));
        if (completion)
            completion({}, QJsonValue(QJsonValue::Undefined),
                       refusal(KMLocalizedString(QStringLiteral("Failed Sending Data"))));
        return;
    }
    km::web::HttpRequest r;
    r.method = "POST";
    r.url = url.toEncoded();
    r.formFile = km::web::HttpRequest::FormFile{path, "file", uploadContentTypeForPath(path).toUtf8()};
    const Timeouts limits = timeouts();
    r.totalTimeout = 0;
    r.idleTimeout = limits.transferIdle;
    KM_LOG_INFO(logText(QStringLiteral("[SyncOperationKMOnline uploadFile:]  Request: %1: %2  %3")
                            .arg(QStringLiteral("POST"), urlString, m_masker->maskHeaders(r.headers))));

    sendInFlight(r, limits.transfer,
                 [completion](SyncOperationKMOnline &op, quint64 generation,
                              const km::web::HttpResponse &response, const km::Error &rawError) {
                     KM_LOG_INFO(op.logText(
                         QStringLiteral("[SyncOperationKMOnline uploadFile:]  Response: %1, with data: %2")
                             .arg(responseText(response), QString::fromUtf8(response.body))));
                     if (op.takeReply(generation) && completion)
                         completion(response, decodeReply(response.body), op.m_masker->maskError(rawError));
                 });
}

void SyncOperationKMOnline::downloadFileToFilePathCompletionBlock(const QString &blobKey, const QString &filePath,
                                                                 DownloadCompletion completion, qint64 maximumBytes)
{
    if (blobKey.isNull() || filePath.isNull()) {
        if (completion)
            completion({}, QString(), {});
        return;
    }
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline downloadFile:]  Downloading file with BLOB key: %1").arg(blobKey));
    km::web::HttpRequest r;
    r.method = "GET";
    r.url = serviceBaseURL().toUtf8() + "/download/" + km::web::percentEncodeQueryAllowed(blobKey);
    r.downloadFilePath = filePath;
    r.maximumBodyBytes = std::max<qint64>(1, maximumBytes);
    const Timeouts limits = timeouts();
    r.totalTimeout = 0;
    r.idleTimeout = limits.transferIdle;

    sendInFlight(r, limits.transfer,
                 [completion](SyncOperationKMOnline &op, quint64 generation,
                              const km::web::HttpResponse &response, const km::Error &rawError) {
                     KM_LOG_INFO(QStringLiteral(
                                     "[SyncOperationKMOnline downloadFile:]  Response: %1, with filePath: %2")
                                     .arg(responseText(response), response.downloadFilePath));
                     if (op.takeReply(generation) && completion)
                         completion(response, response.downloadFilePath, op.m_masker->maskError(rawError));
                 });
}

// ---- errors ----

QString SyncOperationKMOnline::errorMessageFromFailedRequestError(const km::Error &error)
{
    if (error.code() == -999)
        return KMLocalizedString(QStringLiteral("Request Timeout Error Message"));
    QString description = error.localizedDescription();
    if (description.isEmpty()) {
        QStringList parts;
        for (auto it = error.userInfo().constBegin(); it != error.userInfo().constEnd(); ++it)
            parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
        description = QStringLiteral("{%1}").arg(parts.join(QStringLiteral("; ")));
    }
    return serverErrorText(description);
}

bool SyncOperationKMOnline::handleErrorResponseUsingErrorTitleTerminal(const QJsonValue &reply, const QString &title,
                                                                      bool terminal)
{
    if (!isErrorReply(reply))
        return false;
    const QJsonObject errorObject = reply.toObject().value(u"error").toObject();
    const qint32 id = KMOnlineObjectTransformer::jsonToIntWithDefault(errorObject.value(u"id"), 0);
    const QString msg =
        logText(KMOnlineObjectTransformer::jsonToStringWithDefault(errorObject.value(u"msg"), QString()).value_or(QString()));
    qint64 code = id;
    QString text = serverErrorText(msg);
    quint64 options = quint64(alertPresentationStyle());
    if (msg.contains(QStringLiteral("No JSON object could be decoded"))) {
        code = ErrorServer;
        options = 0;
        KM_LOG_ERROR(logText(QString::fromUtf8(QJsonDocument(errorObject).toJson(QJsonDocument::Compact))));
    } else if (id == 0) {
        code = ErrorServer;
    } else if (id == ErrorUserExists) {
        text = serverErrorText(KMLocalizedString(QStringLiteral("User Already Exists Error Message")));
    } else if (id == ErrorSessionActive) {
        text = serverErrorText(KMLocalizedString(QStringLiteral("Session Already Active Message")));
        options = 0;
    }
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(title, text, kErrorDomain, code,
                                                                                 terminal, options, nullptr);
    if (code == ErrorUserAuthorization && syncOperationPerformsActualSync() && !startedInBackground())
        presentUserAuthorizationDialog();
    return true;
}

// The sign-in dialog of the application: "Fix it now" opens the account's sign-in.
void SyncOperationKMOnline::presentUserAuthorizationDialog()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline handleErrorResponse:]  No window to show the sign-in "
                                   "question on"));
        return;
    }
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    km::MainQueue::async([weak] {
        // The operation is the dialog's recovery attempter: it stays until the dialog is answered.
        auto op = weak.lock();
        if (!op)
            return;
        km::AlertRequest request;
        request.message = KMLocalizedString(QStringLiteral("Failed User Authorization"));
        request.informativeText = KMLocalizedString(QStringLiteral("Failed User Authorization Error"));
        request.style = km::AlertStyle::Critical;
        request.buttons = {KMLocalizedString(QStringLiteral("Fix it now")),
                           KMLocalizedString(QStringLiteral("Fix it later"))};
        km::alertPrompter()->present(request, [op](int buttonIndex) {
            if (buttonIndex == 0)
                op->showLoginForAccount();
        });
    });
}
