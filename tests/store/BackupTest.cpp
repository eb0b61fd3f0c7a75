// Backup archives of a real database: what they hold, how many are kept, the copies in the cloud
// folder, the close and reopen around them, and restoring them (crafted archives included).
#include "SpineStoreTest.h"

#include "BuildConfig.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoggedLines.h"
#include "support/SpawnPeer.h"
#include "store/KMCalCalendarStoreBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <atomic>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

namespace spine {
namespace {

// The lambda runs during static initialisation, before any test body, so the registration happens
// once per process. The bool only gives that call a place to run; SetUp mentions it so that it
// counts as used.
const bool g_registered = [] {
    km::test::registerCacheReset("almanderDocumentsDirectory", &km::files::resetDocumentsDirectoryCache);
    return true;
}();

// Creates missing parent folders and replaces existing contents. The bytes are on disk for other
// readers once this returns, because the QFile closes at the end of the scope. The ASSERT leaves
// only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty expected
// bytes also fails when the file is missing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of any table whose "title" column holds the text.
int rowsTitled(const QString &database, const QString &title)
{
    sqlite3 *db = nullptr;
    // Opened read-only and without the create flag, so counting can neither make a missing
    // database nor alter the one under test. The failure result is -1, which no caller can mistake
    // for "no such rows". The handle is closed even then, since SQLite usually allocates one for a
    // failed open.
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    QStringList tables;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                           "WHERE m.type = 'table' AND p.name = 'title'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // The same statement variable is prepared again for each table below, so this one has to be
    // finalized first.
    sqlite3_finalize(st);
    int count = 0;
    for (const QString &t : tables) {
        // SQL parameters cannot stand for identifiers, so the table name is spliced in between
        // double quotes, while the title is bound as a value.
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\" WHERE title = ?").arg(t).toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        const QByteArray text = title.toUtf8();
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        // The counts of the tables are added up: a title stored once in each of two tables gives
        // 2.
        if (sqlite3_step(st) == SQLITE_ROW)
            count += sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

// Returns the first row of the integrity check, which is the single word "ok" for a sound
// database. A failed open or prepare leaves the result null, which differs from "ok", so the
// caller's comparison fails without a separate error path.
QString integrityOf(const QString &database)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Runs a program text through the system's Python. With -c, the extra arguments start at
// sys.argv[1]. A failed run reports the interpreter's error output but still returns what was
// printed; trimming drops the newline that print adds.
QString python(const QString &program, const QStringList &arguments)
{
    const km::test::PeerResult py =
        km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()), QStringList{QStringLiteral("-c"), program} + arguments);
    EXPECT_TRUE(py.finished && WIFEXITED(py.status) && WEXITSTATUS(py.status) == 0) << py.err.toStdString();
    return QString::fromUtf8(py.out).trimmed();
}

// Fixture for tests that share process-wide state: the time zone, the restore failure step and the
// cloud copy queue. SetUp and TearDown put these in order around each test, so that one test
// cannot leak into the next.
class BackupTest : public SpineStoreTest {
protected:
    void SetUp() override
    {
        (void)g_registered;
        SpineStoreTest::SetUp();
        // Archive names carry local date texts, so the zone is fixed before any name is made or
        // parsed.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        // The failure step is static and outlives a fixture object. With 0 the restores in these
        // tests run to their end; 1 to 3 make them fail.
        KMCalCalendarStore::setRestoreFailureStepForTesting(0);
    }
    void TearDown() override
    {
        // Needed here as well, because the restore failure test ends with step 3 still set.
        KMCalCalendarStore::setRestoreFailureStepForTesting(0);
        // An automatic backup may leave its cloud copy queued. The copy has to finish before the
        // base fixture takes down what it reads and writes.
        KMCalCalendarStore::iCloudBackupQueue().waitUntilAllOperationsAreFinished();
        // Released before the base TearDown, in the reverse of the order used in SetUp.
        pin.reset();
        SpineStoreTest::TearDown();
    }

