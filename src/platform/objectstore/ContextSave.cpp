// Context::save and the steps it takes: willSave rounds, validation, one write transaction, then the
// saved state and the announcements.
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/AttributeColumn.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"

#include <QSet>
#include <algorithm>
#include <unordered_map>
#include <utility>

namespace km::ostore {

struct ContextPrivate {
    // A large save walks lists of objects that lie far apart in memory (each with its values in yet
    // another block): asking early for the objects a few steps ahead hides most of the wait for them.
    static void prefetchAhead(const ObjectList &l, qsizetype i)
    {
        constexpr qsizetype kAhead = 8;
        if (i + kAhead < l.size()) {
            const char *p = reinterpret_cast<const char *>(l.at(i + kAhead).get());
            for (size_t line = 0; line < sizeof(ManagedObject); line += 64)
                __builtin_prefetch(p + line);
        }
        if (i + kAhead / 2 < l.size())
            __builtin_prefetch(l.at(i + kAhead / 2)->m_values.constData());
    }

    // The text of the values of an object a few steps ahead, for the rows written (its values
    // were asked for earlier by prefetchAhead).
    static void prefetchTextAhead(const ObjectList &l, qsizetype i)
    {
        constexpr qsizetype kAhead = 2;
        if (i + kAhead >= l.size())
            return;
        const QtPrivate::QMetaTypeInterface *text = QMetaType::fromType<QString>().iface();
        for (const QVariant &v : std::as_const(l.at(i + kAhead)->m_values))
            if (v.data_ptr().typeInterface() == text)
                __builtin_prefetch(static_cast<const QString *>(v.constData())->constData());
    }

    Context *ctx;
    SqliteConnection *c;
    const Schema *schema;
    std::unordered_map<const EntityDesc *, Statement> inserts;
    km::Error err;
    QSet<const ManagedObject *> unwritten;   // updated objects whose row this save left as it was
    // The entity of the last row inserted, with its layout and statement.
    const EntityDesc *lastEntity = nullptr;
    const EntityLayout *lastLayout = nullptr;
    Statement *lastInsert = nullptr;

    qint64 pkOf(const ManagedObject *o) const
    {
        if (!o)
            return 0;
        if (o->m_id.isTemporary())
            return o->m_savePk;
        return o->m_id.primaryKey();
    }

    bool fail(const km::Error &e)
    {
        err = e;
        return false;
    }

