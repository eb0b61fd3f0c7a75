// Google's events in: calendars due for a refresh emptied locally (one a run), then events.list
// page by page for one calendar after the other (the last entry of calendarsForEventFetch), each
// page taken in and saved in one store block, the calendar's date stored after its last page.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "platform/web/URLErrorMapping.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleSyncLog.h"

#include <chrono>

namespace
{

// Measured on the steady clock, so a change of the system time during a sync cannot make a
// duration negative or too long.
double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The stored date of a calendar; none for the distant past or no entry.
std::optional<km::Date> storedDate(const QVariantMap &states, const QString &id)
{
    const QVariant v = states.value(id);
    if (!v.isValid() || !v.canConvert<km::Date>())
        return std::nullopt;
    const km::Date d = v.value<km::Date>();
    // takeInEventPage falls back to the distant past when it has no date, and
    // endCalendarEventFetch may store that. Read as none here, it leads to a listing without
    // updatedMin instead of one from a meaningless start.
    if (d.isDistantPast())
        return std::nullopt;
    return d;
}

} // namespace

// One set of totals for the whole process, shared by the operations that run in it. Callers add to
// the returned reference; nothing here sets it back to zero.
SyncOperationGoogleCalendar::EventPageTimes &SyncOperationGoogleCalendar::eventPageTimes()
{
    static EventPageTimes times;
    return times;
}

// ---- the records of a page ----

void SyncOperationGoogleCalendar::loadPageRecords(const QJsonArray &items, const QString &calendarID,
                                                  KMCalCalendarStore *store)
{
    // Cleared before the early return, so a page without account or items cannot be answered from
    // the records of the page before it.
    m_pageRecords.clear();
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account || items.isEmpty())
        return;
    // The uids are built by the same function that names events elsewhere in this step, so the
    // keys of m_pageRecords match what syncInfoObjectForUID is asked for.
    QVariantList uids;
    for (const QJsonValue &value : items)
        uids << eventUIDForCalendarIDEventID(calendarID, jsonText(value.toObject(), "id"));
    km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
    request.includesSubentities = true;
    // linkLostInserts has just given uids to some records and nothing is saved yet. Those pending
    // changes have to count here, or the linked records would be missing from the map.
    request.includesPendingChanges = true;
    // What the transformer and the page's save read of each local event (its rule's events when
    // the rule is replaced), loaded for the page at once.
    request.relationshipKeyPathsForPrefetching = {
        QStringLiteral("sourceObject.locations"), QStringLiteral("sourceObject.alarms"),
        QStringLiteral("sourceObject.recurrenceRule.events"), QStringLiteral("sourceObject.attendees"),
        QStringLiteral("sourceObject.notesInfo"), QStringLiteral("sourceObject.syncInfo"),
        QStringLiteral("sourceObject.occurrences"), QStringLiteral("sourceObject.notifications")};
    // By uid alone, the account tested here: with the account in the query SQLite walks the
    // account's index (every record of it) instead of the uid index.
    request.predicate = KMCalCalendarStoreFetchRequests::parse(u"uid IN %@", {QVariant(uids)});
    // Accounts are compared by object ID. More than one record can share a uid, for instance with
    // different object types, so each uid maps to a list.
    for (const ObjectRef<> &record : store->objectsForFetchRequest(request))
        if (km::ostore::ManagedObject *owner = record->toOne(u"account"); owner && owner->objectID() == account->objectID())
            m_pageRecords[record->value(u"uid").toString()].append(record);
}

// Replaces the host's lookup while a page is taken in: the records loaded for the page answer
// first, and the inherited lookup is the fallback. An empty classType accepts a record of any
// type. Outside a page m_pageRecords is empty, so the call goes straight to the store.
km::ostore::ManagedObject *SyncOperationGoogleCalendar::syncInfoObjectForUID(const QString &uid,
                                                                             const QString &classType,
                                                                             KMCalCalendarStore *store)
{
    const auto it = m_pageRecords.constFind(uid);
    if (it != m_pageRecords.constEnd())
        for (qsizetype i = it->size() - 1; i >= 0; --i) {
            // Tested again at each lookup, because the transformer may have deleted a record or
            // changed its uid since the page was loaded. The list is walked from its end, so of
            // several matches the one loaded last wins.
            km::ostore::ManagedObject *record = it->at(i).get();
            if (!record->isDeleted() && record->value(u"uid").toString() == uid &&
                (classType.isEmpty() || record->value(u"objectType").toString() == classType))
                return record;
        }
    // Not there when the page began (made since, or not of this page): the store is asked.
    return GoogleCalendarTransformerHost::syncInfoObjectForUID(uid, classType, store);
}

