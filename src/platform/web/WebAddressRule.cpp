/*
 * Decides whether an address may be used, by scheme, host and user info, and shortens addresses
 * for logs; plain http needs the caller's consent, the build's allowance and a loopback host
 * together.
 */
#include "platform/web/WebAddressRule.h"

#include "BuildConfig.h"

#include <QHostAddress>

namespace km {

bool loopbackHttpBuildAllowance() { return ALMANDER_ALLOW_LOOPBACK_HTTP; }

bool isLoopbackHost(const QString &host)
{
    // A name that is no IP literal gives a null QHostAddress, which is not loopback; no lookup is
    // made.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool isAcceptedWebAddress(const QUrl &url, bool allowLoopbackHttp)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (!allowLoopbackHttp || !loopbackHttpBuildAllowance() || scheme != QLatin1String("http"))
        return false;
    return isLoopbackHost(url.host());
}

QString webAddressForLog(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace km
