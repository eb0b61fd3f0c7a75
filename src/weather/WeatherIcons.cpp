/*
 * Decides how weather glyphs can be shown and makes the images for the theme icon case. A glyph is
 * mapped to an icon name, the name to a file, and the file is rendered and tinted; a failure at
 * any step ends in a null image. The source is looked up again on each call unless a test has
 * forced one.
 */
#include "weather/WeatherIcons.h"

#include "foundation/ImageHelpers.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

namespace km::weather {

namespace {
// Negative means not forced; otherwise the value of a WeatherIconSource.
int g_forcedSource = -1;
}

WeatherIconSource weatherIconSource()
{
    if (g_forcedSource >= 0)
        return WeatherIconSource(g_forcedSource);
    if (QFontDatabase::families().contains(kWeatherIconFontFamily))
        return WeatherIconSource::Font;
    // The clear sky icon stands for the whole set here, so a single other icon may still be absent
    // later.
    if (!symbolicIconPath(QStringLiteral("weather-clear-symbolic")).isEmpty())
        return WeatherIconSource::ThemeIcons;
    return WeatherIconSource::None;
}

void setWeatherIconSourceForTesting(int source)
{
    g_forcedSource = source;
}

QFont weatherIconFont(qreal pointSize)
{
    QFont font(kWeatherIconFontFamily);
    font.setPointSizeF(pointSize);
    return font;
}

QString symbolicIconNameForGlyph(const QString &glyph)
{
    // Only a text of exactly one UTF-16 unit can match, so an icon followed by a space finds
    // nothing.
    if (glyph.size() != 1)
        return {};
    switch (glyph.at(0).unicode()) {
    case 'I':
        return QStringLiteral("weather-clear-symbolic");
    case '!':
        return QStringLiteral("weather-overcast-symbolic");
    case '$':
        return QStringLiteral("weather-showers-symbolic");
    case '*':
        return QStringLiteral("weather-storm-symbolic");
    case '?':
        return QStringLiteral("weather-fog-symbolic");
    case '0':
        return QStringLiteral("weather-showers-scattered-symbolic");
    case '6':
    case '9':
        return QStringLiteral("weather-snow-symbolic");
    default:
        return {};
    }
}

QString symbolicIconPath(const QString &iconName)
{
    // Without this check an empty name would search for a file called just ".svg".
    if (iconName.isEmpty())
        return {};
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("icons/Adwaita/scalable/status/%1.svg").arg(iconName));
}

QImage tintedWeatherIcon(const QString &glyph, int pixels, const QColor &color)
{
    const QString path = symbolicIconPath(symbolicIconNameForGlyph(glyph));
    if (path.isEmpty() || pixels <= 0)
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the icon does not cover every pixel.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is passed on for tinting.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    return imageTintedWithColor(image, color);
}

} // namespace km::weather
