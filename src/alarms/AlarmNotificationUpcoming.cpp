// AlarmNotificationController: killing future records, purging old ones and creating the records of
// the coming weeks.
#include "alarms/AlarmNotificationController.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/ModelKey.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IOccurrenceExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QSet>
#include <cmath>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Requests = KMCalCalendarStoreFetchRequests;
using namespace km::model::literals;

namespace {

constexpr qint64 kUnlimitedOccurrences = 2147483647;

void deleteRecords(KMCalCalendarStore *store, Date from, Date to)
{
    KMFetchRequest request = Requests::alarmNotificationFetchRequestWithAlarmsBetweenAnd(from, to);
    request.includesSubentities = false;
    for (const ObjectRef<> &record : store->objectsForFetchRequest(request))
        store->managedObjectContext()->deleteObject(record.get());
}

bool isExactly(const ManagedObject *o, QStringView entity) { return o->entity() && o->entity()->name() == entity; }

// The base time of an item's alarms; nullopt for an item of no known kind.
std::optional<double> baseTime(const ManagedObject *item)
{
    if (const auto *event = dynamic_cast<const KMCalEvent *>(item))
        return event->occurrenceTime();
    if (const auto *task = dynamic_cast<const KMCalTask *>(item))
        return task->dueTime();
    if (const auto *note = dynamic_cast<const KMCalNote *>(item)) {
        const auto pin = note->dateToPinOnCalendar();
        return pin ? pin->seconds() : Date::kDistantFuture;
    }
    return std::nullopt;
}

} // namespace

void AlarmNotificationController::killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(
    bool killAllFuture, bool purgeOldAlarm, bool recreateUpcoming)
{
    KM_LOG_INFO(QStringLiteral("killAllFuture"));
    const bool wasEnabled = m_enabled.load();
    KMCalCalendarStore *defaultStore = km::MainThreadWait::isMainThread() ? KMCalCalendarStore::defaultCalendarStore()
                                                                          : KMCalCalendarStore::existingDefaultStore();
    if (!defaultStore) {
        KM_LOG_WARN(QStringLiteral("killAllFuture: no store open; nothing done"));
        return;
    }
    const std::weak_ptr<AlarmNotificationController> weak = weak_from_this();
    AlarmNotificationController *plain = this;
    const bool owned = !weak.expired();
    defaultStore->performBlock([=](KMCalCalendarStore *store) {
        std::shared_ptr<AlarmNotificationController> self = weak.lock();
        if (owned && !self)
            return;
        store->setName(kMajorWorkStoreName);
        store->setTracksChangesForSync(false);
        const Date now = Date::now();
        if (killAllFuture)
            deleteRecords(store, now, Date::distantFuture());
        if (purgeOldAlarm)
            deleteRecords(store, Date::distantPast(), now.addingTimeInterval(-kPurgeAge));
        if (recreateUpcoming && wasEnabled)
            plain->_createUpcomingAlarmsWithStore(store);
        store->saveChanges();
        KM_LOG_INFO(QStringLiteral("killAllFuture is done!"));
    });
}

