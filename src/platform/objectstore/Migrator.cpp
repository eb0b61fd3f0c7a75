/*
 * Brings a store from its recorded model version to the target by walking a chain of versions, one
 * Step per hop, all inside a single transaction. Each hop matches new entities and properties to
 * old ones by name or renaming identifier, copies join tables and then root tables into temporary
 * tables, and renames those into place. Entity numbers are carried from hop to hop, so each hop
 * builds on the tables and numbers the previous one left. Version, hashes and numbers are written
 * last, before the commit, and the caller's copies change only after it.
 */
#include "platform/objectstore/Migrator.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Schema.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QSet>

namespace km::ostore {

namespace {

// The old counterpart of a new entity or property. A renaming identifier names the old one; it stays
// in the versions after the rename, so a counterpart of the same name that carries the same
// identifier is the same thing unchanged, and a name the identifier no longer finds is kept.
template<class T, class Lookup>
const T *counterpart(const Lookup &lookup, const QString &name, const QString &renamingIdentifier,
                     QString (*identifierOf)(const T *))
{
    // Take a new Task with renaming identifier Item. An old Task that also carries Item wins;
    // failing that, the old Item is taken, which is the rename itself; failing that, an old Task
    // with another identifier or none.
    if (!renamingIdentifier.isEmpty()) {
        if (const T *same = lookup(name); same && identifierOf(same) == renamingIdentifier)
            return same;
        if (const T *renamed = lookup(renamingIdentifier))
            return renamed;
    }
    return lookup(name);
}

const EntityDesc *oldEntityFor(const Model &oldModel, const EntityDesc *e)
{
    return counterpart<EntityDesc>([&](const QString &n) { return oldModel.entity(n); }, e->name(),
                                   e->renamingIdentifier(), [](const EntityDesc *o) { return o->renamingIdentifier(); });
}

// The lookup starts from the old counterpart of the entity that declares the attribute, so it
// works when entity and attribute are renamed together. An old transient attribute counts as
// absent, since it has no stored values to copy.
const AttributeDesc *oldAttributeFor(const Model &oldModel, const AttributeDesc *a)
{
    const EntityDesc *oe = oldEntityFor(oldModel, a->entity);
    if (!oe)
        return nullptr;
    const AttributeDesc *o = counterpart<AttributeDesc>([&](const QString &n) { return oe->attribute(n); }, a->name,
                                                        a->renamingIdentifier,
                                                        [](const AttributeDesc *x) { return x->renamingIdentifier; });
    return (o && !o->transient) ? o : nullptr;
}

const RelationshipDesc *oldRelationshipFor(const Model &oldModel, const RelationshipDesc *r)
{
    const EntityDesc *oe = oldEntityFor(oldModel, r->entity);
    if (!oe)
        return nullptr;
    return counterpart<RelationshipDesc>([&](const QString &n) { return oe->relationship(n); }, r->name,
                                         r->renamingIdentifier,
                                         [](const RelationshipDesc *x) { return x->renamingIdentifier; });
}

// One hop between two neighbouring versions. It opens no transaction and undoes nothing itself: on
// false the caller must roll back, as tables may be half converted. The schemas are held by
// reference and must outlive the step.
struct Step {
    SqliteConnection *c;
    const Schema &from;
    const Schema &to;
    km::Error err;

    bool exec(const QString &sql)
    {
        return c->exec(sql, &err);
    }

    // The name is bound as a value and compared with the catalogue, so it must come without SQL
    // quotes. A failed prepare also gives false.
    bool tableExists(const QString &bareName)
    {
        Statement s = c->prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), &err);
        if (!s.isValid())
            return false;
        s.bindText(1, bareName);
        int rc = 0;
        return s.step(&rc);
    }

