#include "BuildConfig.h"
#include "link/NSBundleAlmanderHelper.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "platform/ipc/WireNames.h"
#include "settings/SuiteFile.h"
#include "support/SpawnPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Every helper gets a container of its own; tests that need one pass it.
QTemporaryDir &scratchContainer()
{
    static QTemporaryDir dir;
    return dir;
}

// Started with posix_spawn (peers/PeerProcess.h); nullptr when it could not start.
std::unique_ptr<km::test::PeerProcess> startHelper(const QStringList &args, const QString &container = scratchContainer().path(),
                                                   const QProcessEnvironment &extra = {})
{
    auto p = std::make_unique<km::test::PeerProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &k : extra.keys())
        env.insert(k, extra.value(k));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container);
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), km::test::FakeMainApp::mainAppExecutable());
    return p->start(QStringLiteral(ALMANDER_HELPER_EXE), args, env) ? std::move(p) : nullptr;
}

bool helperNameOwned()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(getAlmanderHelperBundleID()).value();
}

// Starts a helper on container and waits until it owns its bus name.
std::unique_ptr<km::test::PeerProcess> startServingHelper(const QString &container)
{
    std::unique_ptr<km::test::PeerProcess> p = startHelper({}, container);
    if (!p)
        return nullptr;
    for (int i = 0; i < 600 && !helperNameOwned(); ++i) {
        if (!p->running())
            return nullptr;
        QThread::msleep(50);
    }
    return helperNameOwned() ? std::move(p) : nullptr;
}

void stopHelper(km::test::PeerProcess &p)
{
    p.terminate(30000);
    for (int i = 0; i < 200 && helperNameOwned(); ++i)
        QThread::msleep(50);
}

QString integrityCheck(const QString &database)
{
    const km::test::PeerResult py = km::test::spawnPeer(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('PRAGMA integrity_check').fetchone()[0])"),
         database},
        QProcessEnvironment::systemEnvironment(), 30000);
    return QString::fromUtf8(py.out).trimmed();
}

// What a failed run leaves to read: the helper's error output and the end of its log.
std::string diagnostics(const km::test::PeerProcess &p, const QString &container)
{
    QString text = QString::fromUtf8(p.errors());
    const QDir logs(container + QStringLiteral("/Logs"));
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n--- ") + name + QStringLiteral(" ---\n")
                + QString::fromUtf8(log.readAll().right(4000));
    }
    return text.toStdString();
}

} // namespace

TEST(HelperProcess, VersionAndHelpAnswerAndExit)
{
    struct Case { const char *arg; const char *expect; };
    const Case cases[] = {{"--version", "AlmanderHelper " ALMANDER_VERSION}, {"--help", "Usage: AlmanderHelper"}};
    for (const auto &c : cases) {
        std::unique_ptr<km::test::PeerProcess> p = startHelper({QString::fromLatin1(c.arg)});
        ASSERT_TRUE(p && p->waitForExit(60000)) << c.arg;
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_TRUE(p->output().contains(c.expect)) << c.arg;
    }
}

// The help promises only what the program does today.
TEST(HelperProcess, HelpNamesOnlyTheOptions)
{
    std::unique_ptr<km::test::PeerProcess> p = startHelper({QStringLiteral("--help")});
    ASSERT_TRUE(p && p->waitForExit(60000));
    const QString help = QString::fromUtf8(p->output());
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
        std::unique_ptr<km::test::PeerProcess> p = startHelper(args);
        ASSERT_TRUE(p && p->waitForExit(60000));
        EXPECT_EQ(p->exitCode(), 2);
        const QString err = QString::fromUtf8(p->errors());
        EXPECT_TRUE(err.contains(args.first())) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("Usage: AlmanderHelper"))) << err.toStdString();
        EXPECT_TRUE(p->output().isEmpty());
    }
}

TEST(HelperProcess, EndsCleanlyOnTermAndInt)
{
    for (int sig : {SIGTERM, SIGINT}) {
        QTemporaryDir container;
        std::unique_ptr<km::test::PeerProcess> p = startHelper({}, container.path());
        ASSERT_TRUE(p);
        // The log file comes after the signal handlers: from then on the signal must end the program
        // cleanly, start-up still running or not (a slow start under a sanitizer takes seconds).
        const QDir logs(container.path() + QStringLiteral("/Logs"));
        for (int i = 0; i < 600 && logs.entryList(QDir::Files).isEmpty(); ++i)
            QThread::msleep(50);
        ASSERT_FALSE(logs.entryList(QDir::Files).isEmpty());
        ::kill(p->pid(), sig);
        ASSERT_TRUE(p->waitForExit(60000)) << sig;
        EXPECT_EQ(p->exitCode(), 0)
            << sig << ' ' << p->exitCode() << '\n' << diagnostics(*p, container.path());
    }
}

