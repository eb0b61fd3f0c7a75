/*
 * Works out the program's data folder and creates it for the user alone. ALMANDER_CONTAINER_DIR
 * replaces the whole path; otherwise the identifier is appended to XDG_DATA_HOME, or to
 * ~/.local/share when that is unset or relative.
 */
#include "platform/base/AppGroupContainer.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace km {

QString appGroupIdentifier()
{
    return QStringLiteral(ALMANDER_TEAM_ID "." ALMANDER_MAIN_BUNDLE_ID);
}

QString appGroupContainerRoot()
{
    const QByteArray over = qgetenv("ALMANDER_CONTAINER_DIR");
    if (!over.isEmpty())
        return QDir::cleanPath(QFile::decodeName(over));
    QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QLatin1Char('/') + appGroupIdentifier());
}

bool makePrivateAppGroupContainer()
{
    const QString root = appGroupContainerRoot();
    if (!QFileInfo::exists(root) && !QDir().mkpath(root))
        return false;
    const QByteArray path = QFile::encodeName(root);
    // lstat() does not follow links, so a symbolic link in the folder's place is refused.
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Only the owner's bits stay, for example 0755 becomes 0700.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0)
        return ::chmod(path.constData(), st.st_mode & 0700) == 0;
    return true;
}

} // namespace km
