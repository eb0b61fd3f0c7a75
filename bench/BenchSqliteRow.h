// The raw side of the store benchmarks: one sqlite3 row read column by column into the Qt value a
// caller would hold (the sum keeps the reads from being optimised away).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

namespace km::bench {

inline double readRow(sqlite3_stmt *s, int columns)
{
    double sum = 0;
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            sum += double(sqlite3_column_int64(s, c));
            break;
        case SQLITE_FLOAT:
            sum += sqlite3_column_double(s, c);
            break;
        case SQLITE_TEXT:
            sum += QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(s, c)),
                           sqlite3_column_bytes16(s, c) / 2)
                       .size();
            break;
        case SQLITE_BLOB:
            sum += QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)).size();
            break;
        default:
            break;
        }
    }
    return sum;
}

// The entity number stored in the row pk of table (0 when none).
inline int entityNumber(sqlite3 *db, const QString &table, qint64 pk)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("SELECT _ent FROM \"%1\" WHERE _pk = ?").arg(table).toUtf8().constData(),
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, pk);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    return n;
}

// The columns quoted and joined for a SELECT list.
inline QString columnList(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QStringLiteral("\"%1\"").arg(c);
    return quoted.join(QStringLiteral(", "));
}

// Runs sql with the binds and reads every row (columns of them); the text of each row's first
// column goes to firstColumn when given. Returns the number of rows.
inline qsizetype rawRows(sqlite3 *db, const QString &sql, const QList<double> &binds, int columns, double &sum,
                         QStringList *firstColumn = nullptr)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
    for (int i = 0; i < binds.size(); ++i)
        sqlite3_bind_double(s, i + 1, binds[i]);
    qsizetype rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (firstColumn)
            *firstColumn << QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(s, 0)),
                                    sqlite3_column_bytes16(s, 0) / 2);
        sum += readRow(s, columns);
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

} // namespace km::bench