    // Rebuilds one root table of the new model from the old one (or creates it).
    bool migrateRoot(const EntityDesc *root)
    {
        const EntityDesc *oldRoot = oldEntityFor(from.model(), root);
        if (oldRoot && oldRoot->superEntity())
            oldRoot = nullptr;   // was a sub-entity: not a lightweight change
        const QString table = Schema::tableName(root);
        // These three columns are in every root table and are copied unchanged below, which keeps
        // row keys and entity numbers intact.
        QStringList defs{QStringLiteral("_pk INTEGER PRIMARY KEY"), QStringLiteral("_ent INTEGER NOT NULL"),
                         QStringLiteral("_opt INTEGER NOT NULL DEFAULT 1")};
        for (const auto &[name, type] : to.columnsOf(root))
            defs.append(name + QLatin1Char(' ') + type);
        // With no old rows to bring over, an empty table under the final name is all that is
        // needed.
        if (!oldRoot || !tableExists(oldRoot->name()))
            return exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));

        // Column by column: copied from the old column it was (renamed or not), or the default.
        QStringList targetCols{QStringLiteral("_pk"), QStringLiteral("_ent"), QStringLiteral("_opt")};
        // Runs parallel to targetCols: entry i is the expression that fills target column i, so
        // every branch below must append equally to both. Each question mark in it takes the next
        // entry of binds, in order.
        QStringList sources{QStringLiteral("_pk"), QStringLiteral("_ent"), QStringLiteral("_opt")};
        QVariantList binds;
        QSet<QString> oldColumns;
        for (const auto &col : from.columnsOf(oldRoot))
            oldColumns.insert(col.first);
        // A root's table also holds the columns of its sub-entities. Each property is handled at
        // the entity that declares it, and a name already met elsewhere in the tree gets no second
        // column.
        QSet<QString> done;
        QList<const EntityDesc *> all{root};
        all.append(root->subEntities(true));
        for (const EntityDesc *e : all) {
            for (const AttributeDesc *a : e->attributes()) {
                if (a->entity != e || a->transient || done.contains(a->name))
                    continue;
                done.insert(a->name);
                targetCols.append(Schema::quote(a->name));
                const AttributeDesc *old = oldAttributeFor(from.model(), a);
                // The old attribute may exist but belong to another root's table. The copy reads
                // only this root's old table, so such a value cannot be selected and the default
                // is used.
                if (old && oldColumns.contains(Schema::quote(old->name))) {
                    // A changed type is converted by SQLite during the copy, row by row.
                    if (old->type == a->type)
                        sources.append(Schema::quote(old->name));
                    else
                        sources.append(QStringLiteral("CAST(%1 AS %2)").arg(Schema::quote(old->name), sqlTypeOf(a->type)));
                } else {
                    sources.append(QStringLiteral("?"));
                    QVariant def = a->defaultValue;
                    // Dates are bound as their number of seconds, so a default has to be turned
                    // into that form first.
                    if (a->type == AttrType::Date && def.isValid())
                        def = def.value<km::Date>().seconds();
                    binds.append(def);
                }
            }
            for (const RelationshipDesc *r : e->relationships()) {
                if (r->entity != e || done.contains(r->name))
                    continue;
                const RelMapping &m = to.mapping(r);
                // Relationships kept in join tables have no column here; migrateJoins deals with
                // them.
                if (m.storage != RelStorage::ForeignKey)
                    continue;
                done.insert(r->name);
                // A foreign key takes two columns, filled as a pair: both from the old pair, or
                // both NULL when the old model kept the relationship in another way or in another
                // table.
                targetCols.append(m.column);
                targetCols.append(m.entColumn);
                const RelationshipDesc *old = oldRelationshipFor(from.model(), r);
                const RelMapping *om = old ? &from.mapping(old) : nullptr;
                if (om && om->storage == RelStorage::ForeignKey && oldColumns.contains(om->column)) {
                    sources.append(om->column);
                    sources.append(om->entColumn);
                } else {
                    sources.append(QStringLiteral("NULL"));
                    sources.append(QStringLiteral("NULL"));
                }
            }
        }
        // The old table often has the same name as the new one and must stay readable during the
        // copy. Hence a temporary name first, then the drop, and only then the rename.
        const QString tmp = Schema::quote(QStringLiteral("_migrating_") + root->name());
        if (!exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(tmp, defs.join(QStringLiteral(", ")))))
            return false;
        Statement s = c->prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                                     .arg(tmp, targetCols.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                                          Schema::tableName(oldRoot)),
                                 &err);
        if (!s.isValid())
            return false;
        // SQLite numbers parameters from 1, so binds[0] goes to parameter 1.
        for (int i = 0; i < binds.size(); ++i)
            s.bindVariant(i + 1, binds[i]);
        const int rc = s.stepDone();
        if (rc != SQLITE_DONE) {
            err = c->errorForCode(rc, QStringLiteral("cannot copy %1").arg(root->name()));
            return false;
        }
        // Lets go of the prepared copy before the table it reads is dropped; SQLite refuses to
        // drop a table that a running statement still uses.
        s = Statement();
        if (!exec(QStringLiteral("DROP TABLE %1").arg(Schema::tableName(oldRoot)))
            || !exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(tmp, table)))
            return false;
        // The key row is filed under the root's name and has to follow a rename. If the name is
        // the same the row is rewritten as it was, and if there is none the update matches nothing
        // and still succeeds.
        Statement k = c->prepare(QStringLiteral("UPDATE _PrimaryKey SET ent=? WHERE ent=?"), &err);
        if (!k.isValid())
            return false;
        k.bindText(1, root->name());
        k.bindText(2, oldRoot->name());
        return k.stepDone() == SQLITE_DONE;
    }

    // Builds each join table of the new model once, though the relationships at both ends may map
    // to it. On return keepOld holds the old join tables whose rows were not copied, which run()
    // then drops.
    bool migrateJoins(QSet<QString> *keepOld)
    {
        QSet<QString> made;
        for (const EntityDesc *e : to.model().entities())
            for (const RelationshipDesc *r : e->relationships()) {
                const RelMapping &m = to.mapping(r);
                if (r->entity != e || m.storage != RelStorage::JoinTable || made.contains(m.joinTable))
                    continue;
                if (m.selfColumn != QLatin1String("a"))
                    continue;   // handled from the side that names the table
                made.insert(m.joinTable);
                // The mapped name includes its quotes. Taking size minus 2 characters from
                // position 1 strips them, so that the prefix can be added and the whole quoted
                // again.
                const QString tmp = Schema::quote(QStringLiteral("_migrating") + m.joinTable.mid(1, m.joinTable.size() - 2));
                if (!exec(QStringLiteral("CREATE TABLE %1 (a INTEGER NOT NULL, b INTEGER NOT NULL, ord_a INTEGER NOT NULL DEFAULT 0, "
                                         "ord_b INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (a, b)) WITHOUT ROWID")
                              .arg(tmp)))
                    return false;
                const RelationshipDesc *old = oldRelationshipFor(from.model(), r);
                const RelMapping *om = old ? &from.mapping(old) : nullptr;
                if (om && om->storage == RelStorage::JoinTable && tableExists(om->joinTable.mid(1, om->joinTable.size() - 2))) {
                    // The new side is always column a, but its old counterpart may have been b. An
                    // old mapping with self b, other a and order ord_b is read as SELECT b, a,
                    // ord_b, ord_a, so each key and its order land on the right side.
                    const QString oldOrdSelf = om->orderColumn;
                    const QString oldOrdOther = om->orderColumn == QLatin1String("ord_a") ? QStringLiteral("ord_b") : QStringLiteral("ord_a");
                    if (!exec(QStringLiteral("INSERT INTO %1 (a, b, ord_a, ord_b) SELECT %2, %3, %4, %5 FROM %6")
                                  .arg(tmp, om->selfColumn, om->otherColumn, oldOrdSelf, oldOrdOther, om->joinTable)))
                        return false;
                    // Copied and about to be dropped here. Left in the set, its name would be
                    // dropped again by run(), and if the new table has the same name that would
                    // delete the rows just copied.
                    keepOld->remove(om->joinTable);
                    if (!exec(QStringLiteral("DROP TABLE %1").arg(om->joinTable)))
                        return false;
                }
                if (!exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(tmp, m.joinTable)))
                    return false;
            }
        return true;
    }

    // Converts the whole store for one hop, stopping at the first failure. Old tables are dropped
    // only after the copies that read them, and the new schema's own statements run at the end,
    // when the tables have their final names.
    bool run()
    {
        QSet<QString> oldJoins;
        for (const QString &j : from.joinTables())
            oldJoins.insert(j);
        if (!migrateJoins(&oldJoins))
            return false;
        QSet<const EntityDesc *> keptOldRoots;
        for (const EntityDesc *e : to.model().entities()) {
            // Sub-entities live in their root's table and are migrated with it.
            if (e->superEntity())
                continue;
            if (const EntityDesc *o = oldEntityFor(from.model(), e))
                keptOldRoots.insert(o);
            if (!migrateRoot(e))
                return false;
        }
        // Tables of entities the new model no longer has.
        for (const EntityDesc *o : from.model().entities())
            if (!o->superEntity() && !keptOldRoots.contains(o) && !to.model().entity(o->name())
                && !exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Schema::tableName(o))))
                return false;
        // These are the old join tables that migrateJoins found no use for.
        for (const QString &j : oldJoins)
            if (!exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(j)))
                return false;
        for (const QString &sql : to.createStatements())
            if (!exec(sql))
                return false;
        return true;
    }
};

} // namespace

