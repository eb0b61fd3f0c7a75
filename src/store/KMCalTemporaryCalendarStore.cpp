/*
 * Edits by span go to the registered item source and are noted in the updated or deleted list. A
 * save then posts a change notification built from those lists and the pending inserts, hands the
 * inserts to the bridge and commits its batch. The lists live from one save to the next, so the
 * notification has to go out before they are cleared. A separate count of running fetches decides
 * when the store may be invalidated.
 */
#include "store/KMCalTemporaryCalendarStore.h"

#include "platform/base/Log.h"
#include "store/IEventKitBridge.h"
#include "store/IEventKitItemSource.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

using km::ostore::ManagedObject;

namespace
{

bool verboseLogging()
{
    return km::log::topicEnabled(km::log::DebugOnly);
}

bool isEKEvent(const ManagedObject *event)
{
    return event && event->entity()->isKindOf(u"KMCalEventEK");
}

// Keeps an object edited several times before a save from appearing more than once in the
// notification.
void addOnce(km::ostore::ObjectList &list, ManagedObject *object)
{
    const km::ostore::ObjectRef<> ref(object);
    if (!list.contains(ref))
        list << ref;
}

} // namespace

std::shared_ptr<KMCalTemporaryCalendarStore> KMCalTemporaryCalendarStore::TemporaryStore()
{
    auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    // Without a coordinator the store is still created, but with a null context.
    auto store = std::make_shared<KMCalTemporaryCalendarStore>(
        coordinator ? std::make_unique<km::ostore::Context>(coordinator) : nullptr);
    store->setName(kName);
    store->setTracksChangesForSync(false);
    return store;
}

KMCalTemporaryCalendarStore::KMCalTemporaryCalendarStore(
    std::unique_ptr<km::ostore::Context> context, std::optional<QSet<km::ostore::ObjectID>> accountsToIgnore)
    : KMCalCalendarStore(std::move(context), std::move(accountsToIgnore))
{
    setUseEKController(true);
}

KMCalTemporaryCalendarStore::~KMCalTemporaryCalendarStore()
{
    if (m_activeFetchCount > 0)
        KM_LOG_WARN(QStringLiteral("Deallocating Temp Store that has active fetches!"));
    // Calls the base version directly: the override would only postpone the work if fetches were
    // still counted, and a store being destroyed has no later chance.
    if (!m_invalidated)
        KMCalCalendarStore::invalidateStoreReference();
}

void KMCalTemporaryCalendarStore::increaseActiveFetchCount()
{
    ++m_activeFetchCount;
}

void KMCalTemporaryCalendarStore::decreaseActiveFetchCount()
{
    if (m_activeFetchCount < 1)
        KM_LOG_WARN(QStringLiteral("Oops - trying to decrease our active fetch count below 0"));
    else
        --m_activeFetchCount;
    // Also reached when the count was already 0, so an extra call can trigger the invalidation
    // too. The flag starts as true, so unless it is switched off the end of the last fetch
    // invalidates the store without being asked.
    if (m_activeFetchCount == 0 && m_automaticallyInvalidate)
        invalidateStoreReference();
}

void KMCalTemporaryCalendarStore::invalidateStoreReference()
{
    if (m_activeFetchCount > 0) {
        // Overrides an earlier setAutomaticallyInvalidateStore(false), as otherwise the postponed
        // request would be lost.
        m_automaticallyInvalidate = true;
        return;
    }
    m_deleted.clear();
    m_updated.clear();
    m_invalidated = true;
    KMCalCalendarStore::invalidateStoreReference();
}

ManagedObject *KMCalTemporaryCalendarStore::fetchEventWithID(const AlmanderID &identifier)
{
    const auto model = managedObjectModel();
    const km::ostore::EntityDesc *entity = model ? model->entity(identifier.objectType()) : nullptr;
    // Only identifiers whose type is KMCalEventEK or derived from it are looked up; an unknown
    // type or a missing model ends here as well.
    if (!entity || !entity->isKindOf(u"KMCalEventEK")) {
        KM_LOG_ERROR(QStringLiteral("Unexpected almanderID <%1> in %2")
                         .arg(identifier.stringValue(), QStringLiteral("fetchEventWithID:")));
        return nullptr;
    }
    km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
    return source ? source->ekObjectWithIdentifier(identifier, this) : nullptr;
}

