/*
 * Serves the build's two bundle identifiers as shared strings, each built on first call and then
 * returned by reference.
 */
#include "link/NSBundleAlmanderHelper.h"

#include "BuildConfig.h"

const QString &getAlmanderMainBundleID()
{
    static const QString id = QStringLiteral(ALMANDER_MAIN_BUNDLE_ID);
    return id;
}

const QString &getOppositeBundleID()
{
    return getAlmanderMainBundleID();
}

const QString &getAlmanderHelperBundleID()
{
    static const QString id = QStringLiteral(ALMANDER_HELPER_BUNDLE_ID);
    return id;
}
