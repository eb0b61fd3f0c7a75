// AlarmNotificationController: the alarms of system-calendar events, scheduled as the program's
// own notifications. The centre is thread-safe, so removal and scheduling run where they are called
// and nothing waits for the main queue; the list sits under m_ekMutex.
#include "alarms/AlarmNotificationController.h"

#include "app/AlmanderState.h"
#include "eventkit/EventKitController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/Date.h"
#include "platform/base/HeapTrim.h"
#include "platform/base/Log.h"
#include "platform/base/OperationQueue.h"
#include "platform/syscalendar/EKCalendar.h"
#include "platform/syscalendar/EKReminder.h"
#include "platform/syscalendar/EKEvent.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "app/CronTabController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using km::Date;

namespace {

// The file is outside input: a tight size limit on top of the coder's own checks.
constexpr qint64 kMaximumFileBytes = 4 * 1024 * 1024;

} // namespace

// Starts from the functions set for testing and fills in each one left empty, so a test may
// replace just some of them. The defaults look up the registered controller when they are called,
// not when they are made, and so follow a controller registered or dropped later.
AlarmNotificationController::EventKitAccess AlarmNotificationController::eventKitAccess() const
{
    EventKitAccess a = m_ekAccess;
    if (!a.enabledEvents)
        a.enabledEvents = [] {
            const auto *c = EventKitController::registeredController();
            return c && c->enabledEvents();
        };
    if (!a.eventAuthorizationStatus)
        a.eventAuthorizationStatus = []() -> int {
            // Without a registered controller the status is "not determined", which
            // eventKitRebuildAllowed refuses like every status other than authorized.
            const auto *c = EventKitController::registeredController();
            return c ? c->currentAuthorizationStatusForEntityType(km::syscal::EKEntityTypeEvent)
                     : int(km::syscal::EKAuthorizationStatusNotDetermined);
        };
    if (!a.calendarIdentifiers)
        a.calendarIdentifiers = [] {
            QStringList ids;
            const auto *c = EventKitController::registeredController();
            // No controller or no filter leaves the list empty, which the rebuild reads as every
            // calendar.
            if (const auto filter = c ? c->ekCalendarsFilter() : std::nullopt)
                for (const auto &calendar : *filter)
                    if (calendar)
                        ids << calendar->calendarIdentifier();
            return ids;
        };
    if (!a.enabledReminders)
        a.enabledReminders = [] {
            const auto *c = EventKitController::registeredController();
            return c && c->enabledReminders();
        };
    if (!a.setupAssistantIsActive)
        a.setupAssistantIsActive = [] { return AlmanderState::defaultState()->setupAssistantIsActive(); };
    return a;
}

// Takes m_ekMutex, which is not recursive. The methods ending in Locked therefore work out the
// path themselves; calling this one from them would deadlock.
QString AlarmNotificationController::eventKitAlarmDataFilePath()
{
    std::lock_guard lock(m_ekMutex);
    if (m_ekFilePath.isEmpty())
        m_ekFilePath = QDir(km::appGroupContainerRoot()).filePath(kEventKitAlarmDataFileName);
    return m_ekFilePath;
}

void AlarmNotificationController::loadEventKitAlarmArrayLocked()
{
    if (m_ekLoaded)
        return;
    // Set before the file is read, so a missing or unreadable file is tried once and then counts
    // as an empty list.
    m_ekLoaded = true;
    if (m_ekFilePath.isEmpty())
        m_ekFilePath = QDir(km::appGroupContainerRoot()).filePath(kEventKitAlarmDataFileName);
    m_eventKitAlarmArray = QList<AlarmNotificationProperties>();
    QFile file(m_ekFilePath);
    if (!file.exists())
        return;
    // The size is checked before anything is read, so an oversized file never reaches memory. A
    // file of exactly 4194304 bytes still passes.
    if (file.size() > kMaximumFileBytes || !file.open(QIODevice::ReadOnly)) {
        KM_LOG_ERROR(QStringLiteral("ALARMS: EventKit alarm list unreadable: %1").arg(m_ekFilePath));
        return;
    }
    km::Error error;
    km::KeyedCoderLimits limits;
    limits.maximumBytes = kMaximumFileBytes;
    if (auto list = AlarmNotificationProperties::listFromArchivedData(file.readAll(), &error, limits))
        m_eventKitAlarmArray = std::move(*list);
    else
        KM_LOG_ERROR(QStringLiteral("ALARMS: EventKit alarm list unreadable: %1").arg(error.localizedDescription()));
}

