// The raw side of the incremental sync benchmarks: the store's file copied before our run (untimed;
// the same tables, indexes and rows), the rows our run changed found by comparing the copy with
// the store after it (untimed), and those changes written into the copy with prepared sqlite3
// statements, a transaction per page of the service: an UPDATE of the changed columns by rowid,
// an INSERT of a new row, a DELETE of a row gone. Each row is written once, whatever number of
// times ours wrote it. read() runs a query on the copy once for each of a list of bindings (the
// lookups a sync makes before it writes). The copy runs as the store's connection does (WAL,
// synchronous=NORMAL, the same page cache); its pages come from the system's file cache.
#pragma once

#include "BenchFigures.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace km::bench {

class RowChanges {
public:
    enum Kind { Update, Insert, Delete };

    ~RowChanges()
    {
        clearChanges();
        closeCopy();
    }

    // The store's file as it is now, copied into the floor's database.
    bool copyStore(const QString &storePath)
    {
        clearChanges();
        closeCopy();
        m_storePath = QFile::encodeName(storePath);
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("copy.sqlite")));
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(QFile::decodeName(path + suffix));
        sqlite3 *ours = nullptr;
        if (sqlite3_open_v2(m_storePath.constData(), &ours, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(ours);
            return false;
        }
        sqlite3_open(path.constData(), &m_db);
        sqlite3_backup *b = sqlite3_backup_init(m_db, "main", ours, "main");
        const bool copied = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        sqlite3_backup_finish(b);
        sqlite3_close(ours);
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768;", nullptr,
                     nullptr, nullptr);
        return copied;
    }

    // The rows the store's file holds now that differ from the copy; the number of changes.
    size_t findChanges()
    {
        clearChanges();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(m_dir.filePath(QStringLiteral("copy.sqlite"))).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *attach = nullptr;
        sqlite3_prepare_v2(db, "ATTACH ? AS ours", -1, &attach, nullptr);
        sqlite3_bind_text(attach, 1, m_storePath.constData(), int(m_storePath.size()), SQLITE_TRANSIENT);
        sqlite3_step(attach);
        sqlite3_finalize(attach);
        for (const QString &table : tables(db)) {
            const QStringList columns = columnsOf(db, table);
            if (columns.isEmpty())
                continue;
            const QString list = quoted(columns);
            // Rows new or changed: ours not in the copy; each compared with the copy's by rowid.
            sqlite3_stmt *changed = prepare(db, QStringLiteral("SELECT rowid, %1 FROM ours.\"%2\" EXCEPT SELECT rowid, %1 FROM "
                                                               "main.\"%2\"")
                                                    .arg(list, table));
            sqlite3_stmt *old = prepare(db, QStringLiteral("SELECT %1 FROM main.\"%2\" WHERE rowid = ?").arg(list, table));
            while (sqlite3_step(changed) == SQLITE_ROW) {
                Change c{table, sqlite3_column_int64(changed, 0), Insert, {}, {}};
                sqlite3_bind_int64(old, 1, c.rowid);
                const bool existed = sqlite3_step(old) == SQLITE_ROW;
                if (existed)
                    c.kind = Update;
                for (int i = 0; i < int(columns.size()); ++i) {
                    sqlite3_value *now = sqlite3_column_value(changed, i + 1);
                    if (existed && sameValue(now, sqlite3_column_value(old, i)))
                        continue;
                    c.columns << columns[i];
                    c.values.push_back(sqlite3_value_dup(now));
                }
                sqlite3_reset(old);
                if (!c.columns.isEmpty())
                    m_changes.push_back(std::move(c));
            }
            sqlite3_finalize(changed);
            sqlite3_finalize(old);
            sqlite3_stmt *gone = prepare(
                db, QStringLiteral("SELECT rowid FROM main.\"%1\" WHERE rowid NOT IN (SELECT rowid FROM ours.\"%1\")").arg(table));
            while (sqlite3_step(gone) == SQLITE_ROW)
                m_changes.push_back(Change{table, sqlite3_column_int64(gone, 0), Delete, {}, {}});
            sqlite3_finalize(gone);
        }
        sqlite3_close(db);
        return m_changes.size();
    }

    // The changes written into the copy, in `transactions` transactions; the seconds taken.
    double write(int transactions)
    {
        QHash<QString, sqlite3_stmt *> statements;
        const size_t per = (m_changes.size() + size_t(transactions) - 1) / size_t(std::max(1, transactions));
        const auto t0 = Clock::now();
        for (size_t from = 0; from < m_changes.size(); from += per) {
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (size_t i = from; i < m_changes.size() && i < from + per; ++i) {
                const Change &c = m_changes[i];
                const QString key = QString::number(int(c.kind)) + c.table + u'|' + c.columns.join(u'|');
                sqlite3_stmt *&s = statements[key];
                if (!s)
                    s = prepare(m_db, statementFor(c));
                int n = 0;
                for (sqlite3_value *v : c.values)
                    sqlite3_bind_value(s, ++n, v);
                if (c.kind != Insert)
                    sqlite3_bind_int64(s, ++n, c.rowid);
                sqlite3_step(s);
                sqlite3_reset(s);
            }
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
        const double taken = seconds(t0, Clock::now());
        for (sqlite3_stmt *s : std::as_const(statements))
            sqlite3_finalize(s);
        return taken;
    }

    // A read of the copy: sql (prepared beforehand) run once for each of bindings, its one
    // parameter, each row stepped through and its columns read; the seconds taken.
    double read(const QString &sql, const std::vector<QByteArray> &bindings)
    {
        sqlite3_stmt *s = prepare(m_db, sql);
        if (!s)
            return 0;
        qint64 seen = 0;
        const auto t0 = Clock::now();
        for (const QByteArray &b : bindings) {
            sqlite3_bind_text(s, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(s) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(s); ++i)
                    seen += sqlite3_column_bytes(s, i);
            sqlite3_reset(s);
        }
        const double taken = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(seen);
        sqlite3_finalize(s);
        return taken;
    }

    // The changes by table: "table updates/inserts/deletes" joined by ", ".
    QString summary() const
    {
        QMap<QString, std::array<int, 3>> byTable;
        for (const Change &c : m_changes)
            ++byTable[c.table][size_t(c.kind)];
        QStringList parts;
        for (auto it = byTable.cbegin(); it != byTable.cend(); ++it)
            parts << QStringLiteral("%1 %2/%3/%4").arg(it.key()).arg(it.value()[0]).arg(it.value()[1]).arg(it.value()[2]);
        return parts.join(QStringLiteral(", "));
    }

    // Changes found of a kind.
    size_t count(Kind kind) const
    {
        size_t n = 0;
        for (const Change &c : m_changes)
            n += c.kind == kind ? 1 : 0;
        return n;
    }

private:
    struct Change {
        QString table;
        sqlite3_int64 rowid = 0;
        Kind kind = Update;
        QStringList columns;
        std::vector<sqlite3_value *> values;
    };

    static QString quoted(const QStringList &columns)
    {
        QStringList q;
        for (const QString &c : columns)
            q << QStringLiteral("\"%1\"").arg(c);
        return q.join(QStringLiteral(", "));
    }
    static sqlite3_stmt *prepare(sqlite3 *db, const QString &sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
        return s;
    }
    static QStringList tables(sqlite3 *db)
    {
        QStringList out;
        sqlite3_stmt *s = prepare(db, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT "
                                                     "LIKE 'sqlite_%' AND sql NOT LIKE '%WITHOUT ROWID%' ORDER BY name"));
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    static QStringList columnsOf(sqlite3 *db, const QString &table)
    {
        QStringList out;
        sqlite3_stmt *s = prepare(db, QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(table));
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
        return out;
    }
    static bool sameValue(sqlite3_value *a, sqlite3_value *b)
    {
        const int t = sqlite3_value_type(a);
        if (t != sqlite3_value_type(b))
            return false;
        switch (t) {
        case SQLITE_NULL:
            return true;
        case SQLITE_INTEGER:
            return sqlite3_value_int64(a) == sqlite3_value_int64(b);
        case SQLITE_FLOAT:
            return sqlite3_value_double(a) == sqlite3_value_double(b);
        default: {
            const void *pa = t == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
            const void *pb = t == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
            const int n = sqlite3_value_bytes(a);
            return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(pa, pb, size_t(n)) == 0);
        }
        }
    }
    static QString statementFor(const Change &c)
    {
        if (c.kind == Delete)
            return QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(c.table);
        if (c.kind == Insert) {
            // Every column, the primary key among them (a new row's rowid is SQLite's to give
            // where the table has none of its own).
            QStringList marks;
            for (qsizetype i = 0; i < c.columns.size(); ++i)
                marks << QStringLiteral("?");
            return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(c.table, quoted(c.columns), marks.join(u','));
        }
        QStringList sets;
        for (const QString &col : c.columns)
            sets << QStringLiteral("\"%1\" = ?").arg(col);
        return QStringLiteral("UPDATE \"%1\" SET %2 WHERE rowid = ?").arg(c.table, sets.join(QStringLiteral(", ")));
    }
    void clearChanges()
    {
        for (Change &c : m_changes)
            for (sqlite3_value *v : c.values)
                sqlite3_value_free(v);
        m_changes.clear();
    }
    void closeCopy()
    {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    QTemporaryDir m_dir;
    QByteArray m_storePath;
    sqlite3 *m_db = nullptr;
    std::vector<Change> m_changes;
};

} // namespace km::bench
