/*
 * Opens, creates or migrates a SQLite store file and gives each calling thread its own connection
 * to it. addSqliteStore looks at the file's schema to choose between creating and loading, then
 * publishes the path and its connection in the shared ConnectionRegistry, from which connection()
 * serves later calls. A thread-local ThreadCleanup takes a thread's connection out when the thread
 * ends, and removeStores closes the rest. Metadata set by callers is staged under m_mutex, and a
 * writer takes it, writes it, then confirms or restages it. The remaining methods turn keys and
 * URIs into object IDs and copy the live database to a backup file.
 */
#include "platform/objectstore/Coordinator.h"

#include "platform/base/Log.h"
#include "platform/objectstore/Migrator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSqlSchema.h"
#include "platform/objectstore/ValueTransformer.h"
#include "platform/objectstore/WalCheckpointer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <thread>
#include <unordered_map>

namespace km::ostore {

namespace {
// createStore writes this into the layout row and readMetadataRows compares it exactly, so
// changing the text makes existing stores fail to open with FileCorrupt.
const char *kLayoutMarker = "km-ostore-1";
}

// Tries at least once, even with a wait of 0. On true the caller owns the lock and must release
// it, which the callers here do through a unique_lock made with adopt_lock.
bool WriteLock::tryLockFor(int milliseconds)
{
    // The steady clock is used because a change of the system time must not stretch or cut the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (int spin = 0;; ++spin) {
        if (m_mutex.try_lock())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The first 50 failed tries only yield, which catches a lock held very briefly. After that
        // each try sleeps about 200 microseconds, so a long wait does not keep a core busy.
        if (spin < 50)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The SQL texts in this file spell the table name out themselves, so a change here must be made in
// them too.
QString metadataTableName()
{
    return QStringLiteral("_Metadata");
}

// Connections by thread. A thread's connection is closed when the thread ends or the coordinator goes.
// Their log checkpoints run on the checkpointer's thread, which outlives them.
struct ConnectionRegistry {
    // Guards the other fields except generation, which is atomic so that connectionGeneration()
    // can read it without locking.
    std::mutex mutex;
    std::unique_ptr<WalCheckpointer> checkpointer;
    std::unordered_map<std::thread::id, std::unique_ptr<SqliteConnection>> connections;
    QString path;
    int busyTimeoutMs = 5000;
    bool open = false;
    // Changes whenever a connection may have gone or been replaced (callers' caches check it).
    std::atomic<quint64> generation{1};

    // Afterwards connection() refuses until addSqliteStore sets open again. Pointers handed out
    // earlier dangle from here on, which callers notice by the changed generation.
    void closeAll()
    {
        std::unique_ptr<WalCheckpointer> ending;
        {
            std::lock_guard lock(mutex);
            generation.fetch_add(1, std::memory_order_acq_rel);
            connections.clear();
            ending = std::move(checkpointer);
            open = false;
        }
        // The checkpointer is destroyed after the mutex is released, so its shutdown does not
        // block threads that ask for a connection.
        ending.reset();
    }
};

namespace {
struct ThreadCleanup {
    // Weak pointers, so a thread that lives on does not keep the registry of a destroyed
    // coordinator alive. The same registry may be listed twice; the second pass finds no
    // connection and does nothing.
    std::vector<std::weak_ptr<ConnectionRegistry>> used;
    ~ThreadCleanup()
    {
        const auto me = std::this_thread::get_id();
        for (auto &w : used)
            if (auto r = w.lock()) {
                // Declared outside the locked block, so the connection is closed after the mutex
                // is released and other threads need not wait for it.
                std::unique_ptr<SqliteConnection> c;
                {
                    std::lock_guard lock(r->mutex);
                    auto it = r->connections.find(me);
                    if (it != r->connections.end()) {
                        r->generation.fetch_add(1, std::memory_order_acq_rel);
                        c = std::move(it->second);
                        r->connections.erase(it);
                    }
                }
            }
    }
};
thread_local ThreadCleanup t_cleanup;
} // namespace

// noteUuid runs here already so that m_internedUuid is never null: objectID() dereferences it
// without a check, even before a store is opened.
Coordinator::Coordinator(std::shared_ptr<const Model> model)
    : m_model(std::move(model)), m_connections(std::make_shared<ConnectionRegistry>())
{
    registerPredicateAdapters();
    noteUuid();
}

// Must follow each change of m_uuid. isStoreOf compares the addresses of interned strings, not
// their texts, so a stale pointer would make it reject the open store's own IDs.
void Coordinator::noteUuid()
{
    // Store UUIDs are interned (ObjectID): equal texts share one string, which is never freed.
    m_internedUuid.store(&ObjectID::permanent(nullptr, m_uuid, 0).storeUuid(), std::memory_order_release);
}

// A caller that caches a connection pointer keeps this number beside it and asks connection()
// again once the two differ.
quint64 Coordinator::connectionGeneration() const
{
    return m_connections->generation.load(std::memory_order_acquire);
}

// Closes explicitly, because an ending thread may hold the registry for a moment longer than this
// object does.
Coordinator::~Coordinator()
{
    removeStores();
}

bool Coordinator::hasStore() const
{
    std::lock_guard lock(m_mutex);
    return !m_path.isEmpty();
}

QString Coordinator::storePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

QString Coordinator::storeUuid() const
{
    std::lock_guard lock(m_mutex);
    return m_uuid;
}

// Connections go first, under the registry's mutex, and the fields after, under m_mutex. The two
// locks are never nested here. No thread may still be using a connection at this point. Staged
// metadata not yet written is dropped.
void Coordinator::removeStores()
{
    m_connections->closeAll();
    std::lock_guard lock(m_mutex);
    m_path.clear();
    m_uuid.clear();
    noteUuid();
    m_metadata.clear();
    m_staged.reset();
    m_spansKept = false;
}

// The pointer belongs to the registry and is meant for the calling thread only. It lasts until
// that thread ends or the stores are removed.
SqliteConnection *Coordinator::connection(km::Error *error)
{
    const auto me = std::this_thread::get_id();
    std::lock_guard lock(m_connections->mutex);
    if (!m_connections->open) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("no store is open"));
        return nullptr;
    }
    auto it = m_connections->connections.find(me);
    if (it != m_connections->connections.end())
        return it->second.get();
    // Opened while the registry's mutex is held, so closeAll cannot run between the check of open
    // and the entry being added.
    auto c = std::make_unique<SqliteConnection>();
    if (!c->open(m_connections->path, false, false, m_connections->busyTimeoutMs, error))
        return nullptr;
    if (m_connections->checkpointer)
        m_connections->checkpointer->attach(c->handle());
    SqliteConnection *raw = c.get();
    m_connections->connections.emplace(me, std::move(c));
    // Without this entry the connection would stay in the registry after its thread has ended, and
    // a later thread given the same id would inherit it.
    t_cleanup.used.push_back(m_connections);
    return raw;
}

