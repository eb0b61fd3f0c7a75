// A Bluetooth beacon identity that locations refer to. It is not a syncable object, so the store's
// save pass makes and marks no sync-info records for it; it still records its deletion per account.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

#include <QSet>

class KMBeacon : public km::ostore::ManagedObject, public KMCalCalendarStoreObject
{
public:
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    static const QSet<QString> &setOfFieldsToIgnoreSync();

    // Every sync account of the store.
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const;
    bool shouldUpdateSyncInfoRecordsOnSave() const;

protected:
    void prepareForDeletion() override;
};
