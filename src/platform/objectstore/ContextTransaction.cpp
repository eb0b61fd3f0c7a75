// A write transaction kept open across saves (beginTransaction, commitTransaction and the rest).
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"

#include <QSet>
#include <utility>

namespace km::ostore {

// Takes two locks in a fixed order: the coordinator's in-process write lock first, then SQLite's
// own through BEGIN IMMEDIATE. Both stay held until commitTransaction or abandonTransaction ends
// the transaction, so other saves wait or time out meanwhile.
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
    // tryLockFor has already locked the mutex, so adopt_lock takes it over without locking again.
    // If BEGIN fails below, this object releases it on return.
    std::unique_lock<WriteLock> lock(m_coordinator->writeMutex(), std::adopt_lock);
    if (!c->exec(QStringLiteral("BEGIN IMMEDIATE"), &err))
        return fail(err);
    // Made only once BEGIN has succeeded, so a non-null m_transaction means that SQLite's
    // transaction is open and the write lock is held.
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
    // A failed COMMIT can leave SQLite's transaction open, so everything is rolled back, the
    // context's objects included, before the error is reported.
    if (!m_transaction->connection->exec(QStringLiteral("COMMIT"), &err)) {
        rollbackTransaction();
        return fail(makeError(SaveFailed, QStringLiteral("the changes could not be saved: %1").arg(err.localizedDescription()),
                              {{km::Error::kUnderlyingErrorKey, QVariant::fromValue(err)}}));
    }
    // Moving the transaction out first lets observers find none open, and unlocking before they
    // run keeps a slow one from holding up other savers.
    const std::unique_ptr<OpenTransaction> t = std::move(m_transaction);
    t->lock.unlock();
    // One change as the other connections see it: a row made and deleted again in it is none, and
    // a row it made is inserted, not updated.
    SaveNotification note;
    note.context = this;
    // With rows 1 and 2 inserted, 2, 3 and 3 updated, and 1 and 4 deleted, the note lists 2 as
    // inserted, 4 as deleted and 3 once as updated.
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
    // While observers run, m_saving makes beginTransaction and commitTransaction refuse a call
    // from one of them. The guard clears it on leaving, also when an observer throws.
    m_saving = true;
    struct Guard {
        bool &b;
        ~Guard() { b = false; }
    } guard{m_saving};
    // Iterates over a copy, so an observer may add or remove observers without upsetting the loop.
    const auto observers = m_observers;
    for (const auto &[token, fn] : observers)
        fn(note);
    return true;
}

void Context::abandonTransaction()
{
    if (!m_transaction)
        return;
    // The local owner outlives the ROLLBACK, so the write lock is released only after SQLite has
    // let go of its own lock.
    const std::unique_ptr<OpenTransaction> t = std::move(m_transaction);
    t->connection->exec(QStringLiteral("ROLLBACK"));
}

void Context::rollbackTransaction()
{
    checkThread();
    // Without an open transaction this is the plain rollback() of unsaved changes.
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
    // The exchange empties the list, so a later call handles only IDs added since.
    const QList<ObjectID> ids = std::exchange(m_transaction->unreleased, {});
    for (const ObjectID &id : ids) {
        ManagedObject *o = m_registered.find(id);
        if (!o)
            continue;
        // An object with changes still pending is not refreshed.
        if (o->m_inserted || o->m_deleted || o->m_updated || o->m_listedUpdated || o->m_listedDeleted || o->m_needsWillSave)
            continue;
        refresh(o, false);
    }
    return forgetUnused(ids);
}

} // namespace km::ostore
