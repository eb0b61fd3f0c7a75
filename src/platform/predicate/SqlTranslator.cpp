/*
 * Turns a predicate tree over one entity into an SQL condition with ? parameters, leaving what SQL
 * cannot express to a filter in memory. addPredicate() sends translate() down the tree;
 * comparison() resolves both sides into Operands, walking key paths into joins and subqueries, and
 * the compare functions make a Frag of SQL text and binds from them. A part without an SQL form
 * becomes a constant that lets too many rows through, and residual() then returns the whole
 * predicate. Joins gather in shared scopes, so fromClause() must be read after the last predicate
 * or column was added.
 */
#include "platform/predicate/SqlTranslator.h"

#include "platform/base/Date.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/SqlFunctions.h"

#include <QHash>
#include <algorithm>
#include <QUrl>
#include <climits>
#include <cmath>

namespace km::pred {

// Doubles embedded quotes, the SQL escape inside a quoted identifier: a"b becomes "a""b".
QString quoteSqlIdentifier(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

namespace {

using detail::ValueClass;

// Bound in place of an object that has no key for the entity. NULL would not do here: the
// comparisons use IS, so NULL would match rows whose relationship is nil.
constexpr qint64 kNoRow = -1;        // a primary key no row has
// Caps how many values of one list are bound one by one, which happens for text holding NUL
// characters. A longer list of that sort is left to memory.
constexpr int kMaxPlaceholders = 30000;
// SQLite prepares a condition in time quadratic in its number of terms; past this many comparisons
// the rest are filtered in memory.
constexpr int kMaxSqlTerms = 2000;

// A piece of SQL with the values of its ? marks. The binds must stand in the order in which the
// marks appear in the text, so code that places a fragment twice must also append its binds twice.
// When exact is false, the text is not equivalent to the predicate and may be empty.
struct Frag {
    QString sql;
    QVariantList binds;
    bool exact = true;
};

// SQLite parses "a OR b OR c ..." into one tree level per term and refuses trees deeper than 1,000:
// halves in parentheses keep the depth logarithmic in the number of terms.
QString joinBalanced(const QStringList &parts, QLatin1String op, qsizetype from, qsizetype to)
{
    // Needs to > from, since an empty range would split into itself without end; the overload
    // below guards that. Five parts a to e split at 2 and then at 3, giving ((a OR b) OR (c OR (d
    // OR e))), with the parts still in their original order, which the callers' binds depend on.
    if (to - from == 1)
        return parts[from];
    const qsizetype mid = from + (to - from) / 2;
    return QLatin1Char('(') + joinBalanced(parts, op, from, mid) + op + joinBalanced(parts, op, mid, to) + QLatin1Char(')');
}

// A single part comes back bare and an empty list gives an empty string, so callers add the outer
// parentheses and handle the empty case themselves.
QString joinBalanced(const QStringList &parts, QLatin1String op)
{
    return parts.isEmpty() ? QString() : joinBalanced(parts, op, 0, parts.size());
}

// "key == value" with a plain key path and one (non-list) constant.
bool isPlainEquality(const Predicate &p)
{
    if (p.kind() != Predicate::Kind::Comparison || p.op() != Op::Equal || p.modifier() != Modifier::Direct)
        return false;
    const Expression l = p.left(), r = p.right();
    QVariantList list;
    // A list constant is refused because merging would nest it inside the IN list, where it would
    // no longer be compared as a whole. A nil constant passes; inList() turns it into an IS NULL
    // test.
    return l.kind() == ExprKind::KeyPath && !l.hasOperand() && r.kind() == ExprKind::Constant
        && !detail::toList(r.constantValue(), &list);
}

// "(a AND b) OR (a AND c)" as "a AND (b OR c)": the planner can use a condition every branch shares
// (a date range under an all-day switch) for an index search, which it does not find inside the OR.
std::optional<Predicate> factorCommonConjuncts(const QList<Predicate> &branches)
{
    // Gives nullopt when there is nothing to factor: fewer than two branches, a branch that is not
    // an AND, or no conjunct found in all of them.
    if (branches.size() < 2)
        return std::nullopt;
    for (const Predicate &b : branches)
        if (b.kind() != Predicate::Kind::And)
            return std::nullopt;
    QList<Predicate> common;
    // Searching the first branch is enough, because a shared conjunct must occur there too. The
    // check against common keeps a conjunct that the branch repeats from being added twice.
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
        // own left, so whatever the others add cannot change the result.
        if (own.isEmpty())
            return Predicate::andOf(common);   // that branch is the common part alone: it decides
        rest.append(own.size() == 1 ? own.first() : Predicate::andOf(own));
    }
    // The shared conjuncts come first and the OR of the remainders last. translate() takes the
    // result from the top, so the new OR can itself be factored or have its equalities merged.
    common.append(Predicate::orOf(rest));
    return Predicate::andOf(common);
}

// The terms of an OR with the equalities on one key path (and options) merged into one IN list:
// one bound list in place of a term and a parameter each. "k IN {a, b}" means "k == a OR k == b".
QList<Predicate> mergeEqualities(const QList<Predicate> &terms)
{
    // "k == 1 OR x > 2 OR k == 3" becomes "k IN {1, 3} OR x > 2": the merged term takes the place
    // of the first equality on its key path.
    QList<Predicate> out;
    // Runs parallel to out, so a term that is not a plain equality needs an empty entry to keep
    // the indexes aligned.
    QList<QVariantList> values;   // per term of out: the merged constants
    // Maps key path and options to the index in out of the first such term. The options belong to
    // the key because k ==[c] "a" and k == "b" compare differently and cannot share one IN.
    QHash<QPair<QString, int>, qsizetype> firstOf;
    for (const Predicate &t : terms) {
        if (!isPlainEquality(t)) {
            out.append(t);
            values.append(QVariantList());
            continue;
        }
        const QPair<QString, int> key(t.left().keyPath(), t.options());
        if (auto it = firstOf.constFind(key); it != firstOf.constEnd()) {
            values[it.value()].append(t.right().constantValue());
            continue;
        }
        firstOf.insert(key, out.size());
        out.append(t);
        values.append(QVariantList{t.right().constantValue()});
    }
    // Terms with one collected value stay the equality they were; from two values on the term is
    // rebuilt as an IN with the same left side and options.
    for (qsizetype i = 0; i < out.size(); ++i)
        if (values[i].size() > 1)
            out[i] = Predicate::comparison(out[i].left(), Op::In, Expression::constant(values[i]), Modifier::Direct,
                                           out[i].options());
    return out;
}

// The FROM clause of one query level: its LEFT JOINs, shared by all aliases of that level.
struct JoinScope {
    // Order matters: a join's ON condition names the alias it starts from, which was added before
    // it.
    QStringList joins;
    QHash<QString, QString> toOne; // "<alias>.<key>" -> alias of the joined row
};

// One row of a query level as key paths see it. joins is not owned: it points to the translator's
// root scope or to the scope held by a Collection, so a row reached inside a subquery must not
// outlive the last copy of its Collection.
struct RowRef {
    QString alias;
    QString entity;
    bool nullable = false; // reached through a LEFT JOIN
    JoinScope *joins = nullptr;
};

// A to-many step being built into a correlated subquery. Copies share one scope through the
// shared_ptr, so a join added while the subquery's condition is translated shows up in whichever
// copy is rendered later by collectionSql().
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

// One side of a comparison after resolution. The kind starts as Error, so a function that records
// a failure can return its untouched Operand. Inexact is different: nothing is wrong, but the
// value can only be read in memory.
struct Operand {
    enum Kind { Sql, Const, Coll, Inexact, Error } kind = Error;
    Frag frag;
    QVariant value;
    QString objectEntity; // Sql: the value is the primary key of an object of this entity
    bool column = false;  // Sql: a stored attribute column (type guards apply)
    SqlProperty::Affinity affinity = SqlProperty::Affinity::Unknown; // column: its affinity
    Collection coll;
};

// What a SUBQUERY variable stands for: a row whose key paths can be followed, or just a value in
// valueSql, with objectEntity set when that value is the key of an object.
struct VarBinding {
    bool isRow = false;
    RowRef row;
    QString valueSql;
    QString objectEntity;
};

QString col(const QString &alias, const QString &column) { return alias + QLatin1Char('.') + quoteSqlIdentifier(column); }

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

// Needs a finite number, since JSON has no NaN or infinity. The appended ".0" keeps a whole number
// real when json_each() reads it: 2.0 prints as "2" and leaves here as "2.0", while 1e+20 already
// has an exponent and stays.
QString jsonReal(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

} // namespace

// State of one translation. The entries of where are joined with AND, and binds holds their values
// in the same order. The first error sticks and ends the work, and the term budget is spent across
// all predicates added, not renewed for each one.
struct SqlTranslator::Impl {
    // Held by reference: the schema must outlive the translator.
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

    Impl(const SqlSchema &s) : schema(s) {}

    // Numbers run on across all query levels, so a subquery's aliases never hide those of the
    // outer query its correlation refers to.
    QString newAlias() { return QStringLiteral("t%1").arg(++aliasCounter); }

    bool fail(int code, const QString &what)
    {
        // Keeps the first error; later ones are often just its consequences.
        if (error.isNull())
            error = km::Error::make(kPredicateErrorDomain, code, what);
        return false;
    }

    // Records UnknownEntity when the lookup fails, so callers can return empty-handed and let the
    // error check further up end the translation.
    std::optional<SqlEntity> entityOf(const QString &name)
    {
        auto e = schema.entity(name);
        if (!e)
            fail(UnknownEntity, QStringLiteral("no entity named %1").arg(name));
        return e;
    }

    RowRef rootRow() { return RowRef{SqlTranslator::rootAlias(), root.name, false, &rootJoins}; }

    // LEFT JOIN of a to-one step (once per row and key).
    std::optional<RowRef> joinToOne(const RowRef &from, const QString &key, const SqlProperty &prop)
    {
        // Reuses the join when the same key was already followed from the same row: owner.name and
        // owner.address.city share one join for owner. The join is on the destination's primary
        // key, so it adds no extra rows, and being a LEFT JOIN it keeps rows without a related
        // object, whose columns then read NULL.
        auto dest = entityOf(prop.destinationEntity);
        if (!dest)
            return std::nullopt;
        const QString k = from.alias + QLatin1Char('.') + key;
        QString alias = from.joins->toOne.value(k);
        if (alias.isEmpty()) {
            alias = newAlias();
            from.joins->joins << QStringLiteral("LEFT JOIN %1 AS %2 ON %3 = %4")
                                     .arg(quoteSqlIdentifier(dest->table), alias, col(alias, dest->primaryKeyColumn),
                                          col(from.alias, prop.column));
            from.joins->toOne.insert(k, alias);
        }
        // Marked nullable because the joined row may be absent; countOf() needs to know this for a
        // to-many step that starts here.
        return RowRef{alias, dest->name, true, from.joins};
    }

    QString pkOf(const RowRef &r)
    {
        // Asks the schema directly rather than through entityOf(), so no error is recorded here;
        // without an entity the column name falls back to _pk.
        auto e = schema.entity(r.entity);
        return col(r.alias, e ? e->primaryKeyColumn : QStringLiteral("_pk"));
    }

    // " AND +<alias>._ent IN (...)": only rows of the entity that holds the key of a to-many through a
    // foreign key (as loading the relationship does). Kept off the entity-column index ("+"): without
    // statistics the planner takes it over the key's index and walks every row of the entity per
    // outer row.
    QString keyHolderRestriction(const QString &alias, const SqlProperty &prop)
    {
        if (prop.foreignKeyEntity.isEmpty())
            return QString();
        auto holder = entityOf(prop.foreignKeyEntity);
        if (!holder)
            return QString();
        // Rows of subentities can hold the key as well, so their numbers join the holder's own.
        // The numbers are written into the text and add no binds.
        QStringList nums{QString::number(holder->entityNumber)};
        for (int n : holder->subEntityNumbers)
            nums << QString::number(n);
        return QStringLiteral(" AND +%1 IN (%2)").arg(col(alias, holder->entityColumn), nums.join(QLatin1String(", ")));
    }

    // Opens a subquery over a to-many step of `from`.
    std::optional<Collection> openToMany(const RowRef &from, const SqlProperty &prop)
    {
        // Builds the subquery's FROM and the condition tying it to the outer row. With a foreign
        // key, the destination rows carry the outer row's key themselves. With a join table, the
        // subquery runs over the link rows and joins the destination to them. Neither shape
        // contains a ? mark.
        auto dest = entityOf(prop.destinationEntity);
        if (!dest)
            return std::nullopt;
        Collection c;
        // A scope of its own: joins made from the elements belong to this subquery's FROM and not
        // to the outer query's.
        c.scope = std::make_shared<JoinScope>();
        const QString d = newAlias();
        if (prop.kind == SqlProperty::Kind::ToManyForeignKey) {
            c.from = QStringLiteral("%1 AS %2").arg(quoteSqlIdentifier(dest->table), d);
            c.correlation = QStringLiteral("unlikely(%1 = %2)").arg(col(d, prop.foreignKeyColumn), pkOf(from))
                + keyHolderRestriction(d, prop);
        } else {
            const QString j = newAlias();
            c.from = QStringLiteral("%1 AS %2 JOIN %3 AS %4 ON %5 = %6")
                         .arg(quoteSqlIdentifier(prop.joinTable), j, quoteSqlIdentifier(dest->table), d,
                              col(d, dest->primaryKeyColumn), col(j, prop.joinDestinationColumn));
            c.correlation = QStringLiteral("unlikely(%1 = %2)").arg(col(j, prop.joinSourceColumn), pkOf(from));
        }
        // The element rows themselves are not nullable, but the outer row may be a missing one.
        // That is remembered apart, with the key column that reveals it.
        c.nullableOuter = from.nullable;
        c.outerKey = pkOf(from);
        c.elementRow = RowRef{d, dest->name, false, c.scope.get()};
        c.elementEntity = dest->name;
        c.element = col(d, dest->primaryKeyColumn);
        return c;
    }

    // A further to-many step inside a subquery (elements flatten).
    bool chainToMany(Collection &c, const RowRef &from, const SqlProperty &prop)
    {
        // Adds the next step as inner joins in the same scope, so elements without further
        // elements drop out. An object reached through two elements appears twice and is counted
        // twice. The correlation and the outer key stay those of the first step, while the element
        // fields move on to the new rows.
        auto dest = entityOf(prop.destinationEntity);
        if (!dest)
            return false;
        const QString d = newAlias();
        if (prop.kind == SqlProperty::Kind::ToManyForeignKey) {
            c.scope->joins << QStringLiteral("JOIN %1 AS %2 ON %3 = %4%5")
                                  .arg(quoteSqlIdentifier(dest->table), d, col(d, prop.foreignKeyColumn), pkOf(from),
                                       keyHolderRestriction(d, prop));
        } else {
            const QString j = newAlias();
            c.scope->joins << QStringLiteral("JOIN %1 AS %2 ON %3 = %4 JOIN %5 AS %6 ON %7 = %8")
                                  .arg(quoteSqlIdentifier(prop.joinTable), j, col(j, prop.joinSourceColumn), pkOf(from),
                                       quoteSqlIdentifier(dest->table), d, col(d, dest->primaryKeyColumn),
                                       col(j, prop.joinDestinationColumn));
        }
        c.elementRow = RowRef{d, dest->name, false, c.scope.get()};
        c.elementEntity = dest->name;
        c.element = col(d, dest->primaryKeyColumn);
        return true;
    }

    // Renders the subquery. Call it after the condition has been translated, because that can
    // still add joins to the scope. Only cond can contain ? marks, so its binds are the binds of
    // the whole text.
    QString collectionSql(const Collection &c, const QString &select, const QString &cond)
    {
        QString s = QStringLiteral("SELECT %1 FROM %2").arg(select, c.from);
        if (!c.scope->joins.isEmpty())
            s += QLatin1Char(' ') + c.scope->joins.join(QLatin1Char(' '));
        s += QStringLiteral(" WHERE ") + c.correlation;
        // The correlation's key is the only plan, whatever the statistics say: unlikely() marks it
        // selective (a key mostly NULL reads as one huge group), unary plus keeps the condition off
        // the indexes.
        if (!cond.isEmpty())
            s += QStringLiteral(" AND +(") + cond + QLatin1Char(')');
        return s;
    }

    // The count as a scalar subquery, limited to the elements that meet cond when there is one.
    Operand countOf(const Collection &c, const Frag &cond = {})
    {
        Operand o;
        o.kind = Operand::Sql;
        QString q = QLatin1Char('(') + collectionSql(c, QStringLiteral("COUNT(*)"), cond.sql) + QLatin1Char(')');
        // COUNT(*) over a missing outer row would give 0, as if the row existed with an empty
        // relationship. The CASE gives NULL instead, so "project.tasks.@count == 0" does not hold
        // for a row without a project.
        if (c.nullableOuter)
            q = QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE %2 END)").arg(c.outerKey, q);
        o.frag = Frag{q, cond.binds, true};
        return o;
    }

    // Walks a key path from a row.
    Operand resolvePath(const RowRef &start, const QStringList &segs)
    {
        // row is where the walk stands; coll is set once a to-many step was crossed, and from then
        // on the result is a collection. For "project.tasks.title", project adds a LEFT JOIN,
        // tasks opens a subquery, and title becomes the subquery's element. Returning o untouched
        // signals an error already recorded.
        Operand o;
        RowRef row = start;
        std::optional<Collection> coll;
        for (qsizetype i = 0; i < segs.size(); ++i) {
            const QString &key = segs[i];
            const bool last = i + 1 == segs.size();
            if (key == QLatin1String("@count")) {
                // A count needs a to-many step before it and nothing after it; anything else is an
                // error and not left to memory.
                if (!last || !coll) {
                    fail(UnsupportedKeyPath, QStringLiteral("@count must end a key path through a to-many relationship"));
                    return o;
                }
                return countOf(*coll);
            }
            // Other collection operators are evaluated in memory.
            if (key.startsWith(QLatin1Char('@'))) {
                o.kind = Operand::Inexact;
                return o;
            }
            // A key the schema does not know is an error, unlike a known key that is not stored,
            // which merely makes the comparison inexact.
            auto prop = schema.property(row.entity, key);
            if (!prop) {
                fail(UnknownKey, QStringLiteral("entity %1 has no key %2").arg(row.entity, key));
                return o;
            }
            switch (prop->kind) {
            case SqlProperty::Kind::NotStored:
                o.kind = Operand::Inexact;
                return o;
            case SqlProperty::Kind::Attribute:
                if (!last) {
                    // Keys of attribute values (dictionaries, ...) are read in memory.
                    o.kind = Operand::Inexact;
                    return o;
                }
                // Past a to-many step the attribute is what each element yields. Clearing
                // elementEntity marks the elements as plain values, which makes overElements()
                // apply the column's type guards to them.
                if (coll) {
                    coll->element = col(row.alias, prop->column);
                    coll->elementEntity.clear();
                    coll->elementAffinity = prop->affinity;
                    o.kind = Operand::Coll;
                    o.coll = *coll;
                    return o;
                }
                o.kind = Operand::Sql;
                o.column = true;
                o.affinity = prop->affinity;
                o.frag.sql = col(row.alias, prop->column);
                return o;
            case SqlProperty::Kind::ToOne: {
                if (last) {
                    // The element is the key column of the row itself, while elementRow is the
                    // joined destination. As the two differ, subqueryCount() binds its variable to
                    // the value and not to a row.
                    if (coll) {
                        coll->element = col(row.alias, prop->column);
                        coll->elementEntity = prop->destinationEntity;
                        auto dest = joinToOne(row, key, *prop);
                        if (!dest)
                            return o;
                        coll->elementRow = *dest;
                        o.kind = Operand::Coll;
                        o.coll = *coll;
                        return o;
                    }
                    // A path ending in a to-one step needs no join: the key column already holds
                    // the destination's primary key, which is what objects are compared by.
                    o.kind = Operand::Sql;
                    o.objectEntity = prop->destinationEntity;
                    o.frag.sql = col(row.alias, prop->column);
                    return o;
                }
                auto dest = joinToOne(row, key, *prop);
                if (!dest)
                    return o;
                row = *dest;
                break;
            }
            case SqlProperty::Kind::ToManyForeignKey:
            case SqlProperty::Kind::ToManyJoinTable:
                // The first to-many step opens the subquery; further ones are flattened into it.
                if (!coll) {
                    coll = openToMany(row, *prop);
                    if (!coll)
                        return o;
                } else if (!chainToMany(*coll, row, *prop)) {
                    return o;
                }
                row = coll->elementRow;
                if (last) {
                    o.kind = Operand::Coll;
                    o.coll = *coll;
                    return o;
                }
                break;
            }
        }
        // Empty path.
        fail(UnsupportedKeyPath, QStringLiteral("empty key path"));
        return o;
    }

    // The row as a value: its primary key, tagged with its entity so that constants compared with
    // it are converted to keys.
    Operand rowOperand(const RowRef &r)
    {
        Operand o;
        o.kind = Operand::Sql;
        o.objectEntity = r.entity;
        o.frag.sql = pkOf(r);
        return o;
    }

    // Constant value of an expression that reads no row, if it is one.
    std::optional<QVariant> constantOf(const Expression &e)
    {
        // nullopt means the expression depends on a row or on a bound variable; a valid optional
        // holding an invalid QVariant means the constant nil. Callers must keep the two apart.
        switch (e.kind()) {
        case ExprKind::Constant:
            return e.constantValue();
        case ExprKind::Aggregate: {
            QVariantList l;
            // A list is constant only if each of its elements is: {1, $x} with $x bound is not.
            for (const Expression &x : e.collection()) {
                auto v = constantOf(x);
                if (!v)
                    return std::nullopt;
                l << *v;
            }
            return QVariant(l);
        }
        case ExprKind::Variable:
            if (!vars.contains(e.variableName()))
                return QVariant(); // unbound: nil, as in memory
            return std::nullopt;
        case ExprKind::Function: {
            // With constant arguments the function is evaluated here, once for the whole query.
            // One without arguments passes the loop and is evaluated here too.
            for (const Expression &x : e.arguments())
                if (!constantOf(x))
                    return std::nullopt;
            return evaluateExpression(e, QVariant());
        }
        default:
            return std::nullopt;
        }
    }

    // Constants are tried first, so the cases below only see expressions that depend on a row or a
    // bound variable.
    Operand operand(const Expression &e)
    {
        if (auto c = constantOf(e)) {
            Operand o;
            o.kind = Operand::Const;
            o.value = *c;
            return o;
        }
        switch (e.kind()) {
        case ExprKind::Self:
            return rowOperand(rootRow());
        case ExprKind::Variable: {
            // The variable is certainly bound here: an unbound one was already taken as the
            // constant nil above. The lookup therefore does not insert an entry.
            const VarBinding &b = vars[e.variableName()];
            if (b.isRow)
                return rowOperand(b.row);
            Operand o;
            o.kind = Operand::Sql;
            o.frag.sql = b.valueSql;
            o.objectEntity = b.objectEntity;
            return o;
        }
        case ExprKind::KeyPath: {
            if (e.keyPath().isEmpty()) {
                fail(UnsupportedKeyPath, QStringLiteral("empty key path"));
                return Operand();
            }
            const QStringList segs = e.keyPath().split(QLatin1Char('.'));
            // A path without an operand starts at the root row even inside a subquery's condition;
            // the elements are reached through the variable alone.
            if (!e.hasOperand())
                return resolvePath(rootRow(), segs);
            const Expression base = e.operand();
            if (base.kind() == ExprKind::Variable && vars.contains(base.variableName())) {
                const VarBinding b = vars[base.variableName()];
                // A variable bound to a plain value has no row to walk from, so a path on it is
                // read in memory.
                if (b.isRow)
                    return resolvePath(b.row, segs);
                Operand o;
                o.kind = Operand::Inexact;
                return o;
            }
            // Of the paths on a subquery, only its count has an SQL form here.
            if (base.kind() == ExprKind::Subquery && segs == QStringList{QStringLiteral("@count")})
                return subqueryCount(base);
            Operand o;
            o.kind = Operand::Inexact;
            return o;
        }
        default: {
            Operand o;
            o.kind = Operand::Inexact;
            return o;
        }
        }
    }

    // Translates SUBQUERY(collection, $x, condition).@count: binds the variable to the element,
    // translates the condition with it, and counts the elements that meet it.
    Operand subqueryCount(const Expression &sq)
    {
        Operand coll = operand(sq.subqueryCollection());
        if (coll.kind != Operand::Coll) {
            Operand o;
            o.kind = coll.kind == Operand::Error ? Operand::Error : Operand::Inexact;
            return o;
        }
        const QString var = sq.subqueryVariable();
        // A nested subquery may use the same variable name. The outer binding is put back
        // afterwards, so the rest of the outer condition sees its own element again.
        const bool hadVar = vars.contains(var);
        const VarBinding saved = vars.value(var);
        VarBinding b;
        // The elements are rows when the element is the primary key of elementRow, as for "tasks".
        // For "tasks.title" or "tasks.project" it is another column, and the variable stands for
        // that value.
        if (!coll.coll.elementEntity.isEmpty() && coll.coll.element == pkOf(coll.coll.elementRow)) {
            b.isRow = true;
            b.row = coll.coll.elementRow;
        } else {
            b.valueSql = coll.coll.element;
            b.objectEntity = coll.coll.elementEntity;
        }
        vars.insert(var, b);
        // Must run before countOf(): paths on the variable add their joins to the collection's
        // scope, which countOf() renders.
        Frag cond = translate(sq.subqueryPredicate(), true);
        if (hadVar)
            vars.insert(var, saved);
        else
            vars.remove(var);
        if (!error.isNull())
            return Operand();
        // A condition that lets extra elements through is no use inside a count: 5 instead of 3
        // would make "== 3" false and lose a row that belongs in the result. So the whole count
        // becomes inexact.
        if (!cond.exact) {
            Operand o;
            o.kind = Operand::Inexact;
            return o;
        }
        return countOf(coll.coll, cond);
    }

    // ---- comparisons of two scalar operands

    static bool isNaN(const Operand &o)
    {
        // Covers dates as well, since a date is bound as its seconds and those can be NaN too.
        if (o.kind != Operand::Const)
            return false;
        const ValueClass c = detail::classify(o.value);
        if (c == ValueClass::Real)
            return std::isnan(o.value.toDouble());
        return c == ValueClass::Date && std::isnan(o.value.value<km::Date>().seconds());
    }
    static Frag constFrag(bool v) { return Frag{v ? QStringLiteral("1") : QStringLiteral("0"), {}, true}; }
    // Carries no SQL: callers must test exact before they use the text.
    static Frag inexact() { Frag f; f.exact = false; return f; }

    // A constant as bound SQL, for a comparison with `other`. nullopt: cannot be bound.
    std::optional<Frag> bindConst(const QVariant &v, const Operand &other)
    {
        // Compared with an object, a constant has to be turned into a primary key first. nil stays
        // NULL, a value that is no object gives nullopt, and an object without a key becomes
        // kNoRow, so == fails and != holds.
        const ValueClass c = detail::classify(v);
        if (!other.objectEntity.isEmpty()) {
            if (c == ValueClass::Nil)
                return Frag{QStringLiteral("NULL"), {}, true};
            const ObjectKey k = schema.objectKey(v, other.objectEntity);
            if (k.kind == ObjectKey::Kind::NotAnObject)
                return std::nullopt;
            return Frag{QStringLiteral("?"), {QVariant(k.kind == ObjectKey::Kind::Key ? k.primaryKey : kNoRow)}, true};
        }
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
        // Classes without a single SQL value, such as lists; bindConstantSide() decides what that
        // means for the comparison.
        default:
            return std::nullopt;
        }
    }

