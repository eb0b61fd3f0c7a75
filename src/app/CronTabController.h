// The one scheduler of the helper: start-up blocks held until the application has finished
// launching, one-time blocks after a delay, and periodic jobs whose last run is kept in the shared
// settings under the job's key, so intervals count across restarts.
//
//   CronTabController::defaultController()->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
//       [] { checkAlarms(); }, [] { checkAlarms(); }, 14400, 1, QStringLiteral("KMLastPushAlarmCheck"));
//
// Main thread only. Blocks run synchronously on it, one after the other, and may call the
// scheduler themselves.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class KMSharedUserDefaultsController;

class CronTabOperation {
public:
    using Block = std::shared_ptr<const std::function<void()>>;

    // With a key, the last run is read from defaults (a non-date counts as none) and the job is due
    // one interval after it when that is still ahead, else now (never run, or overdue: run once
    // the start-up blocks have run); without a key or settings, one interval from now.
    CronTabOperation(Block block, double interval, unsigned priority, const QString &key,
                     KMSharedUserDefaultsController *defaults);

    const Block &block() const { return m_block; }
    double interval() const { return m_interval; }
    unsigned priority() const { return m_priority; }
    const QString &key() const { return m_key; }
    std::optional<km::Date> lastPerform() const { return m_lastPerform; }
    void setLastPerform(km::Date d) { m_lastPerform = d; }
    km::Date performAfter() const { return m_performAfter; }
    QString description() const;

    // Order of the job list: due date, then priority, then key (a missing key ties).
    static bool lessThan(const std::shared_ptr<CronTabOperation> &a, const std::shared_ptr<CronTabOperation> &b);

private:
    Block m_block;
    double m_interval;
    unsigned m_priority;
    QString m_key;
    std::optional<km::Date> m_lastPerform;
    km::Date m_performAfter;
};

class CronTabController : public QObject {
    Q_OBJECT
public:
    using Block = CronTabOperation::Block;
    static inline const QString kStartupNotification =
        QStringLiteral("KMApplicationDidFinishCompleteInitializationNotification");
    static inline const QString kClockChangedNotification = QStringLiteral("NSSystemClockDidChangeNotification");
    static constexpr double kStartupDelay = 1.5;
    static constexpr double kOnDemandMinimumGap = 5.0;

    // The shared scheduler (main thread), reading and writing the shared group settings.
    static CronTabController *defaultController();

    // A scheduler over the given settings (tests). applicationIsActive: start-up blocks are then
    // not held.
    explicit CronTabController(KMSharedUserDefaultsController *defaults, bool applicationIsActive = false,
                               QObject *parent = nullptr);
    ~CronTabController() override;

    // Blocks are identified by the pointer: keep the Block to remove it again.
    static Block makeBlock(std::function<void()> f) { return std::make_shared<const std::function<void()>>(std::move(f)); }

    void addPeriodicBlockStartupBlockTimeIntervalPriorityKey(Block block, std::function<void()> startupBlock,
                                                             double interval, unsigned priority, const QString &key);
    void addPeriodicBlockStartupBlockTimeIntervalPriorityKey(std::function<void()> block,
                                                             std::function<void()> startupBlock, double interval,
                                                             unsigned priority, const QString &key)
    {
        addPeriodicBlockStartupBlockTimeIntervalPriorityKey(makeBlock(std::move(block)), std::move(startupBlock), interval,
                                                            priority, key);
    }
    void addOneTimeBlockPriorityDelayInterval(std::function<void()> block, unsigned priority, double delay);
    void performPeriodicWithKey(const QString &key);
    bool existsPeriodicWithKey(const QString &key) const;
    void removePeriodBlockWithKey(const QString &key);
    void removeOperation(const Block &block);
    void removeAllBlocks();
    void rescheduleCurrentOperations();

    bool startupHasBeenRun() const { return m_startupHasBeenRun; }
    int startupBlockCount() const { return int(m_startupBlocks.size()); }
    QList<std::shared_ptr<CronTabOperation>> operations() const { return m_operations; }
    // The armed timer's fire date, none without a timer.
    std::optional<km::Date> timerFireDate() const;

    // The timer's action: runs every due job (public for tests that move the clock).
    void performOperations();
    // The start-up release after the completion notification (delay in seconds; tests shorten it).
    void setStartupDelay(double seconds) { m_startupDelay = seconds; }
    void runStartupBlocks();

private:
    void scheduleOperations(const QList<std::shared_ptr<CronTabOperation>> &added);
    void scheduleNextPerform();
    void performOperationDoingSingle(const std::shared_ptr<CronTabOperation> &op, bool doingSingle);
    static bool shouldPerform(const CronTabOperation &op);
    void dropTimer();

    KMSharedUserDefaultsController *m_defaults;
    QList<std::function<void()>> m_startupBlocks;
    bool m_startupHasBeenRun;
    QList<std::shared_ptr<CronTabOperation>> m_operations;
    QTimer *m_timer = nullptr;
    km::Date m_timerFireDate;
    double m_startupDelay = kStartupDelay;
    km::NotificationCenter::Token m_startupToken = 0;
    km::NotificationCenter::Token m_clockToken = 0;
    km::NotificationCenter::Token m_wakeToken = 0;
};
