// The operation itself: set-up, step lists, entry points, uids, the exception cache, the aged-event
// clean-up.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/ApplicationSyncController.h"
#include "sync/SyncDate.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleCalendarHousekeeping.h"

#include <QDateTime>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using Requests = KMCalCalendarStoreFetchRequests;

namespace
{

// Creates and queues calendar operations and lays down, for each operation type, the ordered list
// of steps they go through. The steps work through shared members: m_calendarListDict and the
// server date states are read by later steps, so the order in defineSyncSteps matters. Events are
// known by one uid joined from calendar id and event id, and the helpers here build it and take it
// apart. The clean-up step works in passes, repeating while its repeat flag stays set, and reports
// its end through syncStepDidComplete.
const char kLogName[] = "SyncOperationGoogleCalendar";

QString operationLogPrefix(const char *method)
{
    // Both values go into one arg() call, so a percent sign in the first is not taken for a
    // placeholder by the second. For "deleteOldEvents" the prefix reads
    // "[SyncOperationGoogleCalendar deleteOldEvents]  ".
    return QStringLiteral("[%1 %2]  ").arg(QLatin1String(kLogName), QLatin1String(method));
}

} // namespace

// ---- registration and entry points ----

void SyncOperationGoogleCalendar::registerServices()
{
    SyncOperation::registerOperationClass<SyncOperationGoogleCalendar>(kAccountEntity);
}

std::shared_ptr<SyncOperationGoogleCalendar>
SyncOperationGoogleCalendar::fetchCalendarsForAccountCompletionBlock(KMSyncAccount *account,
                                                                     CompletionBlock block)
{
    // The factory returns the base type. If it gives nothing, or an operation of another class,
    // the cast yields null, nothing is queued and the caller gets null.
    auto op = std::dynamic_pointer_cast<SyncOperationGoogleCalendar>(
        createSyncOperationWithAccountOperationTypeCompletionBlock(account, kFetchCalendars,
                                                                   std::move(block)));
    if (op)
        km::sync::syncOperationQueue().addOperation(op);
    return op;
}

// Refreshes one calendar through the first of its sync records that belongs to an account of
// kAccountEntity; records of other accounts are passed over. A null result means that nothing was
// queued.
std::shared_ptr<SyncOperationGoogleCalendar>
SyncOperationGoogleCalendar::refreshCalendarCompletionBlock(ManagedObject *calendar, CompletionBlock block)
{
    if (calendar) {
        for (const km::ostore::ObjectRef<> &record : calendar->toMany(u"syncInfo")) {
            auto *account = dynamic_cast<KMSyncAccount *>(record->toOne(u"account"));
            if (!account || !account->isKindOfEntity(kAccountEntity))
                continue;
            // The block can be moved inside the loop because both ways on from here return: no
            // second record ever meets the emptied block.
            auto op = std::dynamic_pointer_cast<SyncOperationGoogleCalendar>(
                createSyncOperationWithAccountOperationTypeCompletionBlock(account, kRefreshCalendar,
                                                                           std::move(block)));
            if (!op)
                return nullptr;
            const QString uid = record->value(u"uid").toString();
            op->setCalendarIdForFetch(uid);
            // The map is read, changed and written back whole, so the other entries keep their
            // dates while this uid goes back to distantPast. It has to happen before addOperation,
            // after which the queue may start the operation.
            QVariantMap states = op->serverDateStates();
            states.insert(uid, QVariant::fromValue(km::Date::distantPast()));
            op->setServerDateStates(states);
            km::sync::syncOperationQueue().addOperation(op);
            return op;
        }
    }
    // Reached for a null calendar and for one without a fitting account. The completion block is
    // not called on this path, so callers have to look at the null result.
    KM_LOG_ERROR(
        QStringLiteral("[SyncOperationGoogleCalendar refreshSingleCalendar:]  Unable to find the appropriate "
                       "syncInfo record and/or sync account for Calendar: %1")
            .arg(calendar ? calendar->value(u"title").toString() + QLatin1Char(' ') +
                                calendar->objectID().uriString()
                          : QStringLiteral("(null)")));
    return nullptr;
}