TEST(HelperProcess, CreatesDatabaseAndLogInAnEmptyContainerAndServesTheMainApplication)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir container;
    ASSERT_TRUE(container.isValid());
    std::unique_ptr<km::test::PeerProcess> helper = startServingHelper(container.path());
    ASSERT_TRUE(helper) << "the helper never took its bus name";

    EXPECT_TRUE(QFile::exists(QDir(container.path()).filePath(QStringLiteral("kmdb.almanderdata"))));
    const QStringList logs = QDir(QDir(container.path()).filePath(QStringLiteral("Logs"))).entryList(QDir::Files);
    static const QRegularExpression name(QStringLiteral("^%1 \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}\\.log$")
                                             .arg(QRegularExpression::escape(QStringLiteral(ALMANDER_HELPER_BUNDLE_ID))));
    ASSERT_EQ(logs.size(), 1) << logs.join(',').toStdString();
    EXPECT_TRUE(name.match(logs.first()).hasMatch()) << logs.first().toStdString();
    EXPECT_EQ(QFile::permissions(QDir(container.path()).filePath(QStringLiteral("Logs"))) & 0x0077, 0);

    {
        km::test::FakeMainApp main;
        ASSERT_TRUE(main.start());
        const auto r = main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(km::ipc::member::GetVersionInfo));
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
        ASSERT_EQ(r.results.size(), 1);
        EXPECT_EQ(r.results.first().toString(), QStringLiteral("5.0 (50420)"));
    }

    // A second helper, on the same container or another one, asks the running one to show its
    // Today window and leaves at once with status 0, touching no container.
    QTemporaryDir other;
    for (const QString &c : {container.path(), other.path()}) {
        std::unique_ptr<km::test::PeerProcess> second = startHelper({}, c);
        ASSERT_TRUE(second && second->waitForExit(60000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(second->errors().contains("another AlmanderHelper"));
    }
    EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath(QStringLiteral("kmdb.almanderdata"))));

    stopHelper(*helper);
    EXPECT_EQ(helper->exitCode(), 0);
    EXPECT_EQ(integrityCheck(QDir(container.path()).filePath(QStringLiteral("kmdb.almanderdata"))), QStringLiteral("ok"));
}