    // IN against a constant list.
    // Objects against a key column: their primary keys as one JSON list ("= ?" for one).
    Frag keyList(const Operand &l, const QVariantList &list)
    {
        // Values without a key for this entity are dropped, since no row can hold them. For keys 7
        // and 9 plus a nil, the result is "(c IN (SELECT value FROM json_each(?)) OR c IS NULL)"
        // with "[7,9]" bound.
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
        // With no key left the condition is the constant 0, though a nil in the list can still
        // widen it below.
        if (keys == 0) {
            f.sql = QStringLiteral("0");
        } else if (keys == 1) {
            f.sql = QStringLiteral("%1 = ?").arg(l.frag.sql);
            f.binds << l.frag.binds << QVariant(pks.first());
        } else {
            f.sql = QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(l.frag.sql);
            f.binds << l.frag.binds << QVariant(jsonIntegerList(pks));
        }
        // The left side now stands in the text twice, so its binds are appended a second time.
        if (hasNil) {
            f.sql = QStringLiteral("(%1 OR %2 IS NULL)").arg(f.sql, l.frag.sql);
            f.binds << l.frag.binds;
        }
        return f;
    }

    // Two booleans or integers as the integers a JSON list of them holds.
    static std::optional<std::pair<qint64, qint64>> integerPair(const QVariantList &vals)
    {
        // Gives {true, false} as 1 and 0. An unsigned value above LLONG_MAX does not fit an SQLite
        // integer, so such a pair takes the general route through JSON.
        if (vals.size() != 2)
            return std::nullopt;
        qint64 v[2];
        for (int i = 0; i < 2; ++i) {
            const ValueClass c = detail::classify(vals[i]);
            if (c == ValueClass::Bool)
                v[i] = vals[i].toBool() ? 1 : 0;
            else if (c == ValueClass::Integer && !(vals[i].typeId() == QMetaType::ULongLong && vals[i].toULongLong() > qulonglong(LLONG_MAX)))
                v[i] = vals[i].toLongLong();
            else
                return std::nullopt;
        }
        return std::pair{v[0], v[1]};
    }

