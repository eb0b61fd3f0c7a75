/*
 * Holds an alarm's two triggers, works out from them when it fires, puts that into words and keeps
 * its notification records matching on save. Giving one trigger a value, by typed setter or by
 * key, clears the other, and the firing time and descriptions rest on that; copyWithZone alone
 * copies the raw values. Times are in seconds, with Date::kDistantFuture for no time. On save the
 * changed keys decide: a new owner leads to createRecordsForNewOwner, a changed trigger alone to
 * moveRecordsForTriggerChange.
 */
#include "model/KMCalAlarm.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/SyncInfoDeletionRecords.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"

#include <cmath>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Common = KMCalCalendarItemCommonMethods;

namespace {

const QString kLogPrefix = QStringLiteral("ALARM LOGGING (KMCalAlarm:calendarStoreWillSave): ");

// Only a variant that holds exactly a Date counts. For an empty one or another type, value<Date>()
// alone could hand back a default-built Date.
std::optional<Date> dateIn(const QVariant &v)
{
    if (v.metaType() != QMetaType::fromType<Date>())
        return std::nullopt;
    return v.value<Date>();
}

// A trigger value read as a whole number; empty counts as 0.
qint64 wholeTrigger(const QVariant &v)
{
    // The fraction is cut off toward zero: 90.7 becomes 90 and -90.7 becomes -90.
    return v.isValid() && !v.isNull() ? qint64(v.toDouble()) : 0;
}

QString formatted(unsigned type, Date date)
{
    return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(date);
}

} // namespace

ObjectList KMCalAlarm::alarmsFromEKAlarms(const QList<EKAlarmValues> &alarms, KMCalCalendarStore *store)
{
    ObjectList made;
    for (const EKAlarmValues &ek : alarms) {
        ObjectRef<KMCalAlarm> alarm =
            store->managedObjectContext()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        // The incoming offset is negative before the item while relativeTrigger is positive there,
        // hence the sign change: -900 becomes 900. An offset other than 0 wins over a date. With
        // offset 0 and no date both triggers stay empty, which reads as relative with 0 seconds.
        if (ek.relativeOffset != 0)
            alarm->setRelativeTrigger(-ek.relativeOffset);
        else if (ek.absoluteDate)
            alarm->setAbsoluteTriggerDate(ek.absoluteDate);
        made.append(alarm);
    }
    return made;
}

// Triggers ---------------------------------------------------------------------------------------

std::optional<double> KMCalAlarm::relativeTrigger() const
{
    const QVariant v = value(u"relativeTrigger");
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return double(wholeTrigger(v));
}

void KMCalAlarm::setRelativeTrigger(std::optional<double> seconds)
{
    // Writes through the base class, because this class's own setValue sends this key back here
    // and would recurse without end.
    ManagedObject::setValue(u"relativeTrigger", seconds ? QVariant(*seconds) : QVariant());
    // 0 is a trigger too (at the item's time), and an alarm is never both.
    if (seconds)
        ManagedObject::setValue(u"absoluteTriggerDate", QVariant());
}

std::optional<Date> KMCalAlarm::absoluteTriggerDate() const
{
    return dateIn(value(u"absoluteTriggerDate"));
}

// Clearing the date leaves relativeTrigger alone. The alarm then counts as relative, since
// usesRelativeTrigger() tests only for a missing date.
void KMCalAlarm::setAbsoluteTriggerDate(std::optional<Date> date)
{
    ManagedObject::setValue(u"absoluteTriggerDate", date ? QVariant::fromValue(*date) : QVariant());
    if (date)
        ManagedObject::setValue(u"relativeTrigger", QVariant());
}

double KMCalAlarm::absoluteTriggerTime() const
{
    return KMCalCalendarItem::timeOf(absoluteTriggerDate());
}
void KMCalAlarm::setAbsoluteTriggerTime(double t)
{
    setAbsoluteTriggerDate(KMCalCalendarItem::dateOfTime(t));
}