    bool allocatePks(const ObjectList &inserted)
    {
        QHash<const EntityDesc *, qint64> next;
        // The objects of one entity mostly follow each other: the last one's counter is at hand
        // (a pointer into the table, set again whenever a root is added).
        const EntityDesc *lastEntity = nullptr;
        qint64 *lastNext = nullptr;
        for (qsizetype k = 0; k < inserted.size(); ++k) {
            prefetchAhead(inserted, k);
            ManagedObject *o = inserted[k].get();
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
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
                Statement t = c->prepare(QStringLiteral("SELECT coalesce(max(_pk), 0) FROM %1").arg(Schema::tableName(root)), &err);
                if (!t.isValid())
                    return false;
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

    ManagedObject *currentOne(const ManagedObject *o, const RelationshipDesc *r)
    {
        const auto &slot = o->m_rels[size_t(r->index)];
        return slot.loaded ? slot.one.get() : nullptr;
    }

    void bindKey(Statement &s, int &i, const ManagedObject *o, const RelationshipDesc *r)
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
        const qint64 pk = t && !(t->m_deleted && t->m_inserted) ? pkOf(t) : 0;
        if (pk > 0) {
            s.bindInt(i++, pk);
            s.bindInt(i++, schema->entityNumber(t->m_entity));
        } else {
            s.bindNull(i++);
            s.bindNull(i++);
        }
    }

    bool insertRow(const ManagedObject *o)
    {
        // A save's new objects are mostly of one entity after another: the last one's layout and
        // statement are kept at hand.
        if (o->m_entity != lastEntity) {
            auto it = inserts.find(o->m_entity);
            if (it == inserts.end()) {
                Statement st = c->prepare(schema->layout(o->m_entity).insert, &err);
                if (!st.isValid())
                    return false;
                it = inserts.emplace(o->m_entity, std::move(st)).first;
            }
            lastEntity = o->m_entity;
            lastLayout = &schema->layout(o->m_entity);
            lastInsert = &it->second;
        }
        const EntityLayout &l = *lastLayout;
        Statement &s = *lastInsert;
        int i = 1;
        s.bindInt(i++, o->m_savePk);
        s.bindInt(i++, schema->entityNumber(o->m_entity));
        s.bindInt(i++, 1);
        for (const AttributeDesc *a : l.storedAttributes)
            if (!bindAttribute(s, i++, a, o->m_values[a->index], &err))
                return false;
        for (const RelationshipDesc *r : l.foreignKeys)
            bindKey(s, i, o, r);
        const int rc = s.stepDone();
        sqlite3_reset(s.handle());
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot insert %1").arg(o->m_entity->name())));
        if (c->changes() != 1)
            return fail(makeError(SqliteError,
                                  QStringLiteral("cannot insert %1: its key or a value breaks a constraint")
                                      .arg(o->m_entity->name()),
                                  {{kSqliteErrorKey, SQLITE_CONSTRAINT}}));
        return true;
    }

    // Rereads a row for the merge policy; false with a conflict error when it is gone.
    bool resolveConflict(ManagedObject *o, MergePolicy policy)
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
        o->m_opt = s.columnInt(1);
        int i = 2;
        for (const AttributeDesc *a : l.storedAttributes) {
            const QVariant store = readAttribute(s, i++, a);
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
            const ObjectID store = (!isNull && t) ? ObjectID::permanent(t, uuid, s.columnInt(i)) : ObjectID();
            i += 2;
            auto &cm = o->m_relCommitted[size_t(r->index)];
            const bool ours = o->relationshipChanged(r);
            const bool theirs = store != cm.one;
            cm.one = store;
            if (!ours || (theirs && policy == MergePolicy::StoreTrumpByProperty)) {
                auto &slot = o->m_rels[size_t(r->index)];
                slot.loaded = false;
                slot.one = nullptr;
            }
        }
        return true;
    }

    // Whether a join row of o changes in this save (a to-many list kept in a join table).
    bool joinRowsChange(const ManagedObject *o) const
    {
        for (const RelationshipDesc *r : o->m_entity->relationships())
            if (schema->mapping(r).storage == RelStorage::JoinTable && o->relationshipChanged(r))
                return true;
        return false;
    }

