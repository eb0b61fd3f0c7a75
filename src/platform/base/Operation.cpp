#include "platform/base/Operation.h"

#include "platform/base/Locked.h"
#include "platform/base/MainThreadWait.h"

#include <algorithm>

namespace km {

Operation::Operation() = default;
Operation::~Operation() = default;

QString Operation::name() const { return lockedCopy(m_mutex, m_name); }

void Operation::setName(const QString &name) { lockedAssign(m_mutex, m_name, name); }

bool Operation::isReady() const
{
    if (m_phase.load() != Pending)
        return false;
    if (m_cancelled.load())
        return true;
    std::lock_guard lock(m_mutex);
    return std::all_of(m_dependencies.begin(), m_dependencies.end(), [](const auto &d) { return d->isFinished(); });
}

void Operation::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    notifyReadinessChanged();
}

void Operation::addDependency(const std::shared_ptr<Operation> &op)
{
    if (!op || op.get() == this)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_dependencies.begin(), m_dependencies.end(), op) != m_dependencies.end())
            return;
        m_dependencies.push_back(op);
    }
    std::lock_guard lock(op->m_mutex);
    op->m_dependents.push_back(weak_from_this());
}

void Operation::removeDependency(const std::shared_ptr<Operation> &op)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_dependencies.begin(), m_dependencies.end(), op);
        if (it == m_dependencies.end())
            return;
        m_dependencies.erase(it);
    }
    notifyReadinessChanged();
}

QList<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return QList<std::shared_ptr<Operation>>(m_dependencies.begin(), m_dependencies.end());
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completion = std::move(block);
}

void Operation::waitUntilFinished()
{
    if (MainThreadWait::isMainThread()) {
        MainThreadWait::until([this] { return isFinished(); });
        return;
    }
    std::unique_lock lock(m_mutex);
    m_finishedCv.wait(lock, [this] { return isFinished(); });
}

bool Operation::start()
{
    if (!isReady())
        return false;
    int expected = Pending;
    if (!m_phase.compare_exchange_strong(expected, Executing))
        return false;
    auto keep = shared_from_this();
    if (m_cancelled.load()) {
        markFinished();
        return true;
    }
    main();
    if (!isAsynchronous())
        markFinished();
    return true;
}

void Operation::markFinished()
{
    auto keep = shared_from_this();
    int expected = Executing;
    if (!m_phase.compare_exchange_strong(expected, Finished))
        return;
    std::function<void()> completion;
    std::function<void(Operation *)> onFinished;
    std::vector<std::weak_ptr<Operation>> dependents;
    {
        std::lock_guard lock(m_mutex);
        completion = std::move(m_completion);
        m_completion = nullptr;
        onFinished = std::move(m_onFinished);
        m_onFinished = nullptr;
        m_onReady = nullptr;
        dependents = m_dependents;
    }
    m_finishedCv.notify_all();
    MainThreadWait::wake();
    if (completion)
        completion();
    if (onFinished)
        onFinished(this);
    for (const auto &w : dependents)
        if (auto d = w.lock())
            d->notifyReadinessChanged();
}

void Operation::notifyReadinessChanged()
{
    std::function<void(Operation *)> onReady;
    {
        std::lock_guard lock(m_mutex);
        onReady = m_onReady;
    }
    if (onReady)
        onReady(this);
}

} // namespace km
