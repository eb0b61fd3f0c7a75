// The event's life in its store: awake steps, its observation of its own relationships, the save
// steps and hooks (default title, meeting sequence, alarm records, cached series end, sync-info
// hand-over on a calendar move) and the clean-up on deletion.
#include "model/KMCalEvent.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMSyncAccount.h"
#include "model/StoreActions.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "recurrence/RecurrenceRuleProtocols.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Any of the keys changed since the last save (each looked up, no list of every changed key made).
bool anyChanged(const ManagedObject *o, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *k : keys)
        if (o->isKeyChanged(QStringView(k)))
            return true;
    return false;
}

} // namespace

// Also the text _myWillSave compares a template's title with, so it serves both as the default and
// as the mark of an untouched title.
QString KMCalEvent::DefaultTitle()
{
    return KMLocalizedString(QStringLiteral("New Event"));
}

// Awake and fault ------------------------------------------------------------------------------

void KMCalEvent::awakeFromInsert()
{
    // The counts repeat what the relationships hold. They are counted here instead of set to 0,
    // and from then on relationshipDidChange refreshes those of alarms, attendees, locations and
    // notesInfo.
    setPrimitiveValue(u"alarmCountInternal", qlonglong(countOf(u"alarms")));
    setPrimitiveValue(u"attendeeCountInternal", qlonglong(countOf(u"attendees")));
    setPrimitiveValue(u"locationCountInternal", qlonglong(countOf(u"locations")));
    setPrimitiveValue(u"notesInfoCountInternal", qlonglong(toOne(u"notesInfo") ? 1 : 0));
    setPrimitiveValue(u"hasRecurrenceInternal", qlonglong(toOne(u"recurrenceRule") ? 1 : 0));
    setPrimitiveValue(u"createdDate", QVariant::fromValue(Date::now()));
    // A cached row is given its series root by its creator.
    if (!isKindOfEntity(u"KMCalEventOccurrence"))
        _setInitialRootItem();
    // A uid that is already set is kept, so the object does not lose its identity.
    if (uid().isEmpty())
        setPrimitiveValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
    // Called for its effect: an inserted event gets its business logic at once, while a fetched
    // one waits for the first use.
    businessLogic();
}

// The business logic is made on its first use (businessLogic()), not for every event read.
void KMCalEvent::awakeFromFetch()
{
    _setupTransientDateFields();
}

// Makes the event its own root unless it already has one, so a root assigned earlier is not
// overwritten.
void KMCalEvent::_setInitialRootItem()
{
    if (!toOne(u"rootItem"))
        setToOne(u"rootItem", this);
}

// Self-observation -----------------------------------------------------------------------------

void KMCalEvent::relationshipDidChange(const km::ostore::RelationshipChange &change)
{
    KMCalCalendarItem::relationshipDidChange(change);
    // During a migration or while another save is merged, the counts are not recomputed and no
    // alarm is deleted as a reaction to the change.
    if (KMCalCalendarStore::MigrationIsInProgress() || km::model::isMergingOtherSave(KMCalCalendarStore::existingDefaultStore()))
        return;
    // An event without pending changes is not live, so its counts are left alone. The alarms
    // branch makes its own checks because it also has work to do for a deleted event.
    const bool live = !isDeleted() && (isInserted() || isUpdated());
    if (change.key == QLatin1String("alarms")) {
        // A deleted event that does not share its alarms takes them with it. The check for deleted
        // alarms avoids deleting one twice.
        if (isDeleted() && !_alarmsAreReusedOnMultipleEvents()) {
            for (const ObjectRef<> &alarm : change.removed)
                if (!alarm->isDeleted())
                    context()->deleteObject(alarm.get());
            return;
        }
        if (!isDeleted() && !isInserted() && !isUpdated())
            return;
        if (!isDeleted() && _allowKVOCountUpdates())
            setPrimitiveValue(u"alarmCountInternal", qlonglong(countOf(u"alarms")));
        // Nothing was taken away by an insertion, so the clean-up below does not apply.
        if (change.kind == km::ostore::ChangeKind::Insertion)
            return;
        // A replacement can list an alarm as removed although the new set contains it again, and
        // such an alarm must survive. For a deleted event nothing counts as current.
        const ObjectList current = isDeleted() ? ObjectList() : toMany(u"alarms");
        for (const ObjectRef<> &alarm : change.removed) {
            if (alarm->isDeleted() || current.contains(alarm))
                continue;
            // A shared alarm is deleted when no event uses it any more; with one other event left
            // it stays.
            if (!_alarmsAreReusedOnMultipleEvents() || countOfRelatedProperty(alarm.get(), u"events") < 1)
                context()->deleteObject(alarm.get());
        }
        return;
    }
    if (!live)
        return;
    if (change.key == QLatin1String("locations"))
        setPrimitiveValue(u"locationCountInternal", qlonglong(countOf(u"locations")));
    else if (change.key == QLatin1String("attendees") && _allowKVOCountUpdates())
        setPrimitiveValue(u"attendeeCountInternal", qlonglong(countOf(u"attendees")));
    else if (change.key == QLatin1String("notesInfo") && _allowKVOCountUpdates())
        setPrimitiveValue(u"notesInfoCountInternal", qlonglong(toOne(u"notesInfo") ? 1 : 0));
}

