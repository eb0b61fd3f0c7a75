/*
 * Builds locations from calendar text, reads and repairs their coordinates, splits addresses out
 * of their titles and decides whether their alarm is to be monitored. Most methods start from the
 * owner, reached through the "task", "event" and "context" relations, because the owner determines
 * which accounts apply and whether the location syncs at all. On save, a changed location marks
 * its owner's sync record. Bookmarks carry their own uid and register with accounts directly.
 */
#include "model/KMLocation.h"

#include "model/ILocationProperties.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "model/PostalAddressDetector.h"
#include "model/SyncInfoDeletionRecords.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"

#include <QPointF>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

QSet<km::ostore::ObjectID> ignoredAccounts(const KMCalCalendarStore *store)
{
    // Without a store, or when the store has no such set, the result is empty, meaning that no
    // account is ignored.
    return store ? store->syncAccountsToIgnoreObjectIds().value_or(QSet<km::ostore::ObjectID>())
                 : QSet<km::ostore::ObjectID>();
}

} // namespace

// A non-empty text needs a valid store, since the new location is inserted into that store's
// object context.
ObjectRef<KMLocation> KMLocation::locationForEKLocation(const QString &text, KMCalCalendarStore *store)
{
    if (text.isEmpty())
        return {};
    const QVariantMap properties = ILocationProperties::propertiesOf(text);
    ObjectRef<KMLocation> location =
        store->managedObjectContext()->insertAs<KMLocation>(QStringLiteral("KMLocation"));
    // Fewer than two recognised properties means the text is not a structured location, so the
    // whole of it becomes the title.
    if (properties.size() < 2) {
        location->setValue(u"title", text);
        return location;
    }
    location->setValue(u"title", properties.value(KMLocationPropertyTitle));
    if (properties.contains(KMLocationPropertyLocationDescription))
        location->setValue(u"locationDescription", properties.value(KMLocationPropertyLocationDescription));
    if (properties.contains(KMLocationPropertyCoordinates)) {
        // The point holds latitude in x and longitude in y.
        const QPointF c = properties.value(KMLocationPropertyCoordinates).toPointF();
        location->setLocationCoordinates({c.x(), c.y()});
    }
    return location;
}

KMLocation::Coordinates KMLocation::locationCoordinates() const
{
    const double latitude = value(u"latitude").toDouble();
    const double longitude = value(u"longitude").toDouble();
    // Only an out-of-range pair reveals a swap: a stored latitude of 120 with longitude 45 is
    // returned as 45, 120. A pair such as 10, 20 is valid either way round and is returned as
    // stored.
    if (latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180)
        return {latitude, longitude};
    return {longitude, latitude};
}

void KMLocation::setLocationCoordinates(Coordinates coordinates)
{
    setValue(u"latitude", coordinates.latitude);
    setValue(u"longitude", coordinates.longitude);
}

bool KMLocation::canParseAddress() const
{
    return PostalAddressDetector::firstMatch(value(u"title").toString()).has_value();
}

QString KMLocation::parsedTitleFromLocationTitle() const
{
    const QString title = value(u"title").toString();
    const auto match = PostalAddressDetector::firstMatch(title);
    // The character just before the address is taken as a separator and dropped: with a match at
    // 5, "Cafe 1 Main St" gives "Cafe". The guard also matters for a match at 0, because left(-1)
    // would return the entire string.
    if (!match || match->start < 2)
        return QStringLiteral("");
    return title.left(match->start - 1);
}

QString KMLocation::parsedAddressFromLocationTitle() const
{
    const QString title = value(u"title").toString();
    const auto match = PostalAddressDetector::firstMatch(title);
    return match ? title.mid(match->start, match->length) : QStringLiteral("");
}

ManagedObject *KMLocation::calendarItem() const
{
    // The task wins if both relations are set.
    if (ManagedObject *task = toOne(u"task"))
        return task;
    return toOne(u"event");
}

void KMLocation::setCalendarItem(ManagedObject *item)
{
    // Setting one relation leaves the other as it is. As calendarItem() looks at the task first,
    // pass null before moving a location from a task to an event.
    if (!item) {
        setToOne(u"event", nullptr);
        setToOne(u"task", nullptr);
    } else if (item->isKindOfEntity(u"KMCalEvent")) {
        setToOne(u"event", item);
    } else if (item->isKindOfEntity(u"KMCalTask")) {
        setToOne(u"task", item);
    } else {
        KM_LOG_WARN(QStringLiteral("[KMLocation setCalendarItem:]  Unexpected class type: %1")
                        .arg(item->entity()->name()));
    }
}

ManagedObject *KMLocation::associatedItem() const
{
    if (ManagedObject *context = toOne(u"context"))
        return context;
    return calendarItem();
}

bool KMLocation::locationMonitoringIsActive() const
{
    // A finished task or a task template never triggers an alarm, whatever the location's own
    // settings say, so this test precedes both kinds of alarm.
    if (const ManagedObject *task = toOne(u"task"))
        if (task->value(u"completedDate").isValid() || task->isKindOfEntity(u"KMCalTaskTemplate"))
            return false;
    // An enabled beacon is enough by itself; coordinates and radius play no part.
    if (toOne(u"beacon") && value(u"enable").toLongLong() != 0)
        return true;
    const Coordinates c{value(u"latitude").toDouble(), value(u"longitude").toDouble()};
    // A geofence needs a place, a positive radius and a proximity type. The pair 0, 0 counts as no
    // place, while 0, 10 is accepted. The raw values suffice here, because swapping them would not
    // change the test.
    return !(c.latitude == 0 && c.longitude == 0) && value(u"locationNotificationRadius").toDouble() > 0 &&
           proximityType() != 0;
}