    bool updateRow(ManagedObject *o, MergePolicy policy)
    {
        // Nothing of the row changes (its changes are lists kept in other rows, or values set back):
        // the row and its version stay as they are. A join-table list counts as part of the row, so
        // another writer's stale copy of that list meets a conflict.
        {
            const EntityLayout &l = schema->layout(o->m_entity);
            const bool columns = std::any_of(l.storedAttributes.begin(), l.storedAttributes.end(),
                                             [o](const AttributeDesc *a) { return o->attributeChanged(a); })
                                 || std::any_of(l.foreignKeys.begin(), l.foreignKeys.end(),
                                                [o](const RelationshipDesc *r) { return o->relationshipChanged(r); });
            if (!columns && !joinRowsChange(o)) {
                unwritten.insert(o);
                return true;
            }
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const EntityLayout &l = schema->layout(o->m_entity);
            QList<const AttributeDesc *> attrs;
            QList<const RelationshipDesc *> keys;
            QString sets;
            for (const AttributeDesc *a : l.storedAttributes)
                if (o->attributeChanged(a)) {
                    attrs.append(a);
                    sets += schema->attributeColumn(a) + QStringLiteral("=?, ");
                }
            for (const RelationshipDesc *r : l.foreignKeys)
                if (o->relationshipChanged(r)) {
                    keys.append(r);
                    const RelMapping &m = schema->mapping(r);
                    sets += m.column + QStringLiteral("=?, ") + m.entColumn + QStringLiteral("=?, ");
                }
            Statement s = c->prepare(QStringLiteral("UPDATE %1 SET %2_opt=_opt+1 WHERE _pk=? AND _opt=?")
                                         .arg(Schema::tableName(o->m_entity), sets),
                                     &err);
            if (!s.isValid())
                return false;
            int i = 1;
            for (const AttributeDesc *a : attrs)
                if (!bindAttribute(s, i++, a, o->m_values.at(a->index), &err))
                    return false;
            for (const RelationshipDesc *r : keys)
                bindKey(s, i, o, r);
            s.bindInt(i++, o->m_id.primaryKey());
            s.bindInt(i++, o->m_opt);
            const int rc = s.stepDone();
            if (rc != SQLITE_DONE)
                return fail(c->errorForCode(rc, QStringLiteral("cannot update %1").arg(o->m_id.uriString())));
            if (c->changes() == 1) {
                o->m_opt += 1;
                return true;
            }
            if (attempt == 1 || !resolveConflict(o, policy))
                break;
        }
        if (err.isNull())
            err = makeError(MergeConflict, QStringLiteral("%1 keeps changing under the save").arg(o->m_id.uriString()));
        return false;
    }

    bool exec(const QString &sql, qint64 a, qint64 b = -1, qint64 x = -1)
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

    bool writeJoins(const ManagedObject *o)
    {
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            const RelMapping &m = schema->mapping(r);
            const auto &slot = o->m_rels[size_t(r->index)];
            // A list not loaded has only deferred inverse changes: the other sides write those rows.
            if (m.storage != RelStorage::JoinTable || !slot.loaded || !o->relationshipChanged(r))
                continue;
            const qint64 self = pkOf(o);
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
            for (qsizetype i = 0; i < current.size(); ++i)
                if (!(before.contains(current[i]) ? exec(move, qint64(i), self, current[i]) : exec(add, self, current[i], qint64(i))))
                    return false;
        }
        return true;
    }

