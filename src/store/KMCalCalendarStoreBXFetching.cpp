/*
 * Turns a fetch request into detached snapshots, run either directly on the calling thread or
 * through the default store's queues. The simple forms run one fetch operation; the event-window
 * form runs up to four parts (the window's rows, the repeating series, system events and
 * occurrences), which a coordinating operation merges once the reads are done. One fetch
 * identifier is stamped on the parts and used as the coordinator's name, so a cancel can find them
 * on three different queues. A process-wide, mutex-guarded list of cancelled identifiers covers
 * the gap in which a window's result has left the queues but has not yet run on the main queue.
 */
#include "store/KMCalCalendarStoreBXFetching.h"

#include "platform/base/BlockOperation.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/OperationQueue.h"
#include "store/FetchOperationProtocol.h"
#include "store/IEventKitItemSource.h"
#include "store/IRecurrenceExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCoreDataFetchOperation.h"
#include "store/AlmanderIDSet.h"

#include <QSet>
#include <QUuid>
#include <atomic>
#include <mutex>

using km::Date;
using km::store::BXObjectList;
using km::ostore::ObjectList;
using Fetching = KMCalCalendarStoreBXFetching;

namespace {

// Cancelled identifiers, the oldest forgotten past the limit.
class CancelledIdentifiers
{
public:
    void insert(const QString &id)
    {
        std::lock_guard lock(m_mutex);
        // Removing the old entry first keeps the list free of duplicates and moves a repeated
        // identifier to the young end, so it is the last to be forgotten.
        m_ids.removeAll(id);
        m_ids << id;
        // With the limit of 50, the 51st distinct identifier pushes out the first one inserted.
        while (m_ids.size() > Fetching::kCancelledOperationCacheLimit)
            m_ids.removeFirst();
    }
    // Tests and forgets in one step under the lock, so of two callers racing for the same
    // identifier only one gets true.
    bool take(const QString &id)
    {
        std::lock_guard lock(m_mutex);
        return m_ids.removeAll(id) > 0;
    }
    bool contains(const QString &id) const
    {
        std::lock_guard lock(m_mutex);
        return m_ids.contains(id);
    }

private:
    // Mutable so that the const lookup can lock it too.
    mutable std::mutex m_mutex;
    QStringList m_ids;
};

CancelledIdentifiers &cancelledIdentifiers()
{
    // Built on first use, which C++ makes thread-safe; every fetch and cancel in the process
    // shares this one list.
    static CancelledIdentifiers ids;
    return ids;
}

KMCalCalendarStore *defaultStore()
{
    if (KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore())
        return store;
    return KMCalCalendarStore::defaultCalendarStore();
}

QString newFetchID()
{
    // Cancelling compares identifiers as plain strings, case included, so callers must hand back
    // exactly this text.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Builds the operation without starting it; the caller decides between start() on its own thread
// and a queue. The synchronous forms pass an empty identifier, which cancelBXFetchRequest ignores,
// so they cannot be cancelled by identifier.
std::shared_ptr<KMCoreDataFetchOperation> fetchOperation(const KMFetchRequest &request, const QString &fetchID,
                                                         bool preFetchRelationships)
{
    auto operation = std::make_shared<KMCoreDataFetchOperation>();
    operation->setRequest(request);
    operation->setFetchID(fetchID);
    operation->preFetchRelationships = preFetchRelationships;
    return operation;
}

// The bridge's operation for the system events of the request's window; made here, on the thread
// the request's calendars belong to.
std::shared_ptr<km::store::IEKEventFetchOperation> systemEventFetchOperation(KMCalCalendarStore *store,
                                                                             const KMFetchRequest &request,
                                                                             const QString &fetchID,
                                                                             const std::optional<ObjectList> &calendars,
                                                                             bool preFetchRelationships)
{
    // With no source registered the result is null, and the window fetch then goes on without
    // system events.
    km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
    if (!source)
        return nullptr;
    km::store::EKEventFetchArguments arguments;
    arguments.fetchID = fetchID;
    arguments.startDate = request.eventPredicateStartDate;
    arguments.endDate = request.eventPredicateEndDate;
    arguments.calendars = calendars;
    arguments.searchString = request.searchString;
    arguments.searchComments = request.searchComments;
    arguments.preFetchRelationships = preFetchRelationships;
    return source->newEKEventFetchOperation(arguments, store);
}

void cancelFetchOperationsIn(km::OperationQueue *queue, const QString &fetchID)
{
    if (!queue)
        return;
    // Queues may also hold operations that carry no fetch identifier, such as ones scheduled from
    // elsewhere; the cast skips those. Every match is cancelled, since one fetch can have several
    // operations on the same queue.
    for (const auto &operation : queue->operations())
        if (auto *member = dynamic_cast<FetchOperationProtocol *>(operation.get()); member && member->fetchID() == fetchID)
            operation->cancel();
}

} // namespace

// ---- synchronous ----

BXObjectList Fetching::bxObjectsForFetchRequest(KMCalCalendarStore *, const KMFetchRequest &request)
{
    auto operation = fetchOperation(request, QString(), false);
    operation->start();
    // A fetch without a result and a fetch that matched nothing both come back as an empty list.
    return operation->fetchedBXObjects().value_or(BXObjectList());
}

qint64 Fetching::countOfBXObjectsForFetchRequest(KMCalCalendarStore *, const KMFetchRequest &request)
{
    auto operation = fetchOperation(request, QString(), false);
    // Has to be set before start(), as the operation does its work there.
    operation->onlyReturnCount = true;
    operation->start();
    return operation->fetchedCount();
}

// ---- background ----

QString Fetching::fetchBXObjectsInBackgroundWithFetchRequestFinishUsingBlock(KMCalCalendarStore *,
                                                                             const KMFetchRequest &request,
                                                                             BXBlock block)
{
    const QString fetchID = newFetchID();
    auto operation = fetchOperation(request, fetchID, false);
    // The operation owns its completion block, so a shared pointer captured in it would form a
    // cycle and keep the operation alive.
    std::weak_ptr<KMCoreDataFetchOperation> weak = operation;
    operation->setCompletionBlock([weak, block = std::move(block)] {
        auto finished = weak.lock();
        // A cancelled fetch never calls the block, not even with an empty list.
        if (!finished || finished->isCancelled() || !block)
            return;
        km::MainQueue::async([block, objects = finished->fetchedBXObjects().value_or(BXObjectList())] {
            block(objects);
        });
    });
    defaultStore()->fetchQueue()->addOperation(operation);
    return fetchID;
}

QString Fetching::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
    KMCalCalendarStore *store, const KMFetchRequest &request, BXBlock block)
{
    return _fetchBXEventsAndOccurrencesInBackgroundWithFetchRequest(store, request, false, false, false,
                                                                    std::move(block));
}

