// Relationships of one object: reading a relationship's committed value, and the inverse changes
// deferred for to-many lists not read yet. Many objects at once: ContextRelationshipBatches.cpp.
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/MembershipIndex.h"
#include "platform/objectstore/SqliteConnection.h"

namespace km::ostore {

// Fills o's committed slot for r from the store. The slot is first set to loaded and empty, so an
// object with no saved row yet (inserted, or with a temporary ID) is answered without a query.
void Context::loadRelationship(ManagedObject *o, const RelationshipDesc *r)
{
    auto &committed = o->m_relCommitted[size_t(r->index)];
    committed.loaded = true;
    committed.one = ObjectID();
    committed.many.clear();
    if (o->m_inserted || o->m_id.isTemporary())
        return;
    const Schema *schema = m_coordinator->schema();
    const RelMapping &m = schema->mapping(r);
    if (m.storage == RelStorage::ForeignKey) {
        // Known once the row was read.
        committed.loaded = false;
        // The slot went back to unloaded just above, so the test after this tells whether firing
        // the fault filled it; if it did, no query is needed.
        if (o->m_fault)
            o->fire();
        if (!committed.loaded) {
            // Reread the row's key.
            km::Error err;
            SqliteConnection *c = conn(&err);
            if (!c)
                return;
            Statement s = c->prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE _pk=?")
                                         .arg(m.column, m.entColumn, Schema::tableName(o->m_entity)));
            // Returning here leaves the slot unloaded, so a later call tries again.
            if (!s.isValid())
                return;
            s.bindInt(1, o->m_id.primaryKey());
            int rc = 0;
            // No row, a NULL key or an unknown entity number all leave the empty ID set at the
            // top, and the slot still counts as loaded.
            if (s.step(&rc) && s.columnType(0) != SQLITE_NULL) {
                const EntityDesc *t = schema->entityForNumber(int(s.columnInt(1)));
                if (t)
                    committed.one = m_coordinator->objectID(t, s.columnInt(0));
            }
            committed.loaded = true;
        }
        return;
    }
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c) {
        KM_LOG_ERROR(QStringLiteral("cannot load %1: %2").arg(r->name, err.toString()));
        return;
    }
    QString sql;
    // Both queries yield the destination's key, then its entity number, so one loop below reads
    // either. In the join table form the JOIN drops links whose destination row is gone.
    if (m.storage == RelStorage::InverseForeignKey) {
        sql = QStringLiteral("SELECT _pk, _ent FROM %1 WHERE %2=? AND _ent IN (%3) ORDER BY _pk")
                  .arg(Schema::tableName(r->destination), m.column, schema->entityNumberList(r->inverse->entity, true));
    } else {
        // An unordered side's position is never written: its members by key.
        sql = QStringLiteral("SELECT d._pk, d._ent FROM %1 j JOIN %2 d ON d._pk = j.%3 WHERE j.%4=? ORDER BY %5j.%3")
                  .arg(m.joinTable, Schema::tableName(r->destination), m.otherColumn, m.selfColumn,
                       r->ordered ? QStringLiteral("j.") + m.orderColumn + QStringLiteral(", ") : QString());
    }
    Statement s = c->prepare(sql, &err);
    if (!s.isValid())
        return;
    s.bindInt(1, o->m_id.primaryKey());
    int rc = 0;
    const QString uuid = m_coordinator->storeUuid();
    while (s.step(&rc)) {
        const EntityDesc *t = schema->entityForNumber(int(s.columnInt(1)));
        if (!t || !t->isKindOf(r->destination))
            continue;
        const ObjectID id = ObjectID::permanent(t, uuid, s.columnInt(0));
        if (r->toMany) {
            committed.many.append(id);
        } else {
            // A to-one takes the first row in the query's order, for an inverse key the lowest
            // _pk.
            committed.one = id;
            break;
        }
    }
    // The break for a to-one leaves rc at SQLITE_ROW, so that is no error here.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        KM_LOG_ERROR(QStringLiteral("cannot load %1.%2: %3")
                         .arg(o->m_entity->name(), r->name, c->errorForCode(rc, QString()).toString()));
}

// Changes are kept in call order under the object and relationship index; applyDeferred replays
// them in that order.
void Context::deferChange(ManagedObject *o, const RelationshipDesc *r, ManagedObject *member, bool added)
{
    m_deferred[{o, r->index}].append({ObjectRef<>(member), added});
}

void Context::applyDeferred(ManagedObject *o, const RelationshipDesc *r, ObjectList &many)
{
    // take() also removes the entry, so each change is applied once; with nothing deferred the
    // list is empty.
    const QList<DeferredChange> changes = m_deferred.take({o, r->index});
    for (const DeferredChange &d : changes) {
        ManagedObject *m = d.member.get();
        if (m->m_context != this)
            continue;   // left the context meanwhile
        if (d.added) {
            // The list may already hold the member, which must not appear twice. From [A], the
            // changes +A, +B, -A give [B]. The membership index is told of each real change so
            // that it keeps matching the list.
            if (!membership::contains(many, m)) {
                many.append(d.member);
                membership::added(many, m);
            }
        } else if (many.removeOne(d.member)) {
            membership::removed(many, m);
        }
    }
}

void Context::dropDeferred(const ManagedObject *o, int relIndex)
{
    m_deferred.remove({o, relIndex});
}

// Tells whether deferred changes leave o's list different from its committed one, without reading
// that list.
bool Context::deferredChangesList(const ManagedObject *o, const RelationshipDesc *r) const
{
    // Each member changed its own side: it is in the list now when that side names o, and was
    // when its committed side did.
    const RelationshipDesc *inv = r->inverse;
    if (!inv)
        return false;
    const auto it = m_deferred.constFind({o, r->index});
    if (it == m_deferred.constEnd())
        return false;
    for (const DeferredChange &d : *it) {
        const ManagedObject *m = d.member.get();
        if (m->m_context != this)
            continue;
        const auto &ms = m->m_rels[size_t(inv->index)];
        const auto &mc = m->m_relCommitted[size_t(inv->index)];
        const bool committedHas = mc.loaded && (inv->toMany ? mc.many.contains(o->m_id) : mc.one == o->m_id);
        // A side not loaded has not changed, so it counts as its committed value.
        const bool now = ms.loaded ? (inv->toMany ? membership::contains(ms.many, o) : ms.one.get() == o) : committedHas;
        const bool before = !m->m_inserted && committedHas;
        // A to-one member moved from o to another object has now false and before true, so the
        // list changed. One added and then taken out again has both false and does not count.
        if (now != before)
            return true;
    }
    return false;
}

} // namespace km::ostore