// Goes through syncInfoObjectForUID, so it profits from the page's records too. The entity is
// asked first because not each kind of sync record need have a sourceObject; such a record gives
// null, as does a uid without record.
km::ostore::ManagedObject *SyncOperationGoogleCalendar::sourceObjectForUID(const QString &uid,
                                                                           const QString &classType,
                                                                           KMCalCalendarStore *store)
{
    km::ostore::ManagedObject *record = syncInfoObjectForUID(uid, classType, store);
    return record && record->entity()->relationship(u"sourceObject") ? record->toOne(u"sourceObject") : nullptr;
}

// ---- inserts whose answer was lost ----

void SyncOperationGoogleCalendar::linkLostInserts(const QJsonArray &items, const QString &calendarID,
                                                  KMCalCalendarStore *store)
{
    // An event sent to Google whose answer got lost still waits here without a uid, but carries
    // the client id it was sent with. When Google lists an event under that id, the two are
    // joined, so that the lookup by uid finds the local event instead of nothing. Has to run
    // before loadPageRecords, which searches by the uid set here.
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account || items.isEmpty())
        return;
    // The optional tells "not read yet" from "read, nothing waiting".
    if (!m_waitingInserts) {
        // Read once a run (every waiting record of the account walks its sync records): only the
        // send steps, which come after the fetch and forget this map, give out client ids.
        std::optional<KMFetchRequest> request =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(QStringLiteral("KMCalEvent"),
                                                                                           account);
        // No request could be made: the map stays unset, so the next page tries again.
        if (!request)
            return;
        // Set before the records are walked, so an empty result counts as read and later pages do
        // not fetch again.
        m_waitingInserts.emplace();
        for (const ObjectRef<> &record : store->objectsForFetchRequest(*request)) {
            // For these waiting records syncToken holds the ID of the calendar they were sent to.
            // The map goes from calendar to client id to object ID: a record with token "work" and
            // client id "k1" is found as map["work"]["k1"]. Records without a client id, or whose
            // token is no string, cannot be matched and are left out.
            const QString clientID = record->value(u"xProperties").toMap().value(kClientEventIDKey).toString();
            const QVariant token = record->value(u"syncToken");
            if (!clientID.isEmpty() && token.typeId() == QMetaType::QString)
                (*m_waitingInserts)[token.toString()].insert(clientID, record->objectID());
        }
    }
    const auto waiting = m_waitingInserts->find(calendarID);
    if (waiting == m_waitingInserts->end() || waiting->isEmpty())
        return;
    for (const QJsonValue &value : items) {
        const QString id = jsonText(value.toObject(), "id");
        const auto found = waiting->constFind(id);
        if (found == waiting->constEnd())
            continue;
        // The object is fetched before the erase, since that ends the iterator. The entry goes
        // whether or not the record passes the test below, so an id listed twice is handled once.
        km::ostore::ManagedObject *record = store->objectWithID(*found);
        waiting->erase(found);
        // Still waiting as it was read (not deleted or answered since).
        const QVariant uid = record ? record->value(u"uid") : QVariant();
        // The map was read on an earlier page perhaps, and holds object IDs, not states. A record
        // that has a uid by now, no longer needs a sync, or belongs to another calendar or client
        // id is left as it is.
        if (!record || record->isDeleted() || (uid.isValid() && !uid.isNull()) ||
            !record->value(u"needsSync").toBool() ||
            record->value(u"syncToken").toString() != calendarID ||
            record->value(u"xProperties").toMap().value(kClientEventIDKey).toString() != id)
            continue;
        // Google's copy is the one that was sent: linked, and taken in as Google's version.
        KM_LOG_INFO(calendarLogPrefix("fetchEventsCompletionBlock") +
                    QStringLiteral("Event %1 linked to its waiting insert").arg(eventUIDForCalendarIDEventID(calendarID, id)));
        // These four values end the waiting state tested above. The syncToken held the calendar's
        // ID while the record waited and is emptied, and both sync flags go down because Google
        // already has the event.
        record->setValue(u"uid", eventUIDForCalendarIDEventID(calendarID, id));
        record->setValue(u"syncToken", QVariant());
        record->setValue(u"needsSync", false);
        record->setValue(u"pendingSync", false);
        // The client id has done its work once the uid is set. setXProperty belongs to
        // KMAbstractSyncInfo, hence the cast.
        if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record))
            info->setXProperty(QVariant(), kClientEventIDKey);
    }
}