QString Fetching::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestExcludingEKEventsFinishUsingBlock(
    KMCalCalendarStore *store, const KMFetchRequest &request, bool excludeEKEvents, BXBlock block)
{
    return _fetchBXEventsAndOccurrencesInBackgroundWithFetchRequest(store, request, excludeEKEvents, false, false,
                                                                    std::move(block));
}

std::optional<BXObjectList> Fetching::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
    KMCalCalendarStore *store, const KMFetchRequest &request, bool excludeEKEvents, bool preFetchRelationships)
{
    std::optional<BXObjectList> answer;
    // Capturing the local by reference is sound only because the waiting form runs the
    // coordination on this thread before it returns. A cancelled fetch never calls the block, so
    // the answer stays nullopt, which differs from an empty list for a window without events.
    _fetchBXEventsAndOccurrencesInBackgroundWithFetchRequest(store, request, excludeEKEvents, true,
                                                             preFetchRelationships,
                                                             [&answer](const BXObjectList &found) { answer = found; });
    return answer;
}

std::optional<BXObjectList> Fetching::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(
    KMCalCalendarStore *store, const KMFetchRequest &request, bool preFetchRelationships)
{
    return bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(store, request, false,
                                                                                        preFetchRelationships);
}

// Sets up the reads, then a coordinating operation that merges them, and picks where that one
// runs: on the calling thread for a caller that waits or that has a thread store, else on the
// coordination queue after its dependencies. The receiver matters only for system events; queues
// and per-thread stores come from the default store.
QString Fetching::_fetchBXEventsAndOccurrencesInBackgroundWithFetchRequest(KMCalCalendarStore *receiver,
                                                                           const KMFetchRequest &request,
                                                                           bool excludeEKEvents, bool waitUntilFinished,
                                                                           bool preFetchRelationships, BXBlock block)
{
    KMCalCalendarStore *main = defaultStore();
    const QString fetchID = newFetchID();
    const std::optional<Date> start = request.eventPredicateStartDate, end = request.eventPredicateEndDate;
    // Worked out once, so that the series request and the system events are limited to the same
    // calendars.
    const auto calendars = _calendarsArrayFromEventFetchRequest(request);

    // Off the background work queue the thread store of the block is null: the occurrences are
    // made in the default store's per-thread store, one run at a time on its queue.
    KMCalCalendarStore *threadStore = KMCalCalendarStore::currentThreadStore();
    std::shared_ptr<km::store::IOccurrencesForDatesOperation> occurrences;
    if (km::store::IRecurrenceExpander *expander = km::store::IRecurrenceExpander::registered())
        occurrences = expander->newOccurrencesForDatesOperation();
    if (occurrences) {
        occurrences->setFetchID(fetchID);
        occurrences->setFetchStartDate(start);
        occurrences->setFetchEndDate(end);
    }

    // A caller that waits runs the fetch on its own thread: the window's rows are read here and
    // the occurrences in one hop to the per-thread store, not through three queues.
    const bool inlineRun = waitUntilFinished && !threadStore;
    auto primary = fetchOperation(request, fetchID, preFetchRelationships);
    if (!inlineRun)
        main->fetchQueue()->addOperation(primary);
    // The series that may repeat into the window: read by the occurrence step in the store it
    // makes for its run (loaded once there, snapshots only of those answered or expanded), else
    // fetched here as snapshots.
    const KMFetchRequest series =
        _additionalRecurringEventRequestBasedOnEventFetchRequestLimitedToCalendars(request, calendars);
    std::shared_ptr<KMCoreDataFetchOperation> repeating;
    // The order of the tests matters: the request is offered to the occurrence step only when
    // there is one and no thread store is in play. If it declines by returning false, the series
    // are fetched here after all.
    if (!occurrences || threadStore || !occurrences->setRecurringEventsRequest(series)) {
        repeating = fetchOperation(series, fetchID, true);
        main->fetchQueue()->addOperation(repeating);
    }
    std::shared_ptr<km::store::IEKEventFetchOperation> system;
    if (!excludeEKEvents)
        system = systemEventFetchOperation(receiver ? receiver : main, request, fetchID, calendars,
                                           preFetchRelationships);
    if (system)
        main->fetchQueue()->addOperation(system);
    // A caller that waits, with no system events to wait for as well: the series load in the
    // per-thread store while the window's rows are read here; the window's own series follow.
    std::function<void()> occurrencesRan;
    if (inlineRun && occurrences && !repeating && !system && occurrences->expectRecurringEvents())
        occurrencesRan = main->performBlockAndWaitLater([occurrences](KMCalCalendarStore *store) {
            // The store is lent for this run only and is taken back afterwards, because the shared
            // operation outlives the hop.
            occurrences->setCalStore(store);
            occurrences->start();
            occurrences->setCalStore(nullptr);
        });
    // Shared by the coordinating body and its completion block, to tell the latter whether a
    // main-queue delivery will still need the cancelled identifier.
    auto dispatched = std::make_shared<std::atomic<bool>>(false);
    // Capturing by value keeps the part operations alive until the merge has read them. The body
    // expects the reads to be finished, which both ways of running it below ensure.
    auto coordinating = km::BlockOperation::createWithSelf([=](km::BlockOperation &self) {
        BXObjectList plain, recurring;
        AlmanderIDSet recurringIDs;
        const BXObjectList window = primary->fetchedBXObjects().value_or(BXObjectList());
        plain.reserve(window.size());
        for (const auto &item : window) {
            if (!item->hasRecurrence()) {
                plain << item;
            } else if (recurringIDs.insert(item->identifier())) {
                recurring << item;
            }
        }
        if (repeating)
            for (const auto &item : repeating->fetchedBXObjects().value_or(BXObjectList()))
                if (recurringIDs.insert(item->identifier()))
                    recurring << item;
        if (occurrences && !self.isCancelled()) {
            // Must come before each of the branches that start or wait for the occurrence step, as
            // this list is what it works from.
            occurrences->setAllRecurringEvents(recurring);
            // A caller with a thread store is already on that store's thread, so the expansion
            // runs right here without a hop.
            if (threadStore) {
                occurrences->setCalStore(threadStore);
                occurrences->start();
            } else if (occurrencesRan) {
                occurrencesRan();
            } else if (inlineRun) {
                // Nobody can cancel a fetch whose identifier it has not been given yet.
                main->performBlockAndWait([&occurrences](KMCalCalendarStore *store) {
                    occurrences->setCalStore(store);
                    occurrences->start();
                    occurrences->setCalStore(nullptr);
                });
            } else {
                // Queued, so a cancel of the fetch finds it; its run saves a per-thread store.
                main->createOccurrenceQueue()->addOperation(occurrences);
                occurrences->waitUntilFinished();
            }
        }
        // One cancelled part drops the whole answer, so the block never sees a partial window.
        if (self.isCancelled() || primary->isCancelled() || (repeating && repeating->isCancelled()) ||
            (system && system->isCancelled()) || (occurrences && occurrences->isCancelled()))
            return;
        const BXObjectList systemEvents =
            system ? system->fetchedBXObjects().value_or(BXObjectList()) : BXObjectList();
        const BXObjectList occurrenceItems =
            occurrences ? occurrences->allEventOccurrences().value_or(BXObjectList()) : BXObjectList();
        BXObjectList results;
        results.reserve(plain.size() + systemEvents.size() + occurrenceItems.size());
        // Grouped by source, not sorted by date: 3 single events, 2 system events and 4
        // occurrences give 9 items in that order. The series themselves are not added, only their
        // occurrences.
        results << plain << systemEvents << occurrenceItems;
        // The waiting caller gets its block on its own thread. A hop to the main queue would run
        // only after the call had returned, too late for a block that writes to the caller's
        // local.
        if (waitUntilFinished) {
            if (block)
                block(results);
            return;
        }
        // Set before the hand-over, so that the completion block leaves the identifier for the
        // delivery to check. A cancel that arrives after this point is then still noticed on the
        // main queue.
        dispatched->store(true);
        km::MainQueue::async([fetchID, block, results] {
            if (cancelledIdentifiers().take(fetchID))
                return;
            if (block)
                block(results);
        });
    });
    // The coordinating operation is found by its name when a fetch is cancelled, unlike the parts,
    // which are matched by their fetch identifier.
    coordinating->setName(fetchID);
    // A fetch that ends without a delivery on its way leaves no identifier behind.
    coordinating->setCompletionBlock([fetchID, dispatched] {
        if (!dispatched->load())
            cancelledIdentifiers().take(fetchID);
    });

    // The coordination has to run on this thread here: the thread store belongs to it, and an
    // inline caller waits for the answer anyway. With a thread store but no wait, the call blocks
    // for the work, yet the block is still delivered through the main queue.
    if (inlineRun || threadStore) {
        // Inline, the other reads run beside the window's rows on the fetch queue.
        if (inlineRun)
            primary->start();
        else
            primary->waitUntilFinished();
        if (repeating)
            repeating->waitUntilFinished();
        if (system)
            system->waitUntilFinished();
        coordinating->start();
        if (occurrencesRan && !occurrences->isFinished()) {
            // A coordination that handed nothing over leaves no run waiting on the queue.
            occurrences->cancel();
            // Waits only after the cancel, because the run was told to expect series that will no
            // longer come.
            occurrencesRan();
        }
        return fetchID;
    }
    // Dependencies are set before the operation is queued, since once queued it could start ahead
    // of the reads.
    coordinating->addDependency(primary);
    if (repeating)
        coordinating->addDependency(repeating);
    if (system)
        coordinating->addDependency(system);
    main->fetchResultsCoordinationQueue()->addOperation(coordinating);
    if (waitUntilFinished)
        coordinating->waitUntilFinished();
    return fetchID;
}

