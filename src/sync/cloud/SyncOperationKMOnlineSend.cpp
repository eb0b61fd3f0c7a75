// The send step: walks the collection slots in their fixed order and posts each slot's changed
// records, 25 a request, marking them pending until the service answers.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QJsonDocument>
#include <QUrl>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

const QString kSendTitle = QStringLiteral("Failed Sending Data");

struct SendSlot {
    quint32 slot;
    const char *collection;
    const char *word;
    QStringList classes;
    bool critical;
    // The record's outgoing block; null for records this build does not write yet.
    KMOnlineObjectTransformer::OutgoingBlock (KMOnlineObjectTransformer::*block)() const;
};

const QList<SendSlot> &sendSlots()
{
    using T = KMOnlineObjectTransformer;
    static const QList<SendSlot> table = {
        {2, "calendars", "Calendar", {"KMCalCalendar", "KMInternalCalendar"}, true, &T::transformOutgoingCalendar},
        {4, "contexts", "Context", {"KMContext"}, false, &T::transformOutgoingContext},
        {8, "tags", "Tag", {"KMTag"}, false, &T::transformOutgoingTag},
        {10, "folders", "Folder", {"KMProject"}, false, &T::transformOutgoingProject},
        {12, "smartGroups", "SmartGroup", {"KMSmartGroup"}, false, &T::transformOutgoingSmartGroup},
        {14, "tasks", "Task", {"KMCalTask"}, true, &T::transformOutgoingTask},
        {16, "events", "Event", {"KMCalEvent"}, true, &T::transformOutgoingEvent},
        {18, "notes", "Note", {"KMCalNote"}, false, &T::transformOutgoingNote},
        {20, "voiceNotes", "VoiceNote", {"KMCalNote"}, false, &T::transformOutgoingNote},
        {22, "kmTemplates", "KMTemplate", {"KMTemplate"}, true, &T::transformOutgoingKMTemplate},
        {24, "taskTemplates", "TaskTemplate", {"KMCalTaskTemplate"}, true, &T::transformOutgoingTaskTemplate},
        {26, "eventTemplates", "EventTemplate", {"KMCalEventTemplate"}, true, &T::transformOutgoingEventTemplate},
        {28, "exceptions", "Exception", {"KMCalEventException"}, true, &T::transformOutgoingException},
        {30, "alarms", "Alarm", {"KMCalAlarm"}, false, &T::transformOutgoingAlarm},
        {32, "attendees", "Attendee", {"KMCalAttendee", "KMCalOrganizer"}, false, &T::transformOutgoingAttendee},
        {34, "delegates", "Delegate", {"KMCalDelegatedPerson"}, false, &T::transformOutgoingDelegate},
        {36, "locations", "Location", {"KMLocation", "KMLocationBookmark"}, false, &T::transformOutgoingLocation},
    };
    return table;
}

const SendSlot *sendSlot(quint32 slot)
{
    for (const SendSlot &s : sendSlots())
        if (s.slot == slot)
            return &s;
    return nullptr;
}

} // namespace

QString SyncOperationKMOnline::sessionID() const
{
    return KMOnlineObjectTransformer::jsonToStringWithDefault(sessionStartResponse().value(u"sessionID"), QString())
        .value_or(QString());
}

void SyncOperationKMOnline::storeLastSeenUsingStore(const QJsonValue &reply, const QString &key,
                                                    KMCalCalendarStore *store)
{
    const QJsonValue seen = reply.toObject().value(u"lastSeen");
    if (!seen.isString() || seen.toString().isEmpty())
        return;
    const std::optional<km::Date> date =
        KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(seen, std::nullopt, std::nullopt);
    if (!date)
        return;
    QVariantMap states = serverDateStates();
    states.insert(key, QVariant::fromValue(*date));
    setServerDateStates(states);
    if (KMSyncAccount *account = syncAccountWithStore(store))
        account->setValue(kServerDateStatesKey, states);
}

