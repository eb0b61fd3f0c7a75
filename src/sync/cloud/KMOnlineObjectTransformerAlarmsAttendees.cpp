// Cloud records of alarms, attendees and organizers, and delegated persons, both ways. Each names
// its owner by UID; the owner is checked before anything changes.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using namespace km::cloudfields;

namespace {

// Logs, reports the UID back when the object was made for this record, and refuses it.
bool refuse(const std::weak_ptr<SyncOperation> &weak, const ManagedObject *object, const QJsonObject &record,
            const QString &message, const char *collection)
{
    // The whole record goes into the log as compact JSON, put where the message has its %1, so
    // each message passed in needs that placeholder.
    KM_LOG_ERROR(message.arg(compactJSON(record)));
    // The UID is reported only when the operation is still alive, is a cloud operation and the
    // object was made for the record at hand. An object that existed before is logged but not
    // reported. The collection name files the UID under its record type, such as "alarms".
    if (auto cloud = std::dynamic_pointer_cast<SyncOperationKMOnline>(weak.lock()); cloud && KMOnlineObjectTransformer::isMadeForCurrentRecord(object))
        cloud->addBadObjectUidForObjectType(record.value(u"uid").toString(), QString::fromLatin1(collection));
    // Always false, so an update block can return this call directly and end there.
    return false;
}

// Changes to an alarm or attendee can touch an occurrence of a series, while the cache dropped
// here is that of the root. An event without a root item, or an object that is no KMCalEvent, is
// passed on as it is, and the called method decides whether there is anything to drop.
void dropCacheOfRoot(ManagedObject *event)
{
    auto *e = dynamic_cast<KMCalEvent *>(event);
    ManagedObject *root = e && e->toOne(u"rootItem") ? e->toOne(u"rootItem") : event;
    KMOnlineObjectTransformer::dumpRecurrenceCacheIfObjectIsARecurringRootEvent(root);
}

// Shared by the attendee and delegate records. The cloud key and the model attribute differ for
// the name: "name" in the record is "commonName" in the model. readPerson holds the same pairs the
// other way round, so a change to one must be made in the other.
void putPerson(QJsonObject &out, const ManagedObject *person)
{
    putText(out, "address", person, "address");
    putText(out, "name", person, "commonName");
    putText(out, "email", person, "email");
}

void readPerson(ManagedObject *person, const QJsonObject &record)
{
    setText(person, record, "address", "address");
    setText(person, record, "name", "commonName");
    setText(person, record, "email", "email");
}

} // namespace

