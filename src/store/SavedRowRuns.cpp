/*
 * Keeps inserted rows as runs of keys and deletes them again from the last run backwards. Both
 * add() overloads extend an entity's newest run, found through m_lastRun, when the next key
 * follows directly, and append a run otherwise. deleteRows() commits in batches and trims m_runs
 * only after a successful save. m_lastRun holds indexes into m_runs, so it is rebuilt after each
 * trim.
 */
#include "store/SavedRowRuns.h"

#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/StoreError.h"
#include "store/KMCalCalendarStore.h"

#include <QHash>
#include <algorithm>

using km::ostore::ObjectID;

void SavedRowRuns::add(const km::ostore::ObjectList &inserted)
{
    QHash<const km::ostore::EntityDesc *, QList<qint64>> keys;
    for (const km::ostore::ObjectRef<> &o : inserted)
        if (o && !o->objectID().isTemporary())
            keys[o->entity()].append(o->objectID().primaryKey());
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // Joining needs ascending keys: for an entity without runs, 7, 5, 6, 9 are sorted and give
        // the runs 5 to 7 and 9 to 9.
        std::sort(it->begin(), it->end());
        for (const qint64 k : *it) {
            const auto last = m_lastRun.constFind(it.key());
            if (last != m_lastRun.cend() && m_runs[*last].last + 1 == k) {
                m_runs[*last].last = k;
                continue;
            }
            m_lastRun.insert(it.key(), m_runs.size());
            m_runs.append({it.key(), k, k});
        }
    }
}

void SavedRowRuns::add(const SavedRowRuns &other)
{
    for (const Run &run : other.m_runs) {
        const auto last = m_lastRun.constFind(run.entity);
        if (last != m_lastRun.cend() && m_runs[*last].last + 1 == run.first) {
            m_runs[*last].last = run.last;
            continue;
        }
        m_lastRun.insert(run.entity, m_runs.size());
        m_runs.append(run);
    }
}

qsizetype SavedRowRuns::rowCount() const
{
    qsizetype n = 0;
    for (const Run &r : m_runs)
        n += qsizetype(r.last - r.first + 1);
    return n;
}

bool SavedRowRuns::contains(const ObjectID &id) const
{
    const qint64 k = id.primaryKey();
    return std::any_of(m_runs.cbegin(), m_runs.cend(),
                       [&](const Run &r) { return r.entity == id.entity() && r.first <= k && k <= r.last; });
}

km::Error SavedRowRuns::deleteRows(KMCalCalendarStore *store, qsizetype batchSize)
{
    km::ostore::Context *ctx = store ? store->managedObjectContext() : nullptr;
    if (!ctx)
        return km::ostore::makeError(km::ostore::GenericError, QStringLiteral("the store has no context"));
    const QString uuid = ctx->coordinator()->storeUuid();
    // The cursor (run i, key k) is the next row to delete; what lies after it is deleted.
    qsizetype i = m_runs.size() - 1;
    qint64 k = i >= 0 ? m_runs[i].last : 0;
    qsizetype pending = 0;
    while (i >= 0) {
        if (const km::ostore::ObjectRef<> o = ctx->existingObject(ObjectID::permanent(m_runs[i].entity, uuid, k)))
            if (!o->isDeleted()) {
                ctx->deleteObject(o.get());
                ++pending;
            }
        // With runs A 1 to 3 and B 10 to 11, the step after B 10 makes k 9, below B's first key,
        // so the cursor moves to A 3.
        if (--k < m_runs[i].first && --i >= 0)
            k = m_runs[i].last;
        // Rows that are already gone do not fill a batch, and a batchSize below 1 acts as 1. Once
        // i is -1 the rest is saved, however little it is.
        if (pending < std::max<qsizetype>(1, batchSize) && i >= 0)
            continue;
        // The runs are still untrimmed here, so a retry after a failure starts again at the first
        // row of the failed batch.
        if (km::Error failed = store->saveChanges()) {
            store->rollbackChanges();
            ctx->reset();
            return failed;
        }
        m_runs.resize(i + 1);
        if (i >= 0)
            m_runs[i].last = k;
        m_lastRun.clear();
        // Going upwards lets an entity's later run replace its earlier one in the hash.
        for (qsizetype r = 0; r < m_runs.size(); ++r)
            m_lastRun.insert(m_runs[r].entity, r);
        pending = 0;
        ctx->reset();
    }
    return {};
}
