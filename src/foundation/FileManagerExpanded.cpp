/*
 * Locates the application's shared folders and copies, moves, removes and creates files on top of
 * POSIX calls and Qt. Operations that take a name and a parent folder first turn them into a path
 * through childPath, then hand it to the recursive helpers. Failures become km::Error values
 * through errorFromErrno, which keeps the errno as the underlying error. The documents folder path
 * is the only state kept between calls, and a mutex guards it. Existence tests look at the item
 * itself and do not follow links, so a dangling link counts as a taken name.
 */
#include "foundation/FileManagerExpanded.h"
#include "foundation/PathUtilities.h"

#include "BuildConfig.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/AtomicFileWrite.h"
#include "platform/base/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Guards g_documents. An empty string there means that the path has not been computed yet.
QMutex g_documentsMutex;
QString g_documents;

// Uses lstat so that a link is found even when its target is gone. Any lstat failure, not just a
// missing item, reads as false.
bool existsAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool makeFolder(const QString &path, int *err)
{
    *err = 0;
    if (QDir().mkpath(path))
        return true;
    *err = errno ? errno : EIO;
    return false;
}

// Returns the path whether or not the folder could be made, so callers learn of a failure only
// when they use it.
QString folderCreatedOnDemand(const QString &path, const char *what)
{
    if (!existsAt(path)) {
        int err = 0;
        if (!makeFolder(path, &err))
            KM_LOG_ERROR(QStringLiteral("Error creating %1 (%2): %3")
                             .arg(QLatin1String(what), QUrl::fromLocalFile(path).toString(),
                                  km::files::errorFromErrno(err, path, true).toString()));
    }
    return path;
}

QString groupLibraryPath()
{
    return km::path::appendingPathComponent(km::appGroupContainerRoot(), QStringLiteral("Library"));
}

void setError(km::Error *error, const km::Error &e)
{
    if (error)
        *error = e;
}

km::Error invalidName(const QString &name, const QString &parent)
{
    QVariantMap info;
    info.insert(km::Error::kLocalizedDescriptionKey,
                QStringLiteral("The name \u201c%1\u201d is not a file name inside %2.").arg(name, parent));
    info.insert(km::Error::kFilePathKey, parent);
    return km::Error(km::files::kCocoaErrorDomain, km::files::WriteInvalidFileNameError, info);
}

// On failure the error describes the read side. The errno fallback to EIO keeps the error from
// carrying code 0 when Qt fails without setting errno.
bool readAll(const QString &path, QByteArray *out, km::Error *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, km::files::errorFromErrno(errno ? errno : EIO, path, false));
        return false;
    }
    // Cleared so that a value left by an earlier call is not mistaken for the cause of a read
    // failure.
    errno = 0;
    *out = f.readAll();
    // QFile::readAll returns whatever it got, even after an error, so the file's error state has
    // to be checked separately.
    if (f.error() != QFileDevice::NoError) {
        setError(error, km::files::errorFromErrno(errno ? errno : EIO, path, false));
        return false;
    }
    return true;
}

// Copies a link, a folder or a file to a target that must not exist yet. It stops at the first
// failure and leaves the entries copied so far, so a caller that wants no partial folder has to
// remove it.
bool copyRecursively(const QString &from, const QString &to, km::Error *error)
{
    const QFileInfo info(from);
    // Links are handled before folders because isDir follows links: a link to a folder would
    // otherwise be copied as the folder's whole content.
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), to)) {
            setError(error, km::files::errorFromErrno(errno ? errno : EIO, to, true));
            return false;
        }
        return true;
    }
    if (info.isDir()) {
        // mkdir fails when the name exists, so a folder is never merged into one that is already
        // there.
        if (::mkdir(QFile::encodeName(to).constData(), 0777) != 0) {
            setError(error, km::files::errorFromErrno(errno, to, true));
            return false;
        }
        const QStringList entries = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &e : entries)
            if (!copyRecursively(from + QLatin1Char('/') + e, to + QLatin1Char('/') + e, error))
                return false;
        return true;
    }
    QByteArray bytes;
    if (!readAll(from, &bytes, error))
        return false;
    // Exclusive create: never write through an existing file or link at the target.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, km::files::errorFromErrno(errno, to, true));
        return false;
    }
    int err = km::files::writeAll(fd, bytes);
    // close can report a write error that was delayed, so its result counts as well. An earlier
    // error from writeAll takes precedence.
    if (::close(fd) != 0 && !err)
        err = errno;
    // The exclusive open proved that this call created the file, so the incomplete copy can be
    // removed without touching anyone else's data.
    if (err) {
        ::unlink(QFile::encodeName(to).constData());
        setError(error, km::files::errorFromErrno(err, to, true));
        return false;
    }
    return true;
}