// Saving ---------------------------------------------------------------------------------------

void KMCalEvent::willSave()
{
    KMCalCalendarItem::willSave();
    // A deleted event needs no title or icon text, and a migration must carry the values over as
    // they are.
    if (isDeleted() || KMCalCalendarStore::MigrationIsInProgress())
        return;
    _myWillSave();
}

void KMCalEvent::_myWillSave()
{
    // A template returns before the default title is filled in, so it may be saved with an empty
    // title.
    if (isTemplate()) {
        // A template named on its own saves the placeholder title as empty.
        if (!value(u"templateTitle").toString().isEmpty() && title() == DefaultTitle())
            setPrimitiveValue(u"title", QStringLiteral(""));
        return;
    }
    if (title().isEmpty())
        setPrimitiveValue(u"title", DefaultTitle());
    // iconString is derived from these three, so it is rebuilt when one of them changed and not at
    // every save.
    if (anyChanged(this, {u"icon", u"tags", u"calendar"}))
        setPrimitiveValue(u"iconString", _fullIconString());
}

void KMCalEvent::calendarStoreWillInsert(KMCalCalendarStore *store)
{
    if (isTemplate())
        return;
    // The sort fields are written before the notifications are created, the same order
    // calendarStoreWillSave uses.
    _rewriteAlarmSortfields();
    _createLocalNotificationsInStore(store);
}