// ---- emptying for a refresh ----

void SyncOperationGoogleCalendar::deleteLocalEventsForCalendarRefresh()
{
    KM_LOG_INFO(calendarLogPrefix("deleteLocalEventsForCalendarRefresh") + QStringLiteral("Called"));
    // A list that still has entries comes from the run before, which stopped after emptying one
    // calendar. Setting it up again would start over.
    if (m_calendarsForEventFetch.isEmpty())
        setupCalendarsForEventFetch();
    setRepeatSyncStep(true);
    // Ends the loop after one calendar has really been emptied; calendars passed over cost no run
    // of their own. With A, B, C in the list, C having a stored date and B events but no date,
    // this run drops C, empties and drops B, and leaves A for the next.
    bool emptied = false;
    const QVariantMap states = serverDateStates();
    while (!m_calendarsForEventFetch.isEmpty() && !emptied) {
        const QJsonObject entry = m_calendarsForEventFetch.last();
        const QString id = jsonText(entry, "id");
        // Due means no stored date, and either a subscribed calendar or an operation that
        // refreshes a calendar. The fetch that follows has no date to ask from either, so it lists
        // such a calendar in full.
        if ((isSubscribedCalendar(entry) || syncOperationType() == kRefreshCalendar) && !storedDate(states, id)) {
            performBlockAndWait([&](KMCalCalendarStore *store) {
                auto *calendar = sourceObjectForUIDClassTypeStore(id, QStringLiteral("KMCalCalendar"), store);
                KMSyncAccount *account = syncAccountWithStore(store);
                if (!calendar || !account) {
                    KM_LOG_ERROR(calendarLogPrefix("deleteLocalEventsForCalendarRefresh") +
                                 QStringLiteral("No local Calendar found for UID %1").arg(id));
                    // Leaves the store block, not the loop: the calendar is still taken off the
                    // list below and the next one is tried.
                    return;
                }
                const ObjectList calendars{ObjectRef<>(calendar)};
                // Events and exceptions are both read before anything is deleted, as the
                // exceptions are found through the events of the calendar.
                const ObjectList events = store->objectsForFetchRequest(
                    KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(calendars));
                const ObjectList exceptions = store->objectsForFetchRequest(
                    KMCalCalendarStoreFetchRequests::eventExceptionFetchRequestForEventsInCalendars(calendars));
                KM_LOG_INFO(calendarLogPrefix("deleteLocalEventsForCalendarRefresh") +
                            QStringLiteral("Deleting %1 Events from Calendar '%2' (uid: %3)")
                                .arg(events.size())
                                .arg(jsonText(entry, "summary"), id));
                // Nothing to empty, so emptied stays false and the loop goes on to the next
                // calendar in the same run.
                if (events.isEmpty())
                    return;
                // Google keeps its copies: no deleted-item records, for any account.
                account->removeSyncInfoForObjectsCreateDeleteItems(events, false);
                // The sync records are removed while the objects handed over still exist; the loop
                // below deletes the events.
                account->removeSyncInfoForObjectsCreateDeleteItems(exceptions, false);
                for (const ObjectRef<> &event : events)
                    KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store, event.get());
                saveChanges(store, "deleteLocalEventsForCalendarRefresh");
                // Set after the save, so one run covers one calendar's deletions and their save.
                emptied = true;
            });
        }
        // Dropped in each case, emptied or not; otherwise the loop or the next run would meet the
        // same calendar again.
        m_calendarsForEventFetch.removeLast();
    }
    // With an empty list the step is over. fetchEventsFromGoogle then finds no calendars and sets
    // up its own list.
    if (m_calendarsForEventFetch.isEmpty())
        setRepeatSyncStep(false);
    if (!emptied)
        KM_LOG_INFO(calendarLogPrefix("deleteLocalEventsForCalendarRefresh") +
                    QStringLiteral("No more Calendars found to refresh"));
    syncStepDidComplete();
}

// ---- the request ----