// Writes by key go through the typed setters, so one trigger clears the other here as well. A
// value for absoluteTriggerDate that is not a Date clears the date instead of being converted.
void KMCalAlarm::setValue(QStringView key, const QVariant &value)
{
    if (key == u"relativeTrigger")
        setRelativeTrigger(value.isValid() && !value.isNull() ? std::optional<double>(value.toDouble())
                                                              : std::nullopt);
    else if (key == u"absoluteTriggerDate")
        setAbsoluteTriggerDate(dateIn(value));
    else if (key == u"absoluteTriggerTime")
        setAbsoluteTriggerTime(value.toDouble());
    else
        ManagedObject::setValue(key, value);
}

std::optional<QVariant> KMCalAlarm::derivedValue(QStringView key) const
{
    if (key == u"absoluteTriggerTime")
        return QVariant(absoluteTriggerTime());
    if (key == u"usesRelativeTrigger")
        return QVariant(usesRelativeTrigger());
    return ManagedObject::derivedValue(key);
}

// An absolute trigger ignores itemTime. A relative one is subtracted, so positive means earlier:
// itemTime 10000 with trigger 600 gives 9400, with -600 it gives 10600.
double KMCalAlarm::triggerTimeRelativeTo(double itemTime) const
{
    if (!usesRelativeTrigger())
        return absoluteTriggerTime();
    // The distant future marks an item without a time. Subtracting from it would give a number
    // that later comparisons with the marker miss.
    if (itemTime == Date::kDistantFuture)
        return Date::kDistantFuture;
    return itemTime - relativeTrigger().value_or(0);
}

Date KMCalAlarm::triggerDateBasedOnCalendarItem(const ManagedObject *item) const
{
    return Date(triggerTimeRelativeTo(Common::referenceTimeForItem(item)));
}

// Keeps the sign of relativeTrigger, positive before the item: an absolute alarm at 9400 for an
// item at 10000 gives 600.
double KMCalAlarm::relativeOffsetToStartTime() const
{
    if (usesRelativeTrigger())
        return relativeTrigger().value_or(0);
    return Common::referenceTimeForItem(rootCalendarItem()) - absoluteTriggerTime();
}

// Owners -----------------------------------------------------------------------------------------

ManagedObject *KMCalAlarm::rootCalendarItem() const
{
    // An event hands back its rootItem, not itself, and only the first event is asked. Without an
    // owner, or without a rootItem, the result is null.
    if (ManagedObject *task = toOne(u"task"))
        return task;
    if (ManagedObject *note = toOne(u"note"))
        return note;
    const ObjectList events = toMany(u"events");
    return events.isEmpty() ? nullptr : events.first()->toOne(u"rootItem");
}

ObjectList KMCalAlarm::calendarItems() const
{
    ObjectList items = toMany(u"events");
    if (ManagedObject *task = toOne(u"task"))
        items.append(ObjectRef<>(task));
    return items;
}

bool KMCalAlarm::isRelativeOffsetToAllDayItem() const
{
    // A task decides before the events, and only the first event is looked at. An absolute alarm
    // gives false, as does one that has only a note.
    if (!usesRelativeTrigger())
        return false;
    if (const ManagedObject *task = toOne(u"task"))
        return task->value(u"isAllDay").toBool();
    const ObjectList events = toMany(u"events");
    return !events.isEmpty() && events.first()->value(u"isAllDay").toBool();
}

qint64 KMCalAlarm::relativeDaysOffsetFromDateHasTime(Date date, bool) const
{
    return km::daysSinceDate(date, date.addingTimeInterval(-relativeTrigger().value_or(0)));
}

// Tasks count from their end date, other items from their start date. 0 also comes back when the
// item is not all-day or has no date, so on its own it does not prove a same-day alarm.
qint64 KMCalAlarm::relativeDaysOffset() const
{
    const auto *root = dynamic_cast<const KMCalCalendarItem *>(rootCalendarItem());
    if (!root || !root->isAllDay())
        return 0;
    const auto base = root->isKindOfEntity(u"KMCalTask") ? root->endDate() : root->startDate();
    return base ? relativeDaysOffsetFromDateHasTime(*base, false) : 0;
}

// Descriptions -----------------------------------------------------------------------------------

