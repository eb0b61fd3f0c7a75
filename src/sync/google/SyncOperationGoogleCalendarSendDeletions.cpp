// Local deletions sent to Google, 50 deleted-item records of one calendar a batch: deleted events
// as events.delete; a deleted exception as a fresh exception of the local series for the same
// occurrence, linked to Google's instance and patched over it. A record lives until its answer;
// one that cannot be sent is dropped with a log line. A delete failing for a reason that may pass
// (408, 429, 5xx) keeps its record for the next sync and is left out of this run's later passes.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "sync/google/GoogleSyncLog.h"

#include <QJsonDocument>

using Requests = KMCalCalendarStoreFetchRequests;

namespace
{

// Turns deleted-item records into requests, in two steps that share their fetch and their calendar
// check. A pass fetches records sorted by uid, lets the first usable one choose the calendar in
// m_calendarIdForEvents and stops at the first record of another calendar, which a later pass
// takes. The record's object URI is the request id, so the completion blocks can delete the record
// once its answer is in. For exceptions the answer must also settle the sync record of the newly
// made exception, found through the shared uid.
const QString kExceptionType = QStringLiteral("KMCalEventException");

// "objectInfo" is a small JSON object; anything longer is not one of ours.
constexpr qsizetype kMaximumObjectInfoLength = 4096;

// Removes the record from the context only; the calling step has to save.
void deleteRecord(KMCalCalendarStore *store, ManagedObject *record)
{
    store->managedObjectContext()->deleteObject(record);
}

// What is needed to find a deleted exception's place in its series. Both values must be present
// for the record to be used.
struct ExceptionInfo {
    QString rootUID;
    // Empty when the text has no numeric date, which differs from a date of 0.
    std::optional<km::Date> occurrence;
};

// Never fails loudly: text that is too long, is not JSON or is not an object gives an empty
// result, which the caller treats as incomplete.
ExceptionInfo readObjectInfo(const QString &text)
{
    // Checked before parsing, so an oversized text costs nothing. A text of exactly 4096
    // characters is still read.
    if (text.size() > kMaximumObjectInfoLength)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    ExceptionInfo info;
    info.rootUID = o.value(QLatin1StringView("rootEventUID")).toString();
    // A date written as a JSON string is not accepted and leaves occurrence empty.
    if (const QJsonValue date = o.value(QLatin1StringView("originalOccurrenceDate")); date.isDouble())
        info.occurrence = km::Date(date.toDouble());
    return info;
}

} // namespace

// Fetches the records for one pass of either deletion step and prepares the shared state for it:
// no records end the step, otherwise the calendar of the previous pass is forgotten so that this
// pass can choose its own.
ObjectList SyncOperationGoogleCalendar::deletedItemsToSend(const QString &objectType, const char *method,
                                                           const QString &fetchedText,
                                                           KMCalCalendarStore *store, KMSyncAccount *account)
{
    KMFetchRequest request = Requests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(objectType, account);
    // A uid begins with its calendar id, so sorting puts the records of one calendar next to each
    // other. The loops depend on this when they stop at the first record of another calendar.
    request.sortDescriptors = {km::ostore::SortDescriptor{QStringLiteral("uid"), true}};
    // Deletions that failed for now in this run are left out; otherwise they would be fetched
    // again in each pass and the step might not come to an end.
    const ObjectList records =
        fetchRecordsLeavingOut(store, request, kDeletionBatchSize, m_deletionsKeptForNextSync);
    KM_LOG_INFO(calendarLogPrefix(method) + fetchedText.arg(records.size()));
    if (records.isEmpty())
        setRepeatSyncStep(false);
    else
        m_calendarIdForEvents.clear();
    return records;
}

