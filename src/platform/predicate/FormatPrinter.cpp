// Printing trees in the format syntax.
#include "platform/base/Date.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/Predicate.h"

#include <QUrl>
#include <cmath>

namespace km::pred {

namespace {

// Escapes the quote, the backslash and the control characters up to 0x1f plus 0x7f; other text,
// non-ASCII included, passes unchanged. The text a"b comes out as "a\"b", six characters with the
// outer quotes.
QString quoteString(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20 || u == 0x7f)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString formatReal(double d)
{
    // NaN and the infinities must be caught first: QString::number gives nan or inf for them, with
    // neither a point nor an e, so the code below would make nan.0 and inf.0.
    if (std::isnan(d))
        return QStringLiteral("CAST(\"nan\", \"NSNumber\")");
    // 1e999 lies beyond the range of a double, so converting the literal to one overflows to
    // infinity.
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("1e999") : QStringLiteral("-1e999");
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // Keeps a whole real apart from an integer constant: 3.0 arrives here as 3 and becomes 3.0,
    // while 1e+20 already has its exponent and stays.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

// Puts # before each segment that is a reserved word, so that it reads as a key: with a reserved
// word w, a.w becomes a.#w.
QString formatKeyPath(const QString &path)
{
    // Splitting a null string would still give one empty segment, so a null path leaves early and
    // stays null.
    if (path.isNull())
        return QString();
    QStringList out;
    for (const QString &seg : path.split(QLatin1Char('.'))) {
        if (detail::isReservedWord(seg))
            out << QLatin1Char('#') + seg;
        else
            out << seg;
    }
    return out.join(QLatin1Char('.'));
}

QString formatConstant(const QVariant &v)
{
    using detail::ValueClass;
    switch (detail::classify(v)) {
    case ValueClass::Nil:
        return QStringLiteral("nil");
    case ValueClass::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ValueClass::Integer:
        // Unsigned types need their own conversion, because a value above 9223372036854775807 does
        // not fit the signed one below.
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong || v.typeId() == QMetaType::UInt)
            return QString::number(v.toULongLong());
        return QString::number(v.toLongLong());
    case ValueClass::Real:
        return formatReal(v.toDouble());
    case ValueClass::String:
        return quoteString(v.toString());
    case ValueClass::Date:
        // formatReal ensures a decimal point or exponent for finite seconds, so a date at 0
        // seconds prints as CAST(0.0, "NSDate").
        return QStringLiteral("CAST(%1, \"NSDate\")").arg(formatReal(v.value<km::Date>().seconds()));
    case ValueClass::Url:
        return QStringLiteral("CAST(%1, \"URL\")").arg(quoteString(v.toUrl().toString(QUrl::FullyEncoded)));
    case ValueClass::List: {
        QVariantList l;
        detail::toList(v, &l);
        // Elements recurse through formatConstant, so a nested list prints as {1, {"a", nil}} and
        // an empty one as {}.
        QStringList parts;
        for (const QVariant &e : l)
            parts << formatConstant(e);
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case ValueClass::Map:
        // Maps and byte arrays print only their size, so their contents cannot be recovered from
        // the text.
        return QStringLiteral("<dictionary of %1>").arg(v.toMap().size());
    case ValueClass::Bytes:
        return QStringLiteral("<data of %1 bytes>").arg(v.toByteArray().size());
    case ValueClass::Object: {
        // An object value without an adapter, such as a KeyValueObjectRef, has no URI to show and
        // falls to the fixed text below.
        if (const ObjectAdapter *a = objectAdapter(v))
            return QLatin1Char('<') + a->uriRepresentation(v).toString() + QLatin1Char('>');
        return QStringLiteral("<object>");
    }
    case ValueClass::Other:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(v.typeName()));
    }
    return QString();
}

// Letters come in the fixed order c, d, n whatever way the bits were combined; CaseInsensitive
// with DiacriticInsensitive gives [cd]. Without options the result is empty and the operator
// stands alone.
QString optionsText(int options)
{
    if (!options)
        return QString();
    QString s = QStringLiteral("[");
    if (options & CaseInsensitive)
        s += QLatin1Char('c');
    if (options & DiacriticInsensitive)
        s += QLatin1Char('d');
    if (options & Normalized)
        s += QLatin1Char('n');
    return s + QLatin1Char(']');
}

// Decides whether a custom selector can stand bare as an operator. It needs exactly one colon, at
// the end: compareTo: passes, while a:b: and a lone colon do not.
bool isSelectorIdentifier(const QString &s)
{
    if (!s.endsWith(QLatin1Char(':')))
        return false;
    const QStringView body = QStringView(s).chopped(1);
    // isKeySegment accepts a leading @ for keys like @count, so that case has to be ruled out
    // separately here.
    return !body.contains(QLatin1Char(':')) && detail::isKeySegment(body) && !body.startsWith(QLatin1Char('@')) &&
           !detail::isReservedWord(body.toString());
}

} // namespace

QString Expression::format() const
{
    const Node &n = *m_node;
    switch (n.kind) {
    case ExprKind::Constant:
        return formatConstant(n.value);
    case ExprKind::Self:
        return QStringLiteral("SELF");
    case ExprKind::Variable:
        return QLatin1Char('$') + n.name;
    case ExprKind::KeyPath:
        // A key path with an operand holds it as the first argument, so a variable x with the path
        // name prints as $x.name.
        if (!n.args.isEmpty())
            return n.args.first().format() + QLatin1Char('.') + formatKeyPath(n.name);
        return formatKeyPath(n.name);
    case ExprKind::Function: {
        QStringList parts;
        for (const Expression &a : n.args)
            parts << a.format();
        return n.name + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    case ExprKind::Aggregate: {
        QStringList parts;
        for (const Expression &a : n.args)
            parts << a.format();
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case ExprKind::Subquery:
        // The three-argument arg() fills all places in one pass, so a %1 inside the printed
        // collection or predicate is not replaced again. A null predicate would print as nothing
        // and leave the third argument empty, hence TRUEPREDICATE. The collection must be present,
        // as first() needs a non-empty list.
        return QStringLiteral("SUBQUERY(%1, $%2, %3)")
            .arg(n.args.first().format(), n.name, n.predicate.isNull() ? QStringLiteral("TRUEPREDICATE") : n.predicate.format());
    }
    return QString();
}

// Prints the tree recursively, adding parentheses where nesting would otherwise be lost. A
// default-constructed predicate without a node gives a null string, as Kind::None does.
QString Predicate::format() const
{
    if (!m_node)
        return QString();
    const Node &n = *m_node;
    switch (n.kind) {
    case Kind::None:
        return QString();
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Not: {
        if (n.subs.isEmpty())
            return QStringLiteral("NOT()");
        const Predicate &sub = n.subs.first();
        // NOT binds tighter than AND and OR: only those need parentheses.
        if (sub.kind() == Kind::And || sub.kind() == Kind::Or)
            return QStringLiteral("NOT (%1)").arg(sub.format());
        return QStringLiteral("NOT ") + sub.format();
    }
    case Kind::And:
    case Kind::Or: {
        const QString word = n.kind == Kind::And ? QStringLiteral("AND") : QStringLiteral("OR");
        QStringList parts;
        // A nested AND or OR gets parentheses even when its word equals the outer one, so a AND (b
        // AND c) stays distinct from the flat a AND b AND c.
        for (const Predicate &p : n.subs)
            parts << (p.kind() == Kind::And || p.kind() == Kind::Or ? QLatin1Char('(') + p.format() + QLatin1Char(')')
                                                                     : p.format());
        // With fewer than two parts no separator would be written and the word would vanish, so
        // the compound prints in call form: AND(a), or AND() when empty.
        if (n.subs.size() < 2)
            return word + QLatin1Char('(') + parts.join(QString()) + QLatin1Char(')');
        return parts.join(QLatin1Char(' ') + word + QLatin1Char(' '));
    }
    case Kind::Comparison: {
        QString s;
        if (n.modifier == Modifier::Any)
            s += QLatin1String("ANY ");
        else if (n.modifier == Modifier::All)
            s += QLatin1String("ALL ");
        s += n.left.format();
        s += QLatin1Char(' ');
        if (n.op == Op::CustomSelector) {
            // A selector that cannot stand bare is written as a quoted string after CUSTOM, where
            // any characters are allowed.
            s += isSelectorIdentifier(n.selector) ? n.selector : QStringLiteral("CUSTOM ") + quoteString(n.selector);
        } else {
            s += operatorText(n.op) + optionsText(n.options);
        }
        s += QLatin1Char(' ');
        s += n.right.format();
        return s;
    }
    }
    return QString();
}

namespace detail {

// Accepts an optional @, then a letter or underscore, then letters, digits or underscores. _x1 and
// @count pass; an empty segment, a lone @ and 1a do not. Letters follow Unicode, but the test runs
// per UTF-16 unit, so letters stored as surrogate pairs fail.
bool isKeySegment(QStringView seg)
{
    if (seg.isEmpty())
        return false;
    qsizetype i = 0;
    if (seg[0] == QLatin1Char('@'))
        i = 1;
    if (i >= seg.size())
        return false;
    if (!(seg[i].isLetter() || seg[i] == QLatin1Char('_')))
        return false;
    for (++i; i < seg.size(); ++i)
        if (!(seg[i].isLetterOrNumber() || seg[i] == QLatin1Char('_')))
            return false;
    return true;
}

// And, Or and Not share the default name.
QString kindName(Predicate::Kind kind)
{
    switch (kind) {
    case Predicate::Kind::None: return QStringLiteral("nil");
    case Predicate::Kind::True: return QStringLiteral("TruePredicate");
    case Predicate::Kind::False: return QStringLiteral("FalsePredicate");
    case Predicate::Kind::Comparison: return QStringLiteral("ComparisonPredicate");
    default: return QStringLiteral("CompoundPredicate");
    }
}

} // namespace detail

} // namespace km::pred
