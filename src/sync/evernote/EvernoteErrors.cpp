#include "sync/evernote/EvernoteErrors.h"

#include "platform/web/URLErrorMapping.h"

namespace km::evernote {

QString evernoteAuthenticationExpiredText()
{
    return QStringLiteral("Authentication for Evernote Service expired. Please login again.");
}

int clientCodeForEDAMCode(qint32 edamCode, bool systemException)
{
    if (systemException && edamCode == EDAM_RATE_LIMIT_REACHED)
        return EvernoteErrorRateLimitReached;
    switch (edamCode) {
    case EDAM_AUTH_EXPIRED: case EDAM_INVALID_AUTH: return EvernoteErrorAuthenticationExpired;
    case EDAM_BAD_DATA_FORMAT: case EDAM_DATA_REQUIRED: return EvernoteErrorInvalidData;
    case EDAM_PERMISSION_DENIED: return EvernoteErrorPermissionDenied;
    case EDAM_LIMIT_REACHED: return EvernoteErrorLimitReached;
    case EDAM_QUOTA_REACHED: return EvernoteErrorQuotaReached;
    case EDAM_DATA_CONFLICT: return EvernoteErrorDataConflict;
    case EDAM_ENML_VALIDATION: return EvernoteErrorInvalidENML;
    default: return EvernoteErrorUnknown;
    }
}

km::Error evernoteError(int code, QVariantMap userInfo)
{
    if (code == EvernoteErrorAuthenticationExpired && !userInfo.contains(km::Error::kLocalizedDescriptionKey))
        userInfo.insert(km::Error::kLocalizedDescriptionKey, evernoteAuthenticationExpiredText());
    return km::Error(kEvernoteClientErrorDomain, code, userInfo);
}

km::Error errorForUserException(const UserException &e)
{
    QVariantMap info{{kEDAMErrorCodeKey, e.errorCode}};
    if (e.parameter)
        info.insert(kEDAMParameterKey, *e.parameter);
    return evernoteError(clientCodeForEDAMCode(e.errorCode, false), info);
}

km::Error errorForSystemException(const SystemException &e)
{
    QVariantMap info{{kEDAMErrorCodeKey, e.errorCode}};
    if (e.message)
        info.insert(kEDAMMessageKey, *e.message);
    if (e.rateLimitDuration)
        info.insert(kEDAMRateLimitDurationKey, *e.rateLimitDuration);
    return evernoteError(clientCodeForEDAMCode(e.errorCode, true), info);
}

km::Error errorForNotFound(const NotFoundException &e)
{
    QVariantMap info;
    if (e.identifier)
        info.insert(kEDAMIdentifierKey, *e.identifier);
    if (e.key)
        info.insert(kEDAMKeyKey, *e.key);
    return evernoteError(EvernoteErrorNotFound, info);
}

km::Error errorForApplicationException(const ApplicationException &e)
{
    QVariantMap info;
    if (e.message)
        info.insert(kEDAMMessageKey, *e.message);
    if (e.type)
        info.insert(QStringLiteral("applicationExceptionType"), *e.type);
    return evernoteError(EvernoteErrorUnknown, info);
}

km::Error errorForTransport(const km::Error &httpError)
{
    int code = EvernoteErrorUnknown;
    if (httpError.domain() == km::kURLErrorDomain)
        code = EvernoteErrorConnectionFailed;
    else if (httpError.domain() == km::kHTTPStatusErrorDomain
             && (httpError.code() == 429 || (httpError.code() >= 500 && httpError.code() <= 599)))
        code = EvernoteErrorConnectionFailed;
    return evernoteError(code, {{km::Error::kUnderlyingErrorKey, QVariant::fromValue(httpError)}});
}

} // namespace km::evernote
