/*
 * Watches a folder tree through inotify on a thread of its own and turns bursts of events into
 * single callbacks. The thread renews its watches when the wanted folders changed, sleeps in poll
 * until an event, a wake-up or the next deadline, drains the queue and then decides whether to
 * fire. Other threads hand it a folder list under a mutex, or a stop flag, and write to an eventfd
 * to end the sleep.
 */
#include "platform/syscalendar/FolderWatcher.h"

#include "platform/syscalendar/SysCalEnvironment.h"

#include <QHash>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace km::syscal {
namespace {

using Clock = std::chrono::steady_clock;

// Without IN_MODIFY and IN_CLOSE_WRITE, writing into a file directly in the root is not reported.
// IN_ONLYDIR refuses a path that is not a folder.
constexpr uint32_t kRootMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

qint64 msSince(Clock::time_point t) { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count(); }

} // namespace

struct FolderWatcher::Core {
    QString root;
    std::function<void(bool)> fire;
    Timing timing;
    int fd = -1;
    int wakeFd = -1;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    QStringList wanted;
    // Starts true so that the first pass adds the root's watch even if setFolders() was not
    // called.
    bool wantedChanged = true;

    // Runs when both the watcher and the thread have let go, so the descriptors stay open as long
    // as the thread polls them.
    ~Core()
    {
        if (fd >= 0)
            ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    // The eventfd adds up its writes, so several wake-ups before the thread reads it count as one.
    void wake()
    {
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        }
    }
    void run();
    void syncWatches();
    void drainEvents(bool &seen);
};

FolderWatcher::FolderWatcher(QString root, std::function<void(bool)> fire, Timing timing)
    : m_core(std::make_shared<Core>())
{
    m_core->root = std::move(root);
    m_core->fire = std::move(fire);
    m_core->timing = timing;
    m_core->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_core->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_core->fd < 0 || m_core->wakeFd < 0)
        warn(QStringLiteral("No change notices for %1: inotify is not available").arg(m_core->root));
    m_thread = std::thread([core = m_core] { core->run(); });
}

FolderWatcher::~FolderWatcher()
{
    // Set before the wake-up; the other way round the thread could wake, see no stop and sleep
    // again.
    m_core->stop = true;
    m_core->wake();
    // A subscriber may drop the last reference from within `fire`: the thread then ends by itself.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else if (m_thread.joinable())
        m_thread.join();
}

bool FolderWatcher::isWatching() const { return m_core->fd >= 0; }

void FolderWatcher::setFolders(const QStringList &folders)
{
    {
        std::lock_guard lock(m_core->mutex);
        if (folders == m_core->wanted)
            return;
        m_core->wanted = folders;
        m_core->wantedChanged = true;
    }
    m_core->wake();
}

void FolderWatcher::Core::syncWatches()
{
    QStringList folders;
    {
        // Copied under the lock, so the inotify calls below don't hold up setFolders().
        std::lock_guard lock(mutex);
        if (!wantedChanged)
            return;
        wantedChanged = false;
        folders = wanted;
    }
    // Adding a watch twice only updates its mask; folders that went away drop theirs by themselves.
    inotify_add_watch(fd, root.toLocal8Bit().constData(), kRootMask);
    for (const QString &f : folders)
        inotify_add_watch(fd, f.toLocal8Bit().constData(), kFolderMask);
}

void FolderWatcher::Core::drainEvents(bool &seen)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is non-blocking: once the queue is empty, read fails and the loop ends.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buffer + i);
            // Records vary in length: the header is followed by len bytes of padded name.
            i += ssize_t(sizeof(inotify_event) + ev->len);
            // The kernel dropped events, so which files changed is unknown; it counts as a change.
            if (ev->mask & IN_Q_OVERFLOW) {
                seen = true;
                continue;
            }
            if (ev->mask & IN_IGNORED)
                continue;
            // Hidden names are our own temporary files (and ignored entries).
            if (ev->len > 0 && ev->name[0] == '.')
                continue;
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                std::lock_guard lock(mutex);
                wantedChanged = true; // a new collection folder may need its watch
            }
            seen = true;
        }
    }
}

void FolderWatcher::Core::run()
{
    if (fd < 0 || wakeFd < 0)
        return;
    bool pending = false;
    auto lastEvent = Clock::now();
    auto firstPending = Clock::now();
    // Set back by one interval so that the first change after the start waits only for quiet.
    auto lastFire = Clock::now() - std::chrono::milliseconds(timing.minIntervalMs);
    auto lastScan = Clock::now();
    while (!stop) {
        syncWatches();
        int timeout = timing.fallbackScanMs - int(msSince(lastScan));
        // With the default timing, a first event 1900 ms ago, the last 50 ms ago and the last fire
        // 5 s ago leave 200, 100 and -3000 ms: the sleep is 100 ms. Steady events thus can't put
        // off the callback for ever.
        if (pending) {
            const qint64 quietLeft = timing.quietMs - msSince(lastEvent);
            const qint64 intervalLeft = timing.minIntervalMs - msSince(lastFire);
            const qint64 latencyLeft = timing.minIntervalMs - msSince(firstPending);
            timeout = int(std::max<qint64>(0, std::max(std::min(quietLeft, latencyLeft), intervalLeft)));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        ::poll(fds, 2, std::max(0, timeout));
        if (stop)
            break;
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            (void)!::read(wakeFd, &v, sizeof v);
        }
        if (fds[0].revents & POLLIN) {
            bool seen = false;
            drainEvents(seen);
            if (seen) {
                if (!pending)
                    firstPending = Clock::now();
                pending = true;
                lastEvent = Clock::now();
            }
        }
        const bool quiet = msSince(lastEvent) >= timing.quietMs || msSince(firstPending) >= timing.minIntervalMs;
        if (pending && quiet && msSince(lastFire) >= timing.minIntervalMs) {
            // Cleared before the callback: events that arrive while it runs wait in the queue and
            // start a new burst.
            pending = false;
            lastFire = Clock::now();
            // A normal callback also restarts the wait for the fallback scan.
            lastScan = lastFire;
            fire(false);
        } else if (!pending && msSince(lastScan) >= timing.fallbackScanMs) {
            lastScan = Clock::now();
            fire(true);
        }
    }
}

} // namespace km::syscal
