// Reads of system events: cached mirrors from the database, temporary mirrors read straight from
// the system store, temporary mirrors by item identifier, and the series event of an occurrence.

#include "eventkit/EKCalendarItemBoolWrapperMethods.h"
#include "eventkit/EventKitController.h"
#include "eventkit/KMCalEventEK.h"
#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "eventkit/KMEKEventFetchOperation.h"
#include "eventkit/KMProjectEK.h"
#include "model/KMCalTask.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalTemporaryCalendarStore.h"

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::syscal::EKEvent;
using km::syscal::EKEventPtr;
using Builders = KMCalCalendarStoreFetchRequests;

namespace {

// Used both to insert and fetch rows and to compare with an identifier's object type, so the name
// has to agree with all three.
const QString kEventEntity = QStringLiteral("KMCalEventEK");

// The system events of the range in the effective calendars, without the ones never shown.
QList<EKEventPtr> includedEvents(km::syscal::EKEventStore *store, Date start, Date end,
                                 const EventKitController::EKCalendarList &calendars)
{
    QList<EKEventPtr> events = store->eventsMatchingPredicate(
        store->predicateForEventsWithStartDateEndDateCalendars(start, end, calendars));
    // The predicate narrows by dates and calendars only, so the events never shown have to be
    // taken out after the read.
    events.removeIf([](const EKEventPtr &e) { return !EventKitController::_includeEventInResults(*e); });
    return events;
}

// The mirrors keep the order of the events. An event whose object can't be inserted or has another
// type is skipped, so the result may be shorter than the input.
ObjectList mirrorsInto(KMCalTemporaryCalendarStore *store, const QList<EKEventPtr> &events)
{
    ObjectList mirrors;
    for (const EKEventPtr &event : events)
        if (auto *mirror = dynamic_cast<KMCalEventEK *>(store->insertTemporaryObjectOfType(kEventEntity))) {
            mirror->copyDataFromEkEvent(event);
            mirrors.append(ObjectRef<>(mirror));
        }
    return mirrors;
}

// The part before the marker when at most maxSuffix characters follow its first occurrence.
std::optional<QString> cutAt(const QString &identifier, const QString &marker, int maxSuffix)
{
    const qsizetype at = identifier.indexOf(marker);
    // The length of the marker itself is not counted. In "ABC/RID=12345" the marker starts at 3
    // and is 5 long, so 13 - 8 = 5 characters follow; with a limit of 10 the result is "ABC". With
    // 11 characters after the marker there is no result.
    if (at < 0 || identifier.size() - (at + marker.size()) > maxSuffix)
        return std::nullopt;
    return identifier.left(at);
}

} // namespace

// Both dates are needed. A missing one is logged and gives no request, which the callers turn into
// an empty list.
std::optional<KMFetchRequest> EventKitController::ekEventFetchRequestWithStartDateEndDate(std::optional<Date> start,
                                                                                         std::optional<Date> end)
{
    if (!start || !end) {
        KM_LOG_ERROR(QStringLiteral("EventKitController: ekEventFetchRequestWithStartDate has nil start/end dates"));
        return std::nullopt;
    }
    // The general event request supplies the date range; the lines below narrow it to the cached
    // system events.
    KMFetchRequest request = Builders::eventFetchRequestWithStartDateEndDate(*start, *end);
    request.entityName = kEventEntity;
    // Rows that were changed or inserted but not saved yet are to be found too, and only rows of
    // exactly this entity, without those of entities derived from it.
    request.includesPendingChanges = true;
    request.includesSubentities = false;
    return request;
}

void EventKitController::ensureCachedWindowIncludes(Date start, Date end, KMCalCalendarStore *store)
{
    // A fill that is only planned counts here too, so asking for the same range again does not
    // start a second one.
    if (!cacheContainsOrWillContainDataForRangeStartingOn(start, end))
        updateCacheToIncludeDataFrom(start, end, store);
}

ObjectList EventKitController::eventsWithStartDateEndDateCalendarsUsingStore(Date start, Date end,
                                                                             KMCalCalendarStore *store)
{
    KM_LOG_VERBOSE(QStringLiteral("eventsWithStartDate: %1, endDate: %2").arg(start.toIsoString(), end.toIsoString()));
    if (!enabledEvents() || !store)
        return {};
    // The window is widened before the read, with the caller's store. Unlike in
    // fetchEventsWithStartDateEndDateCalendarsFinishUsingBlock, the read is not put behind the
    // fills in the queue.
    ensureCachedWindowIncludes(start, end, store);
    const auto request = ekEventFetchRequestWithStartDateEndDate(start, end);
    return request ? store->objectsForFetchRequest(*request) : ObjectList();
}

