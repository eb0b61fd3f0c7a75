/*
 * Renders the plug-in's view once for each icon size and writes the pictures into the user's icon
 * theme. A view has to arrive through setContentView() before display() writes anything, and
 * removeIcons() deletes the same paths again. Both go by m_canPublish, which the constructor
 * settles once from the icon name and the data folder.
 */
#include "docktile/HostDockTile.h"

#include "docktile/KMOverlayDateOnAppIcon.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QtDebug>

#include <sys/stat.h>
#include <utime.h>

namespace km::docktile {

HostDockTile::HostDockTile(const QString &iconName, const QString &dataHome)
    : m_iconName(iconName), m_hicolor(QDir(dataHome).filePath(QStringLiteral("icons/hicolor")))
{
    m_canPublish = isThemeIconName(iconName) && !dataHome.isEmpty();
}

HostDockTile::~HostDockTile() = default;

const QList<int> &HostDockTile::iconSizes()
{
    static const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

bool HostDockTile::isThemeIconName(const QString &iconName)
{
    // The name becomes a file name inside the theme, so one that could lead to another folder is
    // refused: "mail" passes, "../mail" does not.
    return !iconName.isEmpty() && !iconName.contains(QLatin1Char('/')) && !iconName.contains(QStringLiteral(".."))
        && iconName != QStringLiteral(".");
}

QString HostDockTile::iconPath(int size) const
{
    return QStringLiteral("%1/%2x%2/apps/%3.png").arg(m_hicolor).arg(size).arg(m_iconName);
}

void HostDockTile::setContentView(QWidget *view)
{
    // Deletes the view held before, so a caller that keeps a pointer to it needs one that notices,
    // as the plug-in's QPointer does.
    m_view.reset(view);
    if (view)
        view->resize(128, 128);
}

void HostDockTile::display()
{
    if (!m_canPublish) {
        if (!m_loggedRefusal)
            qWarning() << "dock tile: the icon name" << m_iconName << "is not a theme name; nothing is written";
        m_loggedRefusal = true;
        return;
    }
    if (!m_view)
        return;
    auto *overlay = qobject_cast<KMOverlayDateOnAppIcon *>(m_view.get());
    for (int size : iconSizes()) {
        QImage image;
        if (overlay) {
            image = overlay->renderImage(size);
        } else {
            image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.scale(qreal(size) / m_view->width(), qreal(size) / m_view->height());
            m_view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const QString path = iconPath(size);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes a temporary file and renames it in commit(), so a shell never reads a
        // half-written PNG. A size that fails is logged and the next one is still tried.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            qWarning() << "dock tile: cannot write" << path << file.errorString();
    }
    // GTK-based shells rescan the theme when the folder's modification time changes.
    ::utime(QFile::encodeName(m_hicolor).constData(), nullptr);
}

void HostDockTile::removeIcons()
{
    if (!m_canPublish)
        return;
    // Goes by path, so PNGs left by an earlier run are removed too; a file that is not there is
    // passed over.
    for (int size : iconSizes())
        QFile::remove(iconPath(size));
    ::utime(QFile::encodeName(m_hicolor).constData(), nullptr);
}

} // namespace km::docktile