void SyncOperationGoogleCalendar::fetchEventsFromGoogle()
{
    KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    // All three empty means that no listing is under way, so a new cycle starts. Between two pages
    // the calendar is still in the list, and the list must be kept.
    if (m_calendarsForEventFetch.isEmpty() && m_pageToken.isEmpty() && !m_lastEventModDateForCalendar)
        setupCalendarsForEventFetch();
    // Two passes at most: the fill-in-the-gap one, then the normal one.
    for (int pass = 0; pass < 2; ++pass) {
        // Read anew in each pass: the first one may remove kNextSyncMaxDateKey below, and the
        // second then sees a normal fetch and leaves the loop at its end.
        QVariantMap states = serverDateStates();
        const QVariant maxDate = states.value(kNextSyncMaxDateKey);
        const bool fillGap = maxDate.isValid();
        if (fillGap)
            KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") +
                        QStringLiteral("Starting a fill-in-the-gap Event fetch, syncMaxDate = %1")
                            .arg(maxDate.value<km::Date>().toIsoString()));
        // The last entry is looked at, not removed. A calendar whose pages are being fetched stays
        // last until its listing ends, so the next run finds it here again along with m_pageToken.
        while (!m_calendarsForEventFetch.isEmpty()) {
            const QJsonObject entry = m_calendarsForEventFetch.last();
            const QString id = jsonText(entry, "id");
            const QString summary = jsonText(entry, "summary");
            const std::optional<km::Date> stored = storedDate(states, id);
            const bool subscribed = isSubscribedCalendar(entry);
            if (fillGap && subscribed) {
                m_calendarsForEventFetch.removeLast();
                continue;
            }
            // The date is stored after the last page, so a subscribed calendar in the middle of
            // its listing has none yet and is not skipped between pages.
            if (subscribed && stored) {
                KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") +
                            QStringLiteral("Skipping subscribed Calendar '%1', it's already been refreshed today")
                                .arg(summary));
                m_calendarsForEventFetch.removeLast();
                continue;
            }
            // No date is stored for it here, so it stays due and a later sync not started in the
            // background can fetch it.
            if (subscribed && startedInBackground()) {
                KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") +
                            QStringLiteral("Skipping subscribed Calendar '%1', as we are in the background")
                                .arg(summary));
                m_calendarsForEventFetch.removeLast();
                continue;
            }
            if (fillGap && !stored) {
                KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") +
                            QStringLiteral("Skipping fill-in-the-gap Event fetch for Calendar '%1', it has no "
                                           "lastEventModDate, so the normal fetch will get all necessary Events")
                                .arg(summary));
                m_calendarsForEventFetch.removeLast();
                continue;
            }

            KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") +
                        QStringLiteral("Fetching Events for Calendar '%1'").arg(summary));
            // Built before m_pageToken is cleared below, as the query carries the token.
            const GoogleQuery query = eventListQuery(entry, states, m_pageToken);
            // No token means the first page of this calendar. The date is taken before the request
            // goes out: an event changed on Google while the pages travel is then later than it,
            // and a next fetch from this date still finds that change. Later pages keep the date
            // of the first.
            if (m_pageToken.isEmpty()) {
                m_lastEventModDateForCalendar = km::Date::now();
                m_eventPageTokensSeen.clear();
            }
            // The reply sets it again if there is a further page. Should the request fail, no old
            // token is left to continue from.
            m_pageToken.clear();
            // True means the page is answered already or will be by the request under way; sending
            // the query as well would take the page in twice.
            if (!takePrefetchedEventPage(query))
                executeRequestTimeoutCompletionBlock(query, kRequestTimeout, fetchEventsCompletionBlock());
            // No syncStepDidComplete here: fetchEventsCompletionBlock calls it once the reply is
            // handled.
            return;
        }
        // The normal pass has no more calendars. Only a fill-in-the-gap pass whose remaining
        // calendars were all skipped goes on from here to a second pass.
        if (!fillGap)
            break;
        KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") +
                    QStringLiteral("Fill-in-the-gap Event fetching is complete, resetting for normal Event fetch "
                                   "cycle"));
        // Removing the key ends the gap fetch. It is taken out of the operation's states and the
        // account's saved ones, so that a later sync does not fetch the same gap again.
        states.remove(kNextSyncMaxDateKey);
        setServerDateStates(states);
        performBlockAndWait([&](KMCalCalendarStore *store) {
            if (KMSyncAccount *account = syncAccountWithStore(store)) {
                account->setValue(u"serverDateStates", states);
                saveChanges(store, "fetchEventsFromGoogle");
            }
        });
        // The gap pass has used up the list; the normal pass needs all calendars again.
        setupCalendarsForEventFetch();
    }
    KM_LOG_INFO(calendarLogPrefix("fetchEventsFromGoogle") + QStringLiteral("No more Calendars found to fetch Events for"));
    setRepeatSyncStep(false);
    syncStepDidComplete();
}

