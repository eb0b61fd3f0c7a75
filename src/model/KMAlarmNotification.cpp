/*
 * Holds the fire time, owner and scheduled notification of one alarm firing and keeps them in
 * step. A missing date is treated as the distant future, both in reading the time and in comparing
 * records. Moving a saved record or deleting it leads to removeScheduledNotification, which tells
 * the registered alarm service first and then clears the record's own fields. The set lookup also
 * asks that service first and has its own search for when none is registered.
 */
#include "model/KMAlarmNotification.h"

#include "model/StoreActions.h"
#include "store/IAlarmRecords.h"
#include "store/KMCalCalendarStore.h"

#include <cmath>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

std::optional<Date> KMAlarmNotification::dateToFire() const
{
    const QVariant v = value(u"dateToFire");
    // A missing value or one of another type counts as no date.
    if (v.metaType() != QMetaType::fromType<Date>())
        return std::nullopt;
    return v.value<Date>();
}

void KMAlarmNotification::setDateToFire(std::optional<Date> date)
{
    setValue(u"dateToFire", date ? QVariant::fromValue(*date) : QVariant());
}

double KMAlarmNotification::timeToFire() const
{
    const auto date = dateToFire();
    return date ? date->seconds() : Date::kDistantFuture;
}

void KMAlarmNotification::setTimeToFire(double t)
{
    // The exact comparison mirrors timeToFire(), so writing back a time read from a record without
    // a date leaves it without one.
    setDateToFire(t == Date::kDistantFuture ? std::nullopt : std::optional<Date>(Date(t)));
}

ManagedObject *KMAlarmNotification::calendarItem() const
{
    if (ManagedObject *event = toOne(u"event"))
        return event;
    if (ManagedObject *task = toOne(u"task"))
        return task;
    return toOne(u"note");
}

std::optional<QVariant> KMAlarmNotification::derivedValue(QStringView key) const
{
    if (key == u"calendarItem") {
        ManagedObject *item = calendarItem();
        // Without an item the answer is still given, as an invalid variant, so the key does not
        // fall through to the base class.
        return item ? QVariant::fromValue(ObjectRef<>(item)) : QVariant();
    }
    return ManagedObject::derivedValue(key);
}

void KMAlarmNotification::setAlarmIdentifier(const QString &identifier)
{
    setValue(u"alarmIdentifier", identifier.isEmpty() ? QVariant() : QVariant(identifier));
}

std::optional<km::unotify::UserNotification> KMAlarmNotification::localNotification() const
{
    const QVariant v = value(u"localNotification");
    if (v.metaType() != QMetaType::fromType<km::unotify::UserNotification>())
        return std::nullopt;
    return v.value<km::unotify::UserNotification>();
}

void KMAlarmNotification::setLocalNotification(const std::optional<km::unotify::UserNotification> &notification)
{
    setValue(u"localNotification", notification ? QVariant::fromValue(*notification) : QVariant());
}

int KMAlarmNotification::compare(const KMAlarmNotification &other) const
{
    const double a = timeToFire();
    const double b = other.timeToFire();
    // Times 100.0 and 100.9 compare as 0, while 100.0 and 101.0 give -1; two records without a
    // date are equal.
    if (std::abs(a - b) < 1.0)
        return 0;
    return a < b ? -1 : 1;
}

void KMAlarmNotification::removeScheduledNotification()
{
    if (alarmIdentifier().isEmpty())
        return;
    // Called before the fields are cleared, so the service still finds the identifier on the
    // record.
    if (auto *records = km::store::IAlarmRecords::registered())
        records->removeScheduledNotification(this);
    setAlarmIdentifier(QString());
    setLocalNotification(std::nullopt);
}

void KMAlarmNotification::prepareForDeletion()
{
    const KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    // Runs before the base class prepares the deletion, while the record's values are still in
    // place.
    if (!KMCalCalendarStore::MigrationIsInProgress() && !km::model::isMergingOtherSave(store))
        removeScheduledNotification();
    ManagedObject::prepareForDeletion();
}

void KMAlarmNotification::willSave()
{
    ManagedObject::willSave();
    // Only a record saved before can have moved.
    if (isDeleted() || isInserted() || !localNotification() || !changedValues().contains(QStringLiteral("dateToFire")) ||
        !calendarItem())
        return;
    // The fire date has changed since the last save, so the notification scheduled for the old
    // time no longer fits.
    removeScheduledNotification();
    // Needed on its own because removeScheduledNotification returns early when there is no
    // identifier and then leaves the stored copy.
    setPrimitiveValue(u"localNotification", QVariant());
}

bool KMAlarmNotification::AlarmNotificationExistsInSetForAlarmFiringAtTime(
    const km::ostore::ObjectList &records, const ManagedObject *alarm, double firingTime)
{
    // A registered service's answer is final, even when it is false.
    if (auto *service = km::store::IAlarmRecords::registered())
        return service->alarmNotificationExistsInSet(records, alarm, firingTime);
    if (!alarm)
        return false;
    for (const ObjectRef<> &record : records) {
        const auto *r = dynamic_cast<const KMAlarmNotification *>(record.get());
        const ManagedObject *parent = record->toOne(u"parentAlarm");
        // Parents are matched by object ID, so another instance of the same alarm also counts. A
        // firing at 50.4 matches a time of 51.0 but not 51.4.
        if (r && parent && parent->objectID() == alarm->objectID() &&
            std::abs(r->timeToFire() - firingTime) < 1.0)
            return true;
    }
    return false;
}
