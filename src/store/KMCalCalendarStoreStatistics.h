// The store's item counts for display: system reminders, per sync account the events, tasks and
// notes of its calendars, then the unsynced items and the totals of the other kinds.
#pragma once

#include <QVariantList>
#include <functional>

class KMCalCalendarStore;

class KMCalCalendarStoreStatistics
{
public:
    // Sections: {"data": [{"title", "value"}...]} and, for an account, "SecTitle".
    static QVariantList calendarStoreStatistics(KMCalCalendarStore *store);
    // The number of scheduled user notifications; registered by the notification layer (the row
    // is left out until then).
    static void setScheduledNotificationCounter(std::function<qint64()> counter);
};