namespace {

// The return value tells whether the question could be answered, and *exists holds the answer. A
// missing table is therefore true with *exists false, while a read error is false.
bool tableExists(SqliteConnection *c, const QString &name, km::Error *error, bool *exists)
{
    Statement s = c->prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), error);
    if (!s.isValid())
        return false;
    s.bindText(1, name);
    int rc = 0;
    *exists = s.step(&rc);
    if (!*exists && rc != SQLITE_DONE) {
        if (error)
            *error = c->errorForCode(rc, QStringLiteral("cannot read the database"));
        return false;
    }
    return true;
}

// A failed read also counts as missing, so keepSpans then tries to create the trigger and meets
// the error there.
bool triggerExists(SqliteConnection *c, const QString &name)
{
    Statement s = c->prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='trigger' AND name=?"));
    if (!s.isValid())
        return false;
    s.bindText(1, name);
    int rc = 0;
    return s.step(&rc);
}

// Creates the kept spans' tables and triggers where missing (a new store, one made before spans
// were kept, or a table a migration rebuilt) and sets their values from the stored rows; with
// recompute, every value again (an earlier longest row may be gone).
bool keepSpans(SqliteConnection *c, const Schema &schema, bool recompute, bool inTransaction)
{
    QStringList sql;
    for (const Schema::KeptSpan &k : schema.keptSpans())
        if (recompute || !triggerExists(c, k.insertTrigger))
            sql << k.createStatements << k.recomputeStatement;
    if (sql.isEmpty())
        return true;
    // createStore calls with its own transaction open, and SQLite does not nest BEGIN. A failure
    // is then left for the caller to roll back.
    if (inTransaction)
        return c->exec(sql.join(QStringLiteral("; ")));
    if (!c->exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (!c->exec(sql.join(QStringLiteral("; ")))) {
        c->exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return c->exec(QStringLiteral("COMMIT"));
}

// Creates the model's indexes a store file lacks (one made before the model declared them); they
// change no stored row. False when they could not be made (busy, read-only).
bool makeMissingIndexes(SqliteConnection *c, const Schema &schema)
{
    // The names are collected in a block of their own so that the reading statement is finalised
    // before the write transaction starts.
    QSet<QString> present;
    {
        Statement s = c->prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
        int rc = 0;
        while (s.isValid() && s.step(&rc))
            present.insert(s.columnText(0));
    }
    QStringList sql;
    for (const auto &[name, statement] : schema.indexStatements())
        if (!present.contains(name))
            sql << statement;
    if (sql.isEmpty())
        return true;
    if (!c->exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (!c->exec(sql.join(QStringLiteral("; ")))) {
        c->exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return c->exec(QStringLiteral("COMMIT"));
}

// True when the file opens as a database with no schema objects at all; false for a file that is not
// a database (loading reports that one).
bool isEmptyDatabase(SqliteConnection *c)
{
    Statement s = c->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    int rc = 0;
    return s.isValid() && s.step(&rc) && s.columnInt(0) == 0;
}

// Accepts the file only with the right layout marker, a decodable metadata dictionary and a store
// UUID in it. Rows with other keys are passed over. With numbers null the entity numbers are
// skipped, as metadataForStore does.
bool readMetadataRows(SqliteConnection *c, QVariantMap *metadata, QMap<QString, int> *numbers, km::Error *error)
{
    bool exists = false;
    if (!tableExists(c, metadataTableName(), error, &exists))
        return false;
    if (!exists) {
        if (error)
            *error = makeError(FileCorrupt, QStringLiteral("the file is not a store of this program"));
        return false;
    }
    Statement s = c->prepare(QStringLiteral("SELECT k, v FROM _Metadata"), error);
    if (!s.isValid())
        return false;
    int rc = 0;
    bool sawLayout = false, sawMetadata = false;
    while (s.step(&rc)) {
        const QString k = s.columnText(0);
        const QByteArray v = s.columnBlob(1);
        bool ok = false;
        if (k == QLatin1String("layout")) {
            sawLayout = v == kLayoutMarker;
        } else if (k == QLatin1String("metadata")) {
            const QVariant m = decodePlistValue(v, &ok);
            if (!ok || m.metaType().id() != QMetaType::QVariantMap) {
                if (error)
                    *error = makeError(FileCorrupt, QStringLiteral("the store metadata cannot be read"));
                return false;
            }
            *metadata = m.toMap();
            sawMetadata = true;
        } else if (k == QLatin1String("entities") && numbers) {
            const QVariantMap m = decodePlistValue(v, &ok).toMap();
            for (auto it = m.begin(); it != m.end(); ++it)
                numbers->insert(it.key(), it.value().toInt());
        }
    }
    // step() returns false both at the end of the rows and on an error, and only rc tells them
    // apart. Without this check a read cut short could pass for a foreign file.
    if (rc != SQLITE_DONE) {
        if (error)
            *error = c->errorForCode(rc, QStringLiteral("cannot read the store metadata"));
        return false;
    }
    if (!sawLayout || !sawMetadata || metadata->value(kStoreUUIDKey).toString().isEmpty()) {
        if (error)
            *error = makeError(FileCorrupt, QStringLiteral("the file is not a store of this program"));
        return false;
    }
    return true;
}

bool putMetadataRow(SqliteConnection *c, const QString &key, const QByteArray &value, km::Error *error)
{
    // k is the primary key, so writing a key again replaces its row instead of adding a second
    // one.
    Statement s = c->prepare(QStringLiteral("INSERT OR REPLACE INTO _Metadata (k, v) VALUES (?, ?)"), error);
    if (!s.isValid())
        return false;
    s.bindText(1, key);
    s.bindBlob(2, value);
    const int rc = s.stepDone();
    if (rc != SQLITE_DONE) {
        if (error)
            *error = c->errorForCode(rc, QStringLiteral("cannot write the store metadata"));
        return false;
    }
    return true;
}

} // namespace

// Encodes before touching the table, so a value that cannot be stored leaves the old row as it
// was. Opens no transaction of its own; the callers here have one open.
bool Coordinator::writeMetadata(SqliteConnection *c, const QVariantMap &md, km::Error *error)
{
    bool ok = false;
    const QByteArray bytes = encodePlistValue(md, &ok);
    if (!ok) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("the metadata holds a value that cannot be stored"));
        return false;
    }
    return putMetadataRow(c, QStringLiteral("metadata"), bytes, error);
}

// The whole store is made in one transaction in rollback-journal mode, so a process stopped at any
// moment leaves an empty database or a complete store; WAL mode is switched on only afterwards (a
// new file in WAL mode would hold its header before the creating transaction commits).
bool Coordinator::createStore(SqliteConnection *c, const QString &path, km::Error *error)
{
    // The synchronous level is set before BEGIN because SQLite does not let it change inside a
    // transaction.
    if (!c->exec(QStringLiteral("PRAGMA synchronous=FULL"), error) || !c->exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    auto fail = [&] {
        c->exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // addSqliteStore's earlier look was made without a write lock, so the file is checked again
    // now that BEGIN IMMEDIATE holds it.
    if (!isEmptyDatabase(c)) {
        // Another process created it while this one waited for the write lock.
        c->exec(QStringLiteral("COMMIT"));
        // The COMMIT had to come first, since loadStore switches to WAL mode and SQLite refuses
        // that inside a transaction.
        return loadStore(c, path, error);
    }
    if (!c->exec(QStringLiteral("CREATE TABLE _Metadata (k TEXT PRIMARY KEY, v BLOB)"), error)
        || !c->exec(QStringLiteral("CREATE TABLE _PrimaryKey (ent TEXT PRIMARY KEY, max INTEGER NOT NULL)"), error))
        return fail();
    // An empty map lets Schema number the entities itself. The numbers are saved in the entities
    // row below, and loadStore passes them back in so that they stay the same from one opening to
    // the next.
    m_schema = std::make_unique<Schema>(m_model, QMap<QString, int>{});
    for (const QString &sql : m_schema->createStatements())
        if (!c->exec(sql, error))
            return fail();
    if (!keepSpans(c, *m_schema, true, true))
        return fail();
    m_spansKept = true;
    QVariantMap md;
    m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    noteUuid();
    md.insert(kStoreUUIDKey, m_uuid);
    md.insert(kStoreTypeKey, QStringLiteral("SQLite"));
    md.insert(kModelVersionIdentifiersKey, QVariantList{m_model->versionIdentifier()});
    md.insert(kModelVersionHashesKey, m_model->entityHashes());
    QVariantMap nums;
    const auto numbers = m_schema->entityNumbers();
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        nums.insert(it.key(), it.value());
    if (!putMetadataRow(c, QStringLiteral("layout"), kLayoutMarker, error)
        || !putMetadataRow(c, QStringLiteral("entities"), encodePlistValue(nums), error)
        || !writeMetadata(c, md, error))
        return fail();
    if (!c->exec(QStringLiteral("COMMIT"), error))
        return fail();
    m_metadata = md;
    return c->exec(QStringLiteral("PRAGMA journal_mode=WAL"), error) && c->exec(QStringLiteral("PRAGMA synchronous=NORMAL"), error);
}

bool Coordinator::loadStore(SqliteConnection *c, const QString &path, km::Error *error)
{
    QVariantMap md;
    QMap<QString, int> numbers;
    if (!readMetadataRows(c, &md, &numbers, error))
        return false;
    if (!m_model->isCompatibleWithMetadata(md)) {
        if (!m_options.migrateAutomatically) {
            if (error)
                *error = makeError(IncompatibleModel,
                                   QStringLiteral("the store was made with another model version (%1)")
                                       .arg(md.value(kModelVersionIdentifiersKey).toList().value(0).toString()));
            return false;
        }
        // md and numbers are passed by address, and the steps below go on with them as the
        // migration leaves them.
        if (!Migrator::migrate(c, m_model, m_options.versions.get(), &md, &numbers, error))
            return false;
    }
    if (!c->exec(QStringLiteral("PRAGMA journal_mode=WAL"), error))
        return false;
    m_schema = std::make_unique<Schema>(m_model, numbers);
    // Entities without a stored number (none after a migration) get one now.
    if (m_schema->entityNumbers() != numbers) {
        QVariantMap nums;
        const auto all = m_schema->entityNumbers();
        for (auto it = all.begin(); it != all.end(); ++it)
            nums.insert(it.key(), it.value());
        if (!putMetadataRow(c, QStringLiteral("entities"), encodePlistValue(nums), error))
            return false;
    }
    m_uuid = md.value(kStoreUUIDKey).toString();
    noteUuid();
    m_metadata = md;
    Q_UNUSED(path);
    return true;
}

bool Coordinator::addSqliteStore(const QString &path, const StoreOptions &options, km::Error *error)
{
    // hasStore locks m_mutex itself, so it has to be called before the block below takes that
    // mutex, which is not recursive.
    if (hasStore()) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("a store is already open"));
        return false;
    }
    m_options = options;
    m_spansKept = false;
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.dir().exists()) {
        if (error)
            *error = makeError(StoreOperationFailed, QStringLiteral("the folder of %1 does not exist").arg(path));
        return false;
    }
    auto c = std::make_unique<SqliteConnection>();
    if (!c->open(path, true, false, options.busyTimeoutMs, error))
        return false;
    // A local error is filled so that the failure can be logged even when the caller passed no
    // error pointer.
    km::Error err;
    bool ok = false;
    {
        // createStore and loadStore run with m_mutex held, so neither may call hasStore,
        // storePath, storeUuid or metadata, which would deadlock. m_path is set only on success,
        // and that is what turns hasStore true.
        std::lock_guard lock(m_mutex);
        // A database without any schema holds nothing: a new file, or one whose creator was stopped
        // before its creating transaction committed (rolled back on this first read).
        ok = isEmptyDatabase(c.get()) ? createStore(c.get(), path, &err) : loadStore(c.get(), path, &err);
        if (ok)
            m_path = path;
    }
    if (!ok) {
        KM_LOG_ERROR(QStringLiteral("cannot open store %1: %2").arg(path, err.toString()));
        if (error)
            *error = err;
        m_schema.reset();
        return false;
    }
    // Without an index the store still opens; its fetches are slower.
    if (!makeMissingIndexes(c.get(), *m_schema))
        KM_LOG_ERROR(QStringLiteral("cannot make the indexes of store %1: %2").arg(path, c->lastError(QStringLiteral("indexes")).toString()));
    // Without its spans kept (a write that failed: busy, read-only) the store still opens; fetches
    // then leave their span windows out.
    if (!m_spansKept) {
        // Reached for a loaded store, since createStore sets the flag itself. With analyze set
        // every span is recomputed, otherwise only those without their trigger.
        m_spansKept = keepSpans(c.get(), *m_schema, options.analyze, false);
        if (!m_spansKept)
            KM_LOG_ERROR(QStringLiteral("cannot keep the spans of store %1: %2").arg(path, c->lastError(QStringLiteral("spans")).toString()));
    } else if (options.analyze) {
        keepSpans(c.get(), *m_schema, true, false);
    }
    if (options.analyze)
        c->exec(QStringLiteral("ANALYZE"));
    {
        // The registry is filled in one locked step, so another thread sees either no open store
        // or the complete one.
        std::lock_guard lock(m_connections->mutex);
        m_connections->path = path;
        m_connections->busyTimeoutMs = options.busyTimeoutMs;
        m_connections->open = true;
        m_connections->generation.fetch_add(1, std::memory_order_acq_rel);
        m_connections->checkpointer = std::make_unique<WalCheckpointer>(path, options.busyTimeoutMs);
        // Has to come before the next line, which moves the connection away and leaves c empty.
        // The opening thread keeps this connection as its own.
        m_connections->checkpointer->attach(c->handle());
        m_connections->connections[std::this_thread::get_id()] = std::move(c);
    }
    t_cleanup.used.push_back(m_connections);
    return true;
}

