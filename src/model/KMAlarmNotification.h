// One planned firing of an alarm. The alarm subsystem schedules and delivers it; the model creates,
// moves and deletes records through the alarm and item hooks.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <optional>

class KMAlarmNotification : public km::ostore::ManagedObject, public KMCalCalendarStoreObject
{
public:
    std::optional<km::Date> dateToFire() const;
    void setDateToFire(std::optional<km::Date> date);
    // Seconds of dateToFire, the distant future when missing; setting the distant future clears it.
    double timeToFire() const;
    void setTimeToFire(double t);

    // The event, else the task, else the note the record belongs to.
    km::ostore::ManagedObject *calendarItem() const;
    // "calendarItem" for in-memory predicates.
    std::optional<QVariant> derivedValue(QStringView key) const override;

    // Removes the scheduled user notification through the alarm subsystem (nothing until it is
    // registered).
    void removeScheduledNotification();

    // YES when a record of the set belongs to the alarm and fires at the time. The alarm subsystem
    // answers once registered; until then, a firing less than one second from the time counts.
    static bool AlarmNotificationExistsInSetForAlarmFiringAtTime(const km::ostore::ObjectList &records,
                                                                 const km::ostore::ManagedObject *alarm,
                                                                 double firingTime);
};
