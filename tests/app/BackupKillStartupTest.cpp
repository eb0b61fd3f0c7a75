// Backups killed with SIGKILL while they write, then the program started on the same container:
// the staging folders the killed backups left beside the database are gone once it has started,
// and everything in the container is the user's alone (folders 0700, files 0600), the container
// made wider by an earlier version included.
#include "BuildConfig.h"
#include "link/NSBundleAlmanderHelper.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "platform/base/MainThreadWait.h"
#include "support/StoreTest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <sys/stat.h>

using namespace km::test;

namespace {

const char *kChildContainer = "KM_BACKUP_KILL_CHILD_CONTAINER";

bool inChild() { return qEnvironmentVariableIsSet(kChildContainer); }

QStringList stagingFolders(const QString &container)
{
    return QDir(container).entryList({QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden);
}

bool helperNameOwned()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(getAlmanderHelperBundleID()).value();
}

// Paths under root (root included) whose mode lets anyone but the owner in.
QStringList widerThanPrivate(const QString &root)
{
    QStringList wide;
    auto check = [&](const QString &path) {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 0077) != 0)
            wide << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return wide;
}



} // namespace

class BackupKillStartupTest : public StoreTest {};

TEST_F(BackupKillStartupTest, KilledBackupsLeaveNoStagingFolderAfterTheNextStartAndEveryFileIsPrivate)
{
    if (inChild()) {
        // The child backs up the parent's container, all data, one backup after the other.
        qputenv("ALMANDER_CONTAINER_DIR", qgetenv(kChildContainer));
        // As the program's start sets it.
        ::umask(077);
        runCacheResets();
        store();
        // One archive that completes, then backups slowed by a large document.
        km::Error error;
        ASSERT_FALSE(KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(false, false, true, &error)
                         .isNull())
            << error.toString().toStdString();
        QDir().mkpath(KMCalCalendarStore::applicationSupportDirectory());
        QFile big(QDir(KMCalCalendarStore::applicationSupportDirectory()).filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Incompressible, so that each archive takes a while to write.
        QByteArray bytes(8 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        big.write(bytes);
        big.close();
        std::printf("backing up\n");
        std::fflush(stdout);
        for (;;)
            KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(false, false, true);
    }
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString container = containerDir();
    int killedWhileStaging = 0;
    // Each round's first backup removes what the round before left; the program's start must
    // remove what the last kill left, so the rounds go on until a kill leaves one.
    for (int round = 0; round < 80 && (round < 50 || stagingFolders(container).isEmpty()); ++round) {
        SCOPED_TRACE(round);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildContainer), container);
        PeerProcess child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_filter=BackupKillStartupTest.*")}, env));
        ASSERT_TRUE(child.waitForOutput("backing up", 120000)) << child.errors().toStdString();
        // Killed while an archive is written: the database copy is staged by then.
        ASSERT_TRUE(km::MainThreadWait::until(
            [&] {
                for (const QString &f : stagingFolders(container))
                    if (QFileInfo::exists(QDir(container).filePath(f + QStringLiteral("/kmdb.almanderdata"))))
                        return true;
                return !child.running();
            },
            120))
            << child.errors().toStdString();
        ASSERT_TRUE(child.running()) << child.errors().toStdString();
        child.kill();
        if (!stagingFolders(container).isEmpty())
            ++killedWhileStaging;
    }
    ASSERT_GT(killedWhileStaging, 0);
    ASSERT_FALSE(stagingFolders(container).isEmpty());
    // An earlier version's container, open to everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(container).constData(), 0755), 0);

    PeerProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container);
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), FakeMainApp::mainAppExecutable());
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, env));
    ASSERT_TRUE(km::MainThreadWait::until([&] { return helperNameOwned() || !helper.running(); }, 120))
        << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
    EXPECT_TRUE(km::MainThreadWait::until([&] { return stagingFolders(container).isEmpty(); }, 60))
        << stagingFolders(container).join(u' ').toStdString();
    EXPECT_FALSE(QDir(container).entryList({QStringLiteral("kmdb*.zip")}, QDir::Files).isEmpty());
    EXPECT_EQ(helper.terminate(30000), 0) << helper.errors().toStdString();
    for (int i = 0; i < 200 && helperNameOwned(); ++i)
        QThread::msleep(50);

    EXPECT_FALSE(QDir(container + QStringLiteral("/Logs")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(widerThanPrivate(container).join(u'\n').toStdString(), "");
}
