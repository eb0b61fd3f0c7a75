// Local events sent to Google: new records given their calendar's Google id (100 a pass), new
// events inserted, then new exceptions, then changed events and exceptions patched. A batch holds
// at most 25 requests of one calendar; a step passes again until nothing is left. Records sent
// are pending until the answer; a batch that fails as a whole leaves them pending for the next
// sync's first step.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleSyncLog.h"

#include <QUuid>

using Requests = KMCalCalendarStoreFetchRequests;

namespace
{

// Null has three causes here: no record, no source object, or a source object that is not a
// KMCalEvent. Callers therefore test the result before using it. Exceptions come through this cast
// as well, which is why the batch code later asks for the entity to tell the two kinds apart.
KMCalEvent *eventOf(const ManagedObject *record)
{
    return record ? dynamic_cast<KMCalEvent *>(record->toOne(u"sourceObject")) : nullptr;
}

QString titleOf(const ManagedObject *record)
{
    const KMCalEvent *event = eventOf(record);
    return event ? event->title() : QString();
}

// An empty result means that no id has been made for this record yet. The batch code then makes
// one, and the reply code takes a conflict on such a record for an ordinary failure.
QString clientEventID(const ManagedObject *record)
{
    return record->value(u"xProperties")
        .toMap()
        .value(SyncOperationGoogleCalendar::kClientEventIDKey)
        .toString();
}

// An event Google refused: no longer pending, the user and the log told.
template <class Op>
void reportFailedEvent(Op &op, const km::google::GoogleSyncOperation::BatchPart &part, const QString &message,
                       const QString &alertText, const QString &logText)
{
    op.reportFailedPart(part, titleOf(part.record), message, alertText, logText);
}

// Google's returned values on the record and its event.
void storeReturned(ManagedObject *record, const QJsonObject &returned)
{
    record->setValue(u"pendingSync", false);
    // For a new record this replaces the calendar id that the prepare step parked in syncToken, so
    // from here on the field holds the event's etag.
    record->setValue(u"syncToken", returned.value(QLatin1StringView("etag")).toString());
    // The test for the key matters: toInteger() gives 0 for a missing value, so an answer without
    // "sequence" would otherwise reset the event's meeting sequence to 0.
    if (KMCalEvent *event = eventOf(record); event && returned.contains(QLatin1StringView("sequence")))
        event->setValue(u"meetingSequence", qlonglong(returned.value(QLatin1StringView("sequence")).toInteger()));
}

} // namespace

// True for a timeout, for rate limiting, for codes from 500 up and for the backend error code. So
// 429 and 503 count as transient, while 404 and 409 do not.
bool SyncOperationGoogleCalendar::isTransientFailure(int code)
{
    return code == 408 || code == 429 || code >= 500 || code == km::google::kGoogleBackendErrorCode;
}

// ---- new records prepared ----

void SyncOperationGoogleCalendar::prepareNewEventsToSendToGoogle()
{
    const char *method = "prepareNewEventsToSendToGoogle";
    runStoreStep(method, [&](KMCalCalendarStore *store, KMSyncAccount *account) {
        KMFetchRequest request(Requests::syncInfoClassForClass(QStringLiteral("KMCalEvent")));
        request.includesSubentities = true;
        request.includesPendingChanges = false;
        // Having neither token nor uid is what marks a record as not yet prepared. The uid test
        // also keeps out a record linked to an existing Google event after a 409 reply, since that
        // one has a uid but no token.
        request.predicate = Requests::parse(u"(objectType == %@ OR objectType == %@) AND account == %@ AND "
                                            u"syncToken == nil AND uid == nil AND needsSync == 1",
                                            {QStringLiteral("KMCalEvent"), QStringLiteral("KMCalEventException"),
                                             Requests::object(account)});
        request.fetchLimit = kPrepareEventsPerPass;
        const ObjectList records = store->objectsForFetchRequest(request);
        // A short pass means nothing is left. With 250 records the passes take 100, 100 and 50,
        // and the third ends the step; with exactly 100, a second pass finds none and ends it.
        // This relies on each record leaving the predicate once handled, either by gaining a
        // syncToken or by losing needsSync.
        if (records.size() < kPrepareEventsPerPass)
            setRepeatSyncStep(false);
        KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Preparing new Events: %1").arg(records.size()));
        // Calendar ids found in this pass, by calendar URI, so that many events of one calendar
        // cost one lookup. Failed lookups are not kept: each further event of such a calendar
        // searches again and gets its own alert.
        QMap<QString, QString> calendarIDs;
        for (const ObjectRef<> &record : records) {
            const KMCalEvent *event = eventOf(record.get());
            const ManagedObject *calendar = event ? event->toOne(u"calendar") : nullptr;
            const QString key = calendar ? calendar->objectID().uriString() : QString();
            QString id = calendarIDs.value(key);
            if (id.isEmpty() && calendar)
                if (const ManagedObject *info = KMCalCalendarStore::syncInfoForItemWithAccount(calendar, account))
                    id = info->value(u"uid").toString();
            if (!id.isEmpty()) {
                calendarIDs.insert(key, id);
                // The token field is borrowed for the calendar id until Google's etag arrives. The
                // send step sorts new records by it, which puts the events of one calendar side by
                // side, as a batch needs.
                record->setValue(u"syncToken", id);
                continue;
            }
            logSyncAlertWithTitleTextStore(
                KMLocalizedString(QStringLiteral("Add New Event Failed")),
                KMLocalizedString(QStringLiteral("Event Missing Calendar ID Error")).arg(titleOf(record.get())), store);
            KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Skipping Event (unable to get Calendar ID): %1")
                                              .arg(titleOf(record.get())));
            // Without this the record would still match the predicate, and the following passes
            // would fetch it and alert the user again.
            record->setValue(u"needsSync", false);
        }
        saveChanges(store, method);
    });
    syncStepDidComplete();
}

