// Requests for notes, alarm notifications, locations, contexts, templates, projects, sync-info and
// deleted-item records.
#include "store/KMCalCalendarStoreFetchRequests.h"

#include "foundation/NSDateExtensions.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"

using km::pred::Predicate;
using Builders = KMCalCalendarStoreFetchRequests;

namespace
{

const QString kNote = QStringLiteral("KMCalNote");
const QString kAlarmNotification = QStringLiteral("KMAlarmNotification");
const QString kSyncInfo = QStringLiteral("KMAbstractSyncInfo");
const QString kDeletedItem = QStringLiteral("KMDeletedItem");
// Both spans are in seconds: 120 is two minutes, and 1209600 is 14 times 86400, or two weeks.
constexpr double kSyncAlarmLookBack = 120;
constexpr double kSyncAlarmLookAhead = 1209600;

QVariant d(km::Date date)
{
    return Builders::date(date);
}

bool isKindOf(const km::ostore::ManagedObject *object, QStringView entity)
{
    // A null object is of no kind. Sub-entities count as their parent, so callers need not list
    // them.
    return object && object->entity()->isKindOf(entity);
}

// The date condition of the alarm-notification requests, added when not limited to the future
// (as the callers rely on).
Predicate futureCondition(const Predicate &built, bool limitToFuture)
{
    return limitToFuture
               ? built
               : Builders::andWith(built, Builders::parse(u"dateToFire > %@", {d(km::Date::now())}));
}

KMFetchRequest syncInfoRequest(const QString &entity, const Predicate &p)
{
    KMFetchRequest request(entity);
    // With sub-entities included, a request on a base entity also returns the records of the
    // entities below it.
    request.includesSubentities = true;
    // Only saved records are seen; unsaved changes in the context are ignored. A request that
    // needs them has to switch this back on, as syncInfoFetchRequestForAccountUidClassType() does.
    request.includesPendingChanges = false;
    request.predicate = p;
    return request;
}

// OR over the class names of "objectType == %@", in array order.
Predicate objectTypeIn(const QStringList &classNames)
{
    // For KMCalTask and KMCalNote this gives objectType == "KMCalTask" OR objectType ==
    // "KMCalNote". Both callers return early on an empty list, so at least one alternative is
    // there.
    QList<Predicate> alternatives;
    for (const QString &name : classNames)
        alternatives << Builders::parse(u"objectType == %@", {name});
    return Predicate::orOf(alternatives);
}

Predicate notesPinned(km::Date start, km::Date end)
{
    // Both ends belong to the range: a note pinned exactly at start or at end matches.
    return Builders::parse(u"(dateToPinOnCalendar >= %@ AND dateToPinOnCalendar <= %@)", {d(start), d(end)});
}

Predicate notesDated(km::Date start, km::Date end)
{
    // One of the three dates in range is enough, so a note created long ago still matches if it
    // was changed or pinned within it. Each placeholder takes its own argument, which is why the
    // pair of dates is passed three times.
    return Builders::parse(u"(createdDate >= %@ AND createdDate <= %@) OR (lastModifiedDate >= %@ AND "
                           u"lastModifiedDate <= %@) OR "
                           u"(dateToPinOnCalendar >= %@ AND dateToPinOnCalendar <= %@)",
                           {d(start), d(end), d(start), d(end), d(start), d(end)});
}

KMFetchRequest triggerRequest(bool onlyNewMenu, int kind)
{
    // Templates of typeInt 2 match for both callers, together with those of the given kind: 0 from
    // the event request, 1 from the task request. The parentheses matter, since AND binds tighter
    // than OR: without them, showInMenu would apply to the second type only and each typeInt 2
    // template would appear in the menu.
    return Builders::requestFor(
        QStringLiteral("KMTemplate"),
        onlyNewMenu ? Builders::parse(u"(typeInt = %d OR typeInt = %d) AND showInMenu = TRUE", {2, kind})
                    : Builders::parse(u"typeInt = %d OR typeInt = %d", {2, kind}));
}

} // namespace

QVariant KMCalCalendarStoreFetchRequests::inboxOf(KMCalCalendarStore *store)
{
    // Without a store, or without a KMInternalProject record, the result is an empty QVariant.
    if (!store)
        return {};
    KMFetchRequest request(QStringLiteral("KMInternalProject"));
    // Unlike the request builders around it, this one runs a fetch. One record is enough, so the
    // fetch stops there.
    request.fetchLimit = 1;
    const ObjectList found = store->objectsForFetchRequest(request);
    return found.isEmpty() ? QVariant() : object(found.first().get());
}

// ---- notes ----

