// The one object through which the program reaches the system calendars: two system stores (events,
// reminders), the serial queue of all system-calendar cache work, the locks of the caches, the
// authorization state and the flags that steer cache updates. It mirrors the system's event
// calendars as KMCalCalendarEK rows and implements what the store and the link ask of the bridge
// and what the mirrors ask of it (EKMirrorHost).
// Sources: EventKitController.cpp (creation, authorization, notices, class operations, the store's
// and the link's interfaces), EventKitControllerCalendarCache.cpp (the mirror, ignore list, filter
// and dictionary caches), EventKitControllerCalendars.cpp (calendar lists, default calendar,
// effective filter, inclusion test), EventKitControllerChanges.cpp (change notices, the coalescing
// timer, retries, source refresh), EventKitControllerCacheWindow.cpp (the cached event window, the
// planning of fills and the recorded fills in flight; the fill itself is CacheEKEventsOperation),
// EventKitControllerCacheReset.cpp (the switch, the reset and the relationships kept across it),
// EventKitControllerLookups.cpp (system objects by item identifier), EventKitControllerWriteBack.cpp
// (writes, deletes, the batch commit and its failures, held reminders),
// EventKitControllerReminderLists.cpp (reminder lists as KMProjectEK mirrors, the list import),
// EventKitControllerReminderAccess.cpp (reminder access, the reminders switch, default task list),
// EventKitControllerReminderCache.cpp (scheduling and reset of the reminder cache updates).
//
// Threads: notices are posted on the main thread; change handling and the switches run there.
// Lock order: calendarDictionaryLock before ekCalendarCacheUpdateLock, which a reconciliation only
// tries; activeFetchLock before ekCalendarCacheUpdateLock; cacheDateLock innermost;
// projectDictionaryLock before ekProjectCacheUpdateLock, which is only tried.
#pragma once

#include "link/LinkHandlers.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalCalendarEKServices.h"
#include "eventkit/EKMirrorHost.h"
#include "eventkit/KMProjectEK.h"
#include "platform/base/CancellationToken.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/OperationQueue.h"
#include "platform/syscalendar/EKEventStore.h"
#include "store/AlmanderID.h"
#include "store/IEventKitBridge.h"
#include "store/IEventKitItemSource.h"
#include "store/KMFetchRequest.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class KMCalCalendarStore;
class KMDistributedController;

inline const QString KMEventKitUpdateNotification = QStringLiteral("KMEventKitUpdateNotification");
inline const QString KMEventKitRefreshNotification = QStringLiteral("KMEventKitRefreshNotification");
inline const QString KMEventKitReminderRefreshNotification = QStringLiteral("KMEventKitReminderRefreshNotification");
inline const QString KMCalendarFilterChangedNotification = QStringLiteral("KMCalendarFilterChangedNotification");

