// The one mapping from Qt's network errors to the URL-domain codes (kURLErrorDomain) of the HTTP
// client (platform/web/HttpClient.h), and the domain of its status errors.
#pragma once

#include "platform/base/Error.h"

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

namespace km {

// Error domain of transport failures (the platform's codes).
inline const QString kURLErrorDomain = QStringLiteral("NSURLErrorDomain");
enum URLErrorCode : int {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorUserAuthenticationRequired = -1012,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorServerCertificateUntrusted = -1202,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorBadServerResponse = -1011,
    URLErrorSecureConnectionFailed = -1200,
};

// Error domain of HTTP statuses outside 200-299 (transport failures: kURLErrorDomain); the code is
// the status, the reply under "body".
inline const QString kHTTPStatusErrorDomain = QStringLiteral("TornelHttpFetcherHTTPStatus");

// Qt 6.4 reports an abort and a transfer time-out alike as OperationCanceledError: userCancelled
// (the caller's own cancel flag) tells -999 from -1001. knownDisconnected turns host and connect
// failures into "not connected".
int urlErrorCodeForReply(QNetworkReply::NetworkError error, bool userCancelled, const QList<QSslError> &sslErrors,
                         bool knownDisconnected);

// Our own description of a URL-domain code (Qt's texts name the whole address, query included).
QString urlErrorDescription(int code);

// An error of kURLErrorDomain with our description and the failing address as given (callers
// pass a form safe to log).
Error urlErrorWithFailingURL(int code, const QString &failingURLText);

} // namespace km
