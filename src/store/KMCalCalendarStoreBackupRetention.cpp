// KMCalCalendarStore: the backup folders, the dates in archive names, keeping the newest archives,
// and the copies in the cloud folder (a folder the user's sync client keeps in step).
#include "store/KMCalCalendarStore.h"

#include "BuildConfig.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessFacts.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace {

// The archive code leaves out paths containing "/AutomaticBackups/", so earlier archives are not
// packed into a full backup. A new name here has to be matched there.
const QString kAutomaticBackups = QStringLiteral("AutomaticBackups");
// Completed by backupComputerName() when copying and by "*" when culling, so one cull covers the
// folders of several computers.
const QString kCloudFolderPrefix = QStringLiteral("AutomaticBackups_");

// "YYYYMMDD_HHMMSS.zip": the names of the copies in the cloud folder.
bool isCopyName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}_[0-9]{6}\\.zip$"));
    return pattern.match(name).hasMatch();
}

// "kmdbYYYYMMDD_HHMMSS.zip": the names of our local archives.
bool isArchiveName(const QString &name)
{
    // Archives are named from the base name of kDatabaseFileName plus backupDateText(). The
    // pattern must keep matching that, or old archives are no longer counted and pile up.
    static const QRegularExpression pattern(QStringLiteral("^kmdb[0-9]{8}_[0-9]{6}\\.zip$"));
    return pattern.match(name).hasMatch();
}

} // namespace

QString KMCalCalendarStore::applicationSupportDirectory()
{
    return almanderDocumentsDirectory();
}

QString KMCalCalendarStore::automaticBackupDirectory()
{
    return QDir(applicationSupportDirectory()).filePath(kAutomaticBackups);
}

// Writes the date that fileDateForBackupFileName() later reads back, both through
// currentCalendar(). 5 March 2024, 09:07:02 becomes "20240305_090702"; the zero padding gives a
// four-digit year the 15 characters the reader insists on.
QString KMCalCalendarStore::backupDateText(km::Date t)
{
    const km::Calendar calendar = currentCalendar();
    const km::DateComponents c = calendar.components(km::CalendarUnitYear | km::CalendarUnitMonth | km::CalendarUnitDay
                                                         | km::CalendarUnitHour | km::CalendarUnitMinute
                                                         | km::CalendarUnitSecond,
                                                     t.seconds());
    return QString::asprintf("%ld%02ld%02ld_%02ld%02ld%02ld", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

// Selects by the exact suffix "zip" alone, so folders, hidden entries and foreign zip files are
// included, in no particular order. Code that deletes from this list has to filter it first.
QStringList KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted))
        if (QFileInfo(name).suffix() == QLatin1String("zip"))
            out.append(dir.filePath(name));
    return out;
}

// Reads the date from the name, not from the file's timestamps, which copying can change. A name
// without a readable date yields the distant future: it sorts as newest and never counts as
// expired.
double KMCalCalendarStore::fileDateForBackupFileName(const QString &nameOrPath)
{
    const QString base = QFileInfo(QFileInfo(nameOrPath).fileName()).completeBaseName();
    qsizetype first = -1;
    for (qsizetype i = 0; i < base.size(); ++i)
        if (base.at(i) >= QLatin1Char('0') && base.at(i) <= QLatin1Char('9')) {
            first = i;
            break;
        }
    if (first < 0)
        return km::Date::kDistantFuture;
    // The date must run from the first digit to the end of the base name. "kmdb20240305_090702"
    // leaves 15 characters and is read; "a1_20240305_090702" leaves 17 and is treated as undated.
    const QString text = base.mid(first);
    if (text.size() != 15)
        return km::Date::kDistantFuture;
    // Offset 8, the separator, is skipped without being checked, and text that is not a number
    // reads as 0. The name patterns above are what vouch for the format before a deletion.
    auto number = [&](int from, int length) { return text.mid(from, length).toLong(); };
    km::DateComponents c;
    c.year = number(0, 4);
    c.month = number(4, 2);
    c.day = number(6, 2);
    c.hour = number(9, 2);
    c.minute = number(11, 2);
    c.second = number(13, 2);
    const std::optional<double> t = currentCalendar().dateFromComponents(c);
    return t ? *t : km::Date::kDistantFuture;
}