    // Inserts one event per title and saves them together. A null result from saveChanges means
    // success. A failed save ends only this helper, so the test goes on and its later row counts
    // fail too.
    void saveItems(const QStringList &titles)
    {
        for (const QString &t : titles)
            insert(QStringLiteral("KMCalEvent"), t);
        ASSERT_TRUE(store()->saveChanges().isNull());
    }
    // Builds a path below the application support folder, the one whose documents an all-data
    // archive includes.
    QString documents(const QString &relative) const
    {
        return QDir(KMCalCalendarStore::applicationSupportDirectory()).filePath(relative);
    }
    // The flags are, in order: delete the original database, automatic backup, include the
    // documents. On failure the error text is reported and the null path is still returned, so the
    // test continues.
    QString archive(bool deleting, bool automatic, bool all)
    {
        km::Error error;
        const QString path =
            KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(deleting, automatic, all, &error);
        EXPECT_FALSE(path.isNull()) << error.toString().toStdString();
        return path;
    }
    // An archive that cannot be opened gives an empty list, so a comparison with the expected
    // names fails instead of crashing.
    static QStringList namesIn(const QString &archive)
    {
        QStringList names;
        if (const auto r = km::zip::Reader::open(archive))
            for (const auto &e : r->entries())
                names << e.name;
        return names;
    }
    // The archive's database entry, extracted to a file.
    QString extractedDatabase(const QString &archive)
    {
        const auto r = km::zip::Reader::open(archive);
        EXPECT_TRUE(r);
        // Each call writes to the same file, so a path returned earlier then names the newer
        // extraction. Finish with one archive's database before extracting the next.
        const QString out = containerPath(QStringLiteral("extracted.sqlite"));
        // Without this, an archive lacking a database entry would leave the previous extraction in
        // place and its rows would be counted. With the file gone, rowsTitled returns -1 instead.
        QFile::remove(out);
        for (const auto &e : r->entries())
            if (e.name == QLatin1String("kmdb.almanderdata"))
                writeFile(out, *r->data(e.index, 1 << 30));
        return out;
    }

    // Held by pointer so that TearDown can end the pinning before the base fixture's own teardown,
    // rather than at destruction.
    std::unique_ptr<km::test::TimeZonePin> pin;
};

// --- Archives ---

TEST_F(BackupTest, archiveHoldsASnapshotTheSettingsAndTheDocuments)
{
    saveItems({QStringLiteral("Lunch"), QStringLiteral("Tea")});
    // Set so that the key name can be looked for in the archived settings further down.
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, QStringLiteral("KMSetupAssistantHasRun"));
    writeFile(documents(QStringLiteral("Attachments/a.txt")), "attachment");
    writeFile(documents(QStringLiteral("Notes/n 1.rtf")), "note");
    // This file and the next three must stay out of the archive: an inbox file, an older automatic
    // backup, a file with the database's extension and a hidden file. The expected list below
    // names none of them.
    writeFile(documents(QStringLiteral("Inbox/x.txt")), "inbox");
    writeFile(documents(QStringLiteral("AutomaticBackups/kmdb20200101_000000.zip")), "old");
    writeFile(documents(QStringLiteral("copy.almanderdata")), "db");
    writeFile(documents(QStringLiteral(".hidden")), "hidden");

    const QString path = archive(false, false, true);
    const QString name = QFileInfo(path).fileName();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(KMCalCalendarStore::databaseDirectory()).absoluteFilePath());
    // The length of 23 is 4 for "kmdb", 15 for the date text (8 digits, an underscore, 6 digits)
    // and 4 for ".zip".
    EXPECT_TRUE(name.startsWith(QLatin1String("kmdb")) && name.endsWith(QLatin1String(".zip")) && name.size() == 23) << name.toStdString();
    // The name holds whole seconds and the archive takes time to write, so the parsed date is
    // compared with a tolerance of five seconds.
    EXPECT_LT(std::abs(KMCalCalendarStore::fileDateForBackupFileName(name) - km::Date::now().seconds()), 5.0);

    // Document entries sit below the support folder's own name, while the settings and the
    // database are at the root of the archive.
    const QString top = QFileInfo(KMCalCalendarStore::applicationSupportDirectory()).fileName();
    QStringList names = namesIn(path);
    // Both lists are sorted, so the test does not depend on the order in which entries were
    // written.
    names.sort();
    QStringList want = {top + QStringLiteral("/Attachments/a.txt"), top + QStringLiteral("/Notes/n 1.rtf"),
                        QStringLiteral("TavrosaSettings.almandersettings"), QStringLiteral("kmdb.almanderdata")};
    want.sort();
    EXPECT_EQ(names, want);
    // Python's zipfile reads it with every CRC good.
    EXPECT_EQ(python(QStringLiteral("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).testzip())"), {path}),
              QStringLiteral("None"));
    const QString db = extractedDatabase(path);
    EXPECT_EQ(integrityOf(db), QStringLiteral("ok"));
    EXPECT_EQ(rowsTitled(db, QStringLiteral("Lunch")), 1);
    EXPECT_EQ(rowsTitled(db, QStringLiteral("Tea")), 1);
    const auto settings = km::zip::Reader::open(path);
    for (const auto &e : settings->entries()) {
        if (e.name == QLatin1String("TavrosaSettings.almandersettings")) {
            EXPECT_TRUE(settings->data(e.index, 1 << 20)->contains("KMSetupAssistantHasRun"));
        }
    }

    // Without all data: the database and the settings only.
    names = namesIn(archive(false, false, false));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("TavrosaSettings.almandersettings"), QStringLiteral("kmdb.almanderdata")}));
    // A backup that does not delete the original has to leave the store usable.
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
}

