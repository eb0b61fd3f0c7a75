/*
 * Reads a regular file whole or not at all. The limit is applied to the bytes that arrive, not to
 * the size fstat reports, so a file that grows during the read is still caught.
 */
#include "platform/base/LimitedFileRead.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km {

LimitedFileRead readFileWithLimit(const QString &path, qint64 limit)
{
    LimitedFileRead result;
    // Never waits on the file: a FIFO or a device (a link to /dev/zero) is refused, not read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.errorString = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat st;
    // Asks the open descriptor, not the path, which could name another file by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.errorString = QStringLiteral("not a regular file");
        ::close(fd);
        return result;
    }
    constexpr qint64 kChunk = 64 * 1024;
    for (;;) {
        const qint64 before = result.bytes.size();
        // Asks for up to one byte beyond the limit. With limit 10, a 10-byte file gives 10 bytes
        // and then 0, the end; an 11-byte file gives 11 and is TooLarge.
        const qint64 want = std::min(kChunk, limit + 1 - before);
        result.bytes.resize(before + want);
        const ssize_t n = ::read(fd, result.bytes.data() + before, size_t(want));
        if (n < 0 && errno == EINTR) {
            // Takes back the growth before the retry.
            result.bytes.resize(before);
            continue;
        }
        if (n < 0) {
            result.bytes.clear();
            result.errorString = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return result;
        }
        result.bytes.resize(before + n);
        if (result.bytes.size() > limit) {
            result.bytes.clear();
            result.status = LimitedFileRead::TooLarge;
            ::close(fd);
            return result;
        }
        if (n == 0)
            break; // end of file
    }
    ::close(fd);
    result.status = LimitedFileRead::Read;
    return result;
}

} // namespace km
