// SqlTranslator's calls (SqlTranslator.h), and the translation of whole predicates: AND, OR, NOT
// (comparisons through SqlTranslatorComparisons.cpp), with the rewrites of OR terms that keep SQL short.
#include "platform/predicate/SqlTranslator.h"

#include "platform/predicate/Predicate.h"
#include "platform/predicate/SqlTranslatorImpl.h"

#include <algorithm>

namespace km::pred {

// Embedded quotes are doubled, so the name a"b becomes "a""b" and cannot end the identifier early.
QString quoteSqlIdentifier(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

namespace translator {

// Halves the range at each level, so n terms nest about log2(n) deep and not n deep; SQLite limits
// the depth of an expression. Three terms a, b, c give (a OR (b OR c)). The order of the terms is
// kept, which the order of bound values relies on. The range must not be empty, or the recursion
// would not end.
QString joinBalanced(const QStringList &parts, QLatin1String op, qsizetype from, qsizetype to)
{
    if (to - from == 1)
        return parts[from];
    const qsizetype mid = from + (to - from) / 2;
    return QLatin1Char('(') + joinBalanced(parts, op, from, mid) + op + joinBalanced(parts, op, mid, to) + QLatin1Char(')');
}

// Handles the empty list that the recursive overload cannot take.
QString joinBalanced(const QStringList &parts, QLatin1String op)
{
    return parts.isEmpty() ? QString() : joinBalanced(parts, op, 0, parts.size());
}

namespace {

// "key == value" with a plain key path and one (non-list) constant.
bool isPlainEquality(const Predicate &p)
{
    if (p.kind() != Predicate::Kind::Comparison || p.op() != Op::Equal || p.modifier() != Modifier::Direct)
        return false;
    const Expression l = p.left(), r = p.right();
    QVariantList list;
    // Only the form with the key path on the left is recognized. A list constant is refused
    // because merging would make it a single member of the new list.
    return l.kind() == ExprKind::KeyPath && !l.hasOperand() && r.kind() == ExprKind::Constant
        && !detail::toList(r.constantValue(), &list);
}

// "(a AND b) OR (a AND c)" as "a AND (b OR c)": the planner can use a condition every branch shares
// (a date range under an all-day switch) for an index search, which it does not find inside the OR.
std::optional<Predicate> factorCommonConjuncts(const QList<Predicate> &branches)
{
    if (branches.size() < 2)
        return std::nullopt;
    // A branch that is not an AND ends the attempt, even if it equals a term of the others.
    for (const Predicate &b : branches)
        if (b.kind() != Predicate::Kind::And)
            return std::nullopt;
    QList<Predicate> common;
    // A shared term must occur in the first branch, so only its terms are candidates. The test on
    // `common` skips repeats.
    for (const Predicate &c : branches.first().subpredicates())
        if (!common.contains(c) && std::all_of(branches.begin() + 1, branches.end(), [&](const Predicate &b) {
                return b.subpredicates().contains(c);
            }))
            common.append(c);
    if (common.isEmpty())
        return std::nullopt;
    QList<Predicate> rest;
    for (const Predicate &b : branches) {
        QList<Predicate> own;
        for (const Predicate &c : b.subpredicates())
            if (!common.contains(c))
                own.append(c);
        // "(a AND b) OR (a AND b AND c)" is just "a AND b": the first branch has nothing of its
        // own left, so the others cannot add rows.
        if (own.isEmpty())
            return Predicate::andOf(common);   // that branch is the common part alone: it decides
        rest.append(own.size() == 1 ? own.first() : Predicate::andOf(own));
    }
    // The new OR holds only what differs between the branches. translate() may factor it again,
    // and this ends because each round removes at least one term per branch.
    common.append(Predicate::orOf(rest));
    return Predicate::andOf(common);
}

// The terms of an OR with the equalities on one key path (and options) merged into one IN list:
// one bound list in place of a term and a parameter each. "k IN {a, b}" means "k == a OR k == b".
QList<Predicate> mergeEqualities(const QList<Predicate> &terms)
{
    QList<Predicate> out;
    // `values` runs parallel to `out`, so both must grow together. "k == 1 OR x > 2 OR k == 3"
    // gives the terms k == 1 and x > 2 with the lists {1, 3} and {}, and ends as "k IN {1, 3} OR x
    // > 2".
    QList<QVariantList> values;   // per term of out: the merged constants
    QHash<QPair<QString, int>, qsizetype> firstOf;
    for (const Predicate &t : terms) {
        if (!isPlainEquality(t)) {
            out.append(t);
            values.append(QVariantList());
            continue;
        }
        // The options are part of the key, since a case-insensitive equality must not share a list
        // with an exact one.
        const QPair<QString, int> key(t.left().keyPath(), t.options());
        if (auto it = firstOf.constFind(key); it != firstOf.constEnd()) {
            values[it.value()].append(t.right().constantValue());
            continue;
        }
        firstOf.insert(key, out.size());
        out.append(t);
        values.append(QVariantList{t.right().constantValue()});
    }
    // A term with a single constant stays an equality, and other terms have an empty list, so only
    // real merges are rewritten.
    for (qsizetype i = 0; i < out.size(); ++i)
        if (values[i].size() > 1)
            out[i] = Predicate::comparison(out[i].left(), Op::In, Expression::constant(values[i]), Modifier::Direct,
                                           out[i].options());
    return out;
}

} // namespace

// positive: not under an odd number of NOTs (an inexact leaf becomes TRUE there, FALSE below a NOT,
// so the condition selects a superset).
Frag Translator::translate(const Predicate &p, bool positive)
{
    switch (p.kind()) {
    case Predicate::Kind::None:
    case Predicate::Kind::True:
        return constFrag(true);
    case Predicate::Kind::False:
        return constFrag(false);
    case Predicate::Kind::And:
    case Predicate::Kind::Or: {
        const bool isAnd = p.kind() == Predicate::Kind::And;
        // Factoring comes before merging. Its result is an AND, so the recursive call takes the
        // other branch and reaches the shortened OR as one of its terms.
        if (!isAnd)
            if (auto factored = factorCommonConjuncts(p.subpredicates()))
                return translate(*factored, positive);
        const auto subs = isAnd ? p.subpredicates() : mergeEqualities(p.subpredicates());
        // An empty AND is true and an empty OR is false.
        if (subs.isEmpty())
            return constFrag(isAnd);
        // sqlTermsLeft is a budget for the whole translator, used up by one per comparison. A
        // group with more terms than remain is replaced as a whole by an inexact constant, so it
        // spends nothing on a part of its terms.
        if (subs.size() > sqlTermsLeft)
            return Frag{positive ? QStringLiteral("1") : QStringLiteral("0"), {}, false};
        Frag f;
        QStringList parts;
        parts.reserve(subs.size());
        for (const Predicate &s : subs) {
            Frag c = translate(s, positive);
            if (!error.isNull())
                return Frag();
            parts << c.sql;
            // Values are appended in the order of the SQL parts, so each one meets its own
            // parameter.
            f.binds << c.binds;
            // One inexact term makes the whole group inexact.
            f.exact &= c.exact;
        }
        f.sql = QLatin1Char('(') + joinBalanced(parts, isAnd ? QLatin1String(" AND ") : QLatin1String(" OR ")) + QLatin1Char(')');
        return f;
    }
    case Predicate::Kind::Not: {
        const auto subs = p.subpredicates();
        if (subs.isEmpty())
            return constFrag(false);
        // Negation turns widening into narrowing, so the sign flips. An inexact leaf below one NOT
        // becomes 0, and "(NOT IFNULL(0, 0))" is 1, which still selects a superset.
        Frag c = translate(subs.first(), !positive);
        if (!error.isNull())
            return Frag();
        // A comparison with NULL gives NULL in SQL, and NOT NULL is NULL again, which would drop
        // the row. IFNULL makes it false first, so the negation is true.
        c.sql = QStringLiteral("(NOT IFNULL(%1, 0))").arg(c.sql);
        return c;
    }
    case Predicate::Kind::Comparison: {
        Frag f = --sqlTermsLeft >= 0 ? comparison(p) : inexact();
        if (!error.isNull())
            return Frag();
        // The constant has no parameters, so the binds of the comparison must be dropped along
        // with its SQL.
        if (!f.exact)
            return Frag{positive ? QStringLiteral("1") : QStringLiteral("0"), {}, false};
        return f;
    }
    }
    return Frag();
}

} // namespace translator

// Collects joins, conditions, values and residuals over successive calls, so the order of the
// calls shows in the finished SQL.
struct SqlTranslator::Impl : translator::Translator {
    using Translator::Translator;
};

SqlTranslator::SqlTranslator(const SqlSchema &schema, const QString &entityName) : d(std::make_unique<Impl>(schema))
{
    // For an unknown entity, entityOf() records the error and rootOk stays false, which makes the
    // later calls refuse to work.
    if (auto e = d->entityOf(entityName)) {
        d->root = *e;
        d->rootOk = true;
    }
}

SqlTranslator::~SqlTranslator() = default;

const SqlEntity &SqlTranslator::entity() const { return d->root; }

// Can be called several times; the conditions are combined with AND. After an error each further
// call returns false, while a null predicate is accepted and adds nothing.
bool SqlTranslator::addPredicate(const Predicate &predicate)
{
    if (!d->rootOk || !d->error.isNull())
        return false;
    if (predicate.isNull())
        return true;
    translator::Frag f = d->translate(predicate, true);
    if (!d->error.isNull())
        return false;
    d->where << f.sql;
    d->binds << f.binds;
    // The SQL may select too many rows, so the whole predicate, not just its inexact part, is kept
    // for checking them in memory.
    if (!f.exact)
        d->residuals << predicate;
    return true;
}

// The entity numbers are written into the SQL as text, so the order of the binds is unaffected.
// Entity 7 with subentities 8 and 9 gives IN (7, 8, 9), or "= 7" without subentities.
void SqlTranslator::restrictToEntity(bool includesSubentities)
{
    if (!d->rootOk)
        return;
    const QString c = translator::col(rootAlias(), d->root.entityColumn);
    if (!includesSubentities || d->root.subEntityNumbers.isEmpty()) {
        d->where << QStringLiteral("%1 = %2").arg(c).arg(d->root.entityNumber);
        return;
    }
    QStringList nums{QString::number(d->root.entityNumber)};
    for (int n : d->root.subEntityNumbers)
        nums << QString::number(n);
    d->where << QStringLiteral("%1 IN (%2)").arg(c, nums.join(QLatin1String(", ")));
}

// To-one steps add joins to the root scope, so fromClause() must be read after this call.
std::optional<QString> SqlTranslator::columnForKeyPath(const QString &keyPath)
{
    if (!d->rootOk)
        return std::nullopt;
    if (keyPath.isEmpty()) {
        d->fail(UnsupportedKeyPath, QStringLiteral("empty key path"));
        return std::nullopt;
    }
    if (keyPath.compare(QLatin1String("self"), Qt::CaseInsensitive) == 0)
        return d->pkOf(d->rootRow());
    translator::Operand o = d->resolvePath(d->rootRow(), keyPath.split(QLatin1Char('.')));
    if (!d->error.isNull())
        return std::nullopt;
    // A path ending in @count is also an Sql operand, but countOf() wraps it in parentheses. That
    // first character tells it from a plain column.
    if (o.kind != translator::Operand::Sql || o.frag.sql.startsWith(QLatin1Char('('))) {
        d->fail(UnsupportedKeyPath, QStringLiteral("key path %1 is not a stored value reached through to-one steps").arg(keyPath));
        return std::nullopt;
    }
    return o.frag.sql;
}

std::optional<QString> SqlTranslator::sqlForExpression(const Expression &expression)
{
    if (expression.kind() == ExprKind::KeyPath && !expression.hasOperand())
        return columnForKeyPath(expression.keyPath());
    if (expression.kind() == ExprKind::Function && expression.arguments().size() == 1) {
        QString name = expression.functionName();
        // Both "sum:" and "sum" are accepted. The lookup is case-sensitive, and an unknown name
        // gives an empty string and ends in the error below.
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        static const QHash<QString, QString> fns = {{QStringLiteral("sum"), QStringLiteral("SUM")},
                                                    {QStringLiteral("min"), QStringLiteral("MIN")},
                                                    {QStringLiteral("max"), QStringLiteral("MAX")},
                                                    {QStringLiteral("average"), QStringLiteral("AVG")},
                                                    {QStringLiteral("count"), QStringLiteral("COUNT")}};
        const QString fn = fns.value(name);
        const Expression arg = expression.arguments().first();
        if (!fn.isEmpty()) {
            // Counting SELF counts rows. With a key path, COUNT leaves out rows where the column
            // is NULL.
            if (fn == QLatin1String("COUNT") && arg.kind() == ExprKind::Self)
                return QStringLiteral("COUNT(*)");
            if (arg.kind() == ExprKind::KeyPath && !arg.hasOperand()) {
                auto c = columnForKeyPath(arg.keyPath());
                if (!c)
                    return std::nullopt;
                return fn + QLatin1Char('(') + *c + QLatin1Char(')');
            }
        }
    }
    d->fail(UnsupportedKeyPath, QStringLiteral("expression %1 cannot be fetched").arg(expression.format()));
    return std::nullopt;
}

// Complete only after all predicates and columns have been translated, since each may add joins.
QString SqlTranslator::fromClause() const
{
    QString s = QStringLiteral("%1 AS %2").arg(quoteSqlIdentifier(d->root.table), rootAlias());
    if (!d->rootJoins.joins.isEmpty())
        s += QLatin1Char(' ') + d->rootJoins.joins.join(QLatin1Char(' '));
    return s;
}

// Without conditions the clause is "1", so callers can put it after WHERE in any case.
QString SqlTranslator::whereClause() const
{
    if (d->where.isEmpty())
        return QStringLiteral("1");
    // AND binds tighter than OR, so this relies on translate() returning its OR groups in
    // parentheses.
    return d->where.join(QLatin1String(" AND "));
}

const QVariantList &SqlTranslator::binds() const { return d->binds; }
bool SqlTranslator::isExact() const { return d->residuals.isEmpty(); }
// A null predicate means that the SQL is exact and nothing needs checking in memory.
Predicate SqlTranslator::residual() const
{
    if (d->residuals.isEmpty())
        return Predicate();
    return d->residuals.size() == 1 ? d->residuals.first() : Predicate::andOf(d->residuals);
}
const km::Error &SqlTranslator::error() const { return d->error; }

SqlTranslation translateToSql(const Predicate &predicate, const QString &entityName, const SqlSchema &schema,
                              bool includesSubentities)
{
    SqlTranslation out;
    SqlTranslator t(schema, entityName);
    if (t.addPredicate(predicate))
        t.restrictToEntity(includesSubentities);
    // On error only the error is filled in; the clauses stay unset, so ok() must be checked first.
    out.error = t.error();
    if (!out.ok())
        return out;
    out.from = t.fromClause();
    out.where = t.whereClause();
    out.binds = t.binds();
    out.exact = t.isExact();
    out.residual = t.residual();
    return out;
}

} // namespace km::pred
