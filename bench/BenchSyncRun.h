// Sync benchmarks: an operation queued on the sync operation queue and waited for on the main
// thread (an hour at the most), the main queue's hops run meanwhile.
#pragma once

#include "model/KMSyncAccount.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "sync/SyncOperation.h"
#include "sync/SyncOperationQueue.h"

#include <memory>

namespace km::bench {

// True when the operation finished without a sync error.
inline bool runToEnd(const std::shared_ptr<SyncOperation> &op)
{
    km::sync::syncOperationQueue().addOperation(op);
    km::MainThreadWait::until(
        [&] {
            km::MainQueue::runPendingHops();
            return op->isFinished();
        },
        3600);
    return op->isFinished() && !op->syncError();
}

// One "Full-two-way" run of the account's operation; false when no operation serves the account.
inline bool runFullTwoWay(KMSyncAccount *account)
{
    auto op = SyncOperation::createSyncOperationWithAccountDelegateOperationType(account, {}, SyncOperation::kFullTwoWay);
    if (!op)
        return false;
    return runToEnd(op);
}

} // namespace km::bench