    // Builds "l IN list" in three stages: the values are converted, then tested with folding or as
    // plain membership, and nil is added at the end as a test of its own.
    Frag inList(const Operand &l, const QVariantList &list, int options)
    {
        // Without folding options an object side needs only the key comparison. With them the keys
        // go through the conversion below and on to km_cmp_text.
        if (!l.objectEntity.isEmpty() && !(options & (CaseInsensitive | DiacriticInsensitive)))
            return keyList(l, list);
        // items holds the JSON form and plain the value for single binding. The two must grow
        // together, index by index, because the split by class below picks from both with one
        // index.
        QStringList items;
        QVariantList plain;
        bool hasNil = false, hasNul = false;
        for (const QVariant &v : list) {
            const ValueClass c = detail::classify(v);
            if (c == ValueClass::Nil) {
                // nil goes into neither list: in SQL, x IN (NULL) is NULL and not true, even for a
                // NULL x.
                hasNil = true;
                continue;
            }
            if (!l.objectEntity.isEmpty()) {
                const ObjectKey k = schema.objectKey(v, l.objectEntity);
                if (k.kind == ObjectKey::Kind::Key) {
                    items << QString::number(k.primaryKey);
                    plain << QVariant(k.primaryKey);
                }
                continue;
            }
            switch (c) {
            case ValueClass::Bool:
                items << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                plain << v;
                break;
            case ValueClass::Integer:
                // Above LLONG_MAX the value exceeds SQLite's signed 64-bit integer, so it is
                // written as a real.
                if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > qulonglong(LLONG_MAX))
                    items << jsonReal(double(v.toULongLong()));
                else
                    items << QString::number(v.toLongLong());
                plain << v;
                break;
            case ValueClass::Real:
            case ValueClass::Date: {
                const double d = c == ValueClass::Date ? v.value<km::Date>().seconds() : v.toDouble();
                // NaN and infinity cannot be written in JSON, so the whole list is left to memory.
                if (!std::isfinite(d))
                    return inexact();
                items << jsonReal(d);
                plain << v;
                break;
            }
            case ValueClass::String:
            case ValueClass::Url: {
                const QString s = c == ValueClass::Url ? v.toUrl().toString(QUrl::FullyEncoded) : v.toString();
                hasNul |= s.contains(QChar(0));
                items << jsonString(s);
                plain << v;
                break;
            }
            case ValueClass::Object:
                break; // never equal to an attribute value
            // Bytes, for one, end up here: they have no JSON form.
            default:
                return inexact();
            }
        }
        Frag f;
        const bool folded = options & (CaseInsensitive | DiacriticInsensitive);
        // Folding hands both sides to km_cmp_text. The 4 in the SQL is an operator number of
        // Predicate.h and has to follow any renumbering there.
        if (folded) {
            // km_cmp_text compares by value class itself.
            if (hasNul) {
                // json_each() cuts text at NUL: bind each value on its own.
                if (plain.size() > kMaxPlaceholders)
                    return inexact();
                QStringList ors;
                for (int i = 0; i < plain.size(); ++i)
                    ors << QStringLiteral("km_cmp_text(%1, ?, 4, %2)").arg(l.frag.sql).arg(options);
                f.sql = ors.isEmpty() ? QStringLiteral("0") : QLatin1Char('(') + joinBalanced(ors, QLatin1String(" OR ")) + QLatin1Char(')');
                // Each OR term names the left side first and its value second, so the binds
                // alternate in the same way.
                for (const QVariant &v : plain) {
                    f.binds << l.frag.binds;
                    f.binds << v;
                }
            } else {
                f.sql = QStringLiteral("EXISTS (SELECT 1 FROM json_each(?) WHERE km_cmp_text(%1, value, 4, %2))")
                            .arg(l.frag.sql)
                            .arg(options);
                // Here the list is bound first, because json_each(?) stands before the left side
                // in the text.
                f.binds << QVariant(QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']'));
                f.binds << l.frag.binds;
            }
        } else {
            // Plain membership. A stored column's affinity would turn '1' into 1 (and 1 into '1') before
            // comparing, so against a column text and numbers are tested apart, each with a type guard.
            auto member = [&](const QStringList &its, const QVariantList &vals, bool nul) -> std::optional<Frag> {
                // Picks the cheapest form that keeps the values intact. One value gives "c = ?",
                // two integers "c IN (?, ?)", and other lists one bound JSON text. Only text
                // containing NUL needs a parameter per value, and nullopt reports that there are
                // too many of them.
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
                    m.sql = QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(l.frag.sql);
                    m.binds = l.frag.binds;
                    m.binds << QVariant(QLatin1Char('[') + its.join(QLatin1Char(',')) + QLatin1Char(']'));
                }
                return m;
            };
            // The value of an expression carries no column affinity, so nothing would be converted
            // and text and numbers can be tested together.
            if (!l.column) {
                auto m = member(items, plain, hasNul);
                if (!m)
                    return inexact();
                f = *m;
            } else {
                QStringList textItems, numberItems;
                QVariantList textValues, numberValues;
                // {1, "1", 2} splits into the numbers [1, 2] and the text ["1"], each keeping its
                // values and JSON items in step.
                for (qsizetype i = 0; i < plain.size(); ++i) {
                    const ValueClass c = detail::classify(plain[i]);
                    const bool text = c == ValueClass::String || c == ValueClass::Url;
                    (text ? textItems : numberItems) << items[i];
                    (text ? textValues : numberValues) << plain[i];
                }
                QStringList parts;
                for (int k = 0; k < 2; ++k) {
                    const bool text = k == 1;
                    if ((text ? textValues : numberValues).isEmpty())
                        continue;
                    // Only strings and URLs can set hasNul, so the numbers keep the JSON form even
                    // when the list also holds text with a NUL.
                    auto m = member(text ? textItems : numberItems, text ? textValues : numberValues, text && hasNul);
                    if (!m)
                        return inexact();
                    // A column of the values' own affinity converts none of them, and stored values
                    // of another class equal none of them.
                    if (l.affinity == (text ? SqlProperty::Affinity::Text : SqlProperty::Affinity::Numeric)) {
                        parts << m->sql;
                        f.binds << m->binds;
                        continue;
                    }
                    // Example: in a numeric column the text '1' would be converted and match a
                    // stored 1; typeof(c) = 'text' turns that row away. The column occurs again in
                    // the guard, hence its binds follow those of the membership test.
                    parts << QStringLiteral("(%1 AND typeof(%2) %3)")
                                 .arg(m->sql, l.frag.sql, text ? QStringLiteral("= 'text'") : QStringLiteral("IN ('integer', 'real')"));
                    f.binds << m->binds << l.frag.binds;
                }
                f.sql = parts.isEmpty() ? QStringLiteral("0")
                                        : QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')');
            }
        }
        // Added outside the class tests, so a list of nothing but nil becomes "(0 OR c IS NULL)".
        if (hasNil) {
            f.sql = QStringLiteral("(%1 OR %2 IS NULL)").arg(f.sql, l.frag.sql);
            f.binds << l.frag.binds;
        }
        return f;
    }

    // The condition that keeps a comparison "column op constant" (column on the left) to stored
    // values of the constant's class, with the column's binds; empty when none is needed. A
    // constant of the class the column's affinity stores (numbers in a numeric column, text in a
    // text one) is compared as bound: the affinity converts neither it nor the stored values, and
    // values of other classes equal it never and order after it (numbers < text < blobs), so only
    // "greater" needs an upper bound, the least value of the next class. The bound stays off the
    // indexes ("+", which also drops the affinity: storage classes compare as stored): as the
    // range's end it would send a search past a bound the comparison's other side sets.
    Frag classGuard(const Operand &column, const Frag &columnFrag, const QVariant &constant, Op op)
    {
        const ValueClass c = detail::classify(constant);
        const bool number = detail::isNumberClass(c) || c == ValueClass::Date;
        const bool text = c == ValueClass::String || c == ValueClass::Url;
        if ((number && column.affinity == SqlProperty::Affinity::Numeric) || (text && column.affinity == SqlProperty::Affinity::Text)) {
            // For "n > 5" in a numeric column holding the stray text 'abc', SQLite finds 'abc' > 5
            // true because text orders after numbers. The added "+n < ''" is false for it, as ''
            // is the least text. x'' does the same for text against blobs.
            if (op != Op::Greater && op != Op::GreaterEq)
                return Frag{};
            return Frag{QStringLiteral("+%1 < %2").arg(columnFrag.sql, number ? QStringLiteral("''") : QStringLiteral("x''")),
                        columnFrag.binds, true};
        }
        // Here the column's affinity is another one or unknown, so conversion or a mixed order is
        // possible and the stored class is tested outright.
        const QString g = typeGuard(constant);
        if (g.isEmpty())
            return Frag{};
        return Frag{QStringLiteral("typeof(%1) %2").arg(columnFrag.sql, g), columnFrag.binds, true};
    }

    // Used for the guard when the constant is on the left: "5 < n" bounds n from below, so
    // classGuard() must see Greater. The comparison itself keeps its sides. Operators other than
    // the four orderings come back unchanged.
    static Op mirrored(Op op)
    {
        switch (op) {
        case Op::Less: return Op::Greater;
        case Op::LessEq: return Op::GreaterEq;
        case Op::Greater: return Op::Less;
        case Op::GreaterEq: return Op::LessEq;
        default: return op;
        }
    }

    // An empty result means that no class test applies, as for nil.
    QString typeGuard(const QVariant &constant)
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

    Frag compareScalar(const Operand &l, Op op, const Operand &r, int options)
    {
        // Two constants need no SQL: the in-memory comparison gives the answer for all rows at
        // once.
        if (l.kind == Operand::Const && r.kind == Operand::Const)
            return constFrag(compareWithOperator(l.value, op, r.value, options));
        // Must come before the binding: a list constant cannot be bound as one value, and a NaN
        // bound by SQLite would turn into NULL.
        if (auto special = specialScalarForm(l, op, r, options))
            return *special;
        const bool objects = !l.objectEntity.isEmpty() || !r.objectEntity.isEmpty();
        ScalarSides s{l, r, l.frag, r.frag, false, false, objects};
        // Each side is bound with a view to the other, because a constant facing an object has to
        // become its primary key. A result here means the comparison is already settled.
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
            // An object is not text, so pattern and text operators are false for it. IN and
            // CONTAINS go to memory instead, as they may still mean membership.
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

    // The two sides of a scalar comparison, constants bound: their SQL, which is a nil constant,
    // and whether either side is a stored object.
    struct ScalarSides {
        // References to the caller's operands, so a ScalarSides must not outlive them. The
        // fragments are copies, since a constant side's SQL is filled in after construction.
        const Operand &l, &r;
        Frag lf, rf;
        bool lNil, rNil, objects;
    };

    // The forms a constant side decides before any binding: IN / CONTAINS over a constant list,
    // BETWEEN as two comparisons, custom selectors (in memory) and NaN (equal and ordered to
    // nothing; SQLite would bind it as NULL).
    std::optional<Frag> specialScalarForm(const Operand &l, Op op, const Operand &r, int options)
    {
        if (op == Op::In && r.kind == Operand::Const) {
            QVariantList list;
            if (detail::toList(r.value, &list))
                return inList(l, list, options);
            if (detail::classify(r.value) == ValueClass::Nil)
                return constFrag(false);
        }
        // "{1, 2} CONTAINS x" is "x IN {1, 2}" with the sides exchanged. If the left constant is
        // no list, CONTAINS remains a text operator.
        if (op == Op::Contains && l.kind == Operand::Const) {
            QVariantList list;
            if (detail::toList(l.value, &list))
                return inList(r, list, options);
        }
        // BETWEEN {1, 5} becomes "x >= 1 AND x <= 5", both ends included. Going through
        // compareScalar() gives each bound its own class guard and NaN check. Bounds that are not
        // two constants are left to memory.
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
        // Stands after IN and BETWEEN because those look at their list elements themselves. != is
        // the one operator that holds against NaN.
        if (isNaN(l) || isNaN(r))
            return constFrag(op == Op::NotEqual);
        return std::nullopt;
    }

    // Binds a constant side into *bound; a constant that cannot be bound gives the comparison's
    // result instead: an object side never equals a non-object, other values compare in memory.
    std::optional<Frag> bindConstantSide(const Operand &side, const Operand &other, Op op, bool objects, Frag *bound)
    {
        // nullopt means carry on, with *bound filled if the side was a constant.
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

    Frag compareEquality(const ScalarSides &s, Op op, int options, bool folded)
    {
        // Uses IS and IS NOT rather than = and <>, so a NULL gives 0 or 1 like other values: two
        // nil sides are equal, and nil != 5 is true.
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
        // Object keys ignore the folding options; other values are folded by km_cmp_text.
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
                // != negates the equality together with its guard. In a column without affinity,
                // the text '5' against the number 5 fails the class test, so == is 0 and != is 1.
                // Negating the equality alone would make the guard reject such rows for != too.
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

    Frag compareOrder(const ScalarSides &s, Op op, int options, bool folded)
    {
        const Operand &l = s.l, &r = s.r;
        const Frag &lf = s.lf, &rf = s.rf;
        // Which object comes first cannot be told from primary keys, so ordering objects is left
        // to memory; ordering against nil is simply false.
        if (s.objects)
            return inexact();
        if (s.lNil || s.rNil)
            return constFrag(false);
        if (folded)
            return textComparison(s, op, options);
        // Indexed by the operator's number: Less, LessEq, Greater and GreaterEq must have the
        // values 0 to 3 in this order.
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
        // classGuard() expects the column on the left, so the operator is mirrored when the
        // constant stands there.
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
    Frag textComparison(const ScalarSides &s, Op op, int options)
    {
        // The operator travels as its number, which the SQL function reads by the same enum.
        Frag f;
        f.sql = QStringLiteral("km_cmp_text(%1, %2, %3, %4)").arg(s.lf.sql, s.rf.sql).arg(int(op)).arg(options);
        f.binds = s.lf.binds + s.rf.binds;
        return f;
    }

    // A condition on each element of a collection: EXISTS for ANY, NOT EXISTS of the negation for ALL.
    Frag overElements(const Collection &c, bool all, const std::function<Frag(const Operand &)> &cond)
    {
        // The element is presented as an ordinary SQL operand, so conditions on it get the same
        // guards and key handling as those on a plain column. ANY is false and ALL true for an
        // empty collection, and likewise when the outer row is missing.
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
        // IFNULL counts an unknown result as a failure. For "ALL scores > 3" over 5 and NULL, the
        // NULL element gives NULL, then 0, then NOT 0, so an offending element exists and ALL is
        // false.
        if (all)
            f.sql = QStringLiteral("NOT EXISTS (%1)").arg(collectionSql(c, QStringLiteral("1"), QStringLiteral("NOT IFNULL(%1, 0)").arg(inner.sql)));
        else
            f.sql = QStringLiteral("EXISTS (%1)").arg(collectionSql(c, QStringLiteral("1"), inner.sql));
        f.binds = inner.binds;
        return f;
    }

    Frag comparison(const Predicate &p)
    {
        // Errors are checked after each side, before an Inexact is acted on, so an unknown key is
        // reported even if the other side could only be read in memory.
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
            // Both values are known, so the selector can be run now; with a row value it needs the
            // object in memory.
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
                // A constant under ANY or ALL is expanded into one comparison per element. nil
                // counts as an empty collection and a single value as a list of one.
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
                    // ALL needs a definite 0 for a NULL comparison. Under OR it may stay NULL,
                    // because NULL does not select a row and a surrounding NOT applies its own
                    // IFNULL.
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
            // "x IN items" asks whether some element equals x, and "items CONTAINS x" asks the
            // same with the sides exchanged. Both become an EXISTS with an equality, under which
            // nil finds a NULL element.
            if (op == Op::In && r.kind == Operand::Coll)
                return overElements(r.coll, false, [&](const Operand &el) { return compareScalar(l, Op::Equal, el, options); });
            if (op == Op::Contains && l.kind == Operand::Coll)
                return overElements(l.coll, false, [&](const Operand &el) { return compareScalar(el, Op::Equal, r, options); });
            return inexact();
        }
        return compareScalar(l, op, r, options);
    }

    // positive: not under an odd number of NOTs (an inexact leaf becomes TRUE there, FALSE below a NOT,
    // so the condition selects a superset).
    Frag translate(const Predicate &p, bool positive)
    {
        // Example of the superset rule: if y has no SQL form, "x AND y" becomes "(x AND 1)" and
        // "NOT y" becomes "(NOT IFNULL(0, 0))", which is 1. In both cases no matching row is lost,
        // and exact = false tells addPredicate() to check the rows again.
        switch (p.kind()) {
        case Predicate::Kind::None:
        case Predicate::Kind::True:
            return constFrag(true);
        case Predicate::Kind::False:
            return constFrag(false);
        case Predicate::Kind::And:
        case Predicate::Kind::Or: {
            const bool isAnd = p.kind() == Predicate::Kind::And;
            // Factoring comes before merging and restarts on the rewritten AND. Each round takes
            // the shared conjuncts out of the branches, so this comes to an end.
            if (!isAnd)
                if (auto factored = factorCommonConjuncts(p.subpredicates()))
                    return translate(*factored, positive);
            // Merging first also saves budget: 2,500 equalities on one key path count as a single
            // IN term below.
            const auto subs = isAnd ? p.subpredicates() : mergeEqualities(p.subpredicates());
            // An empty AND holds and an empty OR does not.
            if (subs.isEmpty())
                return constFrag(isAnd);
            // Tested before descending, so a group with more terms than the budget has left is
            // dropped whole: with 2,000 left, an OR of 2,500 unlike terms becomes one constant of
            // the proper polarity.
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
                // Appended in the order of the parts, which joinBalanced() preserves.
                f.binds << c.binds;
                f.exact &= c.exact;
            }
            f.sql = QLatin1Char('(') + joinBalanced(parts, isAnd ? QLatin1String(" AND ") : QLatin1String(" OR ")) + QLatin1Char(')');
            return f;
        }
        case Predicate::Kind::Not: {
            const auto subs = p.subpredicates();
            if (subs.isEmpty())
                return constFrag(false);
            Frag c = translate(subs.first(), !positive);
            if (!error.isNull())
                return Frag();
            // A comparison with a missing value counts as false, so its negation must be true.
            // Plain NOT NULL would be NULL and drop the row.
            c.sql = QStringLiteral("(NOT IFNULL(%1, 0))").arg(c.sql);
            return c;
        }
        case Predicate::Kind::Comparison: {
            // Counts each comparison against the budget, those inside subqueries included. Once it
            // is used up, the remaining ones are filtered in memory.
            Frag f = --sqlTermsLeft >= 0 ? comparison(p) : inexact();
            if (!error.isNull())
                return Frag();
            // The one place where an inexact comparison receives its SQL; whatever text it had is
            // discarded along with its binds.
            if (!f.exact)
                return Frag{positive ? QStringLiteral("1") : QStringLiteral("0"), {}, false};
            return f;
        }
        }
        return Frag();
    }
};

SqlTranslator::SqlTranslator(const SqlSchema &schema, const QString &entityName) : d(std::make_unique<Impl>(schema))
{
    // An unknown entity records the error and leaves rootOk false, which makes the methods below
    // refuse to work.
    if (auto e = d->entityOf(entityName)) {
        d->root = *e;
        d->rootOk = true;
    }
}

SqlTranslator::~SqlTranslator() = default;

// A default SqlEntity if the entity name was unknown, so look at error() first.
const SqlEntity &SqlTranslator::entity() const { return d->root; }

bool SqlTranslator::addPredicate(const Predicate &predicate)
{
    // May be called repeatedly: the conditions add up with AND. After an error it adds nothing
    // more and returns false. A null predicate is no restriction and succeeds.
    if (!d->rootOk || !d->error.isNull())
        return false;
    if (predicate.isNull())
        return true;
    Frag f = d->translate(predicate, true);
    if (!d->error.isNull())
        return false;
    d->where << f.sql;
    d->binds << f.binds;
    // Keeps the whole predicate and not just the part that failed to translate, since testing all
    // of it on the selected rows gives the right result.
    if (!f.exact)
        d->residuals << predicate;
    return true;
}

void SqlTranslator::restrictToEntity(bool includesSubentities)
{
    // Writes entity numbers straight into the text and so adds no binds; it can be called before
    // or after addPredicate(). Entity 3 with subentities 4 and 5 gives "IN (3, 4, 5)".
    if (!d->rootOk)
        return;
    const QString c = col(rootAlias(), d->root.entityColumn);
    if (!includesSubentities || d->root.subEntityNumbers.isEmpty()) {
        d->where << QStringLiteral("%1 = %2").arg(c).arg(d->root.entityNumber);
        return;
    }
    QStringList nums{QString::number(d->root.entityNumber)};
    for (int n : d->root.subEntityNumbers)
        nums << QString::number(n);
    d->where << QStringLiteral("%1 IN (%2)").arg(c, nums.join(QLatin1String(", ")));
}

std::optional<QString> SqlTranslator::columnForKeyPath(const QString &keyPath)
{
    // Can add LEFT JOINs to the root scope, so take fromClause() afterwards. A failure is stored
    // in error() and also blocks later addPredicate() calls.
    if (!d->rootOk)
        return std::nullopt;
    if (keyPath.isEmpty()) {
        d->fail(UnsupportedKeyPath, QStringLiteral("empty key path"));
        return std::nullopt;
    }
    if (keyPath.compare(QLatin1String("self"), Qt::CaseInsensitive) == 0)
        return d->pkOf(d->rootRow());
    Operand o = d->resolvePath(d->rootRow(), keyPath.split(QLatin1Char('.')));
    if (!d->error.isNull())
        return std::nullopt;
    // A count resolves to Sql as well, but its text starts with a parenthesis, whereas a column
    // starts with its alias. That is how the subquery is told apart and refused.
    if (o.kind != Operand::Sql || o.frag.sql.startsWith(QLatin1Char('('))) {
        d->fail(UnsupportedKeyPath, QStringLiteral("key path %1 is not a stored value reached through to-one steps").arg(keyPath));
        return std::nullopt;
    }
    return o.frag.sql;
}

std::optional<QString> SqlTranslator::sqlForExpression(const Expression &expression)
{
    // Accepts a plain key path or one of five aggregates over a key path of the root row, plus
    // count of self. Other expressions are reported as an error.
    if (expression.kind() == ExprKind::KeyPath && !expression.hasOperand())
        return columnForKeyPath(expression.keyPath());
    if (expression.kind() == ExprKind::Function && expression.arguments().size() == 1) {
        QString name = expression.functionName();
        // "sum:" and "sum" name the same function; the table below has the names without the
        // colon.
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
            if (fn == QLatin1String("COUNT") && arg.kind() == ExprKind::Self)
                return QStringLiteral("COUNT(*)");
            if (arg.kind() == ExprKind::KeyPath && !arg.hasOperand()) {
                auto c = columnForKeyPath(arg.keyPath());
                // columnForKeyPath() has recorded the reason already.
                if (!c)
                    return std::nullopt;
                return fn + QLatin1Char('(') + *c + QLatin1Char(')');
            }
        }
    }
    d->fail(UnsupportedKeyPath, QStringLiteral("expression %1 cannot be fetched").arg(expression.format()));
    return std::nullopt;
}