// Used for the page fetched now and for the one asked for ahead. takePrefetchedEventPage compares
// the finished path and query, so the same calendar, states and token must give the same text; a
// value that changes from call to call, such as the current time, would make each prefetch
// useless.
GoogleQuery SyncOperationGoogleCalendar::eventListQuery(const QJsonObject &entry, const QVariantMap &states,
                                                        const QString &pageToken) const
{
    const QString id = jsonText(entry, "id");
    const QVariant maxDate = states.value(kNextSyncMaxDateKey);
    const bool fillGap = maxDate.isValid();
    const std::optional<km::Date> stored = storedDate(states, id);
    GoogleQuery query(QStringLiteral("calendar.events.list"), "GET", QStringLiteral("calendars/{calendarId}/events"));
    query.setPathParameter(QStringLiteral("calendarId"), id);
    // A normal fetch of a known calendar asks for changes only. The millisecond keeps an event
    // changed at exactly the stored time from coming again: stored 10:00:00.000 asks from
    // 10:00:00.001. Deleted events are asked for as well, since a local copy may have to go. A gap
    // fetch leaves both out, because it wants events of a time range whether changed or not.
    if (!fillGap && stored) {
        query.setQueryDate(QStringLiteral("updatedMin"), stored->addingTimeInterval(0.001));
        query.setQueryBool(QStringLiteral("showDeleted"), true);
    }
    if (m_syncMinDate)
        query.setQueryDate(QStringLiteral("timeMin"), *m_syncMinDate);
    // The gap ends at the date kept under kNextSyncMaxDateKey; a normal fetch has no upper limit.
    if (fillGap)
        query.setQueryDate(QStringLiteral("timeMax"), maxDate.value<km::Date>());
    query.setQueryInteger(QStringLiteral("maxResults"), kEventPageSize);
    if (!pageToken.isEmpty())
        query.setQueryString(QStringLiteral("pageToken"), pageToken);
    query.setFields(kEventFields);
    return query;
}

// ---- the page asked for ahead ----

void SyncOperationGoogleCalendar::prefetchNextEventPage(const QJsonObject &entry, const QVariantMap &states,
                                                        const QString &pageToken)
{
    // Takes the states as they were when the reply came in, the ones the next run will read too,
    // as they do not change before the calendar's last page.
    const GoogleQuery query = eventListQuery(entry, states, pageToken);
    auto page = std::make_shared<PrefetchedEventPage>();
    page->query = query.pathAndQuery({});
    m_prefetchedEventPage = page;
    // The operation alone owns the page, and the callback holds both weakly: a reply that comes
    // after the operation ended or the page was dropped finds nothing and does nothing.
    std::weak_ptr<PrefetchedEventPage> weakPage = page;
    auto weak = weakSelf();
    executeRequestTimeoutCompletionBlock(
        query, kRequestTimeout,
        [weak, weakPage](const km::web::Ticket &ticket, const GoogleResult &result, const km::Error &error) {
            auto op = weak.lock();
            auto page = weakPage.lock();
            // Dropped meanwhile: a different query came next.
            if (!op || !page || op->m_prefetchedEventPage != page)
                return;
            // The step got here first and waits for this page. The completion is moved out and the
            // slot emptied before the call, because the completion may itself ask for a further
            // page and put it in the slot; emptying it afterwards would lose that page.
            if (page->waiting) {
                const RequestCompletion completion = std::move(page->waiting);
                op->m_prefetchedEventPage.reset();
                completion(ticket, result, error);
                return;
            }
            // The reply came before the step wanted it. It is kept as it is, an error included, so
            // a failure is reported when the page's turn comes and not while the page before it is
            // being taken in.
            page->replied = true;
            page->ticket = ticket;
            page->result = result;
            page->error = error;
        });
}