    bool deleteRow(const ManagedObject *o)
    {
        const qint64 pk = o->m_id.primaryKey();
        if (!exec(QStringLiteral("DELETE FROM %1 WHERE _pk=?").arg(Schema::tableName(o->m_entity)), pk))
            return false;
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            const RelMapping &m = schema->mapping(r);
            if (m.storage == RelStorage::JoinTable
                && !exec(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(m.joinTable, m.selfColumn), pk))
                return false;
        }
        return true;
    }

    // ---- The steps of Context::save, in order.

    // willSave rounds: again for objects changed by other objects' hooks. A round in which no object
    // was marked (changed, inserted or deleted) leaves nothing for another one.
    static bool runWillSaveRounds(Context &ctx, km::Error *error)
    {
        ctx.processPendingChanges();
        for (int round = 0;; ++round) {
            const quint64 marks = ctx.m_willSaveMarks;
            ObjectList pending;
            for (const ObjectList *list : {&ctx.m_insertedList, &ctx.m_updatedList, &ctx.m_deletedList})
                for (qsizetype k = 0; k < list->size(); ++k) {
                    prefetchAhead(*list, k);
                    const auto &o = list->at(k);
                    if (o->m_needsWillSave && o->m_context == &ctx && o->hasChanges()) {
                        o->m_needsWillSave = false;   // also keeps it out of this round twice
                        pending.append(o);
                    }
                }
            if (pending.isEmpty())
                return true;
            if (round >= 10) {
                *error = makeError(ValidationMultipleErrors,
                                   QStringLiteral("willSave hooks keep changing objects after 10 rounds"));
                return false;
            }
            for (const auto &o : pending) {
                o->m_inWillSave = true;
                o->willSave();
                o->m_inWillSave = false;
            }
            ctx.processPendingChanges();
            if (ctx.m_willSaveMarks == marks)
                return true;
        }
    }

    struct Changes {
        ObjectList inserted, updated, deleted;
        ObjectList dropped;   // inserted and deleted before any save: never written
        bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    };

    static Changes collectChanges(Context &ctx)
    {
        Changes ch;
        // Usually every listed object is saved: the list itself is then shared, not copied handle
        // by handle (and no second set of handles is let go of later).
        qsizetype k = 0;
        const ObjectList &listed = ctx.m_insertedList;
        for (; k < listed.size(); ++k) {
            prefetchAhead(listed, k);
            const ManagedObject *o = listed[k].get();
            if (o->m_context != &ctx || !o->isInserted())
                break;
        }
        if (k == listed.size()) {
            ch.inserted = listed;
        } else {
            ch.inserted.reserve(listed.size());
            for (qsizetype i = 0; i < k; ++i)
                ch.inserted.append(listed[i]);
            for (; k < listed.size(); ++k) {
                prefetchAhead(listed, k);
                const auto &o = listed[k];
                if (o->m_context != &ctx)
                    continue;
                if (o->isInserted())
                    ch.inserted.append(o);
                else if (o->m_deleted)
                    ch.dropped.append(o);
            }
        }
        ch.updated = ctx.updatedObjects();
        ch.deleted = ctx.deletedObjects();
        return ch;
    }

    // Mandatory values and deny rules; a null error when everything may be saved.
    static km::Error validate(const Context &ctx, const Changes &ch)
    {
        QVariantList problems;
        auto problem = [&](long long code, const QString &text, const ManagedObject *o, const QString &key) {
            problems.append(QVariant::fromValue(makeError(code, text,
                                                          {{kValidationKeyErrorKey, key},
                                                           {kAffectedObjectsKey, QStringList{o->m_id.uriString()}}})));
        };
        for (const ObjectList *list : {&ch.inserted, &ch.updated})
            for (const auto &o : *list) {
                for (const AttributeDesc *a : o->m_entity->attributes())
                    if (!a->optional && !a->transient && !o->m_values.at(a->index).isValid())
                        problem(ValidationMissingMandatoryProperty,
                                QStringLiteral("%1.%2 is required").arg(o->m_entity->name(), a->name), o.get(), a->name);
                for (const RelationshipDesc *r : o->m_entity->relationships()) {
                    if (r->optional || r->toMany)
                        continue;
                    const auto &slot = o->m_rels[size_t(r->index)];
                    const bool empty = slot.loaded ? !slot.one : o->m_relCommitted[size_t(r->index)].one.isNull();
                    if (empty)
                        problem(ValidationMissingMandatoryProperty,
                                QStringLiteral("%1.%2 is required").arg(o->m_entity->name(), r->name), o.get(), r->name);
                }
            }
        for (const auto &o : ctx.m_deletedList) {
            if (!o->m_deleted || o->m_context != &ctx)
                continue;
            for (const RelationshipDesc *r : o->m_entity->relationships())
                if (r->deleteRule == DeleteRule::Deny && o->countOf(r->name) > 0)
                    problem(ValidationRelationshipDeniedDelete,
                            QStringLiteral("%1 cannot be deleted while %2 is not empty").arg(o->m_entity->name(), r->name),
                            o.get(), r->name);
        }
        if (problems.size() == 1)
            return problems.first().value<km::Error>();
        if (problems.size() > 1)
            return makeError(ValidationMultipleErrors, QStringLiteral("%1 validation errors").arg(problems.size()),
                             {{kDetailedErrorsKey, problems}});
        return {};
    }

    // One transaction for every row, join and the staged metadata; rolled back as a whole on failure.
    // Inside an open transaction (nested), a savepoint in it, rolled back to on failure.
    bool writeTransaction(const Changes &ch, const QVariantMap *metadata, MergePolicy policy, bool nested = false)
    {
        inserts.reserve(8);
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
        lastEntity = nullptr;
        if (!ok) {
            for (const auto &o : ch.inserted)
                o->m_savePk = 0;
            if (nested) {
                c->exec(QStringLiteral("ROLLBACK TO km_save"));
                c->exec(QStringLiteral("RELEASE km_save"));
            } else {
                c->exec(QStringLiteral("ROLLBACK"));
            }
        }
        return ok;
    }

    // Temporary IDs become permanent; snapshots become the saved values; one pass per list (the
    // objects of a large save are far apart in memory). A relationship target not reached yet in
    // the pass still has its temporary ID: its permanent one comes from the key it was saved with.
    static SaveNotification commitSaved(Context &ctx, const Changes &ch)
    {
        const QString uuid = ctx.m_coordinator->storeUuid();
        auto savedID = [&uuid](const ManagedObject *t) {
            return t->m_id.isTemporary() && t->m_savePk ? ObjectID::permanent(t->m_entity, uuid, t->m_savePk) : t->m_id;
        };
        auto snapshot = [&](ManagedObject *o) {
            // As after a read: the values are the committed ones (no copy of them is made).
            o->m_committed.clear();
            o->m_committedIsValues = true;
            for (size_t i = 0; i < o->m_rels.size(); ++i) {
                auto &slot = o->m_rels[i];
                if (!slot.loaded && slot.deferred) {
                    // Deferred inverse changes: onto a committed list already read (no query), else
                    // dropped, the saved rows holding them now.
                    if (o->m_relCommitted[i].loaded) {
                        for (const RelationshipDesc *r : o->m_entity->relationships())
                            if (size_t(r->index) == i)
                                o->loadRelationship(r);
                    } else {
                        slot.deferred = false;
                        ctx.dropDeferred(o, int(i));
                    }
                }
                if (!slot.loaded)
                    continue;
                auto &cm = o->m_relCommitted[i];
                cm.loaded = true;
                cm.one = slot.one ? savedID(slot.one.get()) : ObjectID();
                cm.many.clear();
                cm.many.reserve(slot.many.size());
                for (const auto &t : std::as_const(slot.many))
                    cm.many.append(savedID(t.get()));
            }
            o->m_updated = false;
            o->m_listedUpdated = false;
            o->m_needsWillSave = false;
        };
        SaveNotification note;
        note.context = &ctx;
        note.inserted = ch.inserted;
        note.updated = ch.updated;
        note.deleted = ch.deleted;
        note.insertedIDs.reserve(ch.inserted.size());
        note.updatedIDs.reserve(ch.updated.size());
        note.deletedIDs.reserve(ch.deleted.size());
        for (qsizetype k = 0; k < ch.inserted.size(); ++k) {
            prefetchAhead(ch.inserted, k);
            ManagedObject *o = ch.inserted[k].get();
            o->m_id = ObjectID::permanent(o->m_entity, uuid, o->m_savePk);
            o->m_savePk = 0;
            o->m_inserted = false;
            o->m_opt = 1;
            ctx.m_registered.addSaved(o);
            snapshot(o);
            note.insertedIDs.append(o->m_id);
        }
        ctx.m_registered.endSaved();
        for (const auto &o : ch.updated) {
            snapshot(o.get());
            note.updatedIDs.append(o->m_id);
        }
        for (const auto &o : ch.dropped)
            ctx.detach(o.get());
        for (const auto &o : ch.deleted) {
            ctx.m_registered.remove(o->m_id);
            o->m_listedDeleted = false;
            note.deletedIDs.append(o->m_id);
        }
        ctx.m_insertedList.clear();
        ctx.m_updatedList.clear();
        ctx.m_deletedList.clear();
        ctx.clearPendingIndex();
        return note;
    }

    // The rows the save wrote, from the committed values and keys (every target has its permanent
    // ID by now). Only observers read them: a context nobody observes skips a table of every row.
    static void addSavedRows(Context &ctx, const Changes &ch, const QSet<const ManagedObject *> &unwritten,
                             SaveNotification &note)
    {
        note.rows.reserve(ch.inserted.size() + ch.updated.size());
        const Schema *schema = ctx.m_coordinator->schema();
        // The committed values are the current ones after the snapshot (its transient values are
        // not the row's, and a context that loads the row does not take them).
        auto row = [&](const ManagedObject *o) {
            SavedRow r{o->m_id, o->m_opt, o->m_values, {}};
            const EntityLayout &l = schema->layout(o->m_entity);
            if (!l.foreignKeys.isEmpty())
                r.foreignKeys.reserve(l.foreignKeys.size());
            for (const RelationshipDesc *fk : l.foreignKeys) {
                // A target that got no key (not saved) was written as none.
                const ObjectID &t = o->m_relCommitted[size_t(fk->index)].one;
                r.foreignKeys.append(t.isTemporary() ? ObjectID() : t);
            }
            note.rows.emplace(o->m_id, std::move(r));
        };
        for (qsizetype k = 0; k < ch.inserted.size(); ++k) {
            prefetchAhead(ch.inserted, k);
            row(ch.inserted[k].get());
        }
        for (const auto &o : ch.updated)
            if (!unwritten.contains(o.get()))
                row(o.get());
        // A deleted row as it was last saved (a context that never read it can still tell what it
        // was); its unsaved changes and a fault never read give none.
        note.deletedRows.reserve(ch.deleted.size());
        for (const auto &o : ch.deleted) {
            if (o->m_fault || o->m_inaccessible)
                continue;
            const QList<const AttributeDesc *> &attributes = o->m_entity->attributes();
            SavedRow r{o->m_id, o->m_opt, {}, {}};
            r.values.resize(attributes.size());
            for (const AttributeDesc *a : attributes)
                r.values[a->index] = a->transient ? a->defaultValue : o->committedAt(a->index);
            const EntityLayout &l = schema->layout(o->m_entity);
            r.foreignKeys.reserve(l.foreignKeys.size());
            for (const RelationshipDesc *fk : l.foreignKeys) {
                const auto &cm = o->m_relCommitted[size_t(fk->index)];
                r.foreignKeys.append(cm.loaded ? cm.one : ObjectID());
            }
            note.deletedRows.emplace(o->m_id, std::move(r));
        }
    }

    // A save inside an open transaction: the didSave hooks run, its IDs wait for the commit's
    // announcement, and the deleted objects leave the context.
    static void holdSaved(Context &ctx, const Changes &ch, const SaveNotification &note)
    {
        for (const ObjectList *list : {&ch.inserted, &ch.updated, &ch.deleted})
            for (qsizetype k = 0; k < list->size(); ++k) {
                prefetchAhead(*list, k);
                list->at(k)->didSave();
            }
        Context::OpenTransaction &t = *ctx.m_transaction;
        t.inserted += note.insertedIDs;
        t.updated += note.updatedIDs;
        t.deleted += note.deletedIDs;
        t.unreleased += note.insertedIDs;
        t.unreleased += note.updatedIDs;
        for (const auto &o : ch.deleted)
            ctx.detach(o.get());
    }

    // didSave hooks, then the observers in registration order; deleted objects leave the context last.
    static void announceSaved(Context &ctx, const Changes &ch, const QSet<const ManagedObject *> &unwritten,
                              SaveNotification &note)
    {
        // The rows as the save left them, before the hooks run (or after, for an observer a hook added).
        const bool rows = !ctx.m_observers.isEmpty();
        if (rows)
            addSavedRows(ctx, ch, unwritten, note);
        for (const ObjectList *list : {&ch.inserted, &ch.updated, &ch.deleted})
            for (qsizetype k = 0; k < list->size(); ++k) {
                prefetchAhead(*list, k);
                list->at(k)->didSave();
            }
        const auto observers = ctx.m_observers;
        if (!rows && !observers.isEmpty())
            addSavedRows(ctx, ch, unwritten, note);
        for (const auto &[token, fn] : observers)
            fn(note);
        for (const auto &o : ch.deleted)
            ctx.detach(o.get());
    }
};

