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

namespace
{

// Sends local calendars in two steps of the same shape: fetch a limited number of sync records,
// turn each into a query, mark it sent and save. The answers come back to a completion block,
// which finds the record of each part and clears its pendingSync. Between the two, needsSync false
// and pendingSync true say that a record is under way. Since a handled record no longer has
// needsSync set, the next pass moves on to others, and a pass that is not full ends the step.
void markCalendarRecordSent(ManagedObject *record)
{
    record->setValue(u"needsSync", false);
    record->setValue(u"pendingSync", true);
}

} // namespace

// ---- new calendars ----

void SyncOperationGoogleCalendar::sendNewCalendarsToGoogle()
{
    // The lambda fills the batch inside the store's block; the completion block passed last deals
    // with the answers.
    runBatchStep(
        "sendNewCalendarsToGoogle",
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            std::optional<KMFetchRequest> request =
                KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(
                    QStringLiteral("KMCalCalendar"), account);
            // Without a request there is nothing to select in a later pass either, so the repeat
            // flag is cleared before leaving.
            if (!request) {
                setRepeatSyncStep(false);
                return;
            }
            request->fetchLimit = kCalendarBatchSize;
            const ObjectList records = store->objectsForFetchRequest(*request);
            KM_LOG_INFO(calendarLogPrefix("sendNewCalendarsToGoogle") +
                        QStringLiteral("New Calendars to send: %1").arg(records.size()));
            // With 60 new calendars the passes take 25, 25 and 10, and the 10 ends the step. With
            // 50, a third pass finds none and ends it.
            if (records.size() < kCalendarBatchSize)
                setRepeatSyncStep(false);
            for (const ObjectRef<> &record : records) {
                // Null if the record has lost its calendar or points to an object of another type.
                const auto *calendar = dynamic_cast<const KMCalCalendar *>(record->toOne(u"sourceObject"));
                if (calendar) {
                    GoogleQuery query(QStringLiteral("calendar.calendars.insert"), "POST",
                                      QStringLiteral("calendars"));
                    query.setBody(m_transformer.transformOutgoingCalendar(calendar, record.get(), store));
                    // The record's object URI travels as the request id, which ties each part of
                    // the answer to its record.
                    query.setRequestID(record->objectID().uriString());
                    // Only the new calendar's id is asked for, since that is all the completion
                    // block reads.
                    query.setFields(QStringLiteral("id"));
                    batch.addQuery(query);
                    markCalendarRecordSent(record.get());
                } else {
                    // Nothing to send: it must not be selected again and again.
                    record->setValue(u"needsSync", false);
                }
            }
            // Also needed when no query was added: the cleared needsSync flags must reach the
            // store, or the same records would be selected again.
            if (!records.isEmpty())
                saveChanges(store, "sendNewCalendarsToGoogle");
        },
        sendNewCalendarsCompletionBlock());
}

// A successful part gives the record the id that Google chose as its uid, which later steps use to
// address the calendar. A failed part is reported by itself and does not affect the others.
SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendNewCalendarsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendNewCalendarsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Failed to Add Calendar")); },
        [](auto &, const BatchPart &part, const QJsonObject &returned) {
            part.record->setValue(u"uid", returned.value(QLatin1StringView("id")).toString());
            part.record->setValue(u"pendingSync", false);
        },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            op.reportFailedSend(part, failure.message,
                                KMLocalizedString(QStringLiteral("Failed to Add Calendar Error")),
                                QStringLiteral("An error occurred adding new Calendar (%1): %2"));
        });
}

// ---- changed calendars ----

void SyncOperationGoogleCalendar::sendUpdatedCalendarsToGoogle()
{
    // Only the two-way type has fetched Google's list before this step, so only there can the
    // etags be compared.
    const bool twoWay = syncOperationType() == kFullTwoWay;
    runBatchStep(
        "sendUpdatedCalendarsToGoogle",
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            KMFetchRequest request =
                KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(
                    QStringLiteral("KMCalCalendar"), account);
            request.fetchLimit = kCalendarBatchSize;
            const ObjectList records = store->objectsForFetchRequest(request);
            KM_LOG_INFO(calendarLogPrefix("sendUpdatedCalendarsToGoogle") +
                        QStringLiteral("Updated Calendars to send: %1").arg(records.size()));
            // Skipped records count as well. That is right, because each path through the loop
            // clears needsSync, so none of them comes back in the next pass.
            if (records.size() < kCalendarBatchSize)
                setRepeatSyncStep(false);
            for (const ObjectRef<> &record : records) {
                const auto *calendar = dynamic_cast<const KMCalCalendar *>(record->toOne(u"sourceObject"));
                if (!calendar) {
                    // The calendar is gone, so there is nothing to patch.
                    record->setValue(u"needsSync", false);
                    continue;
                }
                const QString title = calendar->title();
                // A change to a read-only calendar stays local: the flag is cleared without a
                // query and without an alert to the user.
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
                    // Three cases drop the local change: no stored token, a calendar missing from
                    // Google's list, or a differing etag. With token "a1", an entry with etag "a1"
                    // lets the patch go out, while "a2" means that someone changed the calendar on
                    // Google's side and the patch would overwrite it.
                    if (token.isEmpty() || entry == m_calendarListDict.constEnd() ||
                        token != entry.value().value(QLatin1StringView("etag")).toString()) {
                        record->setValue(u"needsSync", false);
                        // Unlike the read-only case this loses something the user did, so it also
                        // goes into the sync alerts.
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
                // Marked only once the query is in the batch; a record skipped above must not be
                // left pending, as no answer would come for it.
                markCalendarRecordSent(record.get());
            }
            if (!records.isEmpty())
                saveChanges(store, "sendUpdatedCalendarsToGoogle");
        },
        sendUpdatedCalendarsCompletionBlock());
}

// The reply's content is not used and syncToken stays as it was. Both step lists with this step
// fetch the calendar list again after it.
SyncOperationGoogleCalendar::RequestCompletion
SyncOperationGoogleCalendar::sendUpdatedCalendarsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendUpdatedCalendarsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Calendar Update Failed")); },
        [](auto &op, const BatchPart &part, const QJsonObject &) {
            part.record->setValue(u"pendingSync", false);
            // One successful part is enough to set this; failed parts do not take it back.
            op.m_calendarUpdatesSentSuccessfully = true;
        },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            op.reportFailedSend(part, failure.message,
                                KMLocalizedString(QStringLiteral("Calendar Update Failed Error")),
                                QStringLiteral("An error occurred updating Calendar '%1': %2"));
        });
}
