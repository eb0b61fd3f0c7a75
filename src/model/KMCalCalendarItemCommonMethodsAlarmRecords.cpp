// The alarm records of an item: the time its alarms count from, the 30-day window, and inserting
// the records of its alarms that fire in that window.
#include "model/KMCalCalendarItemCommonMethods.h"

#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

// Turns an item's alarms into KMAlarmNotification rows. createLocalNotificationsInStoreForItem
// first turns away items that get no records, then takes one reference time for the item and puts
// its alarms through the window test and the duplicate test before insertAlarmRecord adds a row.
// The rows go into the context of the store passed in, and nothing here saves them.
double KMCalCalendarItemCommonMethods::referenceTimeForItem(const ManagedObject *item)
{
    if (const auto *event = dynamic_cast<const KMCalEvent *>(item))
        return event->occurrenceTime();
    if (const auto *task = dynamic_cast<const KMCalTask *>(item))
        return task->endTime();
    // Neither event nor task: a trigger counted from this time lands far past the window, so it
    // yields no record.
    return km::Date::kDistantFuture;
}

// Both ends count as inside. With now at 1000, a fire time of 1000 passes and 999 does not, so an
// alarm already past gets no record.
bool KMCalCalendarItemCommonMethods::isInAlarmRecordWindow(double time)
{
    const double now = km::Date::now().seconds();
    return time >= now && time <= now + KMCalAlarm::kRecordWindow;
}

// Inserts unconditionally: the window and duplicate tests are the caller's job, and item must not
// be null.
ObjectRef<> KMCalCalendarItemCommonMethods::insertAlarmRecord(km::ostore::Context *context,
                                                              ManagedObject *alarm, ManagedObject *item,
                                                              double fireTime)
{
    ObjectRef<KMAlarmNotification> record =
        context->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
    record->setToOne(u"parentAlarm", alarm);
    // The item's entity decides which relationship holds it; "note" takes whatever is neither
    // event nor task.
    const QString link = item->isKindOfEntity(u"KMCalEvent")  ? QStringLiteral("event")
                         : item->isKindOfEntity(u"KMCalTask") ? QStringLiteral("task")
                                                              : QStringLiteral("note");
    record->setToOne(link, item);
    record->setTimeToFire(fireTime);
    return record;
}

void KMCalCalendarItemCommonMethods::createLocalNotificationsInStoreForItem(KMCalCalendarStore *store,
                                                                            ManagedObject *item)
{
    // The null tests come first because the later ones use item.
    if (!store || !item || isDeletedException(item) || item->isKindOfEntity(u"KMCalEventEK"))
        return;
    const bool isEvent = item->isKindOfEntity(u"KMCalEvent");
    if (!isEvent && isReminderWithoutOwnAlarms(item))
        return;
    const QString title = item->value(u"title").toString();
    if (isEvent) {
        // Only events answer to their calendar's setting; one without a calendar is skipped as if
        // the setting were off.
        const ManagedObject *calendar = item->toOne(u"calendar");
        if (!calendar || !calendar->value(u"generateAlarmsForThisDevice").toBool()) {
            // Every new occurrence row of such a calendar passes here: only when logging is on.
            if (km::log::topicMask() != 0)
                KM_LOG_VERBOSE(
                    QStringLiteral(
                        "%1's calendar is set not to generate alarms, so we skipped generating an alarm")
                        .arg(title));
            return;
        }
    }
    const double reference = referenceTimeForItem(item);
    // Read once before the loop, so the duplicate test sees the records the item had at the start,
    // not those inserted below.
    const ObjectList existing = item->toMany(u"notifications");
    for (const ObjectRef<> &alarmRef : item->toMany(u"alarms")) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(alarmRef.get());
        if (!alarm || alarm->isDeleted())
            continue;
        const double fire = alarm->triggerTimeRelativeTo(reference);
        if (!isInAlarmRecordWindow(fire))
            continue;
        const QString when = km::Date(fire).toIsoString();
        // Lets this method run again for the same item without doubling its records.
        if (KMAlarmNotification::AlarmNotificationExistsInSetForAlarmFiringAtTime(existing, alarm, fire)) {
            KM_LOG_VERBOSE(
                QStringLiteral(
                    "ALARM LOGGING (KMCalCalendarItem:createLocalNotificationsInStore): Skipped creating "
                    "task notification (already exists) %1 at %2")
                    .arg(title, when));
            continue;
        }
        // Passes alarmRef.get() because alarm is a const pointer and the record's link needs a
        // mutable object.
        insertAlarmRecord(store->managedObjectContext(), alarmRef.get(), item, fire);
        KM_LOG_VERBOSE(
            QStringLiteral(
                "ALARM LOGGING (KMCalCalendarItem:createLocalNotificationsInStore): Created notification "
                "for %1 at %2")
                .arg(title, when));
    }
}
