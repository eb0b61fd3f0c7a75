// The deleted-objects step (local deletions told to the service, 25 UIDs a request), the
// bad-objects step (records this sync could not apply, deleted on the service and here) and the
// completion step of a full sync.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QUrl>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

const QString kSendTitle = QStringLiteral("Failed Sending Data");
const QString kBadObjectsKey = QStringLiteral("deleteBadObjects");

// One row describes one collection. "collection" becomes the request path and the key into
// m_badObjects, "word" goes into the server date key, and "classes" names the entities whose
// tombstones belong to it. Row {"tasks", "Task", ...} gives the path "tasks" and the key
// "lastTaskDelete".
struct DeleteSlot {
    const char *collection;
    const char *word;
    QStringList classes;
};

// Slot 2n-1 is row n-1.
const QList<DeleteSlot> &deleteSlots()
{
    // The table needs kFetchSlotCount / 2 rows, which is 19, because determineDeletedObjectsToSend
    // indexes it with at() for slots up to 37 (row 18). The static_assert beside kFetchSlots does
    // not cover it, so a new collection has to be added in both tables.
    static const QList<DeleteSlot> table = {
        {"calendars", "Calendar", {QStringLiteral("KMCalCalendar"), QStringLiteral("KMInternalCalendar")}},
        {"contexts", "Context", {QStringLiteral("KMContext")}},
        {"beacons", "Beacon", {QStringLiteral("KMBeacon")}},
        {"tags", "Tag", {QStringLiteral("KMTag")}},
        {"folders", "Folder", {QStringLiteral("KMProject")}},
        {"smartGroups", "SmartGroup", {QStringLiteral("KMSmartGroup")}},
        {"tasks", "Task", {QStringLiteral("KMCalTask")}},
        {"events", "Event", {QStringLiteral("KMCalEvent")}},
        {"notes", "Note", {QStringLiteral("KMCalNote")}},
        {"voiceNotes", "VoiceNote", {QStringLiteral("KMCalNote")}},
        {"kmTemplates", "KMTemplate", {QStringLiteral("KMTemplate")}},
        {"taskTemplates", "TaskTemplate", {QStringLiteral("KMCalTaskTemplate")}},
        {"eventTemplates", "EventTemplate", {QStringLiteral("KMCalEventTemplate")}},
        {"exceptions", "Exception", {QStringLiteral("KMCalEventException")}},
        {"alarms", "Alarm", {QStringLiteral("KMCalAlarm")}},
        {"attendees", "Attendee", {QStringLiteral("KMCalAttendee"), QStringLiteral("KMCalOrganizer")}},
        {"delegates", "Delegate", {QStringLiteral("KMCalDelegatedPerson")}},
        {"locations", "Location", {QStringLiteral("KMLocation"), QStringLiteral("KMLocationBookmark")}},
        {"attachments", "Attachment", {QStringLiteral("KMCalAttachmentInfo")}},
    };
    return table;
}

} // namespace

// Moves to the next odd slot and fills the send fields from its row. Both deletion steps call it.
// From 0 the first call stops at slot 1 (row 0, calendars); the next skips the even slot 2 and
// stops at slot 3, row (3 - 1) / 2 = 1, contexts. A result above kFetchSlotCount tells the caller
// that the walk is over.
void SyncOperationKMOnline::determineDeletedObjectsToSend()
{
    // The current collection is kept while the last batch left something behind. A caller that
    // gets an empty batch must have cleared this flag, or its loop would stay on the same type for
    // good.
    if (m_isMoreObjectsOfThisTypeToSend)
        return;
    while (++m_objectTypeIndicatorForDelete <= kFetchSlotCount) {
        // The send fields are shared with the sending of edits. sendAttachmentsToKMO points this
        // one at its own list, which has no bearing on deletions.
        m_prefetchedObjectsToSend = nullptr;
        m_isCriticalObjectTypeForSend = false;
        if (m_objectTypeIndicatorForDelete % 2 == 0)
            continue;
        const DeleteSlot &slot = deleteSlots().at(int(m_objectTypeIndicatorForDelete - 1) / 2);
        m_objectTypeForSend = QString::fromLatin1(slot.collection);
        m_objectClassesForSend = slot.classes;
        m_lastModDateKeyForSend = QStringLiteral("last%1Delete").arg(QLatin1String(slot.word));
        return;
    }
    // The failed loop test has already incremented the counter. Setting it back to 39 keeps the
    // end state stable however often the method is called afterwards.
    m_objectTypeIndicatorForDelete = kFetchSlotCount + 1;
}