// A second connection inserts rows without pause while the archive is made. A plain copy of the
// file could mix pages from before and after a commit; the integrity check is there to show such a
// mix.
TEST_F(BackupTest, archiveTakenWhileAnotherConnectionWritesIsConsistent)
{
    saveItems({QStringLiteral("Before")});
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(KMCalCalendarStore::coreDataStoreURL()).constData(), &db);
        // Lets the writer wait up to 5000 milliseconds for a lock instead of failing at once when
        // the backup or the store holds it.
        sqlite3_busy_timeout(db, 5000);
        // The extra table lives in the store's own database file, so its inserts change the very
        // file being archived.
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS side(x)", nullptr, nullptr, nullptr);
        while (!stop.load()) {
            if (sqlite3_exec(db, "INSERT INTO side VALUES (randomblob(2000))", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++written;
        }
        sqlite3_close(db);
    });
    // Starts the backup only after more than 20 successful inserts, so the writer is known to be
    // at work and not still opening its connection.
    km::MainThreadWait::until([&] { return written.load() > 20; }, 60);
    const QString path = archive(false, false, false);
    // Set only after the archive has returned, so the writes span the whole backup. The join must
    // be reached before the locals go away: the thread uses them by reference, and destroying a
    // joinable std::thread ends the process.
    stop = true;
    writer.join();
    const QString db = extractedDatabase(path);
    EXPECT_EQ(integrityOf(db), QStringLiteral("ok"));
    EXPECT_EQ(rowsTitled(db, QStringLiteral("Before")), 1);
}

TEST_F(BackupTest, secondBackupWhileOneRunsIsRefused)
{
    store();
    // Sets the flag by hand, which stands for a running backup without the need to time a real
    // one.
    KMCalCalendarStore::SetBackupInProgress(true);
    km::Error error;
    EXPECT_TRUE(KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(false, false, true, &error).isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("backup in progress"));
    KMCalCalendarStoreBackup service;
    // The service reports the other way round from the static method: here a null result means
    // success, there a null path means failure.
    EXPECT_FALSE(service.archiveDatabase(false, false, true).isNull());
    KMCalCalendarStore::SetBackupInProgress(false);
    // Neither refused call may leave an archive behind. Once the flag is cleared, the same service
    // call succeeds and exactly one archive exists.
    EXPECT_TRUE(KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(KMCalCalendarStore::databaseDirectory()).isEmpty());
    EXPECT_TRUE(service.archiveDatabase(false, false, true).isNull());
    EXPECT_EQ(KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(KMCalCalendarStore::databaseDirectory()).size(), 1);
}

TEST_F(BackupTest, deletingOriginalLeavesAnEmptyOpenDatabase)
{
    saveItems({QStringLiteral("Gone")});
    const QString path = archive(true, false, false);
    // The row has to be in the archive although the original is deleted, so the snapshot must come
    // before the deletion.
    EXPECT_EQ(rowsTitled(extractedDatabase(path), QStringLiteral("Gone")), 1);
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    // The expected value is 0, not the -1 of a file that cannot be opened: a readable database has
    // to stand in the old place.
    EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("Gone")), 0);
}

