// The rows that saves of one context inserted, kept as runs of consecutive keys per entity (a save
// gives each entity one block of keys), so that a long batched import can take them back without
// holding an object or an ID for each row.
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"

#include <QHash>
#include <QList>

class KMCalCalendarStore;

class SavedRowRuns {
public:
    // The objects a save that succeeded inserted (those still without a key are left out).
    void add(const km::ostore::ObjectList &inserted);
    void add(const SavedRowRuns &other);
    bool isEmpty() const { return m_runs.isEmpty(); }
    qsizetype rowCount() const;
    bool contains(const km::ostore::ObjectID &id) const;

    // Deletes the rows still there, newest first, saving and resetting the store's context every
    // batchSize deletions; the runs deleted so far are forgotten, so a failed call can be retried.
    km::Error deleteRows(KMCalCalendarStore *store, qsizetype batchSize);

private:
    struct Run {
        const km::ostore::EntityDesc *entity;
        qint64 first, last;
    };
    QList<Run> m_runs;
    QHash<const km::ostore::EntityDesc *, qsizetype> m_lastRun;   // each entity's newest run
};
