/*
 * Builds the immutable trees behind predicates and expressions, reads their parts back, and
 * compares two trees by structure. The factory methods fill a fresh node and then wrap it behind a
 * pointer to const, so copies of a handle share one node and nothing here changes it afterwards.
 * Equality runs through both types: expressions compare their arguments and subquery predicates,
 * predicates compare their operands and children, and constants end in the value classes of the
 * detail helpers. Named comparisons live apart from the trees in a process-wide table guarded by
 * one mutex, and a tree refers to them by selector text.
 */
#include "platform/predicate/Predicate.h"

#include "platform/base/Date.h"
#include "platform/base/ValueKind.h"
#include "platform/predicate/KeyValue.h"

#include <QMutex>
#include <QStringList>
#include <QUrl>
#include <cmath>

namespace km::pred {

namespace {
// The node is still writable here; a factory must finish filling it before handing it to the
// Expression constructor, which keeps it as a pointer to const.
std::shared_ptr<Expression::Node> newExpr(ExprKind k)
{
    auto n = std::make_shared<Expression::Node>();
    n->kind = k;
    return n;
}
std::shared_ptr<Predicate::Node> newPred(Predicate::Kind k)
{
    auto n = std::make_shared<Predicate::Node>();
    n->kind = k;
    return n;
}
} // namespace

// ---- value classes ---------------------------------------------------------------------------------

namespace detail {

// Sorts a value in stages: invalid values first, then numbers through km::classify(), then
// built-in Qt types by id, and last dates and stored objects. The first match wins, so a value
// gets exactly one class.
ValueClass classify(const QVariant &v)
{
    if (!v.isValid())
        return ValueClass::Nil;
    switch (km::classify(v)) {
    case km::ValueKind::Bool:
        return ValueClass::Bool;
    case km::ValueKind::Integer:
        return ValueClass::Integer;
    case km::ValueKind::Real:
        return ValueClass::Real;
    // Other means only "not a number" at this stage, so the type id decides next.
    case km::ValueKind::Other:
        break;
    }
    const int t = v.typeId();
    switch (t) {
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return ValueClass::Nil;
    case QMetaType::QString:
    case QMetaType::QChar:
        return ValueClass::String;
    case QMetaType::QUrl:
        return ValueClass::Url;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return ValueClass::List;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return ValueClass::Map;
    case QMetaType::QByteArray:
        return ValueClass::Bytes;
    default:
        break;
    }
    // The id of a custom type is handed out at run time, so it is tested with an if after the
    // switch over Qt's built-in ids.
    if (t == qMetaTypeId<km::Date>())
        return ValueClass::Date;
    if (isObjectValue(v))
        return ValueClass::Object;
    return ValueClass::Other;
}

// Bool counts as a number here, although sameConstant() still keeps true and 1 apart.
bool isNumberClass(ValueClass c)
{
    return c == ValueClass::Bool || c == ValueClass::Integer || c == ValueClass::Real;
}

// Accepts just the two list types that classify() calls List. On false, *out is left as it was, so
// callers must check the result or know the class beforehand.
bool toList(const QVariant &v, QVariantList *out)
{
    if (v.typeId() == QMetaType::QVariantList) {
        *out = v.toList();
        return true;
    }
    if (v.typeId() == QMetaType::QStringList) {
        // The strings are appended one by one, so old contents must go first; the branch above
        // replaces the whole list by assignment.
        out->clear();
        for (const QString &s : v.toStringList())
            out->append(s);
        return true;
    }
    return false;
}

// Classes must match before values are looked at, so true, 1 and 1.0 are three different constants
// here. This is stricter than the numeric comparison used when a predicate is evaluated.
bool sameConstant(const QVariant &a, const QVariant &b)
{
    const ValueClass ca = classify(a), cb = classify(b);
    if (ca != cb)
        return false;
    switch (ca) {
    case ValueClass::Nil:
        return true;
    case ValueClass::Bool:
        return a.toBool() == b.toBool();
    case ValueClass::Integer:
        return a.toLongLong() == b.toLongLong() && a.toULongLong() == b.toULongLong();
    case ValueClass::Real: {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN is unequal to itself in C++. Without the second test, two separately built trees
        // holding NaN would never compare equal.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case ValueClass::String:
        return a.toString() == b.toString();
    case ValueClass::Date: {
        const double x = a.value<km::Date>().seconds(), y = b.value<km::Date>().seconds();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case ValueClass::Url:
        return a.toUrl() == b.toUrl();
    // Elements are compared in order and by the same strict rules, nested lists included: [1, 2]
    // differs from [2, 1] and from [1, 2.0].
    case ValueClass::List: {
        QVariantList la, lb;
        toList(a, &la);
        toList(b, &lb);
        // The size test also keeps lb[i] within range in the loop below.
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameConstant(la[i], lb[i]))
                return false;
        return true;
    }
    case ValueClass::Map:
        return a == b;
    case ValueClass::Bytes:
        return a.toByteArray() == b.toByteArray();
    case ValueClass::Object:
        // Two object values are equal when they have the same identity; their attributes are not
        // compared.
        return objectIdentity(a) == objectIdentity(b);
    case ValueClass::Other:
        return a == b;
    }
    return false;
}

// Returns true when the whole word is reserved, in any letter case: "size" and "SIZE" match,
// "sizes" does not. The list is built once, on the first call.
bool isReservedWord(const QString &word)
{
    static const QStringList words = {
        QStringLiteral("AND"),       QStringLiteral("OR"),         QStringLiteral("NOT"),
        QStringLiteral("IN"),        QStringLiteral("LIKE"),       QStringLiteral("MATCHES"),
        QStringLiteral("CONTAINS"),  QStringLiteral("BEGINSWITH"), QStringLiteral("ENDSWITH"),
        QStringLiteral("BETWEEN"),   QStringLiteral("ANY"),        QStringLiteral("ALL"),
        QStringLiteral("SOME"),      QStringLiteral("NONE"),       QStringLiteral("NIL"),
        QStringLiteral("NULL"),      QStringLiteral("TRUE"),       QStringLiteral("FALSE"),
        QStringLiteral("YES"),       QStringLiteral("NO"),         QStringLiteral("SELF"),
        QStringLiteral("SUBQUERY"),  QStringLiteral("FUNCTION"),   QStringLiteral("CAST"),
        QStringLiteral("TRUEPREDICATE"), QStringLiteral("FALSEPREDICATE"), QStringLiteral("FIRST"),
        QStringLiteral("LAST"),      QStringLiteral("SIZE"),       QStringLiteral("UTI-CONFORMS-TO"),
        QStringLiteral("UTI-EQUALS"),
    };
    return words.contains(word, Qt::CaseInsensitive);
}

} // namespace detail

// ---- Expression ------------------------------------------------------------------------------------

Expression::Expression() : m_node(newExpr(ExprKind::Constant)) {}

Expression Expression::constant(const QVariant &value)
{
    auto n = newExpr(ExprKind::Constant);
    n->value = value;
    return Expression(n);
}

Expression Expression::self() { return Expression(newExpr(ExprKind::Self)); }

Expression Expression::variable(const QString &name)
{
    auto n = newExpr(ExprKind::Variable);
    n->name = name;
    return Expression(n);
}

Expression Expression::keyPath(const QString &path)
{
    auto n = newExpr(ExprKind::KeyPath);
    n->name = path;
    return Expression(n);
}

// Folds nested paths into one where it can, so that the same path built in steps or at once gives
// equal trees. "title" read from the path "author" becomes "author.title" with no operand; read
// from $x.author, it becomes "author.title" with operand $x. Any other operand, such as a function
// or subquery, is kept as the single entry in args.
Expression Expression::keyPath(const QString &path, const Expression &operand)
{
    // The evaluated object is the implied operand, so it is dropped. Storing it would make this
    // node unequal to one built by keyPath(path).
    if (operand.kind() == ExprKind::Self)
        return keyPath(path);
    // Null paths are not joined, because operator== treats a null name as different from an empty
    // one and joining would lose that.
    if (operand.kind() == ExprKind::KeyPath && !operand.hasOperand() && !operand.keyPath().isNull() && !path.isNull())
        return keyPath(operand.keyPath() + QLatin1Char('.') + path);
    if (operand.kind() == ExprKind::KeyPath && operand.hasOperand() && !path.isNull())
        return keyPath(operand.keyPath() + QLatin1Char('.') + path, operand.operand());
    auto n = newExpr(ExprKind::KeyPath);
    n->name = path;
    n->args = {operand};
    return Expression(n);
}

Expression Expression::function(const QString &name, const QList<Expression> &arguments)
{
    auto n = newExpr(ExprKind::Function);
    n->name = name;
    n->args = arguments;
    return Expression(n);
}

Expression Expression::aggregate(const QList<Expression> &elements)
{
    auto n = newExpr(ExprKind::Aggregate);
    n->args = elements;
    return Expression(n);
}

// The collection is always stored as the first entry of args; subqueryCollection() relies on this
// when it calls first() without checking.
Expression Expression::subquery(const Expression &collection, const QString &variable, const Predicate &predicate)
{
    auto n = newExpr(ExprKind::Subquery);
    n->name = variable;
    n->args = {collection};
    n->predicate = predicate;
    return Expression(n);
}

ExprKind Expression::kind() const { return m_node->kind; }
QVariant Expression::constantValue() const { return m_node->kind == ExprKind::Constant ? m_node->value : QVariant(); }
// An invalid QVariant from constantValue() can mean a nil constant or another kind of expression.
// This test tells the two apart.
bool Expression::constantValueIsNil() const
{
    return m_node->kind == ExprKind::Constant && detail::classify(m_node->value) == detail::ValueClass::Nil;
}
QString Expression::keyPath() const { return m_node->kind == ExprKind::KeyPath ? m_node->name : QString(); }
QString Expression::variableName() const { return m_node->kind == ExprKind::Variable ? m_node->name : QString(); }
QString Expression::functionName() const { return m_node->kind == ExprKind::Function ? m_node->name : QString(); }
bool Expression::hasOperand() const { return m_node->kind == ExprKind::KeyPath && !m_node->args.isEmpty(); }
// Falls back to self() when there is no stored operand, also for kinds other than KeyPath. Use
// hasOperand() to learn whether one was really given.
Expression Expression::operand() const { return hasOperand() ? m_node->args.first() : Expression::self(); }
// Key paths and subqueries keep their operand or collection in args too, so the kind is tested to
// avoid returning those as arguments.
QList<Expression> Expression::arguments() const
{
    return m_node->kind == ExprKind::Function || m_node->kind == ExprKind::Aggregate ? m_node->args : QList<Expression>();
}
QList<Expression> Expression::collection() const
{
    return m_node->kind == ExprKind::Aggregate ? m_node->args : QList<Expression>();
}
Expression Expression::subqueryCollection() const
{
    return m_node->kind == ExprKind::Subquery ? m_node->args.first() : Expression();
}
QString Expression::subqueryVariable() const { return m_node->kind == ExprKind::Subquery ? m_node->name : QString(); }
Predicate Expression::subqueryPredicate() const
{
    return m_node->kind == ExprKind::Subquery ? m_node->predicate : Predicate();
}

namespace {
// A constant list and an aggregate of constants are the same expression.
bool constantListEqualsAggregate(const QVariant &list, const QList<Expression> &elements)
{
    QVariantList l;
    // A constant that is not a list cannot equal an aggregate. Equal sizes make elements[i] valid
    // for every i in the loop.
    if (!detail::toList(list, &l) || l.size() != elements.size())
        return false;
    for (qsizetype i = 0; i < l.size(); ++i) {
        const Expression &e = elements[i];
        if (e.kind() == ExprKind::Constant) {
            if (!detail::sameConstant(l[i], e.constantValue()))
                return false;
        } else if (e.kind() == ExprKind::Aggregate) {
            // Nested braces match nested lists: the constant [1, [2, 3]] equals the aggregate {1,
            // {2, 3}}.
            if (!constantListEqualsAggregate(l[i], e.collection()))
                return false;
        } else {
            // An element such as a key path or variable has no fixed value, so it never equals a
            // constant.
            return false;
        }
    }
    return true;
}
} // namespace

// Handles shared nodes first, then the mixed pairs of constant list and aggregate, then nodes of
// the same kind. Comparing args calls this operator again for each element, so the mixed rule also
// holds deeper in the tree.
bool operator==(const Expression &a, const Expression &b)
{
    const auto &x = *a.m_node, &y = *b.m_node;
    if (&x == &y)
        return true;
    // Both mixed cases must come before the kind test below, which would reject them because
    // Constant and Aggregate are different kinds.
    if (x.kind == ExprKind::Constant && y.kind == ExprKind::Aggregate)
        return constantListEqualsAggregate(x.value, y.args);
    if (x.kind == ExprKind::Aggregate && y.kind == ExprKind::Constant)
        return constantListEqualsAggregate(y.value, x.args);
    if (x.kind != y.kind)
        return false;
    switch (x.kind) {
    case ExprKind::Constant:
        return detail::sameConstant(x.value, y.value);
    case ExprKind::Self:
        return true;
    case ExprKind::Subquery:
        return x.name == y.name && x.args == y.args && x.predicate == y.predicate;
    default:
        // QString treats a null and an empty string as equal, so isNull() is compared as well to
        // keep the two apart.
        return x.name == y.name && x.name.isNull() == y.name.isNull() && x.args == y.args;
    }
}

// ---- Predicate -------------------------------------------------------------------------------------

Predicate::Predicate() = default;

Predicate Predicate::truePredicate() { return Predicate(newPred(Kind::True)); }
Predicate Predicate::falsePredicate() { return Predicate(newPred(Kind::False)); }

// Null sub-predicates are skipped, so optional conditions can be passed without a check: an AND of
// p and a null predicate holds p alone. If nothing remains, the compound is kept with an empty
// list.
Predicate Predicate::compound(CompoundType type, const QList<Predicate> &subpredicates)
{
    auto n = newPred(type == CompoundType::And ? Kind::And : type == CompoundType::Or ? Kind::Or : Kind::Not);
    for (const Predicate &p : subpredicates)
        if (!p.isNull())
            n->subs.append(p);
    if (n->kind == Kind::Not && n->subs.size() > 1) {
        // A NOT over several sub-predicates negates their AND.
        auto a = newPred(Kind::And);
        // The children move under the new AND before the NOT's own list is replaced: NOT {a, b}
        // becomes NOT {AND {a, b}}. A NOT node therefore has at most one child, and none if its
        // input was null.
        a->subs = n->subs;
        n->subs = {Predicate(a)};
    }
    return Predicate(n);
}

Predicate Predicate::andOf(const QList<Predicate> &subpredicates) { return compound(CompoundType::And, subpredicates); }
Predicate Predicate::orOf(const QList<Predicate> &subpredicates) { return compound(CompoundType::Or, subpredicates); }
Predicate Predicate::notOf(const Predicate &subpredicate) { return compound(CompoundType::Not, {subpredicate}); }

Predicate Predicate::comparison(const Expression &left, Op op, const Expression &right, Modifier modifier, int options)
{
    auto n = newPred(Kind::Comparison);
    n->left = left;
    n->right = right;
    n->op = op;
    n->modifier = modifier;
    // Unknown bits are dropped so they cannot make otherwise equal comparisons differ: options 9
    // is stored as 1.
    n->options = options & (CaseInsensitive | DiacriticInsensitive | Normalized);
    return Predicate(n);
}

// Stores the selector text without looking it up, so the comparison may be registered later.
// Modifier and options keep their defaults, Direct and 0.
Predicate Predicate::custom(const Expression &left, const Expression &right, const QString &selector)
{
    auto n = newPred(Kind::Comparison);
    n->left = left;
    n->right = right;
    n->op = Op::CustomSelector;
    n->selector = selector;
    return Predicate(n);
}

// A null predicate has no node and reports None. The accessors below also return defaults for it
// instead of dereferencing the pointer.
Predicate::Kind Predicate::kind() const { return m_node ? m_node->kind : Kind::None; }
bool Predicate::isCompound() const
{
    const Kind k = kind();
    return k == Kind::And || k == Kind::Or || k == Kind::Not;
}
bool Predicate::isComparison() const { return kind() == Kind::Comparison; }
// Returns And for everything that is neither Not nor Or, including comparisons and null
// predicates, so check isCompound() first.
Predicate::CompoundType Predicate::compoundType() const
{
    switch (kind()) {
    case Kind::Not:
        return CompoundType::Not;
    case Kind::Or:
        return CompoundType::Or;
    default:
        return CompoundType::And;
    }
}
QList<Predicate> Predicate::subpredicates() const { return m_node ? m_node->subs : QList<Predicate>(); }
Expression Predicate::left() const { return m_node ? m_node->left : Expression(); }
Expression Predicate::right() const { return m_node ? m_node->right : Expression(); }
Op Predicate::op() const { return m_node ? m_node->op : Op::Equal; }
Modifier Predicate::modifier() const { return m_node ? m_node->modifier : Modifier::Direct; }
int Predicate::options() const { return m_node ? m_node->options : 0; }
QString Predicate::customSelector() const { return m_node ? m_node->selector : QString(); }

bool operator==(const Predicate &a, const Predicate &b)
{
    // Comparing the pointers also covers two null predicates, which are equal. Past the next test,
    // both nodes exist.
    if (a.m_node == b.m_node)
        return true;
    if (!a.m_node || !b.m_node)
        return false;
    const auto &x = *a.m_node, &y = *b.m_node;
    if (x.kind != y.kind)
        return false;
    switch (x.kind) {
    case Predicate::Kind::Comparison:
        return x.op == y.op && x.modifier == y.modifier && x.options == y.options && x.selector == y.selector &&
               x.left == y.left && x.right == y.right;
    case Predicate::Kind::And:
    case Predicate::Kind::Or:
    case Predicate::Kind::Not:
        // Children are compared in order, so "a AND b" and "b AND a" are different trees.
        return x.subs == y.subs;
    default:
        return true;
    }
}

QString operatorText(Op op)
{
    switch (op) {
    case Op::Less: return QStringLiteral("<");
    case Op::LessEq: return QStringLiteral("<=");
    case Op::Greater: return QStringLiteral(">");
    case Op::GreaterEq: return QStringLiteral(">=");
    case Op::Equal: return QStringLiteral("==");
    case Op::NotEqual: return QStringLiteral("!=");
    case Op::Matches: return QStringLiteral("MATCHES");
    case Op::Like: return QStringLiteral("LIKE");
    case Op::BeginsWith: return QStringLiteral("BEGINSWITH");
    case Op::EndsWith: return QStringLiteral("ENDSWITH");
    case Op::In: return QStringLiteral("IN");
    case Op::CustomSelector: return QStringLiteral("CUSTOM");
    case Op::Contains: return QStringLiteral("CONTAINS");
    case Op::Between: return QStringLiteral("BETWEEN");
    }
    // Reached when op holds a number outside the enum, for example after a cast from an integer.
    return QStringLiteral("?");
}

// ---- custom comparisons ----------------------------------------------------------------------------

namespace {
QMutex &customMutex()
{
    static QMutex m;
    return m;
}
// Hold customMutex() for as long as the returned reference is in use. Being a local static, the
// table is created on first use, so registration during static initialization works too.
QHash<QString, CustomComparison> &customRegistry()
{
    static QHash<QString, CustomComparison> r;
    return r;
}
} // namespace

// Registering a selector again replaces the earlier function.
void registerCustomComparison(const QString &selector, CustomComparison fn)
{
    QMutexLocker l(&customMutex());
    customRegistry().insert(selector, std::move(fn));
}

void unregisterCustomComparison(const QString &selector)
{
    QMutexLocker l(&customMutex());
    customRegistry().remove(selector);
}

bool hasCustomComparison(const QString &selector)
{
    QMutexLocker l(&customMutex());
    return customRegistry().contains(selector);
}

namespace detail {
// Returns a copy, so the lock is released before the caller runs the function. The function may
// then register others without a deadlock, and the copy survives a later unregister. An unknown
// selector gives an empty function, which must be tested before it is called.
CustomComparison customComparison(const QString &selector)
{
    QMutexLocker l(&customMutex());
    return customRegistry().value(selector);
}
} // namespace detail

} // namespace km::pred