// Staging folders left beside the database: one whose lock no backup holds (killed mid-backup),
// one without a lock file older than a minute (an earlier version's), go with the next backup;
// one a running backup holds, a fresh one without lock file and a symbolic link stay, and nothing
// outside is followed. The archive and what stays are the user's alone.
TEST_F(BackupTest, stagingFoldersOfKilledBackupsGoWithTheNextBackup)
{
    saveItems({QStringLiteral("Kept")});
    const QDir dbDir(KMCalCalendarStore::databaseDirectory());
    // Builds a staging folder as an interrupted backup would leave it: a database copy of 4096
    // bytes and, if asked for, a lock file. The lock file is only created here; nothing holds its
    // lock yet.
    auto staging = [&](const QString &name, bool withLock) {
        const QString folder = dbDir.filePath(name);
        writeFile(QDir(folder).filePath(QStringLiteral("kmdb.almanderdata")), QByteArray(4096, 'd'));
        if (withLock)
            writeFile(QDir(folder).filePath(QStringLiteral(".lock")), "");
        return folder;
    };
    const QString killed = staging(QStringLiteral(".backup-Killed"), true);
    const QString old = staging(QStringLiteral(".backup-OldOne"), false);
    const QString fresh = staging(QStringLiteral(".backup-Fresh1"), false);
    const QString held = staging(QStringLiteral(".backup-InUse1"), true);
    struct timeval past[2];
    ::gettimeofday(&past[0], nullptr);
    // Moves the folder's times 120 seconds back, past the one-minute limit for folders without a
    // lock file. This has to follow the creation of its contents, because adding an entry renews a
    // folder's modification time.
    past[0].tv_sec -= 120;
    past[1] = past[0];
    ASSERT_EQ(::utimes(QFile::encodeName(old).constData(), past), 0);
    const QString outside = containerPath(QStringLiteral("outside"));
    // The folder behind the link has a free lock file of its own. If the clean-up followed the
    // link, this would look like a killed backup and mine.txt would be deleted.
    writeFile(QDir(outside).filePath(QStringLiteral(".lock")), "");
    writeFile(QDir(outside).filePath(QStringLiteral("mine.txt")), "mine");
    ASSERT_TRUE(QFile::link(outside, dbDir.filePath(QStringLiteral(".backup-Link01"))));
    // Another backup's lock, held as a running backup holds it.
    const int fd = ::open(QFile::encodeName(QDir(held).filePath(QStringLiteral(".lock"))).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file description, so a second open of the file conflicts with
    // it even within one process. That lets this test play the other backup itself. LOCK_NB makes
    // an unexpected holder fail the assertion instead of blocking.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const QString path = archive(false, false, false);
    ::close(fd);
    EXPECT_EQ(rowsTitled(extractedDatabase(path), QStringLiteral("Kept")), 1);
    // The names begin with a dot, so QDir lists them only with the Hidden filter.
    QStringList left = dbDir.entryList({QStringLiteral(".backup-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{".backup-Fresh1", ".backup-InUse1", ".backup-Link01"}));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("mine.txt"))));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The store's next opening removes the held one once its backup is gone.
    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::reopenPersistentStore();
    // Closing the descriptor above released the lock, so this folder now counts as abandoned.
    EXPECT_FALSE(QFileInfo::exists(held));
    // Still younger than a minute and without a lock file, so this sweep has to spare it as well.
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

// --- Retention ---

TEST_F(BackupTest, archiveDatesInNames)
{
    // The expected moment is built with the current calendar in the pinned zone, independently of
    // the name parser under test.
    const double jan31 = *currentCalendar().dateFromComponents([] {
        km::DateComponents c;
        c.year = 2024, c.month = 1, c.day = 31, c.hour = 8, c.minute = 15, c.second = 2;
        return c;
    }());
    // The folder and the "kmdb" prefix do not affect the result. A missing date, a seven-digit day
    // part (2024013) or a seven-digit time part (0815021) gives the distant future, so such a file
    // ranks as newest instead of oldest.
    const std::pair<const char *, double> cases[] = {
        {"kmdb20240131_081502.zip", jan31},
        {"/x/y/20240131_081502.zip", jan31},
        {"kmdb.zip", km::Date::kDistantFuture},
        {"kmdb2024013_081502.zip", km::Date::kDistantFuture},
        {"kmdb20240131_0815021.zip", km::Date::kDistantFuture},
    };
    for (const auto &[name, date] : cases)
        EXPECT_EQ(KMCalCalendarStore::fileDateForBackupFileName(QString::fromLatin1(name)), date) << name;
    // The opposite direction: 31 January 2024, 8:15:02 becomes 20240131_081502, each part padded
    // with zeros.
    EXPECT_EQ(KMCalCalendarStore::backupDateText(km::Date(jan31)), QStringLiteral("20240131_081502"));
}

TEST_F(BackupTest, eachFolderKeepsItsNewestSevenArchives)
{
    store();
    const QString folder = KMCalCalendarStore::automaticBackupDirectory();
    // Makes nine daily archives. The day is padded to two digits, so day 3 gives
    // kmdb20240103_120000.zip.
    for (int day = 1; day <= 9; ++day)
        writeFile(QDir(folder).filePath(QStringLiteral("kmdb202401%1_120000.zip").arg(day, 2, 10, QLatin1Char('0'))), "z");
    // Near misses that pruning must leave: no date, an upper-case extension, another file type and
    // another prefix. Two of them carry a 2023 date, older than the nine archives, so a looser
    // name match would delete them first.
    const QStringList others = {QStringLiteral("holiday.zip"), QStringLiteral("kmdb20230101_000000.ZIP"),
                                QStringLiteral("notes.txt"), QStringLiteral("photos20230101_000000.zip")};
    for (const QString &o : others)
        writeFile(QDir(folder).filePath(o), "user");
    KMCalCalendarStore::deleteOldBackupDatabaseFiles();
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    // Of the nine archives, those of 1 and 2 January go and seven remain. The four other files do
    // not count towards the seven.
    EXPECT_EQ(left, (QStringList{"holiday.zip", "kmdb20230101_000000.ZIP", "kmdb20240103_120000.zip", "kmdb20240104_120000.zip",
                                 "kmdb20240105_120000.zip", "kmdb20240106_120000.zip", "kmdb20240107_120000.zip",
                                 "kmdb20240108_120000.zip", "kmdb20240109_120000.zip", "notes.txt", "photos20230101_000000.zip"}));
    // The list runs from newest to oldest.
    const QStringList sorted = KMCalCalendarStore::sortedBackupDatabaseFilePathsInFolder(folder);
    EXPECT_EQ(QFileInfo(sorted.first()).fileName(), QStringLiteral("holiday.zip")); // no date: newest
    // Another program's zip with a date text sorts by it, but pruning leaves it alone.
    EXPECT_EQ(QFileInfo(sorted.last()).fileName(), QStringLiteral("photos20230101_000000.zip"));
}

TEST_F(BackupTest, cloudFolderCopiesAndCull)
{
    store();
    const QString cloud = containerPath(QStringLiteral("Nextcloud"));
    QDir().mkpath(cloud);
    // Without a cloud folder the copy is only logged.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("backup"), [&] {
        EXPECT_FALSE(KMCalCalendarStore::copyBackupToCloudFolder(archive(false, false, false), QStringLiteral("20240101_000000")));
    });
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("iCloud Document Storage is not enabled")));

    // The cloud folder is a stored setting, and the destination is read after setting it: a bundle
    // folder below it, then one folder for each computer name.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(cloud, KMCalCalendarStore::kBackupCloudFolderKey);
    const QString destination = KMCalCalendarStore::iCloudBackupDestination();
    EXPECT_EQ(destination, cloud + QStringLiteral("/" ALMANDER_HELPER_BUNDLE_ID "/AutomaticBackups_")
                               + KMCalCalendarStore::backupComputerName());
    // Stands for the folder of another computer that shares the same cloud folder.
    const QString other = cloud + QStringLiteral("/" ALMANDER_HELPER_BUNDLE_ID "/AutomaticBackups_other");
    // Taken once, so that the names made here and those expected further down agree even if the
    // clock moves on in between.
    const km::Date now = km::Date::now();
    // Cloud copies are named by the date text alone, without the "kmdb" prefix of the local
    // archives.
    auto copyName = [&](int daysAgo) {
        return KMCalCalendarStore::backupDateText(km::dateByAddingDays(now, -daysAgo)) + QStringLiteral(".zip");
    };
    // These ages straddle the limit: a copy 20 days old stays, those of 21 and 22 days go.
    for (int days : {20, 21, 22}) {
        writeFile(QDir(destination).filePath(copyName(days)), "copy");
        writeFile(QDir(other).filePath(copyName(days)), "copy");
    }
    // Very old names that the cull has to spare: a file that is not a zip, and two zips outside
    // the AutomaticBackups folders.
    writeFile(QDir(other).filePath(QStringLiteral("20000101_000000.txt")), "user");
    writeFile(cloud + QStringLiteral("/20000101_000000.zip"), "user");
    writeFile(cloud + QStringLiteral("/" ALMANDER_HELPER_BUNDLE_ID "/20000101_000000.zip"), "user");

    const QString path = archive(false, true, false); // prunes (and culls), then queues the copy
    // The copy is made on a queue, so the destination can be checked only once that queue is
    // empty.
    KMCalCalendarStore::iCloudBackupQueue().waitUntilAllOperationsAreFinished();
    // Drops the four letters of "kmdb": kmdb20240131_081502 would give 20240131_081502, the name
    // of the cloud copy.
    const QString dateText = QFileInfo(path).completeBaseName().mid(4);
    QStringList mine = QDir(destination).entryList(QDir::Files | QDir::Hidden);
    mine.sort();
    QStringList want = {copyName(20), dateText + QStringLiteral(".zip")};
    want.sort();
    // The new copy joins the 20-day-old one; the two older copies are gone. Hidden files are
    // listed too, so a leftover temporary file would show up.
    EXPECT_EQ(mine, want);
    EXPECT_EQ(readAll(QDir(destination).filePath(dateText + QStringLiteral(".zip"))), readAll(path));
    QStringList theirs = QDir(other).entryList(QDir::Files);
    theirs.sort();
    // The cull reaches the other computer's folder as well, but only its dated zips; the new copy
    // does not go there.
    EXPECT_EQ(theirs, (QStringList{QStringLiteral("20000101_000000.txt"), copyName(20)}));
    EXPECT_TRUE(QFileInfo::exists(cloud + QStringLiteral("/20000101_000000.zip")));
    EXPECT_TRUE(QFileInfo::exists(cloud + QStringLiteral("/" ALMANDER_HELPER_BUNDLE_ID "/20000101_000000.zip")));
}

// --- Close and reopen ---

TEST_F(BackupTest, closeAndReopenTellThisProcessAndTheMainApplication)
{
    store();
    std::atomic<bool> closedSeenOnCaller{false};
    std::atomic<bool> refreshedOnMain{false};
    std::thread::id caller;
    auto &center = km::NotificationCenter::defaultCenter();
    // Compares threads inside the handler, because the notification has to arrive on the thread
    // that asked for the close, here a worker.
    const auto t1 = center.observe(DatabaseWillCloseNotification, nullptr, [&](const km::Notification &) {
        closedSeenOnCaller = std::this_thread::get_id() == caller;
    });
    const auto t2 = center.observe(DatabaseRefreshedNotification, nullptr, [&](const km::Notification &) {
        refreshedOnMain = km::MainThreadWait::isMainThread();
    });
    // Starts as true, so the check below passes only if the worker really ran and saw the store
    // closed.
    std::atomic<bool> openSeenByOther{true};
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        // Stored before the close, since the handler compares against it while the close is under
        // way.
        caller = std::this_thread::get_id();
        KMCalCalendarStore::closePersistentStore();
        openSeenByOther = KMCalCalendarStore::persistentStoreIsOpen();
        closed = true;
    });
    // The close hops to the main thread: it keeps running hops until the close is over.
    EXPECT_TRUE(km::MainThreadWait::until([&] { return closed.load(); }, 30));
    // Joined before the results are read, and also when the wait above timed out, because the
    // thread refers to locals of this test.
    closer.join();
    EXPECT_TRUE(closedSeenOnCaller);
    EXPECT_FALSE(openSeenByOther);
    EXPECT_FALSE(KMCalCalendarStore::persistentStoreIsOpen());
    KMCalCalendarStore::reopenPersistentStore();
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    // The refreshed notification is waited for, not expected at once, since it may reach the main
    // thread only after the reopen has returned.
    EXPECT_TRUE(km::MainThreadWait::until([&] { return refreshedOnMain.load(); }, 60));
    // The main application is told the same two things in the same order, once each.
    EXPECT_EQ(remoteLink.messages(), (QStringList{QStringLiteral("willClose"), QStringLiteral("refreshed")}));
    // The handlers capture locals by reference, so they must be gone before this test returns.
    center.removeObserver(t1);
    center.removeObserver(t2);

    // The close at quit tells no one.
    KMCalCalendarStore::closePersistentStoreQuietly();
    // Still the two messages from before, so the quiet close added none.
    EXPECT_EQ(remoteLink.messages().size(), 2);
}