class EventKitController : public km::store::IEventKitBridge,
                           public km::store::IEventKitItemSource,
                           public km::link::IEventKitHandler,
                           public KMCalCalendarEKServices,
                           public EKMirrorHost {
public:
    using EKCalendarPtr = km::syscal::EKCalendarPtr;
    using EKCalendarList = QList<EKCalendarPtr>;
    using Completion = std::function<void(bool granted, km::Error error)>;
    // Calendar identifier -> mirror row of one store.
    using CalendarDictionary = QHash<QString, km::ostore::ObjectRef<KMCalCalendarEK>>;

    static inline const QString kQueueName = QStringLiteral("com.larvickworks.almander.ek");
    static inline const QString kSupportOnKey = QStringLiteral("KMEventKitSupportOn");
    static inline const QString kReminderSupportOnKey = QStringLiteral("KMEKReminderSupportOn");
    static inline const QString kCalendarsToIgnoreKey = QStringLiteral("KMEventKitCalendarsToIgnore");
    static inline const QString kCalendarsToReadKey = QStringLiteral("KMEventKitCalendarsToRead");
    static inline const QString kAlmanderIDMapKey = QStringLiteral("KMEventKitAlmanderIDtoEKCalendarKey");
    static inline const QString kErrorDomain = QStringLiteral("EventKitController");
    static constexpr long long kNilIdentifierErrorCode = 314159;
    // Coalescing delay of change notices once the first update ran, and the retry interval while
    // the database is closed.
    static constexpr double kUpdateTimerDelay = 3.0;
    static constexpr double kClosedDatabaseRetryDelay = 5.0;
    static constexpr double kMinimumSecondsSinceLastFetch = 1.0;
    static constexpr double kSourceRefreshInterval = 5.0;

    // What the controller takes from the program above it (the application state, the system's
    // authorization answer), so tests can stand in for them.
    struct Environment {
        std::function<bool()> setupAssistantIsActive = [] { return false; };
        // EventKit's class-level status for an entity type.
        std::function<int(int entityType)> authorizationStatus = [](int type) {
            return km::syscal::EKEventStore::authorizationStatusForEntityType(type);
        };
        // Asks the store for access; completion on any thread.
        std::function<void(km::syscal::EKEventStore &, int entityType, Completion)> requestAccess =
            [](km::syscal::EKEventStore &store, int type, Completion completion) {
                store.requestAccessToEntityTypeCompletion(type, std::move(completion));
            };
    };

    // The process's controller (made on the first call, safe against concurrent first calls).
    static EventKitController *defaultController();
    // What the process's controller is made with; set before the first defaultController().
    static void setDefaultEnvironment(Environment environment);
    // The controller registered with the store (the process's one; a test's own in tests).
    static EventKitController *registeredController();
    // Registers the controller with the store's slots, the mirrors' slot and the link (when given).
    static void registerWithStoreAndLink(EventKitController *controller, KMDistributedController *link);
    // Removes the controller from every slot it is registered in.
    static void unregister(EventKitController *controller);

    // Runs the start-up (stores, observers, authorization on the main queue).
    EventKitController();
    explicit EventKitController(Environment environment);
    ~EventKitController() override;
    EventKitController(const EventKitController &) = delete;
    EventKitController &operator=(const EventKitController &) = delete;
    EventKitController *copyWithZone() { return this; }

    // ---- class operations ----
    static QStringList EKClassTypes();
    static bool ObjectIsEKType(const km::ostore::ManagedObject *object);
    static QString iOSEventsString();
    static QString iOSRemindersString();
    int currentAuthorizationStatusForEntityType(int entityType) const;
    static int ekSpanForCalSpan(int span);

    // ---- state ----
    km::syscal::EKEventStore *eventKitStore() const override { return m_eventKitStore.get(); }
    km::syscal::EKEventStore *eventKitReminderStore() const override { return m_eventKitReminderStore.get(); }
    km::OperationQueue &mainEventKitQueue() { return *m_mainEventKitQueue; }
    bool enabledEvents() const override;
    bool enabledReminders() const override;
    bool ekEventAuthorizationCheckComplete() const override { return m_ekAuthorizationStatus.load() != 0; }
    bool ekReminderAuthorizationCheckComplete() const override { return m_ekAuthorizationStatusReminder.load() != 0; }
    qint64 ekAuthorizationStatus() const { return m_ekAuthorizationStatus.load(); }
    bool isResettingCalendarCache() const override { return m_isResettingCalendarCache.load(); }
    bool isResettingCache() const override { return m_isResettingCache.load(); }
    void setIsResettingCache(bool on) { m_isResettingCache = on; }
    bool updateCacheOnFinishOfCacheUpdateForEvents() const { return m_updateCacheOnFinishOfCacheUpdateForEvents.load(); }
    bool suspendEKCacheUpdates() const { return m_suspendEKCacheUpdates.load(); }
    bool delayNextEKReminderUpdate() const { return m_delayNextEKReminderUpdate.load(); }
    bool useTimerForUpdate() const { return m_useTimerForUpdate.load(); }
    bool updateCacheRunFirstTimeForEvents() const { return m_updateCacheRunFirstTimeForEvents.load(); }
    bool setupRefreshNotification() const { return m_setupRefreshNotification.load(); }
    bool updateTimerIsPending() const;
    km::Date timeOfLastEKEventStoreChange() const override { return km::Date(m_timeOfLastEKEventStoreChange.load()); }
    std::optional<km::Date> timeOfLastEKReminderStoreChange() const override
    {
        const double changed = m_timeOfLastEKReminderStoreChange.load();
        return changed > 0 ? std::optional<km::Date>(km::Date(changed)) : std::nullopt;
    }
    std::optional<km::Date> minCacheDate() const;
    std::optional<km::Date> maxCacheDate() const;
    // Nullopt until first computed; an empty list stands for all calendars.
    std::optional<EKCalendarList> ekCalendarsFilter() const;
    void setEkCalendarsFilter(std::optional<EKCalendarList> filter);
    QStringList ekCalendarIgnoreStringIdentifiersArray() const override;
    void setSettingsChanged(bool on) { m_settingsChanged = on; }

    // ---- authorization ----
    bool checkForEKAuthorizationWithGrantedCompletion(Completion completion);
    void performBlockWhenMainEventKitQueueIsClear(std::function<void()> block);
    bool queueContainsPendingEKEventCacheUpdateOperations() const { return false; }
    bool queueContainsActiveOrPendingEKEventCacheUpdateOperations() const { return false; }
    void setSuspendEKCacheUpdates(bool suspend) override;
    void setDelayNextEKReminderUpdate(bool delay) override { m_delayNextEKReminderUpdate = delay; }
    void preserveEKCacheFromTo(km::Date from, km::Date to);
    // Posts "KMEventKitUpdateNotification" on the main thread (later, when called elsewhere).
    void sendEKUpdateNotification();
    void handleEKDictionaryDidGetUpdated() override { sendEKUpdateNotification(); }
    void watchDataManagerReceivedEKUpdate() { sendEKUpdateNotification(); }

    // ---- the calendar mirror and caches ----
    void _updateEKCalendarCacheUsingStore(KMCalCalendarStore *store);
    // Brings the event rows of the cached window up to date with the files: changed events are
    // copied again, new ones inserted, rows of events gone deleted (rows with unsaved edits are
    // left to their own save).
    void _refreshEKEventRowsInCachedWindowUsingStore(KMCalCalendarStore *store);
    void _updateEKCalendarsFilterWithEventKitCalendars(const EKCalendarList &calendars);
    CalendarDictionary calendarDictionaryUsingStore(KMCalCalendarStore *store);
    void primeCalendarDictionaryCacheForStore(KMCalCalendarStore *store) { calendarDictionaryUsingStore(store); }
    void removeCalendarCacheForStore(KMCalCalendarStore *store);
    void resetCalendarDictionaryCache();
    static QHash<QString, AlmanderID>
    _almanderIDToEKCalendarExternalIdentifierMapUsingCalendarDictionary(const CalendarDictionary &dictionary);
    KMCalCalendarEK *kmCalCalendarWithEKCalendarUsingStore(const EKCalendarPtr &calendar, KMCalCalendarStore *store) override;
    KMCalCalendarEK *kmCalCalendarWithObjectURIUsingStore(const QUrl &uri, KMCalCalendarStore *store);
    AlmanderID almanderIDForEKCalendarExternalIdentifier(const QString &identifier);
    // Mirrors of the store (unsaved ones too); exactly KMCalCalendarEK rows.
    static QList<km::ostore::ObjectRef<KMCalCalendarEK>> fetchMirrors(KMCalCalendarStore *store);

    // ---- calendars and filter ----
    static KMFetchRequest fetchRequestForCalendarEKForStore(KMCalCalendarStore *store);
    // Nullopt when events are not enabled (editableCalendars: also when none is editable).
    std::optional<km::ostore::ObjectList> calendars();
    std::optional<km::ostore::ObjectList> editableCalendars();
    void calendarsUsingStoreFinishUsingBlock(KMCalCalendarStore *store,
                                             std::function<void(const km::ostore::ObjectList &)> block);
    EKCalendarList allEventEKCalendars() const;
    km::ostore::ManagedObject *defaultEKCalendarUsingStore(KMCalCalendarStore *store) override;
    EKCalendarList _effectiveEKFilterWithKMCalCalendarFilter(const std::optional<km::ostore::ObjectList> &filter);
    static bool _includeEventInResults(const km::syscal::EKEvent &event);
    void refreshSettingsAndEnableDefaultCalendars();

    // ---- the cached event window and its fills ----
    struct CacheFetchRange {
        km::Date startDate, endDate;
    };
    static constexpr double kCacheEdgeStep = 1.0;
    static constexpr double kMaxBridgedGap = 15552000.0;
    // Writes both ends and their metadata copies (nullopt removes a key).
    void setMinCacheDateMaxCacheDate(std::optional<km::Date> min, std::optional<km::Date> max);
    void clearCacheDates();
    bool cacheContainsDataForRangeStartingOn(km::Date start, km::Date end);
    // Also counts the fills queued or running as cached.
    bool cacheContainsOrWillContainDataForRangeStartingOn(km::Date start, km::Date end);
    // Plans and starts the fills that bring [start, end] into the window; store null = default.
    void updateCacheToIncludeDataFrom(km::Date start, km::Date end, KMCalCalendarStore *store);
    bool cacheRefreshWouldBeRequiredToFetchDatesFrom(km::Date start, km::Date end);
    double lastTimeForFetch() const { return std::max(m_lastEKFetchTime.load(), m_lastEKFetchTimeReminder.load()); }
    bool _databaseContainsCachedEKEvents();
    // Records the range and fills it: queued for the default store (or null), else on this thread
    // once the system-calendar queue is held (refused on the main thread).
    void _cacheDataBetween(km::Date start, km::Date end, KMCalCalendarStore *store);
    // Removes the recorded range of these days (the oldest range, logged, when none matches).
    void removeDateRangeInActiveCacheFetchesFrom(km::Date start, km::Date end);
    QList<CacheFetchRange> activeCacheFetches();

    // ---- cache reset and the system-calendars switch (EventKitControllerCacheReset.cpp) ----
    static inline const QString kSavedFilterInfoFileName = QStringLiteral("ekcalendarsavedfilterinfo.array");
    static inline const QString kDefaultEventKitCalendarKey = QStringLiteral("KMDefaultEventKitCalendarIdentifier");
    static inline const QString kFilterDictionaryKey = QStringLiteral("KMFilterDictionary");
    static inline const QString kReminderLastCompletedFetchKey = QStringLiteral("KMEKReminderLastCompletedDateFetch");
    // The saved-filter file is read back within these limits.
    static constexpr qint64 kSavedFilterInfoMaximumBytes = 1 << 20;
    static constexpr qint64 kSavedFilterInfoMaximumElements = 1 << 16;
    // Entity bits of the removal of mirrored data.
    static constexpr int kEventsBit = 1, kRemindersBit = 2;
    // Throws the event mirror away on the system-calendar queue (once while one is queued or
    // running): filter links and default calendar kept, mirror rows and window removed, the
    // calendar mirror rebuilt when events are enabled. Events refill lazily.
    void refreshEventKitStore();
    // Removes the mirrored data of the entity bits and saves: event calendars with their items
    // and the window; reminder lists with their tasks (task templates move to the Inbox). With no
    // controller the window keys go from the store metadata directly.
    static void RemoveAllCacheObjectsInKMCacheForEntityTypeStore(int type, KMCalCalendarStore *store,
                                                                 EventKitController *controller);
    void RemoveAllCacheObjectsInKMCacheForEntityTypeStore(int type, KMCalCalendarStore *store) override;
    // Resets when events are off but mirrored calendars or events remain.
    void _cleanUpStrayCachedEventDataIfEventKitSupportIsTurnedOff();
    // Keeps the default system calendar's URL and, unless a saved-filter file is still waiting,
    // writes the filter links of the mirrors to it (removes it when there are none).
    void preserveEKCalendarRelationships();
    // After every reconciliation (main thread, default store): the default calendar back, the
    // links back to the mirrors of the same system calendars, the file removed. An unusable file
    // is removed and restores nothing.
    void restoreEKCalendarRelationshipsIfNecessaryUsingStore(KMCalCalendarStore *store);
    static QString savedCalendarInfoPath();

    // ---- items stranded under a mirror (EventKitControllerStrandedItems.cpp) ----
    // Events saved under a mirrored calendar without ever reaching its folder (no external
    // identifier): written to the folder now; those the folder does not take move to the program's
    // own default event calendar, named in one notification. Run once after the first
    // reconciliation; answers how many rows were written and how many moved.
    struct StrandedRepair {
        int written = 0;
        int moved = 0;
    };
    StrandedRepair repairStrandedItemsUsingStore(KMCalCalendarStore *store);
    // A row that never reached a file, as a new event of the program's own default event calendar
    // (the row deleted, neither saved); null when the program has no calendar to take it.
    static km::ostore::ManagedObject *moveStrandedEventToOwnCalendar(km::ostore::ManagedObject *row,
                                                                     KMCalCalendarStore *store);
    // The rows moved so and saved; answers the titles moved and (calendarTitle) where to.
    static QStringList moveStrandedEventsToOwnCalendar(const km::ostore::ObjectList &rows, KMCalCalendarStore *store,
                                                       QString *calendarTitle);
    // "Kept in “calendar”: “title”, …" (empty for no titles).
    static QString movedEventsText(const QStringList &titles, const QString &calendarTitle);
    static inline const QString kStrandedItemsMovedAlertIdentifier = QStringLiteral("Alert-EventKitItemsMoved");
    // Tasks saved under a mirrored reminder list (or marked as reminders) without ever reaching a
    // file: written to their list's folder now (the default list's when they name none); those
    // that cannot be written move to the program's own default task calendar and inbox, named in
    // one notification. Run once after the first reminder update with reminder access granted.
    StrandedRepair repairStrandedTasksUsingStore(KMCalCalendarStore *store);
    // The tasks as the program's own (calendar, inbox, no reminder), saved as the user's change;
    // answers the titles moved and (calendarTitle) where to. A task with nowhere to go stays.
    static QStringList moveStrandedTasksToOwnCalendar(const km::ostore::ObjectList &tasks, KMCalCalendarStore *store,
                                                      QString *calendarTitle);
    static inline const QString kStrandedTasksMovedAlertIdentifier = QStringLiteral("Alert-EventKitTasksMoved");

    // ---- reads of system events (EventKitControllerEvents.cpp) ----
    // The database request for cached mirrors overlapping the range (timed ones in absolute time,
    // all-day ones in GMT wall-clock time); calendars and store do not narrow it. Nullopt for a
    // missing bound.
    static std::optional<KMFetchRequest> ekEventFetchRequestWithStartDateEndDate(std::optional<km::Date> start,
                                                                              std::optional<km::Date> end);
    // Cached mirrors of the range in the store (empty when events are off).
    km::ostore::ObjectList eventsWithStartDateEndDateCalendarsUsingStore(km::Date start, km::Date end,
                                                                         KMCalCalendarStore *store);
    // Cached mirrors of the range in the default store, handed to block on the main queue once the
    // window covers the range (at once on the calling thread, empty, when events are off).
    // Calendars do not narrow the read.
    void fetchEventsWithStartDateEndDateCalendarsFinishUsingBlock(km::Date start, km::Date end,
                                                                  const std::optional<km::ostore::ObjectList> &calendars,
                                                                  std::function<void(const km::ostore::ObjectList &)> block);
    // Mirrors of the range read from the system store into the temporary store, in the system
    // store's order; cancelled and declined events are left out.
    km::ostore::ObjectList eventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
        km::Date start, km::Date end, const std::optional<km::ostore::ObjectList> &calendars,
        KMCalTemporaryCalendarStore *store);
    // The same on the system-calendar queue; the block runs on the main thread (at once on the
    // calling thread when events are off or the filter is empty).
    void fetchEventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
        km::Date start, km::Date end, const std::optional<km::ostore::ObjectList> &calendars,
        std::shared_ptr<KMCalTemporaryCalendarStore> store, std::function<void(const km::ostore::ObjectList &)> block);
    km::ostore::ManagedObject *ekEventWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                             KMCalTemporaryCalendarStore *store);
    km::ostore::ManagedObject *ekCalendarWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                                KMCalTemporaryCalendarStore *store);
    km::ostore::ManagedObject *ekReminderWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                                KMCalTemporaryCalendarStore *store);
    km::ostore::ManagedObject *ekProjectWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                               KMCalTemporaryCalendarStore *store);
    // The series event of a repeating or detached event; null for a single event.
    km::syscal::EKEventPtr rootEKEventForEKEvent(const km::syscal::EKEvent &event) const;
    // The identifier rootEKEventForEKEvent looks up first: of a detached occurrence, the part
    // before "/RID=" (at most 10 characters after it) or "<!ExceptionDate!>" (at most 8).
    static QString baseEventIdentifier(const QString &identifier, bool detached);
    // A KMCalEventEK outside the default store's context.
    static bool isEventKitTemporaryObject(const km::ostore::ManagedObject *object);

    // ---- change notices ----
    void receivedEKUpdateNotification(const km::Notification &notification);
    void receivedEKReminderUpdateNotification(const km::Notification &notification);
    // sender: a notification name, "Timer", or empty for a start by the program itself.
    void _startDelayedEKCacheUpdate(const QString &sender);
    void startCacheUpdate();
    void updateEKCacheData(const QString &sender);
    bool cacheIsBeingUpdated() const override;
    // "DatabaseRefreshedNotification": both mirrors reset, unless only a reload was asked for.
    void resetStoreAndClearCache(const km::Notification &notification);
    void cancelEKCacheDataUpdate() {}
    void cancelCacheAdditionOperations() {}
    void refreshSourcesIfNecessary();

    // ---- switches (the link hands these over from its thread) ----
    void ekSettingsChanged() override;
    void ekReminderSettingsChanged() override;
    void startEKReminderCacheUpdate() override;

    // ---- the store's interfaces ----
    void insertObjectsIntoEKStore(const km::ostore::ObjectList &objects) override;
    km::Error commitBatch() override;
    void batchDeleteReminders(const km::ostore::ObjectList &tasks) override;
    void deleteProject(km::ostore::ManagedObject *project) override;
    std::optional<km::store::EventKitCalendarKeys> calendarKeysForIdentifier(const QString &calendarIdentifier) override;
    QUrl objectURIForMirror(const km::ostore::ManagedObject *mirror) override;
    QString sourceTitleForCalendar(const km::ostore::ManagedObject *calendar) override;
    km::ostore::ObjectList eventsWithStartDateEndDate(km::Date start, km::Date end,
                                                      const std::optional<km::ostore::ObjectList> &calendars,
                                                      KMCalCalendarStore *store) override;
    // A KMEKEventFetchOperation of the arguments; the calendars of the store are primed and the
    // filter resolved here, on the thread of the store and of the filter's rows.
    std::shared_ptr<km::store::IEKEventFetchOperation>
    newEKEventFetchOperation(const km::store::EKEventFetchArguments &arguments, KMCalCalendarStore *store) override;
    km::ostore::ManagedObject *ekObjectWithIdentifier(const AlmanderID &identifier,
                                                      KMCalTemporaryCalendarStore *store) override;
    km::ostore::ManagedObject *calendarWithObjectURI(const QUrl &uri, KMCalCalendarStore *store) override;
    void deleteCalendar(km::ostore::ManagedObject *calendar, KMCalCalendarStore *store) override;
    bool updateEventForSpan(km::ostore::ManagedObject *event, int span, km::Error *error) override;
    bool deleteEventForSpan(km::ostore::ManagedObject *event, int span) override;

    // ---- the mirrors' interface ----
    EKCalendarPtr calendarWithIdentifier(const QString &identifier) override;
    quint64 mirrorKeyHash(const QString &string) const override { return ekPrimaryKeyHasher(string); }

    // ---- lookups by item identifier (EventKitControllerLookups.cpp) ----
    // Event, reminder, or calendar (also a reminder list); empty for none.
    using EKObject = std::variant<std::monostate, km::syscal::EKEventPtr, km::syscal::EKReminderPtr, EKCalendarPtr>;
    // The system object an identifier names, by its type; empty for a type that is not mirrored.
    EKObject ekObjectForAlmanderID(const AlmanderID &identifier);
    // For a repeating event the instance at the identifier's occurrence date.
    km::syscal::EKEventPtr ekEventWithIdentifier(const AlmanderID &identifier);
    km::syscal::EKReminderPtr ekReminderWithIdentifier(const AlmanderID &identifier);
    EKCalendarPtr ekProjectWithIdentifier(const AlmanderID &identifier);
    // The event calendar; one found again by title and source gets its new identifier written
    // into the identifier passed in (copies share it).
    EKCalendarPtr ekCalendarWithIdentifier(const AlmanderID &identifier);

    // ---- write-back (EventKitControllerWriteBack.cpp) ----
    // Identifier of the notification that tells the user a write to the system calendars failed.
    static inline const QString kWriteFailedAlertIdentifier = QStringLiteral("Alert-EventKitWriteFailed");
    void updateCalendar(km::ostore::ManagedObject *calendar);
    void updateProject(km::ostore::ManagedObject *project) override;
    void updateReminder(km::ostore::ManagedObject *task) override;
    void deleteReminder(km::ostore::ManagedObject *task);
    std::shared_ptr<km::syscal::EKReminder> reminderForTask(const km::ostore::ManagedObject *task) override;
    void registerToSaveWhenAuthorized(km::ostore::ManagedObject *object) override;
    void _processPendingUnsavedReminders();
    bool batchChangesWaitingToCommit() const { return m_batchChangesWaitingToCommit.load(); }
    bool autoCommit() const { return m_autoCommit.load(); }
    void setAutoCommit(bool on) { m_autoCommit = on; }
    int pendingReminderCount() const;
    // For tests: the reminder authorization status as the reminder side would have settled it.
    void setReminderAuthorizationStatusForTesting(qint64 status) { m_ekAuthorizationStatusReminder = status; }

    // ---- reminder lists as projects (EventKitControllerReminderLists.cpp) ----
    static inline const QString kReminderListsToIgnoreKey = QStringLiteral("KMEventKitReminderListsToIgnore");
    static inline const QString kConvertFromReminderListKey = QStringLiteral("KMEKReminderConvertFromReminderList");
    static inline const QString kConvertToSyncAccountKey = QStringLiteral("KMEKReminderConvertToKMSyncAccount");
    // List identifier -> mirror of one store.
    using ProjectDictionary = QHash<QString, km::ostore::ObjectRef<KMProjectEK>>;
    EKCalendarList allReminderCalendars() const;
    // Nullopt when no list is ignored (every list is read).
    std::optional<EKCalendarList> ekReminderCalendarsFilter() const;
    // Null unless reminders are enabled.
    KMProjectEK *defaultEKProjectUsingStore(KMCalCalendarStore *store) override;
    KMProjectEK *kmProjectWithEKCalendarUsingStore(const EKCalendarPtr &calendar, KMCalCalendarStore *store);
    ProjectDictionary projectDictionaryUsingStore(KMCalCalendarStore *store);
    void resetProjectDictionaryCache();
    KMProjectEK *kmProjectWithObjectURIUsingStore(const QUrl &uri, KMCalCalendarStore *store);
    KMProjectEK *addEKCalendarToProjectCacheUsingStore(const EKCalendarPtr &calendar, KMCalCalendarStore *store);
    // Reconciles the store's mirrors with the lists (returns at once while another thread does).
    void _updateEKProjectsCacheUsingStore(KMCalCalendarStore *store);
    // The identifier the setting names; none for a missing, empty or malformed text.
    static std::optional<AlmanderID> _importProjectForKey(const QString &key);
    // Moves the tasks of the list named by one setting into the project named by the other
    // (main thread; the work runs on a background store). False when nothing was started.
    bool importAllRemindersIntoAlmanderProjectNow();
    // For tests: a block run when an import finished, instead of the progress overlay.
    void setImportFinishedForTesting(std::function<void(int moved)> block) { m_importFinished = std::move(block); }

    // ---- reminder access and the reminders switch (EventKitControllerReminderAccess.cpp) ----
    static inline const QString kReminderSettingsChangedNotification = QStringLiteral("KMEKReminderSettingsChanged");
    // Asks for reminder access while the switch is on; the completion runs on the main queue
    // (at once with NO while the switch is off or a setup assistant runs).
    void _checkForEKAuthorizationRemindersWithGrantedCompletion(Completion completion);
    // Points task templates made for reminders at the store's default reminder list; the caller saves.
    void _validateProjectOnAllReminderTemplatesWithStore(KMCalCalendarStore *store);
    qint64 ekAuthorizationStatusReminder() const { return m_ekAuthorizationStatusReminder.load(); }
    bool setupRefreshNotificationReminder() const { return m_setupRefreshNotificationReminder.load(); }

    // ---- reminder cache updates (EventKitControllerReminderCache.cpp) ----
    // sender: a notification name, "Timer", or empty for a start by the program itself.
    // Queues one UpdateEKReminderCache now (at most one waits; retried while the database is closed).
    void updateEKReminderCacheData(const QString &sender);
    // Queues an update now, or after the coalescing delay while the main application asked for it.
    void _startDelayedEKReminderCacheUpdate(const QString &sender);
    void cancelEKReminderCacheDataUpdate();
    bool reminderCacheIsBeingUpdated() const;
    bool queueContainsPendingEKReminderCacheUpdateOperations() const;
    bool queueContainsActiveOrPendingEKReminderCacheUpdateOperations() const;
    // Throws the reminder mirrors away on the system-calendar queue and, while reminders are
    // enabled, rebuilds them by an update. Does nothing while a reset runs.
    void refreshEventKitReminderStore();
    bool isResettingCacheReminders() const { return m_isResettingCacheReminders.load(); }
    // Starts an update when one is due and waits for the queue, at most timeout seconds.
    void cacheUpdateForBackgroundFetchWithTimeout(double timeout);
    // The built-in calendar of mirrored reminders exists and is saved (main thread).
    void ensureBuiltInReminderCalendarExists();
    bool _databaseContainsCachedReminders();
    // Resets when reminders are off but mirrored lists or tasks remain.
    void _cleanUpStrayCachedReminderDataIfEventKitSupportIsTurnedOff();
    bool reminderUpdateTimerIsPending() const;
    // Before the database closes at quit (main thread): no update starts any more, a running one
    // stops at its next cancellation check, and what is queued on the system-calendar queue has
    // run, so none of it reads the database while it closes.
    void finishQueuedWorkBeforeQuit();
    // For tests: the reminder updates put on the system-calendar queue so far.
    int reminderCacheUpdatesQueued() const { return m_reminderCacheUpdatesQueued.load(); }

    // For tests: the coalescing and retry delays in seconds; a block run inside each
    // reconciliation while it holds its lock; the number of reconciliations that ran to the end.
    void setDelaysForTesting(double updateTimerDelay, double retryDelay);
    void setDuringReconciliationForTesting(std::function<void()> block) { m_duringReconciliation = std::move(block); }
    int reconciliationCount() const { return m_reconciliationCount.load(); }