TEST(HelperProcess, WithoutASessionBusItRunsWithoutTheLink)
{
    QTemporaryDir container;
    QProcessEnvironment noBus;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + container.filePath(QStringLiteral("no-bus")));
    std::unique_ptr<km::test::PeerProcess> p = startHelper({}, container.path(), noBus);
    ASSERT_TRUE(p);
    const QString database = QDir(container.path()).filePath(QStringLiteral("kmdb.almanderdata"));
    for (int i = 0; i < 600 && !QFile::exists(database) && p->running(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(p->running()) << p->errors().toStdString();
    ::kill(p->pid(), SIGTERM);
    ASSERT_TRUE(p->waitForExit(60000));
    const std::string said = diagnostics(*p, container.path());
    EXPECT_EQ(p->exitCode(), 0) << said;
    EXPECT_NE(said.find("no session bus"), std::string::npos) << said;
    EXPECT_EQ(integrityCheck(database), QStringLiteral("ok"));
}

// Started on a container whose shared settings name the owner's card, with the user's vCard folder
// in place: the start-up finds the card, and one line names the interface slots left unregistered.
TEST(HelperProcess, StartsWithTheUsersVCardsAndNamesTheSlotsItLeavesUnregistered)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir container, data;
    ASSERT_TRUE(container.isValid() && data.isValid());
    const QString book = data.filePath(QStringLiteral("contacts/personal"));
    ASSERT_TRUE(QDir().mkpath(book));
    {
        QFile card(book + QStringLiteral("/owner.vcf"));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:owner-1\r\nFN:Ann Owner\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n");
    }
    {
        // The owner's card as the main application records it in the shared settings.
        const QByteArray saved = qgetenv("ALMANDER_CONTAINER_DIR");
        qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(container.path()));
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        qputenv("ALMANDER_CONTAINER_DIR", saved);
        ASSERT_TRUE(suite.update([](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMOwnerContactIdentifier"), QStringLiteral("owner-1"));
        }));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    std::unique_ptr<km::test::PeerProcess> helper = startHelper({}, container.path(), env);
    ASSERT_TRUE(helper);
    for (int i = 0; i < 600 && !helperNameOwned() && helper->running(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(helperNameOwned()) << diagnostics(*helper, container.path());
    stopHelper(*helper);
    const QString said = QString::fromStdString(diagnostics(*helper, container.path()));
    EXPECT_EQ(helper->exitCode(), 0) << said.toStdString();
    static const QRegularExpression slotLine(QStringLiteral("Interface slots left unregistered \\((\\d+)\\): ([^\\n]*)"));
    QString logged;
    const QDir logs(container.filePath(QStringLiteral("Logs")));
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            logged += QString::fromUtf8(log.readAll());
    }
    const QRegularExpressionMatch line = slotLine.match(logged);
    ASSERT_TRUE(line.hasMatch()) << said.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("the owner card is found"))) << logged.toStdString();
    const QStringList named = line.captured(2).split(QStringLiteral(", "));
    EXPECT_EQ(QString::number(named.size()), line.captured(1));
    EXPECT_FALSE(named.contains(QStringLiteral("IContactCards")));
    EXPECT_FALSE(named.contains(QStringLiteral("IRecurrenceExpander")));
    EXPECT_FALSE(named.contains(QStringLiteral("IDatabaseUpgrader")));
    EXPECT_FALSE(named.contains(QStringLiteral("INoteHTMLReader")));
    EXPECT_FALSE(named.contains(QStringLiteral("IEditorNotesHTMLConverter")));
    // The item menus' project and context submenus.
    EXPECT_FALSE(named.contains(QStringLiteral("IGroupMenus")));
    EXPECT_FALSE(named.contains(QStringLiteral("INoteFileExporter")));
    EXPECT_FALSE(named.contains(QStringLiteral("INoteEditorService")));
    // The alarm controller keeps the records' scheduled notifications and serves the application.
    EXPECT_FALSE(named.contains(QStringLiteral("IAlarmRecords")));
    EXPECT_FALSE(named.contains(QStringLiteral("IAlarmService")));
    // The weather controller behind the Today list and the status item.
    for (const char *slot : {"IFocusWeather", "IFocusWeatherReports", "IWeatherService"})
        EXPECT_FALSE(named.contains(QLatin1String(slot))) << slot;
    // The item editors' position source for the location search.
    EXPECT_FALSE(named.contains(QStringLiteral("PositionSource")));
    // The calendar filter's account rows sync their account; subscribed Google calendars refresh.
    EXPECT_FALSE(named.contains(QStringLiteral("CalendarFilterAccountSyncer")));
    EXPECT_FALSE(named.contains(QStringLiteral("CalendarFilterGoogleRefresher")));
    // Google Tasks accounts have their sync operation.
    EXPECT_FALSE(named.contains(QStringLiteral("SyncOperationGoogleTasks")));
    // Voice notes' recording, playback and waveforms.
    EXPECT_FALSE(named.contains(QStringLiteral("AudioKit")));
    // Meeting mail of the event menus and the export's calendar text.
    EXPECT_FALSE(named.contains(QStringLiteral("IMeetingRequests")));
    EXPECT_FALSE(named.contains(QStringLiteral("IMeetingRequester")));
    // The system-wide shortcuts' registry of the preferences area.
    EXPECT_FALSE(named.contains(QStringLiteral("IGlobalShortcutRegistry")));
    // Location texts split into place, description and position; travel zones of new events.
    EXPECT_FALSE(named.contains(QStringLiteral("ILocationProperties")));
    EXPECT_FALSE(named.contains(QStringLiteral("ITravelAssist")));
    // The account types' calendar lists, sign-in items and sessions.
    EXPECT_FALSE(named.contains(QStringLiteral("ServiceHooks")));
    // The application sync controller serves the store, the status menu and the first-sync answer.
    EXPECT_FALSE(named.contains(QStringLiteral("ISyncAccountServices")));
    EXPECT_FALSE(named.contains(QStringLiteral("ISyncService")));
}