// --- Restore ---

class RestoreTest : public BackupTest {
protected:
    // A backup of two events and two documents, then changes after it.
    QString backupThenChange()
    {
        // "Kept" is in both the archive and the live database; "Later" is added only after the
        // archive is made. Their counts tell which of the two states is in place.
        saveItems({QStringLiteral("Kept")});
        writeFile(documents(QStringLiteral("Attachments/a.txt")), "original");
        writeFile(documents(QStringLiteral("Notes/n.txt")), "note");
        const QString path = archive(false, false, true);
        saveItems({QStringLiteral("Later")});
        // The two documents cover two cases: one that a restore must overwrite and one that it
        // must create again.
        writeFile(documents(QStringLiteral("Attachments/a.txt")), "changed");
        QFile::remove(documents(QStringLiteral("Notes/n.txt")));
        return path;
    }
    // Checks for exactly the state that backupThenChange leaves, so it makes sense only after that
    // call. It looks at the open store, the database rows, the changed document and the removed
    // one.
    void expectUnchanged()
    {
        EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
        EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("Later")), 1);
        EXPECT_EQ(readAll(documents(QStringLiteral("Attachments/a.txt"))), QByteArray("changed"));
        EXPECT_FALSE(QFileInfo::exists(documents(QStringLiteral("Notes/n.txt"))));
    }
    using R = KMCalCalendarStore::RestoreResult;
};