// The list of calendars is not looked at here; the range alone goes into the request. The block is
// called on each way through, with an empty list when there is nothing to read.
void EventKitController::fetchEventsWithStartDateEndDateCalendarsFinishUsingBlock(
    Date start, Date end, const std::optional<ObjectList> &, std::function<void(const ObjectList &)> block)
{
    KM_LOG_VERBOSE(QStringLiteral("fetchEventsWithStartDate: %1, endDate: %2").arg(start.toIsoString(), end.toIsoString()));
    // With events off the block runs before this method returns, on the caller's thread. In the
    // other cases it comes later, on the main thread.
    if (!enabledEvents()) {
        block({});
        return;
    }
    const auto request = ekEventFetchRequestWithStartDateEndDate(start, end);
    // The request is made now, but the store is looked up only when the read runs. If there is
    // none by then, the block still gets its empty list.
    auto read = [request, block = std::move(block)] {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        block(request && store ? store->objectsForFetchRequest(*request) : ObjectList());
    };
    // This asks for data that is already there, where ensureCachedWindowIncludes also accepts a
    // planned fill. A range whose fill is still waiting must take the way through the queue, or
    // the read would come too early.
    if (cacheContainsDataForRangeStartingOn(start, end)) {
        km::MainQueue::async(std::move(read));
        return;
    }
    ensureCachedWindowIncludes(start, end, nullptr);
    // The queue runs one operation at a time: the read comes after every fill queued before it.
    mainEventKitQueue().addOperation([read = std::move(read)] { km::MainQueue::async(read); });
}

// The type of the store decides the source. A temporary store gets mirrors copied from the system
// store, and any other is read from its cached rows. A null store fails the cast and ends in the
// second method, which returns an empty list.
ObjectList EventKitController::eventsWithStartDateEndDate(Date start, Date end,
                                                          const std::optional<ObjectList> &calendars,
                                                          KMCalCalendarStore *store)
{
    if (auto *temporary = dynamic_cast<KMCalTemporaryCalendarStore *>(store))
        return eventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(start, end, calendars, temporary);
    return eventsWithStartDateEndDateCalendarsUsingStore(start, end, store);
}

ObjectList EventKitController::eventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
    Date start, Date end, const std::optional<ObjectList> &calendars, KMCalTemporaryCalendarStore *store)
{
    // An unset list and an empty one differ: unset goes on to the filter, while empty asks for no
    // calendar and so ends here.
    if (!store || !enabledEvents() || (calendars && calendars->isEmpty()))
        return {};
    const EKCalendarList effective = _effectiveEKFilterWithKMCalCalendarFilter(calendars);
    // Nothing is left after both filters are applied, so the system store is not asked at all.
    if (effective.isEmpty())
        return {};
    return mirrorsInto(store, includedEvents(m_eventKitStore.get(), start, end, effective));
}

void EventKitController::fetchEventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
    Date start, Date end, const std::optional<ObjectList> &calendars, std::shared_ptr<KMCalTemporaryCalendarStore> store,
    std::function<void(const ObjectList &)> block)
{
    // As in the fetch from the cache, this early answer reaches the block on the caller's thread
    // before the method returns.
    if (!enabledEvents() || (calendars && calendars->isEmpty()) || !store) {
        if (!enabledEvents())
            KM_LOG_VERBOSE(QStringLiteral("EK DEBUG:  EK Events not enabled!"));
        // The log shows -1 when no list was given and 0 when the list was empty.
        KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: bailing out of fetch.  Calendars: %1").arg(calendars ? calendars->size() : -1));
        block({});
        return;
    }
    // The filter is filled before the operation is added, so that it exists when the operation
    // works out the effective calendars from it.
    if (!ekCalendarsFilter())
        _updateEKCalendarsFilterWithEventKitCalendars(allEventEKCalendars());
    // The operation reads the system store in the queue and leaves the temporary store alone. It
    // holds the shared pointer, as does the block sent to the main thread, so that store lives
    // until the mirrors are in it.
    mainEventKitQueue().addOperation([this, start, end, calendars, store, block = std::move(block)] {
        const EKCalendarList effective = _effectiveEKFilterWithKMCalCalendarFilter(calendars);
        if (effective.isEmpty()) {
            KM_LOG_VERBOSE(QStringLiteral("EK DEBUG:  issue with ekCalendarFilter:  %1").arg(calendars ? calendars->size() : -1));
            // The empty answer takes the main queue as well, so the block runs on the same thread
            // whether or not calendars were found.
            km::MainQueue::async([block] { block({}); });
            return;
        }
        QList<EKEventPtr> events = m_eventKitStore->eventsMatchingPredicate(
            m_eventKitStore->predicateForEventsWithStartDateEndDateCalendars(start, end, effective));
        KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: Found %1 ek events").arg(events.size()));
        // The same test as in includedEvents, written out here because the number of removed
        // events goes into the log.
        const qsizetype removed =
            events.removeIf([](const EKEventPtr &e) { return !EventKitController::_includeEventInResults(*e); });
        if (removed > 0)
            KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: Removing %1 ek events from our found list").arg(removed));
        // Mirrors are made on the main thread, the thread the caller's temporary store is used on.
        km::MainQueue::async([store, events, block] { block(mirrorsInto(store.get(), events)); });
    });
}

