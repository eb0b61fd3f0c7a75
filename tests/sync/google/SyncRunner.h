// Runs a sync operation to its end on the one sync queue and collects what it did from its log:
// the steps in order (one entry per pass), the reports (title, text, presentation), and every
// line, so tests read a run as a table.
#pragma once

#include "sync/SyncOperation.h"

#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace km::test::gcal
{

struct SyncRun {
    QVariantMap results;
    km::Error error;     // the operation's sync error (also one kept from the user)
    QStringList steps;   // "name" for every pass, in order
    QStringList reports; // "title | text | options" of every report
    QStringList lines;   // the log lines of the run
    int linesContaining(const QString &text) const;
    int passesOf(const QString &step) const { return int(steps.count(step)); }
    // The steps and reports, for a failure message.
    std::string summary() const
    {
        return (QStringLiteral("steps: ") + steps.join(QStringLiteral(", ")) +
                QStringLiteral("\nreports:\n") + reports.join(QLatin1Char('\n')))
            .toStdString();
    }
};

class SyncRunner
{
public:
    // Log files go to folder.
    explicit SyncRunner(QString logFolder) : m_folder(std::move(logFolder)) {}

    // Queues op and starts collecting; finish() waits for the end. Between the two a test may
    // wait for a moment of the run (waitUntil) and act (advance a test clock, release a request).
    void start(const std::shared_ptr<SyncOperation> &op);
    SyncRun finish(int timeoutMs = 60000);
    SyncRun run(const std::shared_ptr<SyncOperation> &op)
    {
        start(op);
        return finish();
    }
    // The operation of the account's class for the type, run.
    SyncRun runAccount(KMSyncAccount *account, const QString &type);

    // Waits (running main-queue hops) until the condition holds; false on time-out.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000);
    // The lines logged so far in this run (flushed first).
    QStringList linesSoFar() const;
    // The lines (errors, warnings and information, Sync topic on) logged while fn runs.
    QStringList linesLoggedDuring(const std::function<void()> &fn);

private:
    void beginLog();
    QStringList endLog();

    QString m_folder;
    std::shared_ptr<SyncOperation> m_op;
    QString m_path;
    qint64 m_offset = 0;
    int m_topics = 0;
    int m_levels = 0;
};

} // namespace km::test::gcal