// Staged metadata wins, so a caller reads back what it has just set even before a save has written
// it.
QVariantMap Coordinator::metadata() const
{
    std::lock_guard lock(m_mutex);
    return m_staged ? *m_staged : m_metadata;
}

void Coordinator::setMetadata(const QVariantMap &metadata)
{
    std::lock_guard lock(m_mutex);
    // Staging replaces an earlier staged dictionary whole, without merging. A user key left out of
    // the argument is gone after the next write, so callers should start from metadata() and
    // change that.
    QVariantMap md = metadata;
    // The store's own keys cannot be changed by callers.
    md.insert(kStoreUUIDKey, m_metadata.value(kStoreUUIDKey));
    md.insert(kStoreTypeKey, m_metadata.value(kStoreTypeKey));
    md.insert(kModelVersionIdentifiersKey, m_metadata.value(kModelVersionIdentifiersKey));
    md.insert(kModelVersionHashesKey, m_metadata.value(kModelVersionHashesKey));
    m_staged = md;
}

// Taking clears the staged value under the lock, so of two writers only one gets it. Whoever takes
// it must call metadataWritten after the commit or restageMetadata after a failure, or the change
// is lost.
bool Coordinator::takeStagedMetadata(QVariantMap *out)
{
    std::lock_guard lock(m_mutex);
    if (!m_staged)
        return false;
    *out = *m_staged;
    m_staged.reset();
    return true;
}

