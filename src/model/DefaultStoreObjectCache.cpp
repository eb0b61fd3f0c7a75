/*
 * Holds one object of the default store, checks on each request that it is still usable, and
 * otherwise looks it up again.
 */
#include "model/DefaultStoreObjectCache.h"

#include "store/KMCalCalendarStore.h"

DefaultStoreObjectCache::DefaultStoreObjectCache(Finder finder) : m_finder(std::move(finder))
{
    m_observer = km::NotificationCenter::defaultCenter().observe(
        QStringLiteral("DatabaseWillCloseNotification"), nullptr,
        [this](const km::Notification &) { clear(); });
}

DefaultStoreObjectCache::~DefaultStoreObjectCache()
{
    // The observer's callback captures this, so it must not outlive the cache.
    km::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

km::ostore::ManagedObject *DefaultStoreObjectCache::object()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const km::ostore::Context *context = store ? store->managedObjectContext() : nullptr;
    if (m_object && (!context || m_object->context() != context || m_object->isDeleted()))
        m_object = {};
    // A null result is not remembered: the finder runs again on the next call.
    if (!m_object && context)
        m_object = km::ostore::ObjectRef<>(m_finder(store));
    return m_object.get();
}
