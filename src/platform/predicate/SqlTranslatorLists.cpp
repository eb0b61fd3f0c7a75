// SQL for constants and IN lists: a constant bound for a comparison, membership in a list of
// objects' keys or of values (one bound JSON list, or an equality for one value).
#include "platform/predicate/SqlTranslatorImpl.h"

#include "platform/base/Date.h"
#include "platform/predicate/SqlFunctions.h"

#include <QUrl>
#include <climits>
#include <cmath>

namespace km::pred::translator {

namespace {

QString jsonString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '"')
            out += QLatin1String("\\\"");
        else if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u < 0x20)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Needs a finite value, since JSON has no infinity or NaN; listItems() turns those away before
// calling.
QString jsonReal(double d)
{
    // The shortest form still reads back as the same double. A whole number would print without a
    // point, so 3 becomes "3.0" and json_each() yields a real, not an integer; 1e+20 already reads
    // as a real.
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

} // namespace

// A constant as bound SQL, for a comparison with `other`. nullopt: cannot be bound.
std::optional<Frag> Translator::bindConst(const QVariant &v, const Operand &other)
{
    const ValueClass c = detail::classify(v);
    if (!other.objectEntity.isEmpty()) {
        if (c == ValueClass::Nil)
            return Frag{QStringLiteral("NULL"), {}, true};
        // Against an object side the constant is compared by primary key. Something that is no
        // object gives nullopt, and bindConstantSide() then decides the result. An object without
        // a key binds kNoRow, which equals no row's key, so "=" fails and "!=" holds for every
        // row.
        const ObjectKey k = schema.objectKey(v, other.objectEntity);
        if (k.kind == ObjectKey::Kind::NotAnObject)
            return std::nullopt;
        return Frag{QStringLiteral("?"), {QVariant(k.kind == ObjectKey::Kind::Key ? k.primaryKey : kNoRow)}, true};
    }
    // Scalars are bound as they are; lists and objects have no single SQL value to compare with an
    // attribute, so they give nullopt.
    switch (c) {
    case ValueClass::Nil:
        return Frag{QStringLiteral("NULL"), {}, true};
    case ValueClass::Bool:
    case ValueClass::Integer:
    case ValueClass::Real:
    case ValueClass::String:
    case ValueClass::Date:
    case ValueClass::Url:
    case ValueClass::Bytes:
        return Frag{QStringLiteral("?"), {v}, true};
    default:
        return std::nullopt;
    }
}

// IN against a constant list.
// Objects against a key column: their primary keys as one JSON list ("= ?" for one).
Frag Translator::keyList(const Operand &l, const QVariantList &list)
{
    // Nil is taken out and tested apart, because IN never matches NULL. Values without a key in
    // this entity are dropped, as no row could equal them. Duplicates may stay: they don't change
    // membership.
    QList<qint64> pks;
    pks.reserve(list.size());
    bool hasNil = false;
    for (const QVariant &v : list) {
        if (detail::classify(v) == ValueClass::Nil) {
            hasNil = true;
            continue;
        }
        const ObjectKey k = schema.objectKey(v, l.objectEntity);
        if (k.kind == ObjectKey::Kind::Key)
            pks.append(k.primaryKey);
    }
    const qsizetype keys = pks.size();
    Frag f;
    // No key left means false, with no binds. A list of only nil thus ends as "(0 OR x IS NULL)".
    if (keys == 0) {
        f.sql = QStringLiteral("0");
    } else if (keys == 1) {
        f.sql = QStringLiteral("%1 = ?").arg(l.frag.sql);
        f.binds << l.frag.binds << QVariant(pks.first());
    } else {
        f.sql = QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(l.frag.sql);
        f.binds << l.frag.binds << QVariant(jsonIntegerList(pks));
    }
    if (hasNil) {
        f.sql = QStringLiteral("(%1 OR %2 IS NULL)").arg(f.sql, l.frag.sql);
        // The operand's SQL now appears twice, so its binds are added again after the keys, in the
        // order the placeholders stand in the text.
        f.binds << l.frag.binds;
    }
    return f;
}