// Takes up to count UIDs off the front of the current collection's list, so they are gone from the
// list once returned, whatever becomes of the request. With 60 UIDs and a count of 25, successive
// calls give 25, 25, 10 and then an empty list. The lock covers the read and the removal together.
QStringList SyncOperationKMOnline::getBadObjectUIDsToSend(int count)
{
    std::lock_guard lock(m_stateLock);
    auto it = m_badObjects.find(m_objectTypeForSend);
    if (it == m_badObjects.end())
        return {};
    QStringList out = it->mid(0, count);
    it->remove(0, out.size());
    return out;
}

// Sends one DELETE request per pass and asks for another pass until the slots run out. There is no
// offset: the completion block deletes the tombstones that were sent, and that is what makes the
// same fetch return the following ones next time.
void SyncOperationKMOnline::sendDeletedObjectsToKMO()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendDeletedObjectsToKMO]  Starting"));
    setRepeatSyncStep(true);
    m_objectsPendingSend.clear();
    QString query;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: sending deleted objects"));
        KMSyncAccount *account = syncAccountWithStore(store);
        ObjectList batch;
        // Collections without tombstones are passed over here, within the same pass, so they cost
        // no request.
        while (batch.isEmpty()) {
            determineDeletedObjectsToSend();
            if (m_objectTypeIndicatorForDelete > kFetchSlotCount || !account) {
                KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendDeletedObjectsToKMO]  No more deleted data to send"));
                setRepeatSyncStep(false);
                return;
            }
            std::optional<KMFetchRequest> request =
                KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypesAccount(m_objectClassesForSend,
                                                                                                   account);
            // No request for these classes means nothing to send. The flag has to be cleared
            // before going on, because determineDeletedObjectsToSend would otherwise return at
            // once with the same type.
            if (!request) {
                m_isMoreObjectsOfThisTypeToSend = false;
                continue;
            }
            // Notes and voice notes are both KMCalNote, so the class alone cannot tell them apart.
            // A tombstone without objectInfo counts as a plain note, which is why nil is tested
            // explicitly.
            if (m_objectTypeForSend == u"notes")
                request->predicate = KMCalCalendarStoreFetchRequests::andWith(
                    request->predicate, KMCalCalendarStoreFetchRequests::parse(
                                            u"objectInfo == nil OR objectInfo != %@", {QStringLiteral("isVoiceNote")}));
            else if (m_objectTypeForSend == u"voiceNotes")
                request->predicate = KMCalCalendarStoreFetchRequests::andWith(
                    request->predicate,
                    KMCalCalendarStoreFetchRequests::parse(u"objectInfo == %@", {QStringLiteral("isVoiceNote")}));
            request->fetchLimit = kSendBatchSize;
            batch = store->objectsForFetchRequest(*request);
            if (!batch.isEmpty() && km::log::topicEnabled(km::log::Sync)) {
                conditionalLog([&] {
                    return QStringLiteral("Deleted %1 to send: %2").arg(m_objectTypeForSend).arg(batch.size());
                });
                updateSyncObjectCountForKeyByAmount(QStringLiteral("Sent_deleted %1").arg(m_objectTypeForSend),
                                                    batch.size());
            }
            // A full batch may have more behind it. With 50 tombstones the passes fetch 25, 25 and
            // 0; the empty fetch clears the flag and the loop moves on to the next collection.
            m_isMoreObjectsOfThisTypeToSend = batch.size() == kSendBatchSize;
        }
        query = QStringLiteral("sessionID=%1").arg(sessionID());
        for (const ObjectRef<> &tombstone : batch) {
            const QString uid = tombstone->value(u"uid").toString();
            // The service cannot know a record without a usable UID: its tombstone would come
            // back in every pass.
            if (!isUsableIdentifier(uid)) {
                KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline sendDeletedObjectsToKMO]  Dropping a deleted %1 "
                                           "without a usable UID")
                                .arg(m_objectTypeForSend));
                store->managedObjectContext()->deleteObject(tombstone.get());
                continue;
            }
            query += QStringLiteral("&id=%1").arg(uid);
            // The URI is kept instead of the object because the reply is handled in a later store
            // block, which looks the tombstone up again.
            m_objectsPendingSend << tombstone->objectID().uriString();
            // applyFetchedPage hands these UIDs to the transformer as the ones to ignore in
            // incoming records.
            m_objectsBeingDeletedToIgnore << uid;
        }
        // Makes the removal of tombstones without a usable UID permanent before the request goes
        // out.
        saveChanges(store, "sendDeletedObjectsToKMO");
    });
    // Two cases end here. Either the slots ran out and the repeat was switched off, or the whole
    // batch was dropped for lack of usable UIDs; then the repeat is still on and the next pass
    // takes what follows.
    if (m_objectsPendingSend.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    // The UIDs travel in the query and the body is empty, for example
    // "tasks?sessionID=S&id=A&id=B".
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("%1?%2").arg(m_objectTypeForSend, query), QStringLiteral("DELETE"), QString(),
        completionRunningStep(&SyncOperationKMOnline::sendDeletedObjectsToKMOCompletionBlock));
}

