// A named cache of keyed values in memory and on disk: one file per key below <root>/<name>/,
// named by the SHA-256 digest of the key (a key never becomes a path), holding the key and the
// value as a keyed-coder archive. Values read back are decoded with the cache's class allow-list
// and the coder's limits; a file that fails to decode reads as absent.
//
// The synchronous calls run on the caller's thread; the calls with a completion run, with their
// completion, on the cache's own serial queue. All of them take one lock per cache.
#pragma once

#include "platform/base/SerialQueue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>

namespace km
{

class MemoryDiskCache
{
public:
    using Completion =
        std::function<void(MemoryDiskCache *cache, const QString &key, const QVariant &object)>;
    using CacheCompletion = std::function<void(MemoryDiskCache *cache)>;

    // allowedClasses: the archive classes values may contain (plain values always pass).
    MemoryDiskCache(const QString &name, const QString &rootPath, QStringList allowedClasses = {});
    virtual ~MemoryDiskCache();
    MemoryDiskCache(const MemoryDiskCache &) = delete;
    MemoryDiskCache &operator=(const MemoryDiskCache &) = delete;

    const QString &name() const { return m_name; }
    // <root>/<name>, created on first write.
    const QString &directory() const { return m_directory; }

    // Invalid when absent.
    QVariant objectForKey(const QString &key);
    // An invalid value removes the key.
    void setObjectForKey(const QVariant &object, const QString &key);
    void removeObjectForKey(const QString &key);
    void removeAllObjects();

    void setObjectForKeyBlock(const QVariant &object, const QString &key, Completion completion);
    void removeObjectForKeyBlock(const QString &key, Completion completion);
    void removeAllObjectsBlock(CacheCompletion completion);

    // Reads the key's value, lets the function change it and stores the result, under the cache's
    // lock, so concurrent updaters of one key lose nothing. Returns the stored value.
    QVariant updateObjectForKey(const QString &key,
                                const std::function<QVariant(const QVariant &current)> &change);

    // Every key on disk (file order).
    QStringList diskKeys() const;
    // Waits until the queued asynchronous calls have run.
    void waitUntilIdle();

private:
    QString pathForKey(const QString &key) const;
    // The file's key and value; false when it is missing or does not decode.
    bool readFile(const QString &path, QString *key, QVariant *value) const;
    void storeLocked(const QVariant &object, const QString &key);
    void removeAllLocked();

    QString m_name;
    QString m_directory;
    QStringList m_allowedClasses;
    mutable std::recursive_mutex m_mutex;
    QHash<QString, QVariant> m_memory;
    // Last: destroyed first, so queued blocks still find the members.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace km
