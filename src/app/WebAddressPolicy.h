// Which outside web addresses the helper fetches or opens: https with a host, and plain http only
// to a loopback host in builds made for tests (their fake servers).
#pragma once

#include <QUrl>

namespace km::app {

bool isAcceptedWebAddress(const QUrl &url);

} // namespace km::app
