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
#include <QUrl>

using km::google::GoogleBatchQuery;
using km::google::GoogleQuery;
using km::google::GoogleResult;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Requests = KMCalCalendarStoreFetchRequests;

namespace
{

// "objectInfo" is a small JSON object; anything longer is not one of ours.
constexpr qsizetype kMaximumObjectInfoLength = 4096;

ManagedObject *recordForRequestID(KMCalCalendarStore *store, const QString &requestID)
{
    const km::ostore::ObjectID id = KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(requestID));
    return id.isNull() ? nullptr : store->objectWithID(id);
}

void deleteRecord(KMCalCalendarStore *store, ManagedObject *record)
{
    store->managedObjectContext()->deleteObject(record);
}

void save(KMCalCalendarStore *store, const char *method)
{
    if (km::Error error = store->saveChangesWaitingUntilMergeComplete())
        KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Save failed: %1").arg(error.toString()));
}

struct ExceptionInfo {
    QString rootUID;
    std::optional<km::Date> occurrence;
};

ExceptionInfo readObjectInfo(const QString &text)
{
    if (text.size() > kMaximumObjectInfoLength)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    ExceptionInfo info;
    info.rootUID = o.value(QLatin1StringView("rootEventUID")).toString();
    if (const QJsonValue date = o.value(QLatin1StringView("originalOccurrenceDate")); date.isDouble())
        info.occurrence = km::Date(date.toDouble());
    return info;
}

} // namespace

ObjectList SyncOperationGoogleCalendar::deletedItemsToSend(const QString &objectType, KMCalCalendarStore *store)
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return {};
    KMFetchRequest request = Requests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(objectType, account);
    request.sortDescriptors = {km::ostore::SortDescriptor{QStringLiteral("uid"), true}};
    request.fetchLimit = kDeletionBatchSize + int(m_deletionsKeptForNextSync.size());
    ObjectList records = store->objectsForFetchRequest(request);
    records.removeIf([&](const ObjectRef<> &r) { return m_deletionsKeptForNextSync.contains(r->objectID().uriString()); });
    if (records.size() > kDeletionBatchSize)
        records.resize(kDeletionBatchSize);
    return records;
}

// ---- deleted events ----