TEST_F(RestoreTest, fullBackupPutsTheDatabaseAndDocumentsBack)
{
    const QString path = backupThenChange();
    int handled = 0;
    EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(path, [&] { ++handled; }), R::Restored);
    // The handler has run exactly once by the time the call returns; the test does not wait for
    // it.
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("Kept")), 1);
    // A restore replaces the database and does not merge, so the row added after the backup is
    // gone.
    EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("Later")), 0);
    EXPECT_EQ(readAll(documents(QStringLiteral("Attachments/a.txt"))), QByteArray("original"));
    EXPECT_EQ(readAll(documents(QStringLiteral("Notes/n.txt"))), QByteArray("note"));
    // The state before the restore is kept as an archive of its own (in the same second as the
    // restored one, it replaced it: the restore had read it already).
    bool safetyArchive = false;
    for (const QString &a : KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(KMCalCalendarStore::databaseDirectory()))
        safetyArchive = safetyArchive || rowsTitled(extractedDatabase(a), QStringLiteral("Later")) == 1;
    EXPECT_TRUE(safetyArchive);
    // A finished restore must clear the flag, or later backups would be refused.
    EXPECT_FALSE(KMCalCalendarStore::BackupIsInProgress());
}

TEST_F(RestoreTest, aFailureAfterTheClosePutsTheOldFilesBack)
{
    const QString path = backupThenChange();
    // The same archive is tried with each failure step in turn. Each round begins with what the
    // previous rollback left, so an incomplete rollback shows up at once and again in later
    // rounds.
    for (int step : {1, 2, 3}) {
        KMCalCalendarStore::setRestoreFailureStepForTesting(step);
        EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(path, {}), R::Failed) << step;
        expectUnchanged();
    }
}