// Two booleans or integers as the integers a JSON list of them holds.
std::optional<std::pair<qint64, qint64>> Translator::integerPair(const QVariantList &vals)
{
    if (vals.size() != 2)
        return std::nullopt;
    qint64 v[2];
    for (int i = 0; i < 2; ++i) {
        const ValueClass c = detail::classify(vals[i]);
        // A boolean counts as its integer, so [true, 5] gives {1, 5}. An unsigned value above
        // LLONG_MAX doesn't fit qint64 and gives nullopt, which sends membership() on to the JSON
        // list.
        if (c == ValueClass::Bool)
            v[i] = vals[i].toBool() ? 1 : 0;
        else if (c == ValueClass::Integer && !(vals[i].typeId() == QMetaType::ULongLong && vals[i].toULongLong() > qulonglong(LLONG_MAX)))
            v[i] = vals[i].toLongLong();
        else
            return std::nullopt;
    }
    return std::pair{v[0], v[1]};
}

// Keeps items and plain in step: entry i of both is the same value, which plainMembership() relies
// on when it splits them. After false, *out is only partly filled and must not be used.
bool Translator::listItems(const Operand &l, const QVariantList &list, ListItems *out)
{
    for (const QVariant &v : list) {
        const ValueClass c = detail::classify(v);
        if (c == ValueClass::Nil) {
            out->hasNil = true;
            continue;
        }
        // inList() sends object operands here only under a folding option; otherwise keyList()
        // takes them.
        if (!l.objectEntity.isEmpty()) {
            const ObjectKey k = schema.objectKey(v, l.objectEntity);
            if (k.kind == ObjectKey::Kind::Key) {
                out->items << QString::number(k.primaryKey);
                out->plain << QVariant(k.primaryKey);
            }
            continue;
        }
        switch (c) {
        case ValueClass::Bool:
            out->items << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            out->plain << v;
            break;
        case ValueClass::Integer:
            // toLongLong() can't hold such a value, so it is written as a real:
            // 18446744073709551615 becomes 1.8446744073709552e+19.
            if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > qulonglong(LLONG_MAX))
                out->items << jsonReal(double(v.toULongLong()));
            else
                out->items << QString::number(v.toLongLong());
            out->plain << v;
            break;
        case ValueClass::Real:
        case ValueClass::Date: {
            const double d = c == ValueClass::Date ? v.value<km::Date>().seconds() : v.toDouble();
            if (!std::isfinite(d))
                return false;
            out->items << jsonReal(d);
            out->plain << v;
            break;
        }
        case ValueClass::String:
        case ValueClass::Url: {
            const QString s = c == ValueClass::Url ? v.toUrl().toString(QUrl::FullyEncoded) : v.toString();
            // Recorded for the whole list: one text with a NUL is enough to make the membership
            // forms bind values singly instead of through json_each().
            out->hasNul |= s.contains(QChar(0));
            out->items << jsonString(s);
            out->plain << v;
            break;
        }
        case ValueClass::Object:
            break; // never equal to an attribute value
        default:
            return false;
        }
    }
    return true;
}

Frag Translator::foldedMembership(const Operand &l, const ListItems &list, int options)
{
    // km_cmp_text compares by value class itself.
    Frag f;
    if (list.hasNul) {
        // json_each() cuts text at NUL: bind each value on its own.
        if (list.plain.size() > kMaxPlaceholders)
            return inexact();
        QStringList ors;
        for (int i = 0; i < list.plain.size(); ++i)
            ors << QStringLiteral("km_cmp_text(%1, ?, 4, %2)").arg(l.frag.sql).arg(options);
        // Each term holds the operand first and the value second, and the binds below repeat that
        // pair per term. The 4 stands where textComparison() puts int(op).
        f.sql = ors.isEmpty() ? QStringLiteral("0") : QLatin1Char('(') + joinBalanced(ors, QLatin1String(" OR ")) + QLatin1Char(')');
        for (const QVariant &v : list.plain) {
            f.binds << l.frag.binds;
            f.binds << v;
        }
    } else {
        // Here json_each(?) comes before the operand in the text, so the JSON list is bound first.
        // An empty list gives "[]", which has no rows, and EXISTS is false.
        f.sql = QStringLiteral("EXISTS (SELECT 1 FROM json_each(?) WHERE km_cmp_text(%1, value, 4, %2))")
                    .arg(l.frag.sql)
                    .arg(options);
        f.binds << QVariant(QLatin1Char('[') + list.items.join(QLatin1Char(',')) + QLatin1Char(']'));
        f.binds << l.frag.binds;
    }
    return f;
}