// ---- the batch of one calendar ----

// Walks records in order into batch while they belong to the calendar of the first usable one:
// skipped records stop needing sync, sent ones become pending. Returns how many were sent.
int SyncOperationGoogleCalendar::batchEventsForOneCalendar(const ObjectList &records, bool newRecords,
                                                           KMCalCalendarStore *store, GoogleBatchQuery &batch)
{
    const char *method = newRecords ? "sendNewEventsToGoogle" : "sendUpdatedEventsToGoogle";
    const QString alertTitle = KMLocalizedString(newRecords ? QStringLiteral("Add New Event Failed")
                                                            : QStringLiteral("Event Update Failed"));
    KMSyncAccount *account = syncAccountWithStore(store);
    // The batch's calendar is kept in a member because the reply handlers need it to build event
    // uids after this method has returned. It must keep its value until the batch's answer has
    // been handled. Clearing it here lets the first usable record choose the calendar.
    m_calendarIdForEvents.clear();
    int sent = 0;
    for (const ObjectRef<> &record : records) {
        KMCalEvent *event = eventOf(record.get());
        const ManagedObject *calendar = event ? event->toOne(u"calendar") : nullptr;
        QString calendarID;
        // A new record has no uid, so its calendar id comes from the calendar's own sync record
        // for this account. A changed record carries the calendar id inside its uid.
        if (newRecords) {
            const ManagedObject *info =
                calendar && account ? KMCalCalendarStore::syncInfoForItemWithAccount(calendar, account) : nullptr;
            calendarID = info ? info->value(u"uid").toString() : QString();
        } else {
            calendarID = calendarIDFromEventUID(record->value(u"uid").toString());
        }
        // The checks that skip a record run just until a calendar is chosen. After that, a record
        // with no event or with another or empty calendar id ends the walk below untouched, and is
        // judged when a later pass meets it first.
        if (m_calendarIdForEvents.isEmpty()) {
            const QString title = event ? event->title() : QString();
            if (calendarID.isEmpty() || !event) {
                logSyncAlertWithTitleTextStore(
                    alertTitle, KMLocalizedString(QStringLiteral("Event Missing Calendar ID Error")).arg(title), store);
                KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Skipping Event (unable to get Calendar ID): %1").arg(title));
                record->setValue(u"needsSync", false);
                continue;
            }
            if (calendar && calendar->value(u"readOnly").toBool()) {
                logSyncAlertWithTitleTextStore(
                    alertTitle, KMLocalizedString(QStringLiteral("Event Calendar Readonly Error")).arg(title), store);
                KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Skipping Event (Calendar is read-only): %1").arg(title));
                record->setValue(u"needsSync", false);
                continue;
            }
            m_calendarIdForEvents = calendarID;
            KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Batching Events for Calendar '%1'")
                                             .arg(calendar ? calendar->value(u"title").toString() : QString()));
        }
        // Records from here on keep needsSync and wait for another pass. With records of calendars
        // A, A, A, B, B the walk sends three and returns 3; as that is less than the 5 fetched,
        // the caller lets the step repeat, and B's events come next.
        if (calendarID != m_calendarIdForEvents || !event)
            break;
        QJsonObject body = m_transformer.transformOutgoingEvent(event, record.get(), store);
        GoogleQuery query;
        if (newRecords) {
            query = GoogleQuery(QStringLiteral("calendar.events.insert"), "POST",
                                QStringLiteral("calendars/{calendarId}/events"));
            // Exceptions are inserted without an id of our own, so a lost answer to their insert
            // cannot be recognised by id later.
            if (!event->isKindOfEntity(u"KMCalEventException")) {
                // Lowercase hex is base32hex: a valid event id, made once and kept until answered.
                QString clientID = clientEventID(record.get());
                // An id left from an earlier attempt is used again. That is what makes Google
                // answer a repeated insert with 409 instead of creating a second event.
                if (clientID.isEmpty()) {
                    // Id128 writes the UUID as 32 hex digits without braces or dashes, which
                    // base32hex does not allow.
                    clientID = QUuid::createUuid().toString(QUuid::Id128).toLower();
                    if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record.get()))
                        info->setXProperty(clientID, kClientEventIDKey);
                    m_waitingInserts.reset();
                }
                body.insert(QStringLiteral("id"), clientID);
            }
        } else {
            query = GoogleQuery(QStringLiteral("calendar.events.patch"), "PATCH",
                                QStringLiteral("calendars/{calendarId}/events/{eventId}"));
            query.setPathParameter(QStringLiteral("eventId"), eventIDFromEventUID(record->value(u"uid").toString()));
        }
        query.setPathParameter(QStringLiteral("calendarId"), m_calendarIdForEvents);
        query.setBody(body);
        if (event->shouldSendEventNotifications())
            query.setQueryBool(QStringLiteral("sendNotifications"), true);
        query.setFields(kSentEventFields);
        // The record's URI is unique within the batch, because each fetched record is added at
        // most once.
        query.setRequestID(record->objectID().uriString());
        batch.addQuery(query);
        // Both flags change while the batch is being built, and the caller saves them in the same
        // store step. The count returned covers just the records that got this far, not the
        // skipped ones.
        record->setValue(u"needsSync", false);
        record->setValue(u"pendingSync", true);
        ++sent;
    }
    return sent;
}

