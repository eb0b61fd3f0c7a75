/*
 * Keeps one shared, in-memory reading of a calendar folder tree per root, as snapshots that a scan
 * or a recorded write replaces whole. The first caller of shared() fills the tree from the index
 * if that can be used and leaves the comparison with the disk to a background thread; otherwise it
 * reads the folders itself. Afterwards the watcher triggers rescans, which take over the readings
 * of unchanged files, tell the subscribers and save the index. m_scanMutex puts scans and writes
 * in sequence, while m_mutex guards the published pointers, so once the first reading is done a
 * reader does not wait for a scan.
 */
#include "platform/syscalendar/VdirTree.h"

#include "platform/base/BackgroundThread.h"
#include "platform/base/HeapTrim.h"
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/TreeIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km::syscal {
namespace {

// Never destroyed: a folder check's thread may hold the last reference to a tree while the
// process exits, and the tree's end still reads the registry.
struct TreeGlobals {
    std::mutex registryMutex;
    // Weak, so the registry does not keep a tree alive; an expired entry is replaced by shared()
    // or erased by the tree's destructor.
    QHash<QString, std::weak_ptr<VdirTree>> registry;
    std::mutex hookMutex;
    std::function<void(const QString &)> beforeReconcile;
    std::function<void(const QString &)> beforeIndexItems;
    std::mutex indexWriteMutex; // one index write at a time
};
TreeGlobals &treeGlobals()
{
    static auto *globals = new TreeGlobals;
    return *globals;
}
// References into the object that is never destroyed, so they stay valid while the process tears
// down its other globals.
std::mutex &g_registryMutex = treeGlobals().registryMutex;
QHash<QString, std::weak_ptr<VdirTree>> &g_registry = treeGlobals().registry;
std::mutex &g_hookMutex = treeGlobals().hookMutex;
std::function<void(const QString &)> &g_beforeReconcile = treeGlobals().beforeReconcile;
std::function<void(const QString &)> &g_beforeIndexItems = treeGlobals().beforeIndexItems;
std::mutex &g_indexWriteMutex = treeGlobals().indexWriteMutex;
std::mutex g_preloadMutex;
// A std::thread that is still joinable when destroyed terminates the process, so once preload()
// has started it, finishBackgroundWork() has to run before exit.
std::thread g_preloadThread;                        // guarded by g_preloadMutex
// Strong references: without them a preloaded tree would end as soon as the preloading loop moved
// on, since the registry holds it weakly.
std::vector<std::shared_ptr<VdirTree>> g_preloaded; // guarded by g_preloadMutex

qint64 ctimeOfStat(const struct stat &st) { return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec; }

// Real time rather than monotonic, because the value is compared with file timestamps, which count
// from the same epoch.
qint64 wallClockNs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The added slash keeps siblings out: with root /a/cal, /a/cal/x is inside, but /a/calendar/x and
// /a/cal itself are not. Both paths must be canonical, and root must not end in a slash.
bool isInside(const QString &root, const QString &canonical)
{
    return canonical.startsWith(root + QLatin1Char('/'));
}

// Directory entries (not "." and ".."), without hidden ones; *listed false when the folder
// could not be opened, and *reason then says why.
QStringList listEntries(const QString &path, bool *listed = nullptr, QString *reason = nullptr)
{
    QStringList out;
    DIR *d = ::opendir(QFile::encodeName(path).constData());
    if (listed)
        *listed = d != nullptr;
    if (!d) {
        if (reason)
            *reason = QString::fromLocal8Bit(::strerror(errno));
        // An empty list also stands for an empty folder, so a caller that must tell the two apart
        // has to pass listed.
        return out;
    }
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        out.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    // readdir gives no defined order; sorting makes scans visit the entries in the same order each
    // time.
    out.sort();
    return out;
}

// The entry's stat when it is of the wanted kind, directly or through a symlink that stays in root.
bool statEntry(const QString &root, const QString &path, bool wantDir, struct stat &st)
{
    // lstat first, so that a symlink is seen as one and its target can be checked before it is
    // followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // The canonical path is empty for a dangling link, and it resolves links along the way, so
        // a chain that ends outside root is refused too.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty() || !isInside(root, target))
            return false;
        // From here st describes the target, so the size and stamp that callers take from it are
        // those of the real file and not of the link.
        if (::stat(QFile::encodeName(target).constData(), &st) != 0)
            return false;
    }
    return wantDir ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// Opens a file to read without waiting on it: a FIFO or a device is refused (-1), whatever the
// name's stat said a moment before.
int openRegularFile(const QString &path)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer to appear. O_NOCTTY keeps a
    // terminal from becoming the process's controlling one, and O_CLOEXEC keeps the descriptor out
    // of started programs.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    // fstat looks at what was really opened; the name may have been given to something else since
    // it was last checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// At most 16 MiB and a byte of a file (a file that grew past the limit fails to read).
bool readWholeFile(const QString &path, QByteArray *out)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxItemFileSize) {
        ::close(fd);
        return false;
    }
    // The buffer is sized once, so bytes appended after the fstat are not read. If the file
    // shrinks from 1000 to 600 bytes meanwhile, read returns 600, then 0, and the result is cut to
    // 600.
    out->resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < out->size()) {
        const ssize_t n = ::read(fd, out->data() + done, size_t(out->size() - done));
        // A signal interrupted the call before anything was read, so the same range is asked for
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    out->truncate(done);
    return true;
}

