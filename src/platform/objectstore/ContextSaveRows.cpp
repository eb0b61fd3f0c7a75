// The rows of one save, in one write transaction: keys for the new objects, inserts, updates under the
// row versions (with the merge policy on a conflict), join-table rows and deletes.
#include "platform/objectstore/ContextSave.h"

#include "platform/objectstore/AttributeColumn.h"
#include "platform/objectstore/StoreError.h"

#include <QSet>
#include <algorithm>

namespace km::ostore {

// Gives each new object its m_savePk before any row is written, so a foreign key or join row can
// name an object inserted later in the list. Keys are counted per root entity: entities under the
// same root draw from one counter and never share a key.
bool ContextPrivate::allocatePks(const ObjectList &inserted)
{
    QHash<const EntityDesc *, qint64> next;
    // The objects of one entity mostly follow each other: the last one's counter is at hand
    // (a pointer into the table, set again whenever a root is added).
    const EntityDesc *lastEntity = nullptr;
    qint64 *lastNext = nullptr;
    for (qsizetype k = 0; k < inserted.size(); ++k) {
        prefetchAhead(inserted, k);
        ManagedObject *o = inserted[k].get();
        // The first object can't take this path, as lastEntity is still null, so lastNext is set
        // before it is read.
        if (o->m_entity == lastEntity) {
            o->m_savePk = ++*lastNext;
            continue;
        }
        const EntityDesc *root = o->m_entity->root();
        if (!next.contains(root)) {
            Statement s = c->prepare(QStringLiteral("SELECT max FROM _PrimaryKey WHERE ent=?"), &err);
            if (!s.isValid())
                return false;
            s.bindText(1, root->name());
            int rc = 0;
            qint64 mx = s.step(&rc) ? s.columnInt(0) : 0;
            // No row in _PrimaryKey is fine: the root has had no keys recorded yet and counting
            // starts from the table's own maximum. Other result codes are failures.
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
            // The higher of the recorded maximum and the table's wins. With 40 recorded and a row
            // 42 present, the next keys are 43 and 44. With 44 recorded and only rows up to 40
            // left, the next is 45, so a deleted row's key isn't handed out again.
            Statement t = c->prepare(QStringLiteral("SELECT coalesce(max(_pk), 0) FROM %1").arg(Schema::tableName(root)), &err);
            if (!t.isValid())
                return false;
            // An aggregate without GROUP BY yields one row even for an empty table, so getting no
            // row here means the query failed.
            if (t.step(&rc))
                mx = std::max(mx, t.columnInt(0));
            else
                return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
            next.insert(root, mx);
        }
        qint64 &n = next[root];
        o->m_savePk = ++n;
        lastEntity = o->m_entity;
        lastNext = &n;
    }
    // Records the last key given out for each root touched. It belongs to the same transaction as
    // the rows, so a rollback takes the counter back with them.
    for (auto it = next.begin(); it != next.end(); ++it) {
        Statement s = c->prepare(QStringLiteral("INSERT OR REPLACE INTO _PrimaryKey (ent, max) VALUES (?, ?)"), &err);
        if (!s.isValid())
            return false;
        s.bindText(1, it.key()->name());
        s.bindInt(2, it.value());
        const int rc = s.stepDone();
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
    }
    return true;
}

// Binds the two parameters of a foreign key, the target's key and its entity number, and moves i
// on by two in every branch. Both are set or both are NULL. The NULLs are bound explicitly because
// a reused statement keeps its earlier bindings across a reset.
void ContextPrivate::bindKey(Statement &s, int &i, const ManagedObject *o, const RelationshipDesc *r)
{
    const auto &slot = o->m_rels[size_t(r->index)];
    const ManagedObject *t = slot.loaded ? slot.one.get() : nullptr;
    if (!slot.loaded) {
        // Unchanged: keep the committed key.
        const ObjectID &id = o->m_relCommitted[size_t(r->index)].one;
        if (id.isNull()) {
            s.bindNull(i++);
            s.bindNull(i++);
        } else {
            s.bindInt(i++, id.primaryKey());
            s.bindInt(i++, schema->entityNumber(id.entity()));
        }
        return;
    }
    // A target inserted and deleted before this save gets no row, so the reference is written as
    // NULL. The same happens when pkOf has no key to give and returns 0.
    const qint64 pk = t && !(t->m_deleted && t->m_inserted) ? pkOf(t) : 0;
    if (pk > 0) {
        s.bindInt(i++, pk);
        s.bindInt(i++, schema->entityNumber(t->m_entity));
    } else {
        s.bindNull(i++);
        s.bindNull(i++);
    }
}

bool ContextPrivate::insertRow(const ManagedObject *o)
{
    // A save's new objects are mostly of one entity after another: the last one's layout and
    // statement are kept at hand.
    if (o->m_entity != lastEntity) {
        auto it = inserts.find(o->m_entity);
        if (it == inserts.end()) {
            Statement st = c->prepare(schema->layout(o->m_entity).insert, &err);
            if (!st.isValid())
                return false;
            // lastInsert points into this map. That holds while more entities are added, since an
            // unordered_map doesn't move its elements when it grows.
            it = inserts.emplace(o->m_entity, std::move(st)).first;
        }
        lastEntity = o->m_entity;
        lastLayout = &schema->layout(o->m_entity);
        lastInsert = &it->second;
        lastEntityNumber = schema->entityNumber(o->m_entity);
    }
    const EntityLayout &l = *lastLayout;
    Statement &s = *lastInsert;
    // Parameters follow the layout's order: key, entity number, version, the stored attributes,
    // then two for each foreign key. With two attributes and one foreign key, the attributes are 4
    // and 5 and the key pair is 6 and 7.
    int i = 1;
    s.bindInt(i++, o->m_savePk);
    s.bindInt(i++, lastEntityNumber);
    // The row version starts at 1; updateRow raises it by one with each update.
    s.bindInt(i++, 1);
    // Read through the const list: the values are not detached.
    const QVariant *values = std::as_const(o->m_values).constData();
    for (const AttributeDesc *a : l.storedAttributes)
        if (!bindAttribute(s, i++, a, values[a->index], &err))
            return false;
    for (const RelationshipDesc *r : l.foreignKeys)
        bindKey(s, i, o, r);
    const int rc = s.stepDone();
    // SQLite refuses new bindings on a statement that has been stepped and not reset, and the next
    // object of this entity uses the same one. The result code is taken first.
    sqlite3_reset(s.handle());
    if (rc != SQLITE_DONE)
        return fail(c->errorForCode(rc, QStringLiteral("cannot insert %1").arg(o->m_entity->name())));
    // The step can finish without an error and still have added no row, so the count of changed
    // rows decides.
    if (c->changes() != 1)
        return fail(makeError(SqliteError,
                              QStringLiteral("cannot insert %1: its key or a value breaks a constraint")
                                  .arg(o->m_entity->name()),
                              {{kSqliteErrorKey, SQLITE_CONSTRAINT}}));
    return true;
}

// A three-way merge of the committed value, the object's value and the row as it is now.
// Afterwards the committed side and m_opt match the store, so updateRow can compare again and
// retry. With 5 committed, 7 here and 9 in the store, StoreTrumpByProperty takes 9; a policy other
// than that and Error keeps 7, to be written over the 9.
bool ContextPrivate::resolveConflict(ManagedObject *o, MergePolicy policy)
{
    const QString uri = o->m_id.uriString();
    if (policy == MergePolicy::Error)
        return fail(makeError(MergeConflict, QStringLiteral("%1 was changed by another writer").arg(uri),
                              {{kAffectedObjectsKey, QStringList{uri}}}));
    const EntityLayout &l = schema->layout(o->m_entity);
    Statement s = c->prepare(l.selectByPk, &err);
    if (!s.isValid())
        return false;
    s.bindInt(1, o->m_id.primaryKey());
    int rc = 0;
    if (!s.step(&rc)) {
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot reread %1").arg(uri)));
        return fail(makeError(MergeConflict, QStringLiteral("%1 was deleted by another writer").arg(uri),
                              {{kAffectedObjectsKey, QStringList{uri}}}));
    }
    // The retry's WHERE clause compares this version, so it must be the one just read. Attributes
    // follow from column 2, then two columns for each foreign key.
    o->m_opt = s.columnInt(1);
    int i = 2;
    for (const AttributeDesc *a : l.storedAttributes) {
        const QVariant store = readAttribute(s, i++, a);
        // Both comparisons need the old committed value, so they come before the assignments
        // below.
        const bool ours = o->attributeChanged(a);
        const bool theirs = store != o->committedAt(a->index);
        if (!ours || (theirs && policy == MergePolicy::StoreTrumpByProperty))
            o->m_values[a->index] = store;
        if (!o->m_committedIsValues)
            o->m_committed[a->index] = store;
    }
    const QString uuid = ctx->m_coordinator->storeUuid();
    for (const RelationshipDesc *r : l.foreignKeys) {
        const bool isNull = s.columnType(i) == SQLITE_NULL;
        const EntityDesc *t = schema->entityForNumber(int(s.columnInt(i + 1)));
        // A NULL key or an entity number the schema doesn't know gives a null ID, which counts as
        // no target.
        const ObjectID store = (!isNull && t) ? ObjectID::permanent(t, uuid, s.columnInt(i)) : ObjectID();
        i += 2;
        auto &cm = o->m_relCommitted[size_t(r->index)];
        // Worked out before cm.one is replaced, for the same reason as with the attributes.
        const bool ours = o->relationshipChanged(r);
        const bool theirs = store != cm.one;
        cm.one = store;
        if (!ours || (theirs && policy == MergePolicy::StoreTrumpByProperty)) {
            auto &slot = o->m_rels[size_t(r->index)];
            // With the slot unloaded, bindKey takes the key from the committed side, which now
            // holds the store's target.
            slot.loaded = false;
            slot.one = nullptr;
        }
    }
    return true;
}

// Looks only at whether the list changed, not whether it is loaded. A list writeJoins skips
// because its changes are deferred can therefore still raise the version of its owner's row.
bool ContextPrivate::joinRowsChange(const ManagedObject *o) const
{
    for (const RelationshipDesc *r : o->m_entity->relationships())
        if (schema->mapping(r).storage == RelStorage::JoinTable && o->relationshipChanged(r))
            return true;
    return false;
}

// Writes the changed columns only if the row still has the version this object knows. An object at
// version 3 updates WHERE _opt=3 and leaves 4, so another writer still holding 3 matches no row
// and has a conflict to resolve.
bool ContextPrivate::updateRow(ManagedObject *o, MergePolicy policy)
{
    // The changed columns, each value compared once. The rows of a save mostly change the same
    // columns of one entity: the statement of each set of columns is built and prepared once a save.
    QList<const AttributeDesc *> attrs;
    QList<const RelationshipDesc *> keys;
    std::string key;
    const auto changedColumns = [&] {
        const EntityLayout &l = schema->layout(o->m_entity);
        attrs.clear();
        keys.clear();
        key.clear();
        const EntityDesc *entity = o->m_entity;
        // The key is the entity's address, the changed attributes' indexes, a bar, then the
        // foreign keys' indexes, all as raw bytes of fixed width. Attributes 0 and 2 with foreign
        // key 1 give address, 0, 2, bar, 1. The bar keeps attribute 1 apart from foreign key 1.
        key.append(reinterpret_cast<const char *>(&entity), sizeof entity);
        for (qsizetype i = 0; i < l.storedAttributes.size(); ++i)
            if (o->attributeChanged(l.storedAttributes[i])) {
                attrs.append(l.storedAttributes[i]);
                key.append(reinterpret_cast<const char *>(&i), sizeof i);
            }
        key.push_back('|');
        for (qsizetype i = 0; i < l.foreignKeys.size(); ++i)
            if (o->relationshipChanged(l.foreignKeys[i])) {
                keys.append(l.foreignKeys[i]);
                key.append(reinterpret_cast<const char *>(&i), sizeof i);
            }
    };
    changedColumns();
    // Nothing of the row changes (its changes are lists kept in other rows, or values set back):
    // the row and its version stay as they are. A join-table list counts as part of the row, so
    // another writer's stale copy of that list meets a conflict.
    if (attrs.isEmpty() && keys.isEmpty() && !joinRowsChange(o)) {
        unwritten.insert(o);
        return true;
    }
    // At most one merge and one retry: a row that changes again in between ends the save with a
    // conflict.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            changedColumns();   // the conflict's merge may have changed which columns differ
        auto it = updates.find(key);
        if (it == updates.end()) {
            // Each column brings its own trailing comma, so the text stays valid with no columns
            // at all: a change of join rows alone gives SET _opt=_opt+1. The binding below must
            // follow the same order, attributes first, then key pairs.
            QString sets;
            for (const AttributeDesc *a : std::as_const(attrs))
                sets += schema->attributeColumn(a) + QStringLiteral("=?, ");
            for (const RelationshipDesc *r : std::as_const(keys)) {
                const RelMapping &m = schema->mapping(r);
                sets += m.column + QStringLiteral("=?, ") + m.entColumn + QStringLiteral("=?, ");
            }
            Statement st = c->prepare(QStringLiteral("UPDATE %1 SET %2_opt=_opt+1 WHERE _pk=? AND _opt=?")
                                          .arg(Schema::tableName(o->m_entity), sets),
                                      &err);
            if (!st.isValid())
                return false;
            it = updates.emplace(key, std::move(st)).first;
        }
        Statement &s = it->second;
        int i = 1;
        for (const AttributeDesc *a : std::as_const(attrs))
            if (!bindAttribute(s, i++, a, o->m_values.at(a->index), &err)) {
                sqlite3_reset(s.handle());
                return false;
            }
        for (const RelationshipDesc *r : std::as_const(keys))
            bindKey(s, i, o, r);
        s.bindInt(i++, o->m_id.primaryKey());
        s.bindInt(i++, o->m_opt);
        const int rc = s.stepDone();
        sqlite3_reset(s.handle());
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot update %1").arg(o->m_id.uriString())));
        // No row changed means that the version differs or the row is gone; resolveConflict
        // rereads it to tell which.
        if (c->changes() == 1) {
            o->m_opt += 1;
            return true;
        }
        if (attempt == 1 || !resolveConflict(o, policy))
            break;
    }
    // A failed resolveConflict has left its own error, which is kept. This one is for a second
    // miss.
    if (err.isNull())
        err = makeError(MergeConflict, QStringLiteral("%1 keeps changing under the save").arg(o->m_id.uriString()));
    return false;
}