QString KMCalAlarm::detailedDescription() const
{
    // Only relative alarms of all-day items are worded as days plus a time. For the rest, -1 and
    // no time make the static method pass over its day wording.
    if (usesRelativeTrigger() && isRelativeOffsetToAllDayItem())
        return detailedDescriptionWithRelativeDaysOffsetAtTimeFromDate(
            relativeDaysOffset(), triggerDateBasedOnCalendarItem(rootCalendarItem()));
    return detailedDescriptionWithRelativeDaysOffsetAtTimeFromDate(-1, std::nullopt);
}

QString KMCalAlarm::detailedDescriptionWithRelativeDaysOffsetAtTimeFromDate(qint64 days,
                                                                            std::optional<Date> time) const
{
    const QVariantMap attributes{{QStringLiteral("relativeTrigger"), value(u"relativeTrigger")},
                                 {QStringLiteral("absoluteTriggerDate"), value(u"absoluteTriggerDate")}};
    return detailedDescriptionWithAlarmDictionaryRelativeDaysOffsetAtTimeFromDate(attributes, days, time);
}

QString KMCalAlarm::detailedDescriptionWithAlarmDictionaryRelativeDaysOffsetAtTimeFromDate(
    const QVariantMap &alarm, qint64 days, std::optional<Date> time)
{
    // Day wording needs both a time and a count of at least 0: 0 is the same day, 1 the day
    // before, and 3 puts the count and the time into the text. Otherwise a date, if present, goes
    // before the offset.
    if (days >= 0 && time) {
        const QString at = formatted(7, *time);
        if (days == 0)
            return KMLocalizedString(QStringLiteral("SameDayAtSpecificTime")).arg(at);
        if (days == 1)
            return KMLocalizedString(QStringLiteral("DayBeforeAtSpecificTime")).arg(at);
        return KMLocalizedString(QStringLiteral("DaysBeforeAtSpecificTime")).arg(days).arg(at);
    }
    if (const auto absolute = dateIn(alarm.value(QStringLiteral("absoluteTriggerDate"))))
        return formatted(5, *absolute);
    const double x = alarm.value(QStringLiteral("relativeTrigger")).toDouble();
    // Zero, which a missing trigger also reads as, gets no direction word. 600 and -600 share the
    // text for 600 and differ in "before" and "after".
    if (x == 0)
        return alarmOffsetDescription(0);
    return QStringLiteral("%1 %2").arg(
        alarmOffsetDescription(std::fabs(x)),
        KMLocalizedString(x > 0 ? QStringLiteral("before") : QStringLiteral("after")));
}

// Copying and sync -------------------------------------------------------------------------------

ObjectRef<KMCalAlarm> KMCalAlarm::copyWithZone() const
{
    ObjectRef<KMCalAlarm> copy = context()->insertAs<KMCalAlarm>(entity()->name());
    // The base setter takes each value over as it is, without the trigger setters' clearing.
    // Transient attributes are left out.
    for (const auto *attribute : entity()->attributes())
        if (!attribute->transient)
            copy->ManagedObject::setValue(attribute->name, value(attribute->name));
    for (const auto *relationship : entity()->relationships()) {
        if (relationship->toMany)
            copy->setToMany(relationship->name, toMany(relationship->name));
        else
            copy->setToOne(relationship->name, toOne(relationship->name));
    }
    return copy;
}

QSet<QString> KMCalAlarm::setOfFieldsToIgnoreSync() const
{
    static const QSet<QString> fields{QStringLiteral("url"), QStringLiteral("notifications"),
                                      QStringLiteral("events"), QStringLiteral("task"),
                                      QStringLiteral("syncInfo")};
    return fields;
}

ObjectList KMCalAlarm::syncAccountsToCreateRecordsForOnInsert() const
{
    // The accounts are those of the calendar that the task, or else the first event, belongs to.
    // An alarm that has only a note gets an empty list.
    const ManagedObject *owner = toOne(u"task");
    if (!owner) {
        const ObjectList events = toMany(u"events");
        owner = events.isEmpty() ? nullptr : events.first().get();
    }
    const ManagedObject *calendar = owner ? owner->toOne(u"calendar") : nullptr;
    return calendar ? calendar->toMany(u"syncAccounts") : ObjectList();
}