// Gives true if the page asked for ahead is the one wanted now, whether its reply is here or still
// to come. False means that the caller has to send the query.
bool SyncOperationGoogleCalendar::takePrefetchedEventPage(const GoogleQuery &query)
{
    // The slot is emptied at once. A page for another query is thereby dropped, and its late reply
    // is ignored by the test in prefetchNextEventPage.
    const std::shared_ptr<PrefetchedEventPage> page = std::exchange(m_prefetchedEventPage, nullptr);
    if (!page || page->query != query.pathAndQuery({}))
        return false;
    // Still travelling: the page goes back into the slot with the completion attached, and the
    // reply's callback runs it.
    if (!page->replied) {
        page->waiting = fetchEventsCompletionBlock();
        m_prefetchedEventPage = page;
        return true;
    }
    // Runs before this method returns, so the whole page is taken in and the step completed inside
    // fetchEventsFromGoogle. The slot is already empty and free for the next page.
    fetchEventsCompletionBlock()(page->ticket, page->result, page->error);
    return true;
}

// ---- the reply ----

void SyncOperationGoogleCalendar::skipCalendarWithoutLocalCopy(const QString &id, const QString &summary,
                                                               const QString &title,
                                                               KMCalCalendarStore *store)
{
    KM_LOG_ERROR(calendarLogPrefix("fetchEventsCompletionBlock") +
                 QStringLiteral("No local Calendar found for UID %1 '%2' ").arg(summary, id));
    logSyncAlertWithTitleTextStore(
        title, KMLocalizedString(QStringLiteral("No Local Calendar Error")).arg(summary), store);
    // On to the next calendar: asking for this one again would never end.
    m_calendarsForEventFetch.removeLast();
    // Without token and date the next run begins the following calendar with its first page.
    m_pageToken.clear();
    m_lastEventModDateForCalendar.reset();
    // An empty list would be set up again by the next run, this calendar included.
    if (m_calendarsForEventFetch.isEmpty()) {
        // Repeating event and exception can no longer meet once the list is used up, so the cached
        // exceptions are dropped with it.
        m_exceptionCache.clear();
        setRepeatSyncStep(false);
    }
}

void SyncOperationGoogleCalendar::takeInEventPage(const QJsonArray &items, const QJsonObject &entry,
                                                  KMCalCalendar *calendar, KMCalCalendarStore *store)
{
    const char *method = "fetchEventsCompletionBlock";
    const QString id = jsonText(entry, "id");
    // The log line at the end reads the date without a test, so there must be one.
    if (!m_lastEventModDateForCalendar)
        m_lastEventModDateForCalendar = km::Date::distantPast();
    // For a subscribed calendar the date says when it was last refreshed; fetchEventsFromGoogle
    // and deleteLocalEventsForCalendarRefresh pass over it while one is stored.
    if (isSubscribedCalendar(entry))
        m_lastEventModDateForCalendar = km::Date::now();
    KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Events fetched for Calendar '%1': %2")
                                                .arg(jsonText(entry, "summary"))
                                                .arg(items.size()));
    auto t0 = std::chrono::steady_clock::now();
    // Linking first, then loading: the records loaded are searched by uid, and linked ones have
    // just received theirs.
    linkLostInserts(items, id, store);
    loadPageRecords(items, id, store);
    eventPageTimes().lookups += secondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        m_transformer.transformIncomingEvent(item, entry, calendar, store);
        // An item with a recurringEventId is itself an exception, so no cached exceptions wait for
        // it.
        if (!jsonText(item, "recurringEventId").isEmpty())
            continue;
        // Exceptions that came before their repeating event follow it now.
        const QString uid = eventUIDForCalendarIDEventID(id, jsonText(item, "id"));
        // take removes the entry, so the exceptions are applied once. If the exception of "abc" is
        // listed before "abc" itself, it waits under the uid of "abc" and is transformed right
        // after it here, even when the two are on different pages.
        const QList<QJsonObject> cached = m_exceptionCache.take(uid);
        for (const QJsonObject &exception : cached)
            m_transformer.transformIncomingEvent(exception, entry, calendar, store);
    }
    // From here on lookups go to the store again, and no record is held beyond its page.
    m_pageRecords.clear();
    eventPageTimes().transform += secondsSince(t0);
    KM_LOG_INFO(calendarLogPrefix(method) +
                QStringLiteral("Determine the latest Event mod date (for this Calendar): %1")
                    .arg(m_lastEventModDateForCalendar->toIsoString()));
}

