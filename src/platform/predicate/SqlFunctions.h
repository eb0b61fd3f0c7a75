// The SQLite functions and collations the SQL translation relies on. The object store calls
// registerSqlFunctions() on every connection it opens, before its first query.
//
//   km_cmp_text(a, b, op, options)  -> 0/1 : string operators (== != < <= > >= BEGINSWITH ENDSWITH
//                                           CONTAINS LIKE, operator numbers as in Predicate.h) with
//                                           [c]/[d] folding; non-text operands compare as evaluation does
//   km_matches(a, pattern, options) -> 0/1 : MATCHES, anchored whole-string regular expression
//   collation KM_CI                          : caseInsensitiveCompare
//   collation KM_LOCALIZED_CI                : localizedCaseInsensitiveCompare
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace km::pred {

// Returns SQLITE_OK or the first failing result code.
int registerSqlFunctions(sqlite3 *db);

// Binds one value produced by the translator (or any plain value) to a statement: text (embedded NUL
// kept), integer, real, bool as integer, km::Date as real seconds since 2001, QByteArray as blob,
// QUrl as its text, nil as NULL. Returns the sqlite result code.
int bindSqlValue(sqlite3_stmt *stmt, int index, const QVariant &value);
// Binds a list of values to ?1..?n.
int bindSqlValues(sqlite3_stmt *stmt, const QVariantList &values);

// The QVariant of a column or function argument (TEXT -> QString, INTEGER -> qint64, REAL -> double,
// BLOB -> QByteArray, NULL -> invalid).
QVariant sqlValueToVariant(sqlite3_value *value);
QVariant sqlColumnToVariant(sqlite3_stmt *stmt, int column);

// "[1,2,3]": a list of keys bound as one text for json_each.
QString jsonIntegerList(const QList<qint64> &values);

} // namespace km::pred
