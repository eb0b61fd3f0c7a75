// The device programs of the two-device sync tests: one "Full-two-way" run of the account's
// operation to its end (two minutes at the most), reported as "SYNCED" or "ERROR <what>".
#pragma once

#include "model/KMSyncAccount.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "sync/SyncOperation.h"
#include "sync/SyncOperationQueue.h"

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

namespace km::test {

// The program's exit status: 0 when synced.
inline int runFullTwoWaySync(KMSyncAccount *account, const std::function<void(const QString &)> &out)
{
    struct Outcome {
        std::mutex mutex;
        bool done = false;
        QVariantMap results;
    };
    auto outcome = std::make_shared<Outcome>();
    auto op = SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(
        account, SyncOperation::kFullTwoWay, [outcome](const QVariantMap &results) {
            std::lock_guard lock(outcome->mutex);
            outcome->done = true;
            outcome->results = results;
        });
    if (!op) {
        out(QStringLiteral("ERROR no operation"));
        return 1;
    }
    km::sync::syncOperationQueue().addOperation(op);
    const bool finished = km::MainThreadWait::until(
        [&] {
            km::MainQueue::runPendingHops();
            std::lock_guard lock(outcome->mutex);
            return outcome->done && op->isFinished();
        },
        120);
    for (int i = 0; i < 5; ++i) {
        km::MainQueue::runPendingHops();
        QCoreApplication::processEvents();
    }
    std::lock_guard lock(outcome->mutex);
    const km::Error error = outcome->results.value(SyncOperation::kSyncErrorKey).value<km::Error>();
    if (!finished || error) {
        out(QStringLiteral("ERROR %1").arg(finished ? error.toString() : QStringLiteral("timeout")));
        return 1;
    }
    out(QStringLiteral("SYNCED"));
    return 0;
}

} // namespace km::test
