// Deleting: marking objects deleted, and processPendingChanges, which runs the hooks and delete
// rules of the whole cascade and then cuts the deleted objects' links.
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"

#include <utility>

namespace km::ostore {

void Context::deleteObject(ManagedObject *o)
{
    checkThread();
    if (!o || o->m_context != this) {
        KM_LOG_WARN(QStringLiteral("deleteObject: object of another context"));
        return;
    }
    if (o->m_deleted)
        return;
    o->fire();
    o->m_deleted = true;
    o->m_needsWillSave = true;
    ++m_willSaveMarks;
    if (!o->m_listedDeleted) {
        o->m_listedDeleted = true;
        m_deletedList.append(ObjectRef<>(o));
    }
    m_unprocessedDeletes.append(o);
}

// The deletion below walks every to-many relationship it may cut or cascade along: read them for
// the whole batch, a query per entity and relationship, before the per-object hooks run.
void Context::prefetchForDeletion(const QList<ManagedObject *> &batch)
{
    QHash<const EntityDesc *, QList<ManagedObject *>> byEntity;
    for (ManagedObject *o : batch)
        if (!o->m_inaccessible && !o->m_inserted)
            byEntity[o->m_entity].append(o);
    for (auto it = byEntity.cbegin(); it != byEntity.cend(); ++it)
        for (const RelationshipDesc *r : it.key()->relationships())
            if (r->deleteRule != DeleteRule::Deny && r->deleteRule != DeleteRule::NoAction)
                loadRelationshipBatch(it.value(), r);
}

// Cutting a deleted object's links updates the other side of each: read those sides together.
void Context::prefetchInverses(const QList<ManagedObject *> &closure)
{
    ObjectList targets;
    QHash<const RelationshipDesc *, QList<ManagedObject *>> byInverse;
    for (ManagedObject *o : closure) {
        if (!o->m_deleted)
            continue;
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            if (r->deleteRule == DeleteRule::Deny || r->deleteRule == DeleteRule::NoAction || !r->inverse)
                continue;
            const ManagedObject::RelSlot &slot = o->slot(r);
            if (r->toMany) {
                for (const auto &t : slot.many) {
                    targets.append(t);
                    byInverse[r->inverse].append(t.get());
                }
            } else if (slot.one) {
                targets.append(slot.one);
                byInverse[r->inverse].append(slot.one.get());
            }
        }
    }
    fireFaults(targets);
    for (auto it = byInverse.cbegin(); it != byInverse.cend(); ++it) {
        QList<ManagedObject *> live;
        for (ManagedObject *t : it.value())
            if (!t->m_inaccessible && !t->m_rels[size_t(it.key()->index)].loaded)
                live.append(t);
        loadRelationshipBatch(live, it.key());
    }
}

void Context::processPendingChanges()
{
    checkThread();
    if (m_unprocessedDeletes.isEmpty())
        return;
    // First the whole cascade, each object's hook seeing its relationships intact; then the links
    // of every deleted object are cut (inverse upkeep on the surviving side).
    QList<ManagedObject *> closure;
    while (!m_unprocessedDeletes.isEmpty()) {
        const QList<ManagedObject *> batch = std::exchange(m_unprocessedDeletes, {});
        prefetchForDeletion(batch);
        for (ManagedObject *o : batch) {
            closure.append(o);
            if (!o->m_deletionProcessed) {
                o->m_deletionProcessed = true;
                o->prepareForDeletion();
            }
        }
        ObjectList cascaded;
        for (ManagedObject *o : batch)
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                if (r->deleteRule != DeleteRule::Cascade)
                    continue;
                if (r->toMany)
                    cascaded += o->toMany(r->name);
                else if (ManagedObject *t = o->toOne(r->name))
                    cascaded.append(ObjectRef<>(t));
            }
        fireFaults(cascaded);
        for (const auto &t : std::as_const(cascaded))
            deleteObject(t.get());
    }
    prefetchInverses(closure);
    for (ManagedObject *o : closure) {
        ObjectRef<> keep(o);
        if (!o->m_deleted)
            continue;
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            if (r->deleteRule == DeleteRule::Deny || r->deleteRule == DeleteRule::NoAction)
                continue;
            if (r->toMany) {
                const ObjectList targets = o->slot(r).many;
                for (const auto &t : targets)
                    o->removeImpl(r, t.get(), false);
            } else if (o->slot(r).one) {
                o->setToOneImpl(r, nullptr, false);
            }
        }
    }
}

} // namespace km::ostore
