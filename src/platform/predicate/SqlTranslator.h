// Translation of predicates to SQLite with bound parameters only: no value of a predicate is ever
// pasted into the SQL text (identifiers come from the schema, and are quoted).
//
// The schema is the object store's (SqlSchema below). The output is a FROM clause (the root table as
// "t0" plus LEFT JOINs for to-one steps), a WHERE condition with ? placeholders, the values to bind in
// order, and, where a fragment cannot be expressed (keys that are not stored, custom comparisons,
// functions over rows), a superset condition plus the predicate to filter the rows with in memory.
//
//   km::pred::SqlTranslator t(schema, u"KMCalEvent"_s);
//   t.addPredicate(fetchPredicate);
//   t.restrictToEntity(includesSubentities);
//   auto order = t.columnForKeyPath(u"calendar.title"_s);          // LEFT JOIN added
//   QString sql = "SELECT t0._pk FROM " + t.fromClause() + " WHERE " + t.whereClause() + ...;
//   bindSqlValues(stmt, t.binds());
//   if (!t.isExact()) keep only rows whose object satisfies t.residual()
//
// Mapping: to-one key paths -> LEFT JOIN; ANY/ALL/NONE over to-many -> EXISTS / NOT EXISTS;
// "x.@count" and SUBQUERY(...).@count -> correlated COUNT(*); object constants -> primary keys
// (schema.objectKey); SELF -> t0's primary key; IN lists -> "IN (SELECT value FROM json_each(?))" with
// one JSON text parameter (any length; one value: "= ?"); string operators with options, LIKE and MATCHES -> the
// functions of SqlFunctions.h; constant-only comparisons are evaluated at translation time.
#pragma once

#include "platform/base/Error.h"
#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace km::pred {

// One entity as stored: its root table (shared with its super- and sub-entities), the primary-key and
// entity-number columns, its own entity number and those of all its sub-entities.
struct SqlEntity {
    QString name;
    QString table;
    QString primaryKeyColumn = QStringLiteral("_pk");
    QString entityColumn = QStringLiteral("_ent");
    int entityNumber = 0;
    QList<int> subEntityNumbers; // all descendants, not the entity itself
};

// One key of an entity as stored.
struct SqlProperty {
    enum class Kind {
        Attribute,        // column in the entity's table
        ToOne,            // foreign key column in the entity's table -> destination primary key
        ToManyForeignKey, // the destination's table holds our primary key in foreignKeyColumn
        ToManyJoinTable,  // joinTable(joinSourceColumn = our pk, joinDestinationColumn = destination pk)
        NotStored,        // transient or derived: filtered in memory
    };
    // Attribute: the column's type affinity as declared. Numeric (INTEGER, REAL, NUMERIC) and Text
    // let comparisons with a constant of the column's own class skip the storage-class test;
    // Unknown keeps it on every comparison.
    enum class Affinity { Unknown, Numeric, Text };
    Kind kind = Kind::NotStored;
    Affinity affinity = Affinity::Unknown;
    QString column;            // Attribute, ToOne
    QString destinationEntity; // relationships
    QString foreignKeyColumn;  // ToManyForeignKey
    // ToManyForeignKey: the entity whose rows hold the key (with its sub-entities). Other entities of
    // the destination's table may use the same column for keys into other tables.
    QString foreignKeyEntity;
    QString joinTable, joinSourceColumn, joinDestinationColumn; // ToManyJoinTable

    bool isRelationship() const { return kind == Kind::ToOne || kind == Kind::ToManyForeignKey || kind == Kind::ToManyJoinTable; }
    bool isToMany() const { return kind == Kind::ToManyForeignKey || kind == Kind::ToManyJoinTable; }
};

// How an object constant maps to a row.
struct ObjectKey {
    enum class Kind {
        NotAnObject, // the value is no stored object or ID
        Key,         // a saved object of (a kind of) the entity: primaryKey
        NoMatch,     // an object that matches no row of the entity (unsaved, other entity)
    };
    Kind kind = Kind::NotAnObject;
    qint64 primaryKey = 0;
};

// Implemented by the object store over its model.
class SqlSchema {
public:
    virtual ~SqlSchema();
    // nullopt: no such entity.
    virtual std::optional<SqlEntity> entity(const QString &name) const = 0;
    // nullopt: no such key on the entity (an error: the fetch fails). NotStored: filtered in memory.
    virtual std::optional<SqlProperty> property(const QString &entity, const QString &key) const = 0;
    // The row of an object constant compared with objects of the entity.
    virtual ObjectKey objectKey(const QVariant &value, const QString &entity) const = 0;
};

// Error codes in kPredicateErrorDomain for translation failures.
enum SqlErrorCode { UnknownEntity = 10, UnknownKey = 11, UnsupportedKeyPath = 12 };

// The result of a one-shot translation.
struct SqlTranslation {
    QString from;        // "<table>" AS t0 [LEFT JOIN ...]
    QString where;       // condition; "1" when there is nothing to test
    QVariantList binds;  // values of the placeholders of `where`, in order
    bool exact = true;   // false: `where` selects a superset; keep the rows satisfying `residual`
    Predicate residual;  // null when exact
    km::Error error;     // unknown entity or key: nothing may be fetched
    bool ok() const { return error.isNull(); }
};

class SqlTranslator {
public:
    SqlTranslator(const SqlSchema &schema, const QString &entityName);
    ~SqlTranslator();
    SqlTranslator(const SqlTranslator &) = delete;
    SqlTranslator &operator=(const SqlTranslator &) = delete;

    // Alias of the root table in the SQL text.
    static QString rootAlias() { return QStringLiteral("t0"); }
    const SqlEntity &entity() const;

    // ANDs a predicate into the WHERE condition. False (and error() set) when it names an unknown key.
    bool addPredicate(const Predicate &predicate);
    // ANDs "t0._ent = n" or "t0._ent IN (n, sub...)" into the condition.
    void restrictToEntity(bool includesSubentities);

    // The column of a stored attribute or to-one foreign key reached through to-one steps, for ORDER
    // BY, DISTINCT and the like (LEFT JOINs are added). nullopt (error set) for to-many or unstored keys.
    std::optional<QString> columnForKeyPath(const QString &keyPath);
    // SQL for a result expression of a dictionary fetch: a key path, or one of the functions sum:,
    // min:, max:, average:, count: over a key path (count: may also take SELF, "count:(tags)" counts a
    // to-many). Adds no binds.
    std::optional<QString> sqlForExpression(const Expression &expression);

    QString fromClause() const;
    QString whereClause() const;      // "1" when empty
    const QVariantList &binds() const;
    bool isExact() const;
    Predicate residual() const;       // the ANDed predicates that were not exact; null when exact
    const km::Error &error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One predicate for one entity, restricted to the entity (and its sub-entities when asked).
SqlTranslation translateToSql(const Predicate &predicate, const QString &entityName, const SqlSchema &schema,
                              bool includesSubentities = true);

// "name" with embedded quotes doubled.
QString quoteSqlIdentifier(const QString &name);

} // namespace km::pred