namespace {

// Events with alarms in the window by their own date, each of the exact classes only (no
// subclass of another kind). Occurrence rows exist only for the spans a view or a fetch asked
// for: the window's are made here for the series whose cached span does not cover it, so every
// occurrence of a series in the window gets its records (those of covered series came with the
// first fetch).
ObjectList upcomingEvents(KMCalCalendarStore *store, Date now, Date windowEnd)
{
    KMFetchRequest events = Requests::eventsWithAlarmsFetchRequestWithStartDateEndDate(now, windowEnd);
    events.predicate = predicateByReplacingKeyPathWithKeyPath(events.predicate, "startDateInternal",
                                                              QStringLiteral("occurrenceDateInternal"));
    // The window's bounds, on the occurrence date: the store keeps the longest end less occurrence
    // date of every row (exceptions moved away from their occurrence and cached occurrences too).
    if (events.storedRowBounds) {
        events.storedRowBounds->impliedBy = events.predicate;
        events.storedRowBounds->spanStart = QStringLiteral("occurrenceDateInternal");
    }
    events.includesSubentities = true;
    events.relationshipKeyPathsForPrefetching = {QStringLiteral("notifications"), QStringLiteral("alarms")};
    ObjectList eventItems;
    QSet<const ManagedObject *> seen;
    const auto addEvent = [&](const ObjectRef<> &e) {
        if (!e || seen.contains(e.get()))
            return;
        if (!isExactly(e.get(), u"KMCalEvent") && !isExactly(e.get(), u"KMCalEventOccurrence") &&
            !isExactly(e.get(), u"KMCalEventException"))
            return;
        seen.insert(e.get());
        eventItems << e;
    };
    for (const ObjectRef<> &e : store->objectsForFetchRequest(events))
        addEvent(e);
    auto *expander = km::store::IOccurrenceExpander::registered();
    if (!expander)
        return eventItems;
    // Repeating roots that start before the window's end and whose stored span does not cover the
    // window (all-day spans are GMT readings); the expansion drops series that ended.
    KMFetchRequest series = Requests::requestFor(
        QStringLiteral("KMCalEvent"),
        Requests::parse(u"recurrenceRule != nil AND alarmCountInternal > 0 AND ("
                        u"(isAllDay == 0 AND startDateInternal <= %@ AND (occurrenceCacheStartDate == nil OR "
                        u"occurrenceCacheEndDate == nil OR occurrenceCacheStartDate > %@ OR occurrenceCacheEndDate < %@)) OR "
                        u"(isAllDay == 1 AND startDateInternal <= %@ AND (occurrenceCacheStartDate == nil OR "
                        u"occurrenceCacheEndDate == nil OR occurrenceCacheStartDate > %@ OR occurrenceCacheEndDate < %@)))",
                        {QVariant::fromValue(windowEnd), QVariant::fromValue(now), QVariant::fromValue(windowEnd),
                         QVariant::fromValue(Requests::gmt(windowEnd)), QVariant::fromValue(Requests::gmt(now)),
                         QVariant::fromValue(Requests::gmt(windowEnd))}));
    // The series are the few rows with a rule: found through the rule key's index, not by their
    // start (every event before the window's end).
    series.storedRowBounds =
        km::ostore::FetchRequest::StoredRowBounds{series.predicate, {}, {}, {}, {QStringLiteral("recurrenceRule")}};
    for (const ObjectRef<> &root : store->objectsForFetchRequest(series)) {
        const auto *event = dynamic_cast<const KMCalEvent *>(root.get());
        if (!event || !isExactly(root.get(), u"KMCalEvent"))
            continue;
        const auto cachedFrom = event->localOccurrenceCacheStartDate();
        const auto cachedTo = event->localOccurrenceCacheEndDate();
        if (cachedFrom && cachedTo && *cachedFrom <= now && windowEnd <= *cachedTo)
            continue;
        expander->cacheEndDateIfNecessary(root.get());
        expander->occurrencesForEvent(root.get(), now, windowEnd, kUnlimitedOccurrences, true,
                                      [&](const ObjectList &found) {
                                          for (const ObjectRef<> &o : found)
                                              addEvent(o);
                                      });
    }
    return eventItems;
}

// Tasks due in the window; system reminders only while the program rings their alarms.
ObjectList upcomingTasks(KMCalCalendarStore *store, Date now, Date windowEnd, KMSharedUserDefaultsController *defaults)
{
    KMFetchRequest tasks =
        Requests::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(now, windowEnd, false, std::nullopt);
    tasks.predicate = Requests::andWith(tasks.predicate,
                                        Requests::parse(defaults->boolForKey(QStringLiteral("KMEventKitUseKMAlarms"))
                                                            ? u"alarmCountInternal > 0"
                                                            : u"externalTypeInteger = 0 and alarmCountInternal > 0"));
    tasks.relationshipKeyPathsForPrefetching = {QStringLiteral("notifications"), QStringLiteral("alarms")};
    return store->objectsForFetchRequest(tasks);
}

// Notes pinned in the window to be reminded of, while note notifications are on.
ObjectList upcomingNotes(KMCalCalendarStore *store, Date now, Date windowEnd, KMSharedUserDefaultsController *defaults)
{
    if (!defaults->boolForKey(AlarmNotificationController::kNotificationsNotesKey))
        return {};
    KMFetchRequest notes = Requests::noteFetchRequestWithNotesPinnedOnDateBetweenAnd(now, windowEnd);
    notes.predicate = Requests::andWith(notes.predicate, Requests::parse(u"isDateToPinForTask = YES"));
    notes.relationshipKeyPathsForPrefetching = {QStringLiteral("notifications"), QStringLiteral("alarms")};
    return store->objectsForFetchRequest(notes);
}

// Whether the item's alarms get records: its calendar generates alarms here (events), it has an
// alarm, is no deleted exception, no completed task, and of a kind with a base time.
bool itemTakesAlarmRecords(ManagedObject *item)
{
    if (item->isKindOfEntity(u"KMCalEvent")) {
        const ManagedObject *calendar = item->toOne(u"calendar");
        if (!calendar || !calendar->value(u"generateAlarmsForThisDevice").toBool()) {
            KM_LOG_WARN(QStringLiteral("%1's calendar is set not to generate alarms, so we skipped generating an alarm")
                            .arg(item->value(u"title").toString()));
            return false;
        }
    }
    if (item->isDeleted())
        return false;
    bool hasAlarm = false;
    if (const auto *calendarItem = dynamic_cast<const KMCalCalendarItem *>(item))
        hasAlarm = calendarItem->hasAlarm();
    else if (const auto *note = dynamic_cast<const KMCalNote *>(item))
        hasAlarm = note->hasAlarm();
    if (!hasAlarm)
        return false;
    if (item->isKindOfEntity(u"KMCalEventException") && item->value(u"isDeletedException").toBool())
        return false;
    if (const auto *task = dynamic_cast<const KMCalTask *>(item); task && task->isCompleted())
        return false;
    return true;
}

// A record for each alarm of the item that fires in (now, windowEnd] and has none yet; the count made.
int createAlarmRecords(KMCalCalendarStore *store, ManagedObject *item, Date now, Date windowEnd)
{
    const std::optional<double> base = baseTime(item);
    if (!base) {
        KM_LOG_WARN(QStringLiteral("WARNING: hit unknown kind of calendar item when testing for local alarms: %1")
                        .arg(item->entity() ? item->entity()->name() : QString()));
        return 0;
    }
    const QStringView ownerKey = item->isKindOfEntity(u"KMCalEvent") ? u"event"
                                 : item->isKindOfEntity(u"KMCalTask") ? u"task"
                                                                      : u"note";
    int created = 0;
    // The item's records as they were: a record made here is of an alarm the loop has passed.
    const ObjectList records = item->toMany(u"notifications");
    for (const ObjectRef<> &alarmRef : item->toMany(u"alarms")) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(alarmRef.get());
        if (!alarm || alarm->isDeleted())
            continue;
        const double fires = alarm->triggerTimeRelativeTo(*base);
        if (!(fires > now.seconds() && fires <= windowEnd.seconds()))
            continue;
        if (AlarmNotificationController::AlarmNotificationExistsInSetForAlarmFiringAtTime(records, alarm, fires))
            continue;
        auto record = store->managedObjectContext()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
        record->setToOne(u"parentAlarm", alarmRef.get());
        record->setTimeToFire(fires);
        record->setToOne(ownerKey, item);
        ++created;
    }
    return created;
}

} // namespace

