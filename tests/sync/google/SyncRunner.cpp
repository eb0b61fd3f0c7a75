/*
 * Runs a sync operation on the shared queue and rebuilds what it did from the log file. start()
 * saves the log settings, opens the log, notes the file's length and queues the operation;
 * finish() waits for the end, reads the lines written past that length and picks step names and
 * reports out of them. The saved settings, path and offset are single members, so one run must end
 * before the next begins, and linesLoggedDuring() must not be called between start() and finish().
 */
#include "SyncRunner.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "sync/SyncOperationQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace km::test::gcal
{

int SyncRun::linesContaining(const QString &text) const
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

bool SyncRunner::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return km::MainThreadWait::until(
        [&] {
            // This thread is the one waiting, so work queued for it is run before each check;
            // otherwise a condition that depends on such work would not come true.
            km::MainQueue::runPendingHops();
            return condition();
        },
        timeoutMs / 1000.0);
}

void SyncRunner::beginLog()
{
    m_topics = km::log::topicMask();
    m_levels = km::log::levelFilter();
    // The Sync topic is added to the topics already on, while the level filter is replaced;
    // endLog() puts both back.
    km::log::setTopicMask(m_topics | km::log::Sync);
    km::log::setLevelFilter(km::log::Error | km::log::Warning | km::log::Info);
    // One file for the whole run: a rolled file would hide the run's first lines.
    km::log::FileLoggingOptions options;
    options.maximumFileSize = qint64(1) << 30;
    EXPECT_TRUE(
        km::log::startFileLogging(m_folder, QStringLiteral("com.larvickworks.almander.tests"), options));
    m_path = km::log::currentLogFilePath();
    // The file may already hold lines of earlier runs, so reading starts from its present length.
    m_offset = QFileInfo(m_path).size();
}

QStringList SyncRunner::endLog()
{
    const QStringList lines = linesSoFar();
    km::log::stopFileLogging();
    km::log::setTopicMask(m_topics);
    km::log::setLevelFilter(m_levels);
    return lines;
}

QStringList SyncRunner::linesLoggedDuring(const std::function<void()> &fn)
{
    beginLog();
    fn();
    return endLog();
}

void SyncRunner::start(const std::shared_ptr<SyncOperation> &op)
{
    m_op = op;
    // The log is opened before the operation is queued, so that its first step line is caught.
    beginLog();
    ASSERT_TRUE(op);
    km::sync::syncOperationQueue().addOperation(op);
}

QStringList SyncRunner::linesSoFar() const
{
    km::log::flush();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(m_offset);
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

SyncRun SyncRunner::finish(int timeoutMs)
{
    SyncRun run;
    if (!m_op)
        return run;
    // A time-out is an expectation, not an assertion: the lines gathered so far are still
    // collected for the failure message.
    EXPECT_TRUE(waitUntil([this] { return m_op->isFinished(); }, timeoutMs)) << "the operation did not end";
    // The end's own hops (the delegate's main-queue work) run too.
    waitUntil([] { return km::sync::syncOperationQueue().operationCount() == 0; }, timeoutMs);
    km::MainQueue::runPendingHops();
    run.lines = endLog();
    run.results = m_op->syncResults();
    run.error = m_op->syncError();
    // "Starting final sync step 3 (iteration: 1): authenticate" gives "authenticate". Each
    // iteration logs its own line, so a repeated step appears once per pass.
    static const QRegularExpression step(
        QStringLiteral(R"(Starting (?:final )?sync step \d+ \(iteration: \d+\): (\w+))"));
    static const QRegularExpression report(
        QStringLiteral(R"(logSyncErrorWithTitle: (.*), text: (.*), presentationOptions: (\d+))"));
    for (const QString &line : std::as_const(run.lines)) {
        if (const QRegularExpressionMatch m = step.match(line); m.hasMatch())
            run.steps << m.captured(1);
        if (const QRegularExpressionMatch m = report.match(line); m.hasMatch())
            run.reports << QStringLiteral("%1 | %2 | %3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    m_op.reset();
    return run;
}

SyncRun SyncRunner::runAccount(KMSyncAccount *account, const QString &type)
{
    return run(SyncOperation::createSyncOperationWithAccountDelegateOperationType(account, {}, type));
}

} // namespace km::test::gcal