// ---- new events and exceptions ----

void SyncOperationGoogleCalendar::sendNewEventsToGoogle()
{
    const char *method = "sendNewEventsToGoogle";
    runBatchStep(
        method,
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            auto fetchNew = [&](const QString &type) {
                std::optional<KMFetchRequest> request =
                    Requests::syncInfoFetchRequestForNewObjectsOfTypeAccount(type, account);
                // Having no request to run is treated like finding no records, so the step moves
                // on to the next kind or ends.
                if (!request)
                    return ObjectList();
                // For prepared records syncToken holds the calendar id, so this sort groups them
                // by calendar. Unsorted, the walk would stop at nearly every change of calendar
                // and send tiny batches.
                request->sortDescriptors = {km::ostore::SortDescriptor{QStringLiteral("syncToken"), true}};
                request->fetchLimit = kEventBatchSize;
                return store->objectsForFetchRequest(*request);
            };
            ObjectList records;
            // The flag outlives a single pass: while it is false the step works through new
            // events, and once true it fetches exceptions alone.
            if (!m_fetchNewLocalExceptions) {
                records = fetchNew(QStringLiteral("KMCalEvent"));
                KM_LOG_INFO(calendarLogPrefix(method) +
                            QStringLiteral("New Events fetched: %1").arg(records.size()));
                if (records.isEmpty())
                    m_fetchNewLocalExceptions = true;
            }
            // Also reached in the pass that has just found no new events, so no empty round trip
            // is spent on switching to exceptions.
            if (m_fetchNewLocalExceptions && records.isEmpty()) {
                records = fetchNew(QStringLiteral("KMCalEventException"));
                KM_LOG_INFO(calendarLogPrefix(method) +
                            QStringLiteral("New Exceptions fetched: %1").arg(records.size()));
                if (records.isEmpty()) {
                    setRepeatSyncStep(false);
                    return;
                }
            }
            const int sent = batchEventsForOneCalendar(records, true, store, batch);
            // A kind is finished when the fetch came back short and every record in it was sent.
            // If 10 events are fetched and 10 sent, the next pass turns to exceptions. If 7 of the
            // 10 were sent, the rest were skipped or belong to another calendar, so the same kind
            // is fetched again.
            if (records.size() < kEventBatchSize && sent == records.size()) {
                if (!m_fetchNewLocalExceptions)
                    m_fetchNewLocalExceptions = true;
                else
                    setRepeatSyncStep(false);
            }
            // Needed even when nothing was sent, since skipped records have had needsSync cleared
            // and that change has to be stored.
            saveChanges(store, method);
        },
        sendNewEventsCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendNewEventsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendNewEventsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Add New Event Failed")); },
        [](auto &op, const BatchPart &part, const QJsonObject &returned) {
            ManagedObject *record = part.record;
            // The uid joins the calendar id and the event id. The update step later splits it
            // again to fill both path parameters of the patch request.
            record->setValue(
                u"uid", op.eventUIDForCalendarIDEventID(op.m_calendarIdForEvents,
                                                        returned.value(QLatin1StringView("id")).toString()));
            storeReturned(record, returned);
            if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record))
                info->setXProperty(QVariant(), kClientEventIDKey);
        },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            ManagedObject *record = part.record;
            record->setValue(u"pendingSync", false);
            const QString clientID = clientEventID(record);
            // A conflict counts as success just for a record that carries a client id. An
            // exception has none, so a 409 for it goes on to the failure report below.
            if (failure.code == 409 && !clientID.isEmpty()) {
                // An earlier insert under this id reached Google and its answer was lost:
                // linked without a token, so the next fetch brings Google's copy.
                KM_LOG_INFO(
                    calendarLogPrefix(part.method) +
                    QStringLiteral("Event '%1' is already on Google (id %2)").arg(titleOf(record), clientID));
                record->setValue(u"uid", op.eventUIDForCalendarIDEventID(op.m_calendarIdForEvents, clientID));
                // The field still holds the calendar id from the prepare step, which must not be
                // taken for an etag.
                record->setValue(u"syncToken", QVariant());
                if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record))
                    info->setXProperty(QVariant(), kClientEventIDKey);
                return;
            }
            reportFailedEvent(op, part, failure.message,
                              KMLocalizedString(QStringLiteral("Add New Event Failed Error")),
                              QStringLiteral("Error adding new Event (%1): %2"));
        });
}

