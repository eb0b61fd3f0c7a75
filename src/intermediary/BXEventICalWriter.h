// The VEVENT written for one store event (a plain event, an occurrence or an exception) when an
// item is copied or dragged out as iCalendar data.
#pragma once

#include "icalendar/ICAlarm.h"
#include "icalendar/ICEvent.h"

class KMCalAlarm;
class KMCalCalendarStore;
class KMCalEvent;

class BXEventICalWriter {
public:
    // The VEVENT of event. A series root without a meeting uid gets one, saved in store at once so
    // that every later export reuses it as UID.
    static ICEventPtr eventForStoreEvent(KMCalEvent &event, KMCalCalendarStore *store);
    // The display VALARM of an alarm: its absolute time in UTC, else its offset before the start.
    static std::shared_ptr<ICAlarmDisplay> displayAlarm(const KMCalAlarm &alarm);
};
