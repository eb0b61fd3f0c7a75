#include "platform/objectstore/WalCheckpointer.h"

#include "platform/base/Log.h"

#include <QFile>
#include <sqlite3.h>

namespace km::ostore {

WalCheckpointer::WalCheckpointer(QString path, int busyTimeoutMs, int thresholdFrames)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs), m_threshold(thresholdFrames)
{
}

WalCheckpointer::~WalCheckpointer()
{
    stop();
}

void WalCheckpointer::attach(sqlite3 *db)
{
    sqlite3_wal_hook(db, &WalCheckpointer::walHook, this);
}

void WalCheckpointer::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending = false;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
}

int WalCheckpointer::checkpointsRun() const
{
    std::lock_guard lock(m_mutex);
    return m_runs;
}

int WalCheckpointer::walHook(void *self, sqlite3 *db, const char *schema, int frames)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    if (frames >= kInlineFactor * checkpointer->m_threshold) {
        // The log begins again only at a write that finds it all copied, which a thread copying
        // between back-to-back saves may never leave it: this commit copies the rest itself.
        int done = 0;
        if (sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, &done) == SQLITE_OK)
            checkpointer->m_copied = done;
        return SQLITE_OK;
    }
    // Frames not copied yet, as far as this process knows (a log begun again counts from 0).
    const int copied = checkpointer->m_copied;
    if ((frames >= copied ? frames - copied : frames) >= checkpointer->m_threshold)
        checkpointer->request();
    return SQLITE_OK;
}

void WalCheckpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_pending = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void WalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        if (m_stopping)
            break;
        m_pending = false;
        lock.unlock();
        if (!db) {
            const QByteArray file = QFile::encodeName(m_path);
            const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
            if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
                KM_LOG_WARN(QStringLiteral("the store's log cannot be checkpointed: %1")
                                .arg(QString::fromUtf8(sqlite3_errmsg(db))));
                sqlite3_close_v2(db);
                db = nullptr;
            } else {
                sqlite3_busy_timeout(db, m_busyTimeoutMs);
                // A first read opens the log (a new connection knows the journal mode from the
                // file's header only): before it, a checkpoint finds no log to copy.
                sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
            }
        }
        // Passive: takes no lock a reader or writer waits for; a busy log (another process's
        // checkpoint) is left to the next request.
        if (db) {
            int copied = 0;
            const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, &copied);
            if (rc == SQLITE_OK)
                m_copied = copied;
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                KM_LOG_WARN(QStringLiteral("the store's log checkpoint failed: %1")
                                .arg(QString::fromUtf8(sqlite3_errstr(rc))));
        }
        lock.lock();
        ++m_runs;
    }
    lock.unlock();
    sqlite3_close_v2(db);
}

} // namespace km::ostore
