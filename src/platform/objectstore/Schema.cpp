/*
 * Turns an object model into the SQL text of one SQLite store: tables, join tables, indexes,
 * triggers, and the statements that read and insert each entity's rows. The constructor derives
 * everything in a fixed order (numbers, relationship mappings, layouts, tree columns, column
 * types), because later steps read the hashes that earlier ones fill. The other methods build
 * their results from those hashes and the model and change nothing. No SQL runs here; callers get
 * strings. A root entity and all entities below it share one table, so columns are merged by name
 * and _ent tells the rows apart.
 */
#include "platform/objectstore/Schema.h"

#include <QSet>

namespace km::ostore {

// Date is stored as REAL like the other floating types, which lets the kept-span triggers subtract
// one date column from another.
QString sqlTypeOf(AttrType t)
{
    switch (t) {
    case AttrType::String:
    case AttrType::UUID:
        return QStringLiteral("TEXT");
    case AttrType::Bool:
    case AttrType::Int16:
    case AttrType::Int32:
    case AttrType::Int64:
        return QStringLiteral("INTEGER");
    case AttrType::Float:
    case AttrType::Double:
    case AttrType::Date:
        return QStringLiteral("REAL");
    case AttrType::Binary:
    case AttrType::Transformable:
        return QStringLiteral("BLOB");
    }
    // Reached only by a value outside the listed cases. The switch has no default, so compilers
    // that check enum switches can point out a new AttrType; until it gets a case, its column is a
    // BLOB.
    return QStringLiteral("BLOB");
}

// Adds exactly one quote at each end. indexStatements() and keptSpans() cut them off again with
// mid(1, size - 2) to build longer names, so a change to the quoting must be made there too.
QString Schema::quote(const QString &identifier)
{
    // Model names are checked identifiers; quoting keeps SQL keywords usable as names.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

QString Schema::tableName(const EntityDesc *e)
{
    return quote(e->root()->name());
}

// Each step depends on the ones before it: layoutOf() reads the mappings, addTreeColumns() the
// layouts of sub-entities, and recordColumnTypes() the mappings through columnsOf().
Schema::Schema(std::shared_ptr<const Model> model, const QMap<QString, int> &entityNumbers) : m_model(std::move(model))
{
    numberEntities(entityNumbers);
    // mapRelationship() stores the mapping of the inverse as well, so the contains() check keeps a
    // pair from being mapped a second time from its other side. Relationships declared by another
    // entity are left to that entity's turn.
    for (const EntityDesc *e : m_model->entities())
        for (const RelationshipDesc *r : e->relationships())
            if (r->entity == e && !m_rel.contains(r))
                mapRelationship(r);
    for (const EntityDesc *e : m_model->entities())
        m_layouts.insert(e, layoutOf(e));
    // A second loop, since an entity's tree columns need the finished layouts of all its
    // sub-entities, which may come later in the model's order.
    for (const EntityDesc *e : m_model->entities())
        addTreeColumns(e);
    for (const EntityDesc *e : m_model->entities())
        if (!e->superEntity())
            recordColumnTypes(e);
    // Must stay last: the table holds pointers to values inside m_layouts, and a later insert into
    // that hash could move them.
    for (const EntityDesc *e : m_model->entities()) {
        // This is the entity's number in its model, not the store number that numberEntities()
        // gives; the two need not agree.
        const size_t n = size_t(e->number());
        if (m_layoutByNumber.size() <= n)
            m_layoutByNumber.resize(n + 1, nullptr);
        m_layoutByNumber[n] = &std::as_const(m_layouts).find(e).value();
    }
}

// Each entity keeps its stored number; a new one (or a number taken twice) gets the next free one.
void Schema::numberEntities(const QMap<QString, int> &entityNumbers)
{
    // Starts from the highest number in the map, including those of entities the model no longer
    // has. With Item 1 and a dropped entity 5, a new entity gets 6, so rows still marked 5 are not
    // taken for it.
    int next = 0;
    for (int n : entityNumbers)
        next = std::max(next, n);
    // Model order decides who keeps a number held twice: with A and B both at 2 and nothing
    // higher, A keeps 2 and B gets 3. Zero and negative numbers count as missing.
    for (const EntityDesc *e : m_model->entities()) {
        int n = entityNumbers.value(e->name(), 0);
        if (n <= 0 || m_byNumber.contains(n))
            n = ++next;
        m_numbers.insert(e, n);
        m_byNumber.insert(n, e);
    }
    // Numbers are counted up from 1; a store's stray large one stays in the hash alone.
    constexpr int kTableNumbers = 4096;
    // For the numbers 1, 3 and 9000 the highest is 3: the table has four slots, 0 and 2 stay null,
    // and 9000 is found through m_byNumber. entityForNumber() does not ask the hash about a number
    // inside the table, so each number up to the highest must be entered below.
    int highest = 0;
    for (auto it = m_byNumber.cbegin(); it != m_byNumber.cend(); ++it)
        if (it.key() < kTableNumbers)
            highest = std::max(highest, it.key());
    m_numbered.assign(size_t(highest) + 1, nullptr);
    for (auto it = m_byNumber.cbegin(); it != m_byNumber.cend(); ++it)
        if (it.key() >= 0 && it.key() <= highest)
            m_numbered[size_t(it.key())] = it.value();
}

// How r and its inverse are kept: a join table (a to-many whose inverse is none or a to-many, or an
// ordered list), else a foreign key on the to-one side (of two to-ones, r's when it holdsForeignKey).
void Schema::mapRelationship(const RelationshipDesc *r)
{
    const RelationshipDesc *inv = r->inverse;
    // The second line is the first seen from the other end: a to-one whose inverse is an ordered
    // to-many. Both ends must come to the same answer, as either may be the one mapped first.
    const bool needsJoin = (r->toMany && (!inv || inv->toMany || r->ordered))
        || (!r->toMany && inv && inv->toMany && inv->ordered);
    if (needsJoin) {
        // The side that sorts first names the table and is column "a".
        const RelationshipDesc *primary = r;
        // Comparing names makes the result independent of which side is mapped first. For
        // Note.tags and Tag.notes, "Note.tags" is smaller, so the table is _J_Note_tags and Note's
        // keys are in column a, whichever side r is.
        if (inv) {
            const QString me = r->entity->name() + QLatin1Char('.') + r->name;
            const QString other = inv->entity->name() + QLatin1Char('.') + inv->name;
            if (other < me)
                primary = inv;
        }
        const QString table = quote(QStringLiteral("_J_%1_%2").arg(primary->entity->name(), primary->name));
        RelMapping m;
        m.storage = RelStorage::JoinTable;
        m.joinTable = table;
        m.selfColumn = primary == r ? QStringLiteral("a") : QStringLiteral("b");
        m.otherColumn = primary == r ? QStringLiteral("b") : QStringLiteral("a");
        m.orderColumn = primary == r ? QStringLiteral("ord_a") : QStringLiteral("ord_b");
        m_rel.insert(r, m);
        if (inv) {
            // The inverse uses the same table with the columns swapped. Its order column is the
            // one that goes with its own letter, so each side can keep an order of its own.
            RelMapping mi = m;
            std::swap(mi.selfColumn, mi.otherColumn);
            mi.orderColumn = primary == inv ? QStringLiteral("ord_a") : QStringLiteral("ord_b");
            m_rel.insert(inv, mi);
        }
        return;
    }
    // A to-one keeps the key itself when it has no inverse, when the inverse is a to-many, or when
    // it is the chosen side of two to-ones.
    const bool ownKey = !r->toMany && (!inv || inv->toMany || r->holdsForeignKey);
    RelMapping m;
    if (ownKey) {
        m.storage = RelStorage::ForeignKey;
        m.column = quote(r->name);
        m.entColumn = quote(QStringLiteral("_ent_") + r->name);
        m_rel.insert(r, m);
        if (inv) {
            RelMapping mi;
            // The same two column names as in m, but from this side they belong to the row of the
            // destination.
            mi.storage = RelStorage::InverseForeignKey;
            mi.column = m.column;
            mi.entColumn = m.entColumn;
            m_rel.insert(inv, mi);
        }
    } else {
        // The inverse (a to-one) keeps the key.
        RelMapping mi;
        // inv is not null here: a to-many without an inverse went to a join table, and a to-one
        // without an inverse has its own key.
        mi.storage = RelStorage::ForeignKey;
        mi.column = quote(inv->name);
        mi.entColumn = quote(QStringLiteral("_ent_") + inv->name);
        m_rel.insert(inv, mi);
        m.storage = RelStorage::InverseForeignKey;
        m.column = mi.column;
        m.entColumn = mi.entColumn;
        m_rel.insert(r, m);
    }
}

// The stored attributes and foreign keys of e, and the statements that read and insert its rows.
EntityLayout Schema::layoutOf(const EntityDesc *e) const
{
    EntityLayout l;
    // The order of cols is a contract: attributes first, then a key and entity-number pair for
    // each foreign key. The select, the insert and the positions from addTreeColumns() all rely on
    // it.
    QStringList cols;
    for (const AttributeDesc *a : e->attributes())
        if (!a->transient) {
            l.storedAttributes.append(a);
            cols.append(quote(a->name));
        }
    // value() gives a default RelMapping for an unmapped relationship, and its storage is
    // ForeignKey with empty column names. Run before the mapping step, this would build broken SQL
    // without any error.
    for (const RelationshipDesc *r : e->relationships())
        if (m_rel.value(r).storage == RelStorage::ForeignKey) {
            l.foreignKeys.append(r);
            cols.append(m_rel.value(r).column);
            cols.append(m_rel.value(r).entColumn);
        }
    l.columnList = cols.join(QStringLiteral(", "));
    // The query that uses these columns has to give the table the alias t0.
    l.rowColumns = QStringLiteral("t0._opt");
    for (const QString &c : cols)
        l.rowColumns += QStringLiteral(", t0.") + c;
    // The separator is left out when there are no columns, so the text does not end in a stray
    // comma before FROM.
    l.selectByPk = QStringLiteral("SELECT _ent, _opt%1%2 FROM %3 WHERE _pk=?")
                       .arg(cols.isEmpty() ? QString() : QStringLiteral(", "), l.columnList, tableName(e));
    // Three marks more than cols, for _pk, _ent and _opt. Two attributes and one to-one key make
    // four columns and seven marks.
    QStringList marks(cols.size() + 3, QStringLiteral("?"));
    // OR IGNORE: with an abort on conflict, SQLite journals every page the insert touches in a
    // statement journal whenever the table has a trigger (tens of KB per row of a table with many
    // indexes); the saver checks that the row went in.
    l.insert = QStringLiteral("INSERT OR IGNORE INTO %1 (_pk, _ent, _opt%2%3) VALUES (%4)")
                   .arg(tableName(e), cols.isEmpty() ? QString() : QStringLiteral(", "), l.columnList,
                        marks.join(QStringLiteral(", ")));
    return l;
}

// Rows of an entity and its sub-entities read in one query: the union of their columns.
void Schema::addTreeColumns(const EntityDesc *e)
{
    QList<const EntityDesc *> tree{e};
    tree += e->subEntities(true);
    QStringList all;
    QHash<QString, int> at;
    // Hides the member columnsOf() within this method. It must list columns in the order
    // layoutOf() does, because entry i of the positions stands for column i of that entity's
    // columnList.
    auto columnsOf = [this](const EntityDesc *x) {
        QStringList cols;
        const EntityLayout &xl = std::as_const(m_layouts).find(x).value();
        for (const AttributeDesc *a : xl.storedAttributes)
            cols.append(quote(a->name));
        for (const RelationshipDesc *r : xl.foreignKeys)
            cols << m_rel.value(r).column << m_rel.value(r).entColumn;
        return cols;
    };
    QHash<const EntityDesc *, QList<int>> treePositions;
    for (const EntityDesc *x : tree) {
        QList<int> positions;
        // A column already listed keeps its first position. If e has a and b, one sub-entity adds
        // c and another adds d, the union is a, b, c, d and the positions of the second are 0, 1,
        // 3.
        for (const QString &c : columnsOf(x)) {
            auto it = at.find(c);
            if (it == at.end()) {
                it = at.insert(c, int(all.size()));
                all.append(c);
            }
            positions.append(*it);
        }
        treePositions.insert(x, positions);
    }
    QString treeRowColumns = QStringLiteral("t0._opt");
    for (const QString &c : std::as_const(all))
        treeRowColumns += QStringLiteral(", t0.") + c;
    EntityLayout &l = m_layouts[e];
    l.treeRowColumns = treeRowColumns;
    l.treePositions = treePositions;
}

// The declared column types of a root entity's table (its whole tree's), by attribute name.
void Schema::recordColumnTypes(const EntityDesc *e)
{
    QHash<QString, QString> &types = m_columnTypes[e];
    QList<const EntityDesc *> tree{e};
    tree += e->subEntities(true);
    // Types come from columnsOf() and not from each attribute's own type: when two entities of a
    // tree declare the same name, they share the one column, whose type is that of the first.
    // Transient attributes add no column of their own.
    QHash<QString, QString> byColumn;
    for (const auto &[column, type] : columnsOf(e))
        byColumn.insert(column, type);
    for (const EntityDesc *x : tree)
        for (const AttributeDesc *a : x->attributes())
            if (const auto it = byColumn.constFind(quote(a->name)); it != byColumn.constEnd())
                types.insert(a->name, *it);
}

// Given back to the constructor with the same model, this map yields the same numbers. Entities
// the model lacks are not in it, even if the constructor's map named them.
QMap<QString, int> Schema::entityNumbers() const
{
    QMap<QString, int> m;
    for (auto it = m_numbers.begin(); it != m_numbers.end(); ++it)
        m.insert(it.key()->name(), it.value());
    return m;
}

QList<int> Schema::entityNumbersOf(const EntityDesc *e, bool subEntities) const
{
    // The entity's own number comes first; it is 0 for an entity that is not in this schema's
    // model.
    QList<int> out{entityNumber(e)};
    if (subEntities)
        for (const EntityDesc *s : e->subEntities(true))
            out.append(entityNumber(s));
    return out;
}

QString Schema::entityNumberList(const EntityDesc *e, bool subEntities) const
{
    QStringList parts;
    for (int n : entityNumbersOf(e, subEntities))
        parts.append(QString::number(n));
    return parts.join(QLatin1Char(','));
}

QList<QPair<QString, QString>> Schema::columnsOf(const EntityDesc *root) const
{
    QList<QPair<QString, QString>> cols;
    QSet<QString> seen;
    QList<const EntityDesc *> all{root};
    all.append(root->subEntities(true));
    for (const EntityDesc *e : all) {
        for (const AttributeDesc *a : e->attributes()) {
            // Each attribute is taken at the entity that declares it. The names in seen cover the
            // whole tree, so a name declared by two sub-entities gives one column.
            if (a->entity != e || a->transient || seen.contains(a->name))
                continue;
            seen.insert(a->name);
            cols.append({quote(a->name), sqlTypeOf(a->type)});
        }
        for (const RelationshipDesc *r : e->relationships()) {
            if (r->entity != e)
                continue;
            const RelMapping &m = mapping(r);
            if (m.storage != RelStorage::ForeignKey || seen.contains(r->name))
                continue;
            seen.insert(r->name);
            cols.append({m.column, QStringLiteral("INTEGER")});
            cols.append({m.entColumn, QStringLiteral("INTEGER")});
        }
    }
    return cols;
}

QStringList Schema::joinTables() const
{
    // Both sides of a relationship name the same table; the set keeps it once.
    QSet<QString> t;
    for (const RelMapping &m : m_rel)
        if (m.storage == RelStorage::JoinTable)
            t.insert(m.joinTable);
    QStringList l(t.begin(), t.end());
    // The iteration order of QHash and QSet is not fixed, so sorting is what makes the statements
    // come out in the same order each time.
    l.sort();
    return l;
}

QStringList Schema::createStatements() const
{
    QStringList out;
    for (const EntityDesc *e : m_model->entities()) {
        if (e->superEntity())
            continue;
        const QString table = tableName(e);
        // columnsOf() leaves out these three, which every root table has. IF NOT EXISTS leaves an
        // existing table as it is, so these statements do not add a new attribute's column to it.
        QStringList defs{QStringLiteral("_pk INTEGER PRIMARY KEY"), QStringLiteral("_ent INTEGER NOT NULL"),
                         QStringLiteral("_opt INTEGER NOT NULL DEFAULT 1")};
        for (const auto &[name, type] : columnsOf(e))
            defs.append(name + QLatin1Char(' ') + type);
        out.append(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
    }
    // The primary key allows each pair once and, without a rowid, is the table itself: lookups by
    // a need no further index, while those by b use the __b index from indexStatements().
    for (const QString &j : joinTables())
        out.append(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (a INTEGER NOT NULL, b INTEGER NOT NULL, "
                                  "ord_a INTEGER NOT NULL DEFAULT 0, ord_b INTEGER NOT NULL DEFAULT 0, "
                                  "PRIMARY KEY (a, b)) WITHOUT ROWID")
                       .arg(j));
    // Indexes come after all tables, since CREATE INDEX fails when its table does not exist.
    for (const auto &index : indexStatements())
        out.append(index.second);
    return out;
}

QList<QPair<QString, QString>> Schema::indexStatements() const
{
    QList<QPair<QString, QString>> out;
    // Takes the name bare and quotes it only inside the statement; table and columns must arrive
    // quoted. Callers of indexStatements() get the bare name as first.
    const auto add = [&out](const QString &name, const QString &table, const QString &columns) {
        out.append({name, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(quote(name), table, columns)});
    };
    for (const EntityDesc *e : m_model->entities()) {
        // The entity column is only selective when the table holds several entities.
        if (!e->superEntity() && !e->subEntities().isEmpty())
            add(e->name() + QStringLiteral("__ent"), tableName(e), QStringLiteral("_ent"));
    }
    for (const EntityDesc *e : m_model->entities()) {
        const QString table = tableName(e);
        // Index names share one namespace in a SQLite database, hence the root's name in front.
        // Two sub-entities declaring the same name give the same statement twice, and IF NOT
        // EXISTS makes the second do nothing.
        const QString root = e->root()->name();
        for (const RelationshipDesc *r : e->relationships()) {
            if (r->entity != e)
                continue;
            const RelMapping &m = mapping(r);
            if (m.storage == RelStorage::ForeignKey)
                add(root + QStringLiteral("__fk_") + r->name, table, m.column);
        }
        for (const AttributeDesc *a : e->attributes())
            if (a->entity == e && a->indexed && !a->transient)
                add(root + QStringLiteral("__i_") + a->name, table, quote(a->name));
        for (const QStringList &idx : e->indexes()) {
            QStringList cols;
            for (const QString &c : idx) {
                // An index may name a relationship, which stands for its mapped key column. On
                // root Item, the index of owner and date is called Item__x_owner_date.
                const RelationshipDesc *r = e->relationship(c);
                cols.append(r ? mapping(r).column : quote(c));
            }
            add(root + QStringLiteral("__x_") + idx.join(QLatin1Char('_')), table, cols.join(QStringLiteral(", ")));
        }
    }
    for (const QString &j : joinTables())
        add(j.mid(1, j.size() - 2) + QStringLiteral("__b"), j, QStringLiteral("b"));
    return out;
}

QString Schema::keptSpanTable(const EntityDesc *root, const QString &startAttribute)
{
    for (const auto &span : root->keptSpans())
        if (span.start == startAttribute)
            return quote(QStringLiteral("_Span_%1_%2").arg(root->name(), startAttribute));
    return {};
}

QList<int> Schema::keptSpanApartNumbers(const EntityDesc *root, const QString &startAttribute) const
{
    QList<int> numbers;
    for (const auto &span : root->keptSpans())
        if (span.start == startAttribute)
            for (const QString &name : span.apartEntities)
                if (const EntityDesc *e = m_model->entity(name))
                    numbers << entityNumbersOf(e, true);
    return numbers;
}

QList<Schema::KeptSpan> Schema::keptSpans() const
{
    QList<KeptSpan> out;
    for (const EntityDesc *e : m_model->entities()) {
        for (const EntityDesc::KeptSpan &span : e->keptSpans()) {
            KeptSpan k;
            k.table = keptSpanTable(e, span.start);
            const QString bare = k.table.mid(1, k.table.size() - 2), table = tableName(e);
            QStringList apart;
            for (int n : keptSpanApartNumbers(e, span.start))
                apart << QString::number(n);
            const QString length = QStringLiteral("%1 - %2").arg(quote(span.end), quote(span.start));
            const QString kept =
                apart.isEmpty() ? QString() : QStringLiteral("NEW._ent NOT IN (%1) AND ").arg(apart.join(u','));
            // A row without both dates gives NULL and changes nothing; the value only grows (a
            // deleted or shortened row leaves it an upper bound until the next recompute).
            const QString body = QStringLiteral("WHEN %1NEW.%2 - NEW.%3 > (SELECT longest FROM %4) BEGIN UPDATE %4 "
                                                "SET longest = NEW.%2 - NEW.%3; END")
                                     .arg(kept, quote(span.end), quote(span.start), k.table);
            k.insertTrigger = bare + QStringLiteral("__insert");
            k.createStatements
                << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (longest REAL NOT NULL)").arg(k.table)
                << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 %3")
                       .arg(quote(k.insertTrigger), table, body)
                << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2, %3 ON %4 %5")
                       .arg(quote(bare + QStringLiteral("__update")), quote(span.start), quote(span.end), table, body);
            k.recomputeStatement =
                QStringLiteral("DELETE FROM %1; INSERT INTO %1 (longest) SELECT coalesce(max(%2), 0) FROM %3%4")
                    .arg(k.table, length, table,
                         apart.isEmpty() ? QString() : QStringLiteral(" WHERE _ent NOT IN (%1)").arg(apart.join(u',')));
            out.append(k);
        }
    }
    return out;
}

} // namespace km::ostore
