// Checkpoints of a store's write-ahead log on a thread of their own. A commit that leaves as many
// frames as the threshold (SQLite's own, 1000) in the log past the last checkpoint asks for one and
// returns: the saving thread neither copies the pages back nor waits for their flush to disk. A
// commit that leaves the log at kInlineFactor times the threshold checkpoints itself, as SQLite
// would, so the log begins again at the next write and stays bounded.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace km::ostore {

class WalCheckpointer {
public:
    static constexpr int kThresholdFrames = 1000;
    static constexpr int kInlineFactor = 8;

    WalCheckpointer(QString path, int busyTimeoutMs, int thresholdFrames = kThresholdFrames);
    ~WalCheckpointer();   // stop()
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Replaces db's automatic checkpoints by requests to this thread. db must be closed before
    // this checkpointer goes.
    void attach(sqlite3 *db);
    // Ends the thread after the checkpoint it is running; later requests are dropped.
    void stop();
    // Checkpoints run so far (tests).
    int checkpointsRun() const;

private:
    static int walHook(void *self, sqlite3 *db, const char *schema, int frames);
    void request();
    void run();

    const QString m_path;
    const int m_busyTimeoutMs;
    const int m_threshold;
    std::atomic<int> m_copied{0};   // log frames the last checkpoint had copied
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stopping = false;
    int m_runs = 0;
    std::thread m_thread;
};

} // namespace km::ostore
