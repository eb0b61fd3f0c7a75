// The deleted-item records a synced entity (alarm, beacon, location) leaves when it is deleted: one
// per sync-info record that has a uid and an account the store does not ignore. Nothing during a
// migration or while the store merges another context's save.
#pragma once

#include "platform/objectstore/ManagedObject.h"

class SyncInfoDeletionRecords
{
public:
    // Whether deletion hooks should write records now (no migration, no merge in the object's store).
    static bool shouldRecordDeletions(const km::ostore::ManagedObject *object);
    // Inserts the records for the object's "syncInfo", typed with the object's entity name; with
    // the account's object info when asked.
    static void createForObject(km::ostore::ManagedObject *object, bool withObjectInfo = false);
};
