// In-memory evaluation: key-value access, value comparison and the predicate walk.
#include "platform/base/Date.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/TextMatching.h"

#include <QHash>
#include <QReadWriteLock>
#include <QUrl>
#include <cmath>
#include <cstring>

namespace km::pred {

// ---- adapters --------------------------------------------------------------------------------------

namespace {

// Runs a parsed predicate or expression against an object held in memory. The public evaluate
// functions put the object and the variables into a Ctx; evalPredicate walks the predicate tree
// and asks evalExpr for the value of both sides of a comparison, and evalExpr calls back into
// evalPredicate for subqueries. Operators go through compareWithOperator, which rests on
// compareValues for order and on valuesEqual for equality. Custom object types take part through
// adapters kept in one process-wide registry behind a read-write lock. An adapter must be
// registered before values of its type are evaluated; until then their keys read as nil.
struct AdapterRegistry {
    QReadWriteLock lock;
    QHash<int, std::shared_ptr<const ObjectAdapter>> byType;
    QList<std::shared_ptr<const ObjectAdapter>> retired; // replaced adapters stay alive for raw pointers
};

AdapterRegistry &registry()
{
    static AdapterRegistry r;
    return r;
}

int kvRefTypeId()
{
    static const int id = qMetaTypeId<KeyValueObjectRef>();
    return id;
}

} // namespace

// A null adapter removes the type's entry. The adapter it replaces moves to the retired list
// instead of being freed, because objectAdapter hands out raw pointers that another thread may
// still be using after the lock is released.
void registerObjectAdapter(QMetaType type, std::shared_ptr<const ObjectAdapter> adapter)
{
    auto &r = registry();
    QWriteLocker l(&r.lock);
    auto old = r.byType.value(type.id());
    if (old)
        r.retired.append(old);
    if (adapter)
        r.byType.insert(type.id(), std::move(adapter));
    else
        r.byType.remove(type.id());
}

// Built-in Qt types have ids below QMetaType::User and can have no adapter, so they return before
// the lock is taken. The pointer outlives the read lock because replaced adapters are retired, not
// destroyed.
const ObjectAdapter *objectAdapter(const QVariant &value)
{
    if (!value.isValid() || value.typeId() < QMetaType::User)
        return nullptr;
    auto &r = registry();
    QReadLocker l(&r.lock);
    auto it = r.byType.constFind(value.typeId());
    return it == r.byType.constEnd() ? nullptr : it.value().get();
}

bool isObjectValue(const QVariant &value)
{
    if (!value.isValid() || value.typeId() < QMetaType::User)
        return false;
    return value.typeId() == kvRefTypeId() || objectAdapter(value) != nullptr;
}

// Two values are the same object when their identities match; valuesEqual relies on this. An empty
// string means the value has no identity here: it is not an object, or it is a null reference.
QString objectIdentity(const QVariant &value)
{
    if (!value.isValid() || value.typeId() < QMetaType::User)
        return QString();
    if (value.typeId() == kvRefTypeId()) {
        const auto ref = value.value<KeyValueObjectRef>();
        if (!ref)
            return QString();
        const QVariant self = ref->selfValue();
        // A reference that stands for an adapted object takes that object's identity, so both
        // forms compare equal. A selfValue that is itself a reference is not followed, since a
        // reference returning itself would recurse without end; the address below is used instead.
        if (self.typeId() != kvRefTypeId() && isObjectValue(self))
            return objectIdentity(self);
        return QStringLiteral("kv:%1").arg(quintptr(ref.get()), 0, 16);
    }
    if (const ObjectAdapter *a = objectAdapter(value))
        return a->identity(value);
    return QString();
}

bool isNil(const QVariant &value) { return detail::classify(value) == detail::ValueClass::Nil; }

// ---- key-value access ------------------------------------------------------------------------------

namespace {

// The value of "@count": list and map sizes, nil for nil, and 1 for any other value, so a single
// object counts like a list of one.
QVariant countOf(const QVariant &v)
{
    QVariantList l;
    if (detail::toList(v, &l))
        return QVariant(qlonglong(l.size()));
    if (v.typeId() == QMetaType::QVariantMap)
        return QVariant(qlonglong(v.toMap().size()));
    if (isNil(v))
        return QVariant();
    return QVariant(qlonglong(1));
}

QVariant keyOfScalar(const QVariant &object, const QString &key)
{
    if (!object.isValid())
        return QVariant();
    if (object.typeId() == QMetaType::QVariantMap)
        return object.toMap().value(key);
    if (object.typeId() == QMetaType::QVariantHash)
        return object.toHash().value(key);
    if (object.typeId() == kvRefTypeId()) {
        const auto ref = object.value<KeyValueObjectRef>();
        return ref ? ref->valueForKey(key) : QVariant();
    }
    if (const ObjectAdapter *a = objectAdapter(object))
        return a->valueForKey(object, key);
    return QVariant();
}

} // namespace

// A key asked of a list is asked of each element and the answers form a new list. "@count" is
// handled first, so it counts the list itself rather than going to the elements.
QVariant valueForKey(const QVariant &object, const QString &key)
{
    if (key == QLatin1String("@count"))
        return countOf(object);
    QVariantList list;
    if (detail::toList(object, &list)) {
        QVariantList out;
        out.reserve(list.size());
        for (const QVariant &e : list) {
            const QVariant v = valueForKey(e, key);
            QVariantList inner;
            // Answers that are lists are flattened by one level: for [{a: [1, 2]}, {a: 3}] the key
            // a gives [1, 2, 3]. An element without the key still adds its nil, so the result can
            // hold nils.
            if (detail::toList(v, &inner))
                out.append(inner);
            else
                out.append(v);
        }
        return out;
    }
    return keyOfScalar(object, key);
}

QVariant valueForKeyPath(const QVariant &object, QStringView keyPath)
{
    QVariant v = object;
    for (QStringView seg : keyPath.split(QLatin1Char('.')))
        v = valueForKey(v, seg.toString());
    return v;
}

// The first segment is read directly from the object, since a plain KeyValueObject is not a
// QVariant; the rest of the path takes the QVariant overload. "@count" as the first segment is 1,
// which matches countOf for a single object.
QVariant valueForKeyPath(const KeyValueObject &object, QStringView keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QString first = (dot < 0 ? keyPath : keyPath.left(dot)).toString();
    QVariant v = first == QLatin1String("@count") ? QVariant(qlonglong(1)) : object.valueForKey(first);
    if (dot < 0)
        return v;
    return valueForKeyPath(v, keyPath.mid(dot + 1));
}

// ---- comparison ------------------------------------------------------------------------------------

namespace {

using detail::ValueClass;

// URLs rank as strings, so a URL can be compared with text; stringOf then gives its fully encoded
// form.
ValueClass comparableClass(const QVariant &v)
{
    ValueClass c = detail::classify(v);
    if (c == ValueClass::Url)
        return ValueClass::String;
    return c;
}

QString stringOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl().toString(QUrl::FullyEncoded);
    return v.toString();
}

// A date becomes its seconds, which lets dates be compared with each other and with plain numbers.
double realOf(const QVariant &v)
{
    if (v.typeId() == qMetaTypeId<km::Date>())
        return v.value<km::Date>().seconds();
    return v.toDouble();
}

// Compares rather than subtracts, because a difference could overflow. A NaN would come out as 0
// (equal), so compareNumbers filters NaN before calling it.
template <class T> int cmp3(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

bool isIntegral(const QVariant &v)
{
    const ValueClass c = detail::classify(v);
    return c == ValueClass::Bool || c == ValueClass::Integer;
}

// Two integers are compared exactly as 64-bit values. As soon as a real or a date is involved,
// both sides are compared as doubles.
std::optional<int> compareNumbers(const QVariant &a, const QVariant &b)
{
    if (isIntegral(a) && isIntegral(b)) {
        const bool ua = a.typeId() == QMetaType::ULongLong || a.typeId() == QMetaType::ULong;
        const bool ub = b.typeId() == QMetaType::ULongLong || b.typeId() == QMetaType::ULong;
        // With an unsigned side, a negative signed value must be caught before the unsigned
        // comparison: -1 converts to 18446744073709551615 and would rank above 5. Here negA
        // differs from negB, so -1 against an unsigned 5 gives -1 (less).
        if (ua || ub) {
            const qulonglong x = a.toULongLong(), y = b.toULongLong();
            const bool negA = !ua && a.toLongLong() < 0, negB = !ub && b.toLongLong() < 0;
            if (negA != negB)
                return negA ? -1 : 1;
            return cmp3(x, y);
        }
        return cmp3(a.toLongLong(), b.toLongLong());
    }
    const double x = realOf(a), y = realOf(b);
    // NaN has no order, so no result is given: ordering operators and Equal are then false, and
    // NotEqual is true.
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return cmp3(x, y);
}

bool isStringish(const QVariant &v) { return comparableClass(v) == ValueClass::String; }

} // namespace

// Three-way order of two values: negative, zero or positive. No result means they cannot be
// ordered: a nil on either side, a NaN, or classes that do not mix, such as text and a number.
// Callers must check for that before reading the number.
std::optional<int> compareValues(const QVariant &a, const QVariant &b, int options)
{
    const ValueClass ca = comparableClass(a), cb = comparableClass(b);
    if (ca == ValueClass::Nil || cb == ValueClass::Nil)
        return std::nullopt;
    const bool na = detail::isNumberClass(ca) || ca == ValueClass::Date;
    const bool nb = detail::isNumberClass(cb) || cb == ValueClass::Date;
    if (na && nb)
        return compareNumbers(a, b);
    if (ca == ValueClass::String && cb == ValueClass::String) {
        if (options & (CaseInsensitive | DiacriticInsensitive))
            return codePointCompare(foldString(stringOf(a), options), foldString(stringOf(b), options));
        return codePointCompare(stringOf(a), stringOf(b));
    }
    if (ca == ValueClass::Bytes && cb == ValueClass::Bytes) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        // Bytes compare as unsigned over the shorter length. If that part is equal the shorter
        // array comes first: "ab" against "abc" ties on 2 bytes, then 2 < 3 gives -1.
        const int r = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        if (r)
            return r < 0 ? -1 : 1;
        return cmp3(x.size(), y.size());
    }
    return std::nullopt;
}