std::optional<Frag> Translator::membership(const Operand &l, const QStringList &its, const QVariantList &vals, bool nul)
{
    Frag m;
    if (nul) {
        // json_each() cuts text at NUL: bind each value on its own.
        if (vals.size() > kMaxPlaceholders)
            return std::nullopt;
        QStringList qs;
        for (int i = 0; i < vals.size(); ++i)
            qs << QStringLiteral("?");
        m.sql = QStringLiteral("%1 IN (%2)").arg(l.frag.sql, qs.join(QLatin1String(", ")));
        m.binds = l.frag.binds + vals;
    } else if (vals.size() == 1) {
        // One value: an equality, which SQLite treats as IN does (the column's affinity
        // applies to the value either way).
        m.sql = QStringLiteral("%1 = ?").arg(l.frag.sql);
        m.binds = l.frag.binds;
        m.binds << vals.first();
    } else if (const auto pair = integerPair(vals)) {
        // Two integers (an all-day switch's both values): SQLite tests a list of two
        // with two comparisons, without the list's table a bound list needs.
        m.sql = QStringLiteral("%1 IN (?, ?)").arg(l.frag.sql);
        m.binds = l.frag.binds;
        m.binds << QVariant(pair->first) << QVariant(pair->second);
    } else {
        // Also the form for no values at all: IN over the rows of "[]" is false.
        m.sql = QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(l.frag.sql);
        m.binds = l.frag.binds;
        m.binds << QVariant(QLatin1Char('[') + its.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
    return m;
}

Frag Translator::plainMembership(const Operand &l, const ListItems &list)
{
    // Without a column there is no affinity to guard against, so text and numbers share one list.
    if (!l.column) {
        auto m = membership(l, list.items, list.plain, list.hasNul);
        if (!m)
            return inexact();
        return *m;
    }
    Frag f;
    QStringList textItems, numberItems;
    QVariantList textValues, numberValues;
    // For ['1', 1, 2] on a numeric column, numbers get [1, 2] and text gets ['1']. The result is
    // "(x IN (?, ?) OR (x = ? AND typeof(x) = 'text'))", numbers first, with binds in the same
    // order.
    for (qsizetype i = 0; i < list.plain.size(); ++i) {
        const ValueClass c = detail::classify(list.plain[i]);
        const bool text = c == ValueClass::String || c == ValueClass::Url;
        (text ? textItems : numberItems) << list.items[i];
        (text ? textValues : numberValues) << list.plain[i];
    }
    QStringList parts;
    for (int k = 0; k < 2; ++k) {
        const bool text = k == 1;
        if ((text ? textValues : numberValues).isEmpty())
            continue;
        // Only text can hold a NUL, so the numbers keep the shorter forms even when a text in the
        // list has one.
        auto m = membership(l, text ? textItems : numberItems, text ? textValues : numberValues, text && list.hasNul);
        if (!m)
            return inexact();
        // A column of the values' own affinity converts none of them, and stored values
        // of another class equal none of them.
        if (l.affinity == (text ? SqlProperty::Affinity::Text : SqlProperty::Affinity::Numeric)) {
            parts << m->sql;
            f.binds << m->binds;
            continue;
        }
        parts << QStringLiteral("(%1 AND typeof(%2) %3)")
                     .arg(m->sql, l.frag.sql, text ? QStringLiteral("= 'text'") : QStringLiteral("IN ('integer', 'real')"));
        // The type guard names the operand once more, so its binds follow those of the membership.
        f.binds << m->binds << l.frag.binds;
    }
    f.sql = parts.isEmpty() ? QStringLiteral("0")
                            : QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')');
    return f;
}

Frag Translator::inList(const Operand &l, const QVariantList &list, int options)
{
    if (!l.objectEntity.isEmpty() && !(options & (CaseInsensitive | DiacriticInsensitive)))
        return keyList(l, list);
    ListItems items;
    if (!listItems(l, list, &items))
        return inexact();
    const bool folded = options & (CaseInsensitive | DiacriticInsensitive);
    Frag f = folded ? foldedMembership(l, items, options) : plainMembership(l, items);
    // An inexact fragment has no SQL to extend, so it must leave before the nil test is wrapped
    // around it.
    if (!f.exact)
        return f;
    if (items.hasNil) {
        f.sql = QStringLiteral("(%1 OR %2 IS NULL)").arg(f.sql, l.frag.sql);
        f.binds << l.frag.binds;
    }
    return f;
}

} // namespace km::pred::translator
