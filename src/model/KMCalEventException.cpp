/*
 * Handles the exceptions of a repeating event, each of which replaces one occurrence and remembers
 * the date it replaces. An exception is filled from an occurrence or from another exception. On
 * insertion and on saving, the cached occurrence of the replaced date is deleted, so that the date
 * does not show up twice. The replaced date is held in two fields, one for use and one for
 * storage, which differ when the root is all-day. The root must therefore be set before the date.
 */
#include "model/KMCalEventException.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalEventOccurrence.h"
#include "model/WPCopying.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// A missing value can come as an invalid variant, a null one or one holding nullptr; all three
// count.
bool isMissing(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

bool rootIsAllDay(const ManagedObject *root)
{
    // A null root, or one that is no event, counts as not all-day.
    const auto *event = dynamic_cast<const KMCalEvent *>(root);
    return event && event->isAllDay();
}

} // namespace

void KMCalEventException::awakeFromInsert()
{
    KMCalEvent::awakeFromInsert();
    // The creator sets the root.
    if (toOne(u"rootItem") == this)
        setToOne(u"rootItem", nullptr);
}

std::optional<Date> KMCalEventException::originalOccurrenceDate() const
{
    return dateFrom(value(u"originalOccurrenceDate"));
}

void KMCalEventException::setOriginalOccurrenceDate(std::optional<Date> date)
{
    std::optional<Date> local = date, stored = date;
    // For an all-day root the working date is cut to the beginning of its day and the stored one
    // is the GMT-adjusted form of that. Otherwise both fields get the date as given. If the
    // exception root is not set yet, the date is treated as a timed one.
    if (date && rootIsAllDay(exceptionRoot())) {
        local = Date(::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), date->seconds()));
        stored = km::adjustedToGMT(*local);
    }
    ManagedObject::setValue(u"originalOccurrenceDate", dateValue(local));
    ManagedObject::setValue(u"originalOccurrenceDateInternal", dateValue(stored));
}

double KMCalEventException::originalOccurrenceTime() const { return timeOf(originalOccurrenceDate()); }
void KMCalEventException::setOriginalOccurrenceTime(double t) { setOriginalOccurrenceDate(dateOfTime(t)); }

void KMCalEventException::setIsDeletedException(bool deleted)
{
    ManagedObject::setValue(u"isDeletedException", deleted);
}

ObjectList KMCalEventException::exceptions() const
{
    const auto *root = dynamic_cast<const KMCalEvent *>(toOne(u"rootItem"));
    // The comparison with this prevents endless recursion when the exception is its own root.
    return root && root != this ? root->exceptions() : ObjectList();
}

void KMCalEventException::_setupTransientDateFields()
{
    KMCalEvent::_setupTransientDateFields();
    auto stored = dateFrom(primitiveValue(u"originalOccurrenceDateInternal"));
    // The reverse of the setter: only the stored field is read, and it is adjusted back from GMT
    // under the same all-day test, so both must change together.
    if (stored && rootIsAllDay(exceptionRoot()))
        stored = km::adjustedFromGMT(*stored);
    setPrimitiveValue(u"originalOccurrenceDate", dateValue(stored));
}

