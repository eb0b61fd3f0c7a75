// Lookups, insertion and deletion with a store: object IDs and URIs (an outside URI only ever goes
// through the coordinator's parser), item identifiers with exactly one callback per lookup (items
// kept only in the system calendars come in a temporary store valid for the callback), inserts
// of store classes, deletes, and the calendar deletion that a backup must precede.
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/AlmanderID.h"
#include "store/IBXFactory.h"

#include <QUrl>
#include <functional>

class KMCalCalendarStore;

class KMCalCalendarStoreLookups
{
public:
    using ManagedObject = km::ostore::ManagedObject;
    using ObjectList = km::ostore::ObjectList;
    using Callback = std::function<void(ManagedObject *object, KMCalCalendarStore *store)>;
    using MultiCallback = std::function<void(ManagedObject *object, KMCalCalendarStore *store, bool &stop)>;

    // ---- IDs and URIs ----
    static ObjectList objectsWithIDs(KMCalCalendarStore *store, const QList<km::ostore::ObjectID> &ids);
    // "kmek" URIs name system calendars (asked of the bridge); others must be object URIs of
    // this database.
    static ManagedObject *objectWithURI(KMCalCalendarStore *store, const QUrl &uri);
    static QUrl URIForObject(const ManagedObject *object);
    // Null for text that is not an object URI of this database.
    static km::ostore::ObjectID objectIDForURIString(const QString &uri);

    // ---- item identifiers ----
    static void fetchObjectWithIDAndPerformBlock(KMCalCalendarStore *store, const AlmanderID &identifier,
                                                 const Callback &callback);
    // Saves asked for during the callbacks happen once, after the last one.
    static void fetchObjectsWithIDsAndPerformBlock(KMCalCalendarStore *store,
                                                   const QList<AlmanderID> &identifiers,
                                                   const MultiCallback &callback);
    static ManagedObject *fetchObjectWithID(KMCalCalendarStore *store, const AlmanderID &identifier);
    static ManagedObject *fetchEventWithID(KMCalCalendarStore *store, const AlmanderID &identifier);
    static ManagedObject *uidFallback(KMCalCalendarStore *store, const AlmanderID &identifier);
    // The snapshot of what the identifier finds (relationships loaded unless the object is a fault).
    static km::store::BXObjectPtr bxObjectWithID(KMCalCalendarStore *store, const AlmanderID &identifier);
    static bool objectExistsForID(KMCalCalendarStore *store, const AlmanderID &identifier);
    // The first task mirroring the reminder (a warning when there are more).
    static ManagedObject *taskWithExternalIdentifier(KMCalCalendarStore *store,
                                                     const QString &externalIdentifier);

    // ---- insertion and deletion ----
    // Null (with a warning) for a class outside the store protocol.
    static ManagedObject *insertNewObjectOfType(KMCalCalendarStore *store, const QString &className);
    static void deleteObjectWithID(KMCalCalendarStore *store, const km::ostore::ObjectID &id);
    // Occurrences and exceptions go to the span deletion (this occurrence only).
    static void deleteObject(KMCalCalendarStore *store, ManagedObject *object);
    static void deleteObjects(KMCalCalendarStore *store, const ObjectList &objects);
    static void deleteEventObjectBypassingAutomaticHandling(KMCalCalendarStore *store, ManagedObject *object);
    // Refused (with a warning) for a task that never was a system reminder.
    static bool deleteReminderForTaskOnSave(KMCalCalendarStore *store, ManagedObject *object);
    // The span deletion of repeating events; registered by the series layer.
    using SpanDeletion = std::function<void(KMCalCalendarStore *, ManagedObject *event, int span)>;
    static void setSpanDeletion(SpanDeletion deletion);

    // A store calendar is deleted only after a backup of the database was written (the archive is
    // made off the main thread); completion gets the backup's error, if any, on the main queue.
    // A system calendar is removed through the bridge in a temporary store.
    static void deleteCalendar(KMCalCalendarStore *store, ManagedObject *calendar,
                               std::function<void(km::Error)> completion = {});
};
