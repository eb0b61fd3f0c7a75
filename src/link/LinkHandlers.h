// What the link calls in the subsystems above it. Each subsystem implements its interface and
// registers it with KMDistributedController at start-up (KMDistributedController::set...Handler).
// While an interface is not registered, the incoming message that needs it is logged and ignored.
//
// Every method is called on the thread written beside it: "main" = the GUI thread, "xpc" = the
// link's own D-Bus thread (KMDistributedController::xpcThread()). Calls arrive in the order the main
// application sent them.
#pragma once

#include <QString>
#include <QVariantMap>

namespace km::link {

// Settings (shared settings controller and the key registry).
class IPreferencesHandler {
public:
    virtual ~IPreferencesHandler() = default;
    // main. The main application changed one key of the shared suite: re-read it, tell local
    // observers, send nothing back (RefreshWithKey).
    virtual void reloadKey(const QString &key) = 0;
    // main, 0.5 s after the request. Reload every setting and the logging topic switches
    // (RefreshHelperPreferences); the application handler's setupMenuBarItem() follows.
    virtual void notifyAppChangesForSettingsImport() = 0;
};

// The calendar store.
class IStoreHandler {
public:
    virtual ~IStoreHandler() = default;
    // main. A save in the main application (ProcessWithChangeDictionary), passed through unchanged.
    virtual void handleCalendarStoreNotification(const QVariantMap &changeDictionary) = 0;
};

// The system-calendar bridge.
class IEventKitHandler {
public:
    virtual ~IEventKitHandler() = default;
    virtual void setDelayNextEKReminderUpdate(bool delay) = 0;     // main
    virtual void setSuspendEKCacheUpdates(bool suspend) = 0;       // xpc
    virtual void startEKReminderCacheUpdate() = 0;                 // xpc
    virtual void ekSettingsChanged() = 0;                          // xpc (hands its work to main)
    virtual void ekReminderSettingsChanged() = 0;                  // xpc (hands its work to main)
};

// Alarm notifications.
class IAlarmHandler {
public:
    virtual ~IAlarmHandler() = default;
    virtual void resetAlarms() = 0;                                // main
    // main, in this order: killAllFuture..., then removeAllEventKitAlarms() when killAllFuture,
    // then createUpcomingEventKitAlarms() when recreateUpcoming.
    virtual void killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(
        bool killAllFuture, bool purgeOldAlarm, bool recreateUpcoming) = 0;
    virtual void removeAllEventKitAlarms() = 0;                    // main
    virtual void createUpcomingEventKitAlarms() = 0;               // main
    virtual void resetEKAlarms() = 0;                              // xpc
    // main: a queued RemoveScheduledNotificationWithAlarmIdentifier, applied right after the next
    // change dictionary was handed to the store.
    virtual void removeAlarmWithIdentifier(const QString &identifier) = 0;
};

// The sync engine.
class ISyncHandler {
public:
    virtual ~ISyncHandler() = default;
    // main. objectURI parses as an absolute URL; resolve it with the store's strict URI parser and
    // sync it only when it names a sync account.
    virtual void syncAccountWithObjectURI(const QString &objectURI, uint behavior) = 0;
    virtual void syncAllWithSyncType(uint behavior) = 0;           // main
    virtual void syncSubscribedCalendars() = 0;                    // main
    virtual void setAutoSyncMinutes(int minutes) = 0;              // main
    virtual bool isHelperSynching() = 0;                           // xpc (answers IsSynching)
};

// The notes service's session.
class IEvernoteHandler {
public:
    virtual ~IEvernoteHandler() = default;
    virtual void clearSharedSession() = 0;                         // xpc
};

// The application's status item.
class IApplicationHandler {
public:
    virtual ~IApplicationHandler() = default;
    virtual void setupMenuBarItem() = 0;                           // main
};

} // namespace km::link
