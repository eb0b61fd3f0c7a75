/*
 * Loads and saves the list as one archive, so a reader finds either the old file or the new one.
 * save() archives the list, writes it to a temporary beside the target, syncs it and renames it
 * over the target. load() clears leftover temporaries, reads within the size limit and decodes. A
 * failure to read or to decode takes the same path: the file is moved aside and an empty list
 * returned.
 */
#include "platform/usernotify/PendingNotificationFile.h"

#include "platform/base/AppGroupContainer.h"
#include "platform/base/LimitedFileRead.h"
#include "platform/base/Log.h"
#include "platform/usernotify/UserNotificationCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km::unotify {
namespace {

// write() may take only part of the bytes, so the loop goes on from the count done so far, and an
// interrupted call is simply repeated.
bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

QString PendingNotificationFile::defaultPath()
{
    return QDir(km::appGroupContainerRoot()).filePath(kFileName);
}

QList<UserNotification> PendingNotificationFile::load() const
{
    // Temporaries of saves that a crash or a kill cut short.
    const QFileInfo info(m_path);
    // The pattern matches the temporaries of every process id, so a save in progress would lose
    // its file here.
    for (const QString &stale : info.dir().entryList({info.fileName() + QStringLiteral(".tmp*")}, QDir::Files | QDir::Hidden))
        QFile::remove(info.dir().filePath(stale));
    if (!QFileInfo::exists(m_path))
        return {};
    const km::LimitedFileRead read = km::readFileWithLimit(m_path, kMaximumBytes);
    km::Error error;
    std::optional<QList<UserNotification>> list;
    if (read.status == km::LimitedFileRead::Read) {
        km::KeyedCoderLimits limits;
        limits.maximumBytes = kMaximumBytes;
        list = UserNotificationCoding::notificationsFromData(read.bytes, &error, limits);
    } else {
        error = km::Error::make(QStringLiteral("NSCocoaErrorDomain"), 256,
                                read.status == km::LimitedFileRead::TooLarge ? QStringLiteral("too large") : read.errorString);
    }
    // A decoded list with no entries is a valid result and returns here; only a missing one counts
    // as corrupt.
    if (list)
        return *list;
    const QString aside = m_path + QStringLiteral(".corrupt");
    // QFile::rename refuses an existing target, so just the latest corrupt file is kept.
    QFile::remove(aside);
    const bool moved = QFile::rename(m_path, aside);
    KM_LOG_ERROR(QStringLiteral("[UserNotificationCenter] the scheduled notifications in %1 do not read (%2); %3 and starting "
                                "with none")
                     .arg(m_path, error.toString(), moved ? QStringLiteral("set aside as ") + aside : QStringLiteral("left")));
    return {};
}

bool PendingNotificationFile::save(const QList<UserNotification> &notifications) const
{
    km::Error error;
    const QByteArray bytes = UserNotificationCoding::archivedData(notifications, &error);
    // No bytes means the archiving failed; the file on disk stays as it was.
    if (bytes.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[UserNotificationCenter] scheduled notifications not archived: %1").arg(error.toString()));
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray target = QFile::encodeName(m_path);
    // In the same directory, so the rename stays within one file system. Process 4711 writes
    // "ScheduledNotifications.data.tmp4711", which load() finds by its ".tmp" part.
    const QByteArray temporary = target + ".tmp" + QByteArray::number(qint64(::getpid()));
    // The mode given to open() applies only to a newly created file, so fchmod sets it on a
    // leftover one too. O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The fsync comes before the rename, so that a crash cannot leave the final name on data that
    // never reached the disk.
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    // close() stands first in the expression so that it also runs after a failed write, and its
    // own failure stops the rename.
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        KM_LOG_ERROR(QStringLiteral("[UserNotificationCenter] cannot write %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(writeErrno ? writeErrno : errno))));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace km::unotify
