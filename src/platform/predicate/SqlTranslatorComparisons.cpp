// SQL for comparisons: two scalar operands (equality, order, text, with the guards that keep SQLite's
// type affinity out of the result), and ANY / ALL / membership over collections.
#include "platform/predicate/SqlTranslatorImpl.h"

#include "platform/base/Date.h"
#include "platform/predicate/SqlFunctions.h"

#include <cmath>

namespace km::pred::translator {

bool Translator::isNaN(const Operand &o)
{
    if (o.kind != Operand::Const)
        return false;
    const ValueClass c = detail::classify(o.value);
    if (c == ValueClass::Real)
        return std::isnan(o.value.toDouble());
    return c == ValueClass::Date && std::isnan(o.value.value<km::Date>().seconds());
}

// The condition that keeps a comparison "column op constant" (column on the left) to stored
// values of the constant's class, with the column's binds; empty when none is needed. A
// constant of the class the column's affinity stores (numbers in a numeric column, text in a
// text one) is compared as bound: the affinity converts neither it nor the stored values, and
// values of other classes equal it never and order after it (numbers < text < blobs), so only
// "greater" needs an upper bound, the least value of the next class. The bound stays off the
// indexes ("+", which also drops the affinity: storage classes compare as stored): as the
// range's end it would send a search past a bound the comparison's other side sets.
Frag Translator::classGuard(const Operand &column, const Frag &columnFrag, const QVariant &constant, Op op)
{
    const ValueClass c = detail::classify(constant);
    const bool number = detail::isNumberClass(c) || c == ValueClass::Date;
    const bool text = c == ValueClass::String || c == ValueClass::Url;
    if ((number && column.affinity == SqlProperty::Affinity::Numeric) || (text && column.affinity == SqlProperty::Affinity::Text)) {
        if (op != Op::Greater && op != Op::GreaterEq)
            return Frag{};
        return Frag{QStringLiteral("+%1 < %2").arg(columnFrag.sql, number ? QStringLiteral("''") : QStringLiteral("x''")),
                    columnFrag.binds, true};
    }
    const QString g = typeGuard(constant);
    if (g.isEmpty())
        return Frag{};
    return Frag{QStringLiteral("typeof(%1) %2").arg(columnFrag.sql, g), columnFrag.binds, true};
}

Op Translator::mirrored(Op op)
{
    switch (op) {
    case Op::Less: return Op::Greater;
    case Op::LessEq: return Op::GreaterEq;
    case Op::Greater: return Op::Less;
    case Op::GreaterEq: return Op::LessEq;
    default: return op;
    }
}

QString Translator::typeGuard(const QVariant &constant)
{
    const ValueClass c = detail::classify(constant);
    if (detail::isNumberClass(c) || c == ValueClass::Date)
        return QStringLiteral("IN ('integer', 'real')");
    if (c == ValueClass::String || c == ValueClass::Url)
        return QStringLiteral("= 'text'");
    if (c == ValueClass::Bytes)
        return QStringLiteral("= 'blob'");
    return QString();
}

std::optional<Frag> Translator::existenceForm(const Operand &l, Op op, const Operand &r)
{
    if (l.kind == Operand::Const && r.kind == Operand::Sql)
        return existenceForm(r, mirrored(op), l);
    if (l.kind != Operand::Sql || l.exists.isEmpty() || r.kind != Operand::Const)
        return std::nullopt;
    const ValueClass c = detail::classify(r.value);
    if (c != ValueClass::Integer && c != ValueClass::Real)
        return std::nullopt;
    const double n = r.value.toDouble();
    bool any;
    if (n == 0 && (op == Op::Greater || op == Op::NotEqual))
        any = true;
    else if (n == 0 && (op == Op::Equal || op == Op::LessEq))
        any = false;
    else if (n == 1 && op == Op::GreaterEq)
        any = true;
    else if (n == 1 && op == Op::Less)
        any = false;
    else
        return std::nullopt;
    QString sql = any ? l.exists : QStringLiteral("NOT ") + l.exists;
    if (!l.existsNullKey.isEmpty())
        sql = QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE %2 END)").arg(l.existsNullKey, sql);
    return Frag{QLatin1Char('(') + sql + QLatin1Char(')'), l.frag.binds, true};
}