void SyncOperationGoogleCalendar::endCalendarEventFetch(const QString &id, bool fillGap,
                                                        KMCalCalendarStore *store)
{
    const char *method = "fetchEventsCompletionBlock";
    KM_LOG_INFO(QStringLiteral("[SyncOperationGoogleCalendar fetchEventsCompletionBlock] There is no "
                               "more data to retrieve for this Calendar, so update its "
                               "lastEventModDate, but only if this is a normal Event fetch"));
    QVariantMap states = serverDateStates();
    // A gap fetch asks without updatedMin and up to a maximum date, so it does not cover the
    // changes since the stored date. Storing a new date would make the normal fetch miss them:
    // stored Monday, gap fetched Friday, and the changes in between would never be asked for.
    if (!fillGap && m_lastEventModDateForCalendar) {
        states.insert(id, QVariant::fromValue(*m_lastEventModDateForCalendar));
        setServerDateStates(states);
        // Set on the account but not saved here; the caller's save writes it together with the
        // events of the last page.
        if (KMSyncAccount *account = syncAccountWithStore(store))
            account->setValue(u"serverDateStates", states);
    }
    // Both belong to one calendar's listing. They are emptied so that the next calendar starts
    // clean.
    m_lastEventModDateForCalendar.reset();
    m_eventPageTokensSeen.clear();
    m_calendarsForEventFetch.removeLast();
    // Calendars are left and the step is still set to repeat, so the next run goes on with the new
    // last entry. Cached exceptions are kept until the list is empty.
    if (!m_calendarsForEventFetch.isEmpty())
        return;
    // What is left has not met its repeating event in the whole cycle. It is logged and then
    // dropped.
    for (auto it = m_exceptionCache.constBegin(); it != m_exceptionCache.constEnd(); ++it)
        for (const QJsonObject &exception : it.value())
            KM_LOG_WARN(calendarLogPrefix(method) +
                        (jsonText(exception, "status") == QLatin1StringView("cancelled")
                             ? QStringLiteral("Cannot delete cancelled Event Occurrence '%1' (UID=%2), "
                                              "cannot find root Event")
                             : QStringLiteral("Cannot update Event Occurrence '%1' (UID=%2), cannot find "
                                              "root Event"))
                            .arg(jsonText(exception, "summary"),
                                 eventUIDForCalendarIDEventID(id, jsonText(exception, "id"))));
    m_exceptionCache.clear();
    if (fillGap) {
        KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Fill-in-the-gap Event fetching is complete, "
                                                               "resetting for normal Event fetch cycle"));
        // The repeat flag stays on: with the key gone and the list set up again, the next run
        // starts the normal fetch.
        states.remove(kNextSyncMaxDateKey);
        setServerDateStates(states);
        if (KMSyncAccount *account = syncAccountWithStore(store))
            account->setValue(u"serverDateStates", states);
        setupCalendarsForEventFetch();
    } else {
        KM_LOG_INFO(calendarLogPrefix(method) +
                    QStringLiteral("No more Calendars found to fetch Events for"));
        setRepeatSyncStep(false);
    }
}