// ---- cancel, search ----

void Fetching::cancelBXFetchRequest(KMCalCalendarStore *, const QString &fetchID)
{
    if (fetchID.isEmpty())
        return;
    KMCalCalendarStore *main = defaultStore();
    // Remembered before anything is cancelled. The other way round, a delivery could slip through
    // in between, or the completion block could look for the identifier too early and leave it
    // behind in the list.
    cancelledIdentifiers().insert(fetchID);
    cancelFetchOperationsIn(main->fetchQueue(), fetchID);
    cancelFetchOperationsIn(main->createOccurrenceQueue(), fetchID);
    if (km::OperationQueue *queue = main->fetchResultsCoordinationQueue())
        for (const auto &operation : queue->operations())
            if (operation->name() == fetchID)
                operation->cancel();
}

void Fetching::scheduleSearchOperation(KMCalCalendarStore *store, const std::shared_ptr<km::Operation> &operation)
{
    // Uses the given store's own queue, not the default store's; a null store, operation or queue
    // makes this a no-op.
    if (store && operation && store->fetchQueue())
        store->fetchQueue()->addOperation(operation);
}

// Only looks, so asking does not use up the entry that a pending delivery still has to find.
bool Fetching::cancelledOperationCacheContains(const QString &fetchID)
{
    return cancelledIdentifiers().contains(fetchID);
}

