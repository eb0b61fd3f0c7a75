// The user names and passwords the authentication sheet collected for calendar servers: keyring
// items of service "almander-ics", account "<scheme>://<host>:<port> <realm>". Without a Secret
// Service they are kept for this run only, never written anywhere.
#pragma once

#include "platform/web/HttpRequest.h"

#include <optional>

namespace km::sync {

class ICSSubscriptionCredentials {
public:
    static inline const QString kService = QStringLiteral("almander-ics");

    static QString accountForChallenge(const km::URLAuthenticationChallenge &challenge);
    // Blocking keyring calls: never on the main thread.
    static std::optional<km::URLCredential> credentialForChallenge(const km::URLAuthenticationChallenge &challenge);
    static void storeCredential(const km::URLAuthenticationChallenge &challenge, const km::URLCredential &credential);
    static void removeCredential(const km::URLAuthenticationChallenge &challenge);

    // Tests: forget the run-only credentials.
    static void resetForTesting();
};

} // namespace km::sync