bool KMLocation::belongsToOccurrence() const
{
    const ManagedObject *item = calendarItem();
    return item && item->isKindOfEntity(u"KMCalEventOccurrence");
}

ObjectList KMLocation::syncAccountsToCreateRecordsForOnInsert() const
{
    // An occurrence's location gets no sync records of its own, and
    // shouldUpdateSyncInfoRecordsOnSave() applies the same rule to later saves.
    if (belongsToOccurrence())
        return {};
    // The calendar item decides before the context here, the reverse of associatedItem(). An item
    // without a calendar yields no accounts, and the context is not tried instead.
    if (const ManagedObject *item = calendarItem()) {
        const ManagedObject *calendar = item->toOne(u"calendar");
        return calendar ? calendar->toMany(u"syncAccounts") : ObjectList();
    }
    const ManagedObject *context = toOne(u"context");
    return context ? context->toMany(u"syncAccounts") : ObjectList();
}

bool KMLocation::shouldUpdateSyncInfoRecordsOnSave() const
{
    return !belongsToOccurrence();
}

std::optional<QVariant> KMLocation::derivedValue(QStringView key) const
{
    // A missing object becomes an invalid QVariant rather than a valid one wrapping a null
    // reference.
    const auto ref = [](ManagedObject *o) { return o ? QVariant::fromValue(ObjectRef<>(o)) : QVariant(); };
    if (key == u"calendarItem")
        return ref(calendarItem());
    if (key == u"associatedItem")
        return ref(associatedItem());
    if (key == u"proximityType")
        return QVariant(proximityType());
    return ManagedObject::derivedValue(key);
}

void KMLocation::prepareForDeletion()
{
    if (!SyncInfoDeletionRecords::shouldRecordDeletions(this))
        return;
    SyncInfoDeletionRecords::createForObject(this);
    removeExistingAlarmNotification();
}

// Passes a location's change on to its owner. Nothing happens if the location or owner is being
// deleted, or if the owner cannot sync.
void KMLocation::calendarStoreWillSave(KMCalCalendarStore *store)
{
    if (isDeleted())
        return;
    ManagedObject *item = associatedItem();
    // The owner is a plain ManagedObject here, so the cast finds out at run time whether its class
    // also implements the sync protocol.
    const auto *syncable = dynamic_cast<const KMSyncableObjectProtocol *>(item);
    if (!item || item->isDeleted() || !syncable)
        return;
    const ObjectList records = syncable->syncInfo();
    if (!records.isEmpty()) {
        ManagedObject *record = records.first().get();
        const ManagedObject *account = record->toOne(u"account");
        // An ignored account ends the whole method, so the meeting sequence below stays unchanged
        // as well.
        if (account && ignoredAccounts(store).contains(account->objectID()))
            return;
        const bool cloud = account && account->isKindOfEntity(u"KMSyncAccountCloud");
        // A merge save and a record of a cloud account leave the sync flag and date alone. A null
        // store counts as an ordinary save.
        if (!(store && store->currentAction() == CalendarStoreCurrentActionMergeSave) && !cloud) {
            record->setValue(u"needsSync", true);
            record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
        }
    }
    if (item->isKindOfEntity(u"KMCalEvent") && !item->isKindOfEntity(u"KMCalEventEK") &&
        changedKeys().contains(QStringLiteral("title"))) {
        // Counting from the committed value keeps repeated calls before one save from adding up: a
        // saved 3 gives 4 each time, and a missing value gives 1.
        const QVariant saved = item->committedValue(u"meetingSequence");
        item->setValue(u"meetingSequence", qlonglong(saved.isNull() ? 0 : saved.toLongLong()) + 1);
    }
}

void KMLocationBookmark::awakeFromInsert()
{
    KMLocation::awakeFromInsert();
    // A uid already present is kept; otherwise a fresh one is generated, so that accounts can
    // refer to the bookmark.
    if (primitiveValue(u"uid").toString().isEmpty())
        setPrimitiveValue(u"uid", KMAbstractSyncInfo::generateUuidString());
}

void KMLocationBookmark::insertedRelatedDataChangeAction(KMCalCalendarStore *store)
{
    // The ignored set is read once before the loop. An account gets a record only if it is not in
    // that set and lists the bookmark class among its supported types.
    const QSet<km::ostore::ObjectID> ignored = ignoredAccounts(store);
    for (const ObjectRef<> &object :
         context()->fetch(km::ostore::FetchRequest(QStringLiteral("KMSyncAccount")))) {
        auto *account = dynamic_cast<KMSyncAccount *>(object.get());
        if (account && !ignored.contains(account->objectID()) &&
            account->supportedClassType().contains(QStringLiteral("KMLocationBookmark")))
            account->addSyncInfoForObjectNeedsSync(this, 1);
    }
}