bool KMCalAlarm::shouldUpdateSyncInfoRecordsOnSave() const
{
    return hasChangesNotIgnoredBySync(this, setOfFieldsToIgnoreSync());
}

void KMCalAlarm::prepareForDeletion()
{
    SyncInfoDeletionRecords::createForObject(this);
}

// The save hook ----------------------------------------------------------------------------------

void KMCalAlarm::calendarStoreWillSave(KMCalCalendarStore *)
{
    if (url().startsWith(QStringLiteral("EKEvent")))
        return;
    const QStringList changed = changedKeys();
    // Testing the changed key matters: a task's alarm also counts 0 events but must not be deleted
    // for it. The return matters as well, since the steps below could add records for an alarm
    // that is being deleted.
    if (changed.contains(QStringLiteral("events")) && countOf(u"events") == 0) {
        context()->deleteObject(this);
        return;
    }
    if (changed == QStringList{QStringLiteral("sequence")})
        return;
    const bool absoluteChanged = changed.contains(QStringLiteral("absoluteTriggerDate"));
    const bool relativeChanged = changed.contains(QStringLiteral("relativeTrigger"));
    const bool ownerChanged = changed.contains(QStringLiteral("events")) ||
                              changed.contains(QStringLiteral("task")) ||
                              changed.contains(QStringLiteral("note"));
    if (!ownerChanged) {
        moveRecordsForTriggerChange(absoluteChanged, relativeChanged);
        return;
    }
    if (absoluteChanged || relativeChanged) {
        const ManagedObject *root = rootCalendarItem();
        KM_LOG_WARN(
            kLogPrefix +
            QStringLiteral(
                "Both calendarItemChanged AND the trigger time changed on an alarm.  This isn't bad, but "
                "highly unusual (%1)")
                .arg(root ? root->value(u"title").toString() : QString()));
        // createRecordsForNewOwner() only adds records, so those made for the old time have to go
        // first.
        for (const ObjectRef<> &record : toMany(u"notifications"))
            context()->deleteObject(record.get());
    }
    createRecordsForNewOwner();
}

void KMCalAlarm::createRecordIfMissing(ManagedObject *item, double fireTime, const QString &createdText,
                                       const QString &skippedText)
{
    const QString title = item->value(u"title").toString();
    const QString when = Date(fireTime).toIsoString();
    // The time must lie in the record window, and the item must not already hold a record of this
    // alarm for the same time. Saving again therefore adds no duplicate.
    if (Common::isInAlarmRecordWindow(fireTime) &&
        !KMAlarmNotification::AlarmNotificationExistsInSetForAlarmFiringAtTime(item->toMany(u"notifications"),
                                                                               this, fireTime)) {
        Common::insertAlarmRecord(context(), this, item, fireTime);
        KM_LOG_VERBOSE(kLogPrefix + createdText.arg(title, when));
    } else {
        KM_LOG_VERBOSE(kLogPrefix + skippedText.arg(title, when));
    }
}

void KMCalAlarm::createRecordsForNewOwner()
{
    // Owners are tried in the order task, events, note, and the first kind found ends the method.
    // A completed task gets no record.
    if (ManagedObject *task = toOne(u"task")) {
        if (Common::isReminderWithoutOwnAlarms(task) || task->value(u"completedDate").isValid())
            return;
        createRecordIfMissing(task, triggerTimeRelativeTo(Common::referenceTimeForItem(task)),
                              QStringLiteral("Created task notification %1 to fire at %2"),
                              QStringLiteral("Skipped creating task notification (already exists) %1 at %2"));
        return;
    }
    const ObjectList events = toMany(u"events");
    if (!events.isEmpty()) {
        if (events.first()->isKindOfEntity(u"KMCalEventEK"))
            return;
        for (const ObjectRef<> &event : events) {
            const ManagedObject *calendar = event->toOne(u"calendar");
            // Each event is judged by its own calendar, so one can be skipped while the next gets
            // its record. A missing calendar counts as one that generates no alarms.
            if (!calendar || !calendar->value(u"generateAlarmsForThisDevice").toBool()) {
                KM_LOG_WARN(
                    kLogPrefix +
                    QStringLiteral(
                        "%1's calendar is set not to generate alarms, so we skipped generating an alarm")
                        .arg(event->value(u"title").toString()));
                continue;
            }
            if (Common::isDeletedException(event.get()))
                continue;
            createRecordIfMissing(event.get(),
                                  triggerTimeRelativeTo(Common::referenceTimeForItem(event.get())),
                                  QStringLiteral("Created notification for %1 at %2"),
                                  QStringLiteral("Skipped creating notification (already exists) %1 at %2"));
        }
        return;
    }
    // A note offers no time to count from, so the absolute date alone sets the firing time;
    // without a date that time is the distant future.
    if (ManagedObject *note = toOne(u"note"))
        createRecordIfMissing(note, absoluteTriggerTime(),
                              QStringLiteral("Created note notification %1 to fire at %2"),
                              QStringLiteral("Skipped creating note notification (already exists) %1 at %2"));
}

