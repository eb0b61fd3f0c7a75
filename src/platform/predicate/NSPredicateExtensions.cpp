/*
 * Rewrites, prunes and queries predicate trees. The rewrites recurse through compound nodes, act
 * on the comparisons and assemble new compounds of the same type. A null result from a
 * subpredicate means "drop it", so removal travels upward as null. The queries for a left
 * expression share one recursive collector, whose list is narrowed to the first match and then to
 * the constant on its right. Kinds that are neither compound nor comparison get a fallback that
 * differs between functions, so check it before swapping one function for another.
 */
#include "platform/predicate/NSPredicateExtensions.h"

#include "platform/base/Log.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/KeyValue.h"

using km::pred::ExprKind;
using km::pred::Modifier;
using km::pred::Op;

namespace {

// Callers test for null, compound and comparison first, so what arrives here is one of the
// remaining kinds, such as TRUEPREDICATE.
void logUnexpected(const QString &prefix, const Predicate &p)
{
    KM_LOG_VERBOSE(QStringLiteral("%1 Unexpected type of predicate!  %2").arg(prefix, km::pred::detail::kindName(p.kind())));
}

// A comparison rebuilt over new expressions, keeping operator, modifier, options or custom selector.
Predicate rebuild(const Predicate &c, const Expression &left, const Expression &right)
{
    // The general factory takes no selector, so a custom comparison has to go through its own one
    // or its selector name would be lost.
    if (c.op() == Op::CustomSelector)
        return Predicate::custom(left, right, c.customSelector());
    return Predicate::comparison(left, c.op(), right, c.modifier(), c.options());
}

// Keeps the AND, OR or NOT type while the number of subpredicates may shrink, even to none.
Predicate compoundLike(const Predicate &c, const QList<Predicate> &subs)
{
    return Predicate::compound(c.compoundType(), subs);
}

// Matches the whole path only: a does not match a.b, nor a path applied to an operand. The null
// test is needed because QString treats null and empty as equal, so a null path would otherwise
// match an empty argument.
bool isKeyPathExpr(const Expression &e, const QString &keyPath)
{
    return e.kind() == ExprKind::KeyPath && !e.hasOperand() && e.keyPath() == keyPath && !e.keyPath().isNull();
}

// The marker has to be tested first, since its key path is merely null. An argument built from the
// string SELF is not the marker and is compared as an ordinary key path.
bool matchesArgument(const Expression &e, const KMPredicateKeyPathArgument &arg)
{
    if (arg.isSelfMarker())
        return e.kind() == ExprKind::Self;
    return isKeyPathExpr(e, arg.keyPath());
}

// Rewrites the constants of every comparison; nil for unsupported kinds (logged under `name`).
Predicate mapConstants(const Predicate &p, const QString &name, const std::function<Expression(const Expression &)> &fn)
{
    // Null is an accepted input and is passed back without a log entry.
    if (p.isNull())
        return p;
    if (p.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &s : p.subpredicates()) {
            Predicate r = mapConstants(s, name, fn);
            // A subpredicate of an unsupported kind came back null and is left out: AND over a ==
            // 1 and TRUEPREDICATE becomes an AND holding a == 1 alone.
            if (!r.isNull())
                subs << r;
        }
        return compoundLike(p, subs);
    }
    // fn sees just the two sides of the comparison, constants or not, and must return what it does
    // not want to change. Constants nested in function arguments or aggregates are not visited.
    if (p.isComparison())
        return rebuild(p, fn(p.left()), fn(p.right()));
    logUnexpected(name + QLatin1Char(':'), p);
    return Predicate();
}

} // namespace

Predicate PredicateByReplacingManagedObjectWithURIForPredicate(const Predicate &predicate)
{
    return mapConstants(predicate, QStringLiteral("PredicateByReplacingManagedObjectWithURIForPredicate:"),
                        [](const Expression &e) {
                            if (e.kind() != ExprKind::Constant)
                                return e;
                            const QVariant v = e.constantValue();
                            const km::pred::ObjectAdapter *a = km::pred::objectAdapter(v);
                            // Values without an adapter and bare object IDs stay as they are; only
                            // stored objects turn into URIs.
                            if (!a || !a->isManagedObject(v))
                                return e;
                            return Expression::constant(a->uriRepresentation(v));
                        });
}