// ---- alarms ----

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingAlarm() const
{
    // The block captures nothing, so it does not depend on how long the transformer lives. An
    // empty object as result means there is no record to send; the early returns below all use it.
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingAlarm:", item, account);
        if (out.isEmpty())
            return out;
        // A task link wins. The events are looked at only when there is none, and an alarm with
        // neither is not sent, because its record could not name an owner.
        const ManagedObject *owner = item->toOne(u"task");
        if (!owner) {
            const ObjectList events = item->toMany(u"events");
            if (events.isEmpty()) {
                KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingAlarm:]  Failed transforming "
                                           "object (missing Calendar Item): %1")
                                .arg(item->objectID().uriString()));
                return QJsonObject();
            }
            // An exception's alarm names the exception, any other the series' root.
            const ManagedObject *event = events.first().get();
            // An event that has no root item names itself. For an occurrence that is no exception,
            // say one whose root is R, the record carries the UID of R.
            owner = event->isKindOfEntity(u"KMCalEventException") || !event->toOne(u"rootItem") ? event
                                                                                                : event->toOne(u"rootItem");
        }
        // The UID is looked up for this account, so an owner can exist locally and still have none
        // here. The alarm is then held back, since the receiving side finds the owner by this
        // value alone.
        const QString ownerUID = KMCalCalendarStore::UIDForItemSyncAccount(owner, account);
        if (ownerUID.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingAlarm:]  Failed transforming object "
                                       "(missing Calendar Item UID): %1")
                            .arg(item->objectID().uriString()));
            return QJsonObject();
        }
        out.insert(u"item", ownerUID);
        // Only one kind of trigger is written. When an absolute date is set, "relativeTrigger" is
        // left out even if the model holds a value, which matches the update block, where the date
        // also wins.
        if (const std::optional<km::Date> absolute = dateOf(item->value(u"absoluteTriggerDate")))
            putDate(out, "triggerDate", absolute);
        else
            putDecimalText(out, "relativeTrigger", item, "relativeTrigger");
        putDecimalText(out, "action", item, "action");
        putText(out, "sound", item, "sound");
        putDecimalText(out, "seq", item, "sequence");
        putText(out, "email", item, "email");
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::alarmAttributeUpdateBlock() const
{
    // Holds the operation weakly, so that a stored block does not keep it alive. It is locked anew
    // on each call; when it has ended, the lookup gets a null operation and refuse() only logs.
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        const std::shared_ptr<SyncOperation> op = weak.lock();
        ManagedObject *item = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(record.value(u"item"), QString(),
                                                                                         op.get(), store, nullptr);
        // The owner may be an event or a task, so the kind is checked here and not by the lookup.
        // An object of another kind counts as no owner.
        if (item && !item->isKindOfEntity(u"KMCalEvent") && !item->isKindOfEntity(u"KMCalTask"))
            item = nullptr;
        // An alarm that belongs to an item keeps its owner.
        if (!object->toOne(u"task") && object->toMany(u"events").isEmpty()) {
            if (!item)
                return refuse(weak, object, record,
                              QStringLiteral("[KMOnlineObjectTransformer alarmAttributeUpdateBlock]  Missing required "
                                             "CalendarItem.  Unable to create Alarm from object dict: %1"),
                              "alarms");
            // Exactly one of the two links is set, and transformOutgoingAlarm reads them in the
            // same order, task first. The owner is linked before the other attributes are set,
            // because the cache step at the end finds the event through this link.
            if (item->isKindOfEntity(u"KMCalTask"))
                object->setToOne(u"task", item);
            else
                object->setToMany(u"events", {km::ostore::ObjectRef<>(item)});
        }
        // No default is given for the date, so a missing one gives an empty optional and the
        // relative trigger is tried next.
        const std::optional<km::Date> absolute =
            jsonToDateUsingTimeZoneWithDefault(record.value(u"triggerDate"), std::nullopt, std::nullopt);
        const QVariant relative = jsonToIntegerWithDefault(record.value(u"relativeTrigger"),
                                                           modelDefault(object, "relativeTrigger"));
        // The two triggers exclude each other, so setting one clears the other. A record with both
        // keeps the date. A record with only a relativeTrigger of -900 stores -900.0 and clears an
        // earlier date. With no date, and neither a relative value nor a model default for it,
        // both attributes stay as they were.
        if (absolute) {
            object->setValue(u"absoluteTriggerDate", QVariant::fromValue(*absolute));
            object->setValue(u"relativeTrigger", QVariant());
        } else if (isSet(relative)) {
            object->setValue(u"relativeTrigger", relative.toDouble());
            object->setValue(u"absoluteTriggerDate", QVariant());
        }
        setNumber(object, record, "action", "action");
        // Sound and e-mail are stored as given; delivery maps sounds through its own table.
        setText(object, record, "sound", "sound");
        setNumber(object, record, "seq", "sequence");
        setText(object, record, "email", "email");
        // Read again from the object, not taken from the record, so an alarm that kept its earlier
        // event is covered too. Alarms of tasks have no events and skip this step.
        const ObjectList events = object->toMany(u"events");
        if (!events.isEmpty())
            dropCacheOfRoot(events.first().get());
        return true;
    };
}

