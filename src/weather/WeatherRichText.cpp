/*
 * Measures, restyles and draws a line of text made of runs, each with its own font and colour, and
 * formats the numbers shown in it. A run with an iconGlyph is treated as a square image followed
 * by a space, whatever its text. Measuring and drawing share the same run width, so a caller can
 * place other things after the drawn text.
 */
#include "weather/WeatherRichText.h"

#include "weather/NSStringNimbraSubstring.h"
#include "weather/WeatherIcons.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>

QString WeatherRichText::plainText() const
{
    QString text;
    for (const WeatherTextRun &run : runs)
        text += run.text;
    return text;
}

// Positions count characters over all runs together. A run partly inside the range is split in up
// to three: in 25°/12° C, position 4 with length 3 gives "25°/", "12°" and " C", and only the
// middle one changes font.
void WeatherRichText::setFont(qsizetype from, qsizetype length, const QFont &font)
{
    const qsizetype to = from + length;
    QList<WeatherTextRun> result;
    qsizetype at = 0;
    for (const WeatherTextRun &run : std::as_const(runs)) {
        const qsizetype start = at, end = at + run.text.size();
        at = end;
        const qsizetype a = std::clamp(from, start, end), b = std::clamp(to, start, end);
        // Both ends are clamped to the run, so a >= b means no overlap. Icon runs stay whole
        // because splitting would lose their glyph.
        if (a >= b || !run.iconGlyph.isEmpty()) {
            result.append(run);
            continue;
        }
        if (a > start)
            result.append({run.text.mid(0, a - start), run.font, run.color, {}});
        result.append({run.text.mid(a - start, b - a), font, run.color, {}});
        if (b < end)
            result.append({run.text.mid(b - start), run.font, run.color, {}});
    }
    runs = result;
}

namespace {
qreal iconPixels(const WeatherTextRun &run)
{
    return QFontMetricsF(run.font).height();
}

qreal runWidth(const WeatherTextRun &run)
{
    if (run.iconGlyph.isEmpty())
        return QFontMetricsF(run.font).horizontalAdvance(run.text);
    QFont space = run.font;
    return iconPixels(run) + QFontMetricsF(space).horizontalAdvance(QLatin1Char(' '));
}
} // namespace

qreal WeatherRichText::width() const
{
    qreal w = 0;
    for (const WeatherTextRun &run : runs)
        w += runWidth(run);
    return w;
}

qreal WeatherRichText::height() const
{
    qreal h = 0;
    for (const WeatherTextRun &run : runs)
        h = std::max(h, QFontMetricsF(run.font).height());
    return h;
}

void WeatherRichText::draw(QPainter &painter, const QPointF &baseline, const QColor &textColor) const
{
    qreal x = baseline.x();
    for (const WeatherTextRun &run : runs) {
        const QColor color = run.color.isValid() ? run.color : textColor;
        const QFontMetricsF metrics(run.font);
        if (!run.iconGlyph.isEmpty()) {
            const int px = int(std::lround(iconPixels(run)));
            const QImage icon = km::weather::tintedWeatherIcon(run.iconGlyph, px, color);
            // The image's top is at the top of the font's line, as the image is as tall as that
            // line. Without an image the space is still taken, so later runs do not move.
            if (!icon.isNull())
                painter.drawImage(QPointF(x, baseline.y() - metrics.ascent()), icon);
        } else {
            painter.setFont(run.font);
            painter.setPen(color);
            painter.drawText(QPointF(x, baseline.y()), run.text);
        }
        x += runWidth(run);
    }
}

// Digits are translated one by one, so no group separators appear. For "-12" the sign and both
// digits take the locale's forms; other characters pass unchanged.
QString weatherWholeNumberText(double value)
{
    const QString ascii = nimbra_format("%.0f", value);
    const QLocale locale;
    QString text;
    for (const QChar c : ascii) {
        if (c.isDigit())
            text += locale.toString(c.digitValue());
        else if (c == QLatin1Char('-'))
            text += locale.negativeSign();
        else
            text += c;
    }
    return text;
}

QString weatherDegreesText(double value)
{
    return weatherWholeNumberText(value) + QChar(0x00B0);
}
