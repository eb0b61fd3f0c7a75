// The weather icon glyphs of the reports drawn on screen: with the icon font "Climacons-Font"
// installed, as its characters; otherwise as the icon theme's symbolic weather icons, tinted;
// with neither, not at all (the views say the font is missing). Main thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace km::weather {

enum class WeatherIconSource { Font, ThemeIcons, None };

inline const QString kWeatherIconFontFamily = QStringLiteral("Climacons-Font");

// The font when it is installed, else the icons when the theme has them.
WeatherIconSource weatherIconSource();
// Tests: forces a source (nullopt-like: pass -1 to look again).
void setWeatherIconSourceForTesting(int source);

// The icon font at the size (the family is asked for whether installed or not).
QFont weatherIconFont(qreal pointSize);
// "weather-clear-symbolic" and so on for a glyph; empty for a glyph without icon.
QString symbolicIconNameForGlyph(const QString &glyph);
// The file of a symbolic icon in the data folders' Adwaita theme; empty when absent.
QString symbolicIconPath(const QString &iconName);
// The glyph's icon, `pixels` square, in the colour; null without icon.
QImage tintedWeatherIcon(const QString &glyph, int pixels, const QColor &color);

} // namespace km::weather
