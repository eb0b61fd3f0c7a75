// The task's part of a store save: the insert and save hooks (calendar and account moves, alarm
// records, the reminder write-back, the Google Tasks bookkeeping), its sync answers, location
// alarms, and the cached system reminder.
#include "model/KMCalTask.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/KMContext.h"
#include "model/KMSyncAccount.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// restoreLocationAlarms writes this radius to each location of the task, while clearLocationAlarms
// writes -1.
constexpr double kRestoredLocationRadius = 1600;

bool useOwnAlarmsForReminders()
{
    return KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMEventKitUseKMAlarms"));
}

// The system-calendar bridge when the store works with it.
km::store::IEventKitBridge *bridgeFor(const KMCalCalendarStore *store)
{
    // A null store, a store that does not use the EventKit controller and an unregistered bridge
    // all give nullptr, so callers test only the result.
    return store && store->useEKController() ? km::store::IEventKitBridge::registered() : nullptr;
}

bool supportsClass(const ManagedObject *account, const QString &className)
{
    // The cast of a null account gives null as well, so a record without an account simply counts
    // as not supporting the class.
    const auto *a = dynamic_cast<const KMSyncAccount *>(account);
    return a && a->supportedClassType().contains(className);
}

bool isIgnored(const KMCalCalendarStore *store, const ManagedObject *account)
{
    // Without an ignore list no account is ignored. The account itself must not be null, as its
    // object ID is read once there is a list.
    const auto &ignored = store->syncAccountsToIgnoreObjectIds();
    return ignored && ignored->contains(account->objectID());
}

ObjectRef<> committedObject(const ManagedObject *object, QStringView key)
{
    // The committed value is the one from before the pending changes. It may be empty or of
    // another type, so the type is checked first and a null reference returned in those cases.
    const QVariant saved = object->committedValue(key);
    return saved.metaType() == QMetaType::fromType<ObjectRef<>>() ? saved.value<ObjectRef<>>() : ObjectRef<>();
}

} // namespace

// Store hooks ------------------------------------------------------------------------------------

void KMCalTask::calendarStoreWillInsert(KMCalCalendarStore *store)
{
    // Reminders go to the system store through the bridge. While the store is inside an EventKit
    // controller operation nothing is written back and no alarm records are made. Otherwise the
    // reminder gets own alarm records only when the setting asks for them.
    if (isEKReminder()) {
        if (store->isEventKitControllerOperation())
            return;
        if (auto *b = bridgeFor(store))
            b->updateReminder(this);
        if (!useOwnAlarmsForReminders())
            return;
    }
    _rewriteAlarmSortfields();
    _createLocalNotificationsInStore(store);
}

void KMCalTask::calendarStoreWillSave(KMCalCalendarStore *store)
{
    if (isDeleted())
        return;
    // The list is taken once, before the steps below write to the task themselves. Their decisions
    // therefore rest on the changes that led to this save, not on those the hook adds.
    const QStringList changed = changedKeys();
    auto hasChanged = [&changed](const char *key) { return changed.contains(QLatin1String(key)); };
    const QString className = entity()->name();

    // A new calendar can mean a new account. The old account comes from the first live sync record
    // whose account supports this class, the new one from the first such account of the calendar.
    // Either may stay null: a task without records is only added, and one moved to a calendar
    // without a fitting account is only removed.
    if (const ManagedObject *cal = calendar(); cal && hasChanged("calendar")) {
        KMSyncAccount *from = nullptr, *to = nullptr;
        for (const ObjectRef<> &record : liveSyncInfo())
            if (ManagedObject *account = record->toOne(u"account"); supportsClass(account, className)) {
                from = dynamic_cast<KMSyncAccount *>(account);
                break;
            }
        for (const ObjectRef<> &account : cal->toMany(u"syncAccounts"))
            if (supportsClass(account.get(), className)) {
                to = dynamic_cast<KMSyncAccount *>(account.get());
                break;
            }
        // Equal pointers, including two nulls, mean the calendar changed within one account, so
        // its records can stay.
        if (from != to)
            moveSyncAccount(store, from, to);
    }

    // Changed alarms need new sort fields and new records. A changed start, end, title or all-day
    // state leaves the alarms alone and only needs the records brought up to date.
    if (useOwnAlarmsForReminders() || !isEKReminder()) {
        if (hasChanged("alarms")) {
            _rewriteAlarmSortfields();
            _processLocalNotifications();
        } else if (hasChanged("startDateInternal") || hasChanged("endDateInternal") || hasChanged("title")
                   || hasChanged("isAllDay")) {
            _processLocalNotifications();
        }
    }

    if (auto *taskContext = dynamic_cast<KMContext *>(toOne(u"context")); taskContext && hasChanged("title"))
        taskContext->_flagLocationForAlarmUpdate();

    // A reminder ends here: the next-action, reminder-deletion and Google Tasks steps below apply
    // to ordinary tasks only. An empty change list causes no write to the bridge.
    if (isEKReminder()) {
        if (!store->isEventKitControllerOperation() && !changed.isEmpty())
            if (auto *b = bridgeFor(store))
                b->updateReminder(this);
        return;
    }

    if (hasChanged("completedDate") || hasChanged("actionInteger"))
        _updateNextActionForProject();
    // The value from the last save is asked, not the current one. As reminders have already
    // returned, a stored 1 here belongs to a task that is no longer one, and its reminder is
    // deleted.
    if (committedValue(u"externalTypeInteger").toLongLong() == 1)
        KMCalCalendarStoreLookups::deleteReminderForTaskOnSave(store, this);
    recordGoogleTaskMoves(store, changed);
}