// ---- set-up ----

SyncOperationGoogleCalendar::SyncOperationGoogleCalendar() : GoogleSyncOperation(calendarSettings())
{
    // Stored messages of these codes go after the next successful sync: time-outs, no sign-in, and
    // the network's host-not-found, offline and call-active codes.
    for (qint64 code : {700, 701, -1003, -1009, -1019, -32099, -3})
        addSyncErrorToClearOnSuccessfulSync(code);
}

SyncOperationGoogleCalendar::~SyncOperationGoogleCalendar() = default;

// Takes from the account what the steps need later: the oldest date to keep and the organizer's
// name and address. Without an account m_syncMinDate is not set here, and deleteOldEvents skips
// its work when there is none.
void SyncOperationGoogleCalendar::setAccountSpecificDataForAccountOnSyncAccountDictionary(
    KMSyncAccount *account, QVariantMap &dictionary)
{
    if (account) {
        m_syncMinDate = SyncDate(account).syncMinDate();
        KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(account->context());
        if (std::shared_ptr<ApplicationSyncController> controller =
                ApplicationSyncController::sharedSyncController()) {
            m_kmOwnerEmail = controller->organizerEmailUsingStore(store);
            m_kmOwnerName = controller->organizerName();
        }
    }
    // Guarantees that the key holds a map afterwards: a missing or null value becomes an empty
    // one, an existing map is kept.
    const QVariant states = dictionary.value(kServerDateStatesKey);
    dictionary.insert(kServerDateStatesKey,
                      states.isValid() && !states.isNull() ? states.toMap() : QVariantMap());
}

// Completion blocks get a weak pointer, so that a waiting request does not keep the operation
// alive. shared_from_this needs an owning shared_ptr, so this cannot be called from the
// constructor.
std::weak_ptr<SyncOperationGoogleCalendar> SyncOperationGoogleCalendar::weakSelf()
{
    return std::static_pointer_cast<SyncOperationGoogleCalendar>(
        std::static_pointer_cast<SyncOperation>(shared_from_this()));
}

// Builds the step list of each operation type. Steps that talk to the same data depend on their
// order: calendars go before events, and in a full sync Google's events are fetched before local
// ones are sent.
SyncOperation::SyncSteps SyncOperationGoogleCalendar::defineSyncSteps()
{
    using S = SyncOperationGoogleCalendar;
    auto step = [this](const char *name, void (S::*method)()) {
        return makeStep(QString::fromLatin1(name), method);
    };
    const SyncStep reset =
        makeStep(QStringLiteral("resetPendingObjects"), &SyncOperation::resetPendingObjects);
    const SyncStep authenticate =
        makeStep(QStringLiteral("authenticate"), &GoogleSyncOperation::authenticate);
    const SyncStep list = step("fetchCalendarListFromGoogle", &S::fetchCalendarListFromGoogle);
    const SyncStep locals = step("updateLocalCalendars", &S::updateLocalCalendars);
    const SyncStep newCalendars = step("sendNewCalendarsToGoogle", &S::sendNewCalendarsToGoogle);
    const SyncStep updatedCalendars = step("sendUpdatedCalendarsToGoogle", &S::sendUpdatedCalendarsToGoogle);
    const SyncStep refresh =
        step("deleteLocalEventsForCalendarRefresh", &S::deleteLocalEventsForCalendarRefresh);
    const SyncStep fetchEvents = step("fetchEventsFromGoogle", &S::fetchEventsFromGoogle);
    const QList<SyncStep> sends = {step("prepareNewEventsToSendToGoogle", &S::prepareNewEventsToSendToGoogle),
                                   step("sendNewEventsToGoogle", &S::sendNewEventsToGoogle),
                                   step("sendUpdatedEventsToGoogle", &S::sendUpdatedEventsToGoogle),
                                   step("sendDeletedEventsToGoogle", &S::sendDeletedEventsToGoogle),
                                   step("sendDeletedExceptionsToGoogle", &S::sendDeletedExceptionsToGoogle)};
    SyncSteps steps;
    // The list is fetched twice on purpose. The first fetch fills m_calendarListDict, whose etags
    // sendUpdatedCalendarsToGoogle compares with the stored tokens; the second brings in what that
    // step has just changed, before updateLocalCalendars uses it.
    steps.insert(kFullTwoWay, QList<SyncStep>{reset, authenticate, newCalendars, list, updatedCalendars, list,
                                              locals, refresh, fetchEvents} +
                                  sends +
                                  QList<SyncStep>{step("deleteOldEvents", &S::deleteOldEvents),
                                                  step("fullSyncCompletion", &S::fullSyncCompletion)});
    // No list is fetched before the changed calendars here, which works because the etag
    // comparison is made in the two-way type only.
    steps.insert(kUploadOnly,
                 QList<SyncStep>{reset, authenticate, newCalendars, updatedCalendars, list, locals} + sends);
    steps.insert(kFetchCalendars, {authenticate, list, locals});
    // Local events are removed before the fetch, so the fetched ones take their place. Moving
    // fetchEvents ahead of refresh would delete what had just come in.
    steps.insert(kRefreshCalendar,
                 {authenticate, step("fetchSingleCalendarFromGoogle", &S::fetchSingleCalendarFromGoogle),
                  refresh, fetchEvents});
    return steps;
}

