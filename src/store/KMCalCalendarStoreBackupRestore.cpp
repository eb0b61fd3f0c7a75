// KMCalCalendarStore: backup archives of the database and their restore.
//
// An archive holds a consistent copy of the database (never the live files, which the main
// application may be writing), the settings as a settings file (which leaves secrets out) and,
// for a full backup, the files of the documents folder.
#include "store/KMCalCalendarStore.h"

#include "foundation/FileManagerExpanded.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/CallStack.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Coordinator.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/DatabaseFiles.h"
#include "store/IDatabaseUpgrader.h"
#include "store/ISyncAccountServices.h"
#include "store/ServiceSlot.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kErrorDomain = QStringLiteral("KMBackupErrorDomain");
enum BackupError { BackupInProgressError = 1, ArchiveWriteError = 3, RestoreError = 4 };
constexpr int kArchiveLevel = 1; // deflate level: fast; a little larger than the best

km::Error backupError(int code, const QString &text)
{
    return km::Error::make(kErrorDomain, code, text);
}

std::mutex &backupFlagMutex()
{
    static std::mutex m;
    return m;
}

// Takes the backup-in-progress flag; false when another backup or restore holds it.
bool beginBackup()
{
    std::lock_guard lock(backupFlagMutex());
    if (KMCalCalendarStore::BackupIsInProgress())
        return false;
    KMCalCalendarStore::SetBackupInProgress(true);
    return true;
}

void endBackup()
{
    std::lock_guard lock(backupFlagMutex());
    KMCalCalendarStore::SetBackupInProgress(false);
}

// A backup's staging folder is claimed by a lock on its ".lock" file for as long as the backup runs;
// the lock goes with the process, so a folder whose lock can be taken was left by a killed backup
// (of this program or of another one opening the same database).
const QString kStagingPattern = QStringLiteral(".backup-XXXXXX");
const QString kStagingLockName = QStringLiteral(".lock");
// A staging folder without its lock file is taken as abandoned once it is this old (a backup
// creates the lock file right after the folder).
constexpr qint64 kUnlockedStagingAgeSeconds = 60;

