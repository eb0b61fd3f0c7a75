// The raw side of the sync benchmarks: the rows a sync made in the store (items, their sync
// records), read back from the store's file column by column, and inserted with prepared sqlite3
// INSERTs into a database of the same tables and indexes, a transaction per page of the service.
#pragma once

#include "BenchFigures.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/KMCalCalendarStore.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <variant>
#include <vector>

namespace km::bench {

// Reads the rows of given objects from the store's file and writes the same values through plain
// sqlite3 calls, timing the writes alone. rowsOf() comes first: for each new table it meets, it
// creates the table in the raw database, notes its columns and prepares its INSERT, and the other
// methods rely on all three. insert() empties the tables and fills them; update() changes rows
// that are already there, so the earlier rows have to be inserted before it. The raw database and
// its prepared statements are kept from call to call until the destructor, without locking.
class RawRows {
public:
    using Value = std::variant<std::monostate, qint64, double, QByteArray, QString>;
    // values[k] belongs to the k-th name in m_columns for this table, which is how insert() and
    // update() match values to columns. key holds the row's _pk.
    struct Row {
        QString table;
        qint64 key = 0;
        std::vector<Value> values;
    };

    ~RawRows()
    {
        // Statements are finalized before the close, because sqlite3_close refuses to close a
        // connection that still has some. The temporary directory is a member, so it goes after
        // this body, when the file is closed.
        for (sqlite3_stmt *s : std::as_const(m_inserts))
            sqlite3_finalize(s);
        for (sqlite3_stmt *s : std::as_const(m_updates))
            sqlite3_finalize(s);
        if (m_db)
            sqlite3_close(m_db);
    }

