// The coordinator: one SQLite store file for one model, shared by the contexts of all threads.
// Each thread gets its own connection; saves are serialised by one in-process write lock plus
// BEGIN IMMEDIATE (other processes wait on SQLite's busy handler, bounded by busyTimeoutMs).
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/Schema.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace km::ostore {

class SqliteConnection;
struct ConnectionRegistry;

// The in-process write lock with a bounded wait. (Polls try_lock: the timed waits of the C++ library
// go through pthread calls the thread sanitizer does not follow.)
class WriteLock {
public:
    bool tryLockFor(int milliseconds);
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

struct StoreOptions {
    bool migrateAutomatically = true;
    bool inferMapping = true;
    bool analyze = false;        // run ANALYZE after opening
    int busyTimeoutMs = 5000;    // bounded wait for locks held by other connections
    // Earlier model versions, for stepwise migration of an older store.
    std::shared_ptr<const ModelVersionSet> versions;
};

class Coordinator {
public:
    explicit Coordinator(std::shared_ptr<const Model> model);
    ~Coordinator();
    Coordinator(const Coordinator &) = delete;
    Coordinator &operator=(const Coordinator &) = delete;

    // Opens (creating when missing) the store file; checks it is ours and matches the model, and
    // migrates an older version when allowed. Errors: FileCorrupt, IncompatibleModel,
    // MigrationMissingSource, StoreOperationFailed, StoreBusy.
    bool addSqliteStore(const QString &path, const StoreOptions &options = {}, km::Error *error = nullptr);
    void removeStores();
    bool hasStore() const;
    QString storePath() const;
    QString storeUuid() const;
    // Whether id names the open store (its UUID; no lock: the UUIDs of IDs are interned).
    bool isStoreOf(const ObjectID &id) const
    {
        return &id.storeUuid() == m_internedUuid.load(std::memory_order_acquire);
    }
    std::shared_ptr<const Model> model() const { return m_model; }
    const Schema *schema() const { return m_schema.get(); }
    // Whether the open store keeps the model's spans (Schema::keptSpans) up to date.
    bool keepsSpans() const { return m_spansKept; }
    const StoreOptions &options() const { return m_options; }

    // The whole metadata dictionary (user keys plus NSStoreUUID and the model's version data).
    QVariantMap metadata() const;
    // Staged; written by the next save of any context (or flushMetadata).
    void setMetadata(const QVariantMap &metadata);
    bool flushMetadata(km::Error *error = nullptr);
    // Reads a store file's metadata without adding it (nullopt with *error on a missing or foreign file).
    static std::optional<QVariantMap> metadataForStore(const QString &path, km::Error *error = nullptr);

    // Checks scheme, store UUID, entity and "p<digits>"; a null ID with *error otherwise.
    ObjectID objectIDForURI(const QUrl &uri, km::Error *error = nullptr) const;
    ObjectID objectIDForURIString(const QString &uri, km::Error *error = nullptr) const;
    ObjectID objectID(const EntityDesc *entity, qint64 pk) const;

    // A consistent copy of the live database into destFile (SQLite online backup), safe while other
    // threads or processes write.
    bool checkpointAndBackup(const QString &destFile, km::Error *error = nullptr);

    // This thread's connection (opened on first use); null when no store is open.
    SqliteConnection *connection(km::Error *error = nullptr);
    // Changes whenever a connection handed out may have been closed or replaced.
    quint64 connectionGeneration() const;

    // Internal: save support.
    WriteLock &writeMutex() { return m_writeMutex; }
    bool takeStagedMetadata(QVariantMap *out);
    void restageMetadata(const QVariantMap &md);
    void metadataWritten(const QVariantMap &md);
    bool writeMetadata(SqliteConnection *c, const QVariantMap &md, km::Error *error);

private:
    bool createStore(SqliteConnection *c, const QString &path, km::Error *error);
    bool loadStore(SqliteConnection *c, const QString &path, km::Error *error);

    std::shared_ptr<const Model> m_model;
    std::unique_ptr<Schema> m_schema;
    StoreOptions m_options;
    QString m_path;
    QString m_uuid;
    std::atomic<const QString *> m_internedUuid{nullptr};   // m_uuid as interned by ObjectID
    void noteUuid();
    mutable std::mutex m_mutex;       // guards the metadata
    QVariantMap m_metadata;
    std::optional<QVariantMap> m_staged;
    std::shared_ptr<ConnectionRegistry> m_connections;
    WriteLock m_writeMutex;
    std::atomic<bool> m_spansKept{false};
};

// Metadata table of a store file.
QString metadataTableName();

} // namespace km::ostore
