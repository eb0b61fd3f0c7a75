// A named queue that runs operations on its own worker threads, at most `width` at a time
// (asynchronous operations hold their slot until they report finished). Operations start in the
// order they were added, as soon as they are ready; one waiting for a dependency takes no thread.
#pragma once

#include "platform/base/BlockOperation.h"
#include "platform/base/Operation.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace km {

class OperationQueue {
public:
    static constexpr int kDefaultWidth = -1; // as many as the machine has cores

    explicit OperationQueue(const QString &name = {}, int maxConcurrentOperationCount = kDefaultWidth);
    // Resumes a suspended queue and waits until every operation has finished.
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    // One operation at a time, on the main thread (through main-queue hops).
    static OperationQueue &mainQueue();

    QString name() const;
    void setName(const QString &name);
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int width);

    // An operation belongs to one queue; one already queued, started or finished is ignored.
    void addOperation(const std::shared_ptr<Operation> &op);
    std::shared_ptr<BlockOperation> addOperation(std::function<void()> block);
    void addOperations(const QList<std::shared_ptr<Operation>> &ops, bool waitUntilFinished);

    // The operations not yet finished: the executing ones, then the waiting ones in the order added.
    QList<std::shared_ptr<Operation>> operations() const;
    int operationCount() const;

    void cancelAllOperations();

    // A suspended queue starts nothing new; executing operations go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    // Blocks until the queue is empty (on the main thread through MainThreadWait).
    void waitUntilAllOperationsAreFinished();

    struct State;

private:
    explicit OperationQueue(bool mainThread);
    std::shared_ptr<State> d;
};

} // namespace km