// Three cases are tested in order: a date is now set, a date was taken away, or only the relative
// trigger changed. Switching from one kind to the other can report both keys as changed, so the
// date cases must come before the relative one.
void KMCalAlarm::moveRecordsForTriggerChange(bool absoluteChanged, bool relativeChanged)
{
    if (!absoluteChanged && !relativeChanged)
        return;
    const QString title = [this] {
        const ManagedObject *root = rootCalendarItem();
        return root ? root->value(u"title").toString() : QString();
    }();
    const auto moveTo = [](ManagedObject *record, double t) {
        if (auto *r = dynamic_cast<KMAlarmNotification *>(record)) {
            r->removeScheduledNotification();
            r->setTimeToFire(t);
        }
    };
    const ObjectList records = toMany(u"notifications");
    const auto absolute = dateIn(primitiveValue(u"absoluteTriggerDate"));
    if (absoluteChanged && absolute) {
        for (const ObjectRef<> &record : records)
            moveTo(record.get(), absolute->seconds());
        KM_LOG_VERBOSE(
            kLogPrefix +
            (relativeChanged
                 ? QStringLiteral("Converting from relative to absolute trigger on %1.  Will now fire at %2")
                 : QStringLiteral("Updating absolute notification on %1 to fire at %2"))
                .arg(title, absolute->toIsoString()));
        return;
    }
    if (absoluteChanged) {
        // Without an absolute date the alarm fires relative to its item again (at the item's time
        // when no relative trigger was given); a record whose item has no time stays where it is.
        for (const ObjectRef<> &record : records) {
            ManagedObject *item = record->toOne(u"event");
            if (!item)
                item = record->toOne(u"task");
            const double reference = Common::referenceTimeForItem(item);
            if (reference == Date::kDistantFuture)
                continue;
            // Each record is worked out from its own item, as the events of one alarm can have
            // different times. Reference 10000 with trigger 600 moves the record to 9400.
            const double fire = triggerTimeRelativeTo(reference);
            moveTo(record.get(), fire);
            KM_LOG_VERBOSE(
                kLogPrefix +
                QStringLiteral("Converting from absolute to relative trigger on %1.  Will now fire at %2")
                    .arg(title, Date(fire).toIsoString()));
        }
        return;
    }
    // Compares the last saved trigger with the present one in whole seconds, so going from 600.2
    // to 600.9 moves nothing. An empty trigger counts as 0.
    const qint64 before = wholeTrigger(committedValue(u"relativeTrigger"));
    const qint64 after = wholeTrigger(value(u"relativeTrigger"));
    if (before == after)
        return;
    for (const ObjectRef<> &record : records) {
        const auto *r = dynamic_cast<const KMAlarmNotification *>(record.get());
        if (!r)
            continue;
        // Shifts the record's own time, so the item need not be consulted. Changing the trigger
        // from 600 to 900 adds 600 - 900 = -300, and the alarm fires five minutes earlier.
        const double fire = r->timeToFire() + double(before - after);
        moveTo(record.get(), fire);
        KM_LOG_VERBOSE(kLogPrefix + QStringLiteral("Updating relative notification on %1 to fire at %2")
                                        .arg(title, Date(fire).toIsoString()));
    }
}