// Tombstones are removed here once the transport succeeded and the service accepted the request.
// On either failure they stay in the store.
void SyncOperationKMOnline::sendDeletedObjectsToKMOCompletionBlock(const km::web::HttpResponse &,
                                                                   const QJsonValue &reply, const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendDeletedObjectsToKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        terminalTransportAlert(kSendTitle, error, PresentationNone);
        syncStepDidComplete();
        return;
    }
    // A refused batch stays for the next sync; a full one would otherwise be sent pass after pass.
    if (handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kSendTitle), false)) {
        m_isMoreObjectsOfThisTypeToSend = false;
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: finished sending deleted objects"));
        for (const QString &uri : std::as_const(m_objectsPendingSend))
            if (ManagedObject *tombstone = objectForURI(store, uri))
                store->managedObjectContext()->deleteObject(tombstone);
        // The key is the same one determineObjectsToFetch builds for this collection's deletion
        // slot, for example "lastTaskDelete", so the date stored here takes part in the decision
        // whether that slot is fetched.
        if (syncOperationType() == kFullTwoWay)
            storeLastSeenUsingStore(reply, m_lastModDateKeyForSend, store);
        saveChanges(store, "sendDeletedObjectsToKMOCompletionBlock");
    });
    syncStepDidComplete();
}