Predicate PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(const Predicate &predicate,
                                                                       const KMPredicateObjectResolver &store)
{
    return mapConstants(predicate, QStringLiteral("PredicateByReplacingURIWithManagedObjectForPredicate:usingStore:"),
                        [&store](const Expression &e) {
                            // The type alone decides, so any URL constant is handed to the store.
                            // One that names no object there ends up as a nil constant.
                            if (e.kind() != ExprKind::Constant || e.constantValue().typeId() != QMetaType::QUrl)
                                return e;
                            return Expression::constant(store.objectWithURI(e.constantValue().toUrl()));
                        });
}

// Replaces matches on both sides of each comparison. With the SELF marker as the old path, SELF ==
// x becomes newKeyPath == x.
Predicate predicateByReplacingKeyPathWithKeyPath(const Predicate &predicate, const KMPredicateKeyPathArgument &oldKeyPath,
                                                 const QString &newKeyPath)
{
    if (predicate.isNull())
        return predicate;
    if (predicate.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &s : predicate.subpredicates()) {
            Predicate r = predicateByReplacingKeyPathWithKeyPath(s, oldKeyPath, newKeyPath);
            if (!r.isNull())
                subs << r;
        }
        return compoundLike(predicate, subs);
    }
    if (predicate.isComparison()) {
        auto swap = [&](const Expression &e) {
            return matchesArgument(e, oldKeyPath) ? Expression::keyPath(newKeyPath) : e;
        };
        return rebuild(predicate, swap(predicate.left()), swap(predicate.right()));
    }
    // Unlike predicateByRemovingSubpredicatesWithKeyPath, which keeps a predicate of another kind,
    // this returns null, and the enclosing compound then loses it.
    logUnexpected(QStringLiteral("predicateByReplacingKeyPath:"), predicate);
    return Predicate();
}

Predicate predicateByRemovingSubpredicatesWithKeyPath(const Predicate &predicate, const KMPredicateKeyPathArgument &keyPath)
{
    if (predicate.isNull())
        return predicate;
    if (predicate.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &s : predicate.subpredicates()) {
            Predicate r = predicateByRemovingSubpredicatesWithKeyPath(s, keyPath);
            if (!r.isNull())
                subs << r;
        }
        // When every subpredicate is removed, an empty compound comes back, not null. Callers that
        // need to know whether anything is left must look at its subpredicates.
        return compoundLike(predicate, subs);
    }
    if (predicate.isComparison()) {
        if (matchesArgument(predicate.left(), keyPath) || matchesArgument(predicate.right(), keyPath))
            return Predicate();
        return predicate;
    }
    logUnexpected(QStringLiteral("predicateByRemovingSubpredicatesWithKeyPath:"), predicate);
    // Other kinds hold no key path to match, so they survive the removal.
    return predicate;
}

// Compares the entire left expression by equality; the right side plays no part.
Predicate predicateByRemovingSubPredicateWithLeftExpression(const Predicate &predicate, const Expression &expression)
{
    if (predicate.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &s : predicate.subpredicates()) {
            Predicate r = predicateByRemovingSubPredicateWithLeftExpression(s, expression);
            if (!r.isNull())
                subs << r;
        }
        // An emptied compound turns into null and so vanishes from its parent too: removing x from
        // (x == 1 OR x == 2) AND y == 3 leaves an AND with y == 3 alone.
        return subs.isEmpty() ? Predicate() : compoundLike(predicate, subs);
    }
    if (predicate.isComparison())
        return predicate.left() == expression ? Predicate() : predicate;
    // Other kinds such as TRUEPREDICATE are dropped here as well, without a log entry.
    return Predicate();
}