// Decides what happens to one record: Dropped deletes it here because it can never be sent,
// OtherCalendar leaves it untouched for a later pass, Send lets the caller build the query. The
// first record that fits sets the calendar of the batch.
SyncOperationGoogleCalendar::DeletionFit
SyncOperationGoogleCalendar::fitDeletionIntoBatch(KMCalCalendarStore *store, ManagedObject *record,
                                                  const QString &uid, const char *method,
                                                  const QString &noEventID, const QString &noCalendarID)
{
    const QString calendarID = calendarIDFromEventUID(uid);
    // A missing event id always drops the record. A missing calendar id does so only while no
    // calendar is chosen: "/ev9" after "cal1/ev1" counts as another calendar, and is dropped in a
    // later pass once it comes first.
    if (eventIDFromEventUID(uid).isEmpty() || (m_calendarIdForEvents.isEmpty() && calendarID.isEmpty())) {
        KM_LOG_ERROR(calendarLogPrefix(method) +
                     (eventIDFromEventUID(uid).isEmpty() ? noEventID : noCalendarID));
        deleteRecord(store, record);
        return DeletionFit::Dropped;
    }
    if (m_calendarIdForEvents.isEmpty())
        m_calendarIdForEvents = calendarID;
    return calendarID == m_calendarIdForEvents ? DeletionFit::Send : DeletionFit::OtherCalendar;
}

// ---- deleted events ----

void SyncOperationGoogleCalendar::sendDeletedEventsToGoogle()
{
    const char *method = "sendDeletedEventsToGoogle";
    runBatchStep(
        method,
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            const ObjectList records =
                deletedItemsToSend(QStringLiteral("KMCalEvent"), method,
                                   QStringLiteral("Deleted Events fetched: %1"), store, account);
            int sent = 0;
            for (const ObjectRef<> &record : records) {
                const QString uid = record->value(u"uid").toString();
                const DeletionFit fit = fitDeletionIntoBatch(
                    store, record.get(), uid, method,
                    QStringLiteral("Cannot send delete request for Event, missing Event ID"),
                    QStringLiteral("Cannot send delete request for Event (UID=%1), missing Calendar ID")
                        .arg(uid));
                // Already deleted in the helper, so the record must not be used any more.
                if (fit == DeletionFit::Dropped)
                    continue;
                // Stop instead of going on: thanks to the sorting, the records behind this one
                // belong to later passes too.
                if (fit == DeletionFit::OtherCalendar)
                    break;
                GoogleQuery query(QStringLiteral("calendar.events.delete"), "DELETE",
                                  QStringLiteral("calendars/{calendarId}/events/{eventId}"));
                query.setPathParameter(QStringLiteral("calendarId"), m_calendarIdForEvents);
                query.setPathParameter(QStringLiteral("eventId"), eventIDFromEventUID(uid));
                query.setRequestID(record->objectID().uriString());
                query.setFields(QString());
                batch.addQuery(query);
                ++sent;
            }
            // deletedItemsToSend has already cleared the repeat flag, and there is nothing to
            // save.
            if (records.isEmpty())
                return;
            // Ends the step only if everything fetched was sent and the fetch was not full. With
            // 60 deletions in calendar A and 10 in B, pass one sends 50 of A; pass two fetches 20
            // and sends the 10 of A; pass three sends the 10 of B, and 10 of 10 ends it.
            if (sent == records.size() && records.size() < kDeletionBatchSize)
                setRepeatSyncStep(false);
            // Dropped records are deleted in the context only, so this is needed even if no query
            // was added.
            saveChanges(store, method);
        },
        sendDeletedEventsCompletionBlock());
}