// Binds a, b and x as parameters 1 to 3, leaving out b or x when negative. Zero is bound, which
// the first position of an ordered list relies on.
bool ContextPrivate::exec(const QString &sql, qint64 a, qint64 b, qint64 x)
{
    Statement s = c->prepare(sql, &err);
    if (!s.isValid())
        return false;
    s.bindInt(1, a);
    if (b >= 0)
        s.bindInt(2, b);
    if (x >= 0)
        s.bindInt(3, x);
    const int rc = s.stepDone();
    if (rc != SQLITE_DONE)
        return fail(c->errorForCode(rc, QStringLiteral("cannot write")));
    return true;
}

// Writes the difference between the committed list and the current one. From 3, 5 to 5, 8 the row
// for 3 is deleted and one for 8 is added; in an ordered list 5 also moves to position 0 and 8
// gets position 1. For an updated object this runs after updateRow has passed the version check.
bool ContextPrivate::writeJoins(const ManagedObject *o)
{
    for (const RelationshipDesc *r : o->m_entity->relationships()) {
        const RelMapping &m = schema->mapping(r);
        const auto &slot = o->m_rels[size_t(r->index)];
        // A list not loaded has only deferred inverse changes: the other sides write those rows.
        if (m.storage != RelStorage::JoinTable || !slot.loaded || !o->relationshipChanged(r))
            continue;
        const qint64 self = pkOf(o);
        // Targets without a key are left out, such as an object inserted and deleted before this
        // save. Positions count only the members that remain.
        QList<qint64> current;
        if (r->toMany) {
            for (const auto &t : slot.many)
                if (qint64 pk = pkOf(t.get()); pk > 0)
                    current.append(pk);
        } else if (slot.one) {
            if (qint64 pk = pkOf(slot.one.get()); pk > 0)
                current.append(pk);
        }
        QSet<qint64> before;
        // A new object has no rows yet, so its whole list counts as added.
        if (!o->m_inserted) {
            const auto &cm = o->m_relCommitted[size_t(r->index)];
            for (const ObjectID &id : cm.many)
                before.insert(id.primaryKey());
            if (!cm.one.isNull())
                before.insert(cm.one.primaryKey());
        }
        const QSet<qint64> now(current.begin(), current.end());
        for (qint64 pk : before)
            if (!now.contains(pk)
                && !exec(QStringLiteral("DELETE FROM %1 WHERE %2=? AND %3=?").arg(m.joinTable, m.selfColumn, m.otherColumn),
                         self, pk))
                return false;
        if (!r->ordered) {
            // The other side of the relationship may have written the same pair earlier in this
            // save; the insert then does nothing.
            for (qint64 pk : current)
                if (!before.contains(pk)
                    && !exec(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?, ?)").arg(m.joinTable, m.selfColumn, m.otherColumn),
                             self, pk))
                    return false;
            continue;
        }
        // A new member's row comes with its position (the other side may have written the row
        // already: then only this side's position is set); members kept get their new position.
        const QString add = QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?) ON CONFLICT (a, b) DO UPDATE SET %4=excluded.%4")
                                .arg(m.joinTable, m.selfColumn, m.otherColumn, m.orderColumn);
        const QString move = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=? AND %4=?").arg(m.joinTable, m.orderColumn, m.selfColumn, m.otherColumn);
        // The two statements take their parameters in different orders: move has the position
        // first, add has it last.
        for (qsizetype i = 0; i < current.size(); ++i)
            if (!(before.contains(current[i]) ? exec(move, qint64(i), self, current[i]) : exec(add, self, current[i], qint64(i))))
                return false;
    }
    return true;
}