Predicate predicateByReplacingLeftKeyPathsFromMapping(const Predicate &predicate, const QMap<QString, QString> &mapping)
{
    if (predicate.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &s : predicate.subpredicates()) {
            Predicate r = predicateByReplacingLeftKeyPathsFromMapping(s, mapping);
            if (!r.isNull())
                subs << r;
        }
        return subs.isEmpty() ? Predicate() : compoundLike(predicate, subs);
    }
    if (predicate.isComparison()) {
        const Expression l = predicate.left();
        // A comparison whose left side is not in the mapping is kept unchanged. Lookup is by whole
        // path and happens once: with a to b and b to c, a becomes b, not c.
        if (l.kind() != ExprKind::KeyPath || l.hasOperand() || !mapping.contains(l.keyPath()))
            return predicate;
        // Rebuilt with operator, modifier and options; a custom comparison keeps its selector (without it
        // the comparison could never match).
        return rebuild(predicate, Expression::keyPath(mapping.value(l.keyPath())), predicate.right());
    }
    return Predicate();
}

// Looks at the two sides of each comparison and stops at the first hit. Paths inside function
// arguments or subqueries do not count.
bool containsKeyPath(const Predicate &predicate, const QString &keyPath)
{
    if (predicate.isNull())
        return false;
    if (predicate.isCompound()) {
        for (const Predicate &s : predicate.subpredicates())
            if (containsKeyPath(s, keyPath))
                return true;
        return false;
    }
    if (predicate.isComparison())
        return isKeyPathExpr(predicate.left(), keyPath) || isKeyPathExpr(predicate.right(), keyPath);
    logUnexpected(QStringLiteral("containsKeyPath:"), predicate);
    return false;
}

bool containsNilKeyPath(const Predicate &predicate)
{
    if (predicate.isNull())
        return false;
    if (predicate.isCompound()) {
        for (const Predicate &s : predicate.subpredicates())
            if (containsNilKeyPath(s))
                return true;
        return false;
    }
    if (predicate.isComparison()) {
        // Only a null path counts; an empty but non-null one does not. isKeyPathExpr cannot serve
        // here because it rejects null paths.
        auto nilPath = [](const Expression &e) { return e.kind() == ExprKind::KeyPath && e.keyPath().isNull(); };
        return nilPath(predicate.left()) || nilPath(predicate.right());
    }
    logUnexpected(QStringLiteral("containsNilKeyPath:"), predicate);
    return false;
}

// Finds SELF only as a complete side of a comparison, not inside a larger expression.
bool containsSelfExpression(const Predicate &predicate)
{
    if (predicate.isCompound()) {
        for (const Predicate &s : predicate.subpredicates())
            if (containsSelfExpression(s))
                return true;
        return false;
    }
    if (predicate.isComparison())
        return predicate.left().kind() == ExprKind::Self || predicate.right().kind() == ExprKind::Self;
    return false;
}

bool containsCompoundSubpredicate(const Predicate &predicate)
{
    if (!predicate.isCompound())
        return false;
    // Direct children are enough, as a deeper compound can only sit inside a child that is itself
    // compound.
    for (const Predicate &s : predicate.subpredicates())
        if (s.isCompound())
            return true;
    return false;
}

Predicate subpredicateContainingSelf(const Predicate &predicate)
{
    if (predicate.isComparison())
        return predicate.left().kind() == ExprKind::Self || predicate.right().kind() == ExprKind::Self ? predicate : Predicate();
    if (predicate.isCompound()) {
        // The recursion serves as a test, and the result is the direct child that holds SELF, not
        // the comparison deep inside it. For x == 1 AND (SELF == y OR z == 2) that is the whole
        // OR. The first such child wins.
        for (const Predicate &s : predicate.subpredicates())
            if (!subpredicateContainingSelf(s).isNull())
                return s;
    }
    return Predicate();
}

bool isComparisonPredicateWithLeftKeyPathsOperatorRightExpressionType(const Predicate &predicate, const QStringList &keyPaths,
                                                                      unsigned operatorType, unsigned expressionType)
{
    Q_UNUSED(operatorType); // the operator takes no part in the test
    if (!predicate.isComparison())
        return false;
    // expressionType must be the numeric value of an ExprKind, since the right side's kind is cast
    // to unsigned for the test.
    const Expression l = predicate.left();
    return l.kind() == ExprKind::KeyPath && !l.hasOperand() && keyPaths.contains(l.keyPath()) &&
           unsigned(predicate.right().kind()) == expressionType;
}

