/*
 * Keeps archived values by key in memory and in one file per key, so they outlast the process.
 * Reads try memory first and then the file, whose value is copied into memory; writes update both.
 * Direct calls do their work under m_mutex on the caller's thread, while the Block variants queue
 * the same calls on m_queue and then report through a completion. A direct call can therefore
 * overtake a queued one made earlier.
 */
#include "platform/base/MemoryDiskCache.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/LimitedFileRead.h"
#include "platform/base/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace km {

namespace {
const QString kKeyField = QStringLiteral("key");
const QString kObjectField = QStringLiteral("object");
} // namespace

MemoryDiskCache::MemoryDiskCache(const QString &name, const QString &rootPath, QStringList allowedClasses)
    : m_name(name), m_directory(rootPath + u'/' + name),
      m_allowedClasses(QStringList{coder::kString, coder::kNumber, coder::kData, coder::kDate, coder::kArray,
                                   coder::kDictionary} +
                       allowedClasses),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("MemoryDiskCache ") + name))
{
}

MemoryDiskCache::~MemoryDiskCache() = default;

// Hashing gives any key, even one with slashes or of great length, a valid name of 64 hex digits.
// The name cannot be turned back into the key, which is why the entry stores the key as well.
QString MemoryDiskCache::pathForKey(const QString &key) const
{
    return m_directory + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Sets *key and *value only on success. A file that is missing or over the limit fails silently;
// one that was read but does not decode to a string key and an object is logged.
bool MemoryDiskCache::readFile(const QString &path, QString *key, QVariant *value) const
{
    const KeyedCoderLimits limits;
    // At most the limit is read, whatever the file's size claims.
    const km::LimitedFileRead read = km::readFileWithLimit(path, limits.maximumBytes);
    if (read.status != km::LimitedFileRead::Read)
        return false;
    Error error;
    const QVariantMap entry =
        KeyedUnarchiver::unarchivedObject(read.bytes, m_allowedClasses, &error, limits).toMap();
    if (error || entry.value(kKeyField).metaType() != QMetaType::fromType<QString>() ||
        !entry.contains(kObjectField)) {
        KM_LOG_WARN(QStringLiteral("Cache %1: unreadable entry %2 %3").arg(m_name, path, error.toString()));
        return false;
    }
    *key = entry.value(kKeyField).toString();
    *value = entry.value(kObjectField);
    return true;
}

QVariant MemoryDiskCache::objectForKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_memory.constFind(key); it != m_memory.constEnd())
        return *it;
    QString stored;
    QVariant value;
    // The stored key must match too, so a file put under another key's name counts as a miss.
    // Misses are not remembered: the next call looks on disk again.
    if (!readFile(pathForKey(key), &stored, &value) || stored != key)
        return QVariant();
    m_memory.insert(key, value);
    return value;
}

// The caller holds m_mutex. An invalid QVariant means removal, from memory and disk alike.
void MemoryDiskCache::storeLocked(const QVariant &object, const QString &key)
{
    if (!object.isValid()) {
        m_memory.remove(key);
        QFile::remove(pathForKey(key));
        return;
    }
    Error error;
    // Archived before anything changes, so a value that cannot be archived leaves the previous one
    // in place in both memory and file.
    const QByteArray bytes =
        KeyedArchiver::archivedData(QVariantMap{{kKeyField, key}, {kObjectField, object}}, &error);
    if (bytes.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("Cache %1: value for %2 cannot be archived: %3")
                         .arg(m_name, key, error.toString()));
        return;
    }
    m_memory.insert(key, object);
    QDir().mkpath(m_directory);
    // QSaveFile replaces the old file only on commit(). If a step fails, the old entry stays on
    // disk while memory already serves the new value until the process ends.
    QSaveFile file(pathForKey(key));
    // The cached values are the user's data: 0600 whatever the umask.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit())
        KM_LOG_ERROR(
            QStringLiteral("Cache %1: cannot write %2: %3").arg(m_name, file.fileName(), file.errorString()));
}

// Works from the directory listing, not from m_memory, so entries never loaded in this run go too.
// Other plain files in the directory are deleted as well, so it must belong to this cache alone.
void MemoryDiskCache::removeAllLocked()
{
    m_memory.clear();
    QDir dir(m_directory);
    for (const QString &file : dir.entryList(QDir::Files))
        dir.remove(file);
}

void MemoryDiskCache::setObjectForKey(const QVariant &object, const QString &key)
{
    std::lock_guard lock(m_mutex);
    storeLocked(object, key);
}

void MemoryDiskCache::removeObjectForKey(const QString &key)
{
    setObjectForKey(QVariant(), key);
}

void MemoryDiskCache::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    removeAllLocked();
}

void MemoryDiskCache::setObjectForKeyBlock(const QVariant &object, const QString &key, Completion completion)
{
    m_queue->async([this, object, key, completion = std::move(completion)] {
        setObjectForKey(object, key);
        // Called after setObjectForKey() has released m_mutex, so a slow completion does not hold
        // up other users of the cache. It also runs when storing failed, which shows only in the
        // log.
        if (completion)
            completion(this, key, object);
    });
}

void MemoryDiskCache::removeObjectForKeyBlock(const QString &key, Completion completion)
{
    setObjectForKeyBlock(QVariant(), key, std::move(completion));
}

void MemoryDiskCache::removeAllObjectsBlock(CacheCompletion completion)
{
    m_queue->async([this, completion = std::move(completion)] {
        removeAllObjects();
        if (completion)
            completion(this);
    });
}

QVariant MemoryDiskCache::updateObjectForKey(const QString &key,
                                             const std::function<QVariant(const QVariant &)> &change)
{
    // Held across read, change and store, so two threads that each add 1 to a stored 4 end at 6.
    // objectForKey() locks m_mutex again, which requires a recursive mutex. If change returns an
    // invalid QVariant, the entry is removed.
    std::lock_guard lock(m_mutex);
    const QVariant updated = change(objectForKey(key));
    storeLocked(updated, key);
    return updated;
}

QStringList MemoryDiskCache::diskKeys() const
{
    std::lock_guard lock(m_mutex);
    QStringList keys;
    const QDir dir(m_directory);
    for (const QString &file : dir.entryList(QDir::Files)) {
        QString key;
        QVariant value;
        // Lists a key only if its file has the name objectForKey() would look for. Each file is
        // decoded in full and under the lock, so a large cache makes this slow; nothing is added
        // to m_memory.
        if (readFile(dir.filePath(file), &key, &value) && pathForKey(key) == dir.filePath(file))
            keys << key;
    }
    return keys;
}

void MemoryDiskCache::waitUntilIdle()
{
    // Relies on the queue running jobs in order: the empty job finishes only after those queued
    // before it.
    m_queue->sync([] {});
}

} // namespace km