// Complete only when the predicates and columns have been translated, as each may add joins. It
// contains no ? marks, so the binds belong to the WHERE clause alone.
QString SqlTranslator::fromClause() const
{
    QString s = QStringLiteral("%1 AS %2").arg(quoteSqlIdentifier(d->root.table), rootAlias());
    if (!d->rootJoins.joins.isEmpty())
        s += QLatin1Char(' ') + d->rootJoins.joins.join(QLatin1Char(' '));
    return s;
}

QString SqlTranslator::whereClause() const
{
    // "1" lets a caller write WHERE in front without checking for conditions. The parts are joined
    // as they stand, so one with an OR at its top level must bring its own parentheses.
    if (d->where.isEmpty())
        return QStringLiteral("1");
    return d->where.join(QLatin1String(" AND "));
}

const QVariantList &SqlTranslator::binds() const { return d->binds; }
bool SqlTranslator::isExact() const { return d->residuals.isEmpty(); }
Predicate SqlTranslator::residual() const
{
    // A null predicate when the SQL is exact, otherwise what the fetched rows must still be tested
    // against in memory.
    if (d->residuals.isEmpty())
        return Predicate();
    return d->residuals.size() == 1 ? d->residuals.first() : Predicate::andOf(d->residuals);
}
const km::Error &SqlTranslator::error() const { return d->error; }

SqlTranslation translateToSql(const Predicate &predicate, const QString &entityName, const SqlSchema &schema,
                              bool includesSubentities)
{
    // The whole sequence for a single predicate. After an error the result carries only the error.
    // from is read last among the steps that matter, once the translation has added its joins.
    SqlTranslation out;
    SqlTranslator t(schema, entityName);
    if (t.addPredicate(predicate))
        t.restrictToEntity(includesSubentities);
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
