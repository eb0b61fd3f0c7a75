// The one atomic file write: a rewrite keeps the file's mode, a new file gets the mode asked for,
// a stopped write leaves the old bytes and no temporary, and a followed link keeps the link. A
// checked write judges the file it replaced in the same step and puts it back when refused, and
// falls back to a check before a plain rename where renameat2 is refused (interposed here).
#include "platform/base/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// While set, renameat2 fails as on a file system without it.
std::atomic<int> g_renameat2Error{0};

} // namespace

// A definition in the executable comes before the C library's in symbol lookup, so calls to
// renameat2 by name land here. With the error at 0 they pass straight through to the real
// function.
extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Rename2 = int (*)(int, const char *, int, const char *, unsigned int);
    // RTLD_NEXT looks past this definition; a plain lookup would find this function again and
    // recurse without end. The pointer is looked up once and kept.
    static const Rename2 real = reinterpret_cast<Rename2>(::dlsym(RTLD_NEXT, "renameat2"));
    if (const int e = g_renameat2Error.load()) {
        errno = e;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

namespace {

// A file that is missing or cannot be opened reads as empty, the same as an empty file, so the
// tests compare against bytes that are not empty.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Follows links and gives 0 when there is nothing at the path. The mask keeps the permission bits
// together with the set-id and sticky bits and drops the file type.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Another program's whole new file at the path (a temporary of its own, renamed over).
void replaceFrom(const QString &path, const QByteArray &bytes)
{
    // The suffix does not match the *tmp* pattern of leftovers(), so this helper's own temporary
    // is never taken for one of the writer's.
    const QByteArray temp = QFile::encodeName(path) + ".theirs";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    // Both files exist side by side until the rename, so the new one has another inode and its
    // Version differs even where size and time happen to agree.
    ASSERT_EQ(::rename(temp.constData(), QFile::encodeName(path).constData()), 0);
}

// Identifies one state of a path by inode, size and modification time to the nanosecond. The
// default value means no file, and two such values are equal, which lets a check demand that a
// path be free.
struct Version {
    ino_t inode = 0; // 0: no file
    off_t size = 0;
    timespec mtime = {};
    // Takes the same pointer the writer hands to acceptReplaced, where null means that no file was
    // replaced.
    explicit Version(const struct stat *st = nullptr)
    {
        if (st)
            inode = st->st_ino, size = st->st_size, mtime = st->st_mtim;
    }
    bool operator==(const Version &o) const
    {
        return inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// lstat describes a link itself and not its target, since the link is what a rename would replace.
Version versionOf(const QString &path)
{
    struct stat st;
    return Version(::lstat(QFile::encodeName(path).constData(), &st) == 0 ? &st : nullptr);
}

class AtomicFileWriteTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a forced error cannot push later tests onto the
    // fallback path.
    void TearDown() override { g_renameat2Error = 0; }
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // QDir leaves out names with a leading dot unless asked for hidden files, and a hidden
    // temporary would then go unnoticed.
    QStringList leftovers() const { return QDir(dir.path()).entryList({QStringLiteral("*tmp*")}, QDir::Files | QDir::Hidden); }
};

TEST_F(AtomicFileWriteTest, NewFileGetsTheModeAskedForAndARewriteKeepsItsOwn)
{
    const QString p = path("a.plist");
    km::AtomicWriteResult r = km::writeFileAtomically(p, "one");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(contentOf(p), QByteArray("one"));
    EXPECT_EQ(modeOf(p), mode_t(0600));
    EXPECT_EQ(qint64(r.written.st_size), 3);

    // 0640 differs from the 0600 a new file gets, so a rewrite that created its file afresh
    // without copying the mode would be caught.
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    for (auto kind : {km::AtomicWriteOptions::Temporary::Hidden, km::AtomicWriteOptions::Temporary::Suffixed}) {
        km::AtomicWriteOptions o;
        o.temporary = kind;
        ASSERT_TRUE(km::writeFileAtomically(p, "two", o).ok());
        EXPECT_EQ(contentOf(p), QByteArray("two"));
        EXPECT_EQ(modeOf(p), mode_t(0640));
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AtomicFileWriteTest, AStoppedOrFailedWriteLeavesTheOldBytesAndNoTemporary)
{
    const QString p = path("item.ics");
    ASSERT_TRUE(km::writeFileAtomically(p, "old").ok());
    km::AtomicWriteOptions o;
    bool halfSeen = false;
    o.halfWritten = [&] { halfSeen = true; };
    // Returning false calls the write off at the last step, when the new bytes are already in the
    // temporary but the path still holds the old file. The temporary then has to be removed.
    o.beforeRename = [] { return false; };
    const km::AtomicWriteResult r = km::writeFileAtomically(p, "new bytes", o);
    EXPECT_EQ(r.failedStep, km::AtomicWriteResult::Stopped);
    EXPECT_TRUE(halfSeen);
    EXPECT_EQ(contentOf(p), QByteArray("old"));
    EXPECT_TRUE(leftovers().isEmpty());

    // The parent folder does not exist, so the temporary cannot even be created; the result names
    // that step and carries the system's error.
    const km::AtomicWriteResult missing = km::writeFileAtomically(path("no/such/folder"), "x");
    EXPECT_EQ(missing.failedStep, km::AtomicWriteResult::Create);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST_F(AtomicFileWriteTest, AFollowedLinkStaysALinkAndItsTargetIsWritten)
{
    const QString target = path("target.txt");
    const QString link = path("link.txt");
    ASSERT_TRUE(km::writeFileAtomically(target, "old").ok());
    ASSERT_TRUE(QFile::link(target, link));
    km::AtomicWriteOptions o;
    o.followSymlinksAndRefuseReadOnly = true;
    const km::AtomicWriteResult r = km::writeFileAtomically(link, "new", o);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), QByteArray("new"));
    EXPECT_EQ(r.writtenPath, target);

    // Without following, the link itself is replaced by the file.
    ASSERT_TRUE(km::writeFileAtomically(link, "own").ok());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), QByteArray("new"));
}

// The check the vdir writer makes: the file replaced must be the version read.
std::function<bool(const struct stat *)> mustReplace(Version expected, int *calls)
{
    // The expected version is copied into the check, but the counter is only pointed at and must
    // outlive the options that hold the check.
    return [expected, calls](const struct stat *replaced) {
        ++*calls;
        return Version(replaced) == expected;
    };
}

TEST_F(AtomicFileWriteTest, ACheckedWriteJudgesTheFileItReplacedAndKeepsTheMode)
{
    const QString p = path("item.ics");
    ASSERT_TRUE(km::writeFileAtomically(p, "old").ok());
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0644), 0);
    int calls = 0;
    km::AtomicWriteOptions o;
    o.acceptReplaced = mustReplace(versionOf(p), &calls);
    const km::AtomicWriteResult r = km::writeFileAtomically(p, "new", o);
    ASSERT_TRUE(r.ok()) << r.failedStep << " " << r.error;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(contentOf(p), QByteArray("new"));
    EXPECT_EQ(modeOf(p), mode_t(0644));
    // The result describes the very file now at the path, so a caller can use it as the expected
    // version of its next write.
    EXPECT_TRUE(versionOf(p) == Version(&r.written));

    // A free path is taken only while it is free.
    const QString fresh = path("fresh.ics");
    calls = 0;
    // The check is called for a free path as well, with null for the replaced file, which equals
    // Version(). Had a file appeared there, its inode would make the two differ.
    o.acceptReplaced = mustReplace(Version(), &calls);
    ASSERT_TRUE(km::writeFileAtomically(fresh, "first", o).ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(contentOf(fresh), QByteArray("first"));
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(AtomicFileWriteTest, ARefusedFileGoesBackAndAThirdWritersFileStays)
{
    struct Case {
        const char *name;
        bool existing;     // the path holds the version read
        bool outsideFirst; // another program replaces (or creates) the file just before ours goes in
        bool thirdWriter;  // yet another replaces ours while the replaced file is judged
        QByteArray kept;   // the path's bytes afterwards
    };
    const Case cases[] = {
        {"replaced before ours", true, true, false, "theirs"},
        {"created before ours", false, true, false, "theirs"},
        {"replaced before ours, then ours replaced", true, true, true, "third"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, which gives each case a path of its own.
        const QString p = path(c.name);
        if (c.existing) {
            ASSERT_TRUE(km::writeFileAtomically(p, "read").ok());
        }
        // Taken before the write begins. In the case without an existing file this is the "no
        // file" version, so a file created in between counts as a mismatch.
        const Version read = versionOf(p);
        km::AtomicWriteOptions o;
        // Runs when our bytes are ready but not yet at the path, which turns the race with another
        // program into a fixed order of steps.
        o.beforeRename = [&] {
            replaceFrom(p, "theirs");
            return true;
        };
        int calls = 0;
        const auto check = mustReplace(read, &calls);
        o.acceptReplaced = [&](const struct stat *replaced) {
            // The verdict is reached before the third file goes in. In the last case the path goes
            // from "read" to "theirs" to "ours" to "third"; putting "theirs" back at that point
            // would destroy "third", so it must be left alone.
            const bool ok = check(replaced);
            if (c.thirdWriter && replaced)
                replaceFrom(p, "third");
            return ok;
        };
        const km::AtomicWriteResult r = km::writeFileAtomically(p, "ours", o);
        EXPECT_EQ(r.failedStep, km::AtomicWriteResult::Stopped);
        EXPECT_EQ(contentOf(p), c.kept);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.theirs")}, QDir::Files).isEmpty());
    }
}

TEST_F(AtomicFileWriteTest, WithoutRenameat2TheFileIsJudgedJustBeforeAPlainRename)
{
    // EINVAL is what a file system gives for rename flags it does not support, ENOSYS what a
    // kernel without the call gives. Both have to lead to the fallback.
    for (int error : {EINVAL, ENOSYS}) {
        SCOPED_TRACE(error);
        g_renameat2Error = error;
        const QString p = path("item.ics");
        ASSERT_TRUE(km::writeFileAtomically(p, "read").ok());
        int calls = 0;
        km::AtomicWriteOptions o;
        o.acceptReplaced = mustReplace(versionOf(p), &calls);
        ASSERT_TRUE(km::writeFileAtomically(p, "ours", o).ok());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(contentOf(p), QByteArray("ours"));

        replaceFrom(p, "theirs");
        // The options still expect the version from before "ours", so the file now at the path is
        // refused before the rename and is never moved.
        const km::AtomicWriteResult r = km::writeFileAtomically(p, "stale", o);
        EXPECT_EQ(r.failedStep, km::AtomicWriteResult::Stopped);
        EXPECT_EQ(contentOf(p), QByteArray("theirs"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

} // namespace
