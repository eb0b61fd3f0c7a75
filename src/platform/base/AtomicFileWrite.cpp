#include "platform/base/AtomicFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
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
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail(AtomicWriteResult::Rename, errno, -1, temporary);
    syncFolderOf(r.writtenPath);
    return r;
}

} // namespace km
