/*
 * Supplies what an export to a file needs: a folder private to the user, a unique name in it, an
 * exclusive create and a hand-over to the thread pool. Naming and creating are separate steps, so
 * only createPrivateExportFile settles that the name is free.
 */
#include "export/CalendarItemExporter.h"

#include <QDir>
#include <QFile>
#include <QRunnable>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString privateExportFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath() + QStringLiteral("/almander-exports-%1").arg(getuid());
    else
        base += QStringLiteral("/almander-exports");
    const QByteArray path = QFile::encodeName(base);
    // An existing entry is accepted here, as the folder is reused between exports; the checks
    // below judge what it is.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Only a real folder of ours that no one else may enter.
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return {};
    // A mode of 0755 leaves 0055 under the mask and is set back to 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return base;
}

QUrl temporaryExportFileURL(const QString &fileExtension)
{
    QString folder = privateExportFolder();
    if (folder.isEmpty())
        folder = QDir::tempPath(); // the file itself is still created 0600 and exclusively
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + fileExtension;
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

int createPrivateExportFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

void runExportWork(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(QRunnable::create(std::move(work)));
}
