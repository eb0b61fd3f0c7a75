/*
 * Translates a failed Qt reply into a URL-domain code, gives that code a text, and packs both with
 * the failing address into an Error. The functions keep no state, and the codes are what links
 * them: a new code needs a case in the mapping if a reply can cause it, and one in the
 * description, or it reads as the general failure text.
 */
#include "platform/web/URLErrorMapping.h"

namespace km {

namespace {

// One matching error is enough, whatever else the list holds. Problems outside these cases, such
// as an expired certificate or a host name mismatch, do not count as untrusted and give the
// general secure-connection code.
bool untrustedCertificate(const QList<QSslError> &errors)
{
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

int urlErrorCodeForReply(QNetworkReply::NetworkError e, bool userCancelled, const QList<QSslError> &sslErrors,
                         bool knownDisconnected)
{
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        return userCancelled ? URLErrorCancelled : URLErrorTimedOut; // time-outs abort the reply
    case QNetworkReply::TimeoutError:
        return URLErrorTimedOut;
    case QNetworkReply::ConnectionRefusedError:
        // The same Qt error has two meanings here: a refused connection is -1009 when the caller
        // knows the machine is offline, else -1004. The host lookup below is split the same way,
        // into -1009 or -1003.
        return knownDisconnected ? URLErrorNotConnectedToInternet : URLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return URLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return knownDisconnected ? URLErrorNotConnectedToInternet : URLErrorCannotFindHost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return URLErrorNotConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError:
        // Qt reports a single handshake error, so the collected SSL errors decide: a self-signed
        // certificate gives -1202, an empty list -1200.
        return untrustedCertificate(sslErrors) ? URLErrorServerCertificateUntrusted : URLErrorSecureConnectionFailed;
    case QNetworkReply::AuthenticationRequiredError:
        return URLErrorUserAuthenticationRequired;
    case QNetworkReply::TooManyRedirectsError:
        return URLErrorHTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        return URLErrorUnsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return URLErrorBadServerResponse;
    // Takes the remaining values, among them Qt's errors for HTTP statuses such as 404, and
    // NoError too. The function is therefore meant for replies already known to have failed.
    default:
        return URLErrorUnknown;
    }
}

QString urlErrorDescription(int code)
{
    switch (code) {
    case URLErrorCancelled: return QStringLiteral("The request was cancelled.");
    case URLErrorTimedOut: return QStringLiteral("The request timed out.");
    case URLErrorBadURL: return QStringLiteral("The address is not a valid URL.");
    case URLErrorUnsupportedURL: return QStringLiteral("The address is not one the helper fetches.");
    case URLErrorCannotFindHost: return QStringLiteral("The server could not be found.");
    case URLErrorCannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case URLErrorNetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case URLErrorHTTPTooManyRedirects: return QStringLiteral("The server redirected too many times.");
    case URLErrorNotConnectedToInternet: return QStringLiteral("The network connection appears to be offline.");
    case URLErrorBadServerResponse: return QStringLiteral("The server's reply could not be read.");
    case URLErrorUserAuthenticationRequired: return QStringLiteral("The server asks for a login.");
    case URLErrorDataLengthExceedsMaximum: return QStringLiteral("The reply is larger than allowed.");
    case URLErrorSecureConnectionFailed: return QStringLiteral("A secure connection could not be made.");
    case URLErrorServerCertificateUntrusted: return QStringLiteral("The server's certificate is not trusted.");
    // Serves URLErrorUnknown and any code without a case, so the text is never empty.
    default: return QStringLiteral("The request failed.");
    }
}

Error urlErrorWithFailingURL(int code, const QString &failingURLText)
{
    QVariantMap info;
    info.insert(Error::kLocalizedDescriptionKey, urlErrorDescription(code));
    info.insert(QStringLiteral("NSErrorFailingURLStringKey"), failingURLText);
    return Error(kURLErrorDomain, code, info);
}

} // namespace km