    // The stored rows of the objects (in the given order), every column of their tables.
    std::vector<Row> rowsOf(KMCalCalendarStore *store, const km::ostore::ObjectList &objects)
    {
        // The file is read through a separate read-only connection, so the rows are what has been
        // committed to it; changes not yet saved are not seen.
        const QString path = store->managedObjectContext()->coordinator()->storePath();
        sqlite3 *ours = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &ours, SQLITE_OPEN_READONLY, nullptr);
        std::vector<Row> rows;
        rows.reserve(size_t(objects.size()));
        QHash<QString, sqlite3_stmt *> selects;
        for (const km::ostore::ObjectRef<> &o : objects) {
            // The table is the one of the root entity, so objects of derived entities are read
            // from, and later written to, their root's table.
            const QString table = o->entity()->root()->name();
            // Has to run before the SELECT is built, which takes its column list from m_columns.
            prepareTable(ours, table);
            // One SELECT per table: the first access puts a null pointer in the hash, which the
            // prepare below fills through the reference.
            sqlite3_stmt *&s = selects[table];
            if (!s)
                sqlite3_prepare_v2(ours,
                                   QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE _pk = ?")
                                       .arg(m_columns.value(table).join(QStringLiteral("\", \"")), table)
                                       .toUtf8()
                                       .constData(),
                                   -1, &s, nullptr);
            sqlite3_bind_int64(s, 1, o->objectID().primaryKey());
            // An object without a row in the file is skipped, so the result can be shorter than
            // objects and its indices need not match theirs.
            if (sqlite3_step(s) == SQLITE_ROW) {
                Row row{table, o->objectID().primaryKey(), {}};
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    // SQLite types each value rather than the column, so the type is asked for
                    // every value and the raw row gets the same storage class back.
                    switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER:
                        row.values.emplace_back(qint64(sqlite3_column_int64(s, c)));
                        break;
                    case SQLITE_FLOAT:
                        row.values.emplace_back(sqlite3_column_double(s, c));
                        break;
                    case SQLITE_TEXT:
                        row.values.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                                                  sqlite3_column_bytes(s, c)));
                        break;
                    case SQLITE_BLOB:
                        row.values.emplace_back(
                            QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)));
                        break;
                    default:
                        row.values.emplace_back(std::monostate());
                    }
                }
                rows.push_back(std::move(row));
            }
            // A statement has to be reset before the next key can be bound to it.
            sqlite3_reset(s);
        }
        for (sqlite3_stmt *s : std::as_const(selects))
            sqlite3_finalize(s);
        sqlite3_close(ours);
        return rows;
    }

    // The columns each row of after changed against the same row of before (same table and key),
    // written back by key with UPDATEs of those columns only, a transaction per group: groups[i]
    // lists the indices of the rows one change (one opened note) made. The seconds taken.
    double update(const std::vector<Row> &before, const std::vector<Row> &after,
                  const std::vector<std::vector<size_t>> &groups)
    {
        // Holds pointers into before, looked up by table and key together, as two tables can use
        // the same key.
        QHash<QPair<QString, qint64>, const Row *> old;
        for (const Row &row : before)
            old.insert({row.table, row.key}, &row);
        // The statements and their values are made first, untimed: only the writes are the floor.
        struct Change {
            // The statement is borrowed from m_updates and the values point into after, so a
            // Change owns nothing and is valid only during this call.
            sqlite3_stmt *statement;
            std::vector<const Value *> values;
            qint64 key;
        };
        std::vector<std::vector<Change>> changes;
        for (const std::vector<size_t> &group : groups) {
            std::vector<Change> made;
            for (size_t i : group) {
                // The indices in groups count rows of after and are not checked, so each has to be
                // below after.size().
                const Row &row = after[i];
                const Row *was = old.value({row.table, row.key});
                const QStringList &columns = m_columns.value(row.table);
                QStringList set;
                Change c{nullptr, {}, row.key};
                // A row missing from before gets every column set. Otherwise values differ by type
                // as well as content, so integer 1 and real 1.0 count as a change. From (7, "a",
                // NULL) to (7, "b", NULL) only the second column is set.
                for (size_t k = 0; k < row.values.size(); ++k)
                    if (!was || k >= was->values.size() || was->values[k] != row.values[k]) {
                        set << QStringLiteral("\"%1\" = ?").arg(columns.value(qsizetype(k)));
                        c.values.push_back(&row.values[k]);
                    }
                if (set.isEmpty())
                    continue;
                const QString sql =
                    QStringLiteral("UPDATE \"%1\" SET %2 WHERE _pk = ?").arg(row.table, set.join(QStringLiteral(", ")));
                // Keyed by the SQL text, so rows of a table that change the same columns share one
                // statement, also across calls.
                sqlite3_stmt *&s = m_updates[sql];
                if (!s)
                    sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr);
                c.statement = s;
                made.push_back(std::move(c));
            }
            // A group in which nothing changed gets no transaction and is not counted by
            // updatedGroups().
            if (!made.empty())
                changes.push_back(std::move(made));
        }
        m_updatedGroups = changes.size();
        const auto t0 = Clock::now();
        for (const std::vector<Change> &group : changes) {
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (const Change &c : group) {
                int n = 0;
                for (const Value *v : c.values)
                    bind(c.statement, ++n, *v);
                // The key follows the changed values: with three changed columns they are
                // parameters 1 to 3 and the key is parameter 4.
                sqlite3_bind_int64(c.statement, n + 1, c.key);
                sqlite3_step(c.statement);
                sqlite3_reset(c.statement);
            }
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
        return seconds(t0, Clock::now());
    }
    // The transactions the last update() wrote.
    size_t updatedGroups() const { return m_updatedGroups; }

    // The rows inserted, perTransaction rows to a transaction; the seconds taken.
    double insert(const std::vector<Row> &rows, size_t perTransaction)
    {
        // Keys taken before are freed first (untimed): each run inserts into tables as empty as ours were.
        for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it)
            sqlite3_exec(m_db, QStringLiteral("DELETE FROM \"%1\"").arg(it.key()).toUtf8().constData(), nullptr, nullptr,
                         nullptr);
        // The clock starts after the deletes above, so they are not part of the result.
        const auto t0 = Clock::now();
        // perTransaction has to be at least 1, as it is the step of this loop. 250 rows at 100 a
        // transaction make three transactions, of 100, 100 and 50 rows.
        for (size_t from = 0; from < rows.size(); from += perTransaction) {
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (size_t i = from; i < rows.size() && i < from + perTransaction; ++i) {
                const Row &row = rows[i];
                // Found only for tables that rowsOf() of this same object has met; rows from
                // elsewhere would have no statement here.
                sqlite3_stmt *s = m_inserts.value(row.table);
                for (int c = 0; c < int(row.values.size()); ++c)
                    bind(s, c + 1, row.values[size_t(c)]);
                sqlite3_step(s);
                sqlite3_reset(s);
            }
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
        return seconds(t0, Clock::now());
    }