void KMCalEvent::calendarStoreWillSave(KMCalCalendarStore *store)
{
    if (isDeleted() || !store)
        return;
    // The first sync-info record stands for the event's account. An event without one has neither
    // record nor account, and the steps below allow for both being null.
    const ObjectList records = syncInfo();
    ManagedObject *record = records.isEmpty() ? nullptr : records.first().get();
    ManagedObject *recordAccount = record ? record->toOne(u"account") : nullptr;
    // The changes as they stand before this hook makes any.
    const bool datesChanged =
        anyChanged(this, {u"startDateInternal", u"endDateInternal", u"occurrenceDateInternal", u"isAllDay"});
    const bool locationsChanged = isKeyChanged(u"locations");
    const bool ruleChanged = isKeyChanged(u"recurrenceRule");
    const bool alarmsChanged = isKeyChanged(u"alarms");
    const bool titleChanged = isKeyChanged(u"title");
    const bool calendarChanged = isKeyChanged(u"calendar");

    if (!isEKMirror() && !km::model::isIgnoredByStore(store, recordAccount)) {
        // Dates, locations and the root's rule make a new version of the meeting. A change of
        // title, notes or alarms does not raise the sequence.
        const bool scheduleChanged = datesChanged || locationsChanged || (isRootEvent() && ruleChanged);
        if (scheduleChanged) {
            // Counts from the last saved value, not the current one, so running this hook twice
            // before a save is committed raises the number once: a saved 4 becomes 5 both times.
            // With nothing saved yet, 0 becomes 1.
            const QVariant saved = committedValue(u"meetingSequence");
            const qlonglong last = saved.metaType() == QMetaType::fromType<std::nullptr_t>() ? 0 : saved.toLongLong();
            ManagedObject::setValue(u"meetingSequence", last + 1);
        }
    }

    // Alarm records depend on the trigger times and so on the event's dates. The sort fields are
    // rewritten only when the alarms themselves changed.
    if (alarmsChanged) {
        _rewriteAlarmSortfields();
        _processLocalNotifications();
    } else if (datesChanged || titleChanged) {
        _processLocalNotifications();
    }

    cacheEndDateIfNecessary();

    const QVariant savedCalendar = committedValue(u"calendar");
    ManagedObject *oldCalendar = savedCalendar.value<ObjectRef<>>().get();
    ManagedObject *newCalendar = calendar();
    // Ends here for an event without a saved calendar and for one whose calendar is the same as at
    // the last save. What follows handles a real move between two calendars.
    if (!oldCalendar || !calendarChanged || oldCalendar == newCalendar)
        return;
    auto *oldAccount = dynamic_cast<KMSyncAccount *>(recordAccount);
    // The old calendar's UID is noted on the existing record, so this has to happen before the
    // hand-over below removes sync info.
    if (oldAccount && oldAccount->isKindOfEntity(u"KMSyncAccountGoogleCalendar")) {
        const QString previous = KMCalCalendarStore::UIDForItemSyncAccount(oldCalendar, oldAccount);
        if (auto *info = dynamic_cast<KMAbstractSyncInfo *>(record); info && !previous.isEmpty())
            info->addModifiedValue(previous, QStringLiteral("previousCalendarUID"));
    }
    // Takes the first account of the new calendar that supports this event's entity. It stays null
    // when there is none, and the event then gets no new sync info.
    KMSyncAccount *newAccount = nullptr;
    if (newCalendar)
        for (const ObjectRef<> &a : newCalendar->toMany(u"syncAccounts"))
            if (auto *account = dynamic_cast<KMSyncAccount *>(a.get());
                account && account->supportedClassType().contains(entity()->name())) {
                newAccount = account;
                break;
            }
    // A move inside one KMSyncAccountCloud account keeps its record. For other known kinds of
    // account, even a move within the same account goes through the removal and the addition
    // below.
    if (oldAccount && oldAccount->isKindOfEntity(u"KMSyncAccountCloud") && oldAccount == newAccount)
        return;
    // An account of a kind this build does not know keeps its record for a move inside it: a
    // deleted-item record without a new record would delete the event on its service.
    if (oldAccount && !oldAccount->knowsSupportedClassTypes() && newCalendar &&
        newCalendar->toMany(u"syncAccounts").contains(ObjectRef<>(oldAccount)))
        return;
    const ObjectList self{ObjectRef<>(this)};
    // The old account is dealt with first. When both are the same account, the removal thus comes
    // before the new record is added.
    if (oldAccount && !km::model::isIgnoredByStore(store, oldAccount))
        oldAccount->removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(self, true);
    if (newAccount && !km::model::isIgnoredByStore(store, newAccount))
        newAccount->addSyncInfoForCalendarItemsAndTheirChildren(self);
}

// Brings the alarm records in line with the alarms in three steps: records whose alarm is gone are
// deleted, events that must not ring are sorted out, and then each remaining alarm has its record
// moved or created.
void KMCalEvent::_processLocalNotifications()
{
    // A template has no alarm records.
    if (isTemplate())
        return;
    km::ostore::Context *ctx = context();
    const ObjectList alarms = toMany(u"alarms");
    for (const ObjectRef<> &n : toMany(u"notifications"))
        if (!alarms.contains(ObjectRef<>(n->toOne(u"parentAlarm"))))
            ctx->deleteObject(n.get());
    // A deleted occurrence must not ring, so all its records go, including those whose alarm still
    // exists.
    if (KMCalCalendarItemCommonMethods::isDeletedException(this)) {
        for (const ObjectRef<> &n : toMany(u"notifications"))
            ctx->deleteObject(n.get());
        return;
    }
    const ManagedObject *cal = calendar();
    // An event without a calendar is treated like one whose calendar generates no alarms.
    if (!cal || !cal->value(u"generateAlarmsForThisDevice").toBool()) {
        KM_LOG_WARN(QStringLiteral("%1's calendar is set not to generate alarms, so we skipped generating an alarm")
                        .arg(title()));
        return;
    }
    const double now = Date::now().seconds();
    // New records are made for a limited time ahead, from now to now + kRecordWindow.
    const double horizon = now + KMCalAlarm::kRecordWindow;
    const double occurrence = occurrenceTime();
    for (const ObjectRef<> &alarmRef : alarms) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(alarmRef.get());
        if (!alarm || alarm->isDeleted())
            continue;
        const double trigger = alarm->triggerTimeRelativeTo(occurrence);
        QList<KMAlarmNotification *> existing;
        for (const ObjectRef<> &n : toMany(u"notifications"))
            if (!n->isDeleted() && n->toOne(u"parentAlarm") == alarm)
                if (auto *record = dynamic_cast<KMAlarmNotification *>(n.get()))
                    existing.append(record);
        // An existing record is moved to the new time even if that lies outside the window. Its
        // scheduled notification is removed, as it was planned for the time before the change.
        if (!existing.isEmpty()) {
            existing.first()->setTimeToFire(trigger);
            existing.first()->removeScheduledNotification();
            if (existing.size() > 1) {
                KM_LOG_WARN(QStringLiteral("ALARM LOGGING: Found duplicate notifications for %1!").arg(title()));
                // One record per alarm is the rule. The first is kept, and the others are taken
                // out of the relationship before they are deleted.
                for (KMAlarmNotification *duplicate : existing.mid(1)) {
                    removeFromMany(u"notifications", duplicate);
                    ctx->deleteObject(duplicate);
                }
            }
            continue;
        }
        // Triggers in the past or beyond the horizon get no record yet; one exactly at either
        // limit does.
        if (trigger < now || trigger > horizon)
            continue;
        ObjectRef<> record = KMCalCalendarItemCommonMethods::insertAlarmRecord(ctx, alarmRef.get(), this, trigger);
        KM_LOG_VERBOSE(QStringLiteral("ALARM LOGGING (KMCalEvent:_processLocalNotifications): Created notification "
                                      "for %1 at %2")
                           .arg(title(), Date(trigger).toIsoString()));
    }
}

