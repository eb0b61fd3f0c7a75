// A task turned into a new event and an event into a new task, in a given store. The source item
// is neither changed nor deleted, and nothing is saved: the caller saves and may delete the source.
// The related records (alarms, locations, attachments, recurrence rule) are fresh copies, so the
// source keeps its own.
#pragma once

#include "platform/objectstore/ManagedObject.h"

class KMCalCalendarStore;
class KMCalEvent;
class KMCalTask;

class LVCalendarItemConversion {
public:
    // A new event on the store's default event calendar (a system-calendar mirror when that
    // calendar is a system calendar); null without task or store.
    static km::ostore::ObjectRef<KMCalEvent> ConvertTaskToEventUsingStore(KMCalTask *task, KMCalCalendarStore *store);
    // A new task with the store's task defaults on its default task calendar; null without event
    // or store.
    static km::ostore::ObjectRef<KMCalTask> ConvertEventToTaskUsingStore(KMCalEvent *event, KMCalCalendarStore *store);
};
