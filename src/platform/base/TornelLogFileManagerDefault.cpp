/*
 * Names, finds, orders and prunes log files, taking each file's age from its name and not from the
 * file system. Listing goes in steps: related files in the folder, then sorting by prefix, date
 * and counter, then narrowing to the files this program may delete. Creating a file uses that last
 * list twice, first to choose a counter for the minute and then to remove the oldest files beyond
 * the limit. The list is not cached, so every listing reads the folder again.
 */
#include "platform/base/TornelLogFileManagerDefault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>

namespace {

QString stripped(QString s)
{
    s.remove(QStringLiteral(".log"));
    s.remove(QStringLiteral(".archived"));
    return s;
}

// The date text of a name: its last two space-separated parts without ".log" and ".archived";
// for a second file of the same minute ("... HH-mm 2.log") the two parts before the counter.
QString dateTextOf(const QString &fileName, int *counter = nullptr)
{
    const QStringList parts = fileName.split(QLatin1Char(' '));
    if (counter)
        *counter = 1;
    if (parts.size() <= 2)
        return {};
    if (parts.size() > 3) {
        bool isCounter = false;
        // With "app 2024-05-01 09-30 2.archived.log" the last part strips to 2, so the date is
        // taken from the two parts before it. A last part such as "09-30" is no integer, so an
        // identifier with spaces still yields its date.
        const int n = stripped(parts.last()).toInt(&isCounter);
        if (isCounter) {
            if (counter)
                *counter = n;
            return stripped(parts.at(parts.size() - 3) + QLatin1Char(' ') + parts.at(parts.size() - 2));
        }
    }
    return stripped(parts.at(parts.size() - 2) + QLatin1Char(' ') + parts.last());
}

} // namespace

TornelLogFileManagerDefault::TornelLogFileManagerDefault(const QString &logsDirectory, const QString &bundleIdentifier,
                                                         const QString &appGroupIdentifier)
    : m_dir(logsDirectory), m_bundleId(bundleIdentifier), m_groupId(appGroupIdentifier)
{
}

QString TornelLogFileManagerDefault::fileNameDate(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy'-'MM'-'dd' 'HH'-'mm"));
}

QDateTime TornelLogFileManagerDefault::parseFileNameDate(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy'-'MM'-'dd' 'HH'-'mm"));
    if (!dt.isValid())
        return {};
    // The text parses as local time; this relabels the same clock fields as UTC instead of
    // converting them.
    dt.setTimeZone(QTimeZone::utc());
    return dt;
}

QDateTime TornelLogFileManagerDefault::creationDateOf(const QString &path)
{
    return parseFileNameDate(dateTextOf(QFileInfo(path).fileName()));
}

bool TornelLogFileManagerDefault::isRelatedLogFile(const QString &fileName) const
{
    // An empty prefix matches every name, so without this test all .log files here would count as
    // related.
    if (m_bundleId.isEmpty())
        return false;
    const bool prefix = fileName.startsWith(m_bundleId) || (!m_groupId.isEmpty() && fileName.startsWith(m_groupId));
    return prefix && fileName.endsWith(QStringLiteral(".log"));
}

QStringList TornelLogFileManagerDefault::unsortedRelatedLogFilePaths() const
{
    QStringList out;
    QDir dir(m_dir);
    if (!dir.exists())
        return out;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &n : names)
        if (isRelatedLogFile(n))
            out << dir.filePath(n);
    return out;
}

QStringList TornelLogFileManagerDefault::allSortedLogFilePaths() const
{
    QStringList paths = unsortedRelatedLogFilePaths();
    // Names without a readable date count as dated now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Key {
        QString prefix;
        QDateTime date;
        int counter;
        QString path;
    };
    std::vector<Key> keys;
    for (const QString &p : paths) {
        const QString name = QFileInfo(p).fileName();
        int counter = 1;
        QDateTime d = parseFileNameDate(dateTextOf(name, &counter));
        keys.push_back({name.section(QLatin1Char(' '), 0, 0), d.isValid() ? d : now, counter, p});
    }
    // Files of one minute follow their counter, so the oldest really go first.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.date != b.date)
            return a.date < b.date;
        return a.counter < b.counter;
    });
    paths.clear();
    for (const Key &k : keys)
        paths << k.path;
    return paths;
}

QStringList TornelLogFileManagerDefault::ownLogFilePaths() const
{
    QStringList out;
    // The space keeps "app" from claiming the files of "app.helper".
    const QString own = m_bundleId + QLatin1Char(' ');
    for (const QString &p : allSortedLogFilePaths())
        if (!m_filter || QFileInfo(p).fileName().startsWith(own))
            out << p;
    return out;
}

// The path must end in ".log", since four characters are cut without a test. An archived path
// comes back unchanged, so the mark is not added twice.
QString TornelLogFileManagerDefault::archivedPath(const QString &path)
{
    if (isArchived(path))
        return path;
    QString p = path;
    p.chop(4); // ".log"
    return p + QStringLiteral(".archived.log");
}

bool TornelLogFileManagerDefault::isArchived(const QString &path)
{
    return QFileInfo(path).fileName().contains(QStringLiteral(".archived"));
}

QString TornelLogFileManagerDefault::createNewLogFile(const QDateTime &nowUtc)
{
    if (!QDir().mkpath(m_dir))
        return {};
    // Lines carry titles and notes of the user's items: the folder is the user's alone.
    QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString base = QDir(m_dir).filePath(m_bundleId + QLatin1Char(' ') + fileNameDate(nowUtc));
    // A later file of the same minute takes a counter above every one of that minute still here,
    // so that it sorts after them.
    const QString minute = fileNameDate(nowUtc);
    int highest = 0;
    for (const QString &p : ownLogFilePaths()) {
        int counter = 1;
        if (dateTextOf(QFileInfo(p).fileName(), &counter) == minute)
            highest = std::max(highest, counter);
    }
    // With counters 1 and 3 present the new file gets 4; the gap at 2 is not filled, as that file
    // would sort before an older one. With none present the name has no counter and reads back as
    // 1.
    QString path = highest == 0 ? base + QStringLiteral(".log") : base + QStringLiteral(" %1.log").arg(highest + 1);
    // The archived form must be free as well, or retiring the file later would meet an existing
    // name.
    for (int n = highest + 2; QFileInfo::exists(path) || QFileInfo::exists(archivedPath(path)); ++n)
        path = base + QStringLiteral(" %1.log").arg(n);
    QFile f(path);
    // NewOnly fails if the file has appeared meanwhile, so an existing log is not truncated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    f.close();
    // The new file already counts towards the limit and is passed as the one to keep, since after
    // a clock set back it may sort as the oldest.
    deleteOldLogFiles(path);
    return path;
}

void TornelLogFileManagerDefault::deleteOldLogFiles(const QString &keep)
{
    QStringList own = ownLogFilePaths();
    const QString kept = QFileInfo(keep).absoluteFilePath();
    qsizetype excess = own.size() - m_maxFiles;
    for (qsizetype i = 0; i < own.size() && excess > 0; ++i) {
        if (!keep.isEmpty() && QFileInfo(own.at(i)).absoluteFilePath() == kept)
            continue;
        // A file that cannot be removed leaves excess as it is, so the next oldest is tried
        // instead. With a limit of 8 and 10 files, excess starts at 2.
        if (QFile::remove(own.at(i)))
            --excess;
    }
}