void SyncOperationKMOnline::determineObjectsToSendUsingStore(KMCalCalendarStore *store)
{
    if (m_isMoreObjectsOfThisTypeToSend)
        return;
    while (++m_objectTypeIndicatorForSend <= kFetchSlotCount) {
        m_prefetchedObjectsToSend = nullptr;
        m_transformBlockForSend = nullptr;
        m_isCriticalObjectTypeForSend = false;
        const SendSlot *slot = sendSlot(m_objectTypeIndicatorForSend);
        if (!slot)
            continue;
        if (!slot->block) {
            KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline determineObjectsToSend]  %1 records are not part of "
                                       "this build yet, skipping")
                            .arg(QLatin1String(slot->collection)));
            continue;
        }
        m_objectTypeForSend = QString::fromLatin1(slot->collection);
        m_objectClassesForSend = slot->classes;
        m_lastModDateKeyForSend = QStringLiteral("last%1Edit").arg(QLatin1String(slot->word));
        m_isCriticalObjectTypeForSend = slot->critical;
        if (slot->slot == 18)
            prefetchNotesUsingStore(store);
        else if (slot->slot == 20)
            prefetchVoiceNotes();
        m_transformBlockForSend = (transformer()->*slot->block)();
        return;
    }
    m_objectTypeIndicatorForSend = kFetchSlotCount + 1;
}

void SyncOperationKMOnline::prefetchNotesUsingStore(KMCalCalendarStore *store)
{
    m_notesToSend = QStringList();
    m_voiceNotesToSend = QStringList();
    KMSyncAccount *account = syncAccountWithStore(store);
    if (account) {
        const KMFetchRequest request =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(QStringLiteral("KMCalNote"),
                                                                                               account);
        for (const ObjectRef<> &record : store->objectsForFetchRequest(request)) {
            const ManagedObject *note = record->toOne(u"sourceObject");
            (note && note->value(u"isVoiceNote").toBool() ? *m_voiceNotesToSend : *m_notesToSend)
                << record->objectID().uriString();
        }
    }
    conditionalLog([&] { return QStringLiteral("Total Notes to send: %1").arg(m_notesToSend->size()); });
    conditionalLog([&] { return QStringLiteral("Total Voice Notes to send: %1").arg(m_voiceNotesToSend->size()); });
    m_prefetchedObjectsToSend = &m_notesToSend;
}

void SyncOperationKMOnline::prefetchVoiceNotes()
{
    if (!m_voiceNotesToSend)
        m_voiceNotesToSend = QStringList();
    m_prefetchedObjectsToSend = &m_voiceNotesToSend;
}

ObjectList SyncOperationKMOnline::getPrefetchedObjectsToSendUsingStore(int count, KMCalCalendarStore *store)
{
    ObjectList out;
    if (!m_prefetchedObjectsToSend || !*m_prefetchedObjectsToSend)
        return out;
    QStringList &list = **m_prefetchedObjectsToSend;
    while (!list.isEmpty() && out.size() < count) {
        if (ManagedObject *record = objectForURI(store, list.takeFirst()))
            out.append(ObjectRef<>(record));
    }
    return out;
}

