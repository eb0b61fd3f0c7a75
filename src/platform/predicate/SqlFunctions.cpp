/*
 * Carries values between QVariant and SQLite and gives SQL access to the text comparisons used in
 * memory. Binding reduces bools, dates and URLs to SQLite's own types, and reading back returns
 * those plain types, so a date comes back as a number. The SQL functions turn their arguments into
 * variants and pass them to compareWithOperator(). Registration applies to one connection and must
 * come before statements that use these names are prepared.
 */
#include "platform/predicate/SqlFunctions.h"

#include "platform/base/Date.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/TextMatching.h"

#include <QUrl>
#include <climits>
#include <sqlite3.h>

namespace km::pred {

QVariant sqlValueToVariant(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, since fetching may convert the value to UTF-8
        // and change the length. The pointer belongs to SQLite, so the next line copies the
        // characters.
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
        return QVariant(QString::fromUtf8(p, sqlite3_value_bytes(value)));
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(value));
        return QVariant(QByteArray(p, sqlite3_value_bytes(value)));
    }
    default:
        return QVariant();
    }
}

QVariant sqlColumnToVariant(sqlite3_stmt *stmt, int column)
{
    return sqlValueToVariant(sqlite3_column_value(stmt, column));
}

int bindSqlValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    using detail::ValueClass;
    switch (detail::classify(value)) {
    case ValueClass::Nil:
        return sqlite3_bind_null(stmt, index);
    case ValueClass::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case ValueClass::Integer:
        // SQLite integers are signed 64-bit, so larger unsigned values are bound as doubles and
        // may be rounded: 18446744073709551615 becomes 18446744073709551616.0.
        if ((value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) &&
            value.toULongLong() > qulonglong(LLONG_MAX))
            return sqlite3_bind_double(stmt, index, double(value.toULongLong()));
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case ValueClass::Real:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case ValueClass::Date:
        return sqlite3_bind_double(stmt, index, value.value<km::Date>().seconds());
    case ValueClass::String: {
        const QByteArray u = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; u is destroyed on return, long
        // before the statement runs.
        return sqlite3_bind_text64(stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case ValueClass::Url: {
        const QByteArray u = value.toUrl().toString(QUrl::FullyEncoded).toUtf8();
        return sqlite3_bind_text64(stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case ValueClass::Bytes: {
        const QByteArray b = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default:
        // Lists, maps, stored objects and unknown types are refused. The statement is not touched,
        // so the parameter keeps its earlier binding.
        return SQLITE_MISMATCH;
    }
}

int bindSqlValues(sqlite3_stmt *stmt, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        // SQL parameters count from 1, so values[0] goes to parameter 1. After a failure, the
        // parameters before it stay bound.
        const int rc = bindSqlValue(stmt, i + 1, values[i]);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

namespace {

// Arguments are left value, right value, operator number and option bits. Operators outside the
// list, such as 11 (custom) and 100 (between), raise an SQL error rather than giving false.
void cmpTextFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 4) {
        sqlite3_result_error(ctx, "km_cmp_text takes 4 arguments", -1);
        return;
    }
    const int op = sqlite3_value_int(argv[2]);
    const int opts = sqlite3_value_int(argv[3]);
    switch (Op(op)) {
    case Op::Less: case Op::LessEq: case Op::Greater: case Op::GreaterEq: case Op::Equal: case Op::NotEqual:
    case Op::Like: case Op::BeginsWith: case Op::EndsWith: case Op::Contains: case Op::In: case Op::Matches:
        break;
    default:
        sqlite3_result_error(ctx, "km_cmp_text: unsupported operator", -1);
        return;
    }
    const bool r = compareWithOperator(sqlValueToVariant(argv[0]), Op(op), sqlValueToVariant(argv[1]), opts);
    // The result is 0 or 1 even when an operand is NULL. An SQL NULL here would stay NULL under
    // NOT and drop the row.
    sqlite3_result_int(ctx, r ? 1 : 0);
}

void matchesFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 3) {
        sqlite3_result_error(ctx, "km_matches takes 3 arguments", -1);
        return;
    }
    const bool r = compareWithOperator(sqlValueToVariant(argv[0]), Op::Matches, sqlValueToVariant(argv[1]),
                                       sqlite3_value_int(argv[2]));
    sqlite3_result_int(ctx, r ? 1 : 0);
}

// SQLite passes lengths in bytes and the text need not end in a zero byte, so both lengths must be
// used. The order has to stay consistent, because sorting and indexes built with the collation
// depend on it.
int ciCollation(void *, int n1, const void *s1, int n2, const void *s2)
{
    return caseInsensitiveCompare(QString::fromUtf8(static_cast<const char *>(s1), n1),
                                  QString::fromUtf8(static_cast<const char *>(s2), n2));
}

int localizedCollation(void *, int n1, const void *s1, int n2, const void *s2)
{
    return localizedCaseInsensitiveCompare(QString::fromUtf8(static_cast<const char *>(s1), n1),
                                           QString::fromUtf8(static_cast<const char *>(s2), n2));
}

} // namespace

// SQLITE_DETERMINISTIC promises the same result for the same arguments, so the functions must not
// depend on changing state. The first failure ends the chain and its code is returned; earlier
// registrations remain.
int registerSqlFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "km_cmp_text", 4, flags, nullptr, cmpTextFn, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "km_matches", 3, flags, nullptr, matchesFn, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db, "KM_CI", SQLITE_UTF8, nullptr, ciCollation, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db, "KM_LOCALIZED_CI", SQLITE_UTF8, nullptr, localizedCollation, nullptr);
    return rc;
}

QString jsonIntegerList(const QList<qint64> &values)
{
    // Digits written in place: a number of its own per value costs more than the rest of the list.
    QString text(values.size() * 21 + 2, Qt::Uninitialized);
    // Each value gets 21 characters, enough for a comma and the longest number,
    // -9223372036854775808, with 20. The 2 extra hold the brackets.
    QChar *out = text.data();
    *out++ = u'[';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            *out++ = u',';
        const qint64 v = values[i];
        // Negating in unsigned arithmetic avoids signed overflow for the smallest qint64, whose
        // magnitude 9223372036854775808 has no positive qint64.
        quint64 n = v < 0 ? 0 - quint64(v) : quint64(v);
        if (v < 0)
            *out++ = u'-';
        char16_t digits[20];
        int k = 0;
        // Digits come out lowest first and are written back in reverse: -120 collects 0, 2, 1 and
        // yields "-120". The do loop runs once even for 0, giving "0".
        do {
            digits[k++] = char16_t(u'0' + n % 10);
            n /= 10;
        } while (n);
        while (k)
            *out++ = QChar(digits[--k]);
    }
    *out++ = u']';
    // Cuts off the unused, uninitialized tail: for 5 and -12, 44 characters are reserved and the 7
    // of "[5,-12]" remain. An empty list gives "[]".
    text.truncate(out - text.constData());
    return text;
}

} // namespace km::pred