// Removes a file, a link or a whole folder tree. A missing item is an error here, not a success.
bool removeRecursively(const QString &path, km::Error *error)
{
    const QFileInfo info(path);
    // exists follows links and is false for a dangling one, so isSymLink is asked too; such a link
    // can then still be removed.
    if (!info.exists() && !info.isSymLink()) {
        setError(error, km::files::errorFromErrno(ENOENT, path, true));
        return false;
    }
    // A link to a folder goes to the unlink below, which removes the link and leaves the folder's
    // content alone.
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir(path).removeRecursively()) {
            setError(error, km::files::errorFromErrno(errno ? errno : EACCES, path, true));
            return false;
        }
        return true;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        setError(error, km::files::errorFromErrno(errno, path, true));
        return false;
    }
    return true;
}

// rename(2) without replacing an existing target; across file systems, copy then remove.
bool moveNoReplace(const QString &from, const QString &to, km::Error *error)
{
    // The target is tested before the source, so when both are wrong the caller is told that the
    // target exists.
    if (existsAt(to)) {
        setError(error, km::files::errorFromErrno(EEXIST, to, true));
        return false;
    }
    if (!existsAt(from)) {
        setError(error, km::files::errorFromErrno(ENOENT, from, false));
        return false;
    }
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    // Saved at once, because the calls that follow may change errno.
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without RENAME_NOREPLACE: the target was checked just above.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
    }
    // Only EXDEV, meaning source and target lie on different file systems, leads to the copy
    // below; other errors end the move.
    if (err != EXDEV) {
        setError(error, km::files::errorFromErrno(err, to, true));
        return false;
    }
    if (!copyRecursively(from, to, error))
        return false;
    // The target is complete by now, so a source that cannot be removed is logged and the move
    // still succeeds.
    km::Error ignored;
    if (!removeRecursively(from, &ignored))
        KM_LOG_WARN(QStringLiteral("Moved %1 but could not remove it: %2").arg(from, ignored.toString()));
    return true;
}

} // namespace

namespace km::files {

// Picks the code from the errno and the side that failed: ENOENT gives 4 when writing and 260 when
// reading. An existing file, a full disk and a too long name have one code for both sides, and an
// errno not listed gives 512 or 256.
km::Error errorFromErrno(int err, const QString &path, bool writing)
{
    int code = writing ? WriteUnknownError : ReadUnknownError;
    switch (err) {
    case ENOENT:
        code = writing ? NoSuchFileError : ReadNoSuchFileError;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = writing ? WriteNoPermissionError : ReadNoPermissionError;
        break;
    case EEXIST:
        code = WriteFileExistsError;
        break;
    case ENOSPC:
    case EDQUOT:
        code = WriteOutOfSpaceError;
        break;
    case ENAMETOOLONG:
        code = WriteInvalidFileNameError;
        break;
    default:
        break;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    QVariantMap info;
    info.insert(km::Error::kFilePathKey, path);
    info.insert(km::Error::kLocalizedDescriptionKey,
                QStringLiteral("The file \u201c%1\u201d couldn\u2019t be %2: %3")
                    .arg(km::path::lastPathComponent(path), writing ? QStringLiteral("written") : QStringLiteral("read"), reason));
    info.insert(km::Error::kUnderlyingErrorKey, QVariant::fromValue(km::Error::make(kPOSIXErrorDomain, err, reason)));
    return km::Error(kCocoaErrorDomain, code, info);
}

// Joins the two, resolves "." and ".." in the text, then requires the result to lie strictly below
// the parent. With parent "/p", the name "a/../b" gives "/p/b", while ".." gives "/" and "." gives
// "/p", and both are refused.
QString childPath(const QString &parent, const QString &name, km::Error *error)
{
    const QString cleanParent = QDir::cleanPath(parent);
    bool ok = !name.isEmpty() && !name.contains(QChar(0)) && !parent.isEmpty() && !parent.contains(QChar(0));
    QString joined;
    if (ok) {
        joined = QDir::cleanPath(cleanParent + QLatin1Char('/') + name);
        // The trailing slash in the prefix matters: without it "../pq" under "/p" would become
        // "/pq" and pass as a child. The root already ends in a slash and gets no second one.
        const QString prefix = cleanParent == QLatin1String("/") ? cleanParent : cleanParent + QLatin1Char('/');
        ok = joined.startsWith(prefix) && joined.size() > prefix.size();
    }
    if (!ok) {
        setError(error, invalidName(name, parent));
        return QString();
    }
    return joined;
}

bool writeAtomically(const QString &path, const QByteArray &bytes, km::Error *error)
{
    km::AtomicWriteOptions options;
    options.newFileMode = 0666;
    options.newFileModeHonoursUmask = true;
    options.followSymlinksAndRefuseReadOnly = true;
    const km::AtomicWriteResult r = km::writeFileAtomically(path, bytes, options);
    if (r.ok())
        return true;
    setError(error, errorFromErrno(r.error ? r.error : EIO, path, true));
    return false;
}

// Returns the errno instead of a bool so that callers can combine it with the result of close. The
// descriptor stays open and belongs to the caller.
int writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal that interrupts the write before any byte is written is no failure; the same
        // range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO, since repeating it could loop without end.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

void resetDocumentsDirectoryCache()
{
    QMutexLocker lock(&g_documentsMutex);
    g_documents.clear();
}

} // namespace km::files

QString preSandboxAlmanderDocumentsDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return km::path::appendingPathComponent(km::path::expandingTildeInPath(data), QStringLiteral(ALMANDER_MAIN_BUNDLE_ID));
}