void SyncOperationGoogleCalendar::sendDeletedEventsToGoogle()
{
    const char *method = "sendDeletedEventsToGoogle";
    KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    GoogleBatchQuery batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        const ObjectList records = deletedItemsToSend(QStringLiteral("KMCalEvent"), store);
        KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Deleted Events fetched: %1").arg(records.size()));
        if (records.isEmpty()) {
            setRepeatSyncStep(false);
            return;
        }
        m_calendarIdForEvents.clear();
        int sent = 0;
        for (const ObjectRef<> &record : records) {
            const QString uid = record->value(u"uid").toString();
            const QString eventID = eventIDFromEventUID(uid);
            const QString calendarID = calendarIDFromEventUID(uid);
            if (eventID.isEmpty()) {
                KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Cannot send delete request for Event, missing Event ID"));
                deleteRecord(store, record.get());
                continue;
            }
            if (m_calendarIdForEvents.isEmpty()) {
                if (calendarID.isEmpty()) {
                    KM_LOG_ERROR(calendarLogPrefix(method) +
                                 QStringLiteral("Cannot send delete request for Event (UID=%1), missing Calendar ID")
                                     .arg(uid));
                    deleteRecord(store, record.get());
                    continue;
                }
                m_calendarIdForEvents = calendarID;
            }
            if (calendarID != m_calendarIdForEvents)
                break;
            GoogleQuery query(QStringLiteral("calendar.events.delete"), "DELETE",
                              QStringLiteral("calendars/{calendarId}/events/{eventId}"));
            query.setPathParameter(QStringLiteral("calendarId"), m_calendarIdForEvents);
            query.setPathParameter(QStringLiteral("eventId"), eventID);
            query.setRequestID(record->objectID().uriString());
            query.setFields(QString());
            batch.addQuery(query);
            ++sent;
        }
        if (sent == records.size() && records.size() < kDeletionBatchSize)
            setRepeatSyncStep(false);
        save(store, method);
    });
    sendBatchOrEndStep(batch, kRequestTimeout, sendDeletedEventsCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendDeletedEventsCompletionBlock()
{
    return requestCompletion(
        weakSelf(), "sendDeletedEventsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Event Delete Failed")); },
        [](const auto &op, const GoogleResult &result, const QString &title, const char *method) {
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                for (auto it = result.batch.successes.constBegin(); it != result.batch.successes.constEnd(); ++it)
                    if (ManagedObject *record = recordForRequestID(store, it.key()))
                        deleteRecord(store, record);
                for (auto it = result.batch.failures.constBegin(); it != result.batch.failures.constEnd(); ++it) {
                    ManagedObject *record = recordForRequestID(store, it.key());
                    if (!record)
                        continue;
                    const QString uid = record->value(u"uid").toString();
                    const km::google::GoogleError &failure = it.value();
                    if (failure.code == 410) {
                        KM_LOG_WARN(calendarLogPrefix(method) + QStringLiteral("Got error 410 response from Google while deleting "
                                                                    "object UID: %1 (it's already been deleted)")
                                                         .arg(uid));
                    } else if (failure.message.contains(QLatin1StringView("Forbidden"))) {
                        KM_LOG_WARN(calendarLogPrefix(method) +
                                    QStringLiteral("Got error forbidden response from Google while deleting object %1")
                                        .arg(failure.message));
                    } else if (isTransientFailure(failure.code)) {
                        // Google may take it later: kept for the next sync, left out of this one.
                        KM_LOG_WARN(calendarLogPrefix(method) + QStringLiteral("Deleting Event (UID=%1) failed for now (%2), it "
                                                                    "is sent again in the next sync")
                                                         .arg(uid)
                                                         .arg(failure.code));
                        op->m_deletionsKeptForNextSync.insert(it.key());
                        continue;
                    } else {
                        op->logSyncAlertWithTitleTextStore(
                            title, KMLocalizedString(QStringLiteral("Event Delete Failed Error")).arg(failure.message),
                            store);
                        KM_LOG_ERROR(calendarLogPrefix(method) +
                                     QStringLiteral("Error deleting Event (UID=%1): %2").arg(uid, failure.message));
                    }
                    deleteRecord(store, record);
                }
                save(store, method);
        });
        op->syncStepDidComplete();
        });
}

// ---- deleted exceptions ----