// The test is case sensitive: "a.ics" counts, while "A.ICS" and ".a.ics" do not.
bool isItemFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".ics")) && !name.startsWith(QLatin1Char('.')) && name.size() > 4;
}

} // namespace

// A file renamed into place has another inode than the one it replaces, so the stamp differs even
// where size and modification time agree.
FileStamp stampOfStat(const struct stat &st)
{
    return FileStamp{quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A symlink gives its own stamp, not its target's; a path that cannot be examined gives a default
// FileStamp.
FileStamp stampOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOfStat(st);
}

// Returns the one live tree of a root. The caller that creates it does the first reading on its
// own thread; callers arriving meanwhile get the same tree at once. The root must already be
// canonical, as it is the registry's key.
std::shared_ptr<VdirTree> VdirTree::shared(const QString &canonicalRoot)
{
    std::shared_ptr<VdirTree> t;
    std::unique_lock<std::mutex> scanLock;
    {
        std::lock_guard lock(g_registryMutex);
        if (auto found = g_registry.value(canonicalRoot).lock())
            return found;
        t.reset(new VdirTree(canonicalRoot));
        // Threads and callbacks started later hold the tree through this weak pointer, so it must
        // be set before readFirstTime().
        t->m_self = t;
        t->m_ready = false;
        // Held through the first reading: a scan or a write of another thread waits for it.
        scanLock = std::unique_lock(t->m_scanMutex);
        // Inserted only after the scan mutex is taken, so no other thread can reach the tree and
        // scan or write ahead of the first reading.
        g_registry.insert(canonicalRoot, t);
    }
    // Outside the registry's lock: another caller gets the tree at once, and waits in
    // snapshot() only when it reads it before the first reading is done.
    const bool foldersDiffer = t->readFirstTime();
    // The reading threads' and the parse's scratch memory is free now.
    km::releaseFreeHeapMemory();
    {
        std::lock_guard lock(t->m_mutex);
        t->m_ready = true;
        // From m_ready on, folders() returns the full snapshot. The looks may go only now, since
        // readFirstTime() still compares them with the folders it read.
        t->m_looks.reset();
    }
    t->m_readyChanged.notify_all();
    // The index's folders were handed out, then the index was refused and the folders read.
    if (foldersDiffer)
        t->notifySubscribers();
    return t;
}

namespace {

// Compares what folders() showed early, not the items. Both maps run in name order, so equal trees
// pair up folder by folder, and a differing number of folders makes std::equal return false.
bool sameLooks(const TreeSnapshot &a, const TreeSnapshot &b)
{
    return std::equal(a.folders.begin(), a.folders.end(), b.folders.begin(), b.folders.end(), [](const auto &x, const auto &y) {
        const FolderState &f = x.second, &g = y.second;
        return f.name == g.name && f.path == g.path && f.displayName == g.displayName && f.color == g.color
            && f.writable == g.writable && f.hasEvents == g.hasEvents && f.hasTodos == g.hasTodos;
    });
}

} // namespace

// Fills the tree before it is marked ready, and returns true only when looks from the index were
// already published and the folders then read differ from them. The caller holds m_scanMutex, so
// the reconcile thread's rescan cannot begin until shared() returns.
bool VdirTree::readFirstTime()
{
    std::weak_ptr<VdirTree> weak = m_self;
    if (loadIndex()) {
        {
            std::lock_guard lock(m_reconcileMutex);
            // Cleared before the thread starts; cleared later, it could overwrite the thread's own
            // "done" and leave waiters to time out.
            m_reconciled = false;
        }
        startWatcher({});
        // The thread gets a weak pointer and takes a strong one only while it checks, so a tree
        // dropped before that is not kept alive by it.
        m_reconcileThread = std::thread([weak] {
            // The check runs beside the start's own work (the Today window's first fetch).
            km::markThisThreadAsBackgroundWork();
            if (auto self = weak.lock())
                self->reconcile();
        });
        return false;
    }
    // The variant without locking, because shared() already holds the non-recursive m_scanMutex.
    rescanLocked();
    saveIndex();
    startWatcher({});
    // Taken only here, because rescanLocked(), saveIndex() and startWatcher() lock m_mutex
    // themselves.
    std::lock_guard lock(m_mutex);
    return m_looks && !sameLooks(*m_looks, *m_snapshot);
}

void VdirTree::setBeforeReconcileForTesting(std::function<void(const QString &root)> block)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeReconcile = std::move(block);
}

