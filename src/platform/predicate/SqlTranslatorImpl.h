// The translator behind SqlTranslator (its Impl): the fragments, rows, collections and operands it
// builds, and its steps, by what they translate: predicates and the public calls
// (SqlTranslatorPredicates.cpp), key paths and operands (SqlTranslatorPaths.cpp), constants and IN
// lists (SqlTranslatorLists.cpp), comparisons (SqlTranslatorComparisons.cpp).
#pragma once

#include "platform/predicate/SqlTranslator.h"

#include "platform/predicate/KeyValue.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace km::pred::translator {

using detail::ValueClass;

inline constexpr qint64 kNoRow = -1;        // a primary key no row has
inline constexpr int kMaxPlaceholders = 30000;
// SQLite prepares a condition in time quadratic in its number of terms; past this many comparisons
// the rest are filtered in memory.
inline constexpr int kMaxSqlTerms = 2000;

struct Frag {
    QString sql;
    QVariantList binds;
    bool exact = true;
};

// SQLite parses "a OR b OR c ..." into one tree level per term and refuses trees deeper than 1,000:
// halves in parentheses keep the depth logarithmic in the number of terms.
QString joinBalanced(const QStringList &parts, QLatin1String op);

// The FROM clause of one query level: its LEFT JOINs, shared by all aliases of that level.
struct JoinScope {
    QStringList joins;
    QHash<QString, QString> toOne; // "<alias>.<key>" -> alias of the joined row
};

struct RowRef {
    QString alias;
    QString entity;
    bool nullable = false; // reached through a LEFT JOIN
    JoinScope *joins = nullptr;
};

struct Collection {
    std::shared_ptr<JoinScope> scope;
    QString from;          // "<table> AS tN ..." of the subquery
    QString correlation;   // condition tying it to the outer row
    QString element;       // SQL of one element's value (a column or a primary key)
    QString elementEntity; // elements are objects of this entity (element = their primary key)
    SqlProperty::Affinity elementAffinity = SqlProperty::Affinity::Unknown; // an attribute element's column
    RowRef elementRow;     // valid when elementEntity is set
    bool nullableOuter = false;
    QString outerKey;      // the outer row's key column, tested for NULL when nullableOuter
};

struct Operand {
    enum Kind { Sql, Const, Coll, Inexact, Error } kind = Error;
    Frag frag;
    QVariant value;
    QString objectEntity; // Sql: the value is the primary key of an object of this entity
    bool column = false;  // Sql: a stored attribute column (type guards apply)
    SqlProperty::Affinity affinity = SqlProperty::Affinity::Unknown; // column: its affinity
    Collection coll;
    // Sql, a count of a to-many's rows: the same rows' existence test, "EXISTS (...)" (binds those
    // of frag), and the outer row's key that makes the count NULL when it is (empty: never).
    QString exists, existsNullKey;
};

struct VarBinding {
    bool isRow = false;
    RowRef row;
    QString valueSql;
    QString objectEntity;
};

inline QString col(const QString &alias, const QString &column) { return alias + QLatin1Char('.') + quoteSqlIdentifier(column); }

class Translator {
public:
    explicit Translator(const SqlSchema &s) : schema(s) {}

    const SqlSchema &schema;
    SqlEntity root;
    bool rootOk = false;
    JoinScope rootJoins;
    QStringList where;
    QVariantList binds;
    QList<Predicate> residuals;
    km::Error error;
    int aliasCounter = 0;
    int sqlTermsLeft = kMaxSqlTerms;
    QHash<QString, VarBinding> vars;
    QString newAlias() { return QStringLiteral("t%1").arg(++aliasCounter); }
    RowRef rootRow() { return RowRef{SqlTranslator::rootAlias(), root.name, false, &rootJoins}; }
    static Frag constFrag(bool v) { return Frag{v ? QStringLiteral("1") : QStringLiteral("0"), {}, true}; }
    static Frag inexact() { Frag f; f.exact = false; return f; }

    // ---- Predicates (SqlTranslatorPredicates.cpp).

    // positive: not under an odd number of NOTs (an inexact leaf becomes TRUE there, FALSE below a NOT,
    // so the condition selects a superset).
    Frag translate(const Predicate &p, bool positive);

    // ---- Key paths and operands (SqlTranslatorPaths.cpp).

    bool fail(int code, const QString &what);
    std::optional<SqlEntity> entityOf(const QString &name);

    // LEFT JOIN of a to-one step (once per row and key).
    std::optional<RowRef> joinToOne(const RowRef &from, const QString &key, const SqlProperty &prop);
    QString pkOf(const RowRef &r);

    // " AND +<alias>._ent IN (...)": only rows of the entity that holds the key of a to-many through a
    // foreign key (as loading the relationship does). Kept off the entity-column index ("+"): without
    // statistics the planner takes it over the key's index and walks every row of the entity per
    // outer row.
    QString keyHolderRestriction(const QString &alias, const SqlProperty &prop);