QUrl _groupLibraryURL()
{
    return QUrl::fromLocalFile(groupLibraryPath());
}

QString cachesDirectory()
{
    return folderCreatedOnDemand(km::path::appendingPathComponent(groupLibraryPath(), QStringLiteral("Caches")),
                                 "Caches Directory");
}

QString applicationSupport()
{
    return folderCreatedOnDemand(
        km::path::appendingPathComponent(groupLibraryPath(), QStringLiteral("Application Support")),
        "Application Support Directory");
}

QString almanderDocumentsDirectory()
{
    // Held while the folder is created, so that threads calling at the same time do the first-time
    // work once. The mutex is not recursive: nothing called below may come back to this function.
    QMutexLocker lock(&g_documentsMutex);
    if (!g_documents.isEmpty())
        return g_documents;
    const QString path = km::path::appendingPathComponent(applicationSupport(), QStringLiteral(ALMANDER_MAIN_BUNDLE_ID));
    if (!existsAt(path)) {
        int err = 0;
        if (!makeFolder(path, &err))
            KM_LOG_ERROR(QStringLiteral("Error creating almanderDocumentsDirectory (%1): %2")
                             .arg(path, km::files::errorFromErrno(err, path, true).toString()));
    }
    g_documents = path;
    return path;
}

bool copyItemNamedToPathParentDirectoryError(const QString &name, const QString &toPath, const QString &parentDirectory,
                                             km::Error *error)
{
    const QString from = km::files::childPath(parentDirectory, name, error);
    // The second path is only computed when the first is valid, so the error about the name is not
    // overwritten by one about toPath.
    const QString to = from.isNull() ? QString() : km::files::childPath(parentDirectory, toPath, error);
    if (to.isNull())
        return false;
    // Source first, then target: the opposite order to moveNoReplace, which matters only for the
    // error given when both are wrong.
    if (!existsAt(from)) {
        setError(error, km::files::errorFromErrno(ENOENT, from, false));
        return false;
    }
    if (existsAt(to)) {
        setError(error, km::files::errorFromErrno(EEXIST, to, true));
        return false;
    }
    if (!copyRecursively(from, to, error)) {
        km::Error ignored;
        // A failed file copy removes its own partial file, so only a folder can be left half
        // filled. The cleanup uses its own error object, and the caller keeps the error of the
        // copy.
        if (existsAt(to) && QFileInfo(to).isDir())
            removeRecursively(to, &ignored);
        return false;
    }
    return true;
}

bool moveItemNamedToPathParentDirectoryError(const QString &name, const QString &toPath, const QString &parentDirectory,
                                             km::Error *error)
{
    const QString from = km::files::childPath(parentDirectory, name, error);
    const QString to = from.isNull() ? QString() : km::files::childPath(parentDirectory, toPath, error);
    if (to.isNull())
        return false;
    return moveNoReplace(from, to, error);
}

bool removeItemNamedParentDirectoryError(const QString &name, const QString &parentDirectory, km::Error *error)
{
    const QString path = km::files::childPath(parentDirectory, name, error);
    if (path.isNull())
        return false;
    return removeRecursively(path, error);
}