// Newest first, with undated names ahead of all dated ones; equal dates keep the order of the
// listing.
QStringList KMCalCalendarStore::sortedBackupDatabaseFilePathsInFolder(const QString &folder)
{
    QStringList paths = backupDatabaseFilePathsArrayInFolder(folder);
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return fileDateForBackupFileName(a) > fileDateForBackupFileName(b);
    });
    return paths;
}

// Applies the limit to each folder separately. The archive code calls this before it writes, so a
// folder can hold one archive more than the limit afterwards.
void KMCalCalendarStore::deleteOldBackupDatabaseFiles()
{
    KM_LOG_INFO(QStringLiteral("KMCalCalendarStore: deleteOldBackupDatabaseFiles"));
    for (const QString &folder : {databaseDirectory(), automaticBackupDirectory()}) {
        // Only our archives count and go: other zip files in these folders are the user's.
        QStringList archives;
        // Filtering comes before counting: an undated foreign zip sorts first and would otherwise
        // use up a kept place, pushing out a real archive.
        for (const QString &path : sortedBackupDatabaseFilePathsInFolder(folder))
            if (isArchiveName(QFileInfo(path).fileName()) && QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
                archives.append(path);
        // The list is newest first, so everything from this index on is older than what is kept.
        // With a limit of 5 and seven archives, indexes 5 and 6 go.
        for (qsizetype i = kKeptBackupArchives; i < archives.size(); ++i) {
            KM_LOG_INFO(QStringLiteral("deleteOldBackupDatabaseFiles: Deleting file: %1").arg(archives.at(i)));
            QFile::remove(archives.at(i));
        }
    }
    culliCloudDriveBackups();
}

// Takes the descriptive host name from the system, else the plain host name, and makes it fit to
// be one folder name. A changed host name starts a new cloud folder; the old one is still culled
// by age.
QString KMCalCalendarStore::backupComputerName()
{
    QString name;
    QFile info(QStringLiteral("/etc/machine-info"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.read(64 * 1024).split('\n')) {
            const QByteArray l = line.trimmed();
            if (!l.startsWith("PRETTY_HOSTNAME="))
                continue;
            // 16 is the length of "PRETTY_HOSTNAME=". The loop runs on after a match, so the last
            // such line wins.
            QString value = QString::fromUtf8(l.mid(16)).trimmed();
            // Only a matching pair of quotes is stripped. The size test keeps a lone quote from
            // counting as both ends.
            if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
                && value.endsWith(value.at(0)))
                value = value.mid(1, value.size() - 2);
            name = value;
        }
    }
    if (name.trimmed().isEmpty())
        name = km::ProcessFacts::hostName();
    // A separator would split the name into nested folders, which the cull does not search:
    // "Lab/2" becomes "Lab_2".
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("computer");
    return name.left(128);
}

namespace {

// The program's folder inside the cloud folder; null when no cloud folder is set or it is missing.
QString cloudProgramFolder()
{
    const QString root = KMDefaultKeys::sharedGroupDefaults()->stringForKey(KMCalCalendarStore::kBackupCloudFolderKey);
    // A missing root counts as no cloud folder, so it is never created here. The program's folder
    // below it need not exist yet; copying creates it.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return QString();
    return QDir(root).filePath(QStringLiteral(ALMANDER_HELPER_BUNDLE_ID));
}

} // namespace

QString KMCalCalendarStore::iCloudBackupDestination()
{
    const QString program = cloudProgramFolder();
    if (program.isNull())
        return QString();
    return QDir(program).filePath(kCloudFolderPrefix + backupComputerName());
}