void KMCalTask::recordGoogleTaskMoves(KMCalCalendarStore *store, const QStringList &changed)
{
    if (changed.contains(QStringLiteral("project"))) {
        // The loop ends at the first record with a Google Tasks account, whether or not a move was
        // needed. Records of other accounts are passed over.
        for (const ObjectRef<> &record : liveSyncInfo()) {
            auto *account = dynamic_cast<KMSyncAccount *>(record->toOne(u"account"));
            if (!account || !account->isKindOfEntity(u"KMSyncAccountGoogleTask"))
                continue;
            // A task that had no project at the last save has no old list to leave, so nothing is
            // recorded. The pointer comparison also skips a project that was changed and then set
            // back.
            const ObjectRef<> oldProject = committedObject(this, u"project");
            if (oldProject && oldProject.get() != toOne(u"project")) {
                // The old project's UID is noted on the record before moveSyncAccount runs,
                // because that call has the account remove the task's sync info.
                const QString oldUID = KMCalCalendarStore::UIDForItemSyncAccount(oldProject.get(), account);
                if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record.get()); info && !oldUID.isEmpty())
                    info->addModifiedValue(oldUID, QStringLiteral("previousProjectUID"));
                // Deleted at the service and sent again into the new task list.
                moveSyncAccount(store, account, account);
            }
            break;
        }
    }
    // Only a task that had a parent at the last save is marked. Moving from parent A to parent B
    // or to the top level counts, but a top-level task that gains its first parent does not.
    // Unlike the project case, each live Google Tasks record is marked.
    if (changed.contains(QStringLiteral("parentTask")) && committedObject(this, u"parentTask")) {
        for (const ObjectRef<> &record : liveSyncInfo()) {
            const ManagedObject *account = record->toOne(u"account");
            if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record.get());
                info && account && account->isKindOfEntity(u"KMSyncAccountGoogleTask"))
                info->addModifiedValue(true, QStringLiteral("ParentRemoved"));
        }
    }
}

ObjectList KMCalTask::liveSyncInfo() const
{
    ObjectList records = syncInfo();
    // Records deleted during this save can still be listed in the relationship, and must not
    // decide which account the task belongs to.
    records.removeIf([](const ObjectRef<> &r) { return r->isDeleted(); });
    return records;
}

// Either side may be null, and each is skipped on its own when its account is ignored. Removal
// comes before adding, which matters when both are the same account: in the opposite order the
// fresh sync info would be removed again.
void KMCalTask::moveSyncAccount(KMCalCalendarStore *store, KMSyncAccount *from, KMSyncAccount *to)
{
    const ObjectList self{ObjectRef<>(this)};
    if (from && !isIgnored(store, from))
        from->removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(self, true);
    if (to && !isIgnored(store, to))
        to->addSyncInfoForCalendarItemsAndTheirChildren(self);
}

ObjectList KMCalTask::syncAccountsToCreateRecordsForOnInsert() const
{
    // Reminders travel through the bridge, so they get no sync records on insert, and the next
    // method keeps them from being updated on save.
    return isEKReminder() ? ObjectList() : KMCalCalendarItem::syncAccountsToCreateRecordsForOnInsert();
}

bool KMCalTask::shouldUpdateSyncInfoRecordsOnSave() const
{
    return !isEKReminder() && KMCalCalendarItem::shouldUpdateSyncInfoRecordsOnSave();
}

// Alarm records ----------------------------------------------------------------------------------

