// Removing a sync account, keeping its local data (unlinked from the account) or erasing it through
// the sync controller's erase flow. Either way the account's row, its default calendars, the
// calendars no other account links and that hold nothing, and its pending deletion records go in
// one save; the calendars that still hold items or that another account syncs stay, unlinked. The
// sign-in item leaves the keyring only once that save has succeeded.
#pragma once

#include <functional>

class KMCalCalendarStore;
class KMSyncAccount;

class SyncAccountRemoval {
public:
    // Called on the thread of store (the account is one of its objects); the work and the
    // completion run on that thread, the completion saying whether the account was removed. The
    // erase ends on the main thread and hops back, so it needs an event loop on store's thread; it
    // is refused (no removal) while a sync or another flow runs, and when its backup fails.
    static void removeAccountKeepingDataUsingStoreCompletionBlock(KMSyncAccount *account, bool keepData,
                                                                  KMCalCalendarStore *store,
                                                                  std::function<void(bool removed)> completion);

private:
    // Moves what is left in the default calendars to the built-in ones, deletes or unlinks the
    // calendars, deletes the deletion records and the account, saves, then drops the sign-in item.
    static bool finalStep(KMSyncAccount *account, KMCalCalendarStore *store);
};
