// AlarmNotificationController: the start-up check and its four-hourly jobs, the full reset, the
// snooze of a delivered alarm and the requests that ask for a reset.
#include "alarms/AlarmNotificationController.h"

#include "eventkit/EventKitController.h"
#include "eventkit/KMCalEventEK.h"
#include "model/KMAlarmNotification.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/ISyncAccountServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "app/CronTabController.h"

using km::Date;
using km::ostore::ManagedObject;

namespace {

// With no sync service registered this returns false, so a refresh runs at once instead of waiting
// for an end notice.
bool isSyncing()
{
    const auto *sync = km::store::ISyncAccountServices::registered();
    return sync && sync->isSynching();
}

} // namespace

// Registers two periodic jobs and one observer, once per controller. The blocks hold weak
// pointers, so the scheduler does not keep the controller alive; the controller must already be
// owned by a shared_ptr, since otherwise weak_from_this() is empty and the blocks return without
// doing anything.
void AlarmNotificationController::startupCheck()
{
    if (m_startupCheckDone)
        return;
    // Set before anything is registered, so a repeated call cannot add the jobs and the observer a
    // second time.
    m_startupCheckDone = true;
    KM_LOG_INFO(QStringLiteral("Alarms Startup Check Scheduling"));
    CronTabController *scheduler = m_scheduler ? m_scheduler : CronTabController::defaultController();
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    // The first block is the periodic run, the second the one for startup. The key that identifies
    // the job is also the defaults key under which the last check is stored.
    scheduler->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: Looking for new local alarms that need to be created.  Last check done."));
            self->refreshRecords();
        },
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->onCreateLocalNotification(nullptr);
            auto *defaults = KMDefaultKeys::sharedGroupDefaults();
            const QVariant last = defaults->objectForKey(kLastPushAlarmCheckKey);
            // A distant-past date is the mark resetAlarms() leaves until its delayed block has
            // run. If the program quits in between, the next start finds the mark here and
            // refreshes the records.
            if (!last.isValid() || last.value<Date>() == Date::distantPast()) {
                KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: Startup Block noticed that Alarms were reset or have never been "
                                           "checked.  Checking now."));
                const QVariant now = QVariant::fromValue(Date::now());
                // Stamped before the refresh, because refreshRecords() may put its work off until
                // a sync has ended.
                defaults->setObjectsForKeys({{kLastPushAlarmCheckKey, now}, {kEventKitUseKMAlarmsLastCheckKey, now}});
                self->refreshRecords();
            }
        },
        kCheckInterval, 1, kLastPushAlarmCheckKey);
    scheduler->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
        [weak] {
            if (auto self = weak.lock())
                self->createUpcomingEventKitAlarms();
        },
        [weak] {
            if (auto self = weak.lock())
                self->createUpcomingEventKitAlarms();
        },
        kCheckInterval, 1, kEventKitUseKMAlarmsLastCheckKey);
    // Changes of system events run the job above now (the scheduler rate-limits it).
    m_ekUpdateToken = km::NotificationCenter::defaultCenter().observe(
        KMEventKitUpdateNotification, nullptr, [weak](const km::Notification &) {
            if (auto self = weak.lock())
                self->ekDataChanged();
        });
}

// Tops up the records without rebuilding them: future records stay, old ones are purged, and
// alarms in the window that have no record yet get one. Repeating it is harmless because existing
// records are matched by parent alarm and firing time. During a sync the work is postponed.
void AlarmNotificationController::refreshRecords()
{
    if (!isSyncing()) {
        killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(false, true, true);
        return;
    }
    // A non-zero token means that an observer is in place, so several requests during one sync end
    // in a single refresh.
    if (m_syncEndToken)
        return; // already waiting
    KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: We are syncing, so we are going to watch for sync end before running this"));
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    // The end notice can come after the next sync started: the refresh waits until none runs.
    m_syncEndToken = km::NotificationCenter::defaultCenter().observe(
        KMSyncStatusEndedNotification, nullptr, [weak](const km::Notification &) {
            km::MainQueue::async([weak] {
                auto self = weak.lock();
                // Checked again when the queued block runs. If another sync has started, the
                // observer stays and the next end notice tries again; if two notices queued two
                // blocks, the second finds the token cleared and stops.
                if (!self || !self->m_syncEndToken || isSyncing())
                    return;
                km::NotificationCenter::defaultCenter().removeObserver(self->m_syncEndToken);
                // Without clearing the token, every later refresh requested during a sync would be
                // taken for one already waiting.
                self->m_syncEndToken = 0;
                self->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(false, true, true);
            });
        });
}

