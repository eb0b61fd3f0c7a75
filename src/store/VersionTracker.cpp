#include "store/VersionTracker.h"

#include "BuildConfig.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <mutex>
#include <optional>

namespace km::store {

namespace {
std::mutex g_mutex;
std::optional<bool> g_firstLaunch;
} // namespace

QString VersionTracker::currentVersion()
{
    return QStringLiteral(ALMANDER_VERSION " (" ALMANDER_BUILD ")");
}

bool VersionTracker::isFirstLaunchOfCurrentVersion()
{
    std::lock_guard lock(g_mutex);
    if (!g_firstLaunch) {
        auto *defaults = KMDefaultKeys::sharedGroupDefaults();
        QVariantList launched = defaults->arrayForKey(kLaunchedVersionsKey);
        const QString current = currentVersion();
        g_firstLaunch = !launched.contains(current);
        if (*g_firstLaunch) {
            launched << current;
            defaults->setObjectForKey(launched, kLaunchedVersionsKey);
        }
    }
    return *g_firstLaunch;
}

void VersionTracker::resetForTesting()
{
    std::lock_guard lock(g_mutex);
    g_firstLaunch.reset();
}

} // namespace km::store
