/*
 * Turns an object URI into a variant holding an object of the resolver's store; a missing store,
 * coordinator or object gives an invalid variant instead.
 */
#include "store/KMCalCalendarStoreObjectResolver.h"

#include "store/KMCalCalendarStore.h"

QVariant KMCalCalendarStoreObjectResolver::objectWithURI(const QUrl &uri) const
{
    const auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    if (!m_store || !coordinator)
        return {};
    km::ostore::ManagedObject *object =
        m_store->objectWithID(coordinator->objectIDForURIString(uri.toString(QUrl::FullyEncoded)));
    return object ? QVariant::fromValue(km::ostore::ObjectRef<>(object)) : QVariant();
}
