// The calendar list: read page by page (Google's clock measured on the way), the single calendar
// of a refresh, the local calendars mirrored from the list, and the per-calendar date states.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "platform/web/URLErrorMapping.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleCalendarHousekeeping.h"
#include "sync/google/GoogleSyncLog.h"

#include <QDateTime>

namespace
{

// Turns the date states into one log line such as "{AgedEventsLastCleanupDate = distant past;
// NextSyncMaxDate = 2024-05-01T10:00:00Z}". QVariantMap keeps its keys sorted, so lines from
// different runs can be compared directly.
QString describeStates(const QVariantMap &states)
{
    QStringList parts;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        const km::Date d = it.value().value<km::Date>();
        // Distant past is a marker rather than a real time, so it is spelled out. Other dates are
        // printed in UTC, with the cast dropping fractions of a second.
        parts << QStringLiteral("%1 = %2").arg(
            it.key(),
            d.isDistantPast()
                ? QStringLiteral("distant past")
                : QDateTime::fromSecsSinceEpoch(qint64(d.unixTime()), Qt::UTC).toString(Qt::ISODate));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

} // namespace

// ---- the list ----

void SyncOperationGoogleCalendar::fetchCalendarListFromGoogle()
{
    KM_LOG_INFO(calendarLogPrefix("fetchCalendarListFromGoogle") + QStringLiteral("Called"));
    // An upload-only run needs the list again only after Google accepted a calendar change,
    // because the entries and ETags held locally may then be out of date.
    if (syncOperationType() == kUploadOnly && !m_calendarUpdatesSentSuccessfully) {
        KM_LOG_INFO(calendarLogPrefix("fetchCalendarListFromGoogle") +
                    QStringLiteral("Skipping.  No Calendar updates were sent."));
        syncStepDidComplete();
        return;
    }
    // All three conditions matter. Between two pages the map is already filled, and only the
    // pending page token keeps the repeat from being skipped; an accepted calendar update forces a
    // new listing even though a complete one is held.
    if (!m_calendarListDict.isEmpty() && m_pageToken.isEmpty() && !m_calendarUpdatesSentSuccessfully) {
        KM_LOG_INFO(calendarLogPrefix("fetchCalendarListFromGoogle") +
                    QStringLiteral("Skipping.  We already have an up-to-date Calendar list."));
        syncStepDidComplete();
        return;
    }
    // Set before the request goes out: the step runs once per page, and the reply that names no
    // next page turns the repeat off.
    setRepeatSyncStep(true);
    GoogleQuery query(QStringLiteral("calendar.calendarList.list"), "GET",
                      QStringLiteral("users/me/calendarList"));
    query.setQueryString(QStringLiteral("minAccessRole"), QStringLiteral("freeBusyReader"));
    query.setQueryInteger(QStringLiteral("maxResults"), kCalendarListPageSize);
    // With no token to set, this is the first page of a new listing, so everything gathered
    // earlier is dropped. Otherwise m_allServerCalendars, which is only appended to, would hold
    // calendars twice, and m_calendarListDict would keep entries that have since left the list.
    if (!setNextPageToken(query, m_pageToken)) {
        m_allServerCalendars.clear();
        m_calendarListDict.clear();
        m_pageTokensSeen.clear();
    }
    // nextPageToken has to be named in the field filter. Google leaves unnamed fields out of the
    // reply, and without the token the listing would look finished after its first page.
    query.setFields(QStringLiteral("nextPageToken, items(%1)").arg(kCalendarListFields));
    executeRequestTimeoutCompletionBlock(query, kRequestTimeout, fetchCalendarListCompletionBlock());
}

// Clears the paging state only. The entries gathered so far stay in place, because on success the
// later steps work from them.
void SyncOperationGoogleCalendar::endCalendarListing()
{
    m_pageToken.clear();
    m_pageTokensSeen.clear();
}

// The callback holds the operation weakly, so a reply that arrives after the operation is gone
// does nothing. Otherwise each path through it calls syncStepDidComplete exactly once, the error
// path by returning early.
SyncOperationGoogleCalendar::RequestCompletion SyncOperationGoogleCalendar::fetchCalendarListCompletionBlock()
{
    return [weak = weakSelf()](const km::web::Ticket &ticket, const GoogleResult &result,
                               const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        KM_LOG_INFO(calendarLogPrefix("fetchCalendarListCompletionBlock") + QStringLiteral("Called"));
        const QString title = KMLocalizedString(QStringLiteral("Failed Retrieving Calendars"));
        if (error) {
            KM_LOG_ERROR(calendarLogPrefix("fetchCalendarListCompletionBlock") +
                         QStringLiteral("Error: %1").arg(error.toString()));
            op->reportFailedListing(title, error, error.code());
            op->endCalendarListing();
            op->syncStepDidComplete();
            return;
        }

        // Measured again on every page, so the value from the last page is the one the transformer
        // reads through serverTimeDifferential(). Zero is logged as an offset that could not be
        // determined.
        op->m_serverTimeDifferential = serverClockOffset(ticket);
        if (op->m_serverTimeDifferential != 0)
            KM_LOG_INFO(calendarLogPrefix("fetchCalendarListCompletionBlock") +
                        QStringLiteral("Server time differential = %1 seconds")
                            .arg(op->m_serverTimeDifferential, 0, 'f', 6));
        else
            KM_LOG_INFO(
                calendarLogPrefix("fetchCalendarListCompletionBlock") +
                QStringLiteral("Unable to determine server time differential, currentServerDateStr = %1")
                    .arg(QString::fromLatin1(ticket.responseHeader("Date"))));

        // Excluded calendars still go into m_allServerCalendars, which updateLocalCalendars stores
        // on the account, but not into m_calendarListDict. To the mirroring they therefore look
        // the same as calendars that have left Google, and their local copies are deleted.
        const QStringList excluded = op->syncAccountValue(QStringLiteral("excludedCalendars")).toStringList();
        for (const QJsonValue &value : result.items) {
            const QJsonObject item = value.toObject();
            // The id is the key of the map, of the date states and of the exclusion list, so an
            // entry without one cannot be tracked and is left out of both collections.
            const QString id = jsonText(item, "id");
            if (id.isEmpty()) {
                KM_LOG_INFO(
                    calendarLogPrefix("fetchCalendarListCompletionBlock") +
                    QStringLiteral("Skipping a Calendar without id: '%1'").arg(jsonText(item, "summary")));
                continue;
            }
            op->m_allServerCalendars.append(
                QVariantMap{{QStringLiteral("title"), jsonText(item, "summary")},
                            {QStringLiteral("uid"), id},
                            {QStringLiteral("accessLevel"), jsonText(item, "accessRole")}});
            if (excluded.contains(id)) {
                KM_LOG_INFO(calendarLogPrefix("fetchCalendarListCompletionBlock") +
                            QStringLiteral("Excluding Calendar from sync: '%1'").arg(jsonText(item, "summary")));
                continue;
            }
            op->m_calendarListDict.insert(id, item);
        }

        const QString next = result.nextPageToken;
        if (next.isEmpty()) {
            op->setRepeatSyncStep(false);
            op->endCalendarListing();
            KM_LOG_INFO(calendarLogPrefix("fetchCalendarListCompletionBlock") +
                        QStringLiteral("Total (non-excluded) Calendars fetched: %1")
                            .arg(op->m_calendarListDict.size()));
        } else if (op->m_pageTokensSeen.contains(next) ||
                   op->m_pageTokensSeen.size() + 1 >= kMaximumCalendarListPages) {
            // A listing that does not end would run the step for ever.
            KM_LOG_ERROR(
                calendarLogPrefix("fetchCalendarListCompletionBlock") +
                QStringLiteral("The Calendar list does not end (page %1, token repeated: %2)")
                    .arg(op->m_pageTokensSeen.size() + 1)
                    .arg(op->m_pageTokensSeen.contains(next) ? QStringLiteral("yes") : QStringLiteral("no")));
            op->endCalendarListing();
            op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                title,
                KMLocalizedString(QStringLiteral("Google Server Error"))
                    .arg(QStringLiteral("The calendar list did not end after %1 pages.")
                             .arg(kMaximumCalendarListPages)),
                kErrorDomain, km::URLErrorBadServerResponse, true, nullptr);
        } else {
            // One token is kept per page that names a successor, so on page n the list holds n - 1
            // of them. Page 100 with a further token gives 99 + 1 >= 100 and fails, while page 100
            // without one ends normally, because the empty token is tested first.
            op->m_pageTokensSeen.append(next);
            op->m_pageToken = next;
        }
        // After a page with a successor the repeat flag is still set, so completing the step runs
        // fetchCalendarListFromGoogle again with the stored token.
        op->syncStepDidComplete();
    };
}

