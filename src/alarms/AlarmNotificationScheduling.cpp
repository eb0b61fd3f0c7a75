// AlarmNotificationController: set-up, the reaction to store changes, the scheduling pass and the
// removal of one scheduled notification.
#include "alarms/AlarmNotificationController.h"

#include "foundation/TornelBlockTimer.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalTask.h"
#include "eventkit/EventKitController.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/OperationQueue.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreChangeReading.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreStatistics.h"

#include <cassert>
#include <cmath>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

const QString kAlarmNotificationEntity = QStringLiteral("KMAlarmNotification");

// Alarm actions that get no notification: e-mail (1), 2, text message (4) and 5.
bool isSilentAction(qint64 action) { return action == 1 || action == 2 || action == 4 || action == 5; }

std::shared_ptr<AlarmNotificationController> &sharedSlot()
{
    static std::shared_ptr<AlarmNotificationController> shared;
    return shared;
}

// The alarm records named in the change lists of a store change.
QSet<ObjectID> alarmRecordIDs(const km::Notification &n)
{
    QSet<ObjectID> ids;
    for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey})
        for (const ObjectRef<> &o : n.userInfo.value(key).value<ObjectList>())
            if (o && o->entity() && o->entity()->name() == kAlarmNotificationEntity)
                ids.insert(o->objectID());
    return ids;
}

} // namespace

AlarmNotificationController::AlarmNotificationController() = default;

// By now no weak pointer to the controller can be locked, so callbacks and queued passes that
// still fire do nothing; stop() drops the observers and empties the queues.
AlarmNotificationController::~AlarmNotificationController()
{
    if (m_setUp)
        stop();
}

AlarmNotificationController *AlarmNotificationController::sharedController()
{
    return sharedControllerPointer().get();
}

std::shared_ptr<AlarmNotificationController> AlarmNotificationController::sharedControllerPointer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sharedSlot() = create(km::unotify::UserNotificationCenter::defaultUserNotificationCenter());
    });
    return sharedSlot();
}

// Set-up is a second step after construction because init() calls weak_from_this(), which gives an
// empty pointer until a shared_ptr owns the object. Run from the constructor, the observers would
// never reach the controller.
std::shared_ptr<AlarmNotificationController>
AlarmNotificationController::create(km::unotify::UserNotificationCenter *center)
{
    std::shared_ptr<AlarmNotificationController> controller(new AlarmNotificationController());
    controller->m_center = center;
    controller->init();
    return controller;
}

// The observers are in place before the queues exist, so a notification arriving in between finds
// no m_alarmProcessQueue; the reaction checks for that. Callbacks hold the controller weakly, so
// being registered does not keep it alive.
void AlarmNotificationController::init()
{
    m_setUp = true;
    // 1. The switch.
    m_enabled = enabledCheck();
    // 2. Observers. The default store announces its own saves and the merges of the others'.
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    auto &center = km::NotificationCenter::defaultCenter();
    m_observers << center.observe(KMCalendarStoreChangedNotification, nullptr, [weak](const km::Notification &n) {
        if (auto self = weak.lock())
            self->onCreateLocalNotification(&n);
    });
    m_observers << center.observe(DatabaseRefreshedNotification, nullptr, [weak](const km::Notification &n) {
        if (auto self = weak.lock())
            self->databaseRefreshed(n);
    });
    m_observers << center.observe(kAlarmsNeedResetNotification, nullptr, [weak](const km::Notification &) {
        if (auto self = weak.lock())
            self->alarmsNeedReset();
    });
    m_observers << center.observe(KMEventKitRefreshNotification, nullptr, [weak](const km::Notification &) {
        if (auto self = weak.lock())
            self->resetEKAlarms();
    });
    // 3. With the switch off a reset only re-reads the switch.
    if (!m_enabled)
        resetAlarms();
    // 4. The queues; passes wait until the first is queued.
    m_ekProcessQueue = std::make_unique<km::OperationQueue>(kEKAlarmProcessQueueName, 1);
    m_alarmProcessQueue = std::make_unique<km::OperationQueue>(kAlarmProcessQueueName, 1);
    m_alarmProcessQueue->setSuspended(true);

    // The statistics' "Notifications" row counts what the centre holds.
    KMCalCalendarStoreStatistics::setScheduledNotificationCounter([weak]() -> qint64 {
        auto self = weak.lock();
        return self && self->center() ? self->center()->scheduledNotifications().size() : 0;
    });
}