class StagingClaim {
public:
    // The lock file is locked under another name, then renamed: whoever opens ".lock" finds it
    // locked already.
    explicit StagingClaim(const QString &folder)
    {
        const QByteArray locking = QFile::encodeName(QDir(folder).filePath(kStagingLockName + QStringLiteral("-new")));
        const QByteArray lock = QFile::encodeName(QDir(folder).filePath(kStagingLockName));
        m_fd = ::open(locking.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0 && (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::rename(locking.constData(), lock.constData()) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StagingClaim()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StagingClaim(const StagingClaim &) = delete;
    StagingClaim &operator=(const StagingClaim &) = delete;
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Removes the staging folder when no running backup holds it.
void removeIfAbandoned(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(QDir(folder).filePath(kStagingLockName)).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    bool abandoned = false;
    if (fd < 0)
        abandoned = errno == ENOENT
                    && QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) >= kUnlockedStagingAgeSeconds;
    else
        abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed while the lock is held here, so no backup can claim it meanwhile.
    if (abandoned) {
        KM_LOG_INFO(QStringLiteral("Removing the staging folder of a backup that did not finish: %1").arg(folder));
        QDir(folder).removeRecursively();
    }
    if (fd >= 0)
        ::close(fd);
}

void onMainThread(const std::function<void()> &fn)
{
    if (km::MainThreadWait::isMainThread())
        fn();
    else
        km::MainQueue::sync(fn);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A consistent copy of the database file at source in target (SQLite's online backup), for a
// database that no coordinator of ours has open.
bool copyClosedDatabase(const QString &source, const QString &target, km::Error *error)
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_open_v2(QFile::encodeName(target).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr)
                     == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(from, 5000);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        if (b)
            sqlite3_backup_finish(b);
    }
    if (!ok && error)
        *error = backupError(ArchiveWriteError, QStringLiteral("The database could not be copied: %1")
                                                    .arg(QString::fromUtf8(sqlite3_errmsg(to ? to : from))));
    sqlite3_close(from);
    sqlite3_close(to);
    return ok;
}

// The consistent copy of the database in folder; null (and the reason logged) when it failed.
QString snapshotDatabase(const QString &folder, km::Error *error)
{
    const QString target = QDir(folder).filePath(km::store::DatabaseFiles::kDatabaseFileName);
    if (KMCalCalendarStore::persistentStoreIsOpen()) {
        if (auto coordinator = KMCalCalendarStore::persistentStoreCoordinator())
            if (coordinator->checkpointAndBackup(target, error))
                return target;
        return QString();
    }
    const QString live = KMCalCalendarStore::coreDataStoreURL();
    if (!QFileInfo::exists(live))
        return QString();
    return copyClosedDatabase(live, target, error) ? target : QString();
}

} // namespace

void KMCalCalendarStore::removeAbandonedBackupStagingFolders()
{
    const QDir dir(databaseDirectory());
    for (const QString &name : dir.entryList({QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        removeIfAbandoned(dir.filePath(name));
}

namespace {

// Why a documents file stays out of an archive (empty when it goes in).
bool isSkippedDocumentsPath(const QString &path)
{
    return path.contains(QLatin1String("/Inbox/")) || path.contains(QLatin1String("/AutomaticBackups/"))
           || path.endsWith(KMCalCalendarStore::kSettingsEntryName) || path.contains(QLatin1String("almanderdata"))
           || (path.contains(QLatin1String("/kmm")) && path.endsWith(QLatin1String("zip")));
}

QList<km::zip::Entry> documentsEntries()
{
    QList<km::zip::Entry> entries;
    const QString folder = QDir(KMCalCalendarStore::applicationSupportDirectory()).absolutePath();
    const QString top = QFileInfo(folder).fileName();
    // Symbolic links are not followed: everything archived lies inside the documents folder.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        KM_LOG_INFO(QStringLiteral("Archive Backup File Enumerate: %1").arg(path));
        const QFileInfo info = it.fileInfo();
        if (info.isDir() || !info.isFile())
            continue;
        const QString name = top + path.mid(folder.size());
        if (isSkippedDocumentsPath(path) || !km::zip::isSafeEntryName(name)) {
            KM_LOG_INFO(QStringLiteral("Ignoring path: %1").arg(path));
            continue;
        }
        KM_LOG_INFO(QStringLiteral("Archiving path: %1").arg(path));
        entries.append({name, kArchiveLevel, [path] { return readFile(path); }});
    }
    return entries;
}

} // namespace

QString KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(bool deletingOriginal,
                                                                                       bool automaticBackup,
                                                                                       bool backupAllData, km::Error *error)
{
    KM_LOG_VERBOSE(QStringLiteral("archiveDatabaseDeletingOriginal being called (%1): %2")
                       .arg(deletingOriginal ? QStringLiteral("YES") : QStringLiteral("NO"), km::callStackText()));
    auto fail = [&](int code, const QString &text) {
        if (error)
            *error = backupError(code, text);
        return QString();
    };
    if (!beginBackup())
        return fail(BackupInProgressError, QStringLiteral("backup in progress"));
    struct End {
        ~End() { endBackup(); }
    } end;

    removeAbandonedBackupStagingFolders();
    deleteOldBackupDatabaseFiles();
    const bool wasOpen = persistentStoreIsOpen();
    if (wasOpen)
        if (KMCalCalendarStore *store = existingDefaultStore())
            onMainThread([store] { store->saveChanges(); });

    const QString dateText = backupDateText(km::Date::now());
    const QString folder = automaticBackup ? automaticBackupDirectory() : databaseDirectory();
    QDir().mkpath(folder);
    const QString base = QFileInfo(km::store::DatabaseFiles::kDatabaseFileName).completeBaseName();
    const QString path = QDir(folder).filePath(base + dateText + QStringLiteral(".zip"));

    // The copy of the database lives beside it (same file system) only while the archive is written.
    // Created 0700 (mkdtemp); what goes in it is 0600.
    QTemporaryDir staging(QDir(databaseDirectory()).filePath(kStagingPattern));
    QList<km::zip::Entry> entries;
    if (!staging.isValid())
        return fail(ArchiveWriteError, QStringLiteral("Backup archive could not be created: no staging folder"));
    const StagingClaim claim(staging.path());
    if (!claim.isHeld())
        return fail(ArchiveWriteError, QStringLiteral("Backup archive could not be created: the staging folder cannot be locked"));
    km::Error snapshotError;
    const QString snapshot = snapshotDatabase(staging.path(), &snapshotError);
    if (!snapshotError.isNull()) {
        KM_LOG_ERROR(QStringLiteral("Backup archive could not be created: %1").arg(snapshotError.toString()));
        return fail(ArchiveWriteError, snapshotError.localizedDescription());
    }
    if (!snapshot.isNull())
        entries.append({km::store::DatabaseFiles::kDatabaseFileName, kArchiveLevel, [snapshot] { return readFile(snapshot); }});

    const QString settingsPath = QDir(staging.path()).filePath(kSettingsEntryName);
    km::Error settingsError;
    if (!KMDefaultKeys::exportSettingsFile(settingsPath, &settingsError))
        KM_LOG_ERROR(QStringLiteral("Archive Error with Settings File: %1").arg(settingsError.toString()));
    entries.append({kSettingsEntryName, kArchiveLevel, [settingsPath] { return readFile(settingsPath); }});
    if (backupAllData)
        entries += documentsEntries();

    km::Error writeError;
    if (!km::zip::writeArchive(path, entries, &writeError)) {
        KM_LOG_ERROR(QStringLiteral("Failed to add entries to zip file: %1").arg(writeError.toString()));
        return fail(ArchiveWriteError, writeError.localizedDescription());
    }
    // Only an archive that reads back with every entry counts as a backup.
    const auto reader = km::zip::Reader::open(path, &writeError);
    if (!reader || reader->entries().size() != entries.size()) {
        KM_LOG_ERROR(QStringLiteral("Failed to add entries to zip file: %1").arg(writeError.toString()));
        return fail(ArchiveWriteError, QStringLiteral("The archive %1 does not read back.").arg(path));
    }

    if (automaticBackup && iCloudBackupQueue().operationCount() == 0)
        iCloudBackupQueue().addOperation([path, dateText] { copyBackupToCloudFolder(path, dateText); });

    if (deletingOriginal) {
        if (wasOpen)
            closePersistentStore();
        for (const QString &file : km::store::DatabaseFiles::pathsWithPrefix(databaseDirectory(),
                                                                             km::store::DatabaseFiles::kDatabaseFileName))
            QFile::remove(file);
        if (wasOpen)
            reopenPersistentStore();
    }
    return path;
}

// ---- restore ----------------------------------------------------------------------------------

namespace {

constexpr qint64 kMaximumRestoreEntries = 10000;
constexpr qint64 kMaximumRestoreBytes = qint64(4) << 30;
std::atomic<int> g_restoreFailureStep{0};

bool failsAt(int step)
{
    return g_restoreFailureStep.load() == step;
}

// One file put in place by the restore, and where the file it replaced was set aside.
struct Placement {
    QString staged;
    QString target;
    QString setAside; // null when nothing was there
};

bool moveFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Whether a staged database is a database of ours: SQLite's quick check passes and the store's
// metadata reads.
bool stagedDatabaseIsUsable(const QString &path, QString *reason)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_stmt *st = nullptr;
        ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
             && QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (!ok) {
        *reason = QStringLiteral("the database fails its check");
        return false;
    }
    km::Error error;
    if (!km::ostore::Coordinator::metadataForStore(path, &error)) {
        *reason = QStringLiteral("it is not a database of this program (%1)").arg(error.localizedDescription());
        return false;
    }
    return true;
}

using RestoreResult = KMCalCalendarStore::RestoreResult;

// A refused or failed step of a restore: its result and the error's text.
struct RestoreFailure {
    RestoreResult result;
    QString text;
};

// The folders of a restore: the staging folder beside the database (same file system, so renames
// put its files in place), and where the database and the documents live.
struct RestoreFolders {
    QString staging, stagedDatabases, stagedDocuments, setAside;
    QString databaseFolder, databaseName, documentsFolder;

    bool isDatabase(const Placement &p) const { return p.staged.startsWith(stagedDatabases); }
};

// What a restore puts in place (database files first, then documents) and the staged settings
// file (null when the archive holds none).
struct StagedRestore {
    QList<Placement> placements;
    QString settings;
};

// A sync or a save in progress refuses the restore; a missing file is not found.
std::optional<RestoreFailure> refusedRestore(const QString &path)
{
    if (auto *sync = km::store::ISyncAccountServices::registered(); sync && sync->isSynching()) {
        KM_LOG_WARN(QStringLiteral("WARNING: Attempt to restore database while sync is in progress!  Ignoring the request to restore"));
        return RestoreFailure{RestoreResult::Refused, QStringLiteral("a sync is in progress")};
    }
    if (KMCalCalendarStore::IsSaving()) {
        KM_LOG_WARN(QStringLiteral("WARNING: Attempt to restore database while a merge is in progress!  Ignoring the request to restore"));
        return RestoreFailure{RestoreResult::Refused, QStringLiteral("a save is in progress")};
    }
    if (!QFileInfo(path).isFile()) {
        KM_LOG_WARN(QStringLiteral("File %1 could not be found").arg(path));
        return RestoreFailure{RestoreResult::NotFound, QStringLiteral("File %1 could not be found").arg(path)};
    }
    return std::nullopt;
}

// A plain database file is restored like an archive holding it.
std::optional<RestoreFailure> stagePlainDatabase(const QString &path, const RestoreFolders &f, StagedRestore *out)
{
    const QString staged = QDir(f.stagedDatabases).filePath(f.databaseName);
    QDir().mkpath(f.stagedDatabases);
    if (!QFile::copy(path, staged)) {
        KM_LOG_ERROR(QStringLiteral("Restore Database Error: %1").arg(QStringLiteral("the file could not be copied")));
        return RestoreFailure{RestoreResult::Failed, QStringLiteral("the file could not be copied")};
    }
    out->placements.append({staged, QDir(f.databaseFolder).filePath(f.databaseName), {}});
    return std::nullopt;
}

// Extracts the archive's database files, documents and settings file into the staging folder.
// Every name and size is checked before anything is written.
std::optional<RestoreFailure> stageArchive(const QString &path, const RestoreFolders &f, StagedRestore *out)
{
    km::Error openError;
    const auto reader = km::zip::Reader::open(path, &openError);
    if (!reader || reader->entries().isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("Zip file %1 has no files").arg(path));
        return RestoreFailure{RestoreResult::NotAnArchive, QStringLiteral("Zip file %1 has no files").arg(path)};
    }
    if (reader->entries().size() > kMaximumRestoreEntries)
        return RestoreFailure{RestoreResult::UnsafeArchive, QStringLiteral("Zip file %1 holds too many entries").arg(path)};
    const QString documentsTop = QFileInfo(f.documentsFolder).fileName();
    quint64 total = 0;
    struct Planned {
        qint64 index;
        QString staged;
        QString target;
    };
    QList<Planned> planned;
    bool hasDatabase = false, hasSettings = false;
    for (const km::zip::EntryInfo &e : reader->entries()) {
        total += e.size;
        if (e.isSymlink || !km::zip::isSafeEntryName(e.name) || total > quint64(kMaximumRestoreBytes)) {
            KM_LOG_ERROR(QStringLiteral("Zip file %1 entry %2 has an error unarchiving: %3")
                             .arg(path, e.name.left(200), QStringLiteral("refused")));
            return RestoreFailure{RestoreResult::UnsafeArchive,
                                  QStringLiteral("Zip file %1 holds an entry that may not be restored: %2").arg(path, e.name.left(200))};
        }
        if (e.isDirectory)
            continue;
        if (e.name == KMCalCalendarStore::kSettingsEntryName) {
            hasSettings = true;
            out->settings = QDir(f.staging).filePath(KMCalCalendarStore::kSettingsEntryName);
            planned.append({e.index, out->settings, QString()});
        } else if (!e.name.contains(QLatin1Char('/')) && e.name.startsWith(f.databaseName)) {
            hasDatabase = hasDatabase || e.name == f.databaseName;
            planned.append({e.index, QDir(f.stagedDatabases).filePath(e.name), QDir(f.databaseFolder).filePath(e.name)});
        } else if (e.name.startsWith(documentsTop + QLatin1Char('/'))) {
            const QString relative = e.name.mid(documentsTop.size() + 1);
            const QString target = QDir::cleanPath(f.documentsFolder + QLatin1Char('/') + relative);
            if (!target.startsWith(f.documentsFolder + QLatin1Char('/')))
                return RestoreFailure{RestoreResult::UnsafeArchive, QStringLiteral("Zip file %1 holds an entry outside its folder").arg(path)};
            planned.append({e.index, QDir(f.stagedDocuments).filePath(relative), target});
        }
    }
    if (!hasDatabase && !hasSettings) {
        KM_LOG_ERROR(QStringLiteral("Zip file %1 is not a valid ZIP file").arg(path));
        return RestoreFailure{RestoreResult::NotAnArchive, QStringLiteral("Zip file %1 is not a valid ZIP file").arg(path)};
    }
    qint64 left = kMaximumRestoreBytes;
    for (const Planned &p : planned) {
        km::Error readError;
        const auto data = reader->data(p.index, left, &readError);
        QFile file(p.staged);
        const bool written = data && QDir().mkpath(QFileInfo(p.staged).absolutePath()) && file.open(QIODevice::WriteOnly)
                             && file.write(*data) == data->size() && file.flush();
        file.close();
        if (!written) {
            KM_LOG_ERROR(QStringLiteral("Zip file %1 entry %2 has an error unarchiving: %3")
                             .arg(path, reader->entries().at(p.index).name,
                                  readError.isNull() ? QStringLiteral("the file could not be written") : readError.toString()));
            return RestoreFailure{RestoreResult::Failed, QStringLiteral("an entry could not be extracted")};
        }
        left -= data->size();
        if (!p.target.isNull())
            out->placements.append({p.staged, p.target, {}});
    }
    if (!hasDatabase)
        out->placements.erase(std::remove_if(out->placements.begin(), out->placements.end(),
                                             [&](const Placement &pl) { return f.isDatabase(pl); }),
                              out->placements.end());
    return std::nullopt;
}

// Sets the old database set aside (stale -wal and -shm files included), then moves each staged
// file in place, setting aside a document it replaces. On a failure (logged), everything moved
// goes back and an open store is opened again.
bool putRestoredFilesInPlace(const StagedRestore &staged, const RestoreFolders &f, bool hasDatabase, bool wasOpen)
{
    QList<QPair<QString, QString>> moved; // set aside: original -> where it went
    QList<QString> placed;                // targets now holding restored files
    auto rollBack = [&] {
        for (const QString &target : placed)
            QFile::remove(target);
        for (auto it = moved.crbegin(); it != moved.crend(); ++it)
            moveFile(it->second, it->first);
        if (wasOpen)
            KMCalCalendarStore::reopenPersistentStore();
    };
    bool ok = !(hasDatabase && failsAt(1));
    if (ok && hasDatabase)
        for (const QString &file : km::store::DatabaseFiles::pathsWithPrefix(f.databaseFolder, f.databaseName)) {
            const QString aside = QDir(f.setAside).filePath(QFileInfo(file).fileName());
            if (!moveFile(file, aside)) {
                ok = false;
                break;
            }
            moved.append({file, aside});
        }
    for (qsizetype i = 0; ok && i < staged.placements.size(); ++i) {
        const Placement &p = staged.placements.at(i);
        const bool isDatabase = f.isDatabase(p);
        if ((isDatabase && failsAt(2)) || (!isDatabase && failsAt(3))) {
            ok = false;
            break;
        }
        if (!isDatabase && QFileInfo::exists(p.target)) {
            const QString aside = QDir(f.setAside).filePath(QStringLiteral("documents/") + p.target.mid(f.documentsFolder.size() + 1));
            if (!moveFile(p.target, aside)) {
                ok = false;
                break;
            }
            moved.append({p.target, aside});
        }
        if (!moveFile(p.staged, p.target)) {
            ok = false;
            break;
        }
        placed.append(p.target);
    }
    if (!ok) {
        KM_LOG_ERROR(QStringLiteral("Restore Database Error: %1").arg(QStringLiteral("the restored files could not be put in place")));
        rollBack();
    }
    return ok;
}

// The lock taken by the close before the restore is never left held: a database that needs the
// upgrade is left closed for it, which may then open it.
void reopenRestoredStore()
{
    if (KMCalCalendarStore::MigrationIsInProgress()
        || KMCalCalendarStore::_modelRequiresMigration(KMCalCalendarStore::_coreDataStoreMetadata())) {
        KM_LOG_INFO(QStringLiteral(
            "KMCalCalendarStore: Core Data model about to perform migration and/or data fixes"));
        KMCalCalendarStore::releaseStoreLockWithoutOpening();
        if (auto *upgrader = km::store::ServiceSlot<km::store::IDatabaseUpgrader>::registered())
            upgrader->restoredDatabaseNeedsUpgrade();
    } else {
        KMCalCalendarStore::reopenPersistentStore();
    }
}

} // namespace

void KMCalCalendarStore::setRestoreFailureStepForTesting(int step)
{
    g_restoreFailureStep = step;
}

KMCalCalendarStore::RestoreResult KMCalCalendarStore::restoreDatabaseCompletionHandler(const QString &path,
                                                                                      const std::function<void()> &handler,
                                                                                      km::Error *error)
{
    auto result = [&](RestoreResult r, const QString &text) {
        if (error && r != RestoreResult::Restored)
            *error = backupError(RestoreError, text);
        return r;
    };
    auto failed = [&](const RestoreFailure &failure) { return result(failure.result, failure.text); };
    if (auto refused = refusedRestore(path))
        return failed(*refused);
    RestoreFolders folders;
    folders.databaseFolder = QDir(databaseDirectory()).absolutePath();
    folders.databaseName = km::store::DatabaseFiles::kDatabaseFileName;
    KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(coreDataStoreURL()).canonicalFilePath()) {
        settings->removeObjectForKey(QStringLiteral("KMStoredViewFilters"));
        if (handler)
            handler();
        return RestoreResult::Restored;
    }

    QTemporaryDir staging(QDir(folders.databaseFolder).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!staging.isValid())
        return result(RestoreResult::Failed, QStringLiteral("Couldn't create directory: %1").arg(folders.databaseFolder));
    folders.staging = staging.path();
    folders.stagedDatabases = QDir(staging.path()).filePath(QStringLiteral("database"));
    folders.stagedDocuments = QDir(staging.path()).filePath(QStringLiteral("documents"));
    folders.setAside = QDir(staging.path()).filePath(QStringLiteral("previous"));
    folders.documentsFolder = QDir(applicationSupportDirectory()).absolutePath();

    StagedRestore staged;
    QFile probe(path);
    const bool plainDatabase = probe.open(QIODevice::ReadOnly) && probe.read(16) == QByteArray("SQLite format 3\0", 16);
    probe.close();
    if (auto failure = plainDatabase ? stagePlainDatabase(path, folders, &staged) : stageArchive(path, folders, &staged))
        return failed(*failure);

    // The database goes in place first.
    std::stable_partition(staged.placements.begin(), staged.placements.end(),
                          [&](const Placement &pl) { return folders.isDatabase(pl); });
    const bool hasDatabase = std::any_of(staged.placements.begin(), staged.placements.end(),
                                         [&](const Placement &pl) { return folders.isDatabase(pl); });
    if (hasDatabase) {
        QString reason;
        if (!stagedDatabaseIsUsable(QDir(folders.stagedDatabases).filePath(folders.databaseName), &reason)) {
            KM_LOG_ERROR(QStringLiteral("Zip file %1 entry %2 has an error unarchiving: %3").arg(path, folders.databaseName, reason));
            return result(RestoreResult::NotAnArchive, reason);
        }
    }
    settings->removeObjectForKey(QStringLiteral("KMStoredViewFilters"));
    if (!hasDatabase && staged.placements.isEmpty()) {
        // Settings alone: the store stays open and untouched.
        if (!staged.settings.isNull())
            KMDefaultKeys::importSettingsFile(staged.settings);
        if (handler)
            handler();
        return RestoreResult::Restored;
    }

    // A safety archive of what is there now, then the files change under a closed store.
    km::Error safetyError;
    if (archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(false, false, true, &safetyError).isNull()) {
        KM_LOG_ERROR(QStringLiteral("Restore Database Error: %1").arg(safetyError.toString()));
        return result(RestoreResult::Failed, QStringLiteral("no safety archive could be written: %1").arg(safetyError.localizedDescription()));
    }
    if (!beginBackup())
        return result(RestoreResult::Refused, QStringLiteral("backup in progress"));
    struct End {
        ~End() { endBackup(); }
    } end;
    const bool wasOpen = persistentStoreIsOpen();
    if (wasOpen)
        closePersistentStore();
    if (!putRestoredFilesInPlace(staged, folders, hasDatabase, wasOpen))
        return result(RestoreResult::Failed, QStringLiteral("the restored files could not be put in place"));
    if (!staged.settings.isNull())
        KMDefaultKeys::importSettingsFile(staged.settings);
    if (wasOpen)
        reopenRestoredStore();
    if (handler)
        handler();
    return RestoreResult::Restored;
}
