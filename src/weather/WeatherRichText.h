// A short styled text of the weather views: runs of one font and colour each; a run with an
// icon glyph is drawn as the weather icon at its font's size (see WeatherIcons).
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QPointF;

struct WeatherTextRun {
    QString text;
    QFont font;
    // Invalid: the text colour of the palette it is drawn with.
    QColor color;
    // Not empty: this run is the weather icon of the glyph (its text is the glyph and a space).
    QString iconGlyph;
};

class WeatherRichText {
public:
    QList<WeatherTextRun> runs;

    bool isEmpty() const { return runs.isEmpty(); }
    QString plainText() const;
    void append(const WeatherTextRun &run) { runs.append(run); }
    void append(const WeatherRichText &other) { runs.append(other.runs); }
    // Gives the characters [from, from + length) the font, splitting runs as needed.
    void setFont(qsizetype from, qsizetype length, const QFont &font);

    qreal width() const;
    qreal height() const;
    // Draws on one line with the baseline at `baseline`.
    void draw(QPainter &painter, const QPointF &baseline, const QColor &textColor) const;
};

// "%.0f" of the value (halves to even) with the locale's digits and minus sign.
QString weatherWholeNumberText(double value);
// The same followed by "°".
QString weatherDegreesText(double value);
