// The index of one folder tree (a source): its collection folders and their item files, parsed.
// One per canonical root in the process, shared by every store object; readers take an immutable
// snapshot, so a query never holds the lock while it expands.
#pragma once

#include "platform/syscalendar/FolderWatcher.h"
#include "platform/syscalendar/ParsedItem.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace km::syscal {

// Files bigger than this are not read.
inline constexpr qint64 kMaxItemFileSize = 16 * 1024 * 1024;

struct ItemEntry {
    QString fileName;
    FileStamp stamp; // of the reading in `file`
    std::shared_ptr<const ParsedFile> file;
    FileStamp failedStamp; // the version that failed to read (warned once)
};

struct FolderState {
    QString name;
    QString path;
    QString displayName;
    QColor color;
    bool writable = false;
    bool hasEvents = false;
    bool hasTodos = false;
    std::shared_ptr<const std::map<QString, ItemEntry>> items; // by file name
};

struct TreeSnapshot {
    QString root;
    bool exists = false;
    std::map<QString, FolderState> folders; // by folder name
};

class VdirTree {
public:
    // The tree of a canonical root (created on first use).
    static std::shared_ptr<VdirTree> shared(const QString &canonicalRoot);
    ~VdirTree();

    const QString &root() const { return m_root; }
    std::shared_ptr<const TreeSnapshot> snapshot() const;
    // Re-reads what changed on disk; true when anything did.
    bool rescan();

    // After a write of our own: the folder's entry for fileName becomes this reading (file null:
    // removed). Subscribers are told.
    void recordWrite(const QString &folderName, const QString &fileName, const FileStamp &stamp,
                     std::shared_ptr<const ParsedFile> file, bool notify = true);
    // Held across a write of our own and its recordWriteLocked, so a rescan in between cannot take
    // our own file for a change made by another program (which would tell subscribers twice).
    [[nodiscard]] std::unique_lock<std::mutex> lockForWrite();
    void recordWriteLocked(const QString &folderName, const QString &fileName, const FileStamp &stamp,
                           std::shared_ptr<const ParsedFile> file);

    using Token = quint64;
    Token subscribe(std::function<void()> changed);
    void unsubscribe(Token token);
    void notifySubscribers();

    // Test hook: the watcher's timing (recreates the watcher).
    void setWatcherTiming(const FolderWatcher::Timing &timing);

private:
    explicit VdirTree(QString root);
    void startWatcher(const FolderWatcher::Timing &timing);
    void onWatcherFire(bool fallback);
    // Steps of rescan: a folder's title, colour and write access; one folder into next (true
    // when it differs from its last reading).
    void readFolderLook(FolderState &f);
    bool rescanFolder(const QString &name, const TreeSnapshot &old, TreeSnapshot &next);
    // Reports a folder that cannot be listed, once until it can be listed again.
    void noteFolderListing(const QString &path, bool listed, const QString &reason);

    QString m_root;
    mutable std::mutex m_mutex;      // the snapshot pointer and the warned-file table
    std::mutex m_scanMutex;          // one scan or write at a time
    std::shared_ptr<const TreeSnapshot> m_snapshot;
    QHash<QString, FileStamp> m_warnedMeta;
    QSet<QString> m_unreadableFolders; // reported once until they can be listed again
    std::mutex m_subscriberMutex;
    std::map<Token, std::function<void()>> m_subscribers;
    Token m_nextToken = 1;
    std::unique_ptr<FolderWatcher> m_watcher;
    std::weak_ptr<VdirTree> m_self;
};

// The stamp of a path (lstat), null when it does not exist.
FileStamp stampOf(const QString &path);
FileStamp stampOfStat(const struct stat &st);

} // namespace km::syscal
