// The settings file's writer lock dies with its holder: a lock file left empty by a killed writer,
// or a writer killed while it holds the lock, never holds up or drops a later write.
#include "settings/SuiteFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using km::settings::SuiteFile;

namespace {

TEST(SuiteLockTest, LockFilesOfKilledWritersNeverHoldUpALaterWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/suite.plist");
    SuiteFile suite(path);

    // What a writer killed between creating the lock file and writing into it leaves.
    QFile empty(path + QStringLiteral(".lock"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    km::Error error;
    ASSERT_TRUE(suite.update([](QVariantMap &m) { m.insert(QStringLiteral("first"), 1); }, &error)) << error.toString().toStdString();

    // Writers killed at any moment of their writes, 200 times: each next write goes through and
    // nothing written before is lost.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SuiteFile writer(path);
            for (int n = 0;; ++n)
                writer.update([n](QVariantMap &m) { m.insert(QStringLiteral("child"), n); });
        }
        QThread::usleep(QRandomGenerator::global()->bounded(3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        km::Error e;
        QVariantMap written;
        ASSERT_TRUE(suite.update([round](QVariantMap &m) { m.insert(QStringLiteral("round"), round); }, &e, &written))
            << e.toString().toStdString();
        ASSERT_EQ(suite.read().value(QStringLiteral("round")).toInt(), round);
        ASSERT_EQ(suite.read().value(QStringLiteral("first")).toInt(), 1);
    }
}

} // namespace
