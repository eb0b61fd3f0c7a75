// Fetching with a store: synchronous fetch, enumeration and count on the store's context; the
// background fetch on the store's serial queue, delivered on the main queue under a token that
// cancelFetchRequest withdraws; the event fetch that adds occurrences of repeating events and the
// system calendars' events to the events of a window.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"
#include "store/KMFetchRequest.h"

#include <functional>
#include <limits>
#include <optional>

class KMCalCalendarStore;

class KMCalCalendarStoreFetching
{
public:
    using ObjectList = km::ostore::ObjectList;
    using ObjectsBlock = std::function<void(const ObjectList &)>;
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    // Empty (with a warning) for no request or on error.
    static ObjectList objectsForFetchRequest(KMCalCalendarStore *store, const KMFetchRequest *request);
    static void enumerateObjectsForFetchRequest(
        KMCalCalendarStore *store, const KMFetchRequest &request,
        const std::function<void(km::ostore::ManagedObject *, qsizetype, bool &stop)> &block);
    // Waits in 2-second steps while a store of the other type saves; after a step that times out it
    // counts anyway and leaves the running save's mark alone. kNotFound on error.
    static qint64 countOfObjectsForFetchRequest(KMCalCalendarStore *store, const KMFetchRequest *request);

    // Called on the main thread. Empty token (block called at once with nothing) for no request or a
    // closed database.
    static QString fetchObjectsInBackgroundForFetchRequest(KMCalCalendarStore *store,
                                                           const KMFetchRequest *request, ObjectsBlock block);
    static void cancelFetchRequest(KMCalCalendarStore *store, const QString &token);
    static bool isActiveToken(KMCalCalendarStore *store, const QString &token);

    // Events of the window, then the occurrences of the repeating ones, then the system events.
    static ObjectList eventsAndOccurrencesForFetchRequest(KMCalCalendarStore *store,
                                                          const KMFetchRequest *request);
    static qint64 countOfEventsAndOccurrencesForFetchRequest(KMCalCalendarStore *store,
                                                             const KMFetchRequest *request);
    // Nullopt (block called at once with nothing) for a request of another entity.
    static std::optional<QString>
    fetchEventsAndOccurrencesInBackgroundForFetchRequest(KMCalCalendarStore *store,
                                                         const KMFetchRequest &request, ObjectsBlock block);
    static void processEventData(KMCalCalendarStore *store, const ObjectList &events,
                                 const KMFetchRequest &request, const QString &token, bool waitUntilFinished,
                                 ObjectsBlock block);

    // The constant compared with a key path somewhere in the predicate (depth first), or nullopt.
    static std::optional<km::pred::Expression>
    constantValueForKeyPathInPredicate(const QString &keyPath, const km::pred::Predicate &predicate);

    // Shorter waits for tests of the time-out path.
    static void setMergeWaitSecondsForTesting(double seconds);

private:
    static QString _fetchObjectsInBackgroundForFetchRequest(KMCalCalendarStore *store,
                                                            const KMFetchRequest &request,
                                                            bool clearTokenWhenDone, ObjectsBlock block);
    static void _processFetchedIDs(KMCalCalendarStore *store, const QList<km::ostore::ObjectID> &ids,
                                   const KMFetchRequest &request, const QString &token,
                                   const ObjectsBlock &block);
    static void _wrapUpProcessingEventData(KMCalCalendarStore *store, const ObjectList &results,
                                           const KMFetchRequest &request, const QString &token,
                                           ObjectsBlock block);
};
