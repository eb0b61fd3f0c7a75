#include "app/WebAddressPolicy.h"

#include "BuildConfig.h"

#include <QHostAddress>

namespace km::app {

bool isAcceptedWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (!ALMANDER_ALLOW_LOOPBACK_HTTP || scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace km::app
