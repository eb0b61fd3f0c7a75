// SQL for key paths and operands: to-one steps as LEFT JOINs, to-many steps as correlated subqueries
// (collections), counts, variables and constants.
#include "platform/predicate/SqlTranslatorImpl.h"


namespace km::pred::translator {

// Only the first failure is kept, so the error names the root cause and not what followed from it.
// The result is false for callers that return bool; the others test error themselves.
bool Translator::fail(int code, const QString &what)
{
    if (error.isNull())
        error = km::Error::make(kPredicateErrorDomain, code, what);
    return false;
}

// On nullopt the error is already recorded, so callers just return.
std::optional<SqlEntity> Translator::entityOf(const QString &name)
{
    auto e = schema.entity(name);
    if (!e)
        fail(UnknownEntity, QStringLiteral("no entity named %1").arg(name));
    return e;
}

// LEFT JOIN of a to-one step (once per row and key).
std::optional<RowRef> Translator::joinToOne(const RowRef &from, const QString &key, const SqlProperty &prop)
{
    auto dest = entityOf(prop.destinationEntity);
    if (!dest)
        return std::nullopt;
    // The key is the source alias plus the relationship name, so "a.b" and "a.c" share the join
    // for "a", while the same name reached from another row gets its own.
    const QString k = from.alias + QLatin1Char('.') + key;
    QString alias = from.joins->toOne.value(k);
    if (alias.isEmpty()) {
        alias = newAlias();
        // Joins are appended in the order the path is walked, because an ON clause may refer only
        // to aliases introduced before it.
        from.joins->joins << QStringLiteral("LEFT JOIN %1 AS %2 ON %3 = %4")
                                 .arg(quoteSqlIdentifier(dest->table), alias, col(alias, dest->primaryKeyColumn),
                                      col(from.alias, prop.column));
        from.joins->toOne.insert(k, alias);
    }
    // The row is nullable because a LEFT JOIN yields NULL columns when the relationship is unset.
    // It keeps the scope of `from`, so further steps join inside the same FROM.
    return RowRef{alias, dest->name, true, from.joins};
}

// An object is represented in SQL by its primary key. This asks the schema directly and not
// through entityOf(), so a missing entity records no error and falls back to "_pk".
QString Translator::pkOf(const RowRef &r)
{
    auto e = schema.entity(r.entity);
    return col(r.alias, e ? e->primaryKeyColumn : QStringLiteral("_pk"));
}

// " AND +<alias>._ent IN (...)": only rows of the entity that holds the key of a to-many through a
// foreign key (as loading the relationship does). Kept off the entity-column index ("+"): without
// statistics the planner takes it over the key's index and walks every row of the entity per
// outer row.
QString Translator::keyHolderRestriction(const QString &alias, const SqlProperty &prop)
{
    if (prop.foreignKeyEntity.isEmpty())
        return QString();
    auto holder = entityOf(prop.foreignKeyEntity);
    if (!holder)
        return QString();
    // Rows of subentities can hold the key too: an entity numbered 3 with subentities 4 and 5
    // gives the list 3, 4, 5.
    QStringList nums{QString::number(holder->entityNumber)};
    for (int n : holder->subEntityNumbers)
        nums << QString::number(n);
    return QStringLiteral(" AND +%1 IN (%2)").arg(col(alias, holder->entityColumn), nums.join(QLatin1String(", ")));
}

// Opens a subquery over a to-many step of `from`.
std::optional<Collection> Translator::openToMany(const RowRef &from, const SqlProperty &prop)
{
    auto dest = entityOf(prop.destinationEntity);
    if (!dest)
        return std::nullopt;
    Collection c;
    // elementRow keeps a bare pointer to this scope. Copies of the Collection share ownership
    // through the shared_ptr, so the pointer stays valid as long as one copy lives.
    c.scope = std::make_shared<JoinScope>();
    const QString d = newAlias();
    // With a foreign key the destination row itself points back at the outer row, so one table is
    // enough. With a join table the link row is correlated, and the destination is joined to it.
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
    // If the outer row came through a LEFT JOIN it may not exist. countOf() then needs outerKey to
    // tell "no row" from "no elements".
    c.nullableOuter = from.nullable;
    c.outerKey = pkOf(from);
    // The element row is not nullable: it comes from the subquery's own FROM, so it exists
    // whenever the subquery yields a row.
    c.elementRow = RowRef{d, dest->name, false, c.scope.get()};
    c.elementEntity = dest->name;
    c.element = col(d, dest->primaryKeyColumn);
    return c;
}

// A further to-many step inside a subquery (elements flatten).
bool Translator::chainToMany(Collection &c, const RowRef &from, const SqlProperty &prop)
{
    auto dest = entityOf(prop.destinationEntity);
    if (!dest)
        return false;
    // These are inner joins, so a parent without elements drops out, and an element reached
    // through two parents counts twice. The FROM, the correlation and outerKey stay those of the
    // first to-many step, so the subquery remains tied to the outermost row.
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
    // From here on the collection stands for the new elements, and later steps start at this row.
    c.elementRow = RowRef{d, dest->name, false, c.scope.get()};
    c.elementEntity = dest->name;
    c.element = col(d, dest->primaryKeyColumn);
    return true;
}

// The scope's joins are read at this moment, so whatever adds to them must run first.
// subqueryCount() therefore translates its condition, which may join to-one steps of the element,
// before it calls countOf().
QString Translator::collectionSql(const Collection &c, const QString &select, const QString &cond)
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

// Builds two alternative forms of one subquery, a count and an EXISTS. Each contains the condition
// once, so cond.binds fits either form.
Operand Translator::countOf(const Collection &c, const Frag &cond)
{
    Operand o;
    o.kind = Operand::Sql;
    QString q = QLatin1Char('(') + collectionSql(c, QStringLiteral("COUNT(*)"), cond.sql) + QLatin1Char(')');
    // COUNT(*) gives 0 when the outer key is NULL, but a count through an unset to-one is nil. The
    // CASE keeps that NULL.
    if (c.nullableOuter)
        q = QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE %2 END)").arg(c.outerKey, q);
    o.frag = Frag{q, cond.binds, true};
    o.exists = QStringLiteral("EXISTS (") + collectionSql(c, QStringLiteral("1"), cond.sql) + QLatin1Char(')');
    // EXISTS yields 0 or 1 and never NULL, so the key travels alongside for whoever uses the short
    // form.
    if (c.nullableOuter)
        o.existsNullKey = c.outerKey;
    return o;
}