void SyncOperationGoogleCalendar::sendDeletedExceptionsToGoogle()
{
    const char *method = "sendDeletedExceptionsToGoogle";
    KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    GoogleBatchQuery batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        const ObjectList records = deletedItemsToSend(QStringLiteral("KMCalEventException"), store);
        KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Deleted Exceptions fetched: %1").arg(records.size()));
        if (records.isEmpty()) {
            setRepeatSyncStep(false);
            return;
        }
        m_calendarIdForEvents.clear();
        for (const ObjectRef<> &record : records) {
            const QString uid = record->value(u"uid").toString();
            const QString eventID = eventIDFromEventUID(uid);
            const QString calendarID = calendarIDFromEventUID(uid);
            if (eventID.isEmpty()) {
                KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Cannot process the delete request for Exception "
                                                             "(UID=%1), missing Event ID")
                                                  .arg(uid));
                deleteRecord(store, record.get());
                continue;
            }
            if (m_calendarIdForEvents.isEmpty()) {
                if (calendarID.isEmpty()) {
                    KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Cannot process the delete request for Exception "
                                                                 "(UID=%1), missing Calendar ID")
                                                      .arg(uid));
                    deleteRecord(store, record.get());
                    continue;
                }
                m_calendarIdForEvents = calendarID;
            }
            if (calendarID != m_calendarIdForEvents)
                break;
            const QString objectInfo = record->value(u"objectInfo").toString();
            const ExceptionInfo info = readObjectInfo(objectInfo);
            if (info.rootUID.isEmpty() || !info.occurrence) {
                KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Cannot process the delete for Exception (UID=%1, "
                                                             "objectInfo=%2), incomplete objectInfo")
                                                  .arg(uid, objectInfo.left(kMaximumObjectInfoLength)));
                deleteRecord(store, record.get());
                continue;
            }
            ManagedObject *root = sourceObjectForUIDClassTypeStore(info.rootUID, QStringLiteral("KMCalEvent"), store);
            if (!root) {
                KM_LOG_ERROR(calendarLogPrefix(method) +
                             QStringLiteral("Cannot find the root Event for Exception (UID=%1)").arg(uid));
                deleteRecord(store, record.get());
                continue;
            }
            KMCalEventException *exception =
                KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, root, info.occurrence);
            if (!exception || !exception->isInserted()) {
                KM_LOG_WARN(calendarLogPrefix(method) + QStringLiteral("New Exception already exists.  Skipping delete of "
                                                            "Exception (UID=%1)")
                                                 .arg(uid));
                deleteRecord(store, record.get());
                continue;
            }
            ManagedObject *syncInfo = setUIDForObjectStore(uid, exception, store);
            QJsonObject body = m_transformer.transformOutgoingEvent(exception, syncInfo, store);
            body.remove(QStringLiteral("sequence"));
            GoogleQuery query(QStringLiteral("calendar.events.patch"), "PATCH",
                              QStringLiteral("calendars/{calendarId}/events/{eventId}"));
            query.setPathParameter(QStringLiteral("calendarId"), m_calendarIdForEvents);
            query.setPathParameter(QStringLiteral("eventId"), eventID);
            query.setBody(body);
            query.setRequestID(record->objectID().uriString());
            if (exception->shouldSendEventNotifications())
                query.setQueryBool(QStringLiteral("sendNotifications"), true);
            query.setFields(kSentEventFields);
            batch.addQuery(query);
            if (syncInfo) {
                syncInfo->setValue(u"needsSync", false);
                syncInfo->setValue(u"pendingSync", true);
            }
        }
        save(store, method);
    });
    sendBatchOrEndStep(batch, kRequestTimeout, sendDeletedExceptionsCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendDeletedExceptionsCompletionBlock()
{
    return requestCompletion(
        weakSelf(), "sendDeletedExceptionsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Event Update Failed")); },
        [](const auto &op, const GoogleResult &result, const QString &title, const char *method) {
            const QString exceptionType = QStringLiteral("KMCalEventException");
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                for (auto it = result.batch.successes.constBegin(); it != result.batch.successes.constEnd(); ++it) {
                    ManagedObject *record = recordForRequestID(store, it.key());
                    if (!record)
                        continue;
                    const QString uid = record->value(u"uid").toString();
                    if (ManagedObject *info = op->syncInfoObjectForUIDClassTypeStore(uid, exceptionType, store)) {
                        info->setValue(u"pendingSync", false);
                        info->setValue(u"syncToken", it.value().value(QLatin1StringView("etag")).toString());
                        if (ManagedObject *exception = info->toOne(u"sourceObject");
                            exception && it.value().contains(QLatin1StringView("sequence")))
                            exception->setValue(u"meetingSequence",
                                                qlonglong(it.value().value(QLatin1StringView("sequence")).toInteger()));
                    }
                    deleteRecord(store, record);
                }
                for (auto it = result.batch.failures.constBegin(); it != result.batch.failures.constEnd(); ++it) {
                    ManagedObject *record = recordForRequestID(store, it.key());
                    if (!record)
                        continue;
                    const QString uid = record->value(u"uid").toString();
                    const km::google::GoogleError &failure = it.value();
                    ManagedObject *info = op->syncInfoObjectForUIDClassTypeStore(uid, exceptionType, store);
                    if (info) {
                        info->setValue(u"pendingSync", false);
                        // The new exception stands for the deletion now: sent as a changed one next time.
                        if (isTransientFailure(failure.code))
                            info->setValue(u"needsSync", true);
                    }
                    const ManagedObject *exception = op->sourceObjectForUIDClassTypeStore(uid, exceptionType, store);
                    const QString name = exception ? exception->value(u"title").toString() : QString();
                    op->logSyncAlertWithTitleTextStore(
                        title, KMLocalizedString(QStringLiteral("Event Update Failed Error")).arg(name, failure.message),
                        store);
                    KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Error updating Event (%1): %2").arg(name, failure.message));
                    deleteRecord(store, record);
                }
                save(store, method);
        });
        op->syncStepDidComplete();
        });
}
