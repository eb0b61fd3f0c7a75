// Local calendars sent to Google: new ones inserted, changed ones patched, at most 25 a batch and
// one batch a pass. Records sent are marked pending until the answer; a batch that fails as a
// whole leaves them pending, and the next sync's first step queues them again.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleSyncLog.h"

#include <QUrl>

using km::google::GoogleBatchQuery;
using km::google::GoogleQuery;
using km::google::GoogleResult;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

// The record a batch part was sent for: its request id is the record's object URI.
ManagedObject *recordForRequestID(KMCalCalendarStore *store, const QString &requestID)
{
    const km::ostore::ObjectID id = KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(requestID));
    return id.isNull() ? nullptr : store->objectWithID(id);
}

QString calendarTitle(const ManagedObject *record)
{
    const ManagedObject *calendar = record ? record->toOne(u"sourceObject") : nullptr;
    return calendar ? calendar->value(u"title").toString() : QString();
}

void markCalendarRecordSent(ManagedObject *record)
{
    record->setValue(u"needsSync", false);
    record->setValue(u"pendingSync", true);
}

void save(KMCalCalendarStore *store, const char *method)
{
    if (km::Error error = store->saveChangesWaitingUntilMergeComplete())
        KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Save failed: %1").arg(error.toString()));
}

} // namespace

// ---- new calendars ----

void SyncOperationGoogleCalendar::sendNewCalendarsToGoogle()
{
    KM_LOG_INFO(calendarLogPrefix("sendNewCalendarsToGoogle") + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    GoogleBatchQuery batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        std::optional<KMFetchRequest> request =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(
                QStringLiteral("KMCalCalendar"), account);
        if (!account || !request) {
            setRepeatSyncStep(false);
            return;
        }
        request->fetchLimit = kCalendarBatchSize;
        const ObjectList records = store->objectsForFetchRequest(*request);
        KM_LOG_INFO(calendarLogPrefix("sendNewCalendarsToGoogle") +
                    QStringLiteral("New Calendars to send: %1").arg(records.size()));
        if (records.size() < kCalendarBatchSize)
            setRepeatSyncStep(false);
        for (const ObjectRef<> &record : records) {
            const auto *calendar = dynamic_cast<const KMCalCalendar *>(record->toOne(u"sourceObject"));
            if (calendar) {
                GoogleQuery query(QStringLiteral("calendar.calendars.insert"), "POST",
                                  QStringLiteral("calendars"));
                query.setBody(m_transformer.transformOutgoingCalendar(calendar, record.get(), store));
                query.setRequestID(record->objectID().uriString());
                query.setFields(QStringLiteral("id"));
                batch.addQuery(query);
                markCalendarRecordSent(record.get());
            } else {
                // Nothing to send: it must not be selected again and again.
                record->setValue(u"needsSync", false);
            }
        }
        if (!records.isEmpty())
            save(store, "sendNewCalendarsToGoogle");
    });
    sendBatchOrEndStep(batch, kRequestTimeout, sendNewCalendarsCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendNewCalendarsCompletionBlock()
{
    return requestCompletion(
        weakSelf(), "sendNewCalendarsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Failed to Add Calendar")); },
        [](const auto &op, const GoogleResult &result, const QString &title, const char *) {
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                for (auto it = result.batch.successes.constBegin(); it != result.batch.successes.constEnd(); ++it)
                    if (ManagedObject *record = recordForRequestID(store, it.key())) {
                        record->setValue(u"uid", it.value().value(QLatin1StringView("id")).toString());
                        record->setValue(u"pendingSync", false);
                    }
                for (auto it = result.batch.failures.constBegin(); it != result.batch.failures.constEnd(); ++it) {
                    ManagedObject *record = recordForRequestID(store, it.key());
                    if (!record)
                        continue;
                    record->setValue(u"pendingSync", false);
                    const QString calendar = calendarTitle(record);
                    op->logSyncAlertWithTitleTextStore(
                        title,
                        KMLocalizedString(QStringLiteral("Failed to Add Calendar Error"))
                            .arg(calendar, it.value().message),
                        store);
                    KM_LOG_ERROR(calendarLogPrefix("sendNewCalendarsCompletionBlock") +
                                 QStringLiteral("An error occurred adding new Calendar (%1): %2")
                                     .arg(calendar, it.value().message));
                }
                save(store, "sendNewCalendarsCompletionBlock");
        });
        op->syncStepDidComplete();
        });
}

// ---- changed calendars ----