// Walks the same odd slots as sendDeletedObjectsToKMO, but takes its UIDs from m_badObjects
// instead of from tombstones. One request is sent per pass, and the completion block then removes
// the local records.
void SyncOperationKMOnline::deleteBadObjects()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline deleteBadObjects]  Starting"));
    setStepDictionaryValue(kBadObjectsKey, true);
    // The slot counter is shared with sendDeletedObjectsToKMO, which leaves it at 39 when it has
    // finished. Without this reset on the first iteration the walk would end before it began.
    if (syncStepIteration() == 1) {
        m_objectTypeIndicatorForDelete = 0;
        m_isMoreObjectsOfThisTypeToSend = false;
    }
    setRepeatSyncStep(true);
    m_objectsPendingSend.clear();
    QString query;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: delete bad objects"));
        QStringList batch;
        while (batch.isEmpty()) {
            determineDeletedObjectsToSend();
            if (m_objectTypeIndicatorForDelete > kFetchSlotCount) {
                KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline deleteBadObjects]  No more bad objects to delete"));
                setRepeatSyncStep(false);
                return;
            }
            // An unusable UID is taken off the list but not sent. A batch can therefore be short,
            // or empty while UIDs remain, in which case the loop takes the next ones.
            for (const QString &uid : getBadObjectUIDsToSend(kSendBatchSize))
                if (isUsableIdentifier(uid))
                    batch << uid;
            if (!batch.isEmpty())
                conditionalLog(
                    [&] { return QStringLiteral("Bad %1 to send: %2").arg(m_objectTypeForSend).arg(batch.size()); });
            // What remains in the list decides, not the batch size, since filtering can shrink a
            // batch. Each turn of the loop takes UIDs off a list or moves to another slot, so it
            // comes to an end.
            m_isMoreObjectsOfThisTypeToSend = !badObjects().value(m_objectTypeForSend).isEmpty();
        }
        query = QStringLiteral("sessionID=%1").arg(sessionID());
        for (const QString &uid : std::as_const(batch)) {
            query += QStringLiteral("&id=%1").arg(uid);
            m_objectsPendingSend << uid;
        }
        saveChanges(store, "deleteBadObjects");
    });
    if (m_objectsPendingSend.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("%1?%2").arg(m_objectTypeForSend, query), QStringLiteral("DELETE"), QString(),
        completionRunningStep(&SyncOperationKMOnline::deleteBadObjectsCompletionBlock));
}

// The service's reply is not looked at; a transport error is what keeps the local records.
// m_objectsPendingSend holds UIDs in this step, not object URIs as in the deleted-objects step.
void SyncOperationKMOnline::deleteBadObjectsCompletionBlock(const km::web::HttpResponse &, const QJsonValue &,
                                                            const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline deleteBadObjectsCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: delete bad objects finished"));
        for (const QString &uid : std::as_const(m_objectsPendingSend)) {
            // No class is given because the bad UIDs are grouped by collection, and a collection
            // can cover two entities, as attendees does with KMCalAttendee and KMCalOrganizer.
            ManagedObject *record = syncInfoObjectForUIDClassTypeStore(uid, QString(), store);
            if (!record)
                continue;
            if (ManagedObject *source = record->toOne(u"sourceObject"))
                store->managedObjectContext()->deleteObject(source);
            // Deleting the source object can already have taken its sync record with it, so the
            // state is checked again before the record is deleted.
            if (!record->isDeleted())
                store->managedObjectContext()->deleteObject(record);
        }
        saveChanges(store, "deleteBadObjectsCompletionBlock");
    });
    syncStepDidComplete();
}

// Sets the date that determineObjectsToFetch later reads to tell a first sync from a later one.
// The rest is a report, built when the Sync log topic is on.
void SyncOperationKMOnline::fullSyncCompletion()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fullSyncCompletion]  Starting"));
    setLastFullSyncDate(km::Date::now());
    if (km::log::topicEnabled(km::log::Sync)) {
        const QString dashes(36, u'-');
        QStringList lines{QStringLiteral("Sync Object Counts:"), dashes};
        const QMap<QString, qint64> counts = syncObjectCountDict();
        // Names are right-aligned to 32 columns so that the counts line up, and QMap iteration
        // lists them in key order.
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            lines << QString::asprintf("%32s: %lld", it.key().toUtf8().constData(), qlonglong(it.value()));
        lines << dashes;
        QStringList states;
        const QVariantMap dates = serverDateStates();
        // Dates are written in the service's own JSON form, which makes them comparable with the
        // modAfter values in requests; other values are written as plain text.
        for (auto it = dates.constBegin(); it != dates.constEnd(); ++it)
            states << QStringLiteral("%1 = %2").arg(it.key(),
                                                    it.value().canConvert<km::Date>()
                                                        ? KMOnlineObjectTransformer::dateToJson(it.value().value<km::Date>())
                                                        : it.value().toString());
        lines << QStringLiteral("serverDateStates: {%1}").arg(states.join(QStringLiteral(", ")));
        for (const QString &line : std::as_const(lines))
            conditionalLog([&] { return line; });
    }
    syncStepDidComplete();
}
