// Shared internals of the predicate library.
#pragma once

#include "platform/predicate/Predicate.h"

#include <QString>
#include <QVariant>

namespace km::pred {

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
