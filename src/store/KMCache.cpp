/*
 * Builds the four named caches on first use and hands out the same instances until
 * resetForTesting. The block variants of set and remove pass the base class a wrapped completion,
 * which runs the caller's completion first and then applyCloudRule; that posts a settings notice
 * for the shared cache only. A mutex guards the table of instances, not the contents of the
 * caches.
 */
#include "store/KMCache.h"

#include "foundation/FileManagerExpanded.h"
#include "model/ColorArchive.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"

#include <array>
#include <memory>
#include <mutex>

namespace
{

// The values index both kNames and g_instances, so their order must match kNames; InstanceCount
// stays last because it sizes both arrays.
enum Instance { Shared, EventKitExtraData, CalendarDisplay, Travel, InstanceCount };

const std::array<QString, InstanceCount> kNames{
    KMCache::kSharedCacheName, QStringLiteral("EventKitExtraData"), QStringLiteral("calendarDisplayCache"),
    QStringLiteral("travelShadeCacheName")};

std::mutex g_instancesMutex;
std::array<std::unique_ptr<KMCache>, InstanceCount> g_instances;

KMCache *instance(Instance which)
{
    // Held through the creation, so two threads asking at once get the same cache. The table keeps
    // ownership: callers must not delete the pointer or use it after resetForTesting.
    std::lock_guard lock(g_instancesMutex);
    if (!g_instances[which])
        g_instances[which] = std::make_unique<KMCache>(kNames[which], KMCache::rootPath());
    return g_instances[which].get();
}

} // namespace

KMCache::KMCache(const QString &name, const QString &rootPath)
    : km::MemoryDiskCache(name, rootPath, {ColorArchive::kArchiveClassName})
{
}

KMCache *KMCache::sharedCache()
{
    return instance(Shared);
}
KMCache *KMCache::eventKitExtraDataCache()
{
    return instance(EventKitExtraData);
}
KMCache *KMCache::calendarDisplayCache()
{
    return instance(CalendarDisplay);
}
KMCache *KMCache::travelCache()
{
    return instance(Travel);
}

QString KMCache::rootPath()
{
    return almanderDocumentsDirectory() + QStringLiteral("/KMCache");
}

void KMCache::resetForTesting()
{
    std::array<std::unique_ptr<KMCache>, InstanceCount> old;
    {
        std::lock_guard lock(g_instancesMutex);
        // Only the swap needs the lock. The old caches are destroyed when old goes out of scope,
        // after the mutex is released.
        old.swap(g_instances);
    }
}

void KMCache::sendPreferencesChangedNotification(const QString &key)
{
    km::MainQueue::async([key] {
        km::NotificationCenter::defaultCenter().post(KMSettingToBeSyncedByCloud, nullptr,
                                                     {{QStringLiteral("defaultKey"), key}});
    });
}

void KMCache::applyCloudRule(const QString &cacheName)
{
    // The key posted is constant: it stands for the shared cache as a whole, not for the entry
    // that changed.
    if (!ignorePreferenceChanges() && cacheName == kSharedCacheName)
        sendPreferencesChangedNotification(QStringLiteral("KMCacheSharedCache"));
}

void KMCache::setObjectForKeyBlock(const QVariant &object, const QString &key, Completion completion)
{
    km::MemoryDiskCache::setObjectForKeyBlock(
        object, key, [this, completion](km::MemoryDiskCache *cache, const QString &k, const QVariant &o) {
            if (completion)
                completion(cache, k, o);
            // Runs even when the caller gave no completion.
            applyCloudRule(cache->name());
        });
}

void KMCache::removeObjectForKeyBlock(const QString &key, Completion completion)
{
    km::MemoryDiskCache::removeObjectForKeyBlock(
        key, [this, completion](km::MemoryDiskCache *cache, const QString &k, const QVariant &o) {
            if (completion)
                completion(cache, k, o);
            applyCloudRule(cache->name());
        });
}

void KMCache::removeAllObjects(CacheCompletion completion)
{
    km::MemoryDiskCache::removeAllObjectsBlock([this, completion](km::MemoryDiskCache *cache) {
        if (completion)
            completion(cache);
        applyCloudRule(cache->name());
    });
}

void KMCache::syncWithCloud()
{
    if (name() == kSharedCacheName)
        sendPreferencesChangedNotification(QStringLiteral("KMForceSettingsSyncKey"));
}
