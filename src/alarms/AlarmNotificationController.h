// The alarm notifications of the program: one controller owns the user notifications of alarms.
//
// Content (AlarmNotificationController.cpp): turns one firing's snapshot into the user notification
// the system delivers; uses none of the controller's state.
//
// Scheduling (AlarmNotificationScheduling.cpp): whenever alarm records change in the database, one
// coalesced pass (0.2 s after the last change) on "AlarmProcessQueue" schedules the records not yet
// scheduled with the notification centre, deletes those whose time has passed, marks each scheduled
// record with its notification identifier and keeps the program's pending notifications at
// kMaximumPendingNotifications or fewer. The centre is thread-safe, so a pass schedules from its
// own thread between its cancellation checks and never waits for the main queue. A cancelled pass
// saves what it did (every mark it saved has its notification pending); a change that arrives
// while a pass saves starts a pass afterwards.
//
// Upcoming records (AlarmNotificationUpcoming.cpp): kill future records, purge old ones and create
// the missing records of the coming 56 days, on the store's serial background queue.
//
// Start-up check, reset and snooze (AlarmNotificationStartup.cpp): the four-hourly jobs of the
// periodic scheduler, the full reset 3 s later, a snoozed firing as a new record.
//
// System-calendar alarms (AlarmNotificationEventKit.cpp): the alarms of system-calendar events
// firing 5 s to 4 days ahead, scheduled as the program's own notifications; their list is kept in
// a file so a later run (also after a restart) removes them before scheduling anew.
//
//   auto controller = AlarmNotificationController::create(center);
//   km::store::IAlarmRecords::setRegistered(controller.get());
#pragma once

#include "alarms/AlarmNotificationProperties.h"
#include "app/AppServices.h"
#include "link/LinkHandlers.h"
#include "platform/base/NotificationCenter.h"
#include "platform/usernotify/UserNotification.h"
#include "store/IAlarmRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CronTabController;
class KMCalCalendarStore;
class TornelBlockTimer;
namespace km {
class BlockOperation;
class OperationQueue;
} // namespace km
namespace km::unotify {
class UserNotificationCenter;
}

