// Refreshing objects from their rows, and merging another context's did-save: its rows fill and
// refresh the objects here, its deleted IDs leave the context.
#include "platform/objectstore/Context.h"

#include "platform/objectstore/AttributeColumn.h"
#include "platform/objectstore/MembershipIndex.h"
#include "platform/objectstore/SqliteConnection.h"

namespace km::ostore {

// Brings a loaded object back in line with its row. Without keepPendingChanges it turns the object
// back into a fault, dropping edits and deletion marks; with it, the row is read again and merged
// property by property, so local edits survive. Inserted objects and those of another context are
// left alone. A fault returns at once either way, since it holds no values to bring up to date.
void Context::refresh(ManagedObject *o, bool keepPendingChanges)
{
    checkThread();
    if (!o || o->m_context != this || o->m_inserted)
        return;
    if (!keepPendingChanges) {
        if (o->m_fault)
            return;
        o->willTurnIntoFault();
        o->m_deleted = false;
        o->m_deletionProcessed = false;
        o->becomeFault();
        o->didTurnIntoFault();
        return;
    }
    if (o->m_fault)
        return;
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c)
        return;
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    Statement s = c->prepare(l.selectByPk, &err);
    if (!s.isValid())
        return;
    s.bindInt(1, o->m_id.primaryKey());
    int rc = 0;
    if (!s.step(&rc)) {
        // Only SQLITE_DONE means the row is gone. Any other code is a failed read, which leaves
        // the object with the values it had.
        if (rc == SQLITE_DONE)
            o->m_inaccessible = true;
        return;
    }
    o->m_opt = s.columnInt(1);
    // Columns 0 and 1 hold the entity number and the version, so the stored attributes start at 2,
    // followed by two columns for each foreign key.
    int i = 2;
    for (const AttributeDesc *a : l.storedAttributes) {
        const QVariant v = readAttribute(s, i++, a);
        // An edited attribute keeps its current value while its committed value moves to the
        // row's: with 5 committed, 7 set here and 6 in the row, the result is current 7, committed
        // 6. While m_committedIsValues holds, one list serves as both, so m_committed must not be
        // indexed.
        if (!o->attributeChanged(a))
            o->m_values[a->index] = v;
        if (!o->m_committedIsValues)
            o->m_committed[a->index] = v;
    }
    const QString uuid = m_coordinator->storeUuid();
    for (const RelationshipDesc *r : l.foreignKeys) {
        const bool isNull = s.columnType(i) == SQLITE_NULL;
        const EntityDesc *t = m_coordinator->schema()->entityForNumber(int(s.columnInt(i + 1)));
        const ObjectID id = (!isNull && t) ? ObjectID::permanent(t, uuid, s.columnInt(i)) : ObjectID();
        // Key and entity number are stepped over together, also when the key is null; otherwise
        // every later relationship would read the wrong columns.
        i += 2;
        // Asked before the committed key is replaced, so that the answer concerns the state before
        // this refresh.
        const bool changed = o->relationshipChanged(r);
        auto &cm = o->m_relCommitted[size_t(r->index)];
        cm.one = id;
        cm.loaded = true;
        if (!changed) {
            o->m_rels[size_t(r->index)].loaded = false;
            o->m_rels[size_t(r->index)].one = nullptr;
        }
    }
    refreshLists(o);
}

// Does the merge of refresh from a row carried by the notification, without a query. Values are
// found by attribute index, since the list has places for transients too, while the keys follow
// the order of the layout's foreignKeys. The object must be loaded and not inserted, which
// mergeChanges checks.
void Context::refreshFromSavedRow(ManagedObject *o, const SavedRow &row)
{
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    o->m_opt = row.version;
    for (const AttributeDesc *a : l.storedAttributes) {
        const QVariant &v = row.values.at(a->index);
        if (!o->attributeChanged(a))
            o->m_values[a->index] = v;
        if (!o->m_committedIsValues)
            o->m_committed[a->index] = v;
    }
    for (qsizetype k = 0; k < l.foreignKeys.size(); ++k) {
        const RelationshipDesc *r = l.foreignKeys.at(k);
        const bool changed = o->relationshipChanged(r);
        auto &cm = o->m_relCommitted[size_t(r->index)];
        cm.one = row.foreignKeys.at(k);
        cm.loaded = true;
        if (!changed) {
            o->m_rels[size_t(r->index)].loaded = false;
            o->m_rels[size_t(r->index)].one = nullptr;
        }
    }
    refreshLists(o);
}

