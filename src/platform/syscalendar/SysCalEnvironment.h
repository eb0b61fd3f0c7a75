// What the system calendar layer takes from the program above it: the default zone (floating and
// DATE values are read in it), the configured folders, the user's own addresses; and where its
// warnings go. Every provider may be called from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <functional>

namespace km::syscal {

// One configured folder tree. kind: the source type, 0 local, 2 synced by another program,
// 4 subscribed. A read-only tree is read but never written.
struct SourceConfiguration {
    QString path;
    int kind = 0;
    QString title;
    bool readOnly = false;
};

// Default: the system zone.
void setTimeZoneProvider(std::function<QTimeZone()> provider);
QTimeZone defaultTimeZone();

// The stored form of the folders setting: a list of maps {"path", "kind", "title", "readOnly"}.
// Default: none, which means one local source at $XDG_DATA_HOME/calendars.
void setFolderConfigurationProvider(std::function<QVariantList()> provider);
QList<SourceConfiguration> configuredSources();
// Entries without a path are dropped; an unknown kind reads as local.
QList<SourceConfiguration> sourcesFromSetting(const QVariantList &setting);
QString defaultCalendarFolder();

// Mail addresses of the user ("mailto:" left off), for a participant's isCurrentUser.
void setUserAddressesProvider(std::function<QStringList()> provider);
QStringList userAddresses();

// Where the layer keeps what it must remember of the folders without writing into them (which
// folders it made as reminder lists). Unset: nothing outlives the process.
void setStateDirectory(const QString &path);
// Folders (canonical paths) this program created as reminder lists.
bool isReminderListFolder(const QString &folderPath);
void addReminderListFolder(const QString &folderPath);

// Where each folder tree keeps its index between runs: the stamps and readings of its files, so
// that a start shows the last reading at once and reads again, off the caller's thread, only the
// files whose inode, size, modification or change time differ. Unset: a tree reads its folders
// when first used, on the caller's thread.
void setTreeIndexDirectory(const QString &path);
QString treeIndexDirectory();

// Warnings are logged; an observer (tests) sees them too.
void setWarningObserver(std::function<void(const QString &)> observer);
void warn(const QString &message);

// A calendar folder (or the tree's root) that cannot be listed: warned and handed to the handler
// (the program shows it to the user) once until it can be listed again. Default: the warning only.
void setUnreadableFolderHandler(std::function<void(const QString &path, const QString &reason)> handler);
void reportUnreadableFolder(const QString &path, const QString &reason);

} // namespace km::syscal
