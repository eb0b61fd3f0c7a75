// The one controller of every sync of the helper. Whoever wants an account synced (the main
// application over the link, the first-sync answer, the start-up) asks it; it checks that the
// database and the account allow it, asks the first-sync question when the local data and the
// server were never reconciled, and queues at most one operation per account on the one sync queue
// ("syncOperationQueue", one operation at a time). It is the delegate of the operations it queues,
// cancels them on sleep, database close and the status menu's suspend command, and answers whether
// a sync runs.
//
// It lives on the main thread; only isSynching / isHelperSynching (any thread) and the delegate
// call (the ending operation's thread) come from elsewhere.
//
// Sources: ApplicationSyncController.cpp (creation, observers, requests, cancel, organizer),
// ApplicationSyncControllerFirstSync.cpp (the first-sync test, question and choice),
// ApplicationSyncControllerReset.cpp (the erase, merge and mark-unsynced flows),
// ApplicationSyncControllerAutoSync.cpp (the syncs it starts by itself).
#pragma once

#include "app/AppServices.h"
#include "app/UserNotificationActions.h"
#include "link/LinkHandlers.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/systemevents/Reachability.h"
#include "platform/usernotify/UserNotification.h"
#include "store/ISyncAccountServices.h"
#include "sync/ApplicationSyncBaseController.h"
#include "sync/SyncOperationDelegate.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CronTabController;
class KMCalCalendarStore;
class KMSyncAccount;
class TornelBlockTimer;

namespace km {
class OperationQueue;
}

