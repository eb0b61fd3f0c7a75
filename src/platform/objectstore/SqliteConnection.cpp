#include "platform/objectstore/SqliteConnection.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/ValueKind.h"
#include "platform/objectstore/StoreError.h"
#include "platform/predicate/SqlFunctions.h"

#include <QFile>
#include <QUuid>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace km::ostore {

Statement &Statement::operator=(Statement &&o) noexcept
{
    if (this != &o) {
        if (m_stmt && m_conn)
            m_conn->release(m_stmt, m_cached, m_keepBindings);
        m_stmt = o.m_stmt;
        m_conn = o.m_conn;
        m_cached = o.m_cached;
        m_keepBindings = o.m_keepBindings;
        m_texts = std::move(o.m_texts);
        o.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt && m_conn)
        m_conn->release(m_stmt, m_cached, m_keepBindings);
}

// Text goes to SQLite as UTF-8, the database's encoding: Qt's converter is much faster than the
// translation SQLite would otherwise run on UTF-16, and the bytes are bound without another copy.
void Statement::bindText(int i, const QString &s)
{
    if (s.isNull()) {
        sqlite3_bind_null(m_stmt, i);
        return;
    }
    if (i < 1)
        return;
    if (m_texts.size() < size_t(i))
        m_texts.resize(size_t(i));
    // Rebinding the parameter: its previous text may be overwritten. ASCII text (most keys and
    // titles) is copied into the buffer the parameter kept from the row before, which a statement
    // run for many rows then allocates once; other text is converted by Qt.
    QByteArray &utf8 = m_texts[size_t(i) - 1];
    const qsizetype n = s.size();
    // The buffer is only grown: the text bound is its first n bytes.
    if (utf8.size() < n)
        utf8.resize(n);
    char *out = utf8.data();
    const char16_t *in = reinterpret_cast<const char16_t *>(s.constData());
    char16_t bits = 0;
    for (qsizetype k = 0; k < n; ++k) {
        bits |= in[k];
        out[k] = char(in[k]);
    }
    qsizetype bytes = n;
    if (bits >= 0x80) {
        utf8 = s.toUtf8();
        bytes = utf8.size();
    }
    sqlite3_bind_text64(m_stmt, i, utf8.constData(), sqlite3_uint64(bytes), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::bindTextNoCopy(int i, const QString &s)
{
    bindText(i, s);
}

void Statement::bindBlob(int i, const QByteArray &b)
{
    if (b.isNull()) {
        sqlite3_bind_null(m_stmt, i);
        return;
    }
    sqlite3_bind_blob64(m_stmt, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
}

void Statement::bindVariant(int i, const QVariant &v, bool copy)
{
    // The types attributes store, read in place (the conversions further down go through
    // QMetaType). None is a pointer type: its null variant is the null flag.
    const QVariant::Private &d = v.data_ptr();
    const QMetaType type = d.type();
    if (!d.is_null) {
        if (type == QMetaType::fromType<km::Date>()) {
            bindDouble(i, static_cast<const km::Date *>(v.constData())->seconds());
            return;
        }
        switch (type.id()) {
        case QMetaType::QString:
            if (copy)
                bindText(i, *static_cast<const QString *>(v.constData()));
            else
                bindTextNoCopy(i, *static_cast<const QString *>(v.constData()));
            return;
        case QMetaType::Bool:
            bindInt(i, *static_cast<const bool *>(v.constData()) ? 1 : 0);
            return;
        case QMetaType::Int:
            bindInt(i, *static_cast<const int *>(v.constData()));
            return;
        case QMetaType::LongLong:
            bindInt(i, *static_cast<const qlonglong *>(v.constData()));
            return;
        case QMetaType::Double:
            bindDouble(i, *static_cast<const double *>(v.constData()));
            return;
        default:
            break;
        }
    }
    if (!v.isValid() || v.isNull()) {
        bindNull(i);
        return;
    }
    switch (km::classify(v)) {
    case km::ValueKind::Bool:
        bindInt(i, v.toBool() ? 1 : 0);
        return;
    case km::ValueKind::Integer:
        bindInt(i, v.toLongLong());
        return;
    case km::ValueKind::Real:
        bindDouble(i, v.toDouble());
        return;
    case km::ValueKind::Other:
        break;
    }
    switch (v.metaType().id()) {
    case QMetaType::QByteArray:
        bindBlob(i, v.toByteArray());
        return;
    case QMetaType::QUuid:
        bindText(i, v.toUuid().toString(QUuid::WithoutBraces));
        return;
    default:
        bindText(i, v.toString());
    }
}

bool Statement::step(int *rc)
{
    const int r = sqlite3_step(m_stmt);
    if (rc)
        *rc = r;
    return r == SQLITE_ROW;
}

int Statement::stepDone()
{
    int r;
    while ((r = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    return r;
}

QString Statement::columnText(int i) const
{
    if (sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
        return QString();
    const unsigned char *p = sqlite3_column_text(m_stmt, i);
    const int n = sqlite3_column_bytes(m_stmt, i);
    if (!p)
        return QString(QLatin1String(""));
    return QString::fromUtf8(reinterpret_cast<const char *>(p), n);
}

QByteArray Statement::columnBlob(int i) const
{
    if (sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
        return QByteArray();
    const void *p = sqlite3_column_blob(m_stmt, i);
    const int n = sqlite3_column_bytes(m_stmt, i);
    if (!p)
        return QByteArray("");
    return QByteArray(static_cast<const char *>(p), n);
}

QVariant Statement::columnVariant(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, i);
    case SQLITE_TEXT:
        return columnText(i);
    case SQLITE_BLOB:
        return columnBlob(i);
    default:
        return QVariant();
    }
}

SqliteConnection::~SqliteConnection()
{
    close();
}

bool SqliteConnection::open(const QString &path, bool create, bool readOnly, int busyTimeoutMs, km::Error *error)
{
    close();
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const QByteArray p = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(p.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorForCode(rc, QStringLiteral("cannot open database %1").arg(path));
        close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // The user's data is private: SQLite creates 0644 less the umask, and gives its -wal and -shm
    // files the database's mode. A database made by an earlier version is narrowed here too.
    if (!readOnly && path != QLatin1String(":memory:") && !path.isEmpty())
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            struct stat st;
            const QByteArray file = p + suffix;
            if (::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                && (st.st_mode & 0077) != 0)
                ::chmod(file.constData(), st.st_mode & 0700);
        }
    if (!readOnly)
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // A large save (a year of series rows updates every index of its table) outgrows SQLite's
    // default 2 MiB page cache and spills dirty pages to the WAL before COMMIT; the limit is an
    // upper bound, pages are only taken as they are used.
    sqlite3_exec(m_db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    // Folding, MATCHES and collations used by translated predicates and sorts.
    pred::registerSqlFunctions(m_db);
    return true;
}

void SqliteConnection::close()
{
    m_fetchPlans.reset();
    if (!m_db)
        return;
    for (const CachedStatement &c : m_statements)
        sqlite3_finalize(c.stmt);
    m_statements.clear();
    m_cache.clear();
    m_last = -1;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

namespace {
std::atomic<quint64> g_statementsPrepared{0};
}

quint64 SqliteConnection::statementsPrepared()
{
    return g_statementsPrepared.load(std::memory_order_relaxed);
}

Statement SqliteConnection::prepare(const QString &sql, km::Error *error)
{
    g_statementsPrepared.fetch_add(1, std::memory_order_relaxed);
    int cached = -1;
    if (m_last >= 0) {
        // Allocated text only (isSharedWith: a literal has no header the cache could hold).
        const QString &last = m_statements[size_t(m_last)].sql;
        if (last.isSharedWith(sql) && last.constData() == sql.constData() && last.size() == sql.size())
            cached = m_last;
    }
    if (cached < 0) {
        const auto it = m_cache.constFind(sql);
        if (it != m_cache.constEnd())
            cached = it.value();
    }
    if (cached >= 0) {
        CachedStatement &c = m_statements[size_t(cached)];
        if (!c.inUse) {
            c.inUse = true;
            m_last = cached;
            return Statement(c.stmt, this, cached);
        }
    }
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorForCode(rc, QStringLiteral("prepare failed"));
        KM_LOG_ERROR(QStringLiteral("SQLite prepare failed (%1): %2").arg(rc).arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        if (s)
            sqlite3_finalize(s);
        return Statement();
    }
    if (cached >= 0)
        return Statement(s, this);   // the cached one is busy: this one goes when let go
    const int place = int(m_statements.size());
    m_statements.push_back({sql, s, true});
    m_cache.insert(sql, place);
    m_last = place;
    return Statement(s, this, place);
}

void SqliteConnection::release(sqlite3_stmt *s, int cached, bool keepBindings)
{
    sqlite3_reset(s);
    if (!keepBindings)
        sqlite3_clear_bindings(s);
    if (cached >= 0 && size_t(cached) < m_statements.size() && m_statements[size_t(cached)].stmt == s)
        m_statements[size_t(cached)].inUse = false;
    else
        sqlite3_finalize(s);   // prepared while the cached one was busy
}

bool SqliteConnection::exec(const QString &sql, km::Error *error)
{
    char *msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    if (msg)
        sqlite3_free(msg);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorForCode(rc, QStringLiteral("statement failed"));
        return false;
    }
    return true;
}


km::Error SqliteConnection::errorForCode(int rc, const QString &what) const
{
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    QVariantMap info{{kSqliteErrorKey, rc}};
    const int primary = rc & 0xff;
    long long code = SqliteError;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        code = StoreBusy;
    else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        code = FileCorrupt;
    else if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY
             || primary == SQLITE_PERM)
        code = StoreOperationFailed;
    return makeError(code, QStringLiteral("%1: %2").arg(what, msg), info);
}

km::Error SqliteConnection::lastError(const QString &what) const
{
    return errorForCode(m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE, what);
}

} // namespace km::ostore
