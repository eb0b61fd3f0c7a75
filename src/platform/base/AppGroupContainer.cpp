#include "platform/base/AppGroupContainer.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>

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

} // namespace km
