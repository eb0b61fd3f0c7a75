/*
 * Turns a failed HTTP reply into one error shape and tells which failures count as transient.
 * googleErrorFromReply reads the body into a GoogleError, and errorFromGoogleError packs that into
 * a km::Error. isTransientGoogleReply decides by status alone where it can and parses the body
 * just for 403.
 */
#include "sync/google/GoogleErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace km::google {

GoogleError googleErrorFromReply(int status, const QByteArray &body)
{
    GoogleError e;
    e.code = status;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A body that is not a JSON object gives an undefined value here, so both branches are skipped
    // and the defaults below apply.
    const QJsonValue envelope = doc.object().value(QStringLiteral("error"));
    if (envelope.isObject()) {
        const QJsonObject o = envelope.toObject();
        e.message = o.value(QStringLiteral("message")).toString();
        const QJsonArray errors = o.value(QStringLiteral("errors")).toArray();
        if (!errors.isEmpty())
            e.reason = errors.first().toObject().value(QStringLiteral("reason")).toString();
        // Covers envelopes whose errors list is absent or whose first entry has no reason.
        if (e.reason.isEmpty())
            e.reason = o.value(QStringLiteral("status")).toString();
    } else if (envelope.isString()) {
        e.message = envelope.toString(); // the OAuth form {"error": "invalid_token"}
        e.reason = envelope.toString();
    }
    if (e.message.isEmpty())
        e.message = QStringLiteral("The server answered with status %1.").arg(status);
    // Comes after the default message, which therefore still shows the HTTP status while the code
    // becomes -32099.
    if (e.reason == QLatin1String("backendError"))
        e.code = kGoogleBackendErrorCode;
    return e;
}

km::Error errorFromGoogleError(const GoogleError &e)
{
    QVariantMap info;
    info.insert(QStringLiteral("error"), e.message);
    if (!e.reason.isEmpty())
        info.insert(QStringLiteral("reason"), e.reason);
    info.insert(km::Error::kLocalizedDescriptionKey, e.message);
    return km::Error(kGoogleJSONRPCErrorDomain, e.code, info);
}

km::Error googleErrorForStatus(int status, const QByteArray &body) { return errorFromGoogleError(googleErrorFromReply(status, body)); }

bool isTransientGoogleReply(int status, const QByteArray &body)
{
    if (status == 408 || status == 429 || (status >= 500 && status <= 599))
        return true;
    if (status == 403) {
        // A 403 can also be a lasting refusal, so only the reason can tell a rate limit apart.
        const QString reason = googleErrorFromReply(status, body).reason;
        return reason == QLatin1String("rateLimitExceeded") || reason == QLatin1String("userRateLimitExceeded");
    }
    return false;
}

} // namespace km::google
