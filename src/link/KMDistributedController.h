// The helper's end of the link with the main application, over the D-Bus session bus.
//
// The helper owns its well-known name (getAlmanderHelperBundleID()) and exports the Basic and Helper
// interfaces. Every incoming call is checked (same Unix user, the caller owns the main application's
// well-known name and runs the configured main-application executable); anything else is answered
// with org.freedesktop.DBus.Error.AccessDenied. The first verified caller becomes the connection;
// replies and outgoing messages go to its unique name only.
//
// Subsystems register their handler at start-up (see link/LinkHandlers.h):
//
//   KMDistributedController::sharedInstance()->setPreferencesHandler(
//       std::make_shared<MyPreferencesHandler>());          // receives RefreshWithKey and
//                                                           // RefreshHelperPreferences
//
// and send to the main application through the one sending path, from any thread:
//
//   KMDistributedController::sharedInstance()->sendDistributedNotificationXpcClosure(
//       false, [key](AlmanderMainXPCProtocol &main) { main.xpc_refreshWithKey(key); });
//
// Sending rules: with no connection nothing is sent and nothing is launched. When the main
// application is running, the closure runs at once on the calling thread. When it is not running
// and launch is true, its configured command is started and the closure runs once more 1.5 s later
// on the main thread, over whatever connection is current then; with launch false the message is
// dropped (logged at debug level).
#pragma once

#include "link/AlmanderHelperXPCProtocol.h"
#include "link/AlmanderMainXPCProtocol.h"
#include "link/LinkHandlers.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QThread;

class KMDistributedController : public QObject, public AlmanderHelperXPCProtocol {
    Q_OBJECT
public:
    using XpcClosure = std::function<void(AlmanderMainXPCProtocol &)>;

    // The process's link over the session bus, created on first use (any thread; it needs a
    // QCoreApplication). It shuts down when the application is about to quit.
    static KMDistributedController *sharedInstance();

    // A link over the given connection (tests use private connections). Create it on the main thread.
    explicit KMDistributedController(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);
    ~KMDistributedController() override;

    // --- Configuration (set before setupXPCListener) ---
    // The main application's executable; a caller running any other executable is refused. Empty
    // (the default) refuses every caller.
    void setMainApplicationExecutable(const QString &path);
    QString mainApplicationExecutable() const;
    // How the main application is launched: an absolute program path and fixed arguments, started
    // directly (no shell). Empty program: launching fails.
    void setMainApplicationLaunchCommand(const QString &program, const QStringList &arguments = {});
    // The displayable version text answered to GetVersionInfo (computed once at launch).
    void setVersionInfo(const QString &versionInfo);
    // Delay of the one delivery after a launch, in seconds (1.5 by default).
    void setLaunchRetryDelay(double seconds);
    double launchRetryDelay() const;

    // --- Handlers of incoming messages (nullptr unregisters; thread-safe) ---
    void setPreferencesHandler(std::shared_ptr<km::link::IPreferencesHandler> handler);
    void setStoreHandler(std::shared_ptr<km::link::IStoreHandler> handler);
    void setEventKitHandler(std::shared_ptr<km::link::IEventKitHandler> handler);
    void setAlarmHandler(std::shared_ptr<km::link::IAlarmHandler> handler);
    void setSyncHandler(std::shared_ptr<km::link::ISyncHandler> handler);
    void setEvernoteHandler(std::shared_ptr<km::link::IEvernoteHandler> handler);
    void setApplicationHandler(std::shared_ptr<km::link::IApplicationHandler> handler);

    // --- The link ---
    // Starts the link's D-Bus thread, exports the helper object and takes the helper's well-known
    // name (no queueing). False when there is no bus or the name is already owned (another helper
    // runs). Call once.
    bool setupXPCListener();
    // Unexports the object, releases the name and stops the D-Bus thread (also on destruction).
    void shutdown();

    // The unique bus name of the verified main application, empty when there is no connection.
    QString xpcConnection() const;
    // The thread on which the "xpc" handlers run (null before setupXPCListener).
    QThread *xpcThread() const;

    // The one way to send to the main application. Callable from any thread.
    void sendDistributedNotificationXpcClosure(bool launch, XpcClosure closure);

    // Applies the queued notification removals in arrival order (main thread).
    void removeUnscheduledAlarmNotifications();

    // True when the main application's well-known name has an owner on the bus.
    bool isOppositeApplicationRunning() const;
    // Starts the configured launch command; true when the process was started.
    bool launchOppositeApp();

    // --- AlmanderHelperXPCProtocol: called by the link's D-Bus thread for verified callers only ---
    void xpc_processWithChangeDictionary(const QVariantMap &changeDictionary) override;
    void xpc_DatabaseWillClose() override;
    void xpc_DatabaseRefreshed() override;
    void xpc_delayNextEKReminderCacheUpdate() override;
    void xpc_setSuspendEKCacheUpdatesWithDoSuspend(bool doSuspend) override;
    void xpc_startEKREminderCacheUpdate() override;
    void xpc_refreshWithKey(const QString &key) override;
    void xpc_refreshWeather() override;
    void xpc_ekSettingsChanged() override;
    void xpc_ekReminderSettingsChanged() override;
    void xpc_getVersionInfoWithClosure(std::function<void(const QString &)> closure) override;
    void xpc_syncStartedNotificationWithSyncObjectURI(const QString &objectURI) override;
    void xpc_syncEndedNotification() override;

    void xpc_removeScheduledNotificationWithAlarmIdentifier(const QString &identifier) override;
    void xpc_refreshHelperPreferences() override;
    void xpc_ResetAlarms() override;
    void xpc_resetAlarmsWithKillAllFuturePurgeOldAlarmsRecreateUpcomingAlarms(
        bool killAllFuture, bool purgeOldAlarms, bool recreateUpcomingAlarms) override;
    void xpc_resetEKAlarms() override;
    void xpc_syncAccountWithObjectURIBehavior(const QString &objectURI, uint behavior) override;
    void xpc_syncAllAccountsWithBehavior(uint behavior) override;
    void xpc_syncSubscribedCalendars() override;
    void xpc_updateAutoSyncWithMinutes(int minutes) override;
    void xpc_isSynchingWithClosure(std::function<void(bool)> closure) override;
    void xpc_evernoteAuthenticateStateChange() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
