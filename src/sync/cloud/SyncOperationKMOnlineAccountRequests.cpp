// The single-purpose account requests: create a user, data statistics, the Dorudoze address and
// the reset of the user's data on the service.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"

#include <QJsonDocument>

namespace {

const QString kCreateTitle = QStringLiteral("Failed Creating New User Account");
const QString kStatisticsTitle = QStringLiteral("Failed Fetching Data Statistics");
const QString kDorudozeTitle = QStringLiteral("Failed Fetching Dorudoze");
const QString kResetTitle = QStringLiteral("Failed Resetting KMO Server");

// Compact output keeps the request body free of line breaks and indentation; it is turned into a
// QString because the request method takes its body as text.
QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Sends m_createNewUserDict with PUT and waits for the answer in a callback. Apart from an
// operation that has already gone, each path ends in syncStepDidComplete(), so a new early return
// must call it too. A successful answer stores no result.
void SyncOperationKMOnline::createNewUser()
{
    // An empty dictionary is only logged, with no alert, and nothing is sent.
    if (m_createNewUserDict.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline createNewUser]  Cannot create new user: missing required data"));
        syncStepDidComplete();
        return;
    }
    KM_LOG_VERBOSE(logText(QStringLiteral("[SyncOperationKMOnline createNewUser]  Creating new user account for %1")
                               .arg(m_createNewUserDict.value(QStringLiteral("email")).toString())));
    // The request may be answered after the operation has been destroyed. The callback therefore
    // holds a weak pointer, which neither keeps the operation alive nor dangles.
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    // The fields are nested under one "user" key: a dictionary with email "e" gives the body
    // {"user":{"email":"e"}}.
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("users"), QStringLiteral("PUT"),
        jsonText(QJsonObject{{QStringLiteral("user"), QJsonObject::fromVariantMap(m_createNewUserDict)}}),
        [weak](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            // The locked pointer keeps the operation alive until the callback returns. If the lock
            // fails, there is no step left to complete, so the callback just ends.
            auto op = weak.lock();
            if (!op)
                return;
            // The reply is examined only when there is no transport error. That alert gets the raw
            // title key, while the reply handler gets the localized title.
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline createNewUserCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->terminalTransportAlert(kCreateTitle, error, quint64(op->alertPresentationStyle()));
            } else {
                op->handleErrorResponseUsingErrorTitle(reply, KMLocalizedString(kCreateTitle));
            }
            op->syncStepDidComplete();
        });
}

// Asks for the statistics of the account's user and leaves them as the sync result
// "dataStatistics". The checks run in order: credentials present, user name acceptable, then the
// request.
void SyncOperationKMOnline::fetchDataStatisticsFromKMO()
{
    const QString email = userEmail();
    // The password is only tested for being empty; what goes into the query is passwordHash().
    if (email.isEmpty() || syncAccountValue(QStringLiteral("password")).toString().isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchDataStatisticsFromKMO]  Cannot fetch data statistics: "
                                    "missing ID and/or password"));
        syncStepDidComplete();
        return;
    }
    // The email is placed in the query as it stands, so this check has to precede the request. A
    // true return ends the step with nothing sent.
    if (refuseUnsafeUserName(kStatisticsTitle)) {
        syncStepDidComplete();
        return;
    }
    KM_LOG_VERBOSE(QStringLiteral("[SyncOperationKMOnline fetchDataStatisticsFromKMO]  Fetching data statistics for user %1")
                       .arg(email));
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    // Both values go through a single arg() call, which replaces the markers in one pass. With
    // chained calls, an email containing "%2" would have the hash inserted into it.
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("users/dataStatistics?email=%1&phash=%2").arg(email, passwordHash()), QStringLiteral("GET"),
        QString(), [weak](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchDataStatisticsCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->terminalTransportAlert(kStatisticsTitle, error, quint64(op->alertPresentationStyle()));
            } else if (!op->handleErrorResponseUsingErrorTitle(reply, KMLocalizedString(kStatisticsTitle)) &&
                       reply.isObject() && !reply.toObject().isEmpty()) {
                // Reached only for a non-empty object that was not handled as an error response.
                // An empty object or an array sets no "dataStatistics" here, so readers of the
                // result must allow for its absence.
                op->setSyncResultValue(QStringLiteral("dataStatistics"), reply.toObject().toVariantMap());
            }
            op->syncStepDidComplete();
        });
}