// Deletes by key alone, without comparing the version. The number of rows removed isn't checked,
// so a row that is already gone is no error.
bool ContextPrivate::deleteRow(const ManagedObject *o)
{
    // The statements of an entity's deletes (its row, then its rows in join tables), made once a save.
    auto it = deletes.find(o->m_entity);
    if (it == deletes.end()) {
        std::vector<Statement> statements;
        Statement row = c->prepare(QStringLiteral("DELETE FROM %1 WHERE _pk=?").arg(Schema::tableName(o->m_entity)), &err);
        if (!row.isValid())
            return false;
        statements.push_back(std::move(row));
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            const RelMapping &m = schema->mapping(r);
            if (m.storage != RelStorage::JoinTable)
                continue;
            Statement join = c->prepare(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(m.joinTable, m.selfColumn), &err);
            if (!join.isValid())
                return false;
            statements.push_back(std::move(join));
        }
        // Stored only once every statement is prepared, so a failure above leaves no partial list
        // behind.
        it = deletes.emplace(o->m_entity, std::move(statements)).first;
    }
    const qint64 pk = o->m_id.primaryKey();
    for (Statement &s : it->second) {
        s.bindInt(1, pk);
        const int rc = s.stepDone();
        sqlite3_reset(s.handle());
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot write")));
    }
    return true;
}

