#include "platform/base/AtomicFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace km {

namespace {

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The final path behind a chain of symbolic links (the path itself when it is none).
QString followLinks(const QString &path)
{
    QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    int depth = 128;
    while (--depth && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : path;
}

int openTemporary(const QString &path, AtomicWriteOptions::Temporary kind, mode_t mode, QByteArray *name)
{
    if (kind == AtomicWriteOptions::Temporary::Suffixed) {
        *name = QFile::encodeName(path) + ".tmp-XXXXXX";
        return ::mkstemp(name->data());
    }
    const QFileInfo info(path);
    *name = QFile::encodeName(QStringLiteral("%1/.%2.%3.tmp")
                                  .arg(info.path(), info.fileName())
                                  .arg(QRandomGenerator::global()->generate64(), 0, 16));
    return ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

void syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool renameWith(const QByteArray &from, const QByteArray &to, unsigned int flags)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0;
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS;
}

// Rounds of a put-back before it gives up when other writers keep replacing the path.
constexpr int kMaxRounds = 16;

// One version of a file: a freed inode number soon comes back for another file.
bool sameVersion(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Puts the file now at `temporary` (the one our file replaced) back at `target`, where our file
// `ours` should be. A third writer's file found there instead is newer than the one put back, so
// it takes the path again. True when `temporary` is left holding a file that may go: ours, or one
// a later writer replaced; false when nothing is left there, or when writers kept replacing the
// path (the temporary then stays as it is).
bool putBack(const QByteArray &temporary, const QByteArray &target, const struct stat &ours)
{
    struct stat expected = ours;
    for (int round = 0; round < kMaxRounds; ++round) {
        struct stat back;
        if (::lstat(temporary.constData(), &back) != 0)
            return false;
        if (!renameWith(temporary, target, RENAME_EXCHANGE)) {
            // The path was removed meanwhile: the file goes back alone unless one appeared again.
            if (errno == ENOENT && renameWith(temporary, target, RENAME_NOREPLACE))
                return false;
            if (errno == ENOENT || errno == EEXIST)
                continue;
            return false;
        }
        struct stat out;
        if (::lstat(temporary.constData(), &out) != 0)
            return false;
        if (sameVersion(out, expected))
            return true;
        expected = back;
    }
    return false;
}

struct Placed {
    AtomicWriteResult::Step failedStep = AtomicWriteResult::None;
    int error = 0;
    bool temporaryLeft = false; // the temporary's name still holds a file that is to go
};

// The temporary `ours` takes the path in one step with the file it replaces; `accept` judges that
// file (see AtomicWriteOptions::acceptReplaced).
Placed placeChecked(const QByteArray &temporary, const QByteArray &target, const struct stat &ours,
                    const std::function<bool(const struct stat *)> &accept)
{
    for (int round = 0; round < kMaxRounds; ++round) {
        if (renameWith(temporary, target, RENAME_EXCHANGE)) {
            struct stat replaced;
            const bool seen = ::lstat(temporary.constData(), &replaced) == 0;
            const int error = errno;
            if (seen && accept(&replaced))
                return {AtomicWriteResult::None, 0, true};
            const bool left = putBack(temporary, target, ours);
            return {seen ? AtomicWriteResult::Stopped : AtomicWriteResult::Rename, seen ? 0 : error, left};
        }
        if (errno != ENOENT)
            break;
        // No file at the path: the new one goes in only while the path is still free.
        if (!accept(nullptr))
            return {AtomicWriteResult::Stopped, 0, true};
        if (renameWith(temporary, target, RENAME_NOREPLACE))
            return {};
        if (errno != EEXIST)
            break;
    }
    if (!unsupported(errno))
        return {AtomicWriteResult::Rename, errno, true};
    // No exchange here: the path's file is judged just before a plain rename.
    struct stat now;
    if (!accept(::lstat(target.constData(), &now) == 0 ? &now : nullptr))
        return {AtomicWriteResult::Stopped, 0, true};
    if (::rename(temporary.constData(), target.constData()) != 0)
        return {AtomicWriteResult::Rename, errno, true};
    return {};
}

} // namespace

AtomicWriteResult writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteOptions &options)
{
    AtomicWriteResult r;
    r.writtenPath = options.followSymlinksAndRefuseReadOnly ? followLinks(path) : path;
    const QByteArray target = QFile::encodeName(r.writtenPath);
    auto fail = [&](AtomicWriteResult::Step step, int error, int fd, const QByteArray &temporary) {
        if (fd >= 0)
            ::close(fd);
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        r.failedStep = step;
        r.error = error;
        return r;
    };

    mode_t mode = options.newFileMode;
    bool keepMode = false;
    struct stat old;
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        keepMode = true;
        if (options.followSymlinksAndRefuseReadOnly && ::access(target.constData(), W_OK) != 0)
            return fail(AtomicWriteResult::Create, errno, -1, {});
    }
    // open() narrows a new file's mode by the umask; otherwise the mode is set as it stands.
    const bool byUmask = !keepMode && options.newFileModeHonoursUmask;

    QByteArray temporary;
    const int fd = openTemporary(r.writtenPath, options.temporary, byUmask ? mode : 0600, &temporary);
    if (fd < 0)
        return fail(AtomicWriteResult::Create, errno, -1, {});
    r.temporaryPath = QFile::decodeName(temporary);
    if (!byUmask && ::fchmod(fd, mode) != 0)
        return fail(AtomicWriteResult::Mode, errno, fd, temporary);
    const qsizetype half = bytes.size() / 2;
    bool ok = writeAll(fd, bytes.constData(), half);
    if (ok && options.halfWritten)
        options.halfWritten();
    ok = ok && writeAll(fd, bytes.constData() + half, bytes.size() - half);
    if (!ok || ::fsync(fd) != 0 || ::fstat(fd, &r.written) != 0)
        return fail(AtomicWriteResult::Write, errno, fd, temporary);
    if (::close(fd) != 0)
        return fail(AtomicWriteResult::Close, errno, -1, temporary);
    if (options.beforeRename && !options.beforeRename())
        return fail(AtomicWriteResult::Stopped, 0, -1, temporary);
    if (options.acceptReplaced) {
        const Placed placed = placeChecked(temporary, target, r.written, options.acceptReplaced);
        if (placed.failedStep != AtomicWriteResult::None)
            return fail(placed.failedStep, placed.error, -1, placed.temporaryLeft ? temporary : QByteArray());
        // The temporary's name now holds the file replaced.
        if (placed.temporaryLeft)
            ::unlink(temporary.constData());
    } else if (::rename(temporary.constData(), target.constData()) != 0) {
        return fail(AtomicWriteResult::Rename, errno, -1, temporary);
    }
    syncFolderOf(r.writtenPath);
    return r;
}

} // namespace km