// ---- one calendar ----

void SyncOperationGoogleCalendar::fetchSingleCalendarFromGoogle()
{
    KM_LOG_INFO(calendarLogPrefix("fetchSingleCalendarFromGoogle") + QStringLiteral("Called"));
    // The id fills the {calendarId} part of the request path, so it must be set before this step
    // runs; without it no request is sent.
    if (m_calendarIdForFetch.isEmpty()) {
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
            KMLocalizedString(QStringLiteral("Calendar Refresh Failed")),
            KMLocalizedString(QStringLiteral("Missing Refresh Calendar ID Error")), kErrorDomain,
            ErrorMissingRefreshCalendarID, true, nullptr);
        syncStepDidComplete();
        return;
    }
    GoogleQuery query(QStringLiteral("calendar.calendarList.get"), "GET",
                      QStringLiteral("users/me/calendarList/{calendarId}"));
    query.setPathParameter(QStringLiteral("calendarId"), m_calendarIdForFetch);
    // The reply is the entry itself, so the fields are not wrapped in items(...) as they are for
    // the list.
    query.setFields(kCalendarListFields);
    // Emptied before the request, so afterwards the map holds just the fetched entry, or nothing
    // if the request failed. setupCalendarsForEventFetch then queues at most that one calendar.
    m_calendarListDict.clear();
    executeRequestTimeoutCompletionBlock(query, kRequestTimeout, fetchSingleCalendarCompletionBlock());
}