// Last step of both refresh paths. Relationships not stored as a foreign key have nothing in the
// row to compare with, so their unedited slots are emptied and marked not loaded, current and
// committed alike. The hook comes last, when the object's attributes and keys are already new.
void Context::refreshLists(ManagedObject *o)
{
    if (o->m_rels.isMade()) {
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            if (m_coordinator->schema()->mapping(r).storage == RelStorage::ForeignKey)
                continue;
            if (!o->relationshipChanged(r)) {
                auto &slot = o->m_rels[size_t(r->index)];
                slot.loaded = false;
                slot.one = nullptr;
                // The membership index is told while the list still has its contents, before clear
                // empties it.
                membership::dropped(slot.many);
                slot.many.clear();
                auto &cm = o->m_relCommitted[size_t(r->index)];
                cm.loaded = false;
                cm.many.clear();
                cm.one = ObjectID();
            }
        }
    }
    o->awakeFromRefresh();
}

void Context::refreshAll()
{
    checkThread();
    // A copy of the registry, so hooks run by refresh may register or remove objects without
    // disturbing the loop.
    const ObjectList all = m_registered.values();
    for (const auto &o : all)
        refresh(o.get(), true);
}

ObjectList Context::mergeChanges(const SaveNotification &note)
{
    checkThread();
    if (note.context == this)
        return {};
    // Set after the early return and cleared at the single exit below, so it is on during every
    // hook the merge runs.
    m_merging = true;
    ObjectList deleted;
    deleted.reserve(note.deletedIDs.size());
    for (const ObjectID &id : note.deletedIDs) {
        ObjectRef<> o = m_registered.value(id);
        if (!o) {
            if (ObjectRef<> gone = deletedStandIn(id, note))
                deleted.append(std::move(gone));
            continue;
        }
        deleted.append(o);
        // A fault here takes the row as the save last had it: what it was stays readable.
        if (o->m_fault)
            if (const auto row = note.deletedRows.constFind(id);
                row != note.deletedRows.constEnd() && row->values.size() == o->m_values.size()) {
                loadSavedRow(o.get(), *row);
                // Marking it processed keeps prepareForDeletion from running on an object filled
                // only for this merge; the hook below is for objects that were already loaded.
                o->m_deletionProcessed = true;
            }
        if (!o->m_fault && !o->m_deletionProcessed) {
            o->m_deletionProcessed = true;
            o->prepareForDeletion();
        }
        // Drop it from the other sides' loaded relationships without making them dirty.
        if (!o->m_fault && o->m_rels.isMade())
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                const RelationshipDesc *inv = r->inverse;
                const auto &slot = o->m_rels[size_t(r->index)];
                if (!inv)
                    continue;
                ObjectList targets;
                if (slot.loaded) {
                    targets = slot.many;
                    if (slot.one)
                        targets.append(slot.one);
                } else if (const auto &cm = o->m_relCommitted[size_t(r->index)]; !r->toMany && cm.loaded && !cm.one.isNull()) {
                    // Not read here: the row's key names the other side.
                    if (ObjectRef<> t = m_registered.value(cm.one))
                        targets.append(std::move(t));
                }
                for (const auto &t : targets) {
                    if (t->m_fault)
                        continue;
                    auto &ts = t->m_rels[size_t(inv->index)];
                    auto &tc = t->m_relCommitted[size_t(inv->index)];
                    if (inv->toMany) {
                        // Current and committed lists lose the object together: {A, B} in both
                        // becomes {A} in both when B is deleted. The index is told only if the
                        // current list really held it.
                        if (ts.many.removeOne(o))
                            membership::removed(ts.many, o.get());
                        // A to-one side is cut only if it still points at this object; one already
                        // set to another target stays.
                        tc.many.removeOne(id);
                    } else if (ts.one == o) {
                        ts.one = nullptr;
                        tc.one = ObjectID();
                    }
                }
            }
        m_registered.remove(id);
        o->m_deleted = true;
        o->m_inserted = false;
        o->m_updated = false;
        detach(o.get());
    }
    for (const ObjectID &id : note.updatedIDs)
        if (ObjectRef<> o = m_registered.value(id)) {
            // The carried row saves a query. Without one, refresh reads the database, or returns
            // at once for a fault or an inserted object.
            const auto row = note.rows.constFind(id);
            if (row != note.rows.constEnd() && !o->m_fault && !o->m_inserted && o->m_context == this)
                refreshFromSavedRow(o.get(), *row);
            else
                refresh(o.get(), true);
        }
    for (const ObjectID &id : note.insertedIDs)
        fault(id);
    m_merging = false;
    return deleted;
}