void AlarmNotificationController::_createUpcomingAlarmsWithStore(KMCalCalendarStore *store)
{
    const Date now = Date::now();
    const Date windowEnd = km::endOfDay(now.addingTimeInterval(kUpcomingWindow));
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    const ObjectList eventItems = upcomingEvents(store, now, windowEnd);
    const ObjectList taskItems = upcomingTasks(store, now, windowEnd, defaults);
    const ObjectList noteItems = upcomingNotes(store, now, windowEnd, defaults);

    int created = 0;
    for (const ObjectList *list : std::initializer_list<const ObjectList *>{&eventItems, &taskItems, &noteItems})
        for (const ObjectRef<> &ref : *list)
            if (itemTakesAlarmRecords(ref.get()))
                created += createAlarmRecords(store, ref.get(), now, windowEnd);
    if (created > 0)
        KM_LOG_INFO(QStringLiteral("LOCAL ALARMS: created %1 alarm notification records").arg(created));
    defaults->setObjectForKey(QVariant::fromValue(now), kLastPushAlarmCheckKey);
}

bool AlarmNotificationController::AlarmNotificationExistsInSetForAlarmFiringAtTime(const ObjectList &records,
                                                                                   const ManagedObject *alarm,
                                                                                   double firingTime)
{
    if (!alarm)
        return false;
    static const int parentSlot = km::ostore::EntityDesc::relationshipMemoSlot();
    for (const ObjectRef<> &r : records) {
        const auto *record = dynamic_cast<const KMAlarmNotification *>(r.get());
        if (!record || record->isDeleted() || !(std::abs(record->timeToFire() - firingTime) < 1.0))
            continue;
        const ManagedObject *parent = record->toOne(u"parentAlarm"_key, parentSlot);
        if (parent && parent->objectID() == alarm->objectID())
            return true;
    }
    return false;
}
