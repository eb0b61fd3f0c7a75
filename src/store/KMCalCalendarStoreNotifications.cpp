// Announcing saves and merges inside the process: one KMCalendarStoreChangedNotification each.
#include "store/KMCalCalendarStore.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "model/KMUIDProtocol.h"
#include "store/AlmanderIDSet.h"

#include <QSet>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;

namespace {

const QString kDidSaveNotificationName = QStringLiteral("NSManagedObjectContextDidSaveNotification");

// A key absent from the summary gives an invalid variant, which reads here as an empty list, so
// the callers need no separate check for it.
QList<ObjectID> idsOf(const QVariant &v)
{
    return v.value<QList<ObjectID>>();
}

} // namespace

// Wraps a save as a notification whose lists hold the changed objects themselves.
// _objectIdInfoFromNSManagedObjectContextWillSaveNotification fills the same three keys with IDs,
// so the two maps must not be mixed up.
km::Notification KMCalCalendarStore::didSaveNotification(const km::ostore::SaveNotification &note,
                                                         const void *sender)
{
    km::Notification n;
    n.name = kDidSaveNotificationName;
    n.sender = sender;
    n.userInfo.insert(NSInsertedObjectsKey, QVariant::fromValue(note.inserted));
    n.userInfo.insert(NSUpdatedObjectsKey, QVariant::fromValue(note.updated));
    n.userInfo.insert(NSDeletedObjectsKey, QVariant::fromValue(note.deleted));
    return n;
}

void KMCalCalendarStore::sendCalendarDataDidChangeNotification(const km::Notification *n)
{
    if (!n)
        return;
    // The merge before a save in action 4 has already announced its changes.
    if (m_currentAction.load() == CalendarStoreCurrentActionMergeSave)
        return;
    // A notification already under the store's own name keeps its sender. One under another name,
    // such as the one didSaveNotification builds, is posted with this store as its sender.
    const void *object = n->name == KMCalendarStoreChangedNotification ? n->sender : this;
    // The helper gets the notification as it came in, before the deleted IDs are added and before
    // observers hear of it.
    notifyHelperOfCalendarStoreChanges(*n);
    QList<AlmanderID> deletedIDs;
    AlmanderIDSet seen; // a large deletion must not cost a scan of the list per object
    for (const auto &o : n->userInfo.value(NSDeletedObjectsKey).value<ObjectList>()) {
        if (!o)
            continue;
        // Deleted objects without KMUIDProtocol are still listed, with an empty UID beside their
        // object ID.
        const auto *uidObject = dynamic_cast<const KMUIDProtocol *>(o.get());
        const AlmanderID id = AlmanderID::AlmanderIDWrapperForManagedObjectID(
            o->objectID(), uidObject ? uidObject->uid() : QString());
        if (seen.insert(id))
            deletedIDs << id;
    }
    // The map is copied, so the caller's notification keeps its contents. The ID list is added
    // even when nothing was deleted, and observers then find it empty.
    QVariantMap userInfo = n->userInfo;
    userInfo.insert(KMDeletedObjectIDsKey, QVariant::fromValue(deletedIDs));
    km::NotificationCenter::defaultCenter().post(KMCalendarStoreChangedNotification, object, userInfo);
}

std::optional<QVariantMap> KMCalCalendarStore::_objectIdInfoFromNSManagedObjectContextWillSaveNotification(
    const km::ostore::SaveNotification &n)
{
    // An empty save gives no summary, which _sendCalendarDidChangeNotificationFromMergeInfo takes
    // as nothing to announce.
    if (n.isEmpty())
        return std::nullopt;
    QVariantMap summary;
    summary.insert(NSUpdatedObjectsKey, QVariant::fromValue(n.updatedIDs));
    summary.insert(NSInsertedObjectsKey, QVariant::fromValue(n.insertedIDs));
    summary.insert(NSDeletedObjectsKey, QVariant::fromValue(n.deletedIDs));
    return summary;
}

