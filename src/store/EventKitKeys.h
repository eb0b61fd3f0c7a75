// What an item identifier needs of a system-calendar event, calendar or reminder list, as the
// system-calendar bridge fills it.
#pragma once

#include "platform/base/Date.h"

#include <QString>

namespace km::store {

// What an identifier needs of a system-calendar event (filled by the system-calendar bridge).
struct EventKitEventKeys {
    QString safeExternalCalendarIdentifier;
    qint64 sourceType = 0;
    QString calendarIdentifier;
    bool hasRecurrenceRules = false;
    km::Date startDate;
};

// What an identifier needs of a system calendar or reminder list.
struct EventKitCalendarKeys {
    QString calendarIdentifier;
    qint64 sourceType = 0;
    QString sourceIdentifier;
    QString title;
};

} // namespace km::store