void KMCalEventException::makeExceptionFromEvent(KMCalEvent *event)
{
    if (!event)
        return;
    km::ostore::Context *ctx = context();
    // The property copy comes first, so that the links and dates set below replace whatever it
    // brought along.
    copyPropertiesFromObject(this, event, true);
    ManagedObject *root = event->toOne(u"rootItem");
    setToOne(u"rootItem", root);
    // Has to come before setOriginalOccurrenceDate below, which asks this root whether it is
    // all-day.
    setToOne(u"exceptionRoot", root);
    ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
    ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());

    // The occurrence replaced is the saved one, not an unsaved move.
    const QVariant savedAllDay = event->committedValue(u"isAllDay");
    QVariant savedDate = event->committedValue(u"occurrenceDateInternal");
    // An event that was never saved has no committed date, so its current one is used.
    if (isMissing(savedDate))
        savedDate = event->value(u"occurrenceDateInternal");
    if (auto date = dateFrom(savedDate)) {
        // The saved all-day flag goes with the saved date: if an all-day event was just switched
        // to timed and not saved, its saved date is still in the GMT form and has to be adjusted
        // back.
        const bool allDay = isMissing(savedAllDay) ? event->isAllDay() : savedAllDay.toBool();
        setOriginalOccurrenceDate(allDay ? km::adjustedFromGMT(*date) : *date);
    }

    setToOne(u"calendar", event->calendar());
    setToMany(u"tags", event->tags());
    setRecurrenceRuleFixRule(event->toOne(u"recurrenceRule"), true);

    ObjectList alarms;
    for (const ObjectRef<> &alarm : event->toMany(u"alarms")) {
        ObjectRef<> copy = ctx->insert(QStringLiteral("KMCalAlarm"));
        copyPropertiesFromObject(copy.get(), alarm.get());
        for (const ObjectRef<> &record : alarm->toMany(u"notifications")) {
            const ManagedObject *owner = record->toOne(u"event");
            // Only the notification records that belong to the replaced event are deleted; records
            // of the same alarm for other events stay.
            if (owner && owner->objectID() == event->objectID())
                ctx->deleteObject(record.get());
        }
        alarms << copy;
    }
    setToMany(u"alarms", alarms);

    KMCalEventOccurrence::copyOwnedObjectsFromEvent(this, event);
    ManagedObject::setValue(u"iconString", _fullIconString());
    ManagedObject::setValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

KMCalEventException *KMCalEventException::ExceptionBasedOnException(KMCalEventException *exception,
                                                                    KMCalEvent *newRoot, KMCalCalendarStore *store)
{
    if (!exception || !newRoot || !store)
        return nullptr;
    auto copy = store->managedObjectContext()->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
    if (!copy)
        return nullptr;
    // Copies the content but neither the deleted mark nor the link to the new series; these
    // follow, with the root again set before the date.
    copy->copyEventDataFromEvent(exception);
    copy->setIsDeletedException(exception->isDeletedException());
    copy->setToOne(u"rootItem", newRoot);
    copy->setToOne(u"exceptionRoot", newRoot);
    copy->setOriginalOccurrenceDate(exception->originalOccurrenceDate());
    copy->ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
    copy->ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());
    return copy.get();
}

void KMCalEventException::calendarStoreWillInsert(KMCalCalendarStore *store)
{
    _saveActionWithStore(store);
    KMCalEvent::calendarStoreWillInsert(store);
}

void KMCalEventException::calendarStoreWillSave(KMCalCalendarStore *store)
{
    _saveActionWithStore(store);
    KMCalEvent::calendarStoreWillSave(store);
}

void KMCalEventException::_saveActionWithStore(KMCalCalendarStore *store)
{
    // A deleted exception only marks its date as removed from the series, so it must not keep
    // alarms. This is done even when the checks below end the method.
    if (isDeletedException())
        cancelAndRemoveAlarms();
    if (isDeleted() || !store)
        return;
    ManagedObject *root = toOne(u"rootItem");
    // Without a root the cached occurrence cannot be looked up; this is logged and the save goes
    // on.
    if (!root) {
        KM_LOG_ERROR(QStringLiteral("ERROR: KMCalEventException (%1) calendarStoreWillSave is getting nil for "
                                    "rootItem.  This isn't expected.")
                         .arg(objectID().uriString()));
        return;
    }
    const auto date = originalOccurrenceDate();
    if (!date)
        return;
    // Fetched and deleted here, in the saving context, on every thread: a deletion deferred past
    // the save would let the exception and the row of its date both be stored.
    const ObjectList shadowed = store->objectsForFetchRequest(
        KMCalCalendarStoreFetchRequests::cachedEventOccurrenceFetchRequestForEventWithOccurrenceDate(root, *date));
    for (const ObjectRef<> &occurrence : shadowed)
        KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store, occurrence.get());
}