SyncOperationGoogleCalendar::RequestCompletion
SyncOperationGoogleCalendar::fetchSingleCalendarCompletionBlock()
{
    return [weak = weakSelf()](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        KM_LOG_INFO(calendarLogPrefix("fetchSingleCalendarCompletionBlock") + QStringLiteral("Called"));
        if (error) {
            KM_LOG_ERROR(calendarLogPrefix("fetchSingleCalendarCompletionBlock") +
                         QStringLiteral("Error: %1").arg(error.toString()));
            op->reportFailedRequestWithTitle(KMLocalizedString(QStringLiteral("Calendar Refresh Failed")),
                                             error);
        } else {
            op->m_calendarListDict.insert(jsonText(result.object, "id"), result.object);
            KM_LOG_INFO(
                calendarLogPrefix("fetchSingleCalendarCompletionBlock") +
                QStringLiteral("Calendar '%1' successfully fetched").arg(jsonText(result.object, "summary")));
        }
        op->syncStepDidComplete();
    };
}

// ---- local calendars ----

void SyncOperationGoogleCalendar::updateLocalCalendars()
{
    KM_LOG_INFO(calendarLogPrefix("updateLocalCalendars") + QStringLiteral("Called"));
    // An empty map means there is nothing to mirror from, and the local calendars are left alone.
    // Going on would treat every record as unlisted and delete its calendar.
    if (m_calendarListDict.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    performBlockWithAccount([this](KMCalCalendarStore *store, KMSyncAccount *account) {
        // A working copy, because matching uses up entries and what remains is taken as new.
        // m_calendarListDict itself must stay whole for cleanUpServerDateStates and
        // setupCalendarsForEventFetch.
        QMap<QString, QJsonObject> unmatched = m_calendarListDict;
        const ObjectList records = store->objectsForFetchRequest(
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(
                QStringLiteral("KMCalCalendar"), account));
        KM_LOG_INFO(calendarLogPrefix("updateLocalCalendars") +
                    QStringLiteral("Local Calendars found: %1").arg(records.size()));

        int added = 0, updated = 0;
        ObjectList gone;
        matchRecordsWithListing(
            records, unmatched,
            [&](ManagedObject *record, const QJsonObject &entry) {
                // An equal ETag means the entry has not changed since it was last taken in, so the
                // local calendar is not touched. A record holding "e1" against a listed "e2" goes
                // through the transformer and counts as updated.
                if (record->value(u"syncToken").toString() != jsonText(entry, "etag")) {
                    m_transformer.transformIncomingCalendarListEntry(entry, store);
                    ++updated;
                }
            },
            [&](ManagedObject *record) {
                // Calendars to delete are only collected here and go in one call after the
                // matching. A record that no longer has a calendar adds nothing to the list.
                if (ManagedObject *calendar = record->toOne(u"sourceObject")) {
                    KM_LOG_INFO(calendarLogPrefix("updateLocalCalendars") +
                                QStringLiteral("Deleting local calendar: %1")
                                    .arg(calendar->value(u"title").toString()));
                    gone.append(ObjectRef<>(calendar));
                }
            });
        km::google::deleteObjectsLeavingNoDeletedItems(store, gone);

        QVariantMap states = serverDateStates();
        // Entries still unmatched have no record on this account, so the transformer takes them in
        // as new calendars. Their distant-past state makes the first event fetch a full one.
        for (auto it = unmatched.constBegin(); it != unmatched.constEnd(); ++it) {
            m_transformer.transformIncomingCalendarListEntry(it.value(), store);
            states.insert(it.key(), QVariant::fromValue(km::Date::distantPast()));
            ++added;
        }
        // Stored before the clean-up below, which reads the states afresh and only carries over
        // keys it finds there; a new calendar's state would otherwise be missing from its result.
        setServerDateStates(states);
        KM_LOG_INFO(calendarLogPrefix("updateLocalCalendars") + QStringLiteral("Calendars added: %1").arg(added));
        KM_LOG_INFO(calendarLogPrefix("updateLocalCalendars") + QStringLiteral("Calendars updated: %1").arg(updated));
        KM_LOG_INFO(calendarLogPrefix("updateLocalCalendars") +
                    QStringLiteral("Calendars deleted: %1").arg(gone.size()));

        // Calendars the account syncs without a record of its own are detached and kept as local
        // calendars. (Other accounts' records do not count: a calendar the cloud also syncs has one.)
        for (const ObjectRef<> &calendar : account->toMany(u"calendarsToSync")) {
            if (KMCalCalendarStore::syncInfoForItemWithAccount(calendar.get(), account))
                continue;
            account->removeFromMany(u"calendarsToSync", calendar.get());
            // The false asks for no deleted-item records: the calendar is only being detached from
            // the account, and its events stay with the user.
            account->removeSyncInfoForCalendarsAndTheirChildrenCreateDeleteItems(ObjectList{calendar}, false);
            // One pass: a title holding "%1" stays as it is.
            const QString renamed = QStringLiteral("%1 (%2)").arg(calendar->value(u"title").toString(),
                                                                  KMLocalizedString(QStringLiteral("local")));
            // The calendar has already left calendarsToSync, so later runs do not meet it in this
            // loop and the suffix is not added a second time, unless it is put back on the
            // account.
            calendar->setValue(u"title", renamed);
            KM_LOG_ERROR(
                calendarLogPrefix("updateLocalCalendars") +
                QStringLiteral("Missing syncInfo record.  Calendar has been removed from syncAccount: %1")
                    .arg(renamed));
            logSyncAlertWithTitleTextStore(
                KMLocalizedString(QStringLiteral("Calendar Removed from Syncing")),
                KMLocalizedString(QStringLiteral("Google Calendar Removed From Syncing Error")).arg(renamed),
                store);
        }

        // Runs after the deletions and additions. States of calendars missing from the listing are
        // dropped here, since the clean-up keeps only listed ids and the two bookkeeping keys.
        setServerDateStates(cleanUpServerDateStates());
        account->setValue(u"serverCalendars", m_allServerCalendars);
        saveChanges(store, "updateLocalCalendars");
    });
    syncStepDidComplete();
}

// ---- date states ----

QVariantMap SyncOperationGoogleCalendar::cleanUpServerDateStates() const
{
    // Without a completed full sync no stored date can be relied on, so the whole map is
    // discarded, bookkeeping keys included. The method changes nothing itself; the caller stores
    // the result.
    const std::optional<km::Date> lastFull = lastFullSyncDate();
    if (!lastFull || lastFull->isDistantPast()) {
        KM_LOG_INFO(calendarLogPrefix("cleanUpServerDateStates") +
                    QStringLiteral("Resetting serverDateStates (no lastFullSyncDate)"));
        return {};
    }
    const double now = km::Date::now().seconds();
    const QVariantMap current = serverDateStates();
    // Looked up before the loop because it affects every subscribed calendar, and in sorted key
    // order some calendar ids come before this key.
    const bool nextSyncMaxDate = current.contains(kNextSyncMaxDateKey);
    const QVariant distantPast = QVariant::fromValue(km::Date::distantPast());
    QVariantMap out;
    // The result is built from nothing, so a key that is neither a listed calendar nor one of the
    // two bookkeeping keys disappears simply by not being copied.
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        const double date = it.value().value<km::Date>().seconds();
        if (auto entry = m_calendarListDict.constFind(it.key()); entry != m_calendarListDict.constEnd()) {
            // A subscribed calendar is fetched in full again on the first foreground run of a new
            // day. One last fetched yesterday evening is flagged this morning; one fetched earlier
            // today keeps its date unless NextSyncMaxDate is present. Background runs leave the
            // dates as they are.
            if (isSubscribedCalendar(entry.value()) && !startedInBackground() &&
                (!isSameDay(date, now) || nextSyncMaxDate)) {
                out.insert(it.key(), distantPast);
                KM_LOG_INFO(calendarLogPrefix("cleanUpServerDateStates") +
                            QStringLiteral("Flagging subscribed Calendar '%1' (uid: %2) for refresh")
                                .arg(jsonText(entry.value(), "summary"), it.key()));
            } else {
                out.insert(it.key(), it.value());
            }
        } else if (it.key() == kAgedEventsLastCleanupDateKey) {
            // Distant past marks the clean-up as due, at most once a day. Unlike the calendar
            // refresh, this also happens on background runs.
            if (!isSameDay(date, now)) {
                out.insert(it.key(), distantPast);
                KM_LOG_INFO(calendarLogPrefix("cleanUpServerDateStates") +
                            QStringLiteral("Setting the Aged Event Cleanup process to run"));
            } else {
                out.insert(it.key(), it.value());
            }
        } else if (it.key() == kNextSyncMaxDateKey) {
            out.insert(it.key(), it.value());
        }
    }
    KM_LOG_INFO(calendarLogPrefix("cleanUpServerDateStates") +
                QStringLiteral("serverDateStates: %1").arg(describeStates(out)));
    return out;
}

