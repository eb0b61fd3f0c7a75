#include "app/CronTabController.h"

#include "platform/base/Log.h"
#include "platform/systemevents/SleepWake.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::optional<km::Date> storedDate(KMSharedUserDefaultsController *defaults, const QString &key)
{
    if (!defaults || key.isEmpty())
        return std::nullopt;
    const QVariant v = defaults->objectForKey(key);
    if (v.metaType() != QMetaType::fromType<km::Date>())
        return std::nullopt;
    return v.value<km::Date>();
}

double nowSeconds()
{
    return km::Date::now().seconds();
}

} // namespace

CronTabOperation::CronTabOperation(Block block, double interval, unsigned priority, const QString &key,
                                   KMSharedUserDefaultsController *defaults)
    : m_block(std::move(block)), m_interval(interval), m_priority(priority), m_key(key),
      m_lastPerform(storedDate(defaults, key))
{
    const double now = nowSeconds();
    if (m_lastPerform && m_lastPerform->seconds() + interval >= now)
        m_performAfter = km::Date(m_lastPerform->seconds() + interval);
    else if (defaults && !key.isEmpty())
        // Never run, or last run more than one interval ago: due now (run once the start-up blocks
        // have run). Counting a whole interval from each start would never run the job of a
        // program restarted more often than that.
        m_performAfter = km::Date(now);
    else
        m_performAfter = km::Date(now + interval);
}

QString CronTabOperation::description() const
{
    return QStringLiteral("%1 <CronTabOperation:%2> { interval: %3, timeLeft: %4 }")
        .arg(m_key, QString::asprintf("%p", static_cast<const void *>(this)), QString::number(m_interval, 'f', 6),
             QString::number(m_performAfter.seconds() - nowSeconds(), 'f', 6));
}

bool CronTabOperation::lessThan(const std::shared_ptr<CronTabOperation> &a, const std::shared_ptr<CronTabOperation> &b)
{
    if (a->m_performAfter.seconds() != b->m_performAfter.seconds())
        return a->m_performAfter.seconds() < b->m_performAfter.seconds();
    if (a->m_priority != b->m_priority)
        return a->m_priority < b->m_priority;
    if (a->m_key.isEmpty() || b->m_key.isEmpty())
        return false;
    return a->m_key < b->m_key;
}

CronTabController *CronTabController::defaultController()
{
    static QPointer<CronTabController> shared;
    if (!shared) {
        const bool active = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                            && QGuiApplication::applicationState() == Qt::ApplicationActive;
        shared = new CronTabController(KMDefaultKeys::sharedGroupDefaults(), active, QCoreApplication::instance());
    }
    return shared;
}

CronTabController::CronTabController(KMSharedUserDefaultsController *defaults, bool applicationIsActive, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_startupHasBeenRun(applicationIsActive)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CronTabController::performOperations);
    auto &center = km::NotificationCenter::defaultCenter();
    m_startupToken = center.observe(kStartupNotification, nullptr, this, [this](const km::Notification &) {
        KM_LOG_VERBOSE(QStringLiteral("CronTabOperation Startup Blocks UIApplicationDidFinishLaunchingNotification"));
        QTimer::singleShot(int(std::lround(m_startupDelay * 1000)), this, &CronTabController::runStartupBlocks);
    });
    m_clockToken = center.observe(kClockChangedNotification, nullptr, this,
                                  [this](const km::Notification &) { rescheduleCurrentOperations(); });
    // Timers run on the monotonic clock, which stands still during sleep: look again on wake.
    m_wakeToken = center.observe(km::sysevents::SleepWake::kDidWakeNotification, nullptr, this,
                                 [this](const km::Notification &) { rescheduleCurrentOperations(); });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                rescheduleCurrentOperations();
        });
}

CronTabController::~CronTabController()
{
    km::NotificationCenter::defaultCenter().removeObserver(m_startupToken);
    km::NotificationCenter::defaultCenter().removeObserver(m_clockToken);
    km::NotificationCenter::defaultCenter().removeObserver(m_wakeToken);
}

void CronTabController::addPeriodicBlockStartupBlockTimeIntervalPriorityKey(Block block, std::function<void()> startupBlock,
                                                                            double interval, unsigned priority,
                                                                            const QString &key)
{
    if (!key.isEmpty())
        removePeriodBlockWithKey(key);
    if (startupBlock) {
        if (m_startupHasBeenRun)
            startupBlock();
        else
            m_startupBlocks.append(std::move(startupBlock));
    }
    scheduleOperations({std::make_shared<CronTabOperation>(std::move(block), interval, priority, key, m_defaults)});
}

void CronTabController::addOneTimeBlockPriorityDelayInterval(std::function<void()> block, unsigned priority, double delay)
{
    if (!m_startupHasBeenRun) {
        m_startupBlocks.append(std::move(block));
        return;
    }
    scheduleOperations({std::make_shared<CronTabOperation>(makeBlock(std::move(block)), delay, priority, QString(), m_defaults)});
}