// The block runs between publishing the looks and reading the items, so a test can hold a tree in
// the state where folders() answers and snapshot() still waits.
void VdirTree::setBeforeIndexItemsForTesting(std::function<void(const QString &root)> block)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeIndexItems = std::move(block);
}

// Empty when there is no index directory, which turns both loading and saving off.
QString VdirTree::indexPath() const
{
    const QString dir = treeIndexDirectory();
    return dir.isEmpty() ? QString() : treeIndexPath(dir, m_root);
}

// Works in two steps: the folders' looks are published first, which wakes callers of folders(),
// and then the items are read. On false after the first step m_looks stays set, and
// readFirstTime() compares it with what it reads from the folders.
bool VdirTree::loadIndex()
{
    const QString path = indexPath();
    if (path.isEmpty())
        return false;
    const std::unique_ptr<TreeIndexFile> file = TreeIndexFile::open(path, m_root);
    if (!file)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_looks = std::make_shared<const TreeSnapshot>(file->looks());
    }
    m_readyChanged.notify_all();
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        // Copied so the hook runs without the lock; a hook that blocks does not hold up other
        // threads that use or set the hooks.
        hook = g_beforeIndexItems;
    }
    if (hook)
        hook(m_root);
    std::shared_ptr<TreeSnapshot> loaded = file->readItems();
    if (!loaded)
        return false;
    std::lock_guard lock(m_mutex);
    m_snapshot = std::move(loaded);
    return true;
}

void VdirTree::saveIndex()
{
    const QString path = indexPath();
    if (path.isEmpty() || m_stopping.load())
        return;
    // The snapshot is fetched after this lock is held, so of two queued saves of a tree the later
    // one cannot write an older state over a newer one.
    std::lock_guard lock(g_indexWriteMutex);
    if (!writeTreeIndex(path, *currentSnapshot()))
        warn(QStringLiteral("The index of calendar folder %1 cannot be written to %2").arg(m_root, path));
}

