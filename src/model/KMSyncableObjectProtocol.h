// Entities kept in step with sync accounts: one sync-info record per account.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QString>

class KMSyncableObjectProtocol {
public:
    virtual ~KMSyncableObjectProtocol() = default;
    // The accounts that get a sync-info record when the object is inserted.
    virtual km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const = 0;
    // Whether this save must mark the object's sync-info records dirty.
    virtual bool shouldUpdateSyncInfoRecordsOnSave() const = 0;
    virtual km::ostore::ObjectList syncInfo() const = 0;
    virtual void setSyncInfo(const km::ostore::ObjectList &records) = 0;
};