// ---- attendees and organizers ----

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingAttendee() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingAttendee:", item, account);
        if (out.isEmpty())
            return out;
        const bool organizer = item->isKindOfEntity(u"KMCalOrganizer");
        const ManagedObject *event = item->toOne(u"event");
        // An organizer may be tied to its event by either link, so the second is tried when the
        // first is empty.
        if (!event && organizer)
            event = item->toOne(u"organizerEvent");
        // Without an event the person still goes out, just with no "event" key. An event that has
        // no UID for this account stops the whole record instead.
        if (event) {
            const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(event, account);
            if (uid.isEmpty()) {
                KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingAttendee:]  Failed transforming "
                                           "object (missing Event UID): %1")
                                .arg(item->objectID().uriString()));
                return QJsonObject();
            }
            out.insert(u"event", uid);
        }
        putPerson(out, item);
        putDecimalText(out, "isRequired", item, "isRequired");
        putDecimalText(out, "isResource", item, "isResource");
        putDecimalText(out, "status", item, "status");
        // Written for organizers only. The update block reads a missing key as "0", so plain
        // attendees need no entry.
        if (organizer)
            out.insert(u"isOrganizer", QStringLiteral("1"));
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::attendeeAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        const std::shared_ptr<SyncOperation> op = weak.lock();
        // Here the lookup is told the entity type, so no kind check follows as it does for alarms.
        // The event is required on every record, also when the object already has one.
        ManagedObject *event = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            record.value(u"event"), QStringLiteral("KMCalEvent"), op.get(), store, nullptr);
        if (!event)
            return refuse(weak, object, record,
                          QStringLiteral("[KMOnlineObjectTransformer attendeeAttributeUpdateBlock]  Missing required "
                                         "Event.  Unable to create Organizer/Attendee from object dict: %1"),
                          "attendees");
        // The link is set on each record, so one that names another event moves the person there.
        // Alarms differ: they keep the owner they have.
        object->setToOne(u"event", event);
        // The event names its organizer through the organizer's own link.
        if (object->isKindOfEntity(u"KMCalOrganizer"))
            object->setToOne(u"organizerEvent", event);
        readPerson(object, record);
        setNumber(object, record, "status", "status");
        // This follows the record's flag, not the entity of the object. With "isOrganizer" at "1"
        // both values are left untouched; with "0" or no key they are read.
        if (jsonToStringWithDefault(record.value(u"isOrganizer"), QStringLiteral("0")) == QStringLiteral("0")) {
            setNumber(object, record, "isRequired", "isRequired");
            setNumber(object, record, "isResource", "isResource");
        }
        // Runs last, once the person's new values are in place.
        dropCacheOfRoot(event);
        return true;
    };
}

// ---- delegated persons: bound to their task by "task", the key the outgoing record writes ----

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingDelegate() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingDelegate:", item, account);
        if (out.isEmpty())
            return out;
        // As with attendees, a missing task only leaves out the key, while a task that has no UID
        // for this account ends in an empty record.
        if (const ManagedObject *task = item->toOne(u"task")) {
            const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(task, account);
            if (uid.isEmpty()) {
                KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingDelegate:]  Failed transforming "
                                           "object (missing Task UID): %1")
                                .arg(item->objectID().uriString()));
                return QJsonObject();
            }
            out.insert(u"task", uid);
        }
        putPerson(out, item);
        putText(out, "info", item, "delegatedInfo");
        putDecimalText(out, "status", item, "delegatedStatus");
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::delegateAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        const std::shared_ptr<SyncOperation> op = weak.lock();
        ManagedObject *task = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            record.value(u"task"), QStringLiteral("KMCalTask"), op.get(), store, nullptr);
        // The refusal comes before any setter, so a delegate whose task is not found keeps its old
        // values.
        if (!task)
            return refuse(weak, object, record,
                          QStringLiteral("[KMOnlineObjectTransformer delegateAttributeUpdateBlock]  Missing required "
                                         "Task.  Unable to create Delegated Person from object dict: %1"),
                          "delegates");
        // Set on each record, so the delegate follows the task that the record names.
        object->setToOne(u"task", task);
        readPerson(object, record);
        object->setValue(u"delegatedStatus", jsonToIntegerWithDefault(record.value(u"status"), modelDefault(object, "status")));
        setText(object, record, "info", "delegatedInfo");
        return true;
    };
}
