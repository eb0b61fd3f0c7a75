// The program's start-up registers the Evernote session with the link (the stand-in main
// application's sign-in change reaches the session, which drops itself) and the Evernote
// operation with the engine's factory and as the fetcher of remote note bodies.
#include "peers/FakeMainApp.h"
#include "platform/ipc/WireNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace evernote_startup_test {

namespace {

// Reads the container's log files from the start on each call, so the caller gets the whole text
// so far and can poll with it. A missing Logs folder gives an empty string, and a file that cannot
// be opened is left out.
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

// Polls at 50 ms steps, 1200 times at most, which is about 60 seconds plus the time the condition
// takes. It stops early when the helper exits; the last check catches a condition that came true
// just before that.
template <class F> bool waitUntil(QProcess &helper, F condition)
{
    for (int i = 0; i < 1200 && helper.state() == QProcess::Running; ++i) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST(EvernoteStartup, TheMainApplicationsSignInChangeDropsTheSession)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(ALMANDER_HELPER_EXE))) << "build AlmanderHelper first";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir container;
    ASSERT_TRUE(container.isValid());
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container.path());
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), km::test::FakeMainApp::mainAppExecutable());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {});
    ASSERT_TRUE(helper.waitForStarted(60000));
    const QString name = km::ipc::helperServiceName();
    const bool serving = waitUntil(helper, [&] {
        // The bus name alone is not enough: the log line must be there too, since the slot check
        // at the end of the test reads it.
        return bus.interface()->isServiceRegistered(name).value()
            && loggedText(container.path()).contains(QStringLiteral("Interface slots left unregistered"));
    });

    QString said;
    // This block uses expectations and no assertions: a failed assertion would return at once and
    // pass over the SIGTERM below, which lets the helper end in an orderly way.
    if (serving) {
        km::test::FakeMainApp main;
        EXPECT_TRUE(main.start());
        const auto r = main.callHelper(km::ipc::helperInterface(),
                                       QString::fromLatin1(km::ipc::member::EvernoteAuthenticateStateChange));
        EXPECT_EQ(r.error, QString()) << r.message.toStdString();
        waitUntil(helper, [&] {
            said = loggedText(container.path());
            return said.contains(QStringLiteral("[KMEvernoteService clearSharedSession]"));
        });
    }
    if (helper.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
        helper.waitForFinished(60000);
    }
    ASSERT_TRUE(serving) << helper.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("[KMEvernoteService clearSharedSession]"))) << said.right(3000).toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("EvernoteAuthenticateStateChange: no Evernote handler")));
    // From a line such as "Interface slots left unregistered (2): A, B" the second group is "A,
    // B". It is split at ", " and compared name by name, so a slot whose name merely contains
    // another does not match.
    static const QRegularExpression slotLine(QStringLiteral("Interface slots left unregistered \\((\\d+)\\): ([^\\n]*)"));
    const QRegularExpressionMatch line = slotLine.match(said);
    ASSERT_TRUE(line.hasMatch());
    for (const char *slot : {"IRemoteNoteFetcher", "SyncOperationEvernote"})
        EXPECT_FALSE(line.captured(2).split(QStringLiteral(", ")).contains(QString::fromLatin1(slot)))
            << line.captured(0).toStdString();
}

} // namespace

} // namespace evernote_startup_test