QList<AlarmNotificationProperties> AlarmNotificationController::eventKitAlarmArray()
{
    std::lock_guard lock(m_ekMutex);
    loadEventKitAlarmArrayLocked();
    // The optional is empty after a removal; callers get an empty list in that case too.
    return m_eventKitAlarmArray.value_or(QList<AlarmNotificationProperties>());
}

// An unset list and an empty one differ here: unset deletes the file, while an empty list, as left
// by a rebuild that found no alarms, is written out.
void AlarmNotificationController::saveEventKitAlarmArrayLocked()
{
    if (m_ekFilePath.isEmpty())
        m_ekFilePath = QDir(km::appGroupContainerRoot()).filePath(kEventKitAlarmDataFileName);
    if (!m_eventKitAlarmArray) {
        if (QFile::exists(m_ekFilePath) && !QFile::remove(m_ekFilePath))
            KM_LOG_ERROR(QStringLiteral("ALARMS: could not delete %1").arg(m_ekFilePath));
        return;
    }
    km::Error error;
    const QByteArray data = AlarmNotificationProperties::archivedData(*m_eventKitAlarmArray, &error);
    QDir().mkpath(QFileInfo(m_ekFilePath).absolutePath());
    // QSaveFile replaces the old file only on commit, so a failed or partial write leaves the
    // previous list in place. The conditions run in order: after an archiving error the file isn't
    // even opened.
    QSaveFile file(m_ekFilePath);
    if (error || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        KM_LOG_ERROR(QStringLiteral("ALARMS: could not write %1").arg(m_ekFilePath));
}

void AlarmNotificationController::removeAllEventKitAlarms()
{
    // Must come before the lock. A rebuild that has not yet stored its list sees the cancellation
    // when it gets the mutex and schedules nothing; one already inside finishes first, and its
    // list is then removed below. Cancelling after the removal would let a rebuild slip in between
    // and schedule anew.
    if (m_ekProcessQueue)
        m_ekProcessQueue->cancelAllOperations();
    std::lock_guard lock(m_ekMutex);
    removeListedEventKitAlarmsLocked();
}

void AlarmNotificationController::removeListedEventKitAlarmsLocked()
{
    // Brings in the list an earlier run of the program left in the file, so its notifications are
    // removed as well.
    loadEventKitAlarmArrayLocked();
    if (!m_eventKitAlarmArray || m_eventKitAlarmArray->isEmpty()) {
        KM_LOG_INFO(QStringLiteral("ALARMS: No EK Alarms to remove"));
        // A stray file (an empty or unreadable list) goes too.
        m_eventKitAlarmArray.reset();
        saveEventKitAlarmArrayLocked();
        return;
    }
    KM_LOG_INFO(QStringLiteral("ALARMS: Removing EK Alarms"));
    QList<km::unotify::UserNotification> listed;
    for (const AlarmNotificationProperties &p : std::as_const(*m_eventKitAlarmArray))
        if (p.localNotification)
            listed.append(*p.localNotification);
    // The centre comes before the file: if the program ends between the two, the file still names
    // the notifications and the next run removes them again. Without a centre, just the list and
    // its file go.
    if (auto *c = center())
        c->removeScheduledNotifications(listed);
    m_eventKitAlarmArray.reset();
    saveEventKitAlarmArrayLocked();
}

void AlarmNotificationController::createUpcomingEventKitAlarms()
{
    const EventKitAccess access = eventKitAccess();
    // Returns before anything is cancelled or removed, so the existing notifications stay while
    // the assistant is open.
    if (access.setupAssistantIsActive()) {
        KM_LOG_ERROR(QStringLiteral("_createUpcomingEventKitAlarms setupAssistantIsActive"));
        return;
    }
    if (!m_ekProcessQueue) {
        removeAllEventKitAlarms();
        return;
    }
    // The removal, its file and the rebuild all run on the queue: the caller (the main thread at
    // start) waits for none of their disk writes.
    m_ekProcessQueue->cancelAllOperations();
    // A queued operation must not keep the controller alive; if it is gone by the time the
    // operation runs, nothing happens. Once locked, the pointer holds it until the operation ends.
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    auto op = km::BlockOperation::createWithSelf([weak](km::BlockOperation &self) {
        auto controller = weak.lock();
        if (!controller || self.isCancelled())
            return;
        {
            // The block ends the lock before the rebuild starts, because runEventKitRebuild takes
            // the same mutex again. The removal comes before the permission check, so turning the
            // feature off still clears what was scheduled earlier.
            std::lock_guard lock(controller->m_ekMutex);
            controller->removeListedEventKitAlarmsLocked();
        }
        if (controller->eventKitRebuildAllowed()) {
            controller->runEventKitRebuild(self);
            // The window's events it read are gone; their pages go back.
            km::releaseFreeHeapMemory();
        }
    });
    m_ekProcessQueue->addOperation(op);
}

// Asked on the queue, after the old notifications are gone, so a refusal leaves none of the listed
// ones behind. Switch, events and access must all allow it.
bool AlarmNotificationController::eventKitRebuildAllowed() const
{
    const EventKitAccess access = eventKitAccess();
    if (!KMDefaultKeys::sharedGroupDefaults()->boolForKey(kEventKitUseKMAlarmsKey)) {
        KM_LOG_INFO(QStringLiteral("ALARMS: _createUpcomingEventKitAlarmsWithStore: KMEventKitUseKMAlarms is off so we "
                                   "don't create EventKit Alarms"));
        return false;
    }
    if (!access.enabledEvents()) {
        KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: _createUpcomingEventKitAlarmsWithStore: EventKit Events are turned off "
                                   "- not creating alarms"));
        return false;
    }
    if (access.eventAuthorizationStatus() != km::syscal::EKAuthorizationStatusAuthorized) {
        KM_LOG_ERROR(QStringLiteral("_createUpcomingEventKitAlarms not authorized"));
        return false;
    }
    return true;
}