// Rebuilds everything in two stages: the check dates are invalidated and the system event alarms
// removed now, while notifications and records are replaced in a one-time block after kResetDelay.
void AlarmNotificationController::resetAlarms()
{
    KM_LOG_INFO(QStringLiteral("Reset Alarms"));
    // The switches as they are now: with every kind off a reset removes nothing.
    m_enabled = enabledCheck();
    if (m_enabled) {
        auto *defaults = KMDefaultKeys::sharedGroupDefaults();
        const QVariant past = QVariant::fromValue(Date::distantPast());
        // Both dates go to the distant past first, so an interrupted reset can be recognised at
        // the next start.
        defaults->setObjectsForKeys({{kLastPushAlarmCheckKey, past}, {kEventKitUseKMAlarmsLastCheckKey, past}});
        removeAllEventKitAlarms();
        CronTabController *scheduler = m_scheduler ? m_scheduler : CronTabController::defaultController();
        const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
        scheduler->addOneTimeBlockPriorityDelayInterval(
            [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                // Without a notification center the clearing is skipped, but the records are still
                // rebuilt.
                if (auto *center = self->center()) {
                    center->removeAllDeliveredNotifications();
                    for (const auto &n : center->scheduledNotifications())
                        center->removeScheduledNotification(n);
                }
                // Unlike refreshRecords(), this also deletes the records from now on, so that the
                // new ones come from the alarms as they are now. Records that have fired but are
                // younger than kPurgeAge remain.
                self->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(true, true, true);
                self->createUpcomingEventKitAlarms();
                const QVariant now = QVariant::fromValue(Date::now());
                // Replaces the distant-past marks, so the next start does not take this reset for
                // an unfinished one.
                KMDefaultKeys::sharedGroupDefaults()->setObjectsForKeys(
                    {{kLastPushAlarmCheckKey, now}, {kEventKitUseKMAlarmsLastCheckKey, now}});
            },
            1, kResetDelay);
    }
    m_enabled = enabledCheck();
}

void AlarmNotificationController::databaseRefreshed(const km::Notification &n)
{
    // A notice flagged as a reload of all objects of a type does not cause a reset.
    if (n.userInfo.value(KMCalCalendarStore::kReloadAllOfTypeKey).toBool())
        return;
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    // Queued, so the reset runs after the notification handler has returned.
    km::MainQueue::async([weak] {
        if (auto self = weak.lock())
            self->resetAlarms();
    });
}

void AlarmNotificationController::alarmsNeedReset()
{
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    km::MainQueue::async([weak] {
        if (auto self = weak.lock())
            self->resetAlarms();
    });
}

void AlarmNotificationController::snoozeAlarmForMinutes(const AlmanderID &alarm, qint64 minutes)
{
    // Zero or negative minutes would give a firing time that is not in the future.
    if (minutes < 1) {
        KM_LOG_WARN(QStringLiteral("Snooze of %1 minutes refused").arg(minutes));
        return;
    }
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    // The callback holds a strong reference, so the controller lives until the lookup has
    // finished. The object's type then selects the path: a stored alarm record or a system event;
    // anything else is ignored.
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        store, alarm, [minutes, self = shared_from_this()](ManagedObject *object, KMCalCalendarStore *holder) {
            // Counted from the moment of the snooze, not from the original alarm: an alarm of 9:00
            // snoozed at 9:02 for 10 minutes fires at 9:12, which is now plus 600 seconds.
            const double fires = Date::now().seconds() + double(minutes) * 60;
            if (auto *record = dynamic_cast<KMAlarmNotification *>(object)) {
                ManagedObject *item = record->calendarItem();
                auto snoozed =
                    holder->managedObjectContext()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
                // The snooze is a new record under the same parent alarm; the delivered record is
                // left unchanged. Its different firing time keeps it from being matched as the
                // alarm's regular record.
                snoozed->setToOne(u"parentAlarm", record->toOne(u"parentAlarm"));
                snoozed->setTimeToFire(fires);
                // The owner goes under the same key that createAlarmRecords() uses. The kind test
                // includes subentities, so occurrences and exceptions count as events; what is
                // neither event nor task is stored as a note.
                if (item)
                    snoozed->setToOne(item->isKindOfEntity(u"KMCalEvent")  ? u"event"
                                      : item->isKindOfEntity(u"KMCalTask") ? u"task"
                                                                           : u"note",
                                      item);
                holder->saveChanges();
                KM_LOG_INFO(QStringLiteral("Snooze %1 hit for : %2")
                                .arg(minutes)
                                .arg(item ? item->value(u"title").toString() : QString()));
                return;
            }
            if (auto *event = dynamic_cast<KMCalEventEK *>(object)) {
                const km::syscal::EKEventPtr ek = event->ekEvent();
                // The event's first alarm serves as the template below, so an event without alarms
                // has to stop here.
                if (!ek || !ek->hasAlarms()) {
                    KM_LOG_INFO(QStringLiteral("Snooze %1 hit for a system event without alarms: nothing to snooze").arg(minutes));
                    return;
                }
                // Scheduled at once and not listed: a rebuild leaves the snoozed firing alone.
                AlarmNotificationProperties p = AlarmNotificationProperties::fromEKEvent(*ek, ek->alarms().first());
                // The firing time is now an absolute date, no longer an offset from the event's
                // start.
                p.isRelativeAlarm = false;
                p.dateToFire = Date(fires);
                if (auto *c = self->center())
                    c->scheduleNotification(self->_localNotificationWithAlarmNotification(p));
                KM_LOG_INFO(QStringLiteral("Snooze %1 hit for : %2").arg(minutes).arg(ek->title()));
            }
        });
}
