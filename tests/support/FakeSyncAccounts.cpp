/*
 * Fetches the accounts afresh from the given store at each call, and gives an empty list without a
 * store.
 */
#include "support/FakeSyncAccounts.h"

#include "store/KMCalCalendarStore.h"

namespace km::test {

km::ostore::ObjectList FakeSyncAccounts::allAccounts(KMCalCalendarStore *store)
{
    if (!store)
        return {};
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    // Account rows may belong to sub-entities of KMSyncAccount, and these have to be found too.
    request.includesSubentities = true;
    return store->objectsForFetchRequest(request);
}

} // namespace km::test