// Unlike compareValues this has an answer for every pair: nil equals nil and nothing else, objects
// compare by identity, and lists compare element by element in order. The class checks run from
// the special cases down, so that only plain values reach compareValues.
bool valuesEqual(const QVariant &a, const QVariant &b, int options)
{
    const ValueClass ca = comparableClass(a), cb = comparableClass(b);
    if (ca == ValueClass::Nil || cb == ValueClass::Nil)
        return ca == cb;
    if (ca == ValueClass::Object || cb == ValueClass::Object)
        return ca == cb && objectIdentity(a) == objectIdentity(b);
    // Entered when either side is a list, so a list against a single value fails in toList and is
    // unequal: {1} does not equal 1.
    if (ca == ValueClass::List || cb == ValueClass::List) {
        QVariantList la, lb;
        if (!detail::toList(a, &la) || !detail::toList(b, &lb) || la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!valuesEqual(la[i], lb[i], options))
                return false;
        return true;
    }
    if (ca == ValueClass::Map || cb == ValueClass::Map)
        return ca == cb && a == b;
    if (ca == ValueClass::Other || cb == ValueClass::Other)
        return a == b;
    // Values that cannot be ordered are unequal, which includes a NaN compared with itself.
    const auto c = compareValues(a, b, options);
    return c && *c == 0;
}

