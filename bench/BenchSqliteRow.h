// The raw side of the store benchmarks: one sqlite3 row read column by column into the Qt value a
// caller would hold (the sum keeps the reads from being optimised away).
#pragma once

#include <QByteArray>
#include <QString>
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

} // namespace km::bench
