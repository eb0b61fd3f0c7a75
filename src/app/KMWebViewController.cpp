/*
 * Passes a request's address to the desktop browser after the address policy has accepted it, and
 * logs either kind of failure.
 */
#include "app/KMWebViewController.h"

#include "app/WebAddressPolicy.h"
#include "platform/base/Log.h"

#include <QDesktopServices>

bool KMWebViewController::showWebViewWindowWithRequest(const km::URLRequest &request)
{
    // The check comes first, so a refused address never reaches the desktop; the log gets its
    // scheme only.
    if (!km::app::isAcceptedWebAddress(request.url)) {
        KM_LOG_WARN(QStringLiteral("[KMWebViewController] refused to open an address that is not https (scheme \"%1\")")
                        .arg(request.url.scheme()));
        return false;
    }
    if (!QDesktopServices::openUrl(request.url)) {
        KM_LOG_WARN(QStringLiteral("[KMWebViewController] no browser opened the page"));
        return false;
    }
    return true;
}
