#include "platform/base/OperationQueue.h"

#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace km {

namespace {
// An idle worker ends after this long without work.
constexpr auto kIdleTimeout = std::chrono::seconds(5);
} // namespace

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    mutable std::mutex mutex;
    std::condition_variable work;    // workers wait here
    std::condition_variable changed; // waitUntilAll and the destructor wait here
    QString name;
    int width = 1;
    bool suspended = false;
    bool mainThread = false;
    bool stopping = false;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> executing;
    int workers = 0;
    int idleWorkers = 0;

    static int effectiveWidth(int w) { return w > 0 ? w : std::max(2, QThread::idealThreadCount()); }

    // Caller holds mutex. The first ready operation, taken off the waiting list.
    std::shared_ptr<Operation> takeReady()
    {
        if (suspended || static_cast<int>(executing.size()) >= width)
            return nullptr;
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if ((*it)->isReady()) {
                auto op = *it;
                waiting.erase(it);
                executing.push_back(op);
                return op;
            }
        }
        return nullptr;
    }

    // Caller holds mutex. The ready operations, counted up to limit: a long waiting list is walked
    // only as far as the free slots need.
    int readyCount(int limit) const
    {
        int n = 0;
        for (auto it = waiting.begin(); it != waiting.end() && n < limit; ++it)
            n += (*it)->isReady() ? 1 : 0;
        return n;
    }

    void schedule()
    {
        std::unique_lock lock(mutex);
        if (mainThread) {
            while (auto op = takeReady())
                MainQueue::async([op] { op->start(); });
            return;
        }
        if (suspended)
            return;
        const int free = width - static_cast<int>(executing.size());
        if (free <= 0)
            return;
        const int wanted = readyCount(free);
        if (wanted <= 0)
            return;
        const int wake = std::min(wanted, idleWorkers);
        for (int i = 0; i < wake; ++i)
            work.notify_one();
        for (int i = wake; i < wanted && workers < width; ++i) {
            ++workers;
            std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
        }
    }

    void workerLoop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (auto op = takeReady()) {
                lock.unlock();
                op->start();
                op.reset();
                lock.lock();
                continue;
            }
            if (stopping)
                break;
            ++idleWorkers;
            const bool woke = work.wait_for(lock, kIdleTimeout, [&] {
                return stopping || (!suspended && static_cast<int>(executing.size()) < width && readyCount(1) > 0);
            });
            --idleWorkers;
            if (!woke)
                break;
        }
        --workers;
        changed.notify_all();
    }

    void finished(Operation *op)
    {
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(executing.begin(), executing.end(), [op](const auto &o) { return o.get() == op; });
            if (it != executing.end())
                executing.erase(it);
        }
        changed.notify_all();
        MainThreadWait::wake();
        schedule();
    }

    bool empty() const { return waiting.empty() && executing.empty(); }
};

OperationQueue::OperationQueue(const QString &name, int width) : d(std::make_shared<State>())
{
    d->name = name;
    d->width = State::effectiveWidth(width);
}

OperationQueue::OperationQueue(bool mainThread) : d(std::make_shared<State>())
{
    d->name = QStringLiteral("main");
    d->width = 1;
    d->mainThread = mainThread;
}

OperationQueue::~OperationQueue()
{
    setSuspended(false);
    waitUntilAllOperationsAreFinished();
    std::unique_lock lock(d->mutex);
    d->stopping = true;
    d->work.notify_all();
    d->changed.wait(lock, [this] { return d->workers == 0; });
}

OperationQueue &OperationQueue::mainQueue()
{
    static OperationQueue *q = new OperationQueue(true);
    return *q;
}

QString OperationQueue::name() const
{
    std::lock_guard lock(d->mutex);
    return d->name;
}

void OperationQueue::setName(const QString &name)
{
    std::lock_guard lock(d->mutex);
    d->name = name;
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(d->mutex);
    return d->width;
}

void OperationQueue::setMaxConcurrentOperationCount(int width)
{
    {
        std::lock_guard lock(d->mutex);
        if (d->mainThread)
            return;
        d->width = State::effectiveWidth(width);
    }
    d->schedule();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation> &op)
{
    if (!op || op->m_phase.load() != Operation::Pending)
        return;
    {
        std::lock_guard opLock(op->m_mutex);
        if (op->m_onFinished)
            return; // already in a queue
        std::weak_ptr<State> weak = d;
        op->m_onReady = [weak](Operation *) {
            if (auto s = weak.lock())
                s->schedule();
        };
        op->m_onFinished = [weak](Operation *o) {
            if (auto s = weak.lock())
                s->finished(o);
        };
    }
    {
        std::lock_guard lock(d->mutex);
        d->waiting.push_back(op);
    }
    d->schedule();
}

std::shared_ptr<BlockOperation> OperationQueue::addOperation(std::function<void()> block)
{
    auto op = BlockOperation::create(std::move(block));
    addOperation(op);
    return op;
}

void OperationQueue::addOperations(const QList<std::shared_ptr<Operation>> &ops, bool waitUntilFinished)
{
    for (const auto &op : ops)
        addOperation(op);
    if (waitUntilFinished)
        for (const auto &op : ops)
            op->waitUntilFinished();
}

QList<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(d->mutex);
    std::vector<std::shared_ptr<Operation>> all(d->executing.begin(), d->executing.end());
    all.insert(all.end(), d->waiting.begin(), d->waiting.end());
    return QList<std::shared_ptr<Operation>>(all.begin(), all.end());
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->waiting.size() + d->executing.size());
}

void OperationQueue::cancelAllOperations()
{
    for (const auto &op : operations())
        op->cancel();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(d->mutex);
    return d->suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(d->mutex);
        d->suspended = suspended;
    }
    if (!suspended)
        d->schedule();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    if (MainThreadWait::isMainThread()) {
        MainThreadWait::until([this] {
            std::lock_guard lock(d->mutex);
            return d->empty();
        });
        return;
    }
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [this] { return d->empty(); });
}

} // namespace km
