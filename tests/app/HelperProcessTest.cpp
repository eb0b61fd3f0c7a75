#include "BuildConfig.h"

#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QProcess *startHelper(const QStringList &args)
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(ALMANDER_HELPER_EXE), args);
    return p;
}

} // namespace

TEST(HelperProcess, VersionAndHelpAnswerAndExit)
{
    struct Case { const char *arg; const char *expect; };
    const Case cases[] = {{"--version", "AlmanderHelper " ALMANDER_VERSION}, {"--help", "Usage: AlmanderHelper"}};
    for (const auto &c : cases) {
        std::unique_ptr<QProcess> p(startHelper({QString::fromLatin1(c.arg)}));
        ASSERT_TRUE(p->waitForFinished(30000)) << c.arg;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_TRUE(p->readAllStandardOutput().contains(c.expect)) << c.arg;
    }
}

// The help promises only what the program does today.
TEST(HelperProcess, HelpNamesOnlyTheOptions)
{
    std::unique_ptr<QProcess> p(startHelper({QStringLiteral("--help")}));
    ASSERT_TRUE(p->waitForFinished(30000));
    const QString help = QString::fromUtf8(p->readAllStandardOutput());
    for (const char *option : {"--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    for (const char *promise : {"data", "container", "ALMANDER_CONTAINER_DIR"})
        EXPECT_FALSE(help.contains(QLatin1String(promise), Qt::CaseInsensitive)) << promise;
}

TEST(HelperProcess, UnknownArgumentsPrintAnErrorAndTheUsageAndExitWith2)
{
    const QStringList cases[] = {{QStringLiteral("--frobnicate")}, {QStringLiteral("-x")}, {QStringLiteral("stray")},
                                 {QStringLiteral("--bogus"), QStringLiteral("--version")}};
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        std::unique_ptr<QProcess> p(startHelper(args));
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 2);
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_TRUE(err.contains(args.first())) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("Usage: AlmanderHelper"))) << err.toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().isEmpty());
    }
}

TEST(HelperProcess, EndsCleanlyOnTermAndInt)
{
    for (int sig : {SIGTERM, SIGINT}) {
        std::unique_ptr<QProcess> p(startHelper({}));
        ASSERT_TRUE(p->waitForStarted(30000));
        // Give the event loop time to come up; the signal must end it either way.
        QThread::msleep(500);
        ::kill(static_cast<pid_t>(p->processId()), sig);
        ASSERT_TRUE(p->waitForFinished(30000)) << sig;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p->exitCode(), 0) << sig;
    }
}
