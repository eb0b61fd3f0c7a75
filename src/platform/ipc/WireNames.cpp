/*
 * Builds the bus names, object paths and interface names from two build-time identifiers, so both
 * ends of the link agree without further configuration.
 */
#include "platform/ipc/WireNames.h"

#include "BuildConfig.h"

#include <QStringList>

namespace km::ipc {

QString helperServiceName() { return QStringLiteral(ALMANDER_HELPER_BUNDLE_ID); }
QString mainServiceName() { return QStringLiteral(ALMANDER_MAIN_BUNDLE_ID); }

// Empty parts are skipped because an object path may not contain "//": "com.my-app..x" gives
// "/com/my_app/x". An ID without any usable part gives the root path "/".
QString objectPathForBundleID(const QString &bundleID)
{
    QString path;
    const QStringList parts = bundleID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        path += QLatin1Char('/');
        for (QChar c : part) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
            path += ok ? c : QLatin1Char('_');
        }
    }
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString helperObjectPath() { return objectPathForBundleID(helperServiceName()); }
QString mainObjectPath() { return objectPathForBundleID(mainServiceName()); }

QString basicInterface() { return mainServiceName() + QStringLiteral(".Basic"); }
// Prefixed with the main application's name, not the helper's, like the other two interfaces.
QString helperInterface() { return mainServiceName() + QStringLiteral(".Helper"); }
QString mainInterface() { return mainServiceName() + QStringLiteral(".Main"); }

} // namespace km::ipc