class AlarmNotificationController : public km::store::IAlarmRecords,
                                    public km::link::IAlarmHandler,
                                    public km::app::IAlarmService,
                                    public std::enable_shared_from_this<AlarmNotificationController> {
public:
    // ---- content ----
    // Snooze lengths of the additional actions, in minutes, in their order.
    static const QList<int> &snoozeMinutes();
    static inline const QString kCompleteActionIdentifier = QStringLiteral("Complete");

    // The sound setting of the firing's kind (tasks apart); may be empty.
    static QString alarmSoundForAlarm(const AlarmNotificationProperties &alarm);
    // The notification's body: an optional header line (title and place) and the time line.
    // encodeForURL cuts a header of 76 or more characters to 75 and replaces double quotes.
    static QString bodyForAlarm(const AlarmNotificationProperties &alarm, bool showSubject, bool encodeForURL);
    // The notification of the firing; empty snapshot fields leave its fields empty.
    km::unotify::UserNotification _localNotificationWithAlarmNotification(const AlarmNotificationProperties &alarm) const;

    // ---- the controller ----
    // The desktop's pending-notification cap this program keeps to.
    static constexpr int kMaximumPendingNotifications = 61;
    static constexpr double kCoalescingDelay = 0.2;
    // A firing due within this many seconds is treated as past.
    static constexpr double kDueMargin = 5;
    static constexpr double kUpcomingWindow = 4838400; // 56 days
    static constexpr double kPurgeAge = 1209600;       // 14 days
    static inline const QString kAlarmProcessQueueName = QStringLiteral("AlarmProcessQueue");
    static inline const QString kEKAlarmProcessQueueName = QStringLiteral("EKAlarmProcessQueue");
    static inline const QString kPassStoreName = QStringLiteral("Alarm Notification Creation Store");
    static inline const QString kMajorWorkStoreName = QStringLiteral("alarmMajorWork");
    static inline const QString kLastPushAlarmCheckKey = QStringLiteral("KMLastPushAlarmCheck");
    static inline const QString kNotificationsEventsKey = QStringLiteral("KMNotificationsEvents");
    static inline const QString kNotificationsTasksKey = QStringLiteral("KMNotificationsTasks");
    static inline const QString kNotificationsNotesKey = QStringLiteral("KMNotificationsNotes");

    // A controller for the content operations only: no queues, no observers, no centre.
    AlarmNotificationController();
    ~AlarmNotificationController() override;
    AlarmNotificationController(const AlarmNotificationController &) = delete;
    AlarmNotificationController &operator=(const AlarmNotificationController &) = delete;

    // The process's controller over the default notification centre, set up on first use (main
    // thread first).
    static AlarmNotificationController *sharedController();
    static std::shared_ptr<AlarmNotificationController> sharedControllerPointer();
    // A set-up controller over the centre (not owned; it outlives the controller).
    static std::shared_ptr<AlarmNotificationController> create(km::unotify::UserNotificationCenter *center);

    // Stops observing, drops the timer, cancels the passes and waits for the running one (main
    // thread; before the last reference goes).
    void stop();

    bool enabled() const { return m_enabled.load(); }
    // Any of the events, tasks and notes switches is on.
    static bool enabledCheck();

    // The reaction to store changes (null: always a pass).
    void onCreateLocalNotification(const km::Notification *n);
    // Queues one pass (the coalescing timer calls it).
    void addAlarmProcessToQueue();
    // One pass, on the queue's thread (never on the main thread).
    void createLocalNotificationsWithOperation(km::BlockOperation &operation);
    void _suspendAlarmNotificationChangeProcessing();
    void _resumeAlarmNotificationChangeProcessing();
    km::OperationQueue *alarmProcessQueue() const { return m_alarmProcessQueue.get(); }
    km::OperationQueue *ekProcessQueue() const { return m_ekProcessQueue.get(); }
    // Passes that reached their end (done, cancelled or bailed out), for tests and diagnostics.
    int passesRun() const { return m_passesRun.load(); }
    // Tests: called on the pass's thread after each notification it schedules, and right before it
    // saves (processing already suspended).
    enum class PassPoint { Scheduled, Saving };
    void setPassHookForTesting(std::function<void(PassPoint)> hook) { m_passHook = std::move(hook); }

    // ---- upcoming records and purge ----
    // Queues the work on the store's background queue and returns at once (any thread).
    void killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(bool killAllFuture, bool purgeOldAlarm,
                                                                        bool recreateUpcoming) override;
    // Inserts the missing records of the next 56 days into the background store (not saved).
    void _createUpcomingAlarmsWithStore(KMCalCalendarStore *store);
    // A record of the set belongs to the alarm (same object) and fires less than a second away.
    static bool AlarmNotificationExistsInSetForAlarmFiringAtTime(const km::ostore::ObjectList &records,
                                                                 const km::ostore::ManagedObject *alarm, double firingTime);

    // ---- removal ----
    // Removes the first scheduled notification with that identifier (any thread).
    void removeAlarmWithIdentifier(const QString &identifier) override;

    // ---- km::store::IAlarmRecords ----
    bool alarmNotificationExistsInSet(const km::ostore::ObjectList &records, const km::ostore::ManagedObject *alarm,
                                      double firingTime) override;
    void removeScheduledNotification(km::ostore::ManagedObject *record) override;
    void alarmsNeedReset() override;

    // ---- start-up check, reset, snooze (km::app::IAlarmService) ----
    static inline const QString kEventKitUseKMAlarmsLastCheckKey = QStringLiteral("KMEventKitUseKMAlarmsLastCheck");
    static inline const QString kAlarmsNeedResetNotification =
        QStringLiteral("KMAlarmNotificationsNeedsToBeResetNotification");
    static constexpr double kCheckInterval = 14400; // 4 hours
    static constexpr double kResetDelay = 3;
    // The scheduler of the jobs (not owned; the shared one by default). Before startupCheck.
    void setScheduler(CronTabController *scheduler) { m_scheduler = scheduler; }
    // Once per controller: the two four-hourly jobs (main thread).
    void startupCheck() override;
    // Unless a sync runs (then at its end): keep future records, purge old ones, add missing ones.
    void refreshRecords();
    // With the switch on: forget the check dates and, 3 s later, clear the centre and rebuild every
    // record; in every case re-read the switch (main thread).
    void resetAlarms() override;
    void databaseRefreshed(const km::Notification &n);
    // A new record for the firing's alarm and item, minutes from now (minutes below 1 are refused).
    void snoozeAlarmForMinutes(const AlmanderID &alarm, qint64 minutes) override;

    // ---- system-calendar alarms (AlarmNotificationEventKit.cpp) ----
    static inline const QString kEventKitAlarmDataFileName = QStringLiteral("EventKitAlarmData5_0.data");
    static inline const QString kEventKitUseKMAlarmsKey = QStringLiteral("KMEventKitUseKMAlarms");
    static constexpr int kEventKitReadDays = 31;
    static constexpr double kEventKitEarliestFiring = 5;
    static constexpr double kEventKitLatestFiring = 345600; // 4 days
    // What the rebuild asks of the system-calendar bridge (the registered controller by default).
    struct EventKitAccess {
        std::function<bool()> enabledEvents;
        std::function<int()> eventAuthorizationStatus;
        // Calendar identifiers to read; empty: every calendar.
        std::function<QStringList()> calendarIdentifiers;
        std::function<bool()> setupAssistantIsActive;
        // Reminder lists on: their to-dos' alarms are scheduled as the events' are.
        std::function<bool()> enabledReminders;
    };
    void setEventKitAccessForTesting(EventKitAccess access) { m_ekAccess = std::move(access); }
    // Removes the listed notifications and schedules the alarms of the next 4 days anew, both on
    // "EKAlarmProcessQueue" (any thread; a controller without queues only removes, at once).
    void createUpcomingEventKitAlarms() override;
    // Removes every listed notification and deletes the file (any thread).
    void removeAllEventKitAlarms() override;
    // Rebuild when system events are enabled, else removal.
    void resetEKAlarms() override;
    // A change of system events: runs the four-hourly job now.
    void ekDataChanged();
    // The list, read from the file on first use (a copy).
    QList<AlarmNotificationProperties> eventKitAlarmArray();
    QString eventKitAlarmDataFilePath();
    // Tests: the rebuilds that reached their end.
    int eventKitRunsDone() const { return m_ekRunsDone.load(); }

private:
    struct PassChanges;
    void init();
    km::unotify::UserNotificationCenter *center() const { return m_center; }
    // Steps 4-16 of a pass in the background store.
    void runPass(KMCalCalendarStore *store, km::BlockOperation &operation);
    // Saves the pass's changes with change processing suspended; a foreign change meanwhile starts
    // a pass afterwards.
    void savePassChanges(KMCalCalendarStore *store, const QSet<km::ostore::ObjectID> &own);
    // Whether a change notification touches alarm records other than the pass's own.
    bool touchesOtherRecords(const km::Notification &n) const;
    // First pass of the process: unmarks future records whose notification the centre lost.
    void unmarkLostRecords(KMCalCalendarStore *store, const QSet<QString> &pending, QSet<km::ostore::ObjectID> &own);

    km::unotify::UserNotificationCenter *m_center = nullptr;
    std::atomic<bool> m_enabled{false};
    std::unique_ptr<km::OperationQueue> m_ekProcessQueue;
    std::unique_ptr<km::OperationQueue> m_alarmProcessQueue;
    // Guards the timer and the queue's suspend/cancel sequence.
    std::mutex m_reactionMutex;
    std::shared_ptr<TornelBlockTimer> m_addAlarmProcessTimer;
    QList<km::NotificationCenter::Token> m_observers;
    std::atomic<int> m_passesRun{0};
    bool m_firstPassDone = false; // pass thread only
    // While a pass saves: the records it changed, and whether another change arrived.
    mutable std::mutex m_saveMutex;
    bool m_saving = false;
    QSet<km::ostore::ObjectID> m_ownChanges;
    bool m_changeDuringSave = false;
    bool m_setUp = false;
    std::function<void(PassPoint)> m_passHook;
    CronTabController *m_scheduler = nullptr;
    bool m_startupCheckDone = false;
    km::NotificationCenter::Token m_syncEndToken = 0;

    // System-calendar alarms.
    void runEventKitRebuild(km::BlockOperation &operation);
    // The switch, the bridge and its access allow a rebuild (each refusal logged).
    bool eventKitRebuildAllowed() const;
    // Removes the listed notifications and empties the list and its file (m_ekMutex held).
    void removeListedEventKitAlarmsLocked();
    // Writes the list (m_ekMutex held); deletes the file for none.
    void saveEventKitAlarmArrayLocked();
    void loadEventKitAlarmArrayLocked();
    EventKitAccess eventKitAccess() const;
    std::mutex m_ekMutex;
    bool m_ekLoaded = false;
    std::optional<QList<AlarmNotificationProperties>> m_eventKitAlarmArray;
    QString m_ekFilePath;
    EventKitAccess m_ekAccess;
    std::atomic<int> m_ekRunsDone{0};
    km::NotificationCenter::Token m_ekUpdateToken = 0;
};
