// Predicates and expressions: one immutable, shared tree that is parsed from and printed to the format
// syntax, evaluated in memory (see KeyValue.h) and translated to SQL (see SqlTranslator.h).
//
//   auto p = km::pred::Predicate::parse(u"title BEGINSWITH[cd] %@ AND ANY tags.title == %@", {a, b}, &error);
//   if (p.evaluate(QVariantMap{...})) ...
//
// Comparison semantics are the same on every path (in memory and in SQL):
// - nil equals only nil; "x != 5" is true for a nil x; ordering against nil is false;
// - numbers compare numerically across bool, integer and real; dates by time (and against numbers as
//   seconds since 2001); strings by code point, or folded per the options ([c] case fold, [d] marks
//   removed after canonical decomposition); stored objects by identity;
// - values of unrelated types are unequal and unordered;
// - a NOT over a comparison that met nil is true (two-valued logic, no SQL NULL propagation).
#pragma once

#include "platform/base/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace km::pred {

class KeyValueObject;

// Error domain of parse failures; code 1 = syntax, 2 = argument.
inline const QString kPredicateErrorDomain = QStringLiteral("KMPredicateErrorDomain");
enum ParseErrorCode { SyntaxError = 1, ArgumentError = 2 };

// Operator numbers of the platform.
enum class Op : int {
    Less = 0,
    LessEq = 1,
    Greater = 2,
    GreaterEq = 3,
    Equal = 4,
    NotEqual = 5,
    Matches = 6,
    Like = 7,
    BeginsWith = 8,
    EndsWith = 9,
    In = 10,
    CustomSelector = 11,
    Contains = 99,
    Between = 100,
};

// Comparison options (bit set): [c] [d] [n].
enum Option : int { CaseInsensitive = 1, DiacriticInsensitive = 2, Normalized = 4 };

enum class Modifier : int { Direct = 0, All = 1, Any = 2 };

// Expression type numbers of the platform.
enum class ExprKind : int {
    Constant = 0,
    Self = 1,      // the evaluated object
    Variable = 2,  // $name
    KeyPath = 3,   // a key path, optionally applied to an operand expression ($x.title, SUBQUERY(...).@count)
    Function = 4,  // name(arguments): sum:, count:, min:, max:, average:, now
    Subquery = 13, // SUBQUERY(collection, $variable, predicate)
    Aggregate = 14 // {a, b, ...}
};

class Predicate;

class Expression {
public:
    Expression(); // a nil constant
    static Expression constant(const QVariant &value);
    static Expression self();
    static Expression variable(const QString &name);
    // "a.b.@count"; operand is the expression the path is read from (null Expression = the evaluated object).
    static Expression keyPath(const QString &path);
    static Expression keyPath(const QString &path, const Expression &operand);
    static Expression function(const QString &name, const QList<Expression> &arguments);
    static Expression aggregate(const QList<Expression> &elements);
    static Expression subquery(const Expression &collection, const QString &variable, const Predicate &predicate);

    ExprKind kind() const;
    // Constant
    QVariant constantValue() const;
    bool constantValueIsNil() const;
    // KeyPath: the path text ("tags.title", "@count"); Variable: the name; Function: the name.
    QString keyPath() const;
    QString variableName() const;
    QString functionName() const;
    // KeyPath: the operand (kind Self when read from the evaluated object).
    Expression operand() const;
    bool hasOperand() const;
    // Function: arguments; Aggregate: elements (collection()).
    QList<Expression> arguments() const;
    QList<Expression> collection() const;
    // Subquery
    Expression subqueryCollection() const;
    QString subqueryVariable() const;
    Predicate subqueryPredicate() const;

    // Text in the format syntax.
    QString format() const;

    // Structural equality (constants compare by type class and value; a constant list equals an
    // aggregate of equal constants).
    friend bool operator==(const Expression &a, const Expression &b);
    friend bool operator!=(const Expression &a, const Expression &b) { return !(a == b); }

    struct Node;
    const Node *node() const { return m_node.get(); }

private:
    explicit Expression(std::shared_ptr<const Node> n) : m_node(std::move(n)) {}
    std::shared_ptr<const Node> m_node;
};

class Predicate {
public:
    enum class Kind { None, True, False, Comparison, And, Or, Not };
    // Compound types with the platform's numbers.
    enum class CompoundType : int { Not = 0, And = 1, Or = 2 };

    Predicate(); // null: "no predicate"
    bool isNull() const { return !m_node; }
    explicit operator bool() const { return !isNull(); }