// Metadata and entityNumbers are read as the store's present state and replaced only on success,
// so after false they are as the caller passed them. The error is optional.
bool Migrator::migrate(SqliteConnection *c, const std::shared_ptr<const Model> &target, const ModelVersionSet *versions,
                       QVariantMap *metadata, QMap<QString, int> *entityNumbers, km::Error *error)
{
    const QString storeVersion = metadata->value(kModelVersionIdentifiersKey).toList().value(0).toString();
    auto missing = [&] {
        if (error)
            *error = makeError(MigrationMissingSource, QStringLiteral("no migration path from model version %1 to %2")
                                                           .arg(storeVersion, target->versionIdentifier()));
        return false;
    };
    // The target has to be the current version of the set; no other version can be migrated to.
    if (!versions || !versions->current() || versions->current()->versionIdentifier() != target->versionIdentifier())
        return missing();
    const auto source = versions->version(storeVersion);
    // A matching identifier is not enough: the source model must also agree with the store's
    // metadata, since the copies are planned from that model's tables and columns.
    if (!source || !source->isCompatibleWithMetadata(*metadata))
        return missing();
    const auto chain = versions->chainFrom(storeVersion);
    if (chain.isEmpty())
        return missing();

    km::Error err;
    // IMMEDIATE takes SQLite's write lock at once, so a competing writer makes this fail before
    // any table is touched. The transaction spans all hops.
    if (!c->exec(QStringLiteral("BEGIN IMMEDIATE"), &err)) {
        if (error)
            *error = err;
        return false;
    }
    auto previous = source;
    QMap<QString, int> numbers = *entityNumbers;
    for (const auto &next : chain) {
        // Entity numbers follow renames, so stored _ent values stay valid.
        QMap<QString, int> mapped;
        for (const EntityDesc *e : next->entities()) {
            const EntityDesc *o = oldEntityFor(*previous, e);
            if (o && numbers.contains(o->name()))
                mapped.insert(e->name(), numbers.value(o->name()));
        }
        // The highest number is taken over all old entities, including removed ones. With Item 1
        // and Tag 2, renaming Item to Task, removing Tag and adding Note gives Task 1 and Note 3;
        // the 2 is not handed out again in this hop.
        int maxNumber = 0;
        for (int n : numbers)
            maxNumber = std::max(maxNumber, n);
        for (const EntityDesc *e : next->entities())
            if (!mapped.contains(e->name()))
                mapped.insert(e->name(), ++maxNumber);
        const Schema from(previous, numbers);
        const Schema to(next, mapped);
        Step step{c, from, to, {}};
        if (!step.run()) {
            // This undoes the earlier hops too, so the store returns to the version it started
            // from.
            c->exec(QStringLiteral("ROLLBACK"));
            KM_LOG_ERROR(QStringLiteral("migration %1 -> %2 failed: %3")
                             .arg(previous->versionIdentifier(), next->versionIdentifier(), step.err.toString()));
            if (error)
                *error = makeError(MigrationFailed,
                                   QStringLiteral("the store could not be migrated to %1: %2")
                                       .arg(next->versionIdentifier(), step.err.localizedDescription()));
            return false;
        }
        // The next hop starts from the tables and numbers this one produced.
        numbers = to.entityNumbers();
        previous = next;
    }
    // Changes go into a copy, as the caller's metadata must not move ahead of the commit.
    QVariantMap md = *metadata;
    md.insert(kModelVersionIdentifiersKey, QVariantList{target->versionIdentifier()});
    md.insert(kModelVersionHashesKey, target->entityHashes());
    QVariantMap nums;
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        nums.insert(it.key(), it.value());
    bool ok = true;
    // Both rows are written in the same transaction as the tables, so the recorded version, the
    // entity numbers and the table layout change together or not at all.
    for (const auto &[k, v] : {std::pair{QStringLiteral("metadata"), encodePlistValue(md)},
                               std::pair{QStringLiteral("entities"), encodePlistValue(nums)}}) {
        Statement s = c->prepare(QStringLiteral("INSERT OR REPLACE INTO _Metadata (k, v) VALUES (?, ?)"), &err);
        if (!s.isValid()) {
            ok = false;
            break;
        }
        s.bindText(1, k);
        s.bindBlob(2, v);
        if (s.stepDone() != SQLITE_DONE) {
            err = c->lastError(QStringLiteral("cannot write the store metadata"));
            ok = false;
            break;
        }
    }
    // SQLite can leave the transaction open when a COMMIT fails, for instance when the database is
    // busy, so the rollback is needed in that case as well.
    if (!ok || !c->exec(QStringLiteral("COMMIT"), &err)) {
        c->exec(QStringLiteral("ROLLBACK"));
        if (error)
            *error = makeError(MigrationFailed, err.localizedDescription());
        return false;
    }
    KM_LOG_INFO(QStringLiteral("store migrated from %1 to %2").arg(storeVersion, target->versionIdentifier()));
    *metadata = md;
    *entityNumbers = numbers;
    return true;
}

} // namespace km::ostore