KMFetchRequest
KMCalCalendarStoreFetchRequests::noteFetchRequestForFilter(const std::optional<ObjectList> &filter)
{
    KMFetchRequest request = requestFor(kNote);
    setUpTaskOrNoteFetchRequestForFilter(request, filter);
    return request;
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::noteFetchRequestWithNotesInProject(const ManagedObject *project)
{
    return requestFor(kNote, parse(u"project == %@", {object(project)}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::noteFetchRequestHavingAProject(KMCalCalendarStore *store)
{
    // Notes in the inbox project count as having no project, so they are excluded along with those
    // whose project is nil. Building this request therefore costs a fetch for the inbox.
    return requestFor(kNote, parse(u"project != nil AND project != %@", {inboxOf(store)}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::noteFetchRequestWithStarred()
{
    return requestFor(kNote, parse(u"flaggedInteger == 1"));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::noteFetchRequestWithNotesPinnedOnDateBetweenAnd(Date start,
                                                                                                Date end)
{
    return requestFor(kNote, notesPinned(start, end));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::noteFetchRequestWithNotesDatedBetweenAnd(Date start, Date end)
{
    return requestFor(kNote, notesDated(start, end));
}

Predicate KMCalCalendarStoreFetchRequests::bxNotePredicateWithNotesPinnedOnDateBetweenAnd(Date start,
                                                                                          Date end)
{
    // Shares its condition with the matching fetch request, so a change in the helper reaches
    // both. The same holds for the dated variant below.
    return notesPinned(start, end);
}

Predicate KMCalCalendarStoreFetchRequests::bxNotePredicateWithNotesDatedBetweenAnd(Date start, Date end)
{
    return notesDated(start, end);
}

// ---- alarm notifications ----

KMFetchRequest
KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestForDayIncludePastAlarms(Date day,
                                                                                      bool includePastAlarms)
{
    // For today at 15:00, the range runs from the start of the day when past alarms are included,
    // and from 15:00 when they are not. For a day already over, leaving out past alarms gives an
    // empty range, since now lies after its end.
    const Date from = includePastAlarms ? km::beginningOfDay(day) : Date::now();
    return requestFor(kAlarmNotification,
                      parse(u"dateToFire >= %@ AND dateToFire <= %@ AND localNotification != nil",
                            {d(from), d(km::endOfDay(day))}));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestForItemLimitToFuture(const ManagedObject *item,
                                                                                   bool limitToFuture)
{
    // An alarm has one task but can belong to several events, hence ANY in the second form. Items
    // that are not tasks all take that second form.
    const Predicate p = isKindOf(item, u"KMCalTask") ? parse(u"parentAlarm.task == %@", {object(item)})
                                                     : parse(u"ANY parentAlarm.events == %@", {object(item)});
    return requestFor(kAlarmNotification, futureCondition(p, limitToFuture));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestForAlarmLimitToFuture(
    const ManagedObject *alarm, bool limitToFuture)
{
    return requestFor(kAlarmNotification,
                      futureCondition(parse(u"parentAlarm == %@", {object(alarm)}), limitToFuture));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestForAlarmAndCalendarItem(
    const ManagedObject *alarm, const ManagedObject *item)
{
    // The alarm alone would be too wide, since one alarm can serve several events; the condition
    // on the item picks out the records of just this one.
    Predicate p;
    if (isKindOf(item, u"KMCalTask"))
        p = parse(u"parentAlarm == %@ AND task == %@", {object(alarm), object(item)});
    else if (isKindOf(item, u"KMCalNote"))
        p = parse(u"parentAlarm == %@ AND note == %@", {object(alarm), object(item)});
    else if (isKindOf(item, u"KMCalEvent"))
        p = parse(u"parentAlarm == %@ AND event == %@", {object(alarm), object(item)});
    else {
        // Without a condition the request would match every record, which callers delete.
        KM_LOG_WARN(
            QStringLiteral("alarmNotificationFetchRequestForAlarm:andCalendarItem: unexpected item %1")
                .arg(item ? item->entity()->name() : QStringLiteral("(null)")));
        // A null item ends up here too, because isKindOf() answers false for null. The request
        // stays valid and finds nothing.
        p = Predicate::falsePredicate();
    }
    return requestFor(kAlarmNotification, p);
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestWithAlarmsNeedingToBeSyncedWithMaxAvailable(
    qint64 maximum)
{
    // Read once so that both bounds start from the same moment. At 12:00 the range runs from 11:58
    // today to 12:00 fourteen days on, so an alarm that has only just passed is still included.
    const Date now = Date::now();
    KMFetchRequest request = requestFor(
        kAlarmNotification, parse(u"alarmIdentifier == nil AND dateToFire >= %@ AND dateToFire <= %@",
                                  {d(now.addingTimeInterval(-kSyncAlarmLookBack)),
                                   d(now.addingTimeInterval(kSyncAlarmLookAhead))}));
    // Earliest first, so that a fetch limit keeps the alarms that fire soonest and cuts off the
    // later ones.
    request.sortDescriptors = {{QStringLiteral("dateToFire"), true}};
    // Without a limit the field is left alone. Otherwise the 64-bit value is clamped before it is
    // narrowed to int: 5000000000 becomes 2147483647, where a plain cast could turn into an
    // unrelated number.
    if (maximum != kNoFetchLimit)
        request.fetchLimit = int(qBound<qint64>(0, maximum, qint64(std::numeric_limits<int>::max())));
    return request;
}

KMFetchRequest KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestWithAlarmsBetweenAnd(Date start,
                                                                                                  Date end)
{
    return requestFor(kAlarmNotification,
                      parse(u"dateToFire >= %@ AND dateToFire <= %@", {d(start), d(end)}));
}

// ---- locations, contexts, templates, projects ----

KMFetchRequest KMCalCalendarStoreFetchRequests::locationAlarmsFetchRequestNeedingToBeCreated()
{
    // Picks locations that have no alarm identifier yet. A latitude or longitude of 0 is left out,
    // as is a radius of -1. A task's location counts only while the task is open; a context's
    // location counts regardless of any task.
    return requestFor(
        QStringLiteral("KMLocation"),
        parse(u"alarmIdentifier == nil AND proximity > 0 AND locationNotificationRadius != -1 AND latitude "
              u"!= 0 AND "
              u"longitude != 0 AND ((task != nil AND task.completedDate == nil) OR context != nil)"));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::locationAlarmsFetchRequest()
{
    // Wider than the request above: it also returns locations that already have an identifier,
    // have a coordinate of 0, or belong to completed tasks.
    return requestFor(
        QStringLiteral("KMLocation"),
        parse(u"(proximity > 0 AND locationNotificationRadius != -1) AND (task != nil OR context != nil)"));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::locationFetchRequestForSavedFilters()
{
    return requestFor(QStringLiteral("KMLocation"),
                      parse(u"proximity > 0 AND locationNotificationRadius != -1 AND savedFilter != nil"));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::contextFetchRequestForContextsWithLocation()
{
    return requestFor(QStringLiteral("KMContext"), parse(u"locations.@count == 0"));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::eventTriggerFetchRequestOnlyShowingTriggersForNewMenu(bool onlyNewMenu)
{
    return triggerRequest(onlyNewMenu, 0);
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskTriggerFetchRequestOnlyShowingTriggersForNewMenu(bool onlyNewMenu)
{
    return triggerRequest(onlyNewMenu, 1);
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::projectFetchRequestIncludingClosedProjects(bool includingClosed)
{
    // An empty predicate sets no condition, so every project is returned, completed or not.
    return requestFor(QStringLiteral("KMProject"),
                      includingClosed ? Predicate() : parse(u"completedDate == nil"));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::unsyncedProjectFetchRequestIncludingClosedProjects(bool includingClosed)
{
    // A count of 0 means that the project is linked to no sync account. The && in the second form
    // means the same as AND.
    return requestFor(QStringLiteral("KMProject"),
                      includingClosed ? parse(u"syncAccounts.@count == 0")
                                      : parse(u"completedDate == nil && syncAccounts.@count == 0"));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::projectEKFetchRequestWithExternalIdentifier(const QString &identifier)
{
    return requestFor(QStringLiteral("KMProjectEK"), parse(u"externalIdentifier == %@", {identifier}));
}

// ---- sync info ----

QString KMCalCalendarStoreFetchRequests::syncInfoClassForClass(const QString &className)
{
    // The names have to be listed because they follow no single pattern: KMCalTask gives
    // KMCalTaskSyncInfo, but KMCalCalendar gives KMCalendarSyncInfo and KMCalAlarm gives
    // KMAlarmSyncInfo.
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"KMCalEvent", u"KMCalEventSyncInfo"},     {u"KMCalTask", u"KMCalTaskSyncInfo"},
        {u"KMCalNote", u"KMCalNoteSyncInfo"},       {u"KMContext", u"KMContextSyncInfo"},
        {u"KMBeacon", u"KMBeaconSyncInfo"},         {u"KMCalCalendar", u"KMCalendarSyncInfo"},
        {u"KMLocation", u"KMLocationSyncInfo"},     {u"KMTag", u"KMTagSyncInfo"},
        {u"KMSmartGroup", u"KMSmartGroupSyncInfo"}, {u"KMCalAlarm", u"KMAlarmSyncInfo"},
        {u"KMCalAttendee", u"KMAttendeeSyncInfo"},  {u"KMCalAttachmentInfo", u"KMCalAttachmentSyncInfo"},
        {u"KMTemplate", u"KMTemplateSyncInfo"},
    };
    // Needs only the model, so choosing the entity never opens the database.
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *entity = model ? model->entity(className) : nullptr;
    // The match follows the entity's ancestors, so a sub-entity gets the sync info of its listed
    // parent. The first hit wins. A class the model doesn't know, or a missing model, falls
    // through to the general KMAbstractSyncInfo.
    for (const auto &[itemClass, syncInfoClass] : table)
        if (entity && entity->isKindOf(QStringView(itemClass)))
            return QString::fromUtf16(syncInfoClass);
    return kSyncInfo;
}

KMFetchRequest KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForAccount(const ManagedObject *account)
{
    return syncInfoRequest(kSyncInfo, parse(u"account == %@", {object(account)}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForAccountUidClassType(
    const ManagedObject *account, const QString &uid, const QString &className)
{
    // An empty class name drops the type condition, and the uid is then looked up among all kinds
    // of records of the account.
    KMFetchRequest request = syncInfoRequest(
        kSyncInfo, className.isEmpty() ? parse(u"uid == %@ AND account == %@", {uid, object(account)})
                                       : parse(u"uid == %@ AND account == %@ AND objectType == %@",
                                               {uid, object(account), className}));
    // Overrides the helper's setting so that a record created or changed in the context but not
    // yet saved is found too; otherwise a lookup by uid could miss it.
    request.includesPendingChanges = true;
    return request;
}

KMFetchRequest KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(
    const QString &className, const ManagedObject *account)
{
    // "Changed" means flagged for sync and already holding a uid. The request for new objects asks
    // for the same flag with uid == nil, so no record falls into both.
    return syncInfoRequest(syncInfoClassForClass(className),
                           parse(u"needsSync == 1 AND account == %@ AND uid <> nil AND objectType == %@",
                                 {object(account), className}));
}

std::optional<KMFetchRequest>
KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypesAccount(
    const QStringList &classNames, const ManagedObject *account)
{
    // An empty list has no first class to choose the entity from and no types to match, so there
    // is no request at all.
    if (classNames.isEmpty())
        return std::nullopt;
    // The entity comes from the first class alone, and the other names only widen the objectType
    // condition. The classes passed together must therefore keep their records under that one
    // sync-info entity, or the rest are not found.
    return syncInfoRequest(
        syncInfoClassForClass(classNames.first()),
        Predicate::andOf({parse(u"needsSync == 1 AND account == %@ AND uid <> nil", {object(account)}),
                          objectTypeIn(classNames)}));
}

std::optional<KMFetchRequest>
KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(const QString &className,
                                                                                const ManagedObject *account)
{
    // An unsuitable class gives no request, so callers must check the result before fetching.
    if (!conformsToCalendarStoreObject(className)) {
        KM_LOG_WARN(QStringLiteral("KMCalCalendarStore:syncInfoFetchRequestForNewObjectsOfType:service:"
                                   "account: received a class (%1) "
                                   "that does not conform to the KMCalCalendarStoreObject protocol!")
                        .arg(className));
        return std::nullopt;
    }
    // A missing uid together with the sync flag marks an object that has not yet been given an
    // identifier for this account.
    return syncInfoRequest(syncInfoClassForClass(className),
                           parse(u"objectType == %@ AND account == %@ AND uid == nil AND needsSync == 1",
                                 {className, object(account)}));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForPendingObjectsOnAccount(const ManagedObject *account)
{
    // Covers the records of every type on the account, so it uses the general entity and needs no
    // class name.
    return syncInfoRequest(kSyncInfo, parse(u"pendingSync == 1 AND account == %@", {object(account)}));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(const QString &className,
                                                                             const ManagedObject *account)
{
    // Neither the uid nor the sync flags are tested, so new, changed and unchanged objects of the
    // type are all returned.
    return syncInfoRequest(syncInfoClassForClass(className),
                           parse(u"objectType == %@ AND account == %@", {className, object(account)}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(
    const QString &className, const ManagedObject *account)
{
    // Deleted objects of all types share the one KMDeletedItem entity, so the class appears only
    // in the objectType condition and syncInfoClassForClass() isn't needed.
    return syncInfoRequest(kDeletedItem,
                           parse(u"objectType == %@ AND account == %@", {className, object(account)}));
}

std::optional<KMFetchRequest>
KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypesAccount(
    const QStringList &classNames, const ManagedObject *account)
{
    if (classNames.isEmpty())
        return std::nullopt;
    // Because of that shared entity, the list may mix classes freely here, unlike in the request
    // for changed objects of several types.
    return syncInfoRequest(kDeletedItem, Predicate::andOf({parse(u"account == %@", {object(account)}),
                                                           objectTypeIn(classNames)}));
}
