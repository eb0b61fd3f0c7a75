// Which addresses a subscribed calendar is downloaded from. https as it is; http as it is, but
// never with a password; webcal and webcals go to https, and webcal falls back to http only when
// the host refuses the https connection. Other schemes, and addresses holding a user name or
// password, are refused.
#pragma once

#include "platform/base/Error.h"

#include <QUrl>

namespace km::sync {

struct SubscriptionAddress {
    QUrl primary;   // the first address to ask
    QUrl fallback;  // http for webcal, asked after a refused connection; empty otherwise
    km::Error error; // set when the address is refused (URLErrorUnsupportedURL)
};

SubscriptionAddress subscriptionAddressForURL(const QUrl &url);

// Tests: the ports a webcal address without a port goes to (0: 443 and 80).
void setWebcalDefaultPortsForTesting(int httpsPort, int httpPort);

} // namespace km::sync
