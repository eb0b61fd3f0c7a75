// One inotify watcher over a folder tree: the root and its collection folders. Bursts of events
// are coalesced: `fire` runs on the watcher's thread once the tree has been quiet for 250 ms, at
// most once per 2 s; an event queue overflow fires as well, and so does the periodic fallback
// scan (every 5 minutes) so a change inotify missed is still seen.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>

namespace km::syscal {

struct WatcherTiming {
    int quietMs = 250;
    int minIntervalMs = 2000;
    int fallbackScanMs = 5 * 60 * 1000;
};

class FolderWatcher {
public:
    using Timing = WatcherTiming;
    // fire(bool fallback): fallback is true for the periodic scan (nothing was seen).
    FolderWatcher(QString root, std::function<void(bool fallback)> fire, Timing timing = {});
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    // The collection folders to watch besides the root (full paths); any thread.
    void setFolders(const QStringList &folders);
    bool isWatching() const;

private:
    // Shared with the thread, which may outlive the watcher when it is destroyed from `fire`.
    struct Core;
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

} // namespace km::syscal
