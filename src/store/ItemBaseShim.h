// Stand-ins for the item base's protocols and the sync-account members the store calls, until the
// data model's own declarations replace them (then this file goes and its includes point there).
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QString>
#include <QStringList>

class KMCalCalendarStore;

// Save hooks of store entities; both optional (no-ops by default).
class KMCalCalendarStoreObject {
public:
    virtual ~KMCalCalendarStoreObject() = default;
    virtual void calendarStoreWillInsert(KMCalCalendarStore *) {}
    virtual void calendarStoreWillSave(KMCalCalendarStore *) {}
};

// Sync bookkeeping of synced entities.
class KMSyncableObjectProtocol {
public:
    virtual ~KMSyncableObjectProtocol() = default;
    // Accounts that get a sync-info record when the object is inserted.
    virtual km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const = 0;
    virtual bool shouldUpdateSyncInfoRecordsOnSave() const = 0;
    // The object's sync-info records.
    virtual km::ostore::ObjectList syncInfo() const = 0;
};

class KMUIDProtocol {
public:
    virtual ~KMUIDProtocol() = default;
    virtual QString uid() const = 0;
};

class KMCalCalendarItemProtocol {
public:
    virtual ~KMCalCalendarItemProtocol() = default;
    virtual void updateTransientDateFields() = 0;
};

// The members of a sync account the save pass calls.
class KMSyncAccount : public km::ostore::ManagedObject {
public:
    virtual QStringList supportedClassType() const = 0;
    // needsSync: 1 marks the record as needing sync, 0 as not, anything else leaves it.
    virtual km::ostore::ManagedObject *addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *object, int needsSync) = 0;
};
