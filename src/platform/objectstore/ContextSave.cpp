// Context::save and the steps it takes around writing the rows (ContextSaveRows.cpp): willSave
// rounds, validation, then the saved state and the announcements.
#include "platform/objectstore/ContextSave.h"

#include "platform/base/Log.h"
#include "platform/objectstore/StoreError.h"

#include <typeinfo>
#include <utility>

namespace km::ostore {

bool ContextPrivate::runWillSaveRounds(Context &ctx, km::Error *error)
{
    ctx.processPendingChanges();
    // Only plain objects, whose hook does nothing: no round (the marks a round would clear are
    // cleared when the objects are saved, and no one reads them of an object with changes).
    if (!ctx.m_madeClassObjects)
        return true;
    for (int round = 0;; ++round) {
        const quint64 marks = ctx.m_willSaveMarks;
        ObjectList pending;
        for (const ObjectList *list : {&ctx.m_insertedList, &ctx.m_updatedList, &ctx.m_deletedList})
            for (qsizetype k = 0; k < list->size(); ++k) {
                prefetchAhead(*list, k);
                const auto &o = list->at(k);
                if (o->m_needsWillSave && o->m_context == &ctx && o->hasChanges()) {
                    o->m_needsWillSave = false;   // also keeps it out of this round twice
                    // A plain object's hook does nothing: it is not listed (a large save of
                    // them would otherwise hold and call every one of them).
                    if (const ManagedObject &object = *o; typeid(object) != typeid(ManagedObject))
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

ContextPrivate::Changes ContextPrivate::collectChanges(Context &ctx)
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

km::Error ContextPrivate::validate(const Context &ctx, const Changes &ch)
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

SaveNotification ContextPrivate::commitSaved(Context &ctx, const Changes &ch)
{
    const QString uuid = ctx.m_coordinator->storeUuid();
    auto savedID = [&uuid](const ManagedObject *t) {
        return t->m_id.isTemporary() && t->m_savePk ? ObjectID::permanent(t->m_entity, uuid, t->m_savePk) : t->m_id;
    };
    auto snapshot = [&](ManagedObject *o) {
        // As after a read: the values are the committed ones (no copy of them is made).
        o->m_committed.clear();
        o->dropUnheldRowValues();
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

void ContextPrivate::addSavedRows(Context &ctx, const Changes &ch, const QSet<const ManagedObject *> &unwritten,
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

void ContextPrivate::runDidSave(const Context &ctx, const Changes &ch)
{
    // A plain object's hook does nothing: a context of only such objects skips the walk.
    if (!ctx.m_madeClassObjects)
        return;
    for (const ObjectList *list : {&ch.inserted, &ch.updated, &ch.deleted})
        for (qsizetype k = 0; k < list->size(); ++k) {
            prefetchAhead(*list, k);
            list->at(k)->didSave();
        }
}

void ContextPrivate::holdSaved(Context &ctx, const Changes &ch, const SaveNotification &note)
{
    runDidSave(ctx, ch);
    Context::OpenTransaction &t = *ctx.m_transaction;
    t.inserted += note.insertedIDs;
    t.updated += note.updatedIDs;
    t.deleted += note.deletedIDs;
    t.unreleased += note.insertedIDs;
    t.unreleased += note.updatedIDs;
    for (const auto &o : ch.deleted)
        ctx.detach(o.get());
}

void ContextPrivate::announceSaved(Context &ctx, const Changes &ch, const QSet<const ManagedObject *> &unwritten,
                                   SaveNotification &note)
{
    // The rows as the save left them, before the hooks run (or after, for an observer a hook added).
    const bool rows = !ctx.m_observers.isEmpty();
    if (rows)
        addSavedRows(ctx, ch, unwritten, note);
    runDidSave(ctx, ch);
    const auto observers = ctx.m_observers;
    if (!rows && !observers.isEmpty())
        addSavedRows(ctx, ch, unwritten, note);
    for (const auto &[token, fn] : observers)
        fn(note);
    for (const auto &o : ch.deleted)
        ctx.detach(o.get());
}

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

} // namespace km::ostore
