/*
 * Runs a fetch request on a context of its own and turns the resulting objects into snapshots,
 * which other threads can pick up through the locked accessors. The request must be set before
 * main runs; without one the result is empty. Main opens the context, fetches, records the count
 * and then converts, unless only the count is wanted. Cancellation is checked before each of these
 * stages and not within them.
 */
#include "store/KMCoreDataFetchOperation.h"

#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ObjectList;

std::optional<KMFetchRequest> KMCoreDataFetchOperation::request() const
{
    return km::lockedCopy(m_mutex, m_request);
}

void KMCoreDataFetchOperation::setRequest(const KMFetchRequest &request)
{
    km::lockedAssign(m_mutex, m_request, request);
}

QString KMCoreDataFetchOperation::fetchID() const
{
    return km::lockedCopy(m_mutex, m_fetchID);
}

void KMCoreDataFetchOperation::setFetchID(const QString &fetchID)
{
    km::lockedAssign(m_mutex, m_fetchID, fetchID);
}

std::optional<km::store::BXObjectList> KMCoreDataFetchOperation::fetchedBXObjects() const
{
    return km::lockedCopy(m_mutex, m_fetchedBXObjects);
}

void KMCoreDataFetchOperation::main()
{
    // Cancelled this early, the operation leaves the snapshot list unset, which differs from an
    // empty result.
    if (isCancelled())
        return;
    // A closed database is not opened again from the fetch queue.
    auto coordinator = KMCalCalendarStore::persistentStoreIsOpen()
                           ? KMCalCalendarStore::persistentStoreCoordinator()
                           : nullptr;
    // Must outlive runInContext, since the conversion still reads the objects fetched from it.
    std::optional<km::ostore::Context> context;
    if (coordinator)
        context.emplace(coordinator);
    if (context) {
        runInContext(*context);
    } else {
        // Without a context the result is a count of 0 and an empty list, so a reader finds a
        // finished result, not an unset one.
        m_fetchedCount = 0;
        if (!onlyReturnCount)
            km::lockedAssign(m_mutex, m_fetchedBXObjects, km::store::BXObjectList());
    }
}

void KMCoreDataFetchOperation::runInContext(km::ostore::Context &context)
{
    const ObjectList objects = _fetchObjectsUsingManagedObjectContext(context);
    // The count comes from the fetched objects, also when only the count is wanted.
    m_fetchedCount = objects.size();
    if (!onlyReturnCount)
        km::lockedAssign(m_mutex, m_fetchedBXObjects, _convertManagedObjectsToBX(objects));
}

ObjectList KMCoreDataFetchOperation::_fetchObjectsUsingManagedObjectContext(km::ostore::Context &context)
{
    const std::optional<KMFetchRequest> r = request();
    if (isCancelled() || !r)
        return {};
    // Works on a copy, so the prefetch paths added below do not end up in the stored request.
    KMFetchRequest fetch = *r;
    km::store::IBXFactory *factory = km::store::IBXFactory::registered();
    if (!onlyReturnCount && factory && fetch.resultType == km::ostore::ResultType::Objects) {
        // Every object becomes a snapshot: rows and what the snapshots read come in a few queries.
        fetch.returnsObjectsAsFaults = false;
        const km::ostore::EntityDesc *entity = context.coordinator()->model()->entity(fetch.entityName);
        for (const QString &path : factory->relationshipKeyPathsReadBySnapshots(entity, preFetchRelationships))
            if (!fetch.relationshipKeyPathsForPrefetching.contains(path))
                fetch.relationshipKeyPathsForPrefetching << path;
    }
    km::Error error;
    ObjectList objects = context.fetch(fetch, &error);
    // A failed fetch looks like one without matches: an empty list and a count of 0.
    return error ? ObjectList() : objects;
}

km::store::BXObjectList KMCoreDataFetchOperation::_convertManagedObjectsToBX(const ObjectList &objects)
{
    if (isCancelled())
        return {};
    km::store::IBXFactory *factory = km::store::IBXFactory::registered();
    km::store::BXObjectList snapshots;
    snapshots.reserve(objects.size());
    for (const auto &object : objects) {
        // Skipped exceptions are still part of the count: 5 fetched objects with 1 deleted
        // exception give a count of 5 and at most 4 snapshots.
        if (!includeDeletedExceptions && object->entity()->name() == QLatin1String("KMCalEventException") &&
            object->value(u"isDeletedException").toBool())
            continue;
        km::store::BXObjectPtr snapshot =
            factory ? factory->BXObjectForManagedObject(object.get(), preFetchRelationships) : nullptr;
        // An object that cannot be converted is logged and left out, and the rest go on. Without a
        // factory this happens to each object that gets this far.
        if (snapshot)
            snapshots << snapshot;
        else
            KM_LOG_WARN(QStringLiteral("%1 couldn't convert object to an BX Object: %2")
                            .arg(QStringLiteral("-[KMCoreDataFetchOperation _convertManagedObjectsToBX:]"),
                                 object->objectID().uriRepresentation().toString()));
    }
    return snapshots;
}