// Compares an index-loaded tree with the disk by an ordinary rescan. Waiters are released even
// when nothing changed or the tree is stopping.
void VdirTree::reconcile()
{
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_beforeReconcile;
    }
    if (hook)
        hook(m_root);
    const bool changed = rescan() && !m_stopping.load();
    // Subscribers are told before anyone waiting hears that the check is done.
    if (changed)
        notifySubscribers();
    {
        std::lock_guard lock(m_reconcileMutex);
        m_reconciled = true;
    }
    m_reconciledChanged.notify_all();
    // Saved last, so those waiting for the check do not also wait for the index to be written.
    if (changed)
        saveIndex();
}

void VdirTree::preload(const QStringList &canonicalRoots)
{
    std::lock_guard lock(g_preloadMutex);
    // The thread stays joinable after its work is done, so further calls do nothing until
    // finishBackgroundWork() has taken it.
    if (g_preloadThread.joinable() || canonicalRoots.isEmpty())
        return;
    g_preloadThread = std::thread([canonicalRoots] {
        for (const QString &root : canonicalRoots) {
            // Read without g_preloadMutex, which is held just for the push, so the mutex is not
            // blocked for the length of a first reading.
            auto tree = shared(root);
            std::lock_guard lock(g_preloadMutex);
            g_preloaded.push_back(std::move(tree));
        }
    });
}

void VdirTree::finishBackgroundWork()
{
    {
        std::unique_lock lock(g_preloadMutex);
        if (g_preloadThread.joinable()) {
            std::thread preloading = std::move(g_preloadThread);
            // The preloading thread locks this mutex for each tree it stores; joining it with the
            // mutex held would deadlock.
            lock.unlock();
            preloading.join();
        }
    }
    // Gathered after the preload has ended, so its trees are included. The strong references also
    // keep a tree's destructor, which locks g_registryMutex, from running inside the locked block
    // below.
    std::vector<std::shared_ptr<VdirTree>> trees;
    {
        std::lock_guard lock(g_registryMutex);
        for (const auto &weak : std::as_const(g_registry))
            if (auto t = weak.lock())
                trees.push_back(std::move(t));
    }
    for (const auto &t : trees) {
        // Set before the join so that a scan under way gives up at its next file or at its end,
        // without publishing its result.
        t->m_stopping = true;
        if (t->m_reconcileThread.joinable() && t->m_reconcileThread.get_id() != std::this_thread::get_id())
            t->m_reconcileThread.join();
    }
}

bool VdirTree::isReconciled() const
{
    std::lock_guard lock(m_reconcileMutex);
    return m_reconciled;
}

// Returns false when the time runs out first; the check itself goes on.
bool VdirTree::waitUntilReconciled(int timeoutMs) const
{
    std::unique_lock lock(m_reconcileMutex);
    return m_reconciledChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_reconciled; });
}

// Starts with an empty tree that does not exist, so m_snapshot is not null and the first scan has
// something to compare with.
VdirTree::VdirTree(QString root) : m_root(std::move(root))
{
    auto s = std::make_shared<TreeSnapshot>();
    s->root = m_root;
    m_snapshot = s;
}

VdirTree::~VdirTree()
{
    // The last owner may be the reconciling thread itself.
    if (m_reconcileThread.joinable()) {
        // A thread cannot join itself. This happens when the reconciling thread's strong pointer
        // turns out to be the last one.
        if (m_reconcileThread.get_id() == std::this_thread::get_id())
            m_reconcileThread.detach();
        else
            m_reconcileThread.join();
    }
    m_watcher.reset();
    std::lock_guard lock(g_registryMutex);
    auto it = g_registry.find(m_root);
    // Between the last reference going and this lock, shared() may have registered a new tree for
    // the same root; its entry is not expired and must stay.
    if (it != g_registry.end() && it->expired())
        g_registry.erase(it);
}

