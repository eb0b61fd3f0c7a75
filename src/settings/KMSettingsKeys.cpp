/*
 * Builds the key registry from a macro-driven list and holds the lenient conversions that turn
 * stored values into integers, reals, truths and texts. keyTable() owns the entries, and keyInfo()
 * finds them through a name index built on first use; neither changes afterwards. valueFitsType()
 * looks only at a value's kind, so the conversions still have to cope with unusable text. They
 * then fall back to zero, false or a null string, and the two numeric ones can also report failure
 * through ok.
 */
#include "settings/KMSettingsKeys.h"

#include "platform/base/Date.h"
#include "platform/base/ValueKind.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QUrl>
#include <cmath>
#include <limits>

namespace km::settings {

const QList<KeyInfo> &keyTable()
{
    // The list header is expanded with macros that each append one entry, so table order is the
    // header's order. The value of a fixed default is dropped here; fixed and computed keys both
    // get hasDefault true.
    static const QList<KeyInfo> table = [] {
        QList<KeyInfo> t;
#define KM_DEFAULT_KEY(name, type, dflt) t.append({QStringLiteral(#name), KeyType::type, true});
#define KM_COMPUTED_KEY(name, type) t.append({QStringLiteral(#name), KeyType::type, true});
#define KM_KEY_WITHOUT_DEFAULT(name, type) t.append({QStringLiteral(#name), KeyType::type, false});
#include "settings/KMDefaultKeyList.h"
#undef KM_DEFAULT_KEY
#undef KM_COMPUTED_KEY
#undef KM_KEY_WITHOUT_DEFAULT
        return t;
    }();
    return table;
}

const KeyInfo *keyInfo(const QString &key)
{
    // Maps each name to its table position. For a name listed twice, insert() would keep the later
    // position.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto &t = keyTable();
        for (int i = 0; i < t.size(); ++i)
            h.insert(t[i].name, i);
        return h;
    }();
    const auto it = index.constFind(key);
    // The pointer stays valid until static destruction because the table is never changed once
    // built.
    return it == index.cend() ? nullptr : &keyTable()[*it];
}

const char *keyTypeName(KeyType type)
{
    switch (type) {
    case KeyType::Boolean: return "boolean";
    case KeyType::Integer: return "integer";
    case KeyType::Real: return "real";
    case KeyType::String: return "string";
    case KeyType::Date: return "date";
    case KeyType::Data: return "data";
    case KeyType::Array: return "array";
    case KeyType::Dictionary: return "dictionary";
    case KeyType::Rgba: return "RGBA array";
    case KeyType::Url: return "URL";
    case KeyType::Any: return "any";
    }
    return "?";
}

bool isNumber(const QVariant &v) { return km::classify(v) != km::ValueKind::Other; }

bool isString(const QVariant &v) { return v.typeId() == QMetaType::QString; }

// The text "abc" fits Integer, although integerValue() then returns 0 and sets ok to false. A list
// fits Rgba whatever its length or elements.
bool valueFitsType(const QVariant &v, KeyType type)
{
    // Tested before the switch, so an invalid variant is refused even for Any.
    if (!v.isValid())
        return false;
    const int id = v.typeId();
    switch (type) {
    case KeyType::Boolean:
    case KeyType::Integer:
    case KeyType::Real:
    case KeyType::String:
        return isNumber(v) || isString(v);
    case KeyType::Date:
        return id == qMetaTypeId<km::Date>();
    case KeyType::Data:
        return id == QMetaType::QByteArray;
    case KeyType::Array:
    case KeyType::Rgba:
        return id == QMetaType::QVariantList || id == QMetaType::QStringList;
    case KeyType::Dictionary:
        return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
    case KeyType::Url:
        return isString(v) || id == QMetaType::QByteArray || id == QMetaType::QUrl;
    case KeyType::Any:
        return true;
    }
    return false;
}

namespace {

// The longest leading number of a text: blanks, sign, digits, point, digits, exponent.
double leadingNumber(QStringView s, bool integerOnly, bool *ok)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    auto isDigit = [&](qsizetype k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    // Digits on either side of the point count: ".5" passes, while "-" or "." alone fails.
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (!integerOnly && i < n && s[i] == u'.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    // Moves past the exponent only when digits follow it: "2e3x" reads as 2000, but "2e+" stops
    // before the e and gives 2.
    qsizetype end = i;
    if (!integerOnly && i < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        const qsizetype e0 = j;
        while (isDigit(j))
            ++j;
        if (j > e0)
            end = j;
    }
    if (ok)
        *ok = true;
    return QStringView(s.mid(start, end - start)).toString().toDouble();
}

// Casting an out-of-range double to an integer is undefined, so NaN and both ends are handled
// before the cast. The bound is 2^63, because the largest qint64 has no exact double; hence >= and
// not >. Other values truncate toward zero, -2.9 to -2.
qint64 clampToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

} // namespace

// Text is read up to the first character that is not a digit, so "3.9" gives 3 and "1e3" gives 1,
// where doubleValue() gives 1000.
qint64 integerValue(const QVariant &v, bool *ok)
{
    if (ok)
        *ok = true;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: return clampToInt64(v.toDouble());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt: return qint64(v.toULongLong());
    case QMetaType::QString: {
        bool good = false;
        const QString s = v.toString();
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace())
            ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            neg = s[i++] == u'-';
        qint64 r = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            good = true;
            const int d = s[i].unicode() - '0';
            // Tested before multiplying, since signed overflow is undefined. With r at
            // 922337203685477580, a further 7 still fits and gives the maximum; an 8 lowers the
            // right side to 922337203685477579 and saturates.
            if (r > (std::numeric_limits<qint64>::max() - d) / 10) { // saturate like a lenient reader
                r = std::numeric_limits<qint64>::max();
                break;
            }
            r = r * 10 + d;
            ++i;
        }
        if (ok)
            *ok = good;
        // Negating cannot overflow, as r is at most the maximum.
        return neg ? -r : r;
    }
    default:
        if (isNumber(v))
            return v.toLongLong();
        if (ok)
            *ok = false;
        return 0;
    }
}

double doubleValue(const QVariant &v, bool *ok)
{
    if (isNumber(v)) {
        if (ok)
            *ok = true;
        return v.typeId() == QMetaType::Bool ? (v.toBool() ? 1.0 : 0.0) : v.toDouble();
    }
    if (isString(v))
        return leadingNumber(v.toString(), false, ok);
    if (ok)
        *ok = false;
    return 0.0;
}

bool boolValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (isString(v)) {
        const QString s = v.toString();
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace())
            ++i;
        while (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        while (i < s.size() && s[i] == u'0')
            ++i;
        // Nothing is left of "", "-" or "000", so they are false.
        if (i >= s.size())
            return false;
        const QChar c = s[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return false;
}

QString stringValue(const QVariant &v)
{
    if (isString(v))
        return v.toString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Must come before the general number branch, whose toLongLong() would lose the fraction. Uses
    // the fewest digits that read back as the same double, so 0.1 gives "0.1".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(v))
        return QString::number(v.toLongLong());
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl().toString();
    return QString();
}

} // namespace km::settings