Frag Translator::compareScalar(const Operand &l, Op op, const Operand &r, int options)
{
    if (l.kind == Operand::Const && r.kind == Operand::Const)
        return constFrag(compareWithOperator(l.value, op, r.value, options));
    if (auto exists = existenceForm(l, op, r))
        return *exists;
    if (auto special = specialScalarForm(l, op, r, options))
        return *special;
    const bool objects = !l.objectEntity.isEmpty() || !r.objectEntity.isEmpty();
    ScalarSides s{l, r, l.frag, r.frag, false, false, objects};
    if (auto unbound = bindConstantSide(l, r, op, objects, &s.lf))
        return *unbound;
    if (auto unbound = bindConstantSide(r, l, op, objects, &s.rf))
        return *unbound;
    s.lNil = l.kind == Operand::Const && detail::classify(l.value) == ValueClass::Nil;
    s.rNil = r.kind == Operand::Const && detail::classify(r.value) == ValueClass::Nil;
    const bool folded = options & (CaseInsensitive | DiacriticInsensitive);

    switch (op) {
    case Op::Equal:
    case Op::NotEqual:
        return compareEquality(s, op, options, folded);
    case Op::Less:
    case Op::LessEq:
    case Op::Greater:
    case Op::GreaterEq:
        return compareOrder(s, op, options, folded);
    case Op::Matches:
        if (objects)
            return constFrag(false);
        return Frag{QStringLiteral("km_matches(%1, %2, %3)").arg(s.lf.sql, s.rf.sql).arg(options),
                    s.lf.binds + s.rf.binds, true};
    case Op::Like:
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Contains:
    case Op::In:
        if (objects)
            return op == Op::In || op == Op::Contains ? inexact() : constFrag(false);
        return textComparison(s, op, options);
    default:
        return inexact();
    }
}

// The forms a constant side decides before any binding: IN / CONTAINS over a constant list,
// BETWEEN as two comparisons, custom selectors (in memory) and NaN (equal and ordered to
// nothing; SQLite would bind it as NULL).
std::optional<Frag> Translator::specialScalarForm(const Operand &l, Op op, const Operand &r, int options)
{
    if (op == Op::In && r.kind == Operand::Const) {
        QVariantList list;
        if (detail::toList(r.value, &list))
            return inList(l, list, options);
        if (detail::classify(r.value) == ValueClass::Nil)
            return constFrag(false);
    }
    if (op == Op::Contains && l.kind == Operand::Const) {
        QVariantList list;
        if (detail::toList(l.value, &list))
            return inList(r, list, options);
    }
    if (op == Op::Between) {
        QVariantList pair;
        if (r.kind != Operand::Const || !detail::toList(r.value, &pair) || pair.size() != 2)
            return inexact();
        Operand lo, hi;
        lo.kind = hi.kind = Operand::Const;
        lo.value = pair[0];
        hi.value = pair[1];
        Frag a = compareScalar(l, Op::GreaterEq, lo, options);
        Frag b = compareScalar(l, Op::LessEq, hi, options);
        if (!a.exact || !b.exact)
            return inexact();
        return Frag{QStringLiteral("(%1 AND %2)").arg(a.sql, b.sql), a.binds + b.binds, true};
    }
    if (op == Op::CustomSelector)
        return inexact();
    if (isNaN(l) || isNaN(r))
        return constFrag(op == Op::NotEqual);
    return std::nullopt;
}

