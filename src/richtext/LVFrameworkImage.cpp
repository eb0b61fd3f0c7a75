#include "richtext/LVFrameworkImage.h"

#include <QFile>

QImage frameworkImage(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = QStringLiteral(":/LVRichText/") + name + QStringLiteral(".png");
    if (!QFile::exists(path))
        return {};
    QImage image(path);
    image.setDevicePixelRatio(2); // drawn at twice the resolution of its point size
    return image;
}