// Expires copies by age, not by number, so a computer that stops making backups eventually loses
// all its copies here.
void KMCalCalendarStore::culliCloudDriveBackups()
{
    const QString program = cloudProgramFolder();
    if (program.isNull())
        return;
    const double cutoff = km::dateByAddingDays(km::Date::now(), -kCloudBackupDays).seconds();
    const QDir dir(program);
    // Every computer's folder (copies of other computers age out too), but only our copies there.
    for (const QString &folder : dir.entryList({kCloudFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo folderInfo(dir.filePath(folder));
        // Links are passed over here and for the files below, so the cull does not delete through
        // a link into another place.
        if (folderInfo.isSymLink())
            continue;
        const QDir copies(folderInfo.filePath());
        for (const QString &name : copies.entryList(QDir::Files)) {
            const QString path = copies.filePath(name);
            // The name check comes first, so the date is read only from names of the right form. A
            // copy dated exactly at the cutoff is removed.
            if (!isCopyName(name) || QFileInfo(path).isSymLink() || fileDateForBackupFileName(name) > cutoff)
                continue;
            if (QFile::remove(path))
                KM_LOG_VERBOSE(QStringLiteral("Removing iCloud Drive Backup: %1").arg(path));
            else
                KM_LOG_VERBOSE(QStringLiteral("Could not remove iCloud Drive Backup: %1 due to error: %2").arg(path, QStringLiteral("removal failed")));
        }
    }
}

// The archive code runs this on iCloudBackupQueue() without an error pointer, so there a failure
// shows only in the log and the local archive still counts as a backup.
bool KMCalCalendarStore::copyBackupToCloudFolder(const QString &archivePath, const QString &dateText, km::Error *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = km::Error::make(QStringLiteral("KMBackupErrorDomain"), 2, text);
        return false;
    };
    const QString destination = iCloudBackupDestination();
    if (destination.isNull()) {
        KM_LOG_ERROR(QStringLiteral("iCloud Document Storage is not enabled"));
        return fail(QStringLiteral("iCloud Document Storage is not enabled"));
    }
    if (!QDir().mkpath(destination)) {
        KM_LOG_ERROR(QStringLiteral("Couldn't create directory at path: %1").arg(destination));
        return fail(QStringLiteral("Couldn't create directory at path: %1").arg(destination));
    }
    const QString name = dateText + QStringLiteral(".zip");
    // The leading dot and the ".partial" ending keep an unfinished copy from matching
    // isCopyName(), so a cull running meanwhile leaves it alone.
    const QString partial = QDir(destination).filePath(QLatin1Char('.') + name + QStringLiteral(".partial"));
    const QString target = QDir(destination).filePath(name);
    // QFile::copy refuses to overwrite, so a leftover from an interrupted copy of the same date
    // would make this one fail.
    QFile::remove(partial);
    // A sync client picks up the copy only once it is complete under its own name.
    if (!QFile::copy(archivePath, partial) || QFileInfo(partial).size() != QFileInfo(archivePath).size()) {
        QFile::remove(partial);
        KM_LOG_ERROR(QStringLiteral("Could not upload backup to iCloud: %1").arg(QStringLiteral("the copy of %1 failed").arg(archivePath)));
        return fail(QStringLiteral("The copy of %1 failed.").arg(archivePath));
    }
    // Both names lie in one folder, so the rename is a single step that also replaces an existing
    // copy of that name, which QFile::rename would refuse.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        KM_LOG_ERROR(QStringLiteral("Could not upload backup to iCloud: %1").arg(QStringLiteral("the copy could not be renamed to %1").arg(target)));
        return fail(QStringLiteral("The copy could not be renamed to %1.").arg(target));
    }
    return true;
}

// Created on first use and shared by the process. The archive code adds a copy only when the queue
// is empty, so an automatic archive finished during a running copy stays local.
km::OperationQueue &KMCalCalendarStore::iCloudBackupQueue()
{
    // Never destroyed: a copy may still run while the process exits.
    static km::OperationQueue *queue = new km::OperationQueue(kCloudBackupQueueName, 1);
    return *queue;
}