bool Context::save(km::Error *error)
{
    checkThread();
    auto fail = [&](const km::Error &e) {
        KM_LOG_ERROR(QStringLiteral("save failed: %1").arg(e.toString()));
        if (error)
            *error = e;
        return false;
    };
    if (m_saving)
        return fail(makeError(GenericError, QStringLiteral("save called while the context is saving")));
    if (!m_coordinator || !m_coordinator->hasStore())
        return fail(makeError(GenericError, QStringLiteral("no store is open")));
    m_saving = true;
    struct Guard {
        bool &b;
        ~Guard() { b = false; }
    } guard{m_saving};

    km::Error err;
    if (!ContextPrivate::runWillSaveRounds(*this, &err))
        return fail(err);
    const ContextPrivate::Changes changes = ContextPrivate::collectChanges(*this);
    if (err = ContextPrivate::validate(*this, changes); !err.isNull())
        return fail(err);

    QVariantMap staged;
    const bool hasMetadata = !m_transaction && m_coordinator->takeStagedMetadata(&staged);
    if (changes.isEmpty() && !hasMetadata) {
        // Nothing to write; drop what deleted-then-never-saved objects left behind.
        for (const auto &o : changes.dropped)
            detach(o.get());
        m_insertedList.clear();
        m_deletedList.clear();
        clearPendingIndex();
        return true;
    }
    auto restage = [&] {
        if (hasMetadata)
            m_coordinator->restageMetadata(staged);
    };
    if (m_transaction) {
        ContextPrivate p{this, m_transaction->connection, m_coordinator->schema(), {}, {}, {}};
        if (!p.writeTransaction(changes, nullptr, m_mergePolicy, true))
            return fail(makeError(p.err.code() ? p.err.code() : SaveFailed,
                                  QStringLiteral("the changes could not be saved: %1").arg(p.err.localizedDescription()),
                                  {{km::Error::kUnderlyingErrorKey, QVariant::fromValue(p.err)}}));
        const SaveNotification note = ContextPrivate::commitSaved(*this, changes);
        ContextPrivate::holdSaved(*this, changes, note);
        return true;
    }
    SqliteConnection *c = conn(&err);
    if (!c) {
        restage();
        return fail(err);
    }
    if (!m_coordinator->writeMutex().tryLockFor(m_coordinator->options().busyTimeoutMs)) {
        restage();
        return fail(makeError(StoreBusy, QStringLiteral("another save held the store too long")));
    }
    std::unique_lock<WriteLock> writeLock(m_coordinator->writeMutex(), std::adopt_lock);
    ContextPrivate p{this, c, m_coordinator->schema(), {}, {}, {}};
    const bool ok = p.writeTransaction(changes, hasMetadata ? &staged : nullptr, m_mergePolicy);
    writeLock.unlock();
    if (!ok) {
        restage();
        // Objects keep their changes; the row versions read during the failed attempt stay valid
        // because nothing was written.
        return fail(makeError(p.err.code() ? p.err.code() : SaveFailed,
                              QStringLiteral("the changes could not be saved: %1").arg(p.err.localizedDescription()),
                              {{km::Error::kUnderlyingErrorKey, QVariant::fromValue(p.err)}}));
    }
    if (hasMetadata)
        m_coordinator->metadataWritten(staged);
    SaveNotification note = ContextPrivate::commitSaved(*this, changes);
    ContextPrivate::announceSaved(*this, changes, p.unwritten, note);
    return true;
}

