// Header-only: reads of the open database made from a fetch thread hold this lock shared for the
// read; closing the database takes it exclusively, so no read outlives the connection it runs on.
#pragma once

#include <shared_mutex>

namespace km::store {

inline std::shared_mutex &persistentStoreUseLock()
{
    static std::shared_mutex lock;
    return lock;
}

} // namespace km::store
