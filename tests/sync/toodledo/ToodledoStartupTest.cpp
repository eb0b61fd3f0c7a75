// The program's start-up registers the Toodledo operation with the engine's factory: the helper's
// report of the slots it left unregistered does not name it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Starts the real helper program in a temporary container, waits for its log to list the interface
// slots left unregistered, and checks that the Toodledo operation is not among them. loggedText()
// joins the files in the container's Logs directory and is called again on each pass of the wait;
// a directory that does not exist yet gives an empty text.
QString loggedText(const QString &container)
{
    QString out;
    const QDir logs(QDir(container).filePath(QStringLiteral("Logs")));
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            out += QString::fromUtf8(log.readAll());
    }
    return out;
}

TEST(ToodledoStartup, TheHelperRegistersTheToodledoOperation)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ALMANDER_HELPER_EXE))) << "build AlmanderHelper first";
    QTemporaryDir container;
    ASSERT_TRUE(container.isValid());
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the helper run without a display; the container variable below points it at the
    // directory whose logs are read.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container.path());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {});
    ASSERT_TRUE(helper.waitForStarted(60000));
    // The first group is the number of slots, the second the comma-separated names up to the end
    // of the line.
    static const QRegularExpression slotLine(QStringLiteral("Interface slots left unregistered \\((\\d+)\\): ([^\\n]*)"));
    QRegularExpressionMatch line;
    // 1200 passes of 50 ms allow about a minute, and the wait ends early if the helper exits.
    for (int i = 0; i < 1200 && helper.state() == QProcess::Running; ++i) {
        line = slotLine.match(loggedText(container.path()));
        if (line.hasMatch())
            break;
        QThread::msleep(50);
    }
    // The helper is stopped before the fatal check below, which would otherwise leave the test
    // with the process still running.
    if (helper.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
        helper.waitForFinished(60000);
    }
    // Without a match the captured list would be empty and the last check would pass for the wrong
    // reason.
    ASSERT_TRUE(line.hasMatch()) << helper.readAllStandardError().toStdString();
    // Splitting compares whole names, so a longer name that merely contains this one does not
    // count.
    EXPECT_FALSE(line.captured(2).split(QStringLiteral(", ")).contains(QStringLiteral("SyncOperationToodledo")))
        << line.captured(0).toStdString();
}

} // namespace