// ---- state ----

QVariantMap SyncOperationGoogleCalendar::serverDateStates() const
{
    return SyncOperation::syncAccountValue(kServerDateStatesKey).toMap();
}

// Replaces the whole map. To change one entry, read serverDateStates(), insert into the copy and
// pass it back, or the other entries are lost.
void SyncOperationGoogleCalendar::setServerDateStates(const QVariantMap &states)
{
    setSyncAccountValue(kServerDateStatesKey, states);
}

ManagedObject *SyncOperationGoogleCalendar::syncAccountInStore(KMCalCalendarStore *store)
{
    return syncAccountWithStore(store);
}

// ---- uids ----

QString SyncOperationGoogleCalendar::eventUIDForCalendarIDEventID(const QString &calendarID,
                                                                  const QString &eventID) const
{
    // Calendar "cal1" and event "ev9" give "cal1/ev9". The two functions below split at the first
    // slash, so a calendar id must not contain one.
    return calendarID + QLatin1Char('/') + eventID;
}

QString SyncOperationGoogleCalendar::calendarIDFromEventUID(const QString &uid)
{
    const qsizetype slash = uid.indexOf(QLatin1Char('/'));
    // A slash at position 0 means an empty calendar id, so "/ev9" and "ev9" both give an empty
    // string.
    return slash <= 0 ? QString() : uid.left(slash);
}

QString SyncOperationGoogleCalendar::eventIDFromEventUID(const QString &uid) const
{
    const qsizetype slash = uid.indexOf(QLatin1Char('/'));
    // Everything after the first slash belongs to the event id: "cal1/ev9" gives "ev9", while
    // "cal1/" and a uid without a slash give an empty string.
    return slash < 0 ? QString() : uid.mid(slash + 1);
}

// ---- exceptions that came before their repeating event ----

void SyncOperationGoogleCalendar::cacheExceptionForCalendar(const QJsonObject &event,
                                                            const QJsonObject &calendar)
{
    // Only an exception names a recurringEventId; an event without one is left out of the cache.
    const QString root = event.value(QLatin1StringView("recurringEventId")).toString();
    if (root.isEmpty())
        return;
    // The key has the form of the repeating event's own uid, so that event can find its exceptions
    // when it arrives: "r7" in calendar "cal1" is kept under "cal1/r7". Several exceptions of one
    // series collect in the same list.
    m_exceptionCache[eventUIDForCalendarIDEventID(calendar.value(QLatin1StringView("id")).toString(), root)]
        .append(event);
}