// Binds a constant side into *bound; a constant that cannot be bound gives the comparison's
// result instead: an object side never equals a non-object, other values compare in memory.
std::optional<Frag> Translator::bindConstantSide(const Operand &side, const Operand &other, Op op, bool objects, Frag *bound)
{
    if (side.kind != Operand::Const)
        return std::nullopt;
    auto b = bindConst(side.value, other);
    if (!b) {
        if (!objects)
            return inexact();
        return op == Op::Equal || op == Op::NotEqual ? constFrag(op == Op::NotEqual) : inexact();
    }
    *bound = *b;
    return std::nullopt;
}

Frag Translator::compareEquality(const ScalarSides &s, Op op, int options, bool folded)
{
    const Operand &l = s.l, &r = s.r;
    const Frag &lf = s.lf, &rf = s.rf;
    Frag f;
    if (s.lNil || s.rNil) {
        const QString &side = s.lNil ? rf.sql : lf.sql;
        // "IS NULL" stays off the indexes ("+"): without statistics the planner takes it for a
        // rare value and walks, say, every open task instead of a date range; nil is common.
        f.sql = op == Op::Equal ? QStringLiteral("(+%1 IS NULL)").arg(side) : QStringLiteral("(%1 IS NOT NULL)").arg(side);
        f.binds = s.lNil ? rf.binds : lf.binds;
        if (s.lNil && s.rNil)
            return constFrag(op == Op::Equal);
        return f;
    }
    if (folded && !s.objects)
        return textComparison(s, op, options);
    if (!s.objects) {
        // A column's affinity would make '1' equal 1: equal values must also be of the same class.
        Frag guard;
        if (r.kind == Operand::Const && l.column)
            guard = classGuard(l, lf, r.value, op);
        else if (l.kind == Operand::Const && r.column)
            guard = classGuard(r, rf, l.value, op);
        if (!guard.sql.isEmpty()) {
            f.sql = QStringLiteral("(%1 IS %2 AND %3)").arg(lf.sql, rf.sql, guard.sql);
            if (op == Op::NotEqual)
                f.sql = QStringLiteral("(NOT %1)").arg(f.sql);
            f.binds = lf.binds + rf.binds + guard.binds;
            return f;
        }
    }
    f.sql = QStringLiteral("(%1 %2 %3)").arg(lf.sql, op == Op::Equal ? QStringLiteral("IS") : QStringLiteral("IS NOT"), rf.sql);
    f.binds = lf.binds + rf.binds;
    return f;
}

Frag Translator::compareOrder(const ScalarSides &s, Op op, int options, bool folded)
{
    const Operand &l = s.l, &r = s.r;
    const Frag &lf = s.lf, &rf = s.rf;
    if (s.objects)
        return inexact();
    if (s.lNil || s.rNil)
        return constFrag(false);
    if (folded)
        return textComparison(s, op, options);
    static const char *const ops[] = {"<", "<=", ">", ">="};
    // A numeric column's affinity would turn a text constant such as '2' into a number before
    // comparing it with the text the column holds: "+" leaves both as stored.
    const auto isText = [](const Operand &o) {
        const ValueClass c = detail::classify(o.value);
        return o.kind == Operand::Const && (c == ValueClass::String || c == ValueClass::Url);
    };
    const auto unconverted = [&](const Operand &column, const Operand &constant, const Frag &frag) {
        return column.column && column.affinity != SqlProperty::Affinity::Text && isText(constant)
                   ? QLatin1Char('+') + frag.sql
                   : frag.sql;
    };
    Frag f;
    f.sql = QStringLiteral("(%1 %2 %3)").arg(unconverted(l, r, lf), QLatin1String(ops[int(op)]), unconverted(r, l, rf));
    f.binds = lf.binds + rf.binds;
    // Values of other types are unordered, as in memory.
    Frag guard;
    if (r.kind == Operand::Const && l.column)
        guard = classGuard(l, lf, r.value, op);
    else if (l.kind == Operand::Const && r.column)
        guard = classGuard(r, rf, l.value, mirrored(op));
    if (!guard.sql.isEmpty()) {
        f.sql = QStringLiteral("(%1 AND %2)").arg(f.sql, guard.sql);
        f.binds << guard.binds;
    }
    return f;
}