    // Parses the format syntax. %@ takes any QVariant; %K a key path (QString); %d %i %ld %lld %u %lu
    // %llu %hd %hu an integer; %f %lf %g a real; %s a string; %% is a literal percent sign. Returns a
    // null predicate and fills error on failure.
    static Predicate parse(QStringView format, const QVariantList &arguments = {}, km::Error *error = nullptr);
    // Parses one expression ("sum:(amount)", "tags.@count").
    static Expression parseExpression(QStringView format, const QVariantList &arguments = {},
                                      km::Error *error = nullptr);

    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate andOf(const QList<Predicate> &subpredicates); // an empty AND is allowed (true)
    static Predicate orOf(const QList<Predicate> &subpredicates);  // an empty OR is allowed (false)
    static Predicate notOf(const Predicate &subpredicate);
    static Predicate compound(CompoundType type, const QList<Predicate> &subpredicates);
    static Predicate comparison(const Expression &left, Op op, const Expression &right,
                                Modifier modifier = Modifier::Direct, int options = 0);
    // A comparison with a named comparison (operator 11); see registerCustomComparison().
    static Predicate custom(const Expression &left, const Expression &right, const QString &selector);

    Kind kind() const;
    bool isCompound() const;
    bool isComparison() const;
    CompoundType compoundType() const; // compounds only
    QList<Predicate> subpredicates() const;
    Expression left() const;
    Expression right() const;
    Op op() const;
    Modifier modifier() const;
    int options() const;
    QString customSelector() const;

    // predicateFormat: the text in the format syntax; parse(format()) gives an equal tree, except for
    // constants holding stored objects (printed as their URI in angle brackets) and byte arrays.
    QString format() const;

    // In-memory evaluation. The object is SELF: a value an ObjectAdapter knows, a QVariantMap, a
    // KeyValueObjectRef, or a plain value (string, number) for array filters.
    bool evaluate(const QVariant &object) const;
    bool evaluate(const KeyValueObject &object) const;
    // With variable bindings ($name -> value).
    bool evaluate(const QVariant &object, const QVariantMap &variables) const;

    // Structural equality.
    friend bool operator==(const Predicate &a, const Predicate &b);
    friend bool operator!=(const Predicate &a, const Predicate &b) { return !(a == b); }

    struct Node;
    const Node *node() const { return m_node.get(); }

private:
    explicit Predicate(std::shared_ptr<const Node> n) : m_node(std::move(n)) {}
    std::shared_ptr<const Node> m_node;
};

// Evaluates an expression against an object (same object rules as Predicate::evaluate).
QVariant evaluateExpression(const Expression &e, const QVariant &object, const QVariantMap &variables = {});

// Named comparisons for the custom-selector operator: fn(left value, right value). Unregistered names
// evaluate to false (and are filtered in memory when fetching). Thread-safe.
using CustomComparison = std::function<bool(const QVariant &, const QVariant &)>;
void registerCustomComparison(const QString &selector, CustomComparison fn);
void unregisterCustomComparison(const QString &selector);
// Whether a named comparison is registered (readers of stored predicates accept only known names).
bool hasCustomComparison(const QString &selector);

// Operator text as printed ("==", "BEGINSWITH", ...).
QString operatorText(Op op);

// ---- the tree's nodes and the value helpers the library's own files share (not for other areas) ----

struct Expression::Node {
    ExprKind kind = ExprKind::Constant;
    QVariant value;          // Constant
    QString name;            // KeyPath: path; Variable: name; Function: name; Subquery: variable
    QList<Expression> args;  // Function: arguments; Aggregate: elements; KeyPath: [operand]; Subquery: [collection]
    Predicate predicate;     // Subquery
};

struct Predicate::Node {
    Kind kind = Kind::None;
    QList<Predicate> subs;
    Expression left, right;
    Op op = Op::Equal;
    Modifier modifier = Modifier::Direct;
    int options = 0;
    QString selector;
};

namespace detail {

enum class ValueClass { Nil, Bool, Integer, Real, String, Date, Url, List, Map, Bytes, Object, Other };
ValueClass classify(const QVariant &v);
bool isNumberClass(ValueClass c);
// Strict equality of constants for tree comparison (type class and value).
bool sameConstant(const QVariant &a, const QVariant &b);
// A list value (QVariantList, QStringList, ...) as QVariantList; false when not a list.
bool toList(const QVariant &v, QVariantList *out);
// Is the key path segment printable as an identifier.
bool isReservedWord(const QString &word);
// Is the text a valid key path segment ("title", "@count", "_x1").
bool isKeySegment(QStringView segment);
// The registered custom comparison, or an empty function.
CustomComparison customComparison(const QString &selector);
// Debug name of a predicate kind ("TruePredicate", "ComparisonPredicate", ...).
QString kindName(Predicate::Kind kind);

} // namespace detail
} // namespace km::pred

Q_DECLARE_METATYPE(km::pred::Predicate)
Q_DECLARE_METATYPE(km::pred::Expression)
