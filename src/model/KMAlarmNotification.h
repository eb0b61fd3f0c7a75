// One planned firing of an alarm. The alarm subsystem schedules and delivers it; the model creates,
// moves and deletes records through the alarm and item hooks.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/usernotify/UserNotification.h"

#include <optional>

class KMAlarmNotification : public km::ostore::ManagedObject, public KMCalCalendarStoreObject {
public:
    std::optional<km::Date> dateToFire() const;
    void setDateToFire(std::optional<km::Date> date);
    // Seconds of dateToFire, the distant future when missing; setting the distant future clears it.
    double timeToFire() const;
    void setTimeToFire(double t);

    // The identifier of the user notification scheduled for this firing; empty while unscheduled.
    QString alarmIdentifier() const { return value(u"alarmIdentifier").toString(); }
    void setAlarmIdentifier(const QString &identifier);
    // The stored copy of a notification (only ever cleared here).
    std::optional<km::unotify::UserNotification> localNotification() const;
    void setLocalNotification(const std::optional<km::unotify::UserNotification> &notification);

    // Ascending by timeToFire; firings less than one second apart are the same (0).
    int compare(const KMAlarmNotification &other) const;
    // The owning item (task, event, note) is all-day and the alarm's trigger is relative.
    bool isRelativeOffsetToAllDayItem() const;

    // The event, else the task, else the note the record belongs to.
    km::ostore::ManagedObject *calendarItem() const;
    // "calendarItem" for in-memory predicates.
    std::optional<QVariant> derivedValue(QStringView key) const override;

    // With an alarm identifier: removes the scheduled user notification through the alarm
    // subsystem (nothing until it is registered), then clears the identifier and the stored copy.
    void removeScheduledNotification();

    // A record deleted here takes its scheduled notification along; one deleted by a merge of
    // another context's save, or during a migration, leaves it.
    void prepareForDeletion() override;
    // A moved firing (of a record saved before) drops its scheduled notification and the stored copy.
    void willSave() override;

    // YES when a record of the set belongs to the alarm and fires at the time. The alarm subsystem
    // answers once registered; until then, a firing less than one second from the time counts.
    static bool AlarmNotificationExistsInSetForAlarmFiringAtTime(const km::ostore::ObjectList &records,
                                                                 const km::ostore::ManagedObject *alarm,
                                                                 double firingTime);
};