// Makes an object for a deleted ID that has none here, without registering it. It takes the
// carried row if the value counts match, else it is marked inaccessible with its relationships
// known, as after a failed fault. Deletion counts as processed, so no hook runs for it.
ObjectRef<> Context::deletedStandIn(const ObjectID &id, const SaveNotification &note)
{
    if (!mayHoldFault(id))
        return {};
    ObjectRef<> o(makeObject(id.entity(), id));
    const auto row = note.deletedRows.constFind(id);
    if (row != note.deletedRows.constEnd() && row->values.size() == o->m_values.size()) {
        loadSavedRow(o.get(), *row);
    } else {
        o->m_inaccessible = true;
        o->markRelationshipsKnown();
    }
    o->m_deleted = true;
    o->m_deletionProcessed = true;
    detach(o.get());
    return o;
}

// Fills an object wholly from a carried row, overwriting what it held; unlike refreshFromSavedRow
// it keeps no edits. It runs no awakeFromFetch: a caller that needs the hook calls it afterwards.
void Context::loadSavedRow(ManagedObject *o, const SavedRow &row)
{
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    o->m_fault = false;
    o->m_opt = row.version;
    o->m_committed.clear();
    o->m_committedIsValues = true;
    o->m_values = row.values;
    o->dropUnheldRowValues();
    // The saving context's transient values stay there.
    if (l.storedAttributes.size() != o->m_entity->attributes().size())
        for (const AttributeDesc *a : o->m_entity->attributes())
            if (a->transient && o->m_values.at(a->index) != a->defaultValue)
                o->m_values[a->index] = a->defaultValue;
    for (qsizetype k = 0; k < l.foreignKeys.size(); ++k) {
        const RelationshipDesc *r = l.foreignKeys.at(k);
        auto &c = o->m_relCommitted[size_t(r->index)];
        c.one = row.foreignKeys.at(k);
        c.loaded = true;
        o->m_rels[size_t(r->index)].loaded = false;
    }
}

// Like the plain overload, but faults whose rows the notification carries are filled from it, and
// only the rest are read from the database.
ObjectList Context::existingObjects(const QList<ObjectID> &ids, const SaveNotification &savedBy)
{
    checkThread();
    if (savedBy.rows.isEmpty() || savedBy.context == this)
        return existingObjects(ids);
    ObjectList found, loaded;
    QList<ObjectID> toRead;
    found.reserve(ids.size());
    for (const ObjectID &id : ids) {
        const auto row = savedBy.rows.constFind(id);
        bool made = false;
        const ObjectRef<> o = row == savedBy.rows.constEnd() || id.isNull() ? ObjectRef<>() : registeredOrNewFault(id, &made, false);
        // An ID listed twice is filled the first time and then counts as loaded, so its second
        // occurrence goes to toRead.
        if (!o || (!made && !o->m_fault)) {
            // Not carried, or already loaded here: as existingObjects finds it.
            toRead.append(id);
            continue;
        }
        loadSavedRow(o.get(), *row);
        loaded.append(o);
    }
    // Hooks run once all carried rows are in, so one object's hook can find the others of the
    // batch loaded.
    awakeFromFetch(loaded);
    if (toRead.isEmpty())
        return loaded;
    // Keep the callers' order.
    const ObjectList read = existingObjects(toRead);
    QHash<ObjectID, ObjectRef<>> byID;
    for (const auto &o : loaded)
        byID.insert(o->m_id, o);
    for (const auto &o : read)
        byID.insert(o->m_id, o);
    // With A and C carried and B read, loaded is [A, C] and read is [B]; walking ids gives [A, B,
    // C]. IDs with no object are left out, so the result can be shorter than ids.
    for (const ObjectID &id : ids)
        if (const auto it = byID.constFind(id); it != byID.constEnd())
            found.append(*it);
    return found;
}

} // namespace km::ostore