// Inserts come first, then updates, join rows of the updated objects, deletes and metadata. The
// first failure skips the remaining steps and leads to the rollback, with its error in err.
bool ContextPrivate::writeTransaction(const Changes &ch, const QVariantMap *metadata, MergePolicy policy, bool nested)
{
    inserts.reserve(8);
    // BEGIN IMMEDIATE takes the write lock at once, so no other connection can write between
    // reading the key counters and storing them.
    bool ok = c->exec(nested ? QStringLiteral("SAVEPOINT km_save") : QStringLiteral("BEGIN IMMEDIATE"), &err)
              && allocatePks(ch.inserted);
    for (qsizetype k = 0; ok && k < ch.inserted.size(); ++k) {
        prefetchAhead(ch.inserted, k);
        prefetchTextAhead(ch.inserted, k);
        ok = insertRow(ch.inserted[k].get()) && writeJoins(ch.inserted[k].get());
    }
    for (const auto &o : ch.updated)
        if (ok)
            ok = updateRow(o.get(), policy);
    for (const auto &o : ch.updated)
        if (ok)
            ok = writeJoins(o.get());
    for (const auto &o : ch.deleted)
        if (ok)
            ok = deleteRow(o.get());
    if (ok && metadata)
        ok = ctx->m_coordinator->writeMetadata(c, *metadata, &err);
    if (ok)
        ok = c->exec(nested ? QStringLiteral("RELEASE km_save") : QStringLiteral("COMMIT"), &err);
    inserts.clear();
    updates.clear();
    deletes.clear();
    // Must go with inserts.clear(): lastInsert now points at a destroyed statement, and a null
    // lastEntity makes insertRow look it up afresh.
    lastEntity = nullptr;
    if (!ok) {
        // These keys were never committed. Set to 0, pkOf reports none for an object whose ID is
        // still temporary, and the next save allocates again.
        for (const auto &o : ch.inserted)
            o->m_savePk = 0;
        if (nested) {
            // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow.
            // The outer transaction goes on with what it had before this save.
            c->exec(QStringLiteral("ROLLBACK TO km_save"));
            c->exec(QStringLiteral("RELEASE km_save"));
        } else {
            c->exec(QStringLiteral("ROLLBACK"));
        }
    }
    return ok;
}

} // namespace km::ostore
