/*
 * Looks up, creates and syncs contexts, and drives the location alarm they carry. The alarm has no
 * field of its own on the context: it is read from and written to the objects in "locations", so
 * the getter asks the locations and the setter changes their radii. The store's save and insert
 * hooks pass relevant changes on to the locations. The object's own hooks supply a uid on
 * insertion and leave deletion records for sync.
 */
#include "model/KMContext.h"

#include "model/ItemContainers.h"
#include "model/KMLocation.h"
#include "model/SyncInfoDeletionRecords.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

QString KMContext::userTitleForClassType()
{
    return KMLocalizedString(QStringLiteral("Context"));
}

KMContext *KMContext::contextWithTitle(const QString &title, bool createIfNotFound, KMCalCalendarStore *store)
{
    const ObjectList found = ItemContainers::fetch(store, QStringLiteral("KMContext"), false,
                                                   QStringLiteral("title = %@"), {title});
    // A match ends the search whatever createIfNotFound says, so an existing title is not inserted
    // again. Of several contexts with the same title, the first one fetched is returned.
    if (!found.isEmpty())
        return dynamic_cast<KMContext *>(found.first().get());
    if (!createIfNotFound || !store)
        return nullptr;
    auto *context = dynamic_cast<KMContext *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMContext")));
    if (context)
        context->setValue(u"title", title);
    return context;
}

QVariantList KMContext::eligibleContextsToSyncWithAccount(const ManagedObject *account,
                                                          KMCalCalendarStore *store)
{
    return ItemContainers::eligibleToSyncWithAccount(
        ItemContainers::fetch(store, QStringLiteral("KMContext"), false), account);
}

bool KMContext::locationAlarmIsActive() const
{
    const ObjectList locations = toMany(u"locations");
    return std::any_of(locations.begin(), locations.end(), [](const ObjectRef<> &l) {
        const auto *location = dynamic_cast<const KMLocation *>(l.get());
        return location && location->locationMonitoringIsActive();
    });
}

void KMContext::setLocationAlarmIsActive(bool active)
{
    const ObjectList locations = toMany(u"locations");
    // Switching on judges the present state by the first location alone. With its radius at -1,
    // every location gets 1600; with 500 there, nothing is written and the chosen radii survive.
    // Switching off skips this test and writes -1 to all.
    if (active &&
        (locations.isEmpty() || locations.first()->value(u"locationNotificationRadius").toFloat() >= 0))
        return;
    for (const ObjectRef<> &location : locations)
        location->setValue(u"locationNotificationRadius", float(active ? kAlarmOnRadius : kAlarmOffRadius));
}

void KMContext::_flagLocationForAlarmUpdate()
{
    for (const ObjectRef<> &l : toMany(u"locations"))
        if (auto *location = dynamic_cast<KMLocation *>(l.get()))
            location->removeExistingAlarmNotification();
}

bool KMContext::shouldUpdateSyncInfoRecordsOnSave() const
{
    // These keys are handed over as not counting for sync, so that adding a task to the context,
    // for example, is not taken as an edit of the context itself.
    static const QSet<QString> ignored{QStringLiteral("syncAccounts"), QStringLiteral("hidden"),
                                       QStringLiteral("tasks"), QStringLiteral("syncInfo")};
    return hasChangesNotIgnoredBySync(this, ignored);
}

void KMContext::calendarStoreWillSave(KMCalCalendarStore *)
{
    const QStringList changed = changedKeys();
    if (changed.contains(QStringLiteral("tasks")) || changed.contains(QStringLiteral("locations")) ||
        changed.contains(QStringLiteral("title")))
        _flagLocationForAlarmUpdate();
}

void KMContext::calendarStoreWillInsert(KMCalCalendarStore *)
{
    // A new context concerns its locations only when it has an active alarm and at least one task.
    if (locationAlarmIsActive() && countOf(u"tasks") > 0)
        _flagLocationForAlarmUpdate();
}

void KMContext::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    // A uid that is already present is kept, because sync identifies the object by it.
    if (primitiveValue(u"uid").toString().isEmpty())
        setPrimitiveValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMContext::prepareForDeletion()
{
    // The deletion records are made before the base class does its own deletion work.
    SyncInfoDeletionRecords::createForObject(this);
    ManagedObject::prepareForDeletion();
}
