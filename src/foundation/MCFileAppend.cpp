#include "foundation/MCFileAppend.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/StrictText.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool appendToFileUsingEncoding(const QString &text, const QString &path, QStringConverter::Encoding encoding)
{
    const std::optional<QByteArray> bytes = km::text::encode(text, encoding);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file is created; any other refusal (a read-only file) leaves it alone.
        if (errno != ENOENT || !bytes)
            return false;
        km::Error ignored;
        return km::files::writeAtomically(path, *bytes, &ignored);
    }
    if (!bytes) {
        ::close(fd);
        return false;
    }
    bool ok = km::files::writeAll(fd, *bytes) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}
