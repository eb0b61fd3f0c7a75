// Snapshot fetches: a fetch request answered with detached snapshots, synchronously, as a count,
// in the background, or (for an event window) as the single events, the occurrences of the
// repeating ones and the system calendars' events of the window. Background forms run on the
// default store's queues under a fetch identifier that cancels every part of the fetch.
#pragma once

#include "platform/base/Operation.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/IBXFactory.h"
#include "store/KMFetchRequest.h"

#include <functional>
#include <memory>
#include <optional>

class KMCalCalendarStore;

class KMCalCalendarStoreBXFetching
{
public:
    using BXObjectList = km::store::BXObjectList;
    using BXBlock = std::function<void(const BXObjectList &)>;
    // How many cancelled identifiers the store remembers while their results are on the way.
    static constexpr int kCancelledOperationCacheLimit = 50;

    // On the caller's thread; empty when the fetch failed.
    static BXObjectList bxObjectsForFetchRequest(KMCalCalendarStore *store, const KMFetchRequest &request);
    static qint64 countOfBXObjectsForFetchRequest(KMCalCalendarStore *store, const KMFetchRequest &request);

    // The fetch identifier; the block gets the snapshots on the main queue.
    static QString fetchBXObjectsInBackgroundWithFetchRequestFinishUsingBlock(KMCalCalendarStore *store,
                                                                              const KMFetchRequest &request,
                                                                              BXBlock block);
    static QString fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
        KMCalCalendarStore *store, const KMFetchRequest &request, BXBlock block);
    static QString fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestExcludingEKEventsFinishUsingBlock(
        KMCalCalendarStore *store, const KMFetchRequest &request, bool excludeEKEvents, BXBlock block);
    // Waits until the fetch is done (on the main thread through MainThreadWait); nullopt when it
    // was cancelled.
    static std::optional<BXObjectList> bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
        KMCalCalendarStore *store, const KMFetchRequest &request, bool excludeEKEvents, bool preFetchRelationships);
    static std::optional<BXObjectList>
    bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(KMCalCalendarStore *store,
                                                                const KMFetchRequest &request,
                                                                bool preFetchRelationships);
    static QString _fetchBXEventsAndOccurrencesInBackgroundWithFetchRequest(KMCalCalendarStore *store,
                                                                            const KMFetchRequest &request,
                                                                            bool excludeEKEvents,
                                                                            bool waitUntilFinished,
                                                                            bool preFetchRelationships,
                                                                            BXBlock block);

    // Cancels every queued or running part of the fetch; a delivery already on its way to the
    // main queue is dropped.
    static void cancelBXFetchRequest(KMCalCalendarStore *store, const QString &fetchID);
    // Onto the default store's fetch queue; other stores queue nothing.
    static void scheduleSearchOperation(KMCalCalendarStore *store, const std::shared_ptr<km::Operation> &operation);

    // The calendars the request's predicate names (one value becomes a list); nullopt for none.
    static std::optional<km::ostore::ObjectList> _calendarsArrayFromEventFetchRequest(const KMFetchRequest &request);
    // Repeating events of those calendars that may have occurrences in the request's window, with
    // the request's search and filter.
    static KMFetchRequest
    _additionalRecurringEventRequestBasedOnEventFetchRequestLimitedToCalendars(
        const KMFetchRequest &request, const std::optional<km::ostore::ObjectList> &calendars);

    // Whether the identifier is among the cancelled ones still remembered.
    static bool cancelledOperationCacheContains(const QString &fetchID);
};