void VdirTree::startWatcher(const FolderWatcher::Timing &timing)
{
    std::weak_ptr<VdirTree> weak = m_self;
    m_watcher.reset();
    m_watcher = std::make_unique<FolderWatcher>(
        m_root,
        [weak](bool fallback) {
            if (auto self = weak.lock())
                self->onWatcherFire(fallback);
        },
        timing);
    QStringList folders;
    // Not snapshot(): this also runs during the first reading, before m_ready, where snapshot()
    // would wait for its own thread.
    for (const auto &[name, f] : currentSnapshot()->folders)
        folders.append(f.path);
    m_watcher->setFolders(folders);
}

void VdirTree::setWatcherTiming(const FolderWatcher::Timing &timing) { startWatcher(timing); }

// Blocks until the first reading is done. The returned snapshot stays as it is; later scans
// publish a new one beside it.
std::shared_ptr<const TreeSnapshot> VdirTree::snapshot() const
{
    std::unique_lock lock(m_mutex);
    m_readyChanged.wait(lock, [this] { return m_ready; });
    return m_snapshot;
}

// Can return before the items are read. The folders then come from the index with null items, so a
// caller must not follow items here.
std::shared_ptr<const TreeSnapshot> VdirTree::folders() const
{
    std::unique_lock lock(m_mutex);
    m_readyChanged.wait(lock, [this] { return m_ready || m_looks; });
    return m_ready ? m_snapshot : m_looks;
}

std::shared_ptr<const TreeSnapshot> VdirTree::currentSnapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot;
}

void VdirTree::onWatcherFire(bool fallback)
{
    if (rescan()) {
        notifySubscribers();
        saveIndex();
    }
}