// Order matters: observers go first, then the timer that would queue a pass, then the queues. The
// reaction mutex is released before the wait, since a pass finishing its save may call
// onCreateLocalNotification, which takes that mutex. A second call returns at once.
void AlarmNotificationController::stop()
{
    if (!m_setUp)
        return;
    m_setUp = false;
    for (auto token : m_observers)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
    km::NotificationCenter::defaultCenter().removeObserver(m_syncEndToken);
    m_syncEndToken = 0;
    km::NotificationCenter::defaultCenter().removeObserver(m_ekUpdateToken);
    m_ekUpdateToken = 0;
    {
        std::lock_guard lock(m_reactionMutex);
        if (m_addAlarmProcessTimer)
            m_addAlarmProcessTimer->invalidate();
        m_addAlarmProcessTimer.reset();
    }
    for (km::OperationQueue *queue : {m_alarmProcessQueue.get(), m_ekProcessQueue.get()}) {
        if (!queue)
            continue;
        // The alarm queue may be suspended, from init() or while a timer runs, so it is resumed
        // before the wait to let cancelled operations finish. Cancelling comes first, so a pass
        // let through ends at its first check.
        queue->cancelAllOperations();
        queue->setSuspended(false);
        queue->waitUntilAllOperationsAreFinished();
    }
}

bool AlarmNotificationController::enabledCheck()
{
    const auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    return defaults->boolForKey(kNotificationsEventsKey) || defaults->boolForKey(kNotificationsTasksKey) ||
           defaults->boolForKey(kNotificationsNotesKey);
}

void AlarmNotificationController::_suspendAlarmNotificationChangeProcessing() { m_enabled = false; }

// Reads the switches afresh instead of restoring the earlier value, so a switch changed during the
// save takes effect.
void AlarmNotificationController::_resumeAlarmNotificationChangeProcessing() { m_enabled = enabledCheck(); }

// ---- the reaction ---------------------------------------------------------------------------------

void AlarmNotificationController::onCreateLocalNotification(const km::Notification *n)
{
    // Disabled means either that every switch is off or that a pass is saving; m_saving tells the
    // two apart. A null notification is a direct request to schedule and has nothing to record.
    if (!m_enabled) {
        // While a pass saves, a change other than the pass's own is kept for afterwards.
        if (n) {
            std::lock_guard lock(m_saveMutex);
            if (m_saving && touchesOtherRecords(*n))
                m_changeDuringSave = true;
        }
        return;
    }
    // Only an ordinary store change can be judged by the kinds of object it names. A reload, a
    // database refresh and a null request go on without this test.
    if (n && n->name == KMCalendarStoreChangedNotification &&
        !n->userInfo.contains(KMCalCalendarStore::kReloadAllOfTypeKey)) {
        const QSet<QString> types = KMCalCalendarStoreChangeReading::ObjectTypesModifiedInNotificationLimitingTo(
            n, QStringList{kAlarmNotificationEntity});
        if (types.isEmpty())
            return;
    }
    if (!m_alarmProcessQueue)
        return;
    // addAlarmProcessToQueue takes the same mutex, so it cannot resume the queue between the
    // cancelling, the suspending and the new timer.
    std::lock_guard lock(m_reactionMutex);
    m_alarmProcessQueue->cancelAllOperations();
    if (m_addAlarmProcessTimer)
        m_addAlarmProcessTimer->invalidate();
    for (const auto &op : m_alarmProcessQueue->operations())
        if (!op->isCancelled())
            return;
    // Each change replaces the timer, and the queue stays suspended until one runs out. Three
    // changes closer together than kCoalescingDelay arm three timers but queue one pass,
    // kCoalescingDelay after the last.
    m_alarmProcessQueue->setSuspended(true);
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    m_addAlarmProcessTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(kCoalescingDelay, [weak] {
        if (auto self = weak.lock())
            self->addAlarmProcessToQueue();
    });
}

