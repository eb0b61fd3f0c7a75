// Errors of the note store client, in its own domain with codes 0-10. User info keeps what the
// service said: "EDAMErrorCode", "parameter", "message", "rateLimitDuration" (seconds),
// "identifier" and "key" of a not-found reply, and the HTTP client's error under
// NSUnderlyingError.
#pragma once

#include "platform/base/Error.h"
#include "sync/evernote/EDAMTypes.h"

#include <QString>

namespace km::evernote {

inline const QString kEvernoteClientErrorDomain = QStringLiteral("EvernoteClientErrorDomain");

enum EvernoteClientErrorCode : int {
    EvernoteErrorUnknown = 0,
    EvernoteErrorConnectionFailed = 1,
    EvernoteErrorAuthenticationExpired = 2,
    EvernoteErrorInvalidData = 3,
    EvernoteErrorNotFound = 4,
    EvernoteErrorPermissionDenied = 5,
    EvernoteErrorLimitReached = 6,
    EvernoteErrorQuotaReached = 7,
    EvernoteErrorDataConflict = 8,
    EvernoteErrorInvalidENML = 9,
    EvernoteErrorRateLimitReached = 10,
};

inline const QString kEDAMErrorCodeKey = QStringLiteral("EDAMErrorCode");
inline const QString kEDAMParameterKey = QStringLiteral("parameter");
inline const QString kEDAMMessageKey = QStringLiteral("message");
inline const QString kEDAMRateLimitDurationKey = QStringLiteral("rateLimitDuration");
inline const QString kEDAMIdentifierKey = QStringLiteral("identifier");
inline const QString kEDAMKeyKey = QStringLiteral("key");

// The text of code 2.
QString evernoteAuthenticationExpiredText();

// The client code of a user or system exception's EDAM code.
int clientCodeForEDAMCode(qint32 edamCode, bool systemException);

km::Error evernoteError(int code, QVariantMap userInfo = {});
km::Error errorForUserException(const UserException &e);
km::Error errorForSystemException(const SystemException &e);
km::Error errorForNotFound(const NotFoundException &e);
km::Error errorForApplicationException(const ApplicationException &e);
// A failure of the HTTP client: transport failures, time-outs, 429 and 5xx give 1, other
// statuses 0.
km::Error errorForTransport(const km::Error &httpError);

} // namespace km::evernote
