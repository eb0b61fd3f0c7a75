/*
 * Builds the shared queue on the first call and never deletes it.
 */
#include "sync/SyncOperationQueue.h"

namespace km::sync {

km::OperationQueue &syncOperationQueue()
{
    static km::OperationQueue *queue = new km::OperationQueue(QStringLiteral("syncOperationQueue"), 1);
    return *queue;
}

} // namespace km::sync
