// The default event, task and notes calendars kept as object URIs in the shared settings (which the
// main application writes too, so every value is checked and repaired), the sample calendar, the
// validation of the default event calendar, and the store's identity helpers for new objects.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QUrl>

class KMCalCalendarStore;

class KMCalCalendarStoreDefaultCalendars
{
public:
    using ManagedObject = km::ostore::ManagedObject;

    // The uid of a new or copied object: the cloud record's (or the travel calendar's record's)
    // uid, else the cloud account's fixed uid, else a new one.
    static QString ObtainUIDForObject(const ManagedObject *object);
};
