// The program's four named caches below the documents folder's "KMCache". Changes of the shared
// cache ("PersistedLocalData") made with a completion are announced to the cloud settings sync
// after the caller's completion, unless ignorePreferenceChanges is set.
#pragma once

#include "platform/base/MemoryDiskCache.h"

#include <QUrl>
#include <atomic>

inline const QString KMSettingToBeSyncedByCloud = QStringLiteral("KMSettingToBeSyncedByCloud");

class KMCache : public km::MemoryDiskCache
{
public:
    static inline const QString kSharedCacheName = QStringLiteral("PersistedLocalData");

    KMCache(const QString &name, const QString &rootPath);

    static KMCache *sharedCache();
    static KMCache *eventKitExtraDataCache();
    static KMCache *calendarDisplayCache();
    static KMCache *travelCache();
    static QString rootPath();
    // There is no cloud key-value store here.
    static bool iCloudAvailable() { return false; }
    // Forgets the four instances (tests switch containers).
    static void resetForTesting();

    QStringList allKeys() const { return diskKeys(); }
    void setObjectForKeyBlock(const QVariant &object, const QString &key, Completion completion);
    void removeObjectForKeyBlock(const QString &key, Completion completion);
    void removeAllObjects(CacheCompletion completion);
    using km::MemoryDiskCache::removeAllObjects;

    void syncWithCloud();
    bool ignorePreferenceChanges() const { return m_ignorePreferenceChanges.load(); }
    void setIgnorePreferenceChanges(bool ignore) { m_ignorePreferenceChanges = ignore; }
    // No ubiquity container here: always empty.
    QUrl sandboxURL() const { return QUrl(); }

    // Posts KMSettingToBeSyncedByCloud with "defaultKey" on the main queue (the cloud sync's
    // announcement, which its subsystem takes over).
    static void sendPreferencesChangedNotification(const QString &key);

private:
    void applyCloudRule(const QString &cacheName);

    std::atomic<bool> m_ignorePreferenceChanges{false};
};
