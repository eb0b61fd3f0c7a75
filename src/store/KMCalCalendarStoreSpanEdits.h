// Edits and deletions of repeating events by span: 0 this occurrence, 1 this and all later ones,
// 2 all of them. They make exceptions, end a series early, split it in two or change it whole, and
// find or make the exception of an occurrence date. Nothing is saved; the caller saves.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"

class KMCalCalendarStore;
class KMCalEvent;
class KMCalEventException;

class KMCalCalendarStoreSpanEdits {
public:
    using ManagedObject = km::ostore::ManagedObject;

    static void deleteEventForSpan(KMCalCalendarStore *store, ManagedObject *event, int span);
    // Applies the caller's unsaved changes of the event to the span; resultEvent gets the event that
    // now carries them (for span 2 the root).
    static bool updateEventForSpan(KMCalCalendarStore *store, ManagedObject *event, int span,
                                   ManagedObject **resultEvent, km::Error *error);
    static ManagedObject *updateEventForSpan(KMCalCalendarStore *store, ManagedObject *event, int span);
    // The series' exception for the original occurrence date, made when there is none.
    static KMCalEventException *exceptionForEventOnDate(KMCalCalendarStore *store, ManagedObject *event,
                                                        std::optional<km::Date> date);

    // Sends deletions of occurrences and exceptions through the span deletion.
    static void registerWithStore();
};