// ---- aged events ----

void SyncOperationGoogleCalendar::deleteOldEvents()
{
    KM_LOG_INFO(operationLogPrefix("deleteOldEvents") + QStringLiteral("Called"));
    if (!m_syncMinDate) {
        KM_LOG_INFO(operationLogPrefix("deleteOldEvents") +
                    QStringLiteral("Skipping cleanup of aged local Events, there's no syncMinDate"));
        syncStepDidComplete();
        return;
    }
    // The clean-up runs when no date is stored, or when it is null or distantPast. Any other date
    // skips it.
    const QVariant last = serverDateStates().value(kAgedEventsLastCleanupDateKey);
    if (last.isValid() && !last.isNull() && !last.value<km::Date>().isDistantPast()) {
        KM_LOG_INFO(operationLogPrefix("deleteOldEvents") +
                    QStringLiteral("Skipping cleanup of aged local Events, it's already run once today"));
        syncStepDidComplete();
        return;
    }
    // Assume another pass until this one shows that it was the last; both branches below can take
    // it back.
    setRepeatSyncStep(true);
    performBlockAndWait([this](KMCalCalendarStore *store) {
        ObjectList calendars;
        // Only calendars in Google's list that also exist locally count, so aged events of other
        // accounts' calendars are not touched by this step.
        for (auto it = m_calendarListDict.constBegin(); it != m_calendarListDict.constEnd(); ++it)
            if (ManagedObject *calendar =
                    sourceObjectForUIDClassTypeStore(it.key(), QStringLiteral("KMCalCalendar"), store))
                calendars.append(km::ostore::ObjectRef<>(calendar));
        std::optional<KMFetchRequest> request =
            Requests::fetchRequestForAllObjectsOfType(QStringLiteral("KMCalEvent"));
        ObjectList events;
        if (request && !calendars.isEmpty()) {
            request->fetchLimit = kAgedEventsPerPass;
            // A repeating event is aged only if its rule has ended by the minimum date too. The
            // end of its first occurrence alone would remove series that still go on.
            request->predicate = Requests::parse(
                u"endDateInternal <= %@ AND (recurrenceRule == nil OR "
                u"recurrenceRule.endDate <= %@) AND calendar IN (%@)",
                {Requests::date(m_syncMinDate), Requests::date(m_syncMinDate), Requests::objects(calendars)});
            events = store->objectsForFetchRequest(*request);
        }
        KM_LOG_INFO(operationLogPrefix("deleteOldEvents") +
                    QStringLiteral("Aged local Events to delete: %1").arg(events.size()));
        if (KMSyncAccount *account = syncAccountWithStore(store)) {
            // The sync records go first, while the events still exist to lead to them. Neither
            // call is to leave deleted-item records behind, because the deletion steps would send
            // those to Google and remove the events there as well.
            account->removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(events, false);
            km::google::deleteObjectsLeavingNoDeletedItems(store, events);
            // A pass that is not full was the last one. If the final events fill a pass exactly,
            // one more pass finds none and ends here.
            if (events.size() < kAgedEventsPerPass) {
                setRepeatSyncStep(false);
                QVariantMap states = serverDateStates();
                // Stamped only after the last pass. An earlier date would make the check at the
                // top skip the passes still to come.
                states.insert(kAgedEventsLastCleanupDateKey, QVariant::fromValue(km::Date::now()));
                setServerDateStates(states);
                // The states go both to the operation's own values and to the account object,
                // which saveChanges below then writes to the store.
                account->setValue(kServerDateStatesKey, states);
            }
        } else {
            // Without an account nothing is deleted, and repeating would not change that.
            setRepeatSyncStep(false);
        }
        saveChanges(store, "deleteOldEvents");
    });
    syncStepDidComplete();
}