// Concerns the root of a series whose rule ends, but not by a date, such as after ten occurrences.
// An endless rule, one with an end date and one whose end is already cached leave at the checks
// below.
void KMCalEvent::cacheEndDateIfNecessary()
{
    if (isTemplate() || !isRootEvent())
        return;
    auto *rule = dynamic_cast<RecurrenceRuleBusinessLogicProtocol *>(toOne(u"recurrenceRule"));
    if (!rule)
        return;
    const auto end = rule->recurrenceEnd();
    if (!end || end->usesEndDate() || end->hasCachedEndDate())
        return;
    if (KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context()))
        store->setCachedEndDateForRecurringEvent(this);
}

// Deletion -------------------------------------------------------------------------------------

void KMCalEvent::prepareForDeletion()
{
    KMCalCalendarItem::prepareForDeletion();
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    // In a migration or a merge of another save the clean-up is skipped, so no deleted-item
    // records are made and no alarms are cancelled here.
    if (KMCalCalendarStore::MigrationIsInProgress() || km::model::isMergingOtherSave(store))
        return;
    _myPrepareForDeletion(store);
}

void KMCalEvent::_myPrepareForDeletion(KMCalCalendarStore *store)
{
    QList<km::ostore::ObjectID> ignored;
    // The store may have no set of accounts to ignore; the list then stays empty and no account is
    // left out.
    if (store && store->syncAccountsToIgnoreObjectIds())
        ignored = store->syncAccountsToIgnoreObjectIds()->values();
    // The deleted-item records are made before the alarms and the rule are removed, while the
    // event still has them.
    createDeletedItemRecordsIgnoringSyncAccounts(ignored);
    cancelAndRemoveAlarms();
    cascadeDeleteRecurrenceRule();
    ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
    ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());
    // Deleting an exception or a single occurrence must leave the attachment files alone; they go
    // with the root.
    if (isRootEvent())
        deleteAllAttachmentFiles();
}

// A rule can be shared by several events. It is deleted with its last user: if another event that
// is not deleted still refers to it, it stays.
void KMCalEvent::cascadeDeleteRecurrenceRule()
{
    ManagedObject *rule = toOne(u"recurrenceRule");
    if (!rule || rule->isDeleted())
        return;
    for (const ObjectRef<> &user : rule->toMany(u"events"))
        if (user.get() != this && !user->isDeleted())
            return;
    context()->deleteObject(rule);
}

// Collects the exceptions marked deleted, which stand for removed occurrences. Changed occurrences
// are left out, and the order of the relationship is kept.
ObjectList KMCalEvent::deletedExceptions() const
{
    ObjectList result;
    for (const ObjectRef<> &e : toMany(u"exceptions"))
        if (e->value(u"isDeletedException").toBool())
            result.append(e);
    return result;
}
