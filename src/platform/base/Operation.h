// One unit of work for an OperationQueue: dependencies (on operations of any queue), cancel,
// completion block, and asynchronous operations that hold their queue slot until they report
// finished.
//
// A synchronous operation overrides main(); it is finished when main() returns. An asynchronous
// operation also returns true from isAsynchronous(), starts its work in main() and calls
// markFinished() (from any thread) when done. An operation cancelled before it starts never runs
// main() and finishes at once; the operations that depend on it then become ready.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace km {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation();
    virtual ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    QString name() const;
    void setName(const QString &name);

    virtual bool isAsynchronous() const { return false; }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isExecuting() const { return m_phase.load() == Executing; }
    bool isFinished() const { return m_phase.load() == Finished; }
    // Not started, and cancelled or every dependency finished.
    bool isReady() const;

    // Subclasses that override it call the base.
    virtual void cancel();

    // Add before the operation starts; the dependency may live in another queue (or none).
    void addDependency(const std::shared_ptr<Operation> &op);
    void removeDependency(const std::shared_ptr<Operation> &op);
    QList<std::shared_ptr<Operation>> dependencies() const;

    // Runs once on the thread that finishes the operation, after it is marked finished.
    void setCompletionBlock(std::function<void()> block);

    // Blocks until finished (on the main thread through MainThreadWait).
    void waitUntilFinished();

    // What a queue calls; an operation outside any queue may be started directly once ready.
    // A second start, or one before the dependencies are finished, is ignored (returns false).
    bool start();

protected:
    virtual void main() = 0;
    // Marks the operation finished; asynchronous operations call it once their work is done.
    // Further calls are ignored.
    void markFinished();

private:
    friend class OperationQueue;
    enum Phase { Pending, Executing, Finished };

    void notifyReadinessChanged();

    mutable std::mutex m_mutex;
    std::condition_variable m_finishedCv;
    std::atomic<int> m_phase{Pending};
    std::atomic<bool> m_cancelled{false};
    QString m_name;
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::weak_ptr<Operation>> m_dependents;
    std::function<void()> m_completion;
    // Set while the operation sits in a queue; the queue is told of readiness and the end.
    std::function<void(Operation *)> m_onReady;
    std::function<void(Operation *)> m_onFinished;
};

} // namespace km
