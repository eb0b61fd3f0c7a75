// The write floor of a replaced set of rows: every keyed row of a store file read as a snapshot, a
// raw database made with the store's own schema (tables, indexes, triggers) and the same pragmas,
// and the rows one snapshot has and another has not deleted by key and inserted with prepared
// sqlite3 statements, text bound as UTF-8, in one transaction.
#pragma once

#include "BenchFigures.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <variant>
#include <vector>

namespace km::bench {

// Replays on a bare sqlite3 database the change between two states of a store file, so that its
// time can stand as a floor. Rows come from read() as self-contained values; minus() applied both
// ways to two such lists gives the rows to delete and the rows to insert. The constructor copies
// the schema, prepares two statements per keyed table and writes the initial rows, and replace()
// then times the change through the same write(). SQL errors don't throw: they go to stderr and
// set a flag, so a time counts only while failed() is false.
class StoreSnapshot {
public:
    using Value = std::variant<std::monostate, qint64, double, QByteArray>;   // text as UTF-8
    struct Row {
        QString table;
        qint64 key = 0;
        // One entry per column in SELECT * order, _pk included; write() binds by position, so this
        // order has to match the column list of the prepared INSERT.
        std::vector<std::pair<Value, bool>> values;   // bool: text
    };

    // Every row of the store's tables with a _pk column (the store's bookkeeping tables left out).
    static std::vector<Row> read(const QString &storePath)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::vector<Row> rows;
        for (const QString &table : keyedTables(db)) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8().constData(), -1, &s, nullptr);
            // keyedTables() returns only tables with a _pk column, so the loop below replaces the
            // -1 before a row is read.
            int key = -1;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                if (qstrcmp(sqlite3_column_name(s, c), "_pk") == 0)
                    key = c;
            while (sqlite3_step(s) == SQLITE_ROW) {
                Row row{table, sqlite3_column_int64(s, key), {}};
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER:
                        row.values.emplace_back(qint64(sqlite3_column_int64(s, c)), false);
                        break;
                    case SQLITE_FLOAT:
                        row.values.emplace_back(sqlite3_column_double(s, c), false);
                        break;
                    case SQLITE_TEXT:
                        // The bytes are copied because SQLite's pointer holds only until the next
                        // step; the flag marks them as text, since a blob has the same C++ type.
                        row.values.emplace_back(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                                           sqlite3_column_bytes(s, c)),
                                                true);
                        break;
                    case SQLITE_BLOB:
                        row.values.emplace_back(
                            QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)), false);
                        break;
                    default:
                        // A NULL still takes its place in the list, otherwise the later values
                        // would shift to the wrong columns.
                        row.values.emplace_back(std::monostate(), false);
                    }
                }
                rows.push_back(std::move(row));
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return rows;
    }

    // The rows of a that b has not (by table and key).
    static std::vector<Row> minus(const std::vector<Row> &a, const std::vector<Row> &b)
    {
        // Only table and key are compared, not the values: with keys 1 and 2 of a table in a and
        // key 2 in b, just the row with key 1 comes back, even if row 2 differs.
        QSet<QPair<QString, qint64>> inB;
        for (const Row &r : b)
            inB.insert({r.table, r.key});
        std::vector<Row> out;
        for (const Row &r : a)
            if (!inB.contains({r.table, r.key}))
                out.push_back(r);
        return out;
    }

    // The rows per table, for the report.
    static QString tally(const std::vector<Row> &rows)
    {
        // A sorted map, so the tables appear in name order whatever the order of the rows.
        QMap<QString, int> n;
        for (const Row &r : rows)
            ++n[r.table];
        QStringList parts;
        for (auto it = n.cbegin(); it != n.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }

    // A raw database with the schema of the store file, holding the given rows.
    StoreSnapshot(const QString &storePath, const std::vector<Row> &initial)
    {
        sqlite3_open(QFile::encodeName(m_dir.filePath(QStringLiteral("raw.sqlite"))).constData(), &m_db);
        // The store's pragmas (SqliteConnection).
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768;", nullptr,
                     nullptr, nullptr);
        sqlite3 *ours = nullptr;
        sqlite3_open_v2(QFile::encodeName(storePath).constData(), &ours, SQLITE_OPEN_READONLY, nullptr);
        // Entries without sql are the indexes SQLite makes itself for constraints, and sqlite_
        // names are reserved, so neither can be created by hand. The comparisons in ORDER BY yield
        // 1 or 0, which sorts tables as (1,0), indexes as (0,1) and triggers as (0,0).
        sqlite3_stmt *s = nullptr;
        // Tables first, then their indexes and triggers.
        sqlite3_prepare_v2(ours,
                           "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY type = 'table' DESC, type = 'index' DESC",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            exec(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        for (const QString &table : keyedTables(ours)) {
            QStringList columns, marks;
            // Column 1 of table_info is the column's name. Columns _pk and title give
            // ("_pk","title") VALUES (?,?).
            sqlite3_prepare_v2(ours, ("PRAGMA table_info(\"" + table.toUtf8() + "\")").constData(), -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW) {
                columns << QStringLiteral("\"%1\"").arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1))));
                marks << QStringLiteral("?");
            }
            sqlite3_finalize(s);
            Statements &st = m_statements[table];
            sqlite3_prepare_v2(m_db,
                               QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                   .arg(table, columns.join(u','), marks.join(u','))
                                   .toUtf8()
                                   .constData(),
                               -1, &st.insert, nullptr);
            sqlite3_prepare_v2(m_db, QStringLiteral("DELETE FROM \"%1\" WHERE _pk = ?").arg(table).toUtf8().constData(), -1,
                               &st.remove, nullptr);
        }
        sqlite3_close(ours);
        // The initial rows go in here, outside the time replace() measures; an error among them
        // already makes failed() true.
        write({}, initial);
    }
    ~StoreSnapshot()
    {
        // Statements are finalized first because sqlite3_close refuses a connection that still has
        // some. The database is closed before m_dir, destroyed after this body, removes its
        // folder.
        for (const Statements &st : std::as_const(m_statements)) {
            sqlite3_finalize(st.insert);
            sqlite3_finalize(st.remove);
        }
        sqlite3_close(m_db);
    }
    // The object owns its connection and statements; a copy would release them twice.
    StoreSnapshot(const StoreSnapshot &) = delete;
    StoreSnapshot &operator=(const StoreSnapshot &) = delete;

    // old deleted by key and rows inserted, in one transaction; the seconds; failed() after an error.
    double replace(const std::vector<Row> &old, const std::vector<Row> &rows)
    {
        // The table statements are already prepared, so the time covers binding, stepping and the
        // transaction, not compiling them.
        const auto t0 = Clock::now();
        write(old, rows);
        return seconds(t0, Clock::now());
    }
    bool failed() const { return m_failed; }

