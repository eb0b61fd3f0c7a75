// A thin layer over one sqlite3 connection: prepared-statement cache, typed binds, errors as km::Error.
#pragma once

#include "platform/base/Error.h"
#include "platform/predicate/SqlFunctions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace km::ostore {

class SqliteConnection;
struct FetchPlanMemo;

using km::pred::jsonIntegerList;

// A cached statement in use; resets and clears its binds when it goes out of scope.
class Statement {
public:
    Statement() = default;
    // cached: the connection's place of the statement in its cache; -1 for one finalized when let go.
    Statement(sqlite3_stmt *s, SqliteConnection *c, int cached = -1) : m_stmt(s), m_conn(c), m_cached(cached) {}
    Statement(Statement &&o) noexcept
        : m_stmt(o.m_stmt), m_conn(o.m_conn), m_cached(o.m_cached), m_keepBindings(o.m_keepBindings), m_texts(std::move(o.m_texts))
    {
        o.m_stmt = nullptr;
    }
    Statement &operator=(Statement &&o) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }
    // The bindings are not cleared when the statement is let go: only for a statement every use of
    // which binds each of its parameters to an integer (no text or bytes the statement would point
    // into afterwards, no parameter a later use could leave bound from this one).
    void keepBindings() { m_keepBindings = true; }
    sqlite3_stmt *handle() const { return m_stmt; }

    void bindNull(int i) { sqlite3_bind_null(m_stmt, i); }
    void bindInt(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindDouble(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    void bindText(int i, const QString &s);   // a null string binds NULL
    void bindTextNoCopy(int i, const QString &s);   // same as bindText (the text is converted at once)
    void bindBlob(int i, const QByteArray &b);
    // Plain values: null, bool/integers, reals, text, bytes, km::Date (REAL). (copy is kept for
    // callers; text is always converted at once.)
    void bindVariant(int i, const QVariant &v, bool copy = true);

    // SQLITE_ROW -> true; SQLITE_DONE -> false with *rc == SQLITE_DONE; errors leave *rc set.
    bool step(int *rc);
    int stepDone();   // runs to the end; returns the last rc (SQLITE_DONE on success)

    int columnType(int i) const { return sqlite3_column_type(m_stmt, i); }
    qint64 columnInt(int i) const { return sqlite3_column_int64(m_stmt, i); }
    double columnDouble(int i) const { return sqlite3_column_double(m_stmt, i); }
    QString columnText(int i) const;
    QByteArray columnBlob(int i) const;
    QVariant columnVariant(int i) const;
    // The column as one value for sqlite3_value_*: a connection opened without its own mutex has
    // no unprotected values, so the type and the value are read without a column lookup each.
    sqlite3_value *columnValue(int i) const { return sqlite3_column_value(m_stmt, i); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    SqliteConnection *m_conn = nullptr;
    int m_cached = -1;
    bool m_keepBindings = false;
    // UTF-8 of the bound texts by parameter, bound without a copy: each lives until its parameter is
    // bound again or the statement is released.
    std::vector<QByteArray> m_texts;
};

class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens the file (creating it when create is set) with WAL, NORMAL sync and a busy timeout.
    bool open(const QString &path, bool create, bool readOnly, int busyTimeoutMs, km::Error *error);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    // A cached prepared statement; invalid on error (with *error set).
    Statement prepare(const QString &sql, km::Error *error = nullptr);
    // Statements handed out by prepare() on every connection of the process so far: how many
    // queries some work runs.
    static quint64 statementsPrepared();
    // Runs statements without results (may be several, ';'-separated; no outside text ever goes here).
    bool exec(const QString &sql, km::Error *error = nullptr);
    km::Error lastError(const QString &what) const;
    km::Error errorForCode(int rc, const QString &what) const;
    qint64 changes() const { return sqlite3_changes64(m_db); }
    // A statement handed out by prepare() back: reset, its binds cleared (unless keepBindings, for a
    // statement whose uses bind every parameter to an integer: Statement::keepBindings), free for the next
    // prepare() of its SQL (cached: its place in the cache, -1 for one made while that was busy).
    void release(sqlite3_stmt *s, int cached, bool keepBindings = false);
    // The fetches' SQL kept for their next runs (FetchObjects.cpp); dropped when the connection
    // closes, as the store's schema may go with it.
    std::shared_ptr<FetchPlanMemo> &fetchPlans() { return m_fetchPlans; }

private:
    sqlite3 *m_db = nullptr;
    std::shared_ptr<FetchPlanMemo> m_fetchPlans;
    struct CachedStatement {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    std::vector<CachedStatement> m_statements;
    QHash<QString, int> m_cache;   // SQL -> place in m_statements
    // The place of the statement prepared last: the same SQL string again (the same shared text,
    // which the cache holds a reference to and so cannot change) is found without hashing it.
    int m_last = -1;
};

} // namespace km::ostore