// Handles the reply for the last entry of m_calendarsForEventFetch, whether it comes from a direct
// request or from the page asked for ahead. It holds the operation weakly, so a reply after its
// end is ignored.
SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::fetchEventsCompletionBlock()
{
    return [weak = weakSelf()](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const char *method = "fetchEventsCompletionBlock";
        KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Called"));
        const QString title = KMLocalizedString(QStringLiteral("Failed Retrieving Events"));
        // HTTP 410 is Google's answer when it can no longer list the changes from the date asked
        // for. Asking again would not help, so it is kept apart from other errors and leads to a
        // refresh of the calendar.
        const bool gone = error && error.code() == 410;
        // An empty list is treated as an error too, since the code below reads its last entry.
        if ((error && !gone) || op->m_calendarsForEventFetch.isEmpty()) {
            if (error)
                KM_LOG_ERROR(calendarLogPrefix(method) + QStringLiteral("Error: %1").arg(error.toString()));
            op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                title,
                KMLocalizedString(QStringLiteral("Google Server Error"))
                    .arg(error ? op->errorMessageFromFailedQueryError(error) : QString()),
                kErrorDomain, error ? error.code() : static_cast<long long>(km::URLErrorBadServerResponse), true,
                nullptr);
            // The calendar stays in the list and its stored date is unchanged. Pages saved before
            // the error remain, and a new attempt starts with the first page.
            op->m_pageToken.clear();
            op->m_lastEventModDateForCalendar.reset();
            op->syncStepDidComplete();
            return;
        }
        // Read before the page is taken in, because endCalendarEventFetch may remove the gap key.
        // The prefetch is built from the same states.
        const QVariantMap statesAtStart = op->serverDateStates();
        const bool fillGap = statesAtStart.contains(kNextSyncMaxDateKey);
        op->performBlockAndWait([&](KMCalCalendarStore *store) {
            op->setLastFullSyncDate(km::Date::now());
            const QJsonObject entry = op->m_calendarsForEventFetch.last();
            const QString id = jsonText(entry, "id");
            const QString summary = jsonText(entry, "summary");
            auto *calendar = dynamic_cast<KMCalCalendar *>(
                op->sourceObjectForUIDClassTypeStore(id, QStringLiteral("KMCalCalendar"), store));
            if (!calendar) {
                op->skipCalendarWithoutLocalCopy(id, summary, title, store);
                // Leaves the store block only; the step is still completed after it.
                return;
            }
            QString next;
            if (gone) {
                // One refresh for each calendar, however often it answers 410 in this operation.
                if (!op->m_calendarsRefreshQueued.contains(id)) {
                    op->m_calendarsRefreshQueued.append(id);
                    refreshCalendarCompletionBlock(calendar, {});
                    KM_LOG_WARN(calendarLogPrefix(method) +
                                   QStringLiteral("Queueing a 'Refresh-calendar' sync for Calendar '%1' (UID=%2)")
                                       .arg(calendar->value(u"title").toString(), id));
                }
            } else {
                // The next page travels while this one is taken in (not past the page limit, nor
                // a token seen before: those end the calendar's listing below).
                if (const QString &ahead = result.nextPageToken;
                    !ahead.isEmpty() && !op->m_eventPageTokensSeen.contains(ahead) &&
                    op->m_eventPageTokensSeen.size() + 1 < kMaximumEventPages)
                    op->prefetchNextEventPage(entry, statesAtStart, ahead);
                op->takeInEventPage(result.items, entry, calendar, store);
                // After a 410 this line is not reached and next stays empty, so the calendar's
                // listing ends as it does after a last page.
                next = result.nextPageToken;
            }

            bool endless = false;
            // The list holds one token for each page after the first, so its size plus one is the
            // number of the page just received: no token yet means page 1. A token that comes
            // back, or a further page when the limit is reached, would keep the step going without
            // end.
            if (!next.isEmpty() && (op->m_eventPageTokensSeen.contains(next) ||
                                    op->m_eventPageTokensSeen.size() + 1 >= kMaximumEventPages)) {
                KM_LOG_ERROR(calendarLogPrefix(method) +
                             QStringLiteral("The Event list of Calendar '%1' does not end (page %2)")
                                 .arg(summary)
                                 .arg(op->m_eventPageTokensSeen.size() + 1));
                endless = true;
            }
            if (endless) {
                // The date stays as it was, so the next sync asks again from it.
                op->m_pageToken.clear();
                op->m_eventPageTokensSeen.clear();
                op->m_lastEventModDateForCalendar.reset();
                op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                    title,
                    KMLocalizedString(QStringLiteral("Google Server Error"))
                        .arg(QStringLiteral("The event list did not end after %1 pages.")
                                 .arg(op->m_eventPageTokensSeen.size() + 1)),
                    kErrorDomain, km::URLErrorBadServerResponse, true, store);
            } else if (!next.isEmpty()) {
                // Remembered so that its return is noticed, and kept as m_pageToken for the next
                // run, whose query then matches the page asked for ahead.
                op->m_eventPageTokensSeen.append(next);
                op->m_pageToken = next;
                KM_LOG_INFO(calendarLogPrefix(method) +
                            QStringLiteral("self.pageToken has more data to retrieve for this calendar"));
            } else {
                op->endCalendarEventFetch(id, fillGap, store);
            }
            KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("About to save changes"));
            const auto saveStart = std::chrono::steady_clock::now();
            // One save for the page's events, the links made to waiting inserts and, after a last
            // page, the calendar's new date. The date is thus not written ahead of the events it
            // stands for.
            op->saveChanges(store, method);
            eventPageTimes().save += secondsSince(saveStart);
            ++eventPageTimes().pages;
            KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Saved Changes"));
        });
        KM_LOG_INFO(calendarLogPrefix(method) + QStringLiteral("Exception Cache entries: %1").arg(op->m_exceptionCache.size()));
        // Called after the store block, when the page is saved. If the repeat flag is still on,
        // the step runs again for the next page or calendar.
        op->syncStepDidComplete();
    };
}