class ApplicationSyncController : public ApplicationSyncBaseController,
                                  public SyncOperationDelegate,
                                  public km::store::ISyncAccountServices,
                                  public km::link::ISyncHandler,
                                  public km::app::ISyncService {
public:
    // The first-sync choices of handleFirstTimeSyncForAccountButtonIndex.
    enum FirstTimeChoice : int { EraseLocalData = 0, MergeData = 1, SetAllDataAsUnsynched = 2, SyncWithoutPreparing = 3 };
    // syncAccountWithOptions: 1 uploads only; anything else is a full two-way sync.
    static constexpr unsigned kOptionsUploadOnly = 1;
    static constexpr unsigned kOptionsFullSync = 3;
    static inline const QString &kFirstTimeSyncNotificationIdentifier = km::app::UserNotificationActions::kResetSyncIdentifier;
    static inline const QString kFirstTimeSyncMessageKey = QStringLiteral("ResetSyncAccountDesktopNotificationMessage");
    static inline const QString kAlmanderIDKey = QStringLiteral("almanderID");
    static constexpr double kSetupNotificationsDelay = 2.0;

    // The one instance, made on the first call (main thread); it observes 2 s later.
    static std::shared_ptr<ApplicationSyncController> sharedSyncController();
    ~ApplicationSyncController() override;

    km::OperationQueue &syncOperationQueue() const { return *m_queue; }

    // ---- requests (main thread) ----
    // Checks and starts one account's sync; see the source for the order of the checks.
    void syncAccountWithOptions(KMSyncAccount *account, unsigned options);
    // Every enabled account whose firstTimeSync is NO, with options 3 (whatever the type); true
    // when at least one was asked.
    bool syncAllWithSyncTypeReturningStarted(unsigned syncType);
    // Cancels every queued operation and clears the account cache.
    void cancelAllSyncOperations();

    // ---- state ----
    // An operation, sync or not, is queued or running (any thread).
    bool isSynching() const override;
    bool isHelperSynching() override { return isSynching(); }
    bool suspended() const override { return m_suspended; }
    void setSuspended(bool on) { m_suspended = on; }
    bool isConnected() const { return m_isConnected; }
    bool isConnectedViaWifi() const { return m_isConnectedViaWifi; }
    qint64 autoSyncMinutes() const { return m_autoSyncMinutes; }
    // The latest lastFullSyncDate of the accounts in seconds since 2001-01-01 UTC; 0 for none.
    double lastSyncTimeForAllServices() const;
    // Some account is enabled and not waiting for its first sync.
    bool canSyncAtLeastOnceAccount() const;

    // ---- organizer of synced meetings ----
    QString organizerName() const;
    QString organizerEmail() const;
    // "KMOwnerEmail", else the first Google Calendar account's address, else the last Google
    // Tasks or cloud account's; a bare user name gets "@" and the "KMGoogleMailDomain" setting.
    QString organizerEmailUsingStore(KMCalCalendarStore *store) const;

    // ---- first sync (ApplicationSyncControllerFirstSync.cpp) ----
    // Never fully synced, or (but for Evernote) synced under another user name.
    static bool nextSyncWillBeFirstTimeForAccount(const KMSyncAccount *account);
    // Delivers the "Alert-ResetSync" question, replacing an earlier one. Main thread.
    void showFirstTimeSyncForAccount(KMSyncAccount *account);
    // Applies the answer (FirstTimeChoice), then syncs; other values do nothing. Main thread.
    void handleFirstTimeSyncForAccountButtonIndex(KMSyncAccount *account, int buttonIndex) override;
    // Resets the sync bookkeeping for a first sync; null: every account. Nothing is saved.
    void setFirstSyncForAccount(bool firstSync, KMSyncAccount *account);
    // The question on screen, if any.
    std::optional<km::unotify::UserNotification> firstTimeSyncNotification() const { return m_firstTimeSyncNotification; }
    // Tests: the choices' flows go to the hook instead.
    using FlowHook = std::function<void(int choice, KMSyncAccount *account, std::function<void()> finish)>;
    void setFlowHookForTesting(FlowHook hook) { m_flowHook = std::move(hook); }

    // ---- erase, merge and mark-unsynced flows (ApplicationSyncControllerReset.cpp) ----
    // Main thread. One flow at a time, and none while an operation is queued: a refused flow, or
    // an erase or merge whose backup failed (nothing deleted), calls refused instead of finish.
    // Otherwise finish runs on the main thread once the flow's one save is done. The result says
    // whether the flow started.
    using FlowBlock = std::function<void()>;
    bool eraseLocalAndSyncWithFinishBlock(KMSyncAccount *account, FlowBlock finish, FlowBlock refused = {});
    bool mergeSyncWithFinishBlock(KMSyncAccount *account, FlowBlock finish, FlowBlock refused = {});
    bool setAllDataAsUnsynchedWithFinishBlock(KMSyncAccount *account, FlowBlock finish, FlowBlock refused = {});
    bool isResetFlowRunning() const { return m_resetFlowRunning; }
    static constexpr double kResetFlowDelay = 0.125;

    // ---- observers ----
    // The store, account, sleep and quit notices (2 s after creation; later calls do nothing).
    void setupNotifications();
    void receiveSleepNote();
    void receiveWakeNote();
    void handleDatabaseWillClose();
    void handleDatabaseRefresh(const km::Notification &notification);

    // ---- SyncOperationDelegate (the ending operation's thread): logs the error, if any ----
    void syncOperationDidCompleteWithResults(const QVariantMap &results) override;

    // ---- km::store::ISyncAccountServices ----
    km::ostore::ObjectList allAccounts(KMCalCalendarStore *store) override { return allAccountsUsingStore(store); }
    using ApplicationSyncBaseController::allAccounts;

    // ---- km::link::ISyncHandler (main thread, but isHelperSynching) ----
    // Only an object URI the store's strict parser takes that names a sync account is synced.
    void syncAccountWithObjectURI(const QString &objectURI, uint behavior) override;
    void syncAllWithSyncType(uint behavior) override { syncAllWithSyncTypeReturningStarted(behavior); }
    void syncSubscribedCalendars() override;
    void setAutoSyncMinutes(int minutes) override;

    // ---- km::app::ISyncService ----
    void startupSync() override;
    // The status menu's suspend command: automatic syncs stay off for the run; queued ones end.
    void suspendSync() override;

    // Tests: drops the question, the alerts in progress and the suspension.
    void resetForTesting();
    // Tests: whether a window can show the not-authenticated alert (none: a log line and the call).
    void setHeadlessForTesting(std::optional<bool> headless) { m_headlessForTesting = headless; }

private:
    ApplicationSyncController();
    std::shared_ptr<ApplicationSyncController> self();
    void refuseNotAuthenticated(KMSyncAccount *account);
    bool isHeadless() const;
    void withdrawFirstTimeSyncNotification();
    void startFlow(int choice, KMSyncAccount *account, std::function<void()> finish);
    // The flows' steps (ApplicationSyncControllerReset.cpp).
    bool beginResetFlow(const char *name, KMSyncAccount *account, const FlowBlock &refused);
    // Starts the named flow and runs its step on the account after the HUD's delay.
    using FlowStep = std::function<void(ApplicationSyncController &, const km::ostore::ObjectID &, FlowBlock, FlowBlock)>;
    bool startResetFlow(const char *name, KMSyncAccount *account, FlowBlock finish, FlowBlock refused, FlowStep step);
    void _eraseLocalAndSyncMerge(const km::ostore::ObjectID &account, bool merge, FlowBlock finish, FlowBlock refused);
    void _setAllDataAsUnsynched(const km::ostore::ObjectID &account, FlowBlock finish, FlowBlock refused);
    void _finishResetSync(FlowBlock finish);
    void _endResetFlowRefused(FlowBlock refused);
    // What ends the flow as refused when a store drops a reset's block without running it.
    std::function<void()> _refusedFlowEnd(FlowBlock refused);
    void _showHudPanelWithTextWithBlock(const QString &text, std::function<void()> block);
    void _showProgressStatus(float progress, const QString &status);
    std::atomic<bool> m_resetFlowRunning{false};

    km::OperationQueue *m_queue;
    std::atomic<bool> m_suspended{false};
    bool m_isConnected = true;
    bool m_isConnectedViaWifi = false;
    qint64 m_autoSyncMinutes = -100;
    bool m_observing = false;
    QList<km::NotificationCenter::Token> m_observers;
    // Accounts whose not-authenticated alert is on screen.
    QSet<km::ostore::ObjectID> m_alertShowing;
    std::optional<km::unotify::UserNotification> m_firstTimeSyncNotification;
    FlowHook m_flowHook;
    std::optional<bool> m_headlessForTesting;

    // ---- automatic sync (ApplicationSyncControllerAutoSync.cpp); main thread unless noted ----
public:
    static inline const QString kWeeklySubscribedCalendarSyncKey = QStringLiteral("KMWeeklySubscribedCalendarSync");
    static inline const QString kAutomaticSyncTimeCheckKey = QStringLiteral("KMAutomaticSyncTimeCheck");
    static constexpr double kWeeklySubscribedCalendarInterval = 604800.0;
    static constexpr double kAutoSyncDelay = 1.75;
    static constexpr double kAutoSyncRetryDelay = 4.0;
    static constexpr double kSettingsAutoSyncDelay = 2.0;
    // The entities whose changes start an upload sync, by exact class.
    static const QSet<QString> &autoSyncEntities();

    // The periodic check: true when it started a count-down of the due accounts.
    bool _autoSyncPeriodic();
    // The check with no count-down wait, this once.
    bool syncPeriodic();
    // Starts the accounts (KMSyncAccount objects) after the count-down, Toodledo accounts first.
    void setupSyncCountDownWithAccounts(const km::ostore::ObjectList &accounts);
    bool isInAutoSyncWait() const { return m_isInAutoSyncWait; }
    // Collects the changed objects of a store notification, or the one object, and arms the
    // change timer. Any thread.
    void _handleNotificationOfChangeForAutoSync(const km::Notification &notification);
    void _handleNotificationOfChangeForAutoSync(const km::ostore::ObjectID &objectID);
    // The change timer's action: upload syncs of the accounts with collected changes to send.
    void _autosyncHandler();
    // Holds back (and then hands on) the changes of one object; a null ID does nothing. Any thread.
    void pushIgnoreObjectIDForAutosync(const km::ostore::ObjectID &objectID);
    void popIgnoreObjectIDForAutosync(const km::ostore::ObjectID &objectID);
    // Arms the upload sync of the first cloud account, 2 s after the last call. Any thread.
    void _handleSettingsAutoSync(const km::Notification &notification);
    // Drops both pending timers and the collected changes.
    void voidAutoSync();
    // The monitor whose changes bring a periodic check (the shared one once observing).
    void setReachability(km::sysevents::Reachability *reachability);
    // The scheduler of the jobs; null: the shared one.
    void setSchedulerForTesting(CronTabController *scheduler) { m_scheduler = scheduler; }
    // The armed change timer's interval in seconds, none when idle; the collected IDs.
    std::optional<double> autoSyncTimerInterval() const;
    QSet<km::ostore::ObjectID> collectedAutoSyncChanges() const;
    bool settingsAutoSyncPending() const;

    struct AutoSyncChange;

private:
    void handleChangeForAutoSync(const std::shared_ptr<const AutoSyncChange> &change);
    void armAutoSyncTimer(double seconds, Qt::TimerType type);
    void setupAutoSyncNotifications();
    void resetAutoSyncForTesting();
    void reachabilityChanged(km::sysevents::Reachability::Status status);
    void runWeeklySubscribedCalendarSync();
    CronTabController *scheduler() const;

    qint64 m_autosyncPeriodicWaitInSeconds = 1;
    bool m_isInAutoSyncWait = false;
    // Bumped by voidAutoSync (the change retries) and by the tests' reset (the count-down): delayed
    // steps of an older round do nothing.
    quint64 m_autoSyncRound = 0;
    quint64 m_countDownRound = 0;
    // Guards the collected changes and the hold sets (changes come from any thread).
    mutable std::mutex m_notificationSetMutex;
    QSet<km::ostore::ObjectID> m_notificationSet;
    QSet<km::ostore::ObjectID> m_objectIDsToIgnoreForAutosync;
    QSet<km::ostore::ObjectID> m_objectIDsIgnoredForAutosync;
    QPointer<QTimer> m_autoSyncTimer;
    std::shared_ptr<TornelBlockTimer> m_settingsAutoSyncTimer;
    QPointer<km::sysevents::Reachability> m_reachability;
    QMetaObject::Connection m_reachabilityConnection;
    CronTabController *m_scheduler = nullptr;
};
