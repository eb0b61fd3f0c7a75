// Which outside web addresses the helper fetches or opens: the foundation's rule
// (platform/web/WebAddressRule.h), which the fetcher also applies to redirects.
#pragma once

#include <QUrl>

namespace km::app {

bool isAcceptedWebAddress(const QUrl &url);

} // namespace km::app