namespace {
// Puts the number before the extension: "/d/a.txt" with 2 gives "/d/a-2.txt", and "/d/notes" with
// 1 gives "/d/notes-1".
QString candidate(const QString &path, int n)
{
    const QString ext = km::path::pathExtension(path);
    const QString suffix = ext.isEmpty() ? QString() : QStringLiteral(".%1").arg(ext);
    return QStringLiteral("%1-%2%3").arg(km::path::deletingPathExtension(path)).arg(n).arg(suffix);
}
} // namespace

QString uniquePath(const QString &path)
{
    if (!existsAt(path))
        return path;
    for (int n = 1;; ++n) {
        const QString c = candidate(path, n);
        if (!existsAt(c))
            return c;
    }
}

QString createFileAtUniquePath(const QString &path, const QByteArray &contents, km::Error *error)
{
    // Round 0 tries the path itself, later rounds the numbered names. If "a.txt" and "a-1.txt" are
    // taken, the file becomes "a-2.txt".
    for (int n = 0;; ++n) {
        const QString c = n == 0 ? path : candidate(path, n);
        const int fd = ::open(QFile::encodeName(c).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name moves on to the next number. Another error, such as a missing
            // folder, would repeat for each candidate and never end the loop.
            if (errno == EEXIST)
                continue;
            setError(error, km::files::errorFromErrno(errno, c, true));
            return QString();
        }
        int err = km::files::writeAll(fd, contents);
        if (::close(fd) != 0 && !err)
            err = errno;
        if (err) {
            ::unlink(QFile::encodeName(c).constData());
            setError(error, km::files::errorFromErrno(err, c, true));
            return QString();
        }
        return c;
    }
}

bool addSkipBackupAttributeToItemAtURL(const QUrl &url)
{
    const QString path = url.toLocalFile();
    static const char kName[] = "user.xdg.robots.backup";
    // The length 5 covers "false" without its terminating zero. With flags 0 the attribute is
    // created or, if present, overwritten.
    if (::setxattr(QFile::encodeName(path).constData(), kName, "false", 5, 0) == 0)
        return true;
    const km::Error e = km::files::errorFromErrno(errno, path, true);
    std::fprintf(stderr, "Error excluding %s from backup %s\n", km::path::lastPathComponent(path).toUtf8().constData(),
                 e.toString().toUtf8().constData());
    return false;
}

QString temporaryFilePathWithExtension(const QString &extension)
{
    const QString name = QStringLiteral("%1.%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), extension);
    return km::path::appendingPathComponent(QDir::tempPath(), name);
}

QUrl temporaryFileURLWithExtension(const QString &extension)
{
    return QUrl::fromLocalFile(temporaryFilePathWithExtension(extension));
}

// A free target goes through moveNoReplace. An existing one is replaced by rename where possible,
// otherwise by reading the source whole, writing it atomically and only then unlinking the source.
bool moveAndReplace(const QUrl &from, const QUrl &to, km::Error *error)
{
    const QString src = from.toLocalFile();
    const QString dst = to.toLocalFile();
    if (!existsAt(dst)) {
        // A local error is used so that the message can be logged even when the caller passes no
        // error pointer.
        km::Error e;
        if (!moveNoReplace(src, dst, &e)) {
            KM_LOG_ERROR(QStringLiteral("Error moving exported file to selected location!  ") + e.localizedDescription());
            setError(error, e);
            return false;
        }
        return true;
    }
    // Only a regular file is replaced; a folder, device or pipe at the target is an error.
    struct stat st;
    // lstat does not follow links, so a link at the target is refused too, even if it leads to a
    // regular file.
    if (::lstat(QFile::encodeName(dst).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        km::Error e = km::files::errorFromErrno(EEXIST, dst, true);
        KM_LOG_ERROR(QStringLiteral("Error replacing %1 with the exported file: not a regular file").arg(dst));
        setError(error, e);
        return false;
    }
    // The same file system renames over the target atomically; otherwise the bytes are written to
    // a temporary file beside the target and renamed over it.
    if (QFileInfo(src).isFile() && ::rename(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) == 0)
        return true;
    QByteArray bytes;
    km::Error e;
    // The write starts only after the whole source has been read, so an unreadable source leaves
    // the target as it was.
    if (!readAll(src, &bytes, &e) || !km::files::writeAtomically(dst, bytes, &e)) {
        KM_LOG_ERROR(QStringLiteral("Error replacing %1 with the exported file: %2").arg(dst, e.localizedDescription()));
        setError(error, e);
        return false;
    }
    // The new content is already in place, so a leftover source is only logged.
    if (::unlink(QFile::encodeName(src).constData()) != 0)
        KM_LOG_WARN(QStringLiteral("Replaced %1 but could not remove %2").arg(dst, src));
    return true;
}
