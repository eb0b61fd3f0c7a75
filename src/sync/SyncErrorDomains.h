// The error domains the sync operation's reporter tells apart. The OAuth 2 client's token errors
// and the Google client's JSON-RPC errors are defined here, below both clients, which re-export
// them in their own namespaces; the HTTP fetcher's domains are km::kURLErrorDomain and
// km::kHTTPStatusErrorDomain (platform/web/URLErrorMapping.h).
#pragma once

#include <QString>

namespace km::sync {

// Errors of the sync operation itself.
inline const QString kSyncErrorDomain = QStringLiteral("KMSyncErrorDomain");
enum SyncErrorCode : int {
    SyncErrorCancelled = 1,   // the operation was cancelled
    SyncErrorStepTimedOut = 600, // a step outlived its watchdog
};

} // namespace km::sync

namespace km::oauth {
// Errors of token use the server refused: code = the token endpoint's HTTP status, userInfo
// "error" (the OAuth error code) and "error_description".
inline const QString kOAuth2TokenErrorDomain = QStringLiteral("KMOAuth2TokenErrorDomain");
} // namespace km::oauth

namespace km::google {
inline const QString kGoogleJSONRPCErrorDomain = QStringLiteral("KMGoogleJSONRPCErrorDomain");
} // namespace km::google