// A record goes away on success and on lasting failure alike, since repeating a refused delete
// would not help. Only the branch for passing failures returns early and keeps it.
SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendDeletedEventsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendDeletedEventsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Event Delete Failed")); },
        [](auto &, const BatchPart &part, const QJsonObject &) { deleteRecord(part.store, part.record); },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            const char *method = part.method;
            ManagedObject *record = part.record;
            const QString uid = record->value(u"uid").toString();
            // 410 means that the event is already gone from Google, which is what the deletion
            // wanted; no alert is shown.
            if (failure.code == 410) {
                KM_LOG_WARN(calendarLogPrefix(method) +
                            QStringLiteral("Got error 410 response from Google while deleting "
                                           "object UID: %1 (it's already been deleted)")
                                .arg(uid));
            } else if (failure.message.contains(QLatin1StringView("Forbidden"))) {
                // Repeating would be refused again, so the record is given up with a log line and
                // without an alert.
                KM_LOG_WARN(
                    calendarLogPrefix(method) +
                    QStringLiteral("Got error forbidden response from Google while deleting object %1")
                        .arg(failure.message));
            } else if (isTransientFailure(failure.code)) {
                // Google may take it later: kept for the next sync, left out of this one.
                KM_LOG_WARN(calendarLogPrefix(method) +
                            QStringLiteral("Deleting Event (UID=%1) failed for now (%2), it "
                                           "is sent again in the next sync")
                                .arg(uid)
                                .arg(failure.code));
                // deletedItemsToSend reads this set, so the later passes of this run do not pick
                // the record up again.
                op.m_deletionsKeptForNextSync.insert(part.requestID);
                return;
            } else {
                op.logSyncAlertWithTitleTextStore(
                    part.title,
                    KMLocalizedString(QStringLiteral("Event Delete Failed Error")).arg(failure.message),
                    part.store);
                KM_LOG_ERROR(calendarLogPrefix(method) +
                             QStringLiteral("Error deleting Event (UID=%1): %2").arg(uid, failure.message));
            }
            // Shared by each branch that did not return: gone already, forbidden, or failed for
            // good.
            deleteRecord(part.store, record);
        });
}

// ---- deleted exceptions ----

void SyncOperationGoogleCalendar::sendDeletedExceptionsToGoogle()
{
    // Google keeps a deleted exception as an instance of the series, so it is not removed but
    // patched. A new local exception for the same occurrence supplies the content, takes over the
    // old uid and from then on carries the sync state.
    const char *method = "sendDeletedExceptionsToGoogle";
    runBatchStep(
        method,
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            const ObjectList records =
                deletedItemsToSend(QStringLiteral("KMCalEventException"), method,
                                   QStringLiteral("Deleted Exceptions fetched: %1"), store, account);
            // The only place where this step ends: 10 records are handled in one pass, and a
            // second pass that fetches none clears the repeat flag in deletedItemsToSend.
            if (records.isEmpty())
                return;
            for (const ObjectRef<> &record : records) {
                const QString uid = record->value(u"uid").toString();
                const DeletionFit fit = fitDeletionIntoBatch(
                    store, record.get(), uid, method,
                    QStringLiteral(
                        "Cannot process the delete request for Exception (UID=%1), missing Event ID")
                        .arg(uid),
                    QStringLiteral(
                        "Cannot process the delete request for Exception (UID=%1), missing Calendar ID")
                        .arg(uid));
                if (fit == DeletionFit::Dropped)
                    continue;
                if (fit == DeletionFit::OtherCalendar)
                    break;
                const QString objectInfo = record->value(u"objectInfo").toString();
                const ExceptionInfo info = readObjectInfo(objectInfo);
                // Without the series or the occurrence no replacement can be built, so the record
                // is dropped instead of being fetched again in each pass.
                if (info.rootUID.isEmpty() || !info.occurrence) {
                    KM_LOG_ERROR(calendarLogPrefix(method) +
                                 QStringLiteral("Cannot process the delete for Exception (UID=%1, "
                                                "objectInfo=%2), incomplete objectInfo")
                                     .arg(uid, objectInfo.left(kMaximumObjectInfoLength)));
                    deleteRecord(store, record.get());
                    continue;
                }
                // The series may have been deleted locally as well; then there is nothing to make
                // an exception of.
                ManagedObject *root =
                    sourceObjectForUIDClassTypeStore(info.rootUID, QStringLiteral("KMCalEvent"), store);
                if (!root) {
                    KM_LOG_ERROR(
                        calendarLogPrefix(method) +
                        QStringLiteral("Cannot find the root Event for Exception (UID=%1)").arg(uid));
                    deleteRecord(store, record.get());
                    continue;
                }
                KMCalEventException *exception =
                    KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, root, info.occurrence);
                // isInserted() tells a newly made exception from one already in the store. A
                // stored one has its own content and sync record, and giving it this uid would
                // overwrite them, so only the deletion record goes.
                if (!exception || !exception->isInserted()) {
                    KM_LOG_WARN(calendarLogPrefix(method) +
                                QStringLiteral("New Exception already exists.  Skipping delete of "
                                               "Exception (UID=%1)")
                                    .arg(uid));
                    deleteRecord(store, record.get());
                    continue;
                }
                // Links the new exception to Google's instance. The completion block finds it
                // again by this uid, as the request id names the deletion record and not the
                // exception.
                ManagedObject *syncInfo = setUIDForObjectStore(uid, exception, store);
                QJsonObject body = m_transformer.transformOutgoingEvent(exception, syncInfo, store);
                // A patch leaves fields it does not name unchanged, so Google keeps its own
                // sequence number; the answer brings it back into meetingSequence.
                body.remove(QStringLiteral("sequence"));
                GoogleQuery query(QStringLiteral("calendar.events.patch"), "PATCH",
                                  QStringLiteral("calendars/{calendarId}/events/{eventId}"));
                query.setPathParameter(QStringLiteral("calendarId"), m_calendarIdForEvents);
                query.setPathParameter(QStringLiteral("eventId"), eventIDFromEventUID(uid));
                query.setBody(body);
                query.setRequestID(record->objectID().uriString());
                if (exception->shouldSendEventNotifications())
                    query.setQueryBool(QStringLiteral("sendNotifications"), true);
                query.setFields(kSentEventFields);
                batch.addQuery(query);
                // The deletion record has no pending flag of its own here; the exception's sync
                // record carries the state until the answer.
                if (syncInfo) {
                    syncInfo->setValue(u"needsSync", false);
                    syncInfo->setValue(u"pendingSync", true);
                }
            }
            // Writes the new exceptions, their sync records and the dropped deletions together.
            saveChanges(store, method);
        },
        sendDeletedExceptionsCompletionBlock());
}

