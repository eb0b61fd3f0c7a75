// Who is told when a sync operation ends: once, on the thread that ends it (the operation's sync
// queue, a network thread or the watchdog's thread), never hopped to the main thread.
#pragma once

#include <QVariantMap>

class SyncOperationDelegate {
public:
    virtual ~SyncOperationDelegate() = default;
    // The results: "syncOperationType", "syncError" (a km::Error, when one ended the sync and the
    // user may hear of it), "objectID" (the account's km::ostore::ObjectID) and the service's keys.
    virtual void syncOperationDidCompleteWithResults(const QVariantMap &results) = 0;
};