void Coordinator::restageMetadata(const QVariantMap &md)
{
    std::lock_guard lock(m_mutex);
    // Something staged meanwhile is newer and wins. If A was taken, B was set during the write and
    // the write of A failed, B stays and A is dropped.
    if (!m_staged)
        m_staged = md;
}

// To be called only after the commit, because metadata() then reports md as the stored state.
void Coordinator::metadataWritten(const QVariantMap &md)
{
    std::lock_guard lock(m_mutex);
    m_metadata = md;
}

// Gets the connection before taking the staged value, so a failure there has nothing to put back.
// Each later failure restages it for another try. Nothing staged counts as success.
bool Coordinator::flushMetadata(km::Error *error)
{
    SqliteConnection *c = connection(error);
    if (!c)
        return false;
    QVariantMap md;
    if (!takeStagedMetadata(&md))
        return true;
    if (!m_writeMutex.tryLockFor(m_options.busyTimeoutMs)) {
        restageMetadata(md);
        if (error)
            *error = makeError(StoreBusy, QStringLiteral("another save holds the store"));
        return false;
    }
    // Adopts the lock won by tryLockFor and frees it on each way out below.
    std::unique_lock held(m_writeMutex, std::adopt_lock);
    if (!c->exec(QStringLiteral("BEGIN IMMEDIATE"), error)) {
        restageMetadata(md);
        return false;
    }
    if (!writeMetadata(c, md, error) || !c->exec(QStringLiteral("COMMIT"), error)) {
        c->exec(QStringLiteral("ROLLBACK"));
        restageMetadata(md);
        return false;
    }
    metadataWritten(md);
    return true;
}