void SyncOperationGoogleCalendar::sendUpdatedCalendarsToGoogle()
{
    KM_LOG_INFO(calendarLogPrefix("sendUpdatedCalendarsToGoogle") + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    GoogleBatchQuery batch;
    const bool twoWay = syncOperationType() == kFullTwoWay;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account) {
            setRepeatSyncStep(false);
            return;
        }
        KMFetchRequest request =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(
                QStringLiteral("KMCalCalendar"), account);
        request.fetchLimit = kCalendarBatchSize;
        const ObjectList records = store->objectsForFetchRequest(request);
        KM_LOG_INFO(calendarLogPrefix("sendUpdatedCalendarsToGoogle") +
                    QStringLiteral("Updated Calendars to send: %1").arg(records.size()));
        if (records.size() < kCalendarBatchSize)
            setRepeatSyncStep(false);
        for (const ObjectRef<> &record : records) {
            const auto *calendar = dynamic_cast<const KMCalCalendar *>(record->toOne(u"sourceObject"));
            if (!calendar) {
                record->setValue(u"needsSync", false);
                continue;
            }
            const QString title = calendar->title();
            if (calendar->value(u"readOnly").toBool()) {
                KM_LOG_INFO(calendarLogPrefix("sendUpdatedCalendarsToGoogle") +
                            QStringLiteral("Skipping read-only Calendar: %1").arg(title));
                record->setValue(u"needsSync", false);
                continue;
            }
            const QString uid = record->value(u"uid").toString();
            if (twoWay) {
                // Google's entry changed since it was last taken in: the local change is dropped and
                // Google's version comes in with the list.
                const QString token = record->value(u"syncToken").toString();
                const auto entry = m_calendarListDict.constFind(uid);
                if (token.isEmpty() || entry == m_calendarListDict.constEnd() ||
                    token != entry.value().value(QLatin1StringView("etag")).toString()) {
                    record->setValue(u"needsSync", false);
                    logSyncAlertWithTitleTextStore(
                        KMLocalizedString(QStringLiteral("Calendar Changes Ignored")),
                        KMLocalizedString(QStringLiteral("Calendar Changes Ignored Error")).arg(title),
                        store);
                    KM_LOG_ERROR(
                        calendarLogPrefix("sendUpdatedCalendarsToGoogle") +
                        QStringLiteral(
                            "Locally modified Calendar '%1' is out of date, cannot send update to Google")
                            .arg(title));
                    continue;
                }
            }
            GoogleQuery query(QStringLiteral("calendar.calendars.patch"), "PATCH",
                              QStringLiteral("calendars/{calendarId}"));
            query.setPathParameter(QStringLiteral("calendarId"), uid);
            query.setBody(m_transformer.transformOutgoingCalendar(calendar, record.get(), store));
            query.setRequestID(record->objectID().uriString());
            query.setFields(QString());
            batch.addQuery(query);
            markCalendarRecordSent(record.get());
        }
        if (!records.isEmpty())
            save(store, "sendUpdatedCalendarsToGoogle");
    });
    sendBatchOrEndStep(batch, kRequestTimeout, sendUpdatedCalendarsCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion
SyncOperationGoogleCalendar::sendUpdatedCalendarsCompletionBlock()
{
    return requestCompletion(
        weakSelf(), "sendUpdatedCalendarsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Calendar Update Failed")); },
        [](const auto &op, const GoogleResult &result, const QString &title, const char *) {
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                for (auto it = result.batch.successes.constBegin(); it != result.batch.successes.constEnd(); ++it)
                    if (ManagedObject *record = recordForRequestID(store, it.key())) {
                        record->setValue(u"pendingSync", false);
                        op->m_calendarUpdatesSentSuccessfully = true;
                    }
                for (auto it = result.batch.failures.constBegin(); it != result.batch.failures.constEnd(); ++it) {
                    ManagedObject *record = recordForRequestID(store, it.key());
                    if (!record)
                        continue;
                    record->setValue(u"pendingSync", false);
                    const QString calendar = calendarTitle(record);
                    op->logSyncAlertWithTitleTextStore(
                        title,
                        KMLocalizedString(QStringLiteral("Calendar Update Failed Error"))
                            .arg(calendar, it.value().message),
                        store);
                    KM_LOG_ERROR(calendarLogPrefix("sendUpdatedCalendarsCompletionBlock") +
                                 QStringLiteral("An error occurred updating Calendar '%1': %2")
                                     .arg(calendar, it.value().message));
                }
                save(store, "sendUpdatedCalendarsCompletionBlock");
        });
        op->syncStepDidComplete();
        });
}