// As the operator is not tested, age > 5 qualifies for the path age just as age == 5 does.
bool isPredicateWithConstantValueEqualToLeftKeyPath(const Predicate &predicate, const QString &keyPath)
{
    return isComparisonPredicateWithLeftKeyPathsOperatorRightExpressionType(predicate, {keyPath}, unsigned(Op::Equal),
                                                                            unsigned(ExprKind::Constant));
}

// Collects matches depth first into one flat list: a == 1 AND (a == 2 OR b == 3) gives a == 1, a
// == 2 for the left side a. A compound without matches gives an empty list, while a single
// comparison that does not match gives nullopt.
std::optional<QList<Predicate>> subPredicatesWithLeftExpression(const Predicate &predicate, const Expression &expression)
{
    if (predicate.isCompound()) {
        QList<Predicate> out;
        for (const Predicate &s : predicate.subpredicates())
            if (auto r = subPredicatesWithLeftExpression(s, expression))
                out << *r;
        return out;
    }
    if (predicate.isComparison() && predicate.left() == expression)
        return QList<Predicate>{predicate};
    return std::nullopt;
}

std::optional<QList<Predicate>> subPredicatesWithLeftKeyPath(const Predicate &predicate, const QString &keyPath)
{
    return subPredicatesWithLeftExpression(predicate, Expression::keyPath(keyPath));
}

Predicate subPredicateForLeftExpression(const Predicate &predicate, const Expression &expression)
{
    const auto list = subPredicatesWithLeftExpression(predicate, expression);
    // Both forms of "no match", nullopt and the empty list, become a null predicate.
    return list && !list->isEmpty() ? list->first() : Predicate();
}

Predicate subPredicateForLeftKeyPath(const Predicate &predicate, const QString &keyPath)
{
    return subPredicateForLeftExpression(predicate, Expression::keyPath(keyPath));
}

// Only the first match is examined. If it compares with something other than a constant, the
// result is invalid even when a later match has one. A nil constant cannot be told from no match.
QVariant constantValueForLeftExpression(const Predicate &predicate, const Expression &expression)
{
    const Predicate sub = subPredicateForLeftExpression(predicate, expression);
    if (sub.isNull() || sub.right().kind() != ExprKind::Constant)
        return QVariant();
    return sub.right().constantValue();
}

QVariant constantValueForLeftKeyPath(const Predicate &predicate, const QString &keyPath)
{
    return constantValueForLeftExpression(predicate, Expression::keyPath(keyPath));
}

// Tests this one comparison and does not descend into compounds. operatorType is the numeric value
// of an Op.
QVariant constantValueForOperator(const Predicate &predicate, unsigned operatorType)
{
    if (!predicate.isComparison() || unsigned(predicate.op()) != operatorType ||
        predicate.right().kind() != ExprKind::Constant)
        return QVariant();
    return predicate.right().constantValue();
}

QVariant constantValueForOneOfOperators(const Predicate &predicate, const QList<unsigned> &operatorTypes)
{
    // A comparison has a single operator, so the order of the list does not affect the result. A
    // nil constant counts as not found.
    for (unsigned op : operatorTypes) {
        const QVariant v = constantValueForOperator(predicate, op);
        if (!km::pred::isNil(v))
            return v;
    }
    return QVariant();
}

// True for an AND whose direct children are all comparisons, which includes an AND with no
// children.
bool isSimpleAndPredicate(const Predicate &predicate)
{
    if (predicate.kind() != Predicate::Kind::And)
        return false;
    for (const Predicate &s : predicate.subpredicates())
        if (!s.isComparison())
            return false;
    return true;
}

// Gathers the left paths of all nested comparisons, each path once: a == 1 AND (a == 2 OR b == 3)
// gives a and b. Left sides that are functions or paths with an operand are skipped.
QSet<QString> leftKeyPaths(const Predicate &predicate)
{
    QSet<QString> out;
    if (predicate.isCompound()) {
        for (const Predicate &s : predicate.subpredicates())
            out.unite(leftKeyPaths(s));
    } else if (predicate.isComparison()) {
        const Expression l = predicate.left();
        if (l.kind() == ExprKind::KeyPath && !l.hasOperand())
            out.insert(l.keyPath());
    }
    return out;
}