private:
    // Binds a value by the type it holds, with i counted from 1 as sqlite3 does. Text goes in as
    // UTF-16 with its length in bytes, so five code units are 10 bytes. SQLITE_TRANSIENT makes
    // SQLite take its own copy, so v need not outlive the call.
    static void bind(sqlite3_stmt *s, int i, const Value &v)
    {
        if (const auto *n = std::get_if<qint64>(&v))
            sqlite3_bind_int64(s, i, *n);
        else if (const auto *d = std::get_if<double>(&v))
            sqlite3_bind_double(s, i, *d);
        else if (const auto *t = std::get_if<QString>(&v))
            sqlite3_bind_text16(s, i, t->utf16(), int(t->size() * 2), SQLITE_TRANSIENT);
        else if (const auto *b = std::get_if<QByteArray>(&v))
            sqlite3_bind_blob(s, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(s, i);
    }

    // The table made in the raw database as ours is (its indexes too), and its insert.
    void prepareTable(sqlite3 *ours, const QString &table)
    {
        // A known table is left as it is, so repeated rowsOf() calls neither create it again nor
        // prepare a second INSERT.
        if (m_columns.contains(table))
            return;
        if (!m_db) {
            sqlite3_open(QFile::encodeName(m_dir.filePath(QStringLiteral("raw.sqlite"))).constData(), &m_db);
            sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        }
        const QByteArray name = table.toUtf8();
        sqlite3_stmt *s = nullptr;
        // Descending type order puts "table" before "index", as an index can be created only once
        // its table exists. Entries with null sql are the indexes SQLite makes by itself for
        // constraints; they come with the table.
        sqlite3_prepare_v2(ours, "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL ORDER BY type DESC",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            sqlite3_exec(m_db, reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), nullptr, nullptr, nullptr);
        sqlite3_finalize(s);
        QStringList columns;
        // The names come in the table's own column order, which the SELECT in rowsOf(), the INSERT
        // below and the values of a Row all share.
        sqlite3_prepare_v2(ours, ("PRAGMA table_info(\"" + name + "\")").constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
        m_columns.insert(table, columns);
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sqlite3_stmt *insert = nullptr;
        // One mark per column: for columns a and b of table t this is INSERT INTO "t" ("a", "b")
        // VALUES (?,?).
        sqlite3_prepare_v2(m_db,
                           QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral("\", \"")), marks.join(u','))
                               .toUtf8()
                               .constData(),
                           -1, &insert, nullptr);
        m_inserts.insert(table, insert);
    }

    QTemporaryDir m_dir;
    sqlite3 *m_db = nullptr;
    // Its keys are also the list of tables made in the raw database, which insert() goes through
    // to empty them.
    QHash<QString, QStringList> m_columns;
    QHash<QString, sqlite3_stmt *> m_inserts;
    QHash<QString, sqlite3_stmt *> m_updates;
    size_t m_updatedGroups = 0;
};

} // namespace km::bench