bool KMCalTemporaryCalendarStore::acceptsSpanEdit(ManagedObject *event, int span, const char *verb,
                                                  const char *method) const
{
    if (verboseLogging() && event)
        KM_LOG_VERBOSE(
            QStringLiteral("%1 recurring %2 (%3) for span type %4.")
                .arg(QString::fromLatin1(verb), event->entity()->name(), event->value(u"title").toString())
                .arg(span));
    if (!isEKEvent(event)) {
        KM_LOG_INFO(QStringLiteral("KMCalTemporaryCalendarStore %1 is not an EK event")
                        .arg(QString::fromLatin1(method)));
        return false;
    }
    // During a bridge operation the edit is refused, so changes made by the bridge are not sent
    // back to the item source.
    return !isEventKitControllerOperation();
}

bool KMCalTemporaryCalendarStore::updateEventForSpan(ManagedObject *event, int span,
                                                     ManagedObject **resultEvent, km::Error *error)
{
    if (!acceptsSpanEdit(event, span, "Updating", "updateEvent:forSpan:"))
        return false;
    addOnce(m_updated, event);
    km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
    if (!source || !source->updateEventForSpan(event, span, error))
        return false;
    if (resultEvent)
        *resultEvent = event;
    return true;
}

void KMCalTemporaryCalendarStore::deleteEventForSpan(ManagedObject *event, int span)
{
    if (!acceptsSpanEdit(event, span, "Deleting", "deleteEvent:forSpan:"))
        return;
    // If the source refuses, nothing changes locally. With no source registered, the event is
    // still deleted from this store.
    if (km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
        source && !source->deleteEventForSpan(event, span))
        return;
    addOnce(m_deleted, event);
    // An event inserted and deleted before the same save must leave the pending list, or the save
    // would hand a deleted object to the bridge.
    ekObjectsToProcessOnSave().removeAll(km::ostore::ObjectRef<>(event));
    managedObjectContext()->deleteObject(event);
}

km::Error KMCalTemporaryCalendarStore::saveChangesForcingSave(bool)
{
    // Inside a multi-object fetch block the save is only marked as due, and the empty error
    // returned means postponed, not done.
    if (currentlyProcessingMultiObjectFetchBlock()) {
        setNeedsToSaveAfterProcessingFetchBlocks(true);
        return {};
    }
    // Comes before fakeSave so that inserts not yet listed are part of the notification as well as
    // of the later insertion.
    _addUnlistedEKInsertsToProcessOnSave();
    fakeSave();
    m_deleted.clear();
    m_updated.clear();
    km::store::IEventKitBridge *bridge = km::store::IEventKitBridge::registered();
    if (!ekObjectsToProcessOnSave().isEmpty()) {
        if (bridge)
            bridge->insertObjectsIntoEKStore(ekObjectsToProcessOnSave());
        ekObjectsToProcessOnSave().clear();
    }
    return bridge ? bridge->commitBatch() : km::Error();
}

void KMCalTemporaryCalendarStore::fakeSave()
{
    QList<AlmanderID> deletedIDs;
    for (const auto &object : m_deleted)
        deletedIDs << AlmanderID::AlmanderIDFromObject(object.get());
    km::Notification n;
    n.name = KMCalendarStoreChangedNotification;
    // Sent in the name of the default store, so observers of that store receive it too.
    n.sender = existingDefaultStore();
    n.userInfo = {{NSInsertedObjectsKey, QVariant::fromValue(ekObjectsToProcessOnSave())},
                  {NSUpdatedObjectsKey, QVariant::fromValue(m_updated)},
                  {NSDeletedObjectsKey, QVariant::fromValue(m_deleted)},
                  {KMDeletedObjectIDsKey, QVariant::fromValue(deletedIDs)}};
    sendCalendarDataDidChangeNotification(&n);
}