// Tells a foreign change from the echo of the pass's own save. With own changes A and B, a store
// change naming A and B gives false, one naming A and C gives true, and one naming no alarm record
// gives false. A reload or a notification of another kind counts as foreign without looking at
// records. Reads m_ownChanges, so the caller holds m_saveMutex.
bool AlarmNotificationController::touchesOtherRecords(const km::Notification &n) const
{
    if (n.name != KMCalendarStoreChangedNotification)
        return true;
    if (n.userInfo.contains(KMCalCalendarStore::kReloadAllOfTypeKey))
        return true;
    const QSet<ObjectID> ids = alarmRecordIDs(n);
    for (const ObjectID &id : ids)
        if (!m_ownChanges.contains(id))
            return true;
    return false;
}

void AlarmNotificationController::addAlarmProcessToQueue()
{
    if (!m_alarmProcessQueue)
        return;
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    auto op = km::BlockOperation::createWithSelf([weak](km::BlockOperation &self) {
        if (auto controller = weak.lock())
            controller->createLocalNotificationsWithOperation(self);
    });
    std::lock_guard lock(m_reactionMutex);
    m_alarmProcessQueue->addOperation(op);
    m_alarmProcessQueue->setSuspended(false);
}

// ---- the pass -------------------------------------------------------------------------------------

void AlarmNotificationController::createLocalNotificationsWithOperation(km::BlockOperation &operation)
{
    // The pass blocks on the store's background queue; the main thread must never do that.
    assert(!km::MainThreadWait::isMainThread());
    // Counted in a destructor so that a pass ending at one of the early returns counts too, once
    // it is over.
    struct Count {
        std::atomic<int> &n;
        ~Count() { ++n; }
    } count{m_passesRun};
    if (operation.isCancelled() || !m_center)
        return;
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::existingDefaultStore();
    if (!KMCalCalendarStore::persistentStoreIsOpen() || !defaultStore)
        return;
    defaultStore->performBlockAndWait([this, &operation](KMCalCalendarStore *store) { runPass(store, operation); });
}

// An identifier on a record marks it as scheduled. If that identifier is not among the pending
// notifications the mark is cleared, and the record's ID goes into own so that the save is
// recognised as the pass's. Records whose firing is past are left alone, since a delivered
// notification is no longer pending either.
void AlarmNotificationController::unmarkLostRecords(KMCalCalendarStore *store, const QSet<QString> &pending,
                                                    QSet<ObjectID> &own)
{
    KMFetchRequest request(kAlarmNotificationEntity);
    request.predicate = km::pred::Predicate::parse(u"alarmIdentifier != nil AND dateToFire > %@",
                                                   {QVariant::fromValue(km::Date::now())});
    for (const ObjectRef<> &o : store->objectsForFetchRequest(request)) {
        auto *record = dynamic_cast<KMAlarmNotification *>(o.get());
        if (!record || pending.contains(record->alarmIdentifier()))
            continue;
        KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: %1 is no longer pending; it will be scheduled again")
                        .arg(record->alarmIdentifier()));
        record->setAlarmIdentifier(QString());
        own.insert(record->objectID());
    }
}

