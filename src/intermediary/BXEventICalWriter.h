// The VEVENT written for one store event (a plain event, an occurrence or an exception) when an
// item is copied or dragged out as iCalendar data.
#pragma once

#include "icalendar/ICEvent.h"

class KMCalCalendarStore;
class KMCalEvent;

class BXEventICalWriter {
public:
    // The VEVENT of event. A series root without a meeting uid gets one, saved in store at once so
    // that every later export reuses it as UID.
    static ICEventPtr eventForStoreEvent(KMCalEvent &event, KMCalCalendarStore *store);
};
