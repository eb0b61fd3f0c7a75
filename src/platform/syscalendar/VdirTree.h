// The index of one folder tree (a source): its collection folders and their item files, parsed.
// One per canonical root in the process, shared by every store object; readers take an immutable
// snapshot, so a query never holds the lock while it expands.
#pragma once

#include "platform/syscalendar/FolderWatcher.h"
#include "platform/syscalendar/ParsedItem.h"
#include "platform/syscalendar/TreeSnapshot.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace km::syscal {

// Files bigger than this are not read.
inline constexpr qint64 kMaxItemFileSize = 16 * 1024 * 1024;

class VdirTree {
public:
    // The tree of a canonical root (created on first use). With an index directory set and an
    // index of the root in it, the first snapshot is the index's and the folders are reconciled
    // on a thread of the tree's own (subscribers are told when anything differs); otherwise the
    // folders are read here. A caller that finds the tree being made by another thread gets it at
    // once: its snapshot(), scans and writes wait for that first reading.
    static std::shared_ptr<VdirTree> shared(const QString &canonicalRoot);
    ~VdirTree();

    const QString &root() const { return m_root; }
    // The text of an item file as it is on disk now (a regular file inside the root, at most
    // 16 MiB), for a rewrite; false when it cannot be read. Readings keep no text.
    bool readItemText(const QString &folderName, const QString &fileName, QByteArray *out) const;
    std::shared_ptr<const TreeSnapshot> snapshot() const;
    // The folders without waiting for their items: while the first reading is an index's still
    // being read, its folders with null items; after, the snapshot. Only the folders' looks may
    // be read from it.
    std::shared_ptr<const TreeSnapshot> folders() const;
    // Re-reads what changed on disk; true when anything did.
    bool rescan();
    // False while the first snapshot is an index's not yet checked against the folders.
    bool isReconciled() const;
    // Waits for that check and the notices it sent (at most timeoutMs); true when it is done.
    bool waitUntilReconciled(int timeoutMs = 60000) const;

    // Makes the trees of these canonical roots on a thread of their own (their index read, or
    // their folders) and keeps them, so the first store object finds them made; the program
    // calls it early in its start.
    static void preload(const QStringList &canonicalRoots);
    // Before the process ends: every tree's reconciliation stops at its next file and its thread
    // is joined (a stopped one publishes nothing and writes no index).
    static void finishBackgroundWork();

    // Test hook: runs on the reconciling thread before it reads the folders.
    static void setBeforeReconcileForTesting(std::function<void(const QString &root)> block);
    // Test hook: runs once an index's folders are handed out, before its items are read.
    static void setBeforeIndexItemsForTesting(std::function<void(const QString &root)> block);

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
    // The first snapshot: the index's (and a reconciling thread), else the folders read here.
    // True when folders() handed out an index's folders that the folders read here differ from.
    bool readFirstTime();
    std::shared_ptr<const TreeSnapshot> currentSnapshot() const; // without waiting for the first reading
    bool rescanLocked();                                          // m_scanMutex held
    void startWatcher(const FolderWatcher::Timing &timing);
    void onWatcherFire(bool fallback);
    // The index file of this root (empty without an index directory); its loading and writing.
    QString indexPath() const;
    bool loadIndex(); // publishes the index's folders (m_looks) before its items

    void saveIndex();
    void reconcile();
    // Steps of rescan: a folder's title, colour and write access; one folder into next (true
    // when it differs from its last reading).
    void readFolderLook(FolderState &f);
    bool rescanFolder(const QString &name, const TreeSnapshot &old, TreeSnapshot &next);
    // Reports a folder that cannot be listed, once until it can be listed again.
    void noteFolderListing(const QString &path, bool listed, const QString &reason);

    QString m_root;
    mutable std::mutex m_mutex;      // the snapshot pointer, m_ready, m_looks and the warned-file table
    mutable std::condition_variable m_readyChanged;
    bool m_ready = true;             // false until the first reading is in m_snapshot
    std::shared_ptr<const TreeSnapshot> m_looks; // an index's folders, before m_ready
    std::mutex m_scanMutex;          // one scan or write at a time
    std::shared_ptr<const TreeSnapshot> m_snapshot;
    QHash<QString, FileStamp> m_warnedMeta;
    QSet<QString> m_unreadableFolders; // reported once until they can be listed again
    std::mutex m_subscriberMutex;
    std::map<Token, std::function<void()>> m_subscribers;
    Token m_nextToken = 1;
    std::unique_ptr<FolderWatcher> m_watcher;
    std::weak_ptr<VdirTree> m_self;
    mutable std::mutex m_reconcileMutex;
    mutable std::condition_variable m_reconciledChanged;
    bool m_reconciled = true; // guarded by m_reconcileMutex
    std::atomic<bool> m_stopping{false};
    std::thread m_reconcileThread;
};

// The stamp of a path (lstat), null when it does not exist.
FileStamp stampOf(const QString &path);
FileStamp stampOfStat(const struct stat &st);

} // namespace km::syscal
