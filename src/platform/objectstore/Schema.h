// The SQL layout of a model in one store: tables, columns, join tables and store entity numbers.
//   root entity  -> table "<Root>"(_pk INTEGER PRIMARY KEY, _ent, _opt, <attributes>, <to-one keys>)
//   to-one key   -> "<rel>" (pk in the destination's root table) and "_ent_<rel>" (its entity number)
//   many-to-many, ordered to-many, to-many without inverse -> "_J_<Entity>_<rel>"(a, b, ord_a, ord_b)
#pragma once

#include <vector>

#include "platform/objectstore/Model.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace km::ostore {

enum class RelStorage {
    ForeignKey,          // this side's row holds the key
    InverseForeignKey,   // the destination's row holds the key (the inverse is a to-one)
    JoinTable,
};

struct RelMapping {
    RelStorage storage = RelStorage::ForeignKey;
    QString column;       // ForeignKey: own column; InverseForeignKey: the destination's column
    QString entColumn;    // entity-number column next to the key
    QString joinTable;    // JoinTable
    QString selfColumn;   // "a" or "b": this side's pk in the join table
    QString otherColumn;
    QString orderColumn;  // this side's order column ("ord_a"/"ord_b")
};

// Stored columns of one entity and its prepared SQL texts.
struct EntityLayout {
    QList<const AttributeDesc *> storedAttributes;   // non-transient, entity order
    QList<const RelationshipDesc *> foreignKeys;      // to-ones whose key sits in this row
    QString selectByPk;    // SELECT _ent, _opt, <attrs>, <key, ent>... FROM root WHERE _pk=?
    QString columnList;    // "<attrs>, <key, ent>..." (unqualified)
    QString rowColumns;    // "t0._opt, t0.<attrs>, t0.<key>, t0.<ent>...": a whole row in a fetch
    QString insert;        // INSERT INTO root (_pk, _ent, _opt, ...) VALUES (?, ...)
    // The columns of this entity and every entity below it ("t0._opt, t0.<col>..."), and for each
    // of them where its own columns (columnList order) stand in that list, counted after _opt.
    QString treeRowColumns;
    QHash<const EntityDesc *, QList<int>> treePositions;
};

class Schema {
public:
    // entityNumbers: store number per entity name (kept from the store's metadata); new entities get
    // numbers after the highest one.
    Schema(std::shared_ptr<const Model> model, const QMap<QString, int> &entityNumbers);
    Schema(const Schema &) = delete;   // the layouts are found by pointer into its own table
    Schema &operator=(const Schema &) = delete;

    const Model &model() const { return *m_model; }
    std::shared_ptr<const Model> modelPtr() const { return m_model; }
    int entityNumber(const EntityDesc *e) const { return m_numbers.value(e, 0); }
    const EntityDesc *entityForNumber(int n) const
    {
        // Asked for each row read: the numbers are small and dense, a table answers most.
        if (n >= 0 && size_t(n) < m_numbered.size())
            return m_numbered[size_t(n)];
        return m_byNumber.value(n);
    }
    QMap<QString, int> entityNumbers() const;
    // Numbers of the entity and, with subEntities, of all below it, as "n,m,..." for IN lists.
    QString entityNumberList(const EntityDesc *e, bool subEntities) const;
    QList<int> entityNumbersOf(const EntityDesc *e, bool subEntities) const;

    static QString tableName(const EntityDesc *e);   // the root entity's table, quoted
    static QString quote(const QString &identifier);
    QString attributeColumn(const AttributeDesc *a) const { return quote(a->name); }
    const RelMapping &mapping(const RelationshipDesc *r) const { return m_rel.find(r).value(); }

    // Stored columns of a root table: name -> SQL type.
    QList<QPair<QString, QString>> columnsOf(const EntityDesc *root) const;
    // The declared SQL type of the column that stores a (in its root's table; empty if none).
    QString columnType(const AttributeDesc *a) const { return m_columnTypes.value(a->entity->root()).value(a->name); }
    // CREATE statements for every table and index (IF NOT EXISTS).
    QStringList createStatements() const;
    // Every index: its name and its CREATE statement (IF NOT EXISTS).
    QList<QPair<QString, QString>> indexStatements() const;
    QStringList joinTables() const;

    // The one-row table holding the longest span (end - start) stored for a kept span of root
    // (quoted; empty when root keeps no span starting at that attribute).
    static QString keptSpanTable(const EntityDesc *root, const QString &startAttribute);
    // The entity numbers of the rows that span leaves out (its apart entities and their sub-entities).
    QList<int> keptSpanApartNumbers(const EntityDesc *root, const QString &startAttribute) const;
    // Per kept span: its table, the triggers that raise its value on inserts and on updates of
    // either date, and the statement that sets it to the longest span stored now (a full scan).
    struct KeptSpan {
        QString table, insertTrigger;
        QStringList createStatements;
        QString recomputeStatement;
    };
    QList<KeptSpan> keptSpans() const;
    // By the entity's number in its model: looked up on every read and write of a row.
    const EntityLayout &layout(const EntityDesc *e) const
    {
        const size_t n = size_t(e->number());
        if (n < m_layoutByNumber.size() && e->model() == m_model.get())
            return *m_layoutByNumber[n];
        return m_layouts.find(e).value();
    }

private:
    // The constructor's steps.
    void numberEntities(const QMap<QString, int> &entityNumbers);
    void mapRelationship(const RelationshipDesc *r);
    EntityLayout layoutOf(const EntityDesc *e) const;
    void addTreeColumns(const EntityDesc *e);
    void recordColumnTypes(const EntityDesc *e);

    QHash<const EntityDesc *, EntityLayout> m_layouts;
    std::vector<const EntityLayout *> m_layoutByNumber;   // into m_layouts, by EntityDesc::number()
    std::shared_ptr<const Model> m_model;
    QHash<const EntityDesc *, int> m_numbers;
    QHash<int, const EntityDesc *> m_byNumber;
    std::vector<const EntityDesc *> m_numbered;   // m_byNumber for the numbers below its size
    QHash<const RelationshipDesc *, RelMapping> m_rel;
    QHash<const EntityDesc *, QHash<QString, QString>> m_columnTypes; // root -> attribute name -> type
};

QString sqlTypeOf(AttrType t);

} // namespace km::ostore