// This only fills in the operation and does not queue it; running it is up to the caller. With
// events disabled, no effective calendars are set on it.
std::shared_ptr<km::store::IEKEventFetchOperation>
EventKitController::newEKEventFetchOperation(const km::store::EKEventFetchArguments &arguments, KMCalCalendarStore *store)
{
    auto operation = std::make_shared<KMEKEventFetchOperation>(this);
    operation->setFetchID(arguments.fetchID);
    operation->setStartDate(arguments.startDate);
    operation->setEndDate(arguments.endDate);
    operation->setSearchString(arguments.searchString);
    operation->searchComments = arguments.searchComments;
    operation->preFetchRelationships = arguments.preFetchRelationships;
    if (enabledEvents()) {
        if (store)
            primeCalendarDictionaryCacheForStore(store);
        // An empty filter gives nothing, without the filter's warnings.
        const bool none = arguments.calendars && arguments.calendars->isEmpty();
        // Only a list that was given and is empty counts as none. An unset list still goes to the
        // filter, which then works without a choice by the caller.
        operation->setEffectiveEKCalendars(none ? EKCalendarList() : _effectiveEKFilterWithKMCalCalendarFilter(arguments.calendars));
    }
    return operation;
}

// The object type in the identifier picks the method, and a type not listed gives null. Unlike
// ekObjectForAlmanderID, which returns the live system object, this returns a mirror inserted into
// the given store.
ManagedObject *EventKitController::ekObjectWithIdentifier(const AlmanderID &identifier, KMCalTemporaryCalendarStore *store)
{
    const QString type = identifier.objectType();
    if (type == kEventEntity)
        return ekEventWithIdentifierCachedIntoTemporaryStore(identifier, store);
    if (type == QStringLiteral("KMCalCalendarEK"))
        return ekCalendarWithIdentifierCachedIntoTemporaryStore(identifier, store);
    if (type == QStringLiteral("KMCalTask"))
        return ekReminderWithIdentifierCachedIntoTemporaryStore(identifier, store);
    if (type == QStringLiteral("KMProjectEK"))
        return ekProjectWithIdentifierCachedIntoTemporaryStore(identifier, store);
    return nullptr;
}

ManagedObject *EventKitController::ekReminderWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                                    KMCalTemporaryCalendarStore *store)
{
    // The reminder is looked up before anything is inserted, so one that can't be found leaves no
    // blank task in the store.
    const km::syscal::EKReminderPtr reminder = store ? ekReminderWithIdentifier(identifier) : nullptr;
    if (!reminder)
        return nullptr;
    auto *task = dynamic_cast<KMCalTask *>(store->insertTemporaryObjectOfType(QStringLiteral("KMCalTask")));
    if (!task)
        return nullptr;
    // The mirror of a reminder uses the plain KMCalTask entity, whose name does not tell where it
    // comes from, so the flag has to be set on it.
    task->setIsEKReminder(true);
    KMCalTaskEKReminderAdditions(*task).copyDataFromEkReminderAsReminder(reminder, true);
    return task;
}

ManagedObject *EventKitController::ekProjectWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                                   KMCalTemporaryCalendarStore *store)
{
    const EKCalendarPtr list = store ? ekProjectWithIdentifier(identifier) : nullptr;
    if (!list)
        return nullptr;
    auto *project = dynamic_cast<KMProjectEK *>(store->insertTemporaryObjectOfType(QStringLiteral("KMProjectEK")));
    // The key is the identifier of the list that was found. If the inserted object is of another
    // type, nothing is filled in and null is returned.
    if (project)
        project->setEkCalendarWithKey(list, list->calendarIdentifier());
    return project;
}

