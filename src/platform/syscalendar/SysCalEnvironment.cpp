/*
 * Keeps the hooks and directories that the calendar layer takes from the program, one set per
 * process, behind two mutexes. Callbacks sit under g_mutex and are copied out before they run, so
 * no lock of this layer is held during a call into the program. The two directories and the set of
 * reminder list folders sit under g_stateMutex; that set is loaded from its file on first use and
 * written back whenever a folder joins it. An unset provider gives way to a default: the system
 * zone, one local folder or an empty list. Warnings reach the log before the observer.
 */
#include "platform/syscalendar/SysCalEnvironment.h"

#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QVariantMap>
#include <mutex>
#include <optional>

namespace km::syscal {
namespace {

std::mutex g_mutex;
std::function<QTimeZone()> g_zone;
std::function<QVariantList()> g_folders;
std::function<QStringList()> g_addresses;
std::function<void(const QString &)> g_warnings;
std::function<void(const QString &, const QString &)> g_unreadableFolders;

std::mutex g_stateMutex;
QString g_stateDirectory;
QString g_treeIndexDirectory;
std::optional<QSet<QString>> g_reminderLists; // read from the state file on first use

constexpr qint64 kMaxStateFileSize = 1024 * 1024;

QString reminderListFile() { return g_stateDirectory + QStringLiteral("/reminder-list-folders"); }

// Under g_stateMutex.
QSet<QString> &reminderLists()
{
    // The set is created before the file is tried, so the file is read at most once for each state
    // directory, whether or not that works.
    if (!g_reminderLists) {
        g_reminderLists.emplace();
        QFile f(reminderListFile());
        if (!g_stateDirectory.isEmpty() && f.open(QIODevice::ReadOnly) && f.size() <= kMaxStateFileSize)
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    g_reminderLists->insert(QString::fromUtf8(line));
    }
    return *g_reminderLists;
}

// Returns a copy of the slot, so the caller can run the callback with the mutex released. Called
// under the lock, a provider that came back to one of the setters here would deadlock, as
// std::mutex is not recursive.
template <typename F>
F current(const F &slot)
{
    std::lock_guard lock(g_mutex);
    return slot;
}

} // namespace

void setTimeZoneProvider(std::function<QTimeZone()> provider)
{
    std::lock_guard lock(g_mutex);
    g_zone = std::move(provider);
}

QTimeZone defaultTimeZone()
{
    const auto f = current(g_zone);
    // A provider that returns an invalid zone is treated like no provider at all.
    if (f) {
        const QTimeZone z = f();
        if (z.isValid())
            return z;
    }
    return QTimeZone::systemTimeZone();
}

void setFolderConfigurationProvider(std::function<QVariantList()> provider)
{
    std::lock_guard lock(g_mutex);
    g_folders = std::move(provider);
}

QString defaultCalendarFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/calendars");
}

QList<SourceConfiguration> sourcesFromSetting(const QVariantList &setting)
{
    QList<SourceConfiguration> out;
    for (const QVariant &v : setting) {
        const QVariantMap m = v.toMap();
        SourceConfiguration s;
        s.path = m.value(QStringLiteral("path")).toString();
        if (s.path.isEmpty())
            continue;
        const int kind = m.value(QStringLiteral("kind")).toInt();
        s.kind = (kind == 2 || kind == 4) ? kind : 0;
        s.title = m.value(QStringLiteral("title")).toString();
        s.readOnly = m.value(QStringLiteral("readOnly")).toBool();
        out.append(s);
    }
    return out;
}

QList<SourceConfiguration> configuredSources()
{
    const auto f = current(g_folders);
    const QVariantList setting = f ? f() : QVariantList();
    // Only an empty setting brings in the default folder. A setting whose entries all lack a path
    // gives an empty list.
    if (setting.isEmpty())
        return {SourceConfiguration{defaultCalendarFolder(), 0, QString()}};
    return sourcesFromSetting(setting);
}

void setStateDirectory(const QString &path)
{
    std::lock_guard lock(g_stateMutex);
    g_stateDirectory = path;
    // Drops what was loaded or added under the previous directory; the next query reads the new
    // directory's file.
    g_reminderLists.reset();
}

bool isReminderListFolder(const QString &folderPath)
{
    std::lock_guard lock(g_stateMutex);
    return reminderLists().contains(folderPath);
}

void addReminderListFolder(const QString &folderPath)
{
    std::lock_guard lock(g_stateMutex);
    QSet<QString> &lists = reminderLists();
    if (lists.contains(folderPath))
        return;
    // Added in memory first, so the folder counts as a reminder list for this process even when
    // there is no state directory or the write fails.
    lists.insert(folderPath);
    if (g_stateDirectory.isEmpty() || !QDir().mkpath(g_stateDirectory))
        return;
    // A QSet has no fixed order; sorting gives the same file for the same folders. QSaveFile
    // replaces the old file only at commit, so a failed write leaves the earlier list in place.
    QStringList sorted(lists.begin(), lists.end());
    sorted.sort();
    QSaveFile f(reminderListFile());
    if (!f.open(QIODevice::WriteOnly) || f.write(sorted.join(QLatin1Char('\n')).toUtf8() + '\n') < 0 || !f.commit())
        KM_LOG_WARN(QStringLiteral("Cannot record the reminder list folder %1 in %2").arg(folderPath, reminderListFile()));
}

void setTreeIndexDirectory(const QString &path)
{
    std::lock_guard lock(g_stateMutex);
    g_treeIndexDirectory = path;
}

QString treeIndexDirectory()
{
    std::lock_guard lock(g_stateMutex);
    return g_treeIndexDirectory;
}

void setUserAddressesProvider(std::function<QStringList()> provider)
{
    std::lock_guard lock(g_mutex);
    g_addresses = std::move(provider);
}

QStringList userAddresses()
{
    const auto f = current(g_addresses);
    return f ? f() : QStringList();
}

void setWarningObserver(std::function<void(const QString &)> observer)
{
    std::lock_guard lock(g_mutex);
    g_warnings = std::move(observer);
}

void warn(const QString &message)
{
    KM_LOG_WARN(message);
    if (const auto f = current(g_warnings))
        f(message);
}

void setUnreadableFolderHandler(std::function<void(const QString &path, const QString &reason)> handler)
{
    std::lock_guard lock(g_mutex);
    g_unreadableFolders = std::move(handler);
}

void reportUnreadableFolder(const QString &path, const QString &reason)
{
    warn(QStringLiteral("Calendar folder %1 cannot be read (%2); its events are not shown until it can").arg(path, reason));
    if (const auto f = current(g_unreadableFolders))
        f(path, reason);
}

} // namespace km::syscal