namespace {

// Lets ANY, ALL, subqueries and functions accept a single value where a list is expected: nil
// becomes an empty list and any other single value a list of one.
QVariantList asCollection(const QVariant &v)
{
    QVariantList l;
    if (detail::toList(v, &l))
        return l;
    if (isNil(v))
        return {};
    return {v};
}

bool stringOp(const QVariant &l, Op op, const QVariant &r, int options)
{
    if (!isStringish(l) || !isStringish(r))
        return false;
    const QString a = foldString(stringOf(l), options), b = foldString(stringOf(r), options);
    // An empty search text matches nothing, whereas QString itself would report that every string
    // starts with, ends with and contains it.
    if (b.isEmpty())
        return false;
    switch (op) {
    case Op::BeginsWith: return a.startsWith(b);
    case Op::EndsWith: return a.endsWith(b);
    case Op::Contains: return a.contains(b);
    default: return false;
    }
}

} // namespace

// Applies one operator to two finished values, without looking at ANY or ALL; evalPredicate calls
// it once per element for those. Operands of an unsuitable type give false instead of an error.
bool compareWithOperator(const QVariant &left, Op op, const QVariant &right, int options, const QString &selector)
{
    switch (op) {
    case Op::Less:
    case Op::LessEq:
    case Op::Greater:
    case Op::GreaterEq: {
        const auto c = compareValues(left, right, options);
        if (!c)
            return false;
        return op == Op::Less ? *c < 0 : op == Op::LessEq ? *c <= 0 : op == Op::Greater ? *c > 0 : *c >= 0;
    }
    case Op::Equal:
        return valuesEqual(left, right, options);
    case Op::NotEqual:
        return !valuesEqual(left, right, options);
    case Op::Matches:
        return isStringish(left) && isStringish(right) && regexMatch(stringOf(left), stringOf(right), options);
    case Op::Like:
        return isStringish(left) && isStringish(right) && likeMatch(stringOf(left), stringOf(right), options);
    case Op::BeginsWith:
    case Op::EndsWith:
        return stringOp(left, op, right, options);
    case Op::Contains: {
        QVariantList l;
        // On a list, CONTAINS is membership by valuesEqual; on text it is a substring test.
        if (detail::toList(left, &l)) {
            for (const QVariant &e : l)
                if (valuesEqual(e, right, options))
                    return true;
            return false;
        }
        return stringOp(left, op, right, options);
    }
    case Op::In: {
        QVariantList l;
        if (detail::toList(right, &l)) {
            for (const QVariant &e : l)
                if (valuesEqual(left, e, options))
                    return true;
            return false;
        }
        // IN with text on the right is a substring test with the sides swapped: "bc" IN "abcd"
        // asks whether "abcd" contains "bc".
        return stringOp(right, Op::Contains, left, options);
    }
    case Op::Between: {
        QVariantList l;
        if (!detail::toList(right, &l) || l.size() != 2)
            return false;
        // Both bounds are inclusive, and both must be comparable with the value. For 3 BETWEEN {1,
        // 5}, lo is 1 and hi is -1, so it holds; with the bounds as {5, 1}, lo is -1 and it fails.
        const auto lo = compareValues(left, l[0], options), hi = compareValues(left, l[1], options);
        return lo && hi && *lo >= 0 && *hi <= 0;
    }
    case Op::CustomSelector: {
        // A selector for which no function is found compares as false.
        const CustomComparison fn = detail::customComparison(selector);
        return fn ? fn(left, right) : false;
    }
    }
    return false;
}