// The deletion record goes after any answer for its part, successful or not, because the new
// exception has taken its place. What remains to be done is kept in the exception's sync record.
SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendDeletedExceptionsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendDeletedExceptionsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Event Update Failed")); },
        [](auto &op, const BatchPart &part, const QJsonObject &returned) {
            KMCalCalendarStore *store = part.store;
            const QString uid = part.record->value(u"uid").toString();
            // The sync record may have gone since the request was sent; the deletion record is
            // removed all the same.
            if (ManagedObject *info = op.syncInfoObjectForUIDClassTypeStore(uid, kExceptionType, store)) {
                info->setValue(u"pendingSync", false);
                // The etag after the patch becomes the stored token, so this state counts as the
                // one last seen from Google.
                info->setValue(u"syncToken", returned.value(QLatin1StringView("etag")).toString());
                // Written only if the answer names a sequence; a missing value would read as 0 and
                // reset the local number.
                if (ManagedObject *exception = info->toOne(u"sourceObject");
                    exception && returned.contains(QLatin1StringView("sequence")))
                    exception->setValue(u"meetingSequence",
                                        qlonglong(returned.value(QLatin1StringView("sequence")).toInteger()));
            }
            deleteRecord(store, part.record);
        },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            KMCalCalendarStore *store = part.store;
            const QString uid = part.record->value(u"uid").toString();
            ManagedObject *info = op.syncInfoObjectForUIDClassTypeStore(uid, kExceptionType, store);
            if (info) {
                // No longer under way, whatever the reason. After a lasting failure needsSync
                // stays false, so this answer does not queue the exception again.
                info->setValue(u"pendingSync", false);
                // The new exception stands for the deletion now: sent as a changed one next time.
                if (isTransientFailure(failure.code))
                    info->setValue(u"needsSync", true);
            }
            // Looked up only for its title in the report; if it is gone, the title is empty.
            const ManagedObject *exception = op.sourceObjectForUIDClassTypeStore(uid, kExceptionType, store);
            op.reportFailedPart(part, exception ? exception->value(u"title").toString() : QString(),
                                failure.message,
                                KMLocalizedString(QStringLiteral("Event Update Failed Error")),
                                QStringLiteral("Error updating Event (%1): %2"));
            deleteRecord(store, part.record);
        });
}