// Turns the IDs of a summary into objects of this store's context and announces them. Both
// pointers may be null: without a save the missing rows are read by ID alone, and without merged
// objects a deleted ID can only be matched to a registered object.
void KMCalCalendarStore::_sendCalendarDidChangeNotificationFromMergeInfo(
    const std::optional<QVariantMap> &summary, const km::ostore::SaveNotification *saved,
    const km::ostore::ObjectList *merged)
{
    if (!summary || !m_context)
        return;
    QHash<ObjectID, km::ostore::ObjectRef<>> mergedDeleted;
    if (merged)
        for (const auto &o : *merged)
            mergedDeleted.insert(o->objectID(), o);
    QVariantMap userInfo;
    for (const QString &key : {NSUpdatedObjectsKey, NSInsertedObjectsKey, NSDeletedObjectsKey}) {
        const QList<ObjectID> ids = idsOf(summary->value(key));
        if (ids.isEmpty())
            continue;
        // The rows the loop reads (objects not in this context yet, inserted ones still faults) are
        // read together, not one query each; those the save carries are not read at all.
        QList<ObjectID> toRead;
        // With updated IDs A, registered, and B, not registered, only B is read here. A is found
        // and refreshed in the loop below. Deleted IDs are left out of the read altogether.
        if (key != NSDeletedObjectsKey)
            for (const ObjectID &id : ids) {
                const auto registered = m_context->registeredObject(id);
                if (!registered || (key == NSInsertedObjectsKey && registered->isFault()))
                    toRead.append(id);
            }
        // Nothing below reads this list. It holds the objects just read until the key is done,
        // while the loop fetches each one by its ID.
        const ObjectList prefetched =
            saved ? m_context->existingObjects(toRead, *saved) : m_context->existingObjects(toRead);
        ObjectList objects;
        QSet<const km::ostore::ManagedObject *> listed;
        for (const ObjectID &id : ids) {
            km::ostore::ObjectRef<> object;
            if (key == NSDeletedObjectsKey)
                object = mergedDeleted.value(id);
            // An inserted ID skips this lookup and goes straight to objectWithID. A deleted one
            // comes here only when the merge did not supply its object.
            if (!object && (key == NSUpdatedObjectsKey || key == NSDeletedObjectsKey)) {
                object = m_context->registeredObject(id);
                if (object && key == NSUpdatedObjectsKey)
                    m_context->refresh(object.get(), false);
            }
            // A deleted row can no longer be read: only the merge's or a registered object stands for it.
            if (!object && key != NSDeletedObjectsKey)
                object = km::ostore::ObjectRef<>(objectWithID(id));
            // Duplicates are judged by object, not by ID, so an object reached twice under one key
            // is listed once.
            if (object && !listed.contains(object.get())) {
                listed.insert(object.get());
                objects << object;
            }
        }
        // The key is set even when none of its IDs led to an object. The map therefore stays empty
        // only if all three ID lists were empty, and deletions that match no object are still
        // announced with an empty list.
        userInfo.insert(key, QVariant::fromValue(objects));
    }
    if (userInfo.isEmpty())
        return;
    // The store's own name and sender are set here, so sendCalendarDataDidChangeNotification
    // passes both on unchanged. It also drops the announcement while the current action is a merge
    // save.
    const km::Notification n{KMCalendarStoreChangedNotification, this, userInfo};
    sendCalendarDataDidChangeNotification(&n);
}

void KMCalCalendarStore::syncStatusChanged(const km::Notification &n)
{
    if (!isDefaultStore() || n.name != KMSyncStatusEndedNotification)
        return;
    // The set lives on the main thread: it is read there, not on the posting thread.
    km::MainQueue::async([this] {
        // The count is taken before reprocessing because the message below reports it. An empty
        // set ends the work without a log line.
        const auto count = m_syncInfoIDsToMarkAsNeedingSync.size();
        if (count == 0)
            return;
        KM_LOG_VERBOSE(QStringLiteral("Sync Complete - reflagging %1 objects that were modified during sync")
                           .arg(count));
        _reprocessSyncRecords();
        KM_LOG_VERBOSE(QStringLiteral("Reflagging complete"));
    });
}
