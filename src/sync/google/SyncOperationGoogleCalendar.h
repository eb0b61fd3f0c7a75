// The sync of a Google Calendar account (KMSyncAccountGoogleCalendar) with the user's calendar
// list and events over the Calendar API v3: one local calendar per calendar-list entry, one local
// event per Google event. Four operation types:
//   "Full-two-way"     new calendars out, the list in (again after an accepted update), local
//                      calendars mirrored, events both ways, aged local events trimmed;
//   "Upload-only"      the sends, with the list fetched only after an accepted calendar update;
//   "Fetch-calendars"  the list in and the local calendars mirrored (the account settings' list);
//   "Refresh-calendar" one calendar emptied and fetched again.
//
// Identity: a calendar's record holds the Google calendar id (uid) and the entry's ETag
// (syncToken); an event's record holds "<calendar id>/<event id>" and the event's ETag.
// The account's "serverDateStates" keep per calendar the date its events were last fetched up to
// (the distant past: fetch in full), "AgedEventsLastCleanupDate" and "NextSyncMaxDate".
//
// Housekeeping deletes (aged events, calendars gone from Google or excluded) leave no deleted-item
// record for any account: they mirror Google, so no other service's copy goes with them.
//
// Sources: SyncOperationGoogleCalendarOperation.cpp (set-up, step lists, entry points, uids,
// exception cache, aged events, end), …Requests.cpp (the error domain, codes and texts),
// …CalendarList.cpp (list, single calendar, local calendars, date states), …SendCalendars.cpp (new
// and changed calendars), …FetchEvents.cpp (calendars emptied for a refresh, events fetched),
// …SendEvents.cpp (new and changed events and exceptions), …SendDeletions.cpp (deleted events
// and exceptions).
#pragma once

#include "sync/google/GoogleCalendarObjectTransformer.h"
#include "sync/google/GoogleCalendarTransformerHost.h"
#include "sync/google/GoogleSyncOperation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