// Compares the records with what the centre holds, schedules up to the limit and marks what it
// scheduled. Changes stay in memory until savePassChanges, so an exit after a record has been
// altered has to go through it.
void AlarmNotificationController::runPass(KMCalCalendarStore *store, km::BlockOperation &operation)
{
    if (!KMCalCalendarStore::persistentStoreIsOpen()) {
        KM_LOG_WARN(QStringLiteral("LOCAL ALARMS: Persistent Store closed before we could process notification for "
                                   "onCreateLocalTimer.  Bailing out."));
        return;
    }
    if (operation.isCancelled())
        return;
    store->setName(kPassStoreName);
    store->setTracksChangesForSync(false);

    const QList<km::unotify::UserNotification> scheduled = m_center->scheduledNotifications();
    if (operation.isCancelled())
        return;
    QSet<ObjectID> own;
    // Done once per controller. A pass cancelled before this point leaves the flag unset, so the
    // next one does the work; later passes rely on the saved marks.
    if (!m_firstPassDone) {
        m_firstPassDone = true;
        QSet<QString> pending;
        for (const auto &n : scheduled)
            pending.insert(n.identifier);
        unmarkLostRecords(store, pending, own);
    }
    const qsizetype pendingCount = scheduled.size();
    // Records unmarked above are saved even though nothing can be scheduled: this controller does
    // not repeat the check, so leaving them unsaved could lose its result.
    if (pendingCount >= kMaximumPendingNotifications) {
        KM_LOG_WARN(QStringLiteral("WARNING: LocalAlarmController hit max alarms - cannot schedule any more local alarms"));
        if (!own.isEmpty())
            savePassChanges(store, own);
        return;
    }
    if (operation.isCancelled()) {
        if (!own.isEmpty())
            savePassChanges(store, own);
        return;
    }

    // Fetched without a limit because many candidates may be skipped below; the loop enforces the
    // ceiling itself.
    const KMFetchRequest request =
        KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestWithAlarmsNeedingToBeSyncedWithMaxAvailable(
            KMCalCalendarStoreFetchRequests::kNoFetchLimit);
    const ObjectList candidates = store->objectsForFetchRequest(request);
    if (candidates.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: didn't find any future alarm notifications to schedule.  Ending now."));
        if (!own.isEmpty())
            savePassChanges(store, own);
        return;
    }
    const auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    const bool eventsOn = defaults->boolForKey(kNotificationsEventsKey);
    const bool tasksOn = defaults->boolForKey(kNotificationsTasksKey);
    const bool notesOn = defaults->boolForKey(kNotificationsNotesKey);
    if (operation.isCancelled()) {
        if (!own.isEmpty())
            savePassChanges(store, own);
        return;
    }

    const double dueLimit = km::Date::now().seconds() + kDueMargin;
    // Notifications already pending use up places: if the ceiling were 10 with 8 pending, two more
    // would be scheduled and the next candidate would end the loop.
    qsizetype count = pendingCount;
    for (const ObjectRef<> &candidate : candidates) {
        // Leaves the loop, not the method, so records already scheduled still get their marks
        // saved.
        if (operation.isCancelled())
            break;
        auto *record = dynamic_cast<KMAlarmNotification *>(candidate.get());
        if (!record)
            continue;
        // Tested before the filters, so a full centre ends the loop even if the remaining
        // candidates would have been skipped or deleted as due.
        if (count >= kMaximumPendingNotifications) {
            KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: We've hit the maximum alarms allowed by macOS - not setting alarm for %1")
                            .arg(record->objectID().uriString()));
            break;
        }
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(record->toOne(u"parentAlarm"));
        if (!alarm)
            continue;
        const ManagedObject *root = alarm->rootCalendarItem();
        if (root && (root->isKindOfEntity(u"KMCalEventTemplate") || root->isKindOfEntity(u"KMCalTaskTemplate")))
            continue;
        const auto *task = dynamic_cast<const KMCalTask *>(record->toOne(u"task"));
        if (task && task->isCompleted())
            continue;
        if (isSilentAction(alarm->value(u"action").toLongLong()))
            continue;
        ManagedObject *item = record->calendarItem();
        if (!item || item->isKindOfEntity(u"KMCalEventEK"))
            continue;
        const QString title = item->value(u"title").toString();
        // An event needs the events switch, a calendar and that calendar's own setting for this
        // device. Tasks and notes need only their switch, and other kinds pass whatever the
        // switches say.
        if (item->isKindOfEntity(u"KMCalEvent")) {
            const ManagedObject *calendar = item->toOne(u"calendar");
            if (!eventsOn || !calendar || !calendar->value(u"generateAlarmsForThisDevice").toBool()) {
                KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: Calendar Item <%1> is not set to generate an alarm, so we "
                                           "skipped it")
                                .arg(title));
                continue;
            }
        } else if ((item->isKindOfEntity(u"KMCalTask") && !tasksOn) ||
                   (item->isKindOfEntity(u"KMCalNote") && !notesOn)) {
            continue;
        }
        // Comes after the switch tests, so due records of a kind that is switched off are not
        // deleted here. A firing exactly at the limit counts as due. The ID goes into own because
        // the save can report the deleted record as a change.
        if (record->timeToFire() <= dueLimit) {
            KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: Removing alarm notification for <%1> at <%2>")
                            .arg(title, km::Date(record->timeToFire()).toIsoString()));
            own.insert(record->objectID());
            store->managedObjectContext()->deleteObject(record);
            continue;
        }
        const AlarmNotificationProperties snapshot = AlarmNotificationProperties::fromAlarmNotification(record);
        if (bodyForAlarm(snapshot, true, false).isEmpty())
            continue;
        const km::unotify::UserNotification notification = _localNotificationWithAlarmNotification(snapshot);
        // Scheduled before the mark, so a saved mark always has its notification.
        m_center->scheduleNotification(notification);
        // The mark is the link back to the notification: unmarkLostRecords compares it with the
        // pending ones and removeScheduledNotification finds the notification by it.
        record->setAlarmIdentifier(notification.identifier);
        own.insert(record->objectID());
        ++count;
        if (m_passHook)
            m_passHook(PassPoint::Scheduled);
    }
    savePassChanges(store, own);
}