namespace {

// The first 4 KiB of a regular file ("displayname", "color").
QString readSmallText(const QString &path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return {};
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return QString::fromUtf8(bytes).trimmed();
}

// Temporary files this layer's writers leave when they are killed: ".<name>.<hex>.tmp".
bool isOwnTemporaryName(const char *name)
{
    // For example ".a.ics.1f3c.tmp" matches, while ".a.ics.1F3C.tmp" and "a.ics.1f3c.tmp" do not;
    // files of that last kind are left alone.
    static const QRegularExpression re(QStringLiteral("^\\..+\\.[0-9a-f]{1,16}\\.tmp$"));
    return name[0] == '.' && re.match(QFile::decodeName(name)).hasMatch();
}

constexpr qint64 kStaleTemporarySeconds = 60;

// Removes the temporary files of killed writers older than a minute (a live writer renames its
// file within moments).
void removeStaleTemporaryFiles(const QString &folder)
{
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return;
    const qint64 now = qint64(::time(nullptr));
    while (dirent *e = ::readdir(d)) {
        if (!isOwnTemporaryName(e->d_name))
            continue;
        struct stat st;
        // Works relative to the opened folder and does not follow links, so only regular files
        // lying in this very folder are removed.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // With a modification time of 100, the file is kept at 160 and removed at 161; a time in
        // the future gives a negative age and is kept.
        if (now - qint64(st.st_mtim.tv_sec) > kStaleTemporarySeconds)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// One item file of a rescan, put into items: the last reading when the file is as it was, else a
// new reading. An unreadable file keeps its last good reading, or is kept as failed so its warning
// is not repeated. Sets folderChanged when the folder's readings differ from the last ones.
void rescanItem(const QString &root, const QString &folderPath, const QString &fileName,
                const std::map<QString, ItemEntry> *oldItems, std::map<QString, ItemEntry> &items, bool &folderChanged)
{
    if (!isItemFileName(fileName))
        return;
    const QString filePath = folderPath + QLatin1Char('/') + fileName;
    struct stat fst;
    if (!statEntry(root, filePath, false, fst))
        return;
    // Taken before the file is read: if the file changes during the reading, the next scan sees
    // another stamp and reads it again.
    const FileStamp stamp = stampOfStat(fst);
    const ItemEntry *prev = nullptr;
    if (oldItems) {
        const auto it = oldItems->find(fileName);
        if (it != oldItems->end())
            prev = &it->second;
    }
    const qint64 ctime = ctimeOfStat(fst);
    // The change time catches a rewrite that kept size and modification time (set back by hand).
    if (prev && ((prev->stamp == stamp && (prev->ctimeNs == 0 || prev->ctimeNs == ctime)) || (prev->failedStamp && *prev->failedStamp == stamp))) {
        items.emplace(fileName, *prev);
        return;
    }
    ItemEntry e;
    e.fileName = fileName;
    e.ctimeNs = ctime;
    e.readAtNs = wallClockNs();
    QString error;
    if (fst.st_size > kMaxItemFileSize) {
        error = QStringLiteral("%1 is larger than 16 MiB; not read").arg(filePath);
    } else {
        QByteArray bytes;
        if (!readWholeFile(filePath, &bytes)) {
            error = QStringLiteral("%1 cannot be read").arg(filePath);
        } else {
            ReadResult r = readItem(bytes, filePath);
            e.file = std::move(r.file);
            error = r.error;
            e.stamp = stamp;
        }
    }
    if (!e.file) {
        warn(QStringLiteral("Unreadable calendar item: %1").arg(error));
        if (!prev || !prev->file) {
            // A new name that cannot be read counts as a change, so the map holding its failed
            // stamp is published.
            if (!prev)
                folderChanged = true;
            e.failedStamp = stamp;
            e.stamp = {};
            items.emplace(fileName, e); // kept so the warning is not repeated
            return;
        }
        // A half-written file keeps its last good reading.
        ItemEntry kept = *prev;
        kept.failedStamp = stamp;
        items.emplace(fileName, kept);
        return;
    }
    folderChanged = true;
    items.emplace(fileName, std::move(e));
}

} // namespace

bool VdirTree::readItemText(const QString &folderName, const QString &fileName, QByteArray *out) const
{
    const QString path = m_root + QLatin1Char('/') + folderName + QLatin1Char('/') + fileName;
    struct stat st;
    // Cleared first, so out is empty whenever the result is false.
    out->clear();
    return isItemFileName(fileName) && statEntry(m_root, path, false, st) && st.st_size <= kMaxItemFileSize
        && readWholeFile(path, out);
}

bool VdirTree::rescan()
{
    std::lock_guard scanLock(m_scanMutex);
    return rescanLocked();
}

// Builds a new snapshot beside the old one and swaps it in at the end; returns whether anything
// visible changed. The caller must hold m_scanMutex, and nothing is published when the root cannot
// be listed or the tree is stopping.
bool VdirTree::rescanLocked()
{
    const auto old = currentSnapshot();
    auto next = std::make_shared<TreeSnapshot>();
    next->root = m_root;
    struct stat rootSt;
    next->exists = ::stat(QFile::encodeName(m_root).constData(), &rootSt) == 0 && S_ISDIR(rootSt.st_mode);
    bool rootListed = false;
    QString reason;
    const QStringList names = next->exists ? listEntries(m_root, &rootListed, &reason) : QStringList();
    // A missing root is not noted as unlistable; that case has its own warning below.
    noteFolderListing(m_root, !next->exists || rootListed, reason);
    if (!rootListed) {
        // A root that cannot be read (unmounted, renamed for a moment) takes nothing away: its
        // folders go only with a scan that reads it.
        if (old->exists && !next->exists)
            warn(QStringLiteral("Calendar folder %1 cannot be read; its calendars are kept until it can").arg(m_root));
        return false;
    }
    bool changed = next->exists != old->exists;

    for (const QString &name : names)
        if (rescanFolder(name, *old, *next))
            changed = true;
    // Stopped part-way: nothing of it is published.
    if (m_stopping.load())
        return false;
    // Catches removed folders, which the loop does not visit. From {A, B} to {A} the sizes differ;
    // from {A, B} to {A, C} they are equal, but rescanFolder() already reported C as new.
    if (next->folders.size() != old->folders.size())
        changed = true;
    {
        std::lock_guard lock(m_mutex);
        m_snapshot = next;
    }
    // Null during the first reading, since readFirstTime() starts the watcher after the scan and
    // startWatcher() gives it the folders then.
    if (m_watcher) {
        QStringList folders;
        for (const auto &[name, f] : next->folders)
            folders.append(f.path);
        m_watcher->setFolders(folders);
    }
    return changed;
}

void VdirTree::readFolderLook(FolderState &f)
{
    const QString title = readSmallText(f.path + QStringLiteral("/displayname"));
    f.displayName = title.isEmpty() ? f.name : title;
    const QString colorPath = f.path + QStringLiteral("/color");
    const QString colorText = readSmallText(colorPath);
    if (!colorText.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("^#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})?$"));
        const auto m = re.match(colorText);
        if (m.hasMatch()) {
            // The alpha is set apart because QColor reads eight digits as #AARRGGBB while the file
            // has it last: "#3366CC80" becomes #3366CC with alpha 128.
            f.color = QColor(QLatin1Char('#') + m.captured(1));
            if (!m.captured(2).isEmpty())
                f.color.setAlpha(m.captured(2).toInt(nullptr, 16));
        } else {
            const FileStamp cs = stampOf(colorPath);
            std::lock_guard lock(m_mutex);
            // Warned once per version of the file: an edited colour file has a new stamp and is
            // reported again if still unreadable.
            if (m_warnedMeta.value(colorPath) != cs) {
                m_warnedMeta.insert(colorPath, cs);
                warn(QStringLiteral("Unreadable colour in %1").arg(colorPath));
            }
        }
    }
    // Asks the system instead of reading mode bits, so a read-only mount counts as not writable.
    f.writable = ::access(QFile::encodeName(f.path).constData(), W_OK) == 0;
}

// Reports a folder at its first failed listing and stays quiet until a listing succeeds, which
// removes it from the set so that a later failure is reported anew.
void VdirTree::noteFolderListing(const QString &path, bool listed, const QString &reason)
{
    {
        std::lock_guard lock(m_mutex);
        if (listed) {
            m_unreadableFolders.remove(path);
            return;
        }
        if (m_unreadableFolders.contains(path))
            return;
        m_unreadableFolders.insert(path);
    }
    reportUnreadableFolder(path, reason);
}

// Adds one folder to next and returns whether it differs from old. An entry that is not a folder
// is left out; if it was one before, the caller notices by the number of folders.
bool VdirTree::rescanFolder(const QString &name, const TreeSnapshot &old, TreeSnapshot &next)
{
    const QString path = m_root + QLatin1Char('/') + name;
    struct stat st;
    if (!statEntry(m_root, path, true, st))
        return false;
    FolderState f;
    f.name = name;
    f.path = path;
    readFolderLook(f);

    const auto oldFolderIt = old.folders.find(name);
    const std::map<QString, ItemEntry> *oldItems =
        oldFolderIt != old.folders.end() ? oldFolderIt->second.items.get() : nullptr;
    auto items = std::make_shared<std::map<QString, ItemEntry>>();
    bool folderChanged = oldItems == nullptr;
    bool folderListed = false;
    QString reason;
    const QStringList fileNames = listEntries(path, &folderListed, &reason);
    noteFolderListing(path, folderListed, reason);
    if (folderListed && f.writable)
        removeStaleTemporaryFiles(path);
    if (!folderListed && oldItems) {
        // A folder that cannot be listed keeps its last reading.
        f.items = oldFolderIt->second.items;
        f.hasEvents = oldFolderIt->second.hasEvents;
        f.hasTodos = oldFolderIt->second.hasTodos;
        next.folders.emplace(name, std::move(f));
        return false;
    }
    for (const QString &fileName : fileNames) {
        // The folder is not added to next, which does not matter because rescanLocked() discards
        // the whole scan when stopping.
        if (m_stopping.load())
            return false;
        rescanItem(m_root, path, fileName, oldItems, *items, folderChanged);
    }
    // Finds deleted files: with a.ics and b.ics before and only a.ics now, no single item reports
    // a change, but 2 differs from 1.
    if (oldItems && oldItems->size() != items->size())
        folderChanged = true;
    for (const auto &[n, e] : *items) {
        if (!e.file)
            continue;
        (e.file->kind == ParsedFile::Kind::Todo ? f.hasTodos : f.hasEvents) = true;
    }
    if (!folderChanged && oldItems)
        f.items = oldFolderIt->second.items;
    else
        f.items = items;
    const bool changed = oldFolderIt == old.folders.end() || folderChanged
        || oldFolderIt->second.displayName != f.displayName || oldFolderIt->second.color != f.color
        || oldFolderIt->second.writable != f.writable;
    next.folders.emplace(name, std::move(f));
    return changed;
}

// Puts a file just written, or with a null file one just deleted, into the snapshot without a
// scan. Subscribers are called after the scan mutex is released, so they may scan or write
// themselves.
void VdirTree::recordWrite(const QString &folderName, const QString &fileName, const FileStamp &stamp,
                           std::shared_ptr<const ParsedFile> file, bool notify)
{
    {
        std::lock_guard scanLock(m_scanMutex);
        recordWriteLocked(folderName, fileName, stamp, std::move(file));
    }
    if (notify)
        notifySubscribers();
}

// Lets a caller change a file and record it as one step that no scan can split. While holding it,
// use recordWriteLocked(); recordWrite() and rescan() would deadlock on the same mutex.
std::unique_lock<std::mutex> VdirTree::lockForWrite() { return std::unique_lock(m_scanMutex); }

void VdirTree::recordWriteLocked(const QString &folderName, const QString &fileName, const FileStamp &stamp,
                                 std::shared_ptr<const ParsedFile> file)
{
    {
        const auto old = snapshot();
        // A shallow copy: folders share their item maps with the old snapshot, so the written
        // folder's map is copied below before it is changed.
        auto next = std::make_shared<TreeSnapshot>(*old);
        auto it = next->folders.find(folderName);
        // A folder the snapshot does not know yet gets nothing recorded here; a later scan reads
        // it with its files.
        if (it != next->folders.end()) {
            auto items = std::make_shared<std::map<QString, ItemEntry>>(*it->second.items);
            if (file) {
                // The change time stays 0, so the next scan compares the stamp alone and does not
                // take this write for an outside change.
                ItemEntry e;
                e.fileName = fileName;
                e.stamp = stamp;
                e.file = file;
                (file->kind == ParsedFile::Kind::Todo ? it->second.hasTodos : it->second.hasEvents) = true;
                (*items)[fileName] = std::move(e);
            } else {
                // The folder's hasEvents and hasTodos are left as they are; a scan works them out
                // afresh from the items.
                items->erase(fileName);
            }
            it->second.items = items;
        }
        std::lock_guard lock(m_mutex);
        m_snapshot = next;
    }
}

VdirTree::Token VdirTree::subscribe(std::function<void()> changed)
{
    std::lock_guard lock(m_subscriberMutex);
    // Tokens count up and are not reused, so an old token cannot remove a later subscriber.
    const Token t = m_nextToken++;
    m_subscribers.emplace(t, std::move(changed));
    return t;
}

void VdirTree::unsubscribe(Token token)
{
    std::lock_guard lock(m_subscriberMutex);
    m_subscribers.erase(token);
}

void VdirTree::notifySubscribers()
{
    // Copied so that the callbacks run without m_subscriberMutex and may subscribe or unsubscribe.
    // One removed after the copy is still called in this round.
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(m_subscriberMutex);
        for (const auto &[t, f] : m_subscribers)
            calls.push_back(f);
    }
    for (const auto &f : calls)
        f();
}

} // namespace km::syscal
