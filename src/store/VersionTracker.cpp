/*
 * Compares the running version with the launched list in the shared settings, once per process.
 * Both questions call load() under g_mutex if g_firstLaunch is empty, so that optional doubles as
 * the loaded flag. load() also appends a new version to the list, yet the cached answer stays true
 * until the process ends or resetForTesting() runs.
 */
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
qint64 g_previousBuild = 0;

qint64 buildOf(const QString &entry)
{
    // The last pair of parentheses counts, so "2.0 (beta) (451)" gives 451; an entry without a
    // readable number gives 0.
    const qsizetype open = entry.lastIndexOf(u'('), close = entry.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return 0;
    bool ok = false;
    const qint64 build = entry.mid(open + 1, close - open - 1).trimmed().toLongLong(&ok);
    return ok ? build : 0;
}

void load()
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    QVariantList launched = defaults->arrayForKey(VersionTracker::kLaunchedVersionsKey);
    const QString current = VersionTracker::currentVersion();
    const qsizetype at = launched.indexOf(current);
    g_firstLaunch = at < 0;
    // With builds 10 and 12 listed, a new build 15 takes the last entry, 12; a relaunch of 12
    // takes the entry before it, 10.
    const qsizetype before = at < 0 ? launched.size() - 1 : at - 1;
    g_previousBuild = before >= 0 ? buildOf(launched.at(before).toString()) : 0;
    if (*g_firstLaunch) {
        launched << current;
        defaults->setObjectForKey(launched, VersionTracker::kLaunchedVersionsKey);
    }
}
} // namespace

QString VersionTracker::currentVersion()
{
    return QStringLiteral(ALMANDER_VERSION " (" ALMANDER_BUILD ")");
}

bool VersionTracker::isFirstLaunchOfCurrentVersion()
{
    std::lock_guard lock(g_mutex);
    if (!g_firstLaunch)
        load();
    return *g_firstLaunch;
}

qint64 VersionTracker::previousBuild()
{
    std::lock_guard lock(g_mutex);
    if (!g_firstLaunch)
        load();
    return g_previousBuild;
}

void VersionTracker::resetForTesting()
{
    std::lock_guard lock(g_mutex);
    g_firstLaunch.reset();
    g_previousBuild = 0;
}

} // namespace km::store
