/*
 * Swaps the store's list of ignored sync accounts for one holding the id of every account, deletes
 * the objects, flushes the context's pending changes and puts the old list back, in that order.
 * Restoring before the flush would let the delete handling see the narrow list.
 */
#include "sync/google/GoogleCalendarHousekeeping.h"

#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace km::google
{

void deleteObjectsLeavingNoDeletedItems(KMCalCalendarStore *store, const km::ostore::ObjectList &objects)
{
    if (!store || objects.isEmpty())
        return;
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    request.includesSubentities = true;
    QSet<km::ostore::ObjectID> everyAccount;
    for (const km::ostore::ObjectRef<> &account : store->objectsForFetchRequest(request))
        everyAccount.insert(account->objectID());
    // Kept as an optional, so a store that had no list gets none back.
    const std::optional<QSet<km::ostore::ObjectID>> before = store->syncAccountsToIgnoreObjectIds();
    store->setSyncAccountsToIgnoreObjectIds(everyAccount);
    KMCalCalendarStoreLookups::deleteObjects(store, objects);
    // The delete handling (deleted-item records included) runs now, under the wider ignore list.
    if (km::ostore::Context *context = store->managedObjectContext())
        context->processPendingChanges();
    store->setSyncAccountsToIgnoreObjectIds(before);
}

} // namespace km::google