void CronTabController::performPeriodicWithKey(const QString &key)
{
    if (!m_startupHasBeenRun)
        return;
    const auto it = std::find_if(m_operations.cbegin(), m_operations.cend(), [&](const auto &op) { return op->key() == key; });
    if (it == m_operations.cend())
        return;
    const std::shared_ptr<CronTabOperation> op = *it;
    if (op->lastPerform() && op->lastPerform()->seconds() >= nowSeconds() - kOnDemandMinimumGap)
        return;
    performOperationDoingSingle(op, true);
}

bool CronTabController::existsPeriodicWithKey(const QString &key) const
{
    return std::any_of(m_operations.cbegin(), m_operations.cend(), [&](const auto &op) { return op->key() == key; });
}

void CronTabController::removePeriodBlockWithKey(const QString &key)
{
    const auto it = std::find_if(m_operations.begin(), m_operations.end(), [&](const auto &op) { return op->key() == key; });
    if (it == m_operations.end())
        return;
    m_operations.erase(it);
    scheduleNextPerform();
}

void CronTabController::removeOperation(const Block &block)
{
    m_operations.removeIf([&](const auto &op) { return op->block() == block; });
    scheduleNextPerform();
}

void CronTabController::removeAllBlocks()
{
    m_operations.clear();
    scheduleNextPerform();
}

void CronTabController::rescheduleCurrentOperations()
{
    scheduleOperations({});
}

std::optional<km::Date> CronTabController::timerFireDate() const
{
    if (!m_timer->isActive())
        return std::nullopt;
    return m_timerFireDate;
}

void CronTabController::scheduleOperations(const QList<std::shared_ptr<CronTabOperation>> &added)
{
    m_operations.append(added);
    std::stable_sort(m_operations.begin(), m_operations.end(), &CronTabOperation::lessThan);
    scheduleNextPerform();
}

void CronTabController::dropTimer()
{
    m_timer->stop();
}

void CronTabController::scheduleNextPerform()
{
    if (m_operations.isEmpty()) {
        dropTimer();
        return;
    }
    const std::shared_ptr<CronTabOperation> first = m_operations.first();
    const double due = first->performAfter().seconds();
    const double now = nowSeconds();
    if (m_timer->isActive() && m_timerFireDate.seconds() <= due && now <= m_timerFireDate.seconds())
        return;
    dropTimer();
    // Due jobs wait for the start-up release (which schedules again), so that start-up blocks run
    // first and in their order.
    if (due <= now && !m_startupHasBeenRun)
        return;
    if (due > now) {
        m_timerFireDate = km::Date(due);
        // Qt has no tolerance; the priority picks how coarse the timer may be.
        m_timer->setTimerType(first->priority() == 1 || first->priority() == 2 ? Qt::CoarseTimer : Qt::PreciseTimer);
        const double ms = std::min((due - now) * 1000.0, double(std::numeric_limits<int>::max()));
        m_timer->start(int(std::ceil(ms)));
    } else {
        // Later, not nested: a block that changes the list must not re-enter a pass under way.
        QTimer::singleShot(0, this, &CronTabController::performOperations);
    }
}

bool CronTabController::shouldPerform(const CronTabOperation &op)
{
    return op.performAfter().seconds() <= nowSeconds();
}

void CronTabController::performOperations()
{
    // Blocks may change the list; the pass works on a copy and skips jobs removed meanwhile.
    const QList<std::shared_ptr<CronTabOperation>> pass = m_operations;
    QList<std::shared_ptr<CronTabOperation>> done, successors;
    for (const auto &op : pass) {
        if (!m_operations.contains(op) || !shouldPerform(*op))
            continue;
        performOperationDoingSingle(op, false);
        done.append(op);
        if (op->interval() != 0 && !op->key().isEmpty())
            successors.append(std::make_shared<CronTabOperation>(op->block(), op->interval(), op->priority(), op->key(), m_defaults));
    }
    for (const auto &op : done)
        m_operations.removeOne(op);
    // A job registered again under the same key during the pass replaces the successor.
    successors.removeIf([&](const auto &s) { return existsPeriodicWithKey(s->key()); });
    scheduleOperations(successors);
}

void CronTabController::performOperationDoingSingle(const std::shared_ptr<CronTabOperation> &op, bool doingSingle)
{
    const Block block = op->block();
    if (block && *block)
        (*block)();
    op->setLastPerform(km::Date::now());
    if (!op->key().isEmpty() && m_defaults)
        m_defaults->setObjectForKey(QVariant::fromValue(*op->lastPerform()), op->key());
    if (doingSingle && op->interval() != 0 && !op->key().isEmpty()) {
        if (!m_operations.removeOne(op))
            return;
        scheduleOperations({std::make_shared<CronTabOperation>(op->block(), op->interval(), op->priority(), op->key(), m_defaults)});
    }
}

void CronTabController::runStartupBlocks()
{
    m_startupHasBeenRun = true;
    // Blocks may add more; those run at once because the flag is set.
    const QList<std::function<void()>> blocks = std::exchange(m_startupBlocks, {});
    for (const auto &b : blocks)
        if (b)
            b();
    scheduleNextPerform();
}