void SyncOperationGoogleCalendar::setupCalendarsForEventFetch()
{
    // Replaces any earlier queue with a copy of the listed entries in order of calendar id,
    // read-only ones included.
    m_calendarsForEventFetch = m_calendarListDict.values();
}

// Lower-casing first lets one suffix cover both "reader" and "freeBusyReader", while "writer" and
// "owner" fail the test. An empty role counts as not read-only.
bool SyncOperationGoogleCalendar::isReadOnly(const QJsonObject &entry)
{
    return jsonText(entry, "accessRole").toLower().endsWith(QLatin1StringView("reader"));
}

// Ordinary calendars a user creates have ids ending in "@group.calendar.google.com", without the
// ".v", and do not match. A holiday id contains the group suffix too, so it already meets the
// first test.
bool SyncOperationGoogleCalendar::isGroupCalendar(const QJsonObject &entry)
{
    const QString id = jsonText(entry, "id");
    return id.contains(kGroupCalendarSuffix, Qt::CaseInsensitive) ||
           id.contains(kHolidayCalendarSuffix, Qt::CaseInsensitive);
}

// Both conditions are needed: a colleague's calendar shared read-only is not a group calendar by
// its id, and it must not get the daily full refresh in cleanUpServerDateStates.
bool SyncOperationGoogleCalendar::isSubscribedCalendar(const QJsonObject &entry)
{
    return isReadOnly(entry) && isGroupCalendar(entry);
}