// Our text comparison function, folding as the options say.
Frag Translator::textComparison(const ScalarSides &s, Op op, int options)
{
    Frag f;
    f.sql = QStringLiteral("km_cmp_text(%1, %2, %3, %4)").arg(s.lf.sql, s.rf.sql).arg(int(op)).arg(options);
    f.binds = s.lf.binds + s.rf.binds;
    return f;
}

// A condition on each element of a collection: EXISTS for ANY, NOT EXISTS of the negation for ALL.
Frag Translator::overElements(const Collection &c, bool all, const std::function<Frag(const Operand &)> &cond)
{
    Operand el;
    el.kind = Operand::Sql;
    el.frag.sql = c.element;
    el.objectEntity = c.elementEntity;
    el.column = c.elementEntity.isEmpty();
    if (el.column)
        el.affinity = c.elementAffinity;
    Frag inner = cond(el);
    if (!inner.exact || !error.isNull())
        return inexact();
    Frag f;
    if (all)
        f.sql = QStringLiteral("NOT EXISTS (%1)").arg(collectionSql(c, QStringLiteral("1"), QStringLiteral("NOT IFNULL(%1, 0)").arg(inner.sql)));
    else
        f.sql = QStringLiteral("EXISTS (%1)").arg(collectionSql(c, QStringLiteral("1"), inner.sql));
    f.binds = inner.binds;
    return f;
}

Frag Translator::comparison(const Predicate &p)
{
    Operand l = operand(p.left());
    if (!error.isNull())
        return Frag();
    Operand r = operand(p.right());
    if (!error.isNull())
        return Frag();
    if (l.kind == Operand::Inexact || r.kind == Operand::Inexact)
        return inexact();
    const Op op = p.op();
    const int options = p.options();
    if (op == Op::CustomSelector) {
        if (l.kind == Operand::Const && r.kind == Operand::Const)
            return constFrag(compareWithOperator(l.value, op, r.value, 0, p.customSelector()));
        return inexact();
    }
    if (p.modifier() != Modifier::Direct) {
        const bool all = p.modifier() == Modifier::All;
        if (r.kind == Operand::Coll)
            return inexact();
        if (l.kind == Operand::Coll)
            return overElements(l.coll, all, [&](const Operand &el) { return compareScalar(el, op, r, options); });
        if (l.kind == Operand::Const) {
            QVariantList list;
            if (!detail::toList(l.value, &list))
                list = isNil(l.value) ? QVariantList() : QVariantList{l.value};
            QStringList parts;
            QVariantList binds;
            for (const QVariant &v : list) {
                Operand c;
                c.kind = Operand::Const;
                c.value = v;
                Frag f = compareScalar(c, op, r, options);
                if (!f.exact)
                    return inexact();
                parts << (all ? QStringLiteral("IFNULL(%1, 0)").arg(f.sql) : f.sql);
                binds << f.binds;
            }
            if (parts.isEmpty())
                return constFrag(all);
            return Frag{QLatin1Char('(') + joinBalanced(parts, all ? QLatin1String(" AND ") : QLatin1String(" OR ")) + QLatin1Char(')'),
                        binds, true};
        }
        // A single value under ANY/ALL is a one-element collection.
        return compareScalar(l, op, r, options);
    }
    // Direct comparisons with a collection side: membership only.
    if (l.kind == Operand::Coll || r.kind == Operand::Coll) {
        if (l.kind == Operand::Coll && r.kind == Operand::Coll)
            return inexact();
        if (op == Op::In && r.kind == Operand::Coll)
            return overElements(r.coll, false, [&](const Operand &el) { return compareScalar(l, Op::Equal, el, options); });
        if (op == Op::Contains && l.kind == Operand::Coll)
            return overElements(l.coll, false, [&](const Operand &el) { return compareScalar(el, Op::Equal, r, options); });
        return inexact();
    }
    return compareScalar(l, op, r, options);
}

} // namespace km::pred::translator
