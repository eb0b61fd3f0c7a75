// Geometry and per-cell look of a mini month for one size: rows, columns, fonts, the header and
// grid rectangles, the hit test, and one CellStyle per drawn cell (today, selection, heat band,
// drop target, disc or ring, text colour, week number). The widget's paint only walks the styles.
#pragma once

#include "calendarviews/MiniMonthModel.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

struct MiniMonthOptions {
    double margin = 5;
    bool onMyOwn = false;
    bool showISOWeekNumbers = false;
    bool singleColumn = false;
    bool showsNonMonthDays = true;
    bool showsToday = true;
    bool showsMonthName = true;
};

// What changes between draws: today, the selection, a drag's day and the heat map.
struct MiniMonthState {
    static constexpr double kNone = 6.3113904e10;
    double today = kNone; // start of the current day
    double selectedRangeStartTime = kNone;
    double selectedRangeEndTime = kNone;
    double draggedOnTime = kNone;
    const MiniMonthHeatMap *heatMap = nullptr; // nullptr: no heat map
    unsigned heatMax = 0;
};

struct CellStyle {
    enum class Font { Normal, Bold, Big };
    QRectF cell;
    double time = 0;
    QDate date;
    int row = 0;
    int column = 0;
    bool inMonth = false;
    bool today = false;
    bool selected = false;
    bool hidden = false; // a non-month day not drawn
    bool dropTarget = false;
    // The selection line (not in own mode with a heat map).
    std::optional<QRectF> selectionLine;
    QColor selectionColor;
    // Heat: a filled rounded mark, or for today a disc inside a red ring.
    bool heatDrawn = false;
    int heatCount = 0;
    QColor heatColor;
    QRectF heatRect;
    bool heatIsTodayDisc = false;
    std::optional<QRectF> todayRing;
    // In own mode, a selected cell's outline around the heat mark.
    bool ownOutline = false;
    // A red (today) or green (drop target) disc behind white text.
    bool disc = false;
    QColor discColor;
    QRectF discRect;
    Font font = Font::Normal;
    QColor textColor;
    QString text;
    QRectF textRect;
    QString weekNumber;
    QRectF weekNumberRect;
};

class MiniMonthLayout {
public:
    MiniMonthLayout() = default;
    MiniMonthLayout(const QSizeF &size, const MiniMonthOptions &options, const MiniMonthModel &model);

    // Colours of the heat bands and marks.
    static QColor heatLowColor() { return QColor::fromRgbF(1.0f, 0.93f, 0.296f); }
    static QColor orangeColor() { return QColor::fromRgbF(1.0f, 0.5f, 0.0f); }
    static QColor redColor() { return QColor::fromRgbF(1.0f, 0.0f, 0.0f); }
    static QColor greenColor() { return QColor::fromRgbF(0.0f, 0.8f, 0.0f); }
    // The band colour of a count against the maximum (alpha folded in); invalid for 0 or no maximum.
    static QColor heatColorForCount(int count, unsigned heatMax);

    // The day under a point (MiniMonthState::kNone for none).
    double timeAtPoint(const QPointF &point, bool daysOnly) const;
    // The cell styles of every drawn cell, rows then columns. textOffset moves the day number down.
    QList<CellStyle> cellStyles(const MiniMonthState &state, double textOffset = 0) const;

    // The height of a single-column view of the width (0 outside single-column mode).
    static double heightWithWidth(double width, const MiniMonthOptions &options, int rowCount);
    static double heightForWidth(double width) { return width * 0.55; }

    const MiniMonthModel &model() const { return m_model; }
    const MiniMonthOptions &options() const { return m_options; }
    double rowHeight() const { return m_rowHeight; }
    double colWidth() const { return m_colWidth; }
    double leftMargin() const { return m_leftMargin; }
    int fontSize() const { return m_fontSize; }
    int titleFontSize() const { return m_titleFontSize; }
    QRectF headerRect() const { return m_headerRect; }
    QRectF calendarRect() const { return m_calendarRect; }
    QRectF titleRect() const;
    QRectF letterRect(int column) const;
    // The first cell of row r, column c.
    QRectF cellRect(int row, int column) const;

private:
    QSizeF m_size;
    MiniMonthOptions m_options;
    MiniMonthModel m_model;
    double m_rowHeight = 0;
    double m_colWidth = 0;
    double m_leftMargin = 0;
    int m_fontSize = 0;
    int m_titleFontSize = 0;
    QRectF m_headerRect;
    QRectF m_calendarRect;
};
