/*
 * Checks a link's scheme against a fixed list and passes accepted links to the registered opener
 * or, without one, to QDesktopServices.
 */
#include "app/IDesktopOpener.h"

#include "platform/base/Log.h"

#include <QDesktopServices>

bool IDesktopOpener::isOpenableScheme(const QString &scheme)
{
    const QString s = scheme.toLower();
    return s == u"http" || s == u"https" || s == u"mailto" || s == u"tel";
}

bool IDesktopOpener::openIfAllowed(const QUrl &url)
{
    if (!url.isValid() || !isOpenableScheme(url.scheme())) {
        // Only the scheme is logged, which keeps the rest of the address out of the log.
        KM_LOG_INFO(QStringLiteral("Not opening a link with the scheme \"%1\"").arg(url.scheme()));
        return false;
    }
    if (IDesktopOpener *opener = registered())
        opener->openURL(url);
    else
        QDesktopServices::openUrl(url);
    // True means handed on, not opened: neither branch reports a result here.
    return true;
}
