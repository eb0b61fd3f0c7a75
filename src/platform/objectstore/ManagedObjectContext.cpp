// The members of ManagedObject that go through the object's context: firing its fault, loading
// and faulting in relationships, marking it changed, and the to-many changes kept for later.
#include "platform/objectstore/Context.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/MembershipIndex.h"

namespace km::ostore {

void ManagedObject::fireNow() const
{
    if (m_context)
        m_context->fireFault(const_cast<ManagedObject *>(this), nullptr);
}

// Fills the live slot from the committed one, reading the committed value from the context first
// if needed. Edits the context kept while the slot was unloaded are then replayed on top.
void ManagedObject::loadRelationship(const RelationshipDesc *r) const
{
    RelSlot &s = m_rels[size_t(r->index)];
    RelCommitted &c = m_relCommitted[size_t(r->index)];
    auto *self = const_cast<ManagedObject *>(this);
    // There is no stored value to fetch in these cases, so whatever the live slot holds stays and
    // both sides simply count as loaded.
    if (m_inserted || !m_context || m_id.isTemporary()) {
        c.loaded = true;
        s.loaded = true;
        return;
    }
    if (!c.loaded)
        m_context->loadRelationship(self, r);   // fills the committed value
    if (c.loaded) {
        s.one = nullptr;
        // The appends below do not report to the membership index, so its entry for this list goes
        // before the refill.
        membership::dropped(s.many);
        s.many.clear();
        if (r->toMany) {
            // Most to-manys of a fetched row are empty; the committed list is read, not detached.
            if (!c.many.isEmpty()) {
                s.many.reserve(c.many.size());
                for (const ObjectID &id : std::as_const(c.many))
                    s.many.append(m_context->fault(id));
            }
        } else if (!c.one.isNull()) {
            s.one = m_context->fault(c.one);
        }
    }
    s.loaded = true;
    // Kept changes apply to the committed members, so this must follow the fill. By then the slot
    // reads as loaded with nothing deferred.
    if (s.deferred) {
        s.deferred = false;
        m_context->applyDeferred(self, r, s.many);
    }
}

void ManagedObject::markChanged(bool)
{
    if (!m_context)
        return;
    // A change made while m_inWillSave is set does not ask for another willSave, but is still
    // recorded as an update below.
    if (!m_inWillSave) {
        m_needsWillSave = true;
        ++m_context->m_willSaveMarks;
    }
    if (m_inserted || m_deleted)
        return;
    m_updated = true;
    m_context->objectChanged(this);
}

// Tries to record one added or removed member without loading the list. True means the context
// keeps the change and the object is marked changed; false means nothing was recorded and the
// caller still has the change to make. Ordered relationships are refused, since the kept change
// carries no position.
bool ManagedObject::deferInverseChange(const RelationshipDesc *r, ManagedObject *member, bool added)
{
    fire();
    if (!r->toMany || r->ordered || !m_context || m_inserted || m_id.isTemporary() || m_inaccessible)
        return false;
    RelSlot &s = m_rels[size_t(r->index)];
    if (s.loaded || m_relCommitted[size_t(r->index)].loaded)
        return false;   // known already: changed in place at no cost
    m_context->deferChange(this, r, member, added);
    s.deferred = true;
    markChanged(true);
    return true;
}

void ManagedObject::notifyRel(const RelationshipDesc *r, ChangeKind kind, ManagedObject *added, ManagedObject *removed,
                              bool viaInverse)
{
    // No relationship change is announced while the context is merging.
    if (m_context && m_context->m_merging)
        return;
    RelationshipChange c;
    c.key = r->name;
    c.kind = kind;
    if (added)
        c.added.append(ObjectRef<>(added));
    if (removed)
        c.removed.append(ObjectRef<>(removed));
    c.viaInverse = viaInverse;
    relationshipDidChange(c);
}

// Compares the live value with the committed one by object ID. An unloaded slot can differ only
// through deferred changes, and an inserted object has no committed value, so there anything held
// counts as a change.
bool ManagedObject::relationshipChanged(const RelationshipDesc *r) const
{
    if (!m_rels.hasSlots())
        return false;   // nothing loaded, nothing deferred
    const RelSlot &s = m_rels[size_t(r->index)];
    if (!s.loaded)
        return s.deferred && m_context && m_context->deferredChangesList(this, r);
    if (m_inserted)
        return r->toMany ? !s.many.isEmpty() : bool(s.one);
    const RelCommitted &c = m_relCommitted[size_t(r->index)];
    if (!r->toMany)
        return (s.one ? s.one->objectID() : ObjectID()) != c.one;
    if (s.many.size() != c.many.size())
        return true;
    if (r->ordered) {
        for (qsizetype i = 0; i < s.many.size(); ++i)
            if (s.many[i]->objectID() != c.many[i])
                return true;
        return false;
    }
    // Order is ignored here: committed A, B against live B, A is unchanged, while live A, C is
    // changed because C is not in the set. Equal sizes make the one-way check enough as long as
    // the live list holds no member twice.
    QSet<ObjectID> ids(c.many.begin(), c.many.end());
    for (const auto &o : s.many)
        if (!ids.contains(o->objectID()))
            return true;
    return false;
}

// An invalid QVariant means there is no committed value to speak of: no entity, an inserted
// object, a transient attribute or an unknown key. A known property that is empty gives
// nullValue() instead, or an empty list for a to-many. Live relationship edits are not consulted.
QVariant ManagedObject::committedValue(QStringView key) const
{
    if (!m_entity || m_inserted)
        return {};
    if (const AttributeDesc *a = m_entity->attribute(key)) {
        if (a->transient)
            return {};
        fire();
        const QVariant &v = committedAt(a->index);
        return v.isValid() ? v : nullValue();
    }
    if (const RelationshipDesc *r = m_entity->relationship(key)) {
        fire();
        const RelCommitted &c = m_relCommitted[size_t(r->index)];
        if (!c.loaded && m_context)
            m_context->loadRelationship(const_cast<ManagedObject *>(this), r);
        // IDs can be turned into objects only through a context.
        if (!m_context)
            return nullValue();
        auto *ctx = m_context;
        if (r->toMany) {
            ObjectList l;
            for (const ObjectID &id : c.many)
                l.append(ctx->fault(id));
            return QVariant::fromValue(l);
        }
        return c.one.isNull() ? nullValue() : QVariant::fromValue(ctx->fault(c.one));
    }
    return {};
}

// Forgets the live values and deferred changes but leaves the committed values alone, so the next
// load can rebuild from them.
void ManagedObject::clearRelationships()
{
    if (!m_rels.hasSlots())
        return;
    for (size_t i = 0; i < m_rels.size(); ++i) {
        RelSlot &s = m_rels[i];
        // The flag and the context's kept changes go together; otherwise one would outlive the
        // other.
        if (s.deferred) {
            s.deferred = false;
            if (m_context)
                m_context->dropDeferred(this, int(i));
        }
        if (s.one)
            s.one = nullptr;
        membership::dropped(s.many);
        s.many.clear();
        s.loaded = false;
    }
}

} // namespace km::ostore
