// Entities kept in step with sync accounts: one sync-info record per account.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QSet>
#include <QString>
#include <algorithm>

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

// The usual answer of shouldUpdateSyncInfoRecordsOnSave: some key changed that sync does not ignore.
inline bool hasChangesNotIgnoredBySync(const km::ostore::ManagedObject *object, const QSet<QString> &ignored)
{
    return object->hasChangedKeysOutside(ignored);
}
