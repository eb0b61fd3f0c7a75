// Errors of the Google APIs. A status outside 200-299, with or without the error envelope
// {"error": {"code", "message", "errors": [{"reason", ...}], "status"}}, is an error of the
// JSON-RPC domain: code = the status (-32099 for the reason "backendError"), userInfo "error" =
// the message and "reason" = the first reason. Transport errors stay as the client makes them.
#pragma once

#include "platform/base/Error.h"
#include "sync/SyncErrorDomains.h"

#include <QByteArray>
#include <QString>

namespace km::google {

// kGoogleJSONRPCErrorDomain: sync/SyncErrorDomains.h.
// Errors of the client itself (a batch too large, a batch part missing from the reply).
inline const QString kGoogleApiServiceErrorDomain = QStringLiteral("KMGoogleApiServiceErrorDomain");
constexpr int kGoogleBackendErrorCode = -32099;
enum GoogleApiServiceErrorCode : int { GoogleBatchTooLarge = 1, GoogleBatchEmpty = 2 };

struct GoogleError {
    int code = 0; // the status, or -32099 for backendError
    QString message;
    QString reason;
    friend bool operator==(const GoogleError &, const GoogleError &) = default;
};

// The envelope of a failed reply (a body that is not one gives the status and an empty reason).
GoogleError googleErrorFromReply(int status, const QByteArray &body);
km::Error errorFromGoogleError(const GoogleError &error);
km::Error googleErrorForStatus(int status, const QByteArray &body);

// 408, 429, 5xx, and 403 with the reason rateLimitExceeded or userRateLimitExceeded.
bool isTransientGoogleReply(int status, const QByteArray &body);

} // namespace km::google