void AlarmNotificationController::runEventKitRebuild(km::BlockOperation &operation)
{
    QElapsedTimer started;
    started.start();
    // Counts every way out of this method, cancelled runs included. A rebuild refused beforehand
    // never gets here and isn't counted.
    const auto finish = qScopeGuard([this] { ++m_ekRunsDone; });
    if (operation.isCancelled())
        return;
    KM_LOG_INFO(QStringLiteral("ALARMS: _createUpcomingEventKitAlarmsWithStore"));

    // A store of this run's own, not the bridge's shared one.
    km::syscal::EKEventStore store;
    // Left unset for every calendar. Identifiers the store doesn't know are skipped.
    std::optional<QList<km::syscal::EKCalendarPtr>> calendars;
    const QStringList ids = eventKitAccess().calendarIdentifiers();
    if (!ids.isEmpty()) {
        calendars = QList<km::syscal::EKCalendarPtr>();
        for (const QString &id : ids)
            if (auto calendar = store.calendarWithIdentifier(id))
                calendars->append(calendar);
    }
    // Read once, so the event range and the firing window share one starting point however long
    // the reading takes.
    const Date now = Date::now();
    const auto predicate =
        store.predicateForEventsWithStartDateEndDateCalendars(now, km::dateByAddingDays(now, kEventKitReadDays), calendars);
    // Both ends are inclusive: a firing exactly 5 seconds ahead is taken, one 4 seconds ahead is
    // not.
    const double earliest = now.seconds() + kEventKitEarliestFiring;
    const double latest = now.seconds() + kEventKitLatestFiring;
    QList<AlarmNotificationProperties> list;
    qint64 events = 0;
    store.enumerateEventsMatchingPredicateUsingBlock(predicate, [&](const km::syscal::EKEventPtr &event, bool *stop) {
        ++events;
        if (!event->hasAlarms()) {
            KM_LOG_DEBUG(QStringLiteral("EKEvent had no alarms: %1").arg(event->title()));
        } else {
            // Each alarm is judged by itself, so one event can add several entries or none.
            for (const km::syscal::EKAlarm &alarm : event->alarms()) {
                const double fires = AlarmNotificationProperties::fireDateFromEKEvent(*event, alarm).seconds();
                if (fires >= earliest && fires <= latest)
                    list.append(AlarmNotificationProperties::fromEKEvent(*event, alarm));
            }
        }
        // Ends the enumeration after the current event; the check behind it then drops what was
        // collected, before anything is stored or scheduled.
        if (operation.isCancelled())
            *stop = true;
    });
    if (operation.isCancelled())
        return;
    // The open to-dos of the reminder lists, by the same window; their notifications offer Complete.
    qint64 reminders = 0;
    if (eventKitAccess().enabledReminders()) {
        // Neither due dates nor calendars narrow this query, so the calendar selection made for
        // events doesn't apply to reminders; the firing window below does the limiting.
        const auto open = store.remindersMatchingPredicate(
            store.predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(std::nullopt, std::nullopt, std::nullopt));
        for (const km::syscal::EKReminderPtr &reminder : open) {
            if (operation.isCancelled())
                return;
            ++reminders;
            for (const km::syscal::EKAlarm &alarm : reminder->alarms()) {
                // A reminder's alarm may have no firing date, unlike an event's; such an alarm is
                // skipped.
                const std::optional<Date> fires = AlarmNotificationProperties::fireDateFromEKReminder(*reminder, alarm);
                if (fires && fires->seconds() >= earliest && fires->seconds() <= latest)
                    list.append(AlarmNotificationProperties::fromEKReminder(*reminder, alarm));
            }
        }
    }

    KM_LOG_INFO(QStringLiteral("Setting EventKit Alarms"));
    qint64 created = 0;
    for (AlarmNotificationProperties &p : list) {
        // Leaves just the loop; the check under the lock below ends the run, so a half-prepared
        // list is never stored.
        if (operation.isCancelled())
            break;
        p.localNotification = _localNotificationWithAlarmNotification(p);
        ++created;
    }
    // Only what got a notification is listed; the list is saved before anything is scheduled, so a
    // crash between leaves no notification the next run could not remove. The list is held while
    // its notifications are scheduled: a removal waits for them and removes them all.
    {
        std::lock_guard lock(m_ekMutex);
        // Checked again with the mutex held, since removeAllEventKitAlarms may have cancelled this
        // run and emptied the list while it waited for the lock.
        if (operation.isCancelled())
            return;
        // Marks the list in memory as the current one, so a later load doesn't replace it with the
        // file's content.
        m_ekLoaded = true;
        m_eventKitAlarmArray = QList<AlarmNotificationProperties>();
        QList<km::unotify::UserNotification> notifications;
        for (const AlarmNotificationProperties &p : list)
            if (p.localNotification) {
                m_eventKitAlarmArray->append(p);
                notifications.append(*p.localNotification);
            }
        saveEventKitAlarmArrayLocked();
        if (auto *c = center())
            c->scheduleNotifications(notifications);
    }
    // Reached only by runs that stored their list. The "Event Alarms" figure is the size of the
    // whole list and so includes the reminders' alarms.
    KM_LOG_INFO(QStringLiteral("\nEventKit Alarms (took %1 seconds):\nEvents: %2\nEvent Alarms: %3\nNotifications Created: %4")
                    .arg(double(started.nsecsElapsed()) / 1e9, 0, 'f', 6)
                    .arg(events)
                    .arg(list.size())
                    .arg(created));
    if (reminders > 0)
        KM_LOG_INFO(QStringLiteral("EventKit Alarms: %1 open reminders read").arg(reminders));
}

// Looks at the events switch alone. The rebuild does its own removal first and checks the
// remaining conditions on the queue, so neither is repeated here.
void AlarmNotificationController::resetEKAlarms()
{
    if (eventKitAccess().enabledEvents())
        createUpcomingEventKitAlarms();
    else
        removeAllEventKitAlarms();
}

void AlarmNotificationController::ekDataChanged()
{
    // A scheduler set through setScheduler takes precedence; the shared one is looked up only when
    // none was set.
    CronTabController *scheduler = m_scheduler ? m_scheduler : CronTabController::defaultController();
    scheduler->performPeriodicWithKey(kEventKitUseKMAlarmsLastCheckKey);
}