bool Context::beginTransaction(km::Error *error)
{
    checkThread();
    auto fail = [&](const km::Error &e) {
        if (error)
            *error = e;
        return false;
    };
    if (m_transaction || m_saving)
        return fail(makeError(GenericError, QStringLiteral("a transaction or a save is under way")));
    if (!m_coordinator || !m_coordinator->hasStore())
        return fail(makeError(GenericError, QStringLiteral("no store is open")));
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c)
        return fail(err);
    if (!m_coordinator->writeMutex().tryLockFor(m_coordinator->options().busyTimeoutMs))
        return fail(makeError(StoreBusy, QStringLiteral("another save held the store too long")));
    std::unique_lock<WriteLock> lock(m_coordinator->writeMutex(), std::adopt_lock);
    if (!c->exec(QStringLiteral("BEGIN IMMEDIATE"), &err))
        return fail(err);
    m_transaction = std::make_unique<OpenTransaction>();
    m_transaction->lock = std::move(lock);
    m_transaction->connection = c;
    return true;
}

bool Context::commitTransaction(km::Error *error)
{
    checkThread();
    auto fail = [&](const km::Error &e) {
        KM_LOG_ERROR(QStringLiteral("commit failed: %1").arg(e.toString()));
        if (error)
            *error = e;
        return false;
    };
    if (!m_transaction)
        return fail(makeError(GenericError, QStringLiteral("no transaction is open")));
    if (m_saving)
        return fail(makeError(GenericError, QStringLiteral("commit called while the context is saving")));
    km::Error err;
    if (!m_transaction->connection->exec(QStringLiteral("COMMIT"), &err)) {
        rollbackTransaction();
        return fail(makeError(SaveFailed, QStringLiteral("the changes could not be saved: %1").arg(err.localizedDescription()),
                              {{km::Error::kUnderlyingErrorKey, QVariant::fromValue(err)}}));
    }
    const std::unique_ptr<OpenTransaction> t = std::move(m_transaction);
    t->lock.unlock();
    // One change as the other connections see it: a row made and deleted again in it is none, and
    // a row it made is inserted, not updated.
    SaveNotification note;
    note.context = this;
    const QSet<ObjectID> deleted(t->deleted.cbegin(), t->deleted.cend());
    QSet<ObjectID> inserted;
    inserted.reserve(t->inserted.size());
    note.insertedIDs.reserve(t->inserted.size());
    for (const ObjectID &id : std::as_const(t->inserted)) {
        inserted.insert(id);
        if (!deleted.contains(id))
            note.insertedIDs.append(id);
    }
    for (const ObjectID &id : std::as_const(t->deleted))
        if (!inserted.contains(id))
            note.deletedIDs.append(id);
    QSet<ObjectID> updated;
    for (const ObjectID &id : std::as_const(t->updated))
        if (!inserted.contains(id) && !deleted.contains(id) && !updated.contains(id)) {
            updated.insert(id);
            note.updatedIDs.append(id);
        }
    if (note.isEmpty())
        return true;
    m_saving = true;
    struct Guard {
        bool &b;
        ~Guard() { b = false; }
    } guard{m_saving};
    const auto observers = m_observers;
    for (const auto &[token, fn] : observers)
        fn(note);
    return true;
}

void Context::abandonTransaction()
{
    if (!m_transaction)
        return;
    const std::unique_ptr<OpenTransaction> t = std::move(m_transaction);
    t->connection->exec(QStringLiteral("ROLLBACK"));
}

void Context::rollbackTransaction()
{
    checkThread();
    if (!m_transaction) {
        rollback();
        return;
    }
    abandonTransaction();
    resetObjects(false);
}

qsizetype Context::releaseSavedObjects()
{
    checkThread();
    if (!m_transaction)
        return 0;
    const QList<ObjectID> ids = std::exchange(m_transaction->unreleased, {});
    for (const ObjectID &id : ids) {
        ManagedObject *o = m_registered.find(id);
        if (!o)
            continue;
        if (o->m_inserted || o->m_deleted || o->m_updated || o->m_listedUpdated || o->m_listedDeleted || o->m_needsWillSave)
            continue;
        refresh(o, false);
    }
    return forgetUnused(ids);
}

} // namespace km::ostore
