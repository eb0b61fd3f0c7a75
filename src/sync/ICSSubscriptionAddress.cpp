/*
 * Decides which address or addresses a calendar subscription is fetched from, or refuses the URL
 * with an error. The checks run from general to specific: a usable host, no login in the URL, then
 * the scheme. A refused result carries only its error, with both addresses left empty.
 */
#include "sync/ICSSubscriptionAddress.h"

#include "platform/web/URLErrorMapping.h"
#include "platform/web/WebAddressRule.h"

namespace km::sync {

namespace {

// Zero means no override. Both are plain integers without a lock, and a value set stays in force
// for later calls in the process.
int g_httpsPort = 0;
int g_httpPort = 0;

km::Error refused(const QUrl &url, const QString &why)
{
    QVariantMap info;
    info.insert(km::Error::kLocalizedDescriptionKey, why);
    info.insert(QStringLiteral("NSErrorFailingURLStringKey"), km::webAddressForLog(url));
    return km::Error(km::kURLErrorDomain, km::URLErrorUnsupportedURL, info);
}

} // namespace

SubscriptionAddress subscriptionAddressForURL(const QUrl &url)
{
    SubscriptionAddress a;
    if (!url.isValid() || url.host().isEmpty()) {
        a.error = refused(url, QStringLiteral("The calendar address is not a web address."));
        return a;
    }
    // Tested before the scheme, so it holds for every scheme; a user name without a password is
    // refused too.
    if (!url.userInfo().isEmpty()) {
        a.error = refused(url, QStringLiteral("The calendar address holds a user name or password; the server asks "
                                              "for them when it needs them."));
        return a;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        a.primary = url;
        a.primary.setScheme(scheme);
        return a;
    }
    if (scheme == QLatin1String("webcal") || scheme == QLatin1String("webcals")) {
        a.primary = url;
        a.primary.setScheme(QStringLiteral("https"));
        if (url.port() < 0 && g_httpsPort > 0)
            a.primary.setPort(g_httpsPort);
        // webcals gets no fallback, so a login or feed asked for over TLS is not moved to plain
        // http.
        if (scheme == QLatin1String("webcal")) {
            a.fallback = url;
            a.fallback.setScheme(QStringLiteral("http"));
            if (url.port() < 0 && g_httpPort > 0)
                a.fallback.setPort(g_httpPort);
        }
        return a;
    }
    a.error = refused(url, QStringLiteral("Calendars are subscribed over https, http or webcal only."));
    return a;
}

void setWebcalDefaultPortsForTesting(int httpsPort, int httpPort)
{
    g_httpsPort = httpsPort;
    g_httpPort = httpPort;
}

} // namespace km::sync
