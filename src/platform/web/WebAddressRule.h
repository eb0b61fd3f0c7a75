// Which outside web addresses the helper fetches, opens or follows a redirect to: https with a
// host, and plain http only to a loopback host in builds made for tests (their fake servers).
#pragma once

#include <QString>
#include <QUrl>

namespace km {

// True when this build lets plain http reach loopback hosts (ALMANDER_ALLOW_LOOPBACK_HTTP).
bool loopbackHttpBuildAllowance();

// allowLoopbackHttp can only narrow the build's allowance, never widen it.
bool isAcceptedWebAddress(const QUrl &url, bool allowLoopbackHttp = true);

// True for "localhost" and loopback addresses.
bool isLoopbackHost(const QString &host);

// The address as log lines and error texts show it: without user info, query and fragment.
QString webAddressForLog(const QUrl &url);

} // namespace km