class SyncOperationGoogleCalendar : public km::google::GoogleSyncOperation,
                                    public km::google::GoogleCalendarTransformerHost
{
public:
    static inline const QString kAccountEntity = QStringLiteral("KMSyncAccountGoogleCalendar");
    static inline const QString kFetchCalendars = QStringLiteral("Fetch-calendars");
    static inline const QString kRefreshCalendar = QStringLiteral("Refresh-calendar");
    static inline const QString kErrorDomain = QStringLiteral("GCalSyncErrorDomain");
    enum ErrorCode : int {
        ErrorTimedOut = 700,
        ErrorNoAuthorization = 701,
        ErrorMissingRefreshCalendarID = 702
    };
    static constexpr int kRequestTimeout = 300;
    static constexpr int kCalendarListPageSize = 100;
    // A listing that needs more pages than this ends as failed instead of going on.
    static constexpr int kMaximumCalendarListPages = 100;
    static constexpr int kCalendarBatchSize = 25;
    static constexpr int kAgedEventsPerPass = 200;
    static constexpr int kEventPageSize = 50;
    // A calendar whose event listing needs more pages than this ends the run as failed.
    static constexpr int kMaximumEventPages = 1000;
    static constexpr int kPrepareEventsPerPass = 100;
    static constexpr int kEventBatchSize = 25;
    static constexpr int kDeletionBatchSize = 50;
    static inline const QString kSentEventFields = QStringLiteral("id, etag, sequence");
    // The id a new event is inserted with, kept in its record's xProperties until Google answers:
    // a reply lost after the insert is answered 409 "duplicate" the next time, never a second copy.
    static inline const QString kClientEventIDKey = QStringLiteral("googleClientEventID");
    static inline const QString kEventFields = QStringLiteral(
        "nextPageToken, updated, items(etag, id, summary, description, start, end, recurrence, "
        "recurringEventId, originalStartTime, location, iCalUID, organizer, attendees, status, visibility, "
        "transparency, sequence, reminders, updated, extendedProperties)");
    static inline const QString kAgedEventsLastCleanupDateKey = QStringLiteral("AgedEventsLastCleanupDate");
    static inline const QString kNextSyncMaxDateKey = QStringLiteral("NextSyncMaxDate");
    static inline const QString kServerDateStatesKey = QStringLiteral("serverDateStates");
    // Google's id suffixes of group and holiday calendars (entries of the read-only suffix setting).
    static inline const QString kGroupCalendarSuffix = QStringLiteral("@group.v.calendar.google.com");
    static inline const QString kHolidayCalendarSuffix =
        QStringLiteral("#holiday@group.v.calendar.google.com");
    static inline const QString kCalendarListFields = QStringLiteral(
        "etag, id, summary, summaryOverride, description, timeZone, backgroundColor, accessRole, "
        "defaultReminders");

    // The operation class of the account entity in the engine's factory.
    static void registerServices();

    // Time the event pages of all runs so far took in the operation (seconds), read by the benchmark.
    struct EventPageTimes {
        double lookups = 0;   // the page's records and lost inserts
        double transform = 0; // the items through the transformer
        double save = 0;      // the page's save
        int pages = 0;
    };
    static EventPageTimes &eventPageTimes();

    // Queues a "Fetch-calendars" operation reporting to the block; null when none could be made.
    // Called on the account's store queue.
    static std::shared_ptr<SyncOperationGoogleCalendar>
    fetchCalendarsForAccountCompletionBlock(KMSyncAccount *account, CompletionBlock block);
    // Queues a "Refresh-calendar" operation on the account of the calendar's first Google Calendar
    // record; null (and an error line) when it has none. The caller's thread reads the calendar.
    static std::shared_ptr<SyncOperationGoogleCalendar>
    refreshCalendarCompletionBlock(km::ostore::ManagedObject *calendar, CompletionBlock block);

    SyncOperationGoogleCalendar();
    ~SyncOperationGoogleCalendar() override;

    // ---- steps of the operation ----
    void deleteOldEvents();
    // ---- calendar list ----
    void fetchCalendarListFromGoogle();
    void fetchSingleCalendarFromGoogle();
    void updateLocalCalendars();
    RequestCompletion fetchCalendarListCompletionBlock();
    RequestCompletion fetchSingleCalendarCompletionBlock();
    // The current states with calendars no longer listed dropped and the refreshes due flagged.
    QVariantMap cleanUpServerDateStates() const;
    void setupCalendarsForEventFetch();
    static bool isReadOnly(const QJsonObject &entry);
    static bool isGroupCalendar(const QJsonObject &entry);
    static bool isSubscribedCalendar(const QJsonObject &entry);
    // ---- calendars sent ----
    void sendNewCalendarsToGoogle();
    void sendUpdatedCalendarsToGoogle();
    RequestCompletion sendNewCalendarsCompletionBlock();
    RequestCompletion sendUpdatedCalendarsCompletionBlock();
    bool calendarUpdatesSentSuccessfully() const { return m_calendarUpdatesSentSuccessfully; }
    void setCalendarUpdatesSentSuccessfully(bool on) { m_calendarUpdatesSentSuccessfully = on; }
    // ---- event steps ----
    void deleteLocalEventsForCalendarRefresh();
    void fetchEventsFromGoogle();
    RequestCompletion fetchEventsCompletionBlock();
    // The events.list query of a calendar's page (no page token: its first page), with the fill-in-
    // the-gap window when the stored states ask for one.
    km::google::GoogleQuery eventListQuery(const QJsonObject &entry, const QVariantMap &states, const QString &pageToken) const;
    // The next page of a reply asked for at once, so it travels while this page is taken in; the
    // step's next request takes its reply when it is the same query.
    void prefetchNextEventPage(const QJsonObject &entry, const QVariantMap &states, const QString &pageToken);
    bool takePrefetchedEventPage(const km::google::GoogleQuery &query);
    // The steps of an event page's reply: a calendar with no local copy passed over (alerted); a
    // page taken in (with the exceptions that waited for their repeating event); the calendar's
    // fetch ended after its last page, and with the last calendar the run's.
    void skipCalendarWithoutLocalCopy(const QString &id, const QString &summary, const QString &title,
                                      KMCalCalendarStore *store);
    void takeInEventPage(const QJsonArray &items, const QJsonObject &entry, KMCalCalendar *calendar,
                         KMCalCalendarStore *store);
    void endCalendarEventFetch(const QString &id, bool fillGap, KMCalCalendarStore *store);
    // Records of new events whose insert reached Google but whose answer was lost, linked to the
    // page's events of their client ids (store block).
    void linkLostInserts(const QJsonArray &items, const QString &calendarID, KMCalCalendarStore *store);
    void prepareNewEventsToSendToGoogle();
    void sendNewEventsToGoogle();
    void sendUpdatedEventsToGoogle();
    RequestCompletion sendNewEventsCompletionBlock();
    RequestCompletion sendUpdatedEventsCompletionBlock();
    void sendDeletedEventsToGoogle();
    void sendDeletedExceptionsToGoogle();
    RequestCompletion sendDeletedEventsCompletionBlock();
    RequestCompletion sendDeletedExceptionsCompletionBlock();
    QString calendarIdForEvents() const { return m_calendarIdForEvents; }
    bool fetchNewLocalExceptions() const { return m_fetchNewLocalExceptions; }
    // 408, 429, 5xx and backendError: worth sending again.
    static bool isTransientFailure(int code);

    // ---- state ----
    // The snapshot's "serverDateStates".
    QVariantMap serverDateStates() const;
    void setServerDateStates(const QVariantMap &states);
    std::optional<km::Date> syncMinDate() const { return m_syncMinDate; }
    QString calendarIdForFetch() const { return m_calendarIdForFetch; }
    void setCalendarIdForFetch(const QString &id) { m_calendarIdForFetch = id; }
    const QMap<QString, QJsonObject> &calendarListDict() const { return m_calendarListDict; }
    const QVariantList &allServerCalendars() const { return m_allServerCalendars; }
    const QList<QJsonObject> &calendarsForEventFetch() const { return m_calendarsForEventFetch; }
    const QMap<QString, QList<QJsonObject>> &exceptionCache() const { return m_exceptionCache; }
    km::google::GoogleCalendarObjectTransformer &transformer() { return m_transformer; }

    // ---- uids ----
    QString eventUIDForCalendarIDEventID(const QString &calendarID, const QString &eventID) const override;
    static QString calendarIDFromEventUID(const QString &uid);
    QString eventIDFromEventUID(const QString &uid) const override;

    // ---- the transformer's host ----
    km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *store) override;
    // While a page is taken in, its events' records come from one fetch made for the page.
    km::ostore::ManagedObject *syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                    KMCalCalendarStore *store) override;
    km::ostore::ManagedObject *sourceObjectForUID(const QString &uid, const QString &classType,
                                                  KMCalCalendarStore *store) override;
    void cacheExceptionForCalendar(const QJsonObject &event, const QJsonObject &calendar) override;
    double serverTimeDifferential() const override { return m_serverTimeDifferential; }
    QString kmOwnerEmail() const override { return m_kmOwnerEmail; }
    QString kmOwnerName() const override { return m_kmOwnerName; }
    QVariant syncAccountValue(const QString &key) const override
    {
        return SyncOperation::syncAccountValue(key);
    }

    // The calendar-list error texts and the domain's codes (…Requests.cpp).
    static Settings calendarSettings();