    // Opens a subquery over a to-many step of `from`.
    std::optional<Collection> openToMany(const RowRef &from, const SqlProperty &prop);

    // A further to-many step inside a subquery (elements flatten).
    bool chainToMany(Collection &c, const RowRef &from, const SqlProperty &prop);
    QString collectionSql(const Collection &c, const QString &select, const QString &cond);
    Operand countOf(const Collection &c, const Frag &cond = {});

    // Walks a key path from a row.
    Operand resolvePath(const RowRef &start, const QStringList &segs);
    Operand rowOperand(const RowRef &r);

    // Constant value of an expression that reads no row, if it is one.
    std::optional<QVariant> constantOf(const Expression &e);
    Operand operand(const Expression &e);
    Operand subqueryCount(const Expression &sq);

    // ---- Constants and IN lists (SqlTranslatorLists.cpp).

    // A constant as bound SQL, for a comparison with `other`. nullopt: cannot be bound.
    std::optional<Frag> bindConst(const QVariant &v, const Operand &other);

    // IN against a constant list.
    // Objects against a key column: their primary keys as one JSON list ("= ?" for one).
    Frag keyList(const Operand &l, const QVariantList &list);

    // Two booleans or integers as the integers a JSON list of them holds.
    static std::optional<std::pair<qint64, qint64>> integerPair(const QVariantList &vals);

    // Membership in a constant list, in the steps below.
    Frag inList(const Operand &l, const QVariantList &list, int options);
    // The list's values as JSON items and as plain values to bind (nil and objects left out); false
    // when one has no exact form in SQL.
    struct ListItems {
        QStringList items;
        QVariantList plain;
        bool hasNil = false, hasNul = false;
    };
    bool listItems(const Operand &l, const QVariantList &list, ListItems *out);
    // Membership under case or diacritic folding (through km_cmp_text).
    Frag foldedMembership(const Operand &l, const ListItems &list, int options);
    // Plain membership. A stored column's affinity would turn '1' into 1 (and 1 into '1') before
    // comparing, so against a column text and numbers are tested apart, each with a type guard.
    Frag plainMembership(const Operand &l, const ListItems &list);
    // "IN" of the values (its/vals, of one class against a column); none past the placeholders.
    std::optional<Frag> membership(const Operand &l, const QStringList &its, const QVariantList &vals, bool nul);

    // ---- Comparisons (SqlTranslatorComparisons.cpp).

    // The two sides of a scalar comparison, constants bound: their SQL, which is a nil constant,
    // and whether either side is a stored object.
    struct ScalarSides {
        const Operand &l, &r;
        Frag lf, rf;
        bool lNil, rNil, objects;
    };

    static bool isNaN(const Operand &o);

    // The condition that keeps a comparison "column op constant" (column on the left) to stored
    // values of the constant's class, with the column's binds; empty when none is needed. A
    // constant of the class the column's affinity stores (numbers in a numeric column, text in a
    // text one) is compared as bound: the affinity converts neither it nor the stored values, and
    // values of other classes equal it never and order after it (numbers < text < blobs), so only
    // "greater" needs an upper bound, the least value of the next class. The bound stays off the
    // indexes ("+", which also drops the affinity: storage classes compare as stored): as the
    // range's end it would send a search past a bound the comparison's other side sets.
    Frag classGuard(const Operand &column, const Frag &columnFrag, const QVariant &constant, Op op);
    static Op mirrored(Op op);
    QString typeGuard(const QVariant &constant);
    Frag compareScalar(const Operand &l, Op op, const Operand &r, int options);
    // A count compared with 0 or 1 that only asks whether there is a row ("> 0", "== 0", ">= 1",
    // either side): the existence test, which stops at the first row the count would walk on from.
    std::optional<Frag> existenceForm(const Operand &l, Op op, const Operand &r);

    // The forms a constant side decides before any binding: IN / CONTAINS over a constant list,
    // BETWEEN as two comparisons, custom selectors (in memory) and NaN (equal and ordered to
    // nothing; SQLite would bind it as NULL).
    std::optional<Frag> specialScalarForm(const Operand &l, Op op, const Operand &r, int options);

    // Binds a constant side into *bound; a constant that cannot be bound gives the comparison's
    // result instead: an object side never equals a non-object, other values compare in memory.
    std::optional<Frag> bindConstantSide(const Operand &side, const Operand &other, Op op, bool objects, Frag *bound);
    Frag compareEquality(const ScalarSides &s, Op op, int options, bool folded);
    Frag compareOrder(const ScalarSides &s, Op op, int options, bool folded);

    // Our text comparison function, folding as the options say.
    Frag textComparison(const ScalarSides &s, Op op, int options);

    // A condition on each element of a collection: EXISTS for ANY, NOT EXISTS of the negation for ALL.
    Frag overElements(const Collection &c, bool all, const std::function<Frag(const Operand &)> &cond);
    Frag comparison(const Predicate &p);
};

} // namespace km::pred::translator