ManagedObject *EventKitController::ekEventWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                                 KMCalTemporaryCalendarStore *store)
{
    if (!store)
        return nullptr;
    auto event = std::dynamic_pointer_cast<EKEvent>(km::eventkit::EKCalendarItemUsingAlmanderEKIdentifier(identifier));
    // For a repeating event the lookup gives an item of the series, so the wanted instance is
    // searched by its occurrence date. The length comes from the item: one from second 1000 to
    // 4600 gives 3600. Without an occurrence date the instance can't be told, and the result is
    // null.
    if (event && event->hasRecurrenceRules()) {
        const auto occurrence = identifier.occurrenceDate();
        event = occurrence ? km::eventkit::ExactEKEventOccurrenceWithSafeIdentifierOccurrenceDateEventDurationOnCalendar(
                                 identifier.safeIdentifier(), *occurrence,
                                 event->endDate().timeIntervalSince(event->startDate()), event->calendar())
                           : nullptr;
    }
    // Catches an item that was not found, one that is not an event, and a repeating event whose
    // instance is missing, all before anything is inserted.
    if (!event)
        return nullptr;
    auto *mirror = dynamic_cast<KMCalEventEK *>(store->insertTemporaryObjectOfType(kEventEntity));
    if (!mirror)
        return nullptr;
    mirror->copyDataFromEkEvent(event);
    // mirrorsInto leaves this step out; it is done here for the single event, after its data has
    // been copied.
    mirror->cacheRelatedData();
    return mirror;
}

ManagedObject *EventKitController::ekCalendarWithIdentifierCachedIntoTemporaryStore(const AlmanderID &identifier,
                                                                                    KMCalTemporaryCalendarStore *store)
{
    if (!store || !m_eventKitStore)
        return nullptr;
    // This lookup falls back on title and source, so the mirror may end up with another identifier
    // than the one asked for.
    const EKCalendarPtr calendar = ekCalendarWithIdentifier(identifier);
    if (!calendar)
        return nullptr;
    auto *mirror = dynamic_cast<KMCalCalendarEK *>(store->insertTemporaryObjectOfType(QStringLiteral("KMCalCalendarEK")));
    if (mirror)
        mirror->updateDataIfNecessaryFromEkCalendar(calendar);
    return mirror;
}

// Cuts the part that marks a changed occurrence off its identifier, which leaves that of the
// series. Identifiers of events that are not detached come back as they are.
QString EventKitController::baseEventIdentifier(const QString &identifier, bool detached)
{
    if (!detached)
        return identifier;
    // The markers are tried in turn, each with its own limit on what may follow: "ABC/RID=12345"
    // and "ABC<!ExceptionDate!>12345678" both give "ABC". If neither fits, the identifier is
    // returned whole, which rootEKEventForEKEvent recognises as having no separate base.
    if (auto base = cutAt(identifier, QStringLiteral("/RID="), 10))
        return *base;
    if (auto base = cutAt(identifier, QStringLiteral("<!ExceptionDate!>"), 8))
        return *base;
    KM_LOG_WARN(QStringLiteral("Couldn't determine base eventIdenfitier for exception: %1").arg(identifier));
    return identifier;
}

EKEventPtr EventKitController::rootEKEventForEKEvent(const EKEvent &event) const
{
    // An event that neither repeats nor is detached belongs to no series, so null here is a normal
    // answer.
    if ((!event.hasRecurrenceRules() && !event.isDetached()) || !m_eventKitStore)
        return nullptr;
    const QString full = event.eventIdentifier();
    const QString base = baseEventIdentifier(full, event.isDetached());
    if (EKEventPtr found = m_eventKitStore->eventWithIdentifier(base))
        return found;
    // Nothing was cut off, so a second search would only repeat the one that just failed.
    if (base == full)
        return nullptr;
    // The full identifier is the last attempt, and it may name the changed occurrence itself and
    // not its series. The warning is logged whether or not it is found.
    EKEventPtr found = m_eventKitStore->eventWithIdentifier(full);
    KM_LOG_WARN(QStringLiteral("Attempt to find root EKEvent from modified ID failed.  Reverting to searching origional "
                               "ID (%1).  <%2>")
                    .arg(found ? QStringLiteral("FOUND") : QStringLiteral("STILL NOT FOUND"), full));
    return found;
}

bool EventKitController::isEventKitTemporaryObject(const ManagedObject *object)
{
    return KMCalEventEK::isTemporaryObject(object);
}