// Walks a key path from a row.
Operand Translator::resolvePath(const RowRef &start, const QStringList &segs)
{
    Operand o;
    // `row` is the current position and `coll` is set from the first to-many step on. With a
    // to-one "folder" and a to-many "items", "folder.items.@count" joins folder, opens a subquery
    // over items and ends in countOf(). After a failure the operand goes back with error set.
    RowRef row = start;
    std::optional<Collection> coll;
    for (qsizetype i = 0; i < segs.size(); ++i) {
        const QString &key = segs[i];
        const bool last = i + 1 == segs.size();
        // This test must precede the general one for "@", which would turn a misplaced @count into
        // an inexact operand instead of an error.
        if (key == QLatin1String("@count")) {
            if (!last || !coll) {
                fail(UnsupportedKeyPath, QStringLiteral("@count must end a key path through a to-many relationship"));
                return o;
            }
            return countOf(*coll);
        }
        // Inexact is not an error: error stays null, and the predicate remains usable as a wider
        // condition.
        if (key.startsWith(QLatin1Char('@'))) {
            o.kind = Operand::Inexact;
            return o;
        }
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
            if (coll) {
                // The elements are now attribute values and not objects. The empty elementEntity
                // says so, and subqueryCount() then binds its variable to a value.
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
                if (coll) {
                    // The element is the key column on the current row, which already identifies
                    // the destination. The join is still made so that elementRow names the
                    // destination row.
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
                // The column already holds the destination's primary key, so a path ending in a
                // to-one needs no join.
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
            // Only the first to-many opens a subquery; each later one is joined into it.
            if (!coll) {
                coll = openToMany(row, *prop);
                if (!coll)
                    return o;
            } else if (!chainToMany(*coll, row, *prop)) {
                return o;
            }
            // The element row carries the subquery's scope, so to-one steps after this join inside
            // the subquery and not in the outer FROM.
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

Operand Translator::rowOperand(const RowRef &r)
{
    Operand o;
    o.kind = Operand::Sql;
    o.objectEntity = r.entity;
    o.frag.sql = pkOf(r);
    return o;
}

// Constant value of an expression that reads no row, if it is one.
std::optional<QVariant> Translator::constantOf(const Expression &e)
{
    switch (e.kind()) {
    case ExprKind::Constant:
        return e.constantValue();
    case ExprKind::Aggregate: {
        QVariantList l;
        // One element that depends on a row makes the whole list non-constant.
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
        // A bound variable changes from row to row, so it has no constant value.
        return std::nullopt;
    case ExprKind::Function: {
        // All arguments must be constant before the function is evaluated. One without arguments
        // passes as well, so it is computed once, at translation, and not per row.
        for (const Expression &x : e.arguments())
            if (!constantOf(x))
                return std::nullopt;
        return evaluateExpression(e, QVariant());
    }
    default:
        return std::nullopt;
    }
}

// Constants are settled first, so the switch sees only expressions that depend on a row or cannot
// be expressed.
Operand Translator::operand(const Expression &e)
{
    if (auto c = constantOf(e)) {
        Operand o;
        o.kind = Operand::Const;
        o.value = *c;
        return o;
    }
    switch (e.kind()) {
    case ExprKind::Self:
        // SELF is the root row, also inside a subquery; the element there is reached through its
        // variable.
        return rowOperand(rootRow());
    case ExprKind::Variable: {
        // constantOf() has already answered for unbound names, so this lookup finds a binding.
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
        if (!e.hasOperand())
            return resolvePath(rootRow(), segs);
        const Expression base = e.operand();
        if (base.kind() == ExprKind::Variable && vars.contains(base.variableName())) {
            const VarBinding b = vars[base.variableName()];
            if (b.isRow)
                return resolvePath(b.row, segs);
            // The variable stands for a plain value here, so there is no row from which to walk
            // the path.
            Operand o;
            o.kind = Operand::Inexact;
            return o;
        }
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

// Binds the subquery variable to the collection's element, translates the condition with that
// binding and counts the matching elements.
Operand Translator::subqueryCount(const Expression &sq)
{
    Operand coll = operand(sq.subqueryCollection());
    if (coll.kind != Operand::Coll) {
        Operand o;
        o.kind = coll.kind == Operand::Error ? Operand::Error : Operand::Inexact;
        return o;
    }
    const QString var = sq.subqueryVariable();
    // A nested subquery may reuse the variable name of an outer one, so the outer binding is saved
    // and put back afterwards.
    const bool hadVar = vars.contains(var);
    const VarBinding saved = vars.value(var);
    VarBinding b;
    // The element is a full row only if it is that row's primary key. When the path ended in a
    // to-one, the element is a key column on the row before it, so the variable is bound to that
    // value.
    if (!coll.coll.elementEntity.isEmpty() && coll.coll.element == pkOf(coll.coll.elementRow)) {
        b.isRow = true;
        b.row = coll.coll.elementRow;
    } else {
        b.valueSql = coll.coll.element;
        b.objectEntity = coll.coll.elementEntity;
    }
    vars.insert(var, b);
    Frag cond = translate(sq.subqueryPredicate(), true);
    if (hadVar)
        vars.insert(var, saved);
    else
        vars.remove(var);
    if (!error.isNull())
        return Operand();
    // A widened condition is useless inside a count: if two elements match but the SQL counts
    // three, "== 2" would reject a row that belongs in the result. The whole count becomes inexact
    // instead.
    if (!cond.exact) {
        Operand o;
        o.kind = Operand::Inexact;
        return o;
    }
    return countOf(coll.coll, cond);
}

} // namespace km::pred::translator