TEST_F(RestoreTest, craftedArchivesAreRefusedAndChangeNothing)
{
    const QString good = backupThenChange();
    const QString dir = containerPath(QStringLiteral("crafted"));
    QDir().mkpath(dir);
    // Most of these archives hold the genuine database, so only the added entry can cause the
    // refusal: a parent path, an absolute path, backslashes, a symbolic link, or 20000 extra
    // entries. The link's Unix file mode sits in the upper 16 bits of external_attr. Others lack
    // the database, hold zero bytes under its name, or are cut in half, which loses the directory
    // that a zip keeps at its end. Backslashes are doubled for C++ and again for Python.
    ASSERT_EQ(python(QStringLiteral(
                         "import sys, zipfile, stat\n"
                         "d, good = sys.argv[1], sys.argv[2]\n"
                         "db = zipfile.ZipFile(good).read('kmdb.almanderdata')\n"
                         "def make(name, entries):\n"
                         "    with zipfile.ZipFile(d + '/' + name, 'w') as z:\n"
                         "        z.writestr('kmdb.almanderdata', db)\n"
                         "        for e in entries:\n"
                         "            z.writestr(e, b'x')\n"
                         "make('up.zip', ['../x'])\n"
                         "make('abs.zip', ['/etc/x'])\n"
                         "make('back.zip', ['Documents\\\\..\\\\x'])\n"
                         "with zipfile.ZipFile(d + '/link.zip', 'w') as z:\n"
                         "    z.writestr('kmdb.almanderdata', db)\n"
                         "    i = zipfile.ZipInfo('x/evil')\n"
                         "    i.create_system = 3\n"
                         "    i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                         "    z.writestr(i, '/etc')\n"
                         "with zipfile.ZipFile(d + '/many.zip', 'w') as z:\n"
                         "    z.writestr('kmdb.almanderdata', db)\n"
                         "    for k in range(20000):\n"
                         "        z.writestr('f%d' % k, b'')\n"
                         "with zipfile.ZipFile(d + '/nodb.zip', 'w') as z:\n"
                         "    z.writestr('other.txt', b'x')\n"
                         "with zipfile.ZipFile(d + '/notdb.zip', 'w') as z:\n"
                         "    z.writestr('kmdb.almanderdata', b'\\0' * 100000)\n"
                         "b = open(good, 'rb').read()\n"
                         "open(d + '/truncated.zip', 'wb').write(b[:len(b) // 2])\n"
                         "print('ok')\n"),
                     {dir, good}),
              QStringLiteral("ok"));
    // Dangerous entries or too many of them give UnsafeArchive; contents that cannot be a backup
    // give NotAnArchive. The file missing.zip is never created and stands for a wrong path.
    const std::pair<const char *, R> cases[] = {
        {"up.zip", R::UnsafeArchive},   {"abs.zip", R::UnsafeArchive},      {"back.zip", R::UnsafeArchive},
        {"link.zip", R::UnsafeArchive}, {"many.zip", R::UnsafeArchive},     {"nodb.zip", R::NotAnArchive},
        {"notdb.zip", R::NotAnArchive}, {"truncated.zip", R::NotAnArchive}, {"missing.zip", R::NotFound},
    };
    // A marker in the settings. It must read the same after all the refusals, which shows that no
    // settings were imported.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("Ada"), QStringLiteral("KMOwnerName"));
    // A refused restore must not make a safety archive either, so the number of archives is
    // compared at the end.
    const int archivesBefore =
        int(KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(KMCalCalendarStore::databaseDirectory()).size());
    for (const auto &[name, want] : cases) {
        int handled = 0;
        EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(QDir(dir).filePath(QString::fromLatin1(name)),
                                                                       [&] { ++handled; }),
                  want)
            << name;
        // The completion handler belongs to a successful restore and must not run for a refusal.
        EXPECT_EQ(handled, 0) << name;
        expectUnchanged();
        // Looks for the "x" entry in the container folder, where an extraction that followed the
        // parent path could have put it.
        EXPECT_FALSE(QFileInfo::exists(containerPath(QStringLiteral("x"))));
    }
    // A sync running: refused before anything is read.
    syncAccounts.setSynching(true);
    // This is the genuine archive, so the refusal can come only from the running sync.
    EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(good, {}), R::Refused);
    syncAccounts.setSynching(false);
    expectUnchanged();
    EXPECT_EQ(KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("KMOwnerName")), QStringLiteral("Ada"));
    EXPECT_EQ(KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(KMCalCalendarStore::databaseDirectory()).size(),
              archivesBefore);
}