// Saving alters alarm records, which the controller itself watches; without the suspension a pass
// could set off another. Foreign changes during the save are noted in m_changeDuringSave and
// answered with a fresh pass afterwards.
void AlarmNotificationController::savePassChanges(KMCalCalendarStore *store, const QSet<ObjectID> &own)
{
    {
        // m_saving is set before the suspension: the other way round, a change arriving in between
        // would be ignored without being noted. The mutex is let go before the save, because
        // onCreateLocalNotification needs it to note such changes.
        std::lock_guard lock(m_saveMutex);
        m_saving = true;
        m_ownChanges = own;
        m_changeDuringSave = false;
    }
    _suspendAlarmNotificationChangeProcessing();
    if (m_passHook)
        m_passHook(PassPoint::Saving);
    store->saveChanges();
    // Resumed before the flags are read. In the reverse order a change arriving between the two
    // would find the reaction disabled and m_saving false, and would be lost.
    _resumeAlarmNotificationChangeProcessing();
    bool again = false;
    {
        std::lock_guard lock(m_saveMutex);
        m_saving = false;
        m_ownChanges.clear();
        again = m_changeDuringSave;
        m_changeDuringSave = false;
    }
    if (again) {
        KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: alarm records changed while the pass saved; scheduling again"));
        // Null skips the filter by entity; the new pass fetches its candidates afresh, so it need
        // not know which records changed.
        onCreateLocalNotification(nullptr);
    }
}

// ---- removal --------------------------------------------------------------------------------------

void AlarmNotificationController::removeAlarmWithIdentifier(const QString &identifier)
{
    if (identifier.isEmpty() || !m_center)
        return;
    // Only the first match is removed; an identifier that is no longer pending changes nothing.
    for (const km::unotify::UserNotification &n : m_center->scheduledNotifications()) {
        if (n.identifier == identifier) {
            m_center->removeScheduledNotification(n);
            return;
        }
    }
}

// The record keeps its identifier; only the notification goes. A null record is ignored.
void AlarmNotificationController::removeScheduledNotification(ManagedObject *record)
{
    if (record)
        removeAlarmWithIdentifier(record->value(u"alarmIdentifier").toString());
}

bool AlarmNotificationController::alarmNotificationExistsInSet(const ObjectList &records, const ManagedObject *alarm,
                                                               double firingTime)
{
    return AlarmNotificationExistsInSetForAlarmFiringAtTime(records, alarm, firingTime);
}