void KMCalTask::_processLocalNotifications()
{
    if (KMCalCalendarItemCommonMethods::isReminderWithoutOwnAlarms(this))
        return;
    // A completed task rings no more: a later edit must not bring back the records completion cleared.
    const ObjectList alarms = isCompleted() ? ObjectList() : toMany(u"alarms");
    ObjectList records = toMany(u"notifications");
    records.removeIf([](const ObjectRef<> &r) { return r->isDeleted(); });
    // For a completed task the alarm list is empty, so this deletes all of its live records.
    for (const ObjectRef<> &record : records)
        if (!alarms.contains(ObjectRef<>(record->toOne(u"parentAlarm"))))
            context()->deleteObject(record.get());
    const double due = dueTime();
    for (const ObjectRef<> &alarmRef : alarms) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(alarmRef.get());
        if (!alarm || alarm->isDeleted())
            continue;
        const double fire = alarm->triggerTimeRelativeTo(due);
        ObjectList own;
        // Records deleted in the pass above are still in this list but cannot match, since their
        // alarm is not among those looped over.
        for (const ObjectRef<> &record : records)
            if (record->toOne(u"parentAlarm") == alarm && record->toOne(u"task") == this)
                own << record;
        if (own.isEmpty()) {
            KMCalCalendarItemCommonMethods::insertAlarmRecord(context(), alarmRef.get(), this, fire);
            continue;
        }
        auto *kept = dynamic_cast<KMAlarmNotification *>(own.first().get());
        if (kept) {
            // The time changes first, then the scheduled notification is removed so that it does
            // not stay in place for the former time.
            kept->setTimeToFire(fire);
            kept->removeScheduledNotification();
        }
        // Duplicates of one alarm are reduced to the first: of three records, index 0 is kept and
        // 1 and 2 go. Each is taken out of the relationship before it is deleted.
        for (qsizetype i = 1; i < own.size(); ++i) {
            removeFromMany(u"notifications", own[i].get());
            context()->deleteObject(own[i].get());
        }
    }
}

// Location alarms --------------------------------------------------------------------------------

void KMCalTask::clearLocationAlarms()
{
    for (const ObjectRef<> &location : toMany(u"locations")) {
        // The location objects themselves stay, so restoreLocationAlarms can turn them on again. A
        // location with a beacon also has its enable value switched off.
        location->setValue(u"locationNotificationRadius", -1.0);
        if (location->toOne(u"beacon"))
            location->setValue(u"enable", qlonglong(0));
    }
}

void KMCalTask::restoreLocationAlarms()
{
    for (const ObjectRef<> &location : toMany(u"locations")) {
        // The fixed radius is written whatever the location had before it was cleared.
        location->setValue(u"locationNotificationRadius", kRestoredLocationRadius);
        if (location->toOne(u"beacon"))
            location->setValue(u"enable", qlonglong(1));
    }
}

// The cached reminder ----------------------------------------------------------------------------

std::shared_ptr<km::syscal::EKReminder> KMCalTask::ekReminder()
{
    // The bridge is asked when nothing is cached or the system store has changed since, and only
    // for a task with an external identifier. Without a bridge the cached object is returned as it
    // is, even if stale or null.
    if ((!m_ekReminder || ekObjectIsStale()) && !value(u"externalIdentifier").toString().isEmpty())
        if (auto *b = bridgeFor(KMCalCalendarStore::storeReferenceForContext(context())))
            setEkReminder(b->reminderForTask(this));
    return m_ekReminder;
}

void KMCalTask::setEkReminder(std::shared_ptr<km::syscal::EKReminder> reminder)
{
    m_ekReminder = std::move(reminder);
    // The time is stamped for a null reminder too, so it tells when the cache was last set, not
    // whether it holds anything.
    m_timeEKObjectCached = km::Date::now();
}

bool KMCalTask::ekObjectIsStale() const
{
    const auto *b = km::store::IEventKitBridge::registered();
    // A missing bridge, an unknown change time and a cache never filled all count as time 0. The
    // comparison is strict, so with no known change nothing is stale; a change at 200 makes a
    // reminder cached at 100 stale, but not one cached at 200.
    const km::Date changed = (b ? b->timeOfLastEKReminderStoreChange() : std::nullopt).value_or(km::Date(0));
    return changed > m_timeEKObjectCached.value_or(km::Date(0));
}

void KMCalTask::clearAllReferencesToEKReminder()
{
    // Without the identifier ekReminder() no longer asks the bridge, so the empty cache set below
    // stays empty.
    ManagedObject::setValue(u"externalIdentifier", QVariant());
    setEkReminder(nullptr);
}