void SyncOperationKMOnline::sendObjectsToKMO()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendObjectsToKMO]  Starting"));
    setRepeatSyncStep(true);
    QJsonArray outgoing;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: sending objects"));
        KMSyncAccount *account = syncAccountWithStore(store);
        ObjectList batch;
        while (batch.isEmpty()) {
            determineObjectsToSendUsingStore(store);
            if (m_objectTypeIndicatorForSend > kFetchSlotCount || !account) {
                KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendObjectsToKMO]  No more data to send"));
                setRepeatSyncStep(false);
                return;
            }
            if (m_prefetchedObjectsToSend) {
                batch = getPrefetchedObjectsToSendUsingStore(kSendBatchSize, store);
            } else if (std::optional<KMFetchRequest> request =
                           KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypesAccount(
                               m_objectClassesForSend, account)) {
                // Records kept back for their length are passed over.
                request->fetchLimit = kSendBatchSize + int(m_refusedForLength.size());
                for (const ObjectRef<> &record : store->objectsForFetchRequest(*request))
                    if (batch.size() < kSendBatchSize && !m_refusedForLength.contains(record->objectID().uriString()))
                        batch.append(record);
            }
            if (!batch.isEmpty() && km::log::topicEnabled(km::log::Sync)) {
                conditionalLog([&] {
                    return QStringLiteral("New/Updated %1 to send: %2").arg(m_objectTypeForSend).arg(batch.size());
                });
                updateSyncObjectCountForKeyByAmount(QStringLiteral("Sent %1").arg(m_objectTypeForSend), batch.size());
            }
            m_isMoreObjectsOfThisTypeToSend = batch.size() == kSendBatchSize;
        }
        m_objectsPendingSend.clear();
        for (const ObjectRef<> &record : batch) {
            const QJsonObject out = m_transformBlockForSend
                                        ? m_transformBlockForSend(record->toOne(u"sourceObject"), account, store)
                                        : QJsonObject();
            if (out.isEmpty()) {
                record->setValue(u"needsSync", false);
                continue;
            }
            const QJsonValue title = out.value(u"title");
            const QJsonValue url = out.value(u"url");
            const bool longTitle = title.isString() && title.toString().size() >= kMaximumTitleLength;
            if (longTitle || (url.isString() && url.toString().size() >= kMaximumURLLength)) {
                setDidNotSyncAllItems(true);
                const QString compact = QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
                QString text;
                if (longTitle) {
                    KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline sendObjectsToKMO]  Object's title was over %1 "
                                               "characters: %2")
                                    .arg(kMaximumTitleLength)
                                    .arg(compact));
                    text = KMLocalizedString(QStringLiteral("KMOTooLongTitle")).arg(kMaximumTitleLength);
                } else {
                    KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline sendObjectsToKMO]  Object's url was over 500 "
                                               "characters: %1")
                                    .arg(compact));
                    text = KMLocalizedString(QStringLiteral("KMOTooLongURL"));
                }
                const QString alertTitle = title.toString();
                const qint64 style = alertPresentationStyle();
                km::MainQueue::async([weak = weakSelf(), alertTitle, text, style] {
                    if (auto op = weak.lock())
                        op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
                            alertTitle, text, kErrorDomain, 0, false, quint64(style), nullptr);
                });
                record->setValue(u"needsSync", true);
                m_refusedForLength.insert(record->objectID().uriString());
                continue;
            }
            outgoing.append(out);
            record->setValue(u"pendingSync", true);
            m_objectsPendingSend << record->objectID().uriString();
            record->setValue(u"needsSync", false);
        }
        saveChanges(store, "sendObjectsToKMO");
    });
    if (outgoing.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    const QString body =
        QString::fromUtf8(QJsonDocument(QJsonObject{{m_objectTypeForSend, outgoing}}).toJson(QJsonDocument::Compact));
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("%1?sessionID=%2").arg(m_objectTypeForSend, sessionID()), QStringLiteral("POST"), body,
        completionRunningStep(&SyncOperationKMOnline::sendObjectsToKMOCompletionBlock));
}

void SyncOperationKMOnline::sendObjectsToKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                                            const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendObjectsToKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        terminalTransportAlert(kSendTitle, error, PresentationNone);
        syncStepDidComplete();
        return;
    }
    if (handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kSendTitle), m_isCriticalObjectTypeForSend)) {
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: sending objects complete"));
        for (const QString &uri : std::as_const(m_objectsPendingSend))
            if (ManagedObject *record = objectForURI(store, uri))
                record->setValue(u"pendingSync", false);
        if (syncOperationType() == kFullTwoWay)
            storeLastSeenUsingStore(reply, m_lastModDateKeyForSend, store);
        saveChanges(store, "sendObjectsToKMOCompletionBlock");
    });
    syncStepDidComplete();
}