// Follows the same sequence as the statistics request, but m_generateNewDorudoze decides whether
// the service is asked for a new address, and the result is a single string stored as "dorudoze".
void SyncOperationKMOnline::fetchDorudozeFromKMO()
{
    const QString email = userEmail();
    if (email.isEmpty() || syncAccountValue(QStringLiteral("password")).toString().isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchDorudozeFromKMO]  Cannot fetch Dorudoze address: "
                                    "missing ID and/or password"));
        syncStepDidComplete();
        return;
    }
    if (refuseUnsafeUserName(kDorudozeTitle)) {
        syncStepDidComplete();
        return;
    }
    KM_LOG_VERBOSE(QStringLiteral("[SyncOperationKMOnline fetchDorudozeFromKMO]  Fetching Dorudoze address for user %1")
                       .arg(email));
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    // With the flag off, email E and hash H, the path becomes
    // users/doruDoze?email=E&phash=H&generateNew=no.
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("users/doruDoze?email=%1&phash=%2&generateNew=%3")
            .arg(email, passwordHash(), m_generateNewDorudoze ? QStringLiteral("yes") : QStringLiteral("no")),
        QStringLiteral("GET"), QString(),
        [weak](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchDorudozeCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->terminalTransportAlert(kDorudozeTitle, error, quint64(op->alertPresentationStyle()));
            } else if (!op->handleErrorResponseUsingErrorTitle(reply, KMLocalizedString(kDorudozeTitle))) {
                // A reply that is not an object converts to an empty one, and the lookup then
                // yields an undefined value. The string test below rejects that, so no separate
                // shape check is needed.
                const QJsonValue address = reply.toObject().value(u"doruDoze");
                if (address.isString() && !address.toString().isEmpty())
                    op->setSyncResultValue(QStringLiteral("dorudoze"), address.toString());
            }
            op->syncStepDidComplete();
        });
}

// Posts to users/deleteData, naming the user and session by the IDs found in the stored
// authentication and session start responses. Both responses must therefore have arrived before
// this step runs.
void SyncOperationKMOnline::resetKMOServer()
{
    // An empty optional from the conversion also becomes an empty string, so the isEmpty() test
    // below covers an ID that could not be converted.
    const QString userID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(userAuthResponse().value(u"id"), QString()).value_or(QString());
    const QString sessionID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(sessionStartResponse().value(u"sessionID"), QString())
            .value_or(QString());
    if (userID.isEmpty() || sessionID.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline resetKMOServer]  Cannot reset KMO server: missing user ID "
                                    "and/or session ID"));
        syncStepDidComplete();
        return;
    }
    KM_LOG_VERBOSE(QStringLiteral("[SyncOperationKMOnline resetKMOServer]  Resetting KMO server for user ID %1").arg(userID));
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("users/deleteData"), QStringLiteral("POST"),
        jsonText(QJsonObject{{QStringLiteral("userID"), userID}, {QStringLiteral("sessionID"), sessionID}}),
        [weak](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            const quint64 options = quint64(op->alertPresentationStyle());
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline resetKMOServerCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->terminalTransportAlert(kResetTitle, error, options);
            } else {
                // Each missing level collapses to an empty object, so a reply without "deleteData"
                // ends as an undefined status and not as a failure in the lookup.
                const QJsonValue status = reply.toObject().value(u"deleteData").toObject().value(u"status");
                // The test is for the presence and type of a status, not for a particular value:
                // "done" or 1 passes, while an empty string, null or an object does not.
                const bool ok = (status.isString() && !status.toString().isEmpty()) || status.isDouble() || status.isBool();
                // This callback does not use the common error response handler, so an error reply
                // without a usable status is reported by this terminal alert instead.
                if (!ok)
                    op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
                        KMLocalizedString(kResetTitle), KMLocalizedString(QStringLiteral("Failed Resetting KMO Server Message")),
                        kErrorDomain, ErrorResetFailed, true, options, nullptr);
            }
            op->syncStepDidComplete();
        });
}