private:
    // Brings the range into the cached event window before a cached read (joined with the window
    // logic; until then the read sees what the fills stored).
    void ensureCachedWindowIncludes(km::Date start, km::Date end, KMCalCalendarStore *store);
    void _initEventKitStore();
    void eventsStartUpCompletion(bool granted);
    void remindersStartUpCompletion(bool granted);
    // Access was granted at start-up: later on the main queue the side's fetch time is cleared,
    // its first update asked for, its change notices followed and its refresh notice posted.
    void startSideAfterAccess(std::atomic<double> EventKitController::*lastFetch,
                              void (EventKitController::*startDelayedUpdate)(const QString &),
                              std::atomic<bool> EventKitController::*followNotices, const QString &refreshNotification);
    // Hands the call to the main queue when not on the main thread; true when it did.
    bool passedToMainQueue(void (EventKitController::*handler)());
    bool passedToMainQueue(void (EventKitController::*handler)(const QString &), const QString &sender);
    void beginObservingPreferenceChanges();
    void stopOberservingPreferenceChanges();
    void scheduleUpdate(double delay, const QString &sender);
    // Queues a mirror reset on the system-calendar queue: before(controller), then inStore in a
    // per-thread store of the default store with that name and sync tracking off; the flag is
    // cleared when the operation ends, also when it was cancelled before it ran.
    void queueMirrorReset(std::atomic<bool> EventKitController::*resetting, const QString &storeName,
                          std::function<void(EventKitController &)> before,
                          std::function<void(EventKitController &, KMCalCalendarStore *)> inStore);
    // Stops and forgets a pending reminder update timer.
    void cancelReminderUpdateTimer();
    QStringList readIgnoreList() const;
    void setIgnoreList(const QStringList &list);
    KMCalCalendarEK *firstMirrorWithURI(KMCalCalendarStore *store, const QUrl &uri);

    Environment m_environment;
    std::unique_ptr<km::OperationQueue> m_mainEventKitQueue;
    std::recursive_mutex ekCalendarCacheUpdateLock;
    std::mutex cacheDateLock;
    std::recursive_mutex activeFetchLock;
    std::recursive_mutex calendarDictionaryLock;
    // Store UID -> identifier -> mirror of that store; guarded by calendarDictionaryLock.
    QHash<QString, CalendarDictionary> m_calendarDictionary;
    QHash<QString, AlmanderID> m_almanderIDMap;
    std::atomic<bool> m_autoCommit{false};
    std::atomic<bool> m_batchChangesWaitingToCommit{false};
    std::optional<km::Date> m_preserveMinDate, m_preserveMaxDate;
    std::atomic<bool> m_useTimerForUpdate{false};
    std::atomic<bool> m_useTimerForUpdateReminders{false};
    std::atomic<bool> m_updateCacheRunFirstTimeForReminders{false};
    std::atomic<bool> m_updateCacheRunFirstTimeForEvents{false};
    // Guarded by ekCalendarCacheUpdateLock.
    QStringList m_ekCalendarIgnoreStringIdentifiersArray;
    std::atomic<bool> m_setupRefreshNotification{false};
    std::atomic<bool> m_settingsChanged{false};
    std::atomic<qint64> m_ekAuthorizationStatus{0};
    std::atomic<qint64> m_ekAuthorizationStatusReminder{0};
    std::atomic<double> m_lastEKFetchTime{0};
    std::atomic<double> m_lastEKFetchTimeReminder{0};
    std::atomic<bool> m_setupRefreshNotificationReminder{false};
    // Guarded by cacheDateLock.
    std::optional<km::Date> m_minCacheDate, m_maxCacheDate;
    // Fills queued or running, oldest first; guarded by activeFetchLock.
    QList<CacheFetchRange> m_activeCacheFetches;
    // Main thread only.
    std::optional<km::CancellationToken> m_updateTimer;
    std::atomic<bool> m_isResettingCalendarCache{false};
    std::atomic<bool> m_isResettingCache{false};
    std::atomic<bool> m_suspendEKCacheUpdates{false};
    std::atomic<bool> m_delayNextEKReminderUpdate{false};
    std::atomic<bool> m_updateCacheOnFinishOfCacheUpdateForEvents{false};
    // Guarded by m_reminderTimerLock: the update may be queued again from the update's thread.
    mutable std::mutex m_reminderTimerLock;
    std::optional<km::CancellationToken> m_updateTimerReminder;
    std::atomic<int> m_reminderCacheUpdatesQueued{0};
    std::atomic<bool> m_isResettingCacheReminders{false};
    std::atomic<bool> m_updateCacheOnFinishOfCacheUpdateForReminders{false};
    std::unique_ptr<km::syscal::EKEventStore> m_eventKitStore;
    std::unique_ptr<km::syscal::EKEventStore> m_eventKitReminderStore;
    mutable std::mutex m_filterMutex;
    std::optional<EKCalendarList> m_ekCalendarsFilter;
    std::atomic<double> m_timeOfLastEKEventStoreChange{0};
    std::atomic<double> m_timeOfLastEKReminderStoreChange{0};
    // Main thread only: the last source refresh of each store (seconds since 2001, 0 = never).
    double m_lastEventsSourceRefresh = 0;
    double m_lastRemindersSourceRefresh = 0;
    std::atomic<double> m_updateTimerDelay{kUpdateTimerDelay};
    std::atomic<double> m_retryDelay{kClosedDatabaseRetryDelay};
    std::atomic<bool> m_privacyAlertShown{false};
    std::function<void()> m_duringReconciliation;
    std::atomic<int> m_reconciliationCount{0};
    std::atomic<bool> m_strandedItemsRepaired{false};
    std::atomic<bool> m_strandedTasksRepaired{false};
    std::once_flag m_initOnce;
    QList<km::NotificationCenter::Token> m_notificationTokens;
    QList<quint64> m_preferenceTokens;
    // ---- write-back state ----
    struct WrittenMirror {
        km::ostore::ObjectRef<> object;
        QString calendarTitle;
    };
    // Notes a write of the batch (and its failure, when it failed).
    void recordWrite(km::ostore::ManagedObject *mirror, const km::Error &failure = {});
    void recordFailure(const QString &calendarTitle, const km::Error &failure);
    // Tells the user once and brings the written rows back to what the files hold.
    void reportFailedBatch(const QStringList &calendarTitles, const km::Error &failure,
                           const QList<WrittenMirror> &written);
    // Answers the text naming the new events moved to the program's own calendar (empty: none).
    static QString refreshMirrorsFromFiles(const QList<km::ostore::ObjectID> &ids);
    bool saveReminderObject(km::ostore::ManagedObject *object, bool commit);
    std::mutex m_batchLock;
    QList<WrittenMirror> m_batchWrites;      // guarded by m_batchLock
    QStringList m_batchFailedCalendars;      // guarded by m_batchLock
    km::Error m_batchFailure;                // guarded by m_batchLock
    mutable std::mutex m_pendingRemindersLock;
    std::multimap<double, AlmanderID> pendingRemindersToSaveToEK; // guarded by m_pendingRemindersLock
    // ---- reminder access ----
    // After the switch went on and the queue drained: templates fixed, default list moved.
    void moveDefaultTaskListToReminders();
    void moveDefaultTaskListBack();
    // ---- reminder lists as projects ----
    static QList<km::ostore::ObjectRef<KMProjectEK>> fetchProjectMirrors(KMCalCalendarStore *store);
    // Lock order: projectDictionaryLock before ekProjectCacheUpdateLock, which is only tried.
    std::recursive_mutex projectDictionaryLock;
    std::recursive_mutex ekProjectCacheUpdateLock;
    // Store UID -> list identifier -> mirror; guarded by projectDictionaryLock.
    QHash<QString, ProjectDictionary> m_projectDictionary;
    std::function<void(int)> m_importFinished;
    // Cleared when the controller goes, so hops queued before never touch it.
    std::shared_ptr<std::atomic<EventKitController *>> m_self;
};
