// Header-only: what a system-calendar mirror asks of the system-calendar controller above the
// model. The controller registers itself at start-up; until then mirrors find no system calendar.
#pragma once

#include "platform/base/Date.h"
#include "platform/syscalendar/EKCalendar.h"
#include "store/ServiceSlot.h"

#include <QString>

class KMCalCalendarEKServices : public km::store::ServiceSlot<KMCalCalendarEKServices> {
public:
    virtual ~KMCalCalendarEKServices() = default;
    // The event store's calendar with this identifier; null when none. Any thread.
    virtual km::syscal::EKCalendarPtr calendarWithIdentifier(const QString &identifier) = 0;
    // When the event store last reported a change. Any thread.
    virtual km::Date timeOfLastEKEventStoreChange() const = 0;
    // The stable number of a mirror's "kmek" URI (the controller's ekPrimaryKeyHasher).
    virtual quint64 mirrorKeyHash(const QString &string) const = 0;
    // Announces that mirrored values changed.
    virtual void handleEKDictionaryDidGetUpdated() = 0;
};