protected:
    SyncSteps defineSyncSteps() override;
    // Set-up after the snapshot: window, organizer, date states.
    void setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                 QVariantMap &dictionary) override;

private:
    std::weak_ptr<SyncOperationGoogleCalendar> weakSelf();
    // The new- or changed-event records of one calendar into the batch (…SendEvents.cpp).
    int batchEventsForOneCalendar(const km::ostore::ObjectList &records, bool newRecords, KMCalCalendarStore *store,
                                  km::google::GoogleBatchQuery &batch);
    // The deleted-item records of a kind this pass may send: sorted by uid, those kept for the
    // next sync left out (…SendDeletions.cpp).
    // Logs how many (fetchedText's %1); none ends the repeats. A batch's calendar is chosen anew.
    km::ostore::ObjectList deletedItemsToSend(const QString &objectType, const char *method,
                                              const QString &fetchedText, KMCalCalendarStore *store,
                                              KMSyncAccount *account);
    // Whether a deleted-item record goes into this pass's batch, all of one calendar: one without
    // its event's id, or the first without its calendar's, is dropped with the log line.
    enum class DeletionFit { Send, Dropped, OtherCalendar };
    DeletionFit fitDeletionIntoBatch(KMCalCalendarStore *store, km::ostore::ManagedObject *record,
                                     const QString &uid, const char *method, const QString &noEventID,
                                     const QString &noCalendarID);
    // The records of this account with the page's uids, in one fetch (…FetchEvents.cpp).
    void loadPageRecords(const QJsonArray &items, const QString &calendarID, KMCalCalendarStore *store);
    // A listing that is done (or failed) forgets its page count.
    void endCalendarListing();

    km::google::GoogleCalendarObjectTransformer m_transformer{this};
    std::optional<km::Date> m_syncMinDate;
    QString m_kmOwnerEmail;
    QString m_kmOwnerName;
    double m_serverTimeDifferential = 0;
    QString m_pageToken;
    QStringList m_pageTokensSeen;
    QMap<QString, QJsonObject> m_calendarListDict;
    QVariantList m_allServerCalendars;
    bool m_calendarUpdatesSentSuccessfully = false;
    QString m_calendarIdForFetch;
    QList<QJsonObject> m_calendarsForEventFetch;
    std::optional<km::Date> m_lastEventModDateForCalendar;
    QMap<QString, QList<QJsonObject>> m_exceptionCache;
    // Event paging of the current calendar, and the calendars a 410 queued a refresh for this run.
    QStringList m_eventPageTokensSeen;
    QStringList m_calendarsRefreshQueued;
    QHash<QString, km::ostore::ObjectList> m_pageRecords;
    // The page asked for ahead (on the sync queue, or in a store block it waits for): its query,
    // and its reply once it came or the completion waiting for it.
    struct PrefetchedEventPage {
        QByteArray query;
        bool replied = false;
        km::web::Ticket ticket;
        km::google::GoogleResult result;
        km::Error error;
        RequestCompletion waiting;
    };
    std::shared_ptr<PrefetchedEventPage> m_prefetchedEventPage;
    // The new-event records waiting for an insert's answer: client id to record, by calendar.
    std::optional<QHash<QString, QHash<QString, km::ostore::ObjectID>>> m_waitingInserts;
    // The event sends: the batch's calendar, and the phase of the new-event step.
    QString m_calendarIdForEvents;
    bool m_fetchNewLocalExceptions = false;
    // Deleted-item records (object URIs) a transient failure keeps for the next sync; this run's
    // later passes leave them out so the step ends.
    QSet<QString> m_deletionsKeptForNextSync;
};