// ---- request helpers ----

std::optional<ObjectList> Fetching::_calendarsArrayFromEventFetchRequest(const KMFetchRequest &request)
{
    const auto calendar =
        KMCalCalendarStoreFetching::constantValueForKeyPathInPredicate(QStringLiteral("calendar"), request.predicate);
    // No calendar condition gives nullopt, meaning no limit, which callers must keep apart from a
    // list that is present but empty.
    if (!calendar)
        return std::nullopt;
    const QVariant value = calendar->constantValue();
    ObjectList list;
    // A single value is wrapped so that both shapes share the loop: calendar A gives [A], while a
    // list of A, a null reference and B gives [A, B].
    for (const QVariant &item : value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList{value})
        if (auto ref = item.value<km::ostore::ObjectRef<>>())
            list << ref;
    return list;
}

KMFetchRequest Fetching::_additionalRecurringEventRequestBasedOnEventFetchRequestLimitedToCalendars(
    const KMFetchRequest &request, const std::optional<ObjectList> &calendars)
{
    // A missing bound opens the window on that side, so a request without dates covers every
    // possible occurrence from the distant past to the distant future.
    KMFetchRequest extra = KMCalCalendarStoreFetchRequests::eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(
        request.eventPredicateStartDate.value_or(Date::distantPast()),
        request.eventPredicateEndDate.value_or(Date::distantFuture()), calendars);
    // The original search and filter have to be repeated on this separate request; otherwise
    // occurrences of series that do not match would show up in the answer.
    if (!request.searchString.isEmpty())
        KMCalCalendarStoreFetchRequests::_updatePredicateForEventFetchRequestToIncludeSearchStringIncludeComments(
            extra, request.searchString, request.searchComments);
    if (!request.filterPredicate().isNull())
        extra.setFilterPredicate(request.filterPredicate());
    return extra;
}
