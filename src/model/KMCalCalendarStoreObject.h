// What the calendar store asks of every entity class: its default ordering and the save hooks the
// store's save pass runs (inserted objects get calendarStoreWillInsert, updated ones
// calendarStoreWillSave).
#pragma once

#include "platform/objectstore/FetchRequest.h"

#include <QList>

class KMCalCalendarStore;

class KMCalCalendarStoreObject {
public:
    virtual ~KMCalCalendarStoreObject() = default;

    // No default ordering unless a class says otherwise (hide this in the class).
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }

    virtual void calendarStoreWillSave(KMCalCalendarStore *store) {}
    virtual void calendarStoreWillInsert(KMCalCalendarStore *store) {}
    // Called after discardChanges put the saved values back; classes refresh derived values here.
    virtual void didDiscardChanges() {}
};