TEST_F(RestoreTest, settingsAloneAndPlainDatabaseFiles)
{
    store();
    const QString dir = containerPath(QStringLiteral("crafted"));
    QDir().mkpath(dir);
    const QString settingsFile = QDir(dir).filePath(QStringLiteral("s.almandersettings"));
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, QStringLiteral("KMDMenuShowHeatMap"));
    ASSERT_TRUE(KMDefaultKeys::exportSettingsFile(settingsFile));
    // The value was true when exported and is switched to false here, so reading true after the
    // restore proves that it came from the archive.
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, QStringLiteral("KMDMenuShowHeatMap"));
    const QString settingsOnly = QDir(dir).filePath(QStringLiteral("settings.zip"));
    // Builds an archive with the settings as its only entry. The contents come from a callback
    // that reads the exported file.
    ASSERT_TRUE(km::zip::writeArchive(settingsOnly, {{QStringLiteral("TavrosaSettings.almandersettings"), 1,
                                                      [&] { return readAll(settingsFile); }}}));
    saveItems({QStringLiteral("Now")});
    int handled = 0;
    EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(settingsOnly, [&] { ++handled; }), R::Restored);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMDMenuShowHeatMap")));
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    // With no database in the archive, the present one and its rows stay as they were.
    EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("Now")), 1);

    // A plain database file: restored like an archive holding it.
    const QString plain = extractedDatabase(archive(false, false, false));
    // Added after the copy was extracted, so it has to disappear when that copy is restored, while
    // "Now" has to remain.
    saveItems({QStringLiteral("After")});
    EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(plain, {}), R::Restored);
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("Now")), 1);
    EXPECT_EQ(rowsTitled(KMCalCalendarStore::coreDataStoreURL(), QStringLiteral("After")), 0);
    // The database's own path: nothing to copy.
    EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(KMCalCalendarStore::coreDataStoreURL(), {}), R::Restored);
}

} // namespace
} // namespace spine
