// The one mapping from Qt's network errors to the URL-domain codes (kURLErrorDomain), shared by
// TornelHttpFetcher and the web-service client.
#pragma once

#include "platform/base/Error.h"

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

namespace km {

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