// Needs no coordinator and checks no model. It uses a connection of its own, which closes on
// return.
std::optional<QVariantMap> Coordinator::metadataForStore(const QString &path, km::Error *error)
{
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = makeError(StoreOperationFailed, QStringLiteral("no store at %1").arg(path));
        return std::nullopt;
    }
    SqliteConnection c;
    if (!c.open(path, false, true, 5000, error))
        return std::nullopt;
    QVariantMap md;
    if (!readMetadataRows(&c, &md, nullptr, error))
        return std::nullopt;
    return md;
}

// Takes no lock: the interned string is never freed, so the pointer stays valid even if the store
// is removed at the same moment.
ObjectID Coordinator::objectID(const EntityDesc *entity, qint64 pk) const
{
    return ObjectID::permanent(entity, *m_internedUuid.load(std::memory_order_acquire), pk);
}

ObjectID Coordinator::objectIDForURIString(const QString &uri, km::Error *error) const
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("not an object URI of this store (%1)").arg(why));
        return ObjectID();
    };
    // Keys have no leading zero, so p0 and p007 are refused and a row has one spelling. Nineteen
    // digits suffice for the largest 64-bit key, 9223372036854775807, but 9999999999999999999
    // matches too, and toLongLong rejects it below.
    static const QRegularExpression re(
        QStringLiteral("^x-coredata://([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})/"
                       "([A-Za-z][A-Za-z0-9_]{0,127})/p([1-9][0-9]{0,18})$"));
    const auto m = re.match(uri, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    // In this pattern $ also matches before a final newline, so a URI ending in p12 and a newline
    // would pass without this check.
    if (uri.contains(QLatin1Char('\n')) || uri.contains(QChar(0)))
        return fail(QStringLiteral("malformed"));
    if (!m.hasMatch())
        return fail(QStringLiteral("malformed"));
    const QString uuid = storeUuid();
    // The case is ignored because QUrl turns the host part into lower case, while createStore
    // makes the UUID in upper case.
    if (uuid.isEmpty() || m.captured(1).compare(uuid, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("another store"));
    const EntityDesc *e = m_model->entity(m.captured(2));
    if (!e)
        return fail(QStringLiteral("unknown entity"));
    bool ok = false;
    const qint64 pk = m.captured(3).toLongLong(&ok);
    if (!ok || pk <= 0)
        return fail(QStringLiteral("bad key"));
    // Uses the store's own spelling of the UUID, not the one in the URI. Interning goes by exact
    // text, so a lower-case copy would give an ID that isStoreOf does not recognise.
    return ObjectID::permanent(e, uuid, pk);
}

ObjectID Coordinator::objectIDForURI(const QUrl &uri, km::Error *error) const
{
    return objectIDForURIString(uri.toString(QUrl::FullyEncoded), error);
}

// Builds the copy under a temporary name beside destFile, so an unfinished copy never carries the
// final name.
bool Coordinator::checkpointAndBackup(const QString &destFile, km::Error *error)
{
    SqliteConnection *src = connection(error);
    if (!src)
        return false;
    const QString tmp = destFile + QStringLiteral(".part");
    // Removes what an interrupted backup may have left, so the copy starts from a new file.
    QFile::remove(tmp);
    SqliteConnection dst;
    if (!dst.open(tmp, true, false, m_options.busyTimeoutMs, error))
        return false;
    // SQLite records a failure to start on the destination connection, which is why the error is
    // read from dst.
    sqlite3_backup *b = sqlite3_backup_init(dst.handle(), "main", src->handle(), "main");
    if (!b) {
        if (error)
            *error = dst.lastError(QStringLiteral("backup could not start"));
        dst.close();
        QFile::remove(tmp);
        return false;
    }
    int rc;
    int waits = 0;
    do {
        // Copies everything in one step: a read transaction gives a consistent snapshot while
        // writers go on in WAL mode.
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Each wait is 5 ms. With a timeout of 5000, the 1001st busy answer gives 5005 and
            // ends the loop, with rc still showing busy, so it is reported as a failure below.
            if (++waits * 5 > m_options.busyTimeoutMs)
                break;
            sqlite3_sleep(5);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Must also run after a failed copy, since it frees the backup object, and it must come before
    // dst is closed.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = dst.errorForCode(rc, QStringLiteral("backup failed"));
        dst.close();
        QFile::remove(tmp);
        return false;
    }
    // The copy is a plain rollback-journal file, readable on its own.
    dst.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    dst.close();
    // QFile::rename does not overwrite, so an older backup has to be removed first. This comes
    // only after the new copy is complete and closed.
    QFile::remove(destFile);
    if (!QFile::rename(tmp, destFile)) {
        QFile::remove(tmp);
        if (error)
            *error = makeError(StoreOperationFailed, QStringLiteral("cannot move the backup to %1").arg(destFile));
        return false;
    }
    return true;
}

} // namespace km::ostore