private:
    struct Statements {
        sqlite3_stmt *insert = nullptr;
        sqlite3_stmt *remove = nullptr;
    };

    static QStringList keyedTables(sqlite3 *db)
    {
        QStringList tables;
        sqlite3_stmt *s = nullptr;
        // The escape makes the underscore literal; as a plain LIKE wildcard it would match any
        // character and exclude every table.
        sqlite3_prepare_v2(db,
                           "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' "
                           "AND m.name NOT LIKE '\\_%' ESCAPE '\\' "
                           "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE name = '_pk')",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return tables;
    }

    void exec(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "raw floor: %s: %s\n", message ? message : "?", sql);
            m_failed = true;
        }
        // SQLite allocates the message, so its own free is used; a null pointer is fine after
        // success.
        sqlite3_free(message);
    }

    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "raw floor: %s\n", sqlite3_errmsg(m_db));
            m_failed = true;
        }
        // The reset lets the statement be bound and run again. It keeps the old bindings, which is
        // why write() binds every parameter, NULLs included.
        sqlite3_reset(s);
    }

    void write(const std::vector<Row> &old, const std::vector<Row> &rows)
    {
        exec("BEGIN IMMEDIATE");
        // Deletes come before inserts, so a key found in both lists is replaced instead of
        // clashing with its old row.
        for (const Row &row : old) {
            sqlite3_stmt *s = m_statements.value(row.table).remove;
            sqlite3_bind_int64(s, 1, row.key);
            step(s);
        }
        for (const Row &row : rows) {
            sqlite3_stmt *s = m_statements.value(row.table).insert;
            for (int c = 0; c < int(row.values.size()); ++c) {
                // Parameters count from 1, hence c + 1. The text flag picks between the two byte
                // array cases, as SQLite treats text and blobs as different types. SQLITE_STATIC
                // avoids a copy and is valid because the caller's rows outlive the step below.
                const auto &[v, text] = row.values[size_t(c)];
                if (const auto *n = std::get_if<qint64>(&v))
                    sqlite3_bind_int64(s, c + 1, *n);
                else if (const auto *d = std::get_if<double>(&v))
                    sqlite3_bind_double(s, c + 1, *d);
                else if (const auto *b = std::get_if<QByteArray>(&v); b && text)
                    sqlite3_bind_text(s, c + 1, b->constData(), int(b->size()), SQLITE_STATIC);
                else if (b)
                    sqlite3_bind_blob(s, c + 1, b->constData(), int(b->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(s, c + 1);
            }
            step(s);
        }
        exec("COMMIT");
    }

    QTemporaryDir m_dir;
    sqlite3 *m_db = nullptr;
    QHash<QString, Statements> m_statements;
    // Set by exec() and step() and not cleared again, so one error marks the object for good.
    bool m_failed = false;
};

} // namespace km::bench