// ---- evaluation ------------------------------------------------------------------------------------

namespace {

// What the walk needs besides the tree. Either kv or self holds the object, and kv wins when set.
// kv and vars point at the caller's data, so a Ctx must not outlive the evaluate call that made
// it.
struct Ctx {
    QVariant self;
    const KeyValueObject *kv = nullptr;
    const QVariantMap *vars = nullptr;
    QVariantMap local; // subquery variables
};

bool evalPredicate(const Predicate &p, const Ctx &ctx);

// Computes a function over its first argument; further arguments are not used. An unknown name, or
// a missing argument for anything but now, gives nil.
QVariant aggregateFunction(const QString &name, const QVariantList &args)
{
    QString n = name;
    // The parser keeps the colon of the "name:(...)" form in the function name, so "sum:" and
    // "sum" are made the same here.
    if (n.endsWith(QLatin1Char(':')))
        n.chop(1);
    if (n == QLatin1String("now"))
        return QVariant::fromValue(km::Date::now());
    if (args.isEmpty())
        return QVariant();
    const QVariantList values = asCollection(args.first());
    if (n == QLatin1String("count"))
        return QVariant(qlonglong(values.size()));
    if (n == QLatin1String("sum") || n == QLatin1String("average")) {
        // Nils are skipped and not counted. Integer and real sums run side by side, so a sum stays
        // an integer as long as every value is one: {1, 2} gives 3, {1, 2.5} gives 3.5. The sum of
        // nothing is 0, but the average of nothing is nil.
        bool allInt = true;
        qlonglong si = 0;
        double sd = 0;
        int count = 0;
        for (const QVariant &v : values) {
            if (isNil(v))
                continue;
            ++count;
            if (isIntegral(v))
                si += v.toLongLong();
            else
                allInt = false;
            sd += realOf(v);
        }
        if (n == QLatin1String("average"))
            return count ? QVariant(sd / count) : QVariant();
        return allInt ? QVariant(si) : QVariant(sd);
    }
    if (n == QLatin1String("min") || n == QLatin1String("max")) {
        QVariant best;
        for (const QVariant &v : values) {
            if (isNil(v))
                continue;
            if (!best.isValid()) {
                best = v;
                continue;
            }
            // A value that cannot be compared with the best so far is passed over, so the first
            // non-nil value decides which kind of value the others are measured against.
            const auto c = compareValues(v, best, 0);
            if (c && (n == QLatin1String("min") ? *c < 0 : *c > 0))
                best = v;
        }
        return best;
    }
    return QVariant();
}

QVariant evalExpr(const Expression &e, const Ctx &ctx)
{
    switch (e.kind()) {
    case ExprKind::Constant:
        return e.constantValue();
    case ExprKind::Self:
        return ctx.kv ? ctx.kv->selfValue() : ctx.self;
    case ExprKind::Variable: {
        const QString name = e.variableName();
        // Subquery variables hide caller variables of the same name. A name found in neither place
        // reads as nil.
        auto it = ctx.local.constFind(name);
        if (it != ctx.local.constEnd())
            return it.value();
        return ctx.vars ? ctx.vars->value(name) : QVariant();
    }
    case ExprKind::KeyPath: {
        if (e.keyPath().isNull())
            return QVariant();
        if (e.hasOperand())
            return valueForKeyPath(evalExpr(e.operand(), ctx), e.keyPath());
        if (ctx.kv)
            return valueForKeyPath(*ctx.kv, e.keyPath());
        return valueForKeyPath(ctx.self, e.keyPath());
    }
    case ExprKind::Function: {
        QVariantList args;
        for (const Expression &a : e.arguments())
            args << evalExpr(a, ctx);
        return aggregateFunction(e.functionName(), args);
    }
    case ExprKind::Aggregate: {
        QVariantList out;
        for (const Expression &a : e.collection())
            out << evalExpr(a, ctx);
        return out;
    }
    case ExprKind::Subquery: {
        const QVariantList coll = asCollection(evalExpr(e.subqueryCollection(), ctx));
        QVariantList out;
        // A copy of the context, so the variable disappears when the subquery ends and nested
        // subqueries still see the outer ones. SELF and bare key paths in the inner predicate go
        // on meaning the outer object; the item is reached through the variable.
        Ctx inner = ctx;
        for (const QVariant &item : coll) {
            inner.local.insert(e.subqueryVariable(), item);
            if (evalPredicate(e.subqueryPredicate(), inner))
                out << item;
        }
        return out;
    }
    }
    return QVariant();
}

bool evalPredicate(const Predicate &p, const Ctx &ctx)
{
    switch (p.kind()) {
    // A null predicate matches everything, like TRUEPREDICATE.
    case Predicate::Kind::None:
    case Predicate::Kind::True:
        return true;
    case Predicate::Kind::False:
        return false;
    // Stops at the first false part; an AND without parts is true, and the OR below is false
    // without parts.
    case Predicate::Kind::And:
        for (const Predicate &s : p.subpredicates())
            if (!evalPredicate(s, ctx))
                return false;
        return true;
    case Predicate::Kind::Or:
        for (const Predicate &s : p.subpredicates())
            if (evalPredicate(s, ctx))
                return true;
        return false;
    case Predicate::Kind::Not: {
        const auto subs = p.subpredicates();
        // A NOT without an operand, which the parser builds from "NOT ()", is false.
        return subs.isEmpty() ? false : !evalPredicate(subs.first(), ctx);
    }
    case Predicate::Kind::Comparison: {
        const QVariant l = evalExpr(p.left(), ctx);
        const QVariant r = evalExpr(p.right(), ctx);
        // A custom selector gets both values whole, even lists; modifier and options do not apply
        // to it.
        if (p.op() == Op::CustomSelector)
            return compareWithOperator(l, p.op(), r, 0, p.customSelector());
        switch (p.modifier()) {
        case Modifier::Direct:
            return compareWithOperator(l, p.op(), r, p.options());
        case Modifier::Any:
            // Over an empty or nil left side ANY is false and ALL is true. With {1, 5} on the
            // left, ANY > 3 holds because of the 5, and ALL > 3 fails at the 1.
            for (const QVariant &e : asCollection(l))
                if (compareWithOperator(e, p.op(), r, p.options()))
                    return true;
            return false;
        case Modifier::All:
            for (const QVariant &e : asCollection(l))
                if (!compareWithOperator(e, p.op(), r, p.options()))
                    return false;
            return true;
        }
        return false;
    }
    }
    return false;
}

} // namespace

bool Predicate::evaluate(const QVariant &object) const
{
    Ctx ctx;
    ctx.self = object;
    return evalPredicate(*this, ctx);
}

// The variables are referenced, not copied, for the length of this call.
bool Predicate::evaluate(const QVariant &object, const QVariantMap &variables) const
{
    Ctx ctx;
    ctx.self = object;
    ctx.vars = &variables;
    return evalPredicate(*this, ctx);
}

bool Predicate::evaluate(const KeyValueObject &object) const
{
    Ctx ctx;
    ctx.kv = &object;
    return evalPredicate(*this, ctx);
}

QVariant evaluateExpression(const Expression &e, const QVariant &object, const QVariantMap &variables)
{
    Ctx ctx;
    ctx.self = object;
    ctx.vars = &variables;
    return evalExpr(e, ctx);
}

} // namespace km::pred