TEST(HelperProcess, FiftyQuitsWithAReminderFetchInFlightEachEndPromptly)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir container;
    ASSERT_TRUE(container.isValid());
    // A to-do folder large enough that the reminder cache update at start is still fetching when
    // the quit comes.
    const QString tasks = container.filePath(QStringLiteral("cals/tasks"));
    ASSERT_TRUE(QDir().mkpath(tasks));
    for (int i = 0; i < 400; ++i) {
        QFile f(tasks + QStringLiteral("/t%1.ics").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:t%1\r\n"
                               "DTSTAMP:20270101T000000Z\r\nSUMMARY:Task %1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                    .arg(i)
                    .toUtf8());
    }
    {
        const QByteArray saved = qgetenv("ALMANDER_CONTAINER_DIR");
        qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(container.path()));
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        qputenv("ALMANDER_CONTAINER_DIR", saved);
        const QString root = container.filePath(QStringLiteral("cals"));
        ASSERT_TRUE(suite.update([&root](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMSystemCalendarFolders"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), root}, {QStringLiteral("kind"), 0},
                                                   {QStringLiteral("title"), QStringLiteral("Local")}}});
        }));
    }
    qint64 slowest = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<km::test::PeerProcess> helper = startServingHelper(container.path());
        ASSERT_TRUE(helper) << "the helper never took its bus name";
        QElapsedTimer quit;
        quit.start();
        ::kill(helper->pid(), SIGTERM);
        // A hang guard, not a measure: a quit that waits for a store it reopened never ends.
        const bool ended = helper->waitForExit(60000);
        slowest = std::max(slowest, quit.elapsed());
        ASSERT_TRUE(ended) << diagnostics(*helper, container.path());
        ASSERT_EQ(helper->exitCode(), 0) << diagnostics(*helper, container.path());
        for (int i = 0; i < 200 && helperNameOwned(); ++i)
            QThread::msleep(50);
    }
    RecordProperty("slowestQuitMs", int(slowest));
    EXPECT_EQ(integrityCheck(QDir(container.path()).filePath(QStringLiteral("kmdb.almanderdata"))), QStringLiteral("ok"));
}

// A quit while the start's background work runs (the folders read or reconciled, the store's
// fetches, the system-calendar alarms rebuilt, the cache filled) ends with status 0 and, in a
// sanitizer build, no report: nothing runs on after the process's statics went.
TEST(HelperProcess, QuitWhileTheStartsWorkRunsEndsCleanly)
{
    QTemporaryDir container, data;
    ASSERT_TRUE(container.isValid() && data.isValid());
    // Today's events with alarms in the coming hours, a weekly series and events all around.
    const QString events = data.filePath(QStringLiteral("calendars/home"));
    ASSERT_TRUE(QDir().mkpath(events));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 300; ++i) {
        const QDateTime start = now.addSecs(qint64(i - 150) * 3 * 3600);
        const QString stamp = start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        const QString end = start.addSecs(1800).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        QFile f(events + QStringLiteral("/e%1.ics").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:e%1\r\n"
                               "DTSTAMP:20270101T000000Z\r\nDTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Event %1\r\n%4"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Event %1\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n"
                               "END:VEVENT\r\nEND:VCALENDAR\r\n")
                    .arg(i)
                    .arg(stamp, end, i % 10 == 0 ? QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=20\r\n") : QString())
                    .toUtf8());
    }
    {
        const QByteArray saved = qgetenv("ALMANDER_CONTAINER_DIR");
        qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(container.path()));
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        qputenv("ALMANDER_CONTAINER_DIR", saved);
        ASSERT_TRUE(suite.update([](QVariantMap &stored) { stored.insert(QStringLiteral("KMEventKitUseKMAlarms"), true); }));
    }
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // The Today window opens at start and each showing of its day is printed; it never ends the
    // program (more events than the day has).
    extra.insert(QStringLiteral("ALMANDER_EXIT_WHEN_TODAY_SHOWS"), QStringLiteral("1000000"));
    // The first start reads the folders, the next ones start from their index and reconcile.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<km::test::PeerProcess> helper = startHelper({}, container.path(), extra);
        ASSERT_TRUE(helper);
        ASSERT_TRUE(helper->waitForOutput("today shown", 120000))
            << helper->output().toStdString() << diagnostics(*helper, container.path());
        ::kill(helper->pid(), SIGTERM);
        ASSERT_TRUE(helper->waitForExit(60000));
        const std::string why = diagnostics(*helper, container.path());
        // -1: it died of a signal.
        EXPECT_EQ(helper->exitCode(), 0) << why;
        EXPECT_EQ(why.find("Sanitizer"), std::string::npos) << why;
        EXPECT_EQ(why.find("runtime error"), std::string::npos) << why;
        for (int i = 0; i < 200 && helperNameOwned(); ++i)
            QThread::msleep(50);
    }
    EXPECT_EQ(integrityCheck(QDir(container.path()).filePath(QStringLiteral("kmdb.almanderdata"))), QStringLiteral("ok"));
}
