// A process-wide reference to one object of the default store (the built-in tag, the Inbox). It is
// dropped when the database is about to close ("DatabaseWillCloseNotification") and whenever the
// object no longer belongs to the default store's context, so a reopened database is asked again.
#pragma once

#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/ManagedObject.h"

#include <functional>

class KMCalCalendarStore;

class DefaultStoreObjectCache
{
public:
    using Finder = std::function<km::ostore::ManagedObject *(KMCalCalendarStore *store)>;

    explicit DefaultStoreObjectCache(Finder finder);
    ~DefaultStoreObjectCache();
    DefaultStoreObjectCache(const DefaultStoreObjectCache &) = delete;
    DefaultStoreObjectCache &operator=(const DefaultStoreObjectCache &) = delete;

    // The held object, found anew through the finder when there is none (main thread).
    km::ostore::ManagedObject *object();
    void clear() { m_object = {}; }

private:
    Finder m_finder;
    km::ostore::ObjectRef<> m_object;
    km::NotificationCenter::Token m_observer = 0;
};