// ---- changed events and exceptions ----

void SyncOperationGoogleCalendar::sendUpdatedEventsToGoogle()
{
    const char *method = "sendUpdatedEventsToGoogle";
    runBatchStep(
        method,
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            auto fetchChanged = [&](const QString &type, int limit) {
                KMFetchRequest request =
                    Requests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(type, account);
                // The uid carries the calendar id. Order matters because the batch ends at the
                // first record of another calendar.
                request.sortDescriptors = {km::ostore::SortDescriptor{QStringLiteral("uid"), true}};
                request.fetchLimit = limit;
                return store->objectsForFetchRequest(request);
            };
            ObjectList records = fetchChanged(QStringLiteral("KMCalEvent"), kEventBatchSize);
            KM_LOG_INFO(calendarLogPrefix(method) +
                        QStringLiteral("Updated Events fetched: %1").arg(records.size()));
            // Events and exceptions may share a batch here, so exceptions fill the places that are
            // left: 18 events leave a limit of 7. A full fetch of 25 events skips this, so the
            // limit passed is at least 1.
            if (records.size() < kEventBatchSize) {
                const ObjectList exceptions = fetchChanged(QStringLiteral("KMCalEventException"),
                                                           kEventBatchSize - int(records.size()));
                KM_LOG_INFO(calendarLogPrefix(method) +
                            QStringLiteral("Updated Exceptions fetched: %1").arg(exceptions.size()));
                records += exceptions;
            }
            if (records.isEmpty()) {
                setRepeatSyncStep(false);
                return;
            }
            const int sent = batchEventsForOneCalendar(records, false, store, batch);
            // The step ends when the last records fitted into one batch: 18 events and 4
            // exceptions, all 22 sent. A full batch of 25, a skipped record or a second calendar
            // leads to one more pass.
            if (sent == records.size() && records.size() < kEventBatchSize)
                setRepeatSyncStep(false);
            saveChanges(store, method);
        },
        sendUpdatedEventsCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::sendUpdatedEventsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendUpdatedEventsCompletionBlock", FailedRequest::LogCalledAndError,
        [] { return KMLocalizedString(QStringLiteral("Event Update Failed")); },
        [](auto &, const BatchPart &part, const QJsonObject &returned) {
            // The record keeps its uid, as a patch changes neither the calendar nor the event id;
            // the new etag and sequence are all that is stored.
            storeReturned(part.record, returned);
        },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            part.record->setValue(u"pendingSync", false);
            reportFailedEvent(op, part, failure.message,
                              KMLocalizedString(QStringLiteral("Event Update Failed Error")),
                              QStringLiteral("Error updating Event (%1): %2"));
        });
}
