// Header-only: the two store states the entity hooks test before they act.
#pragma once

#include "store/KMCalCalendarStore.h"

namespace km::model {

// The store is merging another context's save: the saving side has done the bookkeeping.
inline bool isMergingOtherSave(const KMCalCalendarStore *store)
{
    return store && store->currentAction() == CalendarStoreCurrentActionMerge;
}

// The store leaves this account's sync records alone.
inline bool isIgnoredByStore(const KMCalCalendarStore *store, const km::ostore::ManagedObject *account)
{
    if (!store || !account)
        return false;
    const auto &ignored = store->syncAccountsToIgnoreObjectIds();
    return ignored && ignored->contains(account->objectID());
}

} // namespace km::model
