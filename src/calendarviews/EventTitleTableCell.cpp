/*
 * Turns an event row and a style into a table cell: colours, fonts and flags first, then the
 * cell's height, the rectangles of its texts and the painting. eventCellPresentation settles the
 * choices that depend on style, and textLayout, paint and titleRect take its result, so it must
 * come from the same row they are given. heightForEvent builds its own presentation and reserves
 * the widths that eventColumn later hands out, which keeps the measured height in step with the
 * drawn text. Painting draws the strip or all-day mark by hand and leaves the texts to the list
 * from textLayout.
 */
#include "calendarviews/EventTitleTableCell.h"

#include "settings/Color.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace km::cells;

namespace {
// The time block starts 2 inside the cell, so it ends at 2 + 54 = 56 and leaves a gap of 3 before
// the text column at 59. Changing one of these two constants means checking the other.
constexpr double kTimeWidth = 54;
constexpr double kTextLeft = 59;

QColor qcolor(const km::Color &c)
{
    return c.toQColor();
}

// The time block's text with breakable spaces: a time too wide for the column ("10:00 AM" in a
// large font) wraps before its day period instead of running into the title.
QString wrappableTimeText(const QString &text)
{
    QString out = text;
    // One character replaces one character, and line breaks are kept because textLayout splits the
    // time text on them.
    out.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
    return out;
}
} // namespace

double EventTitleTableCell::titleFontSize(const EventCellStyle &style)
{
    return kSystemFontSize + fontSizeAdjustment(style.fontSizeSetting, -3, -2, 2, 4);
}

double EventTitleTableCell::otherLabelFontSize(const EventCellStyle &style)
{
    return kSmallSystemFontSize + fontSizeAdjustment(style.fontSizeSetting, -3, -2, 2, 4);
}

EventCellPresentation EventTitleTableCell::eventCellPresentation(const EventRow &row, const EventCellStyle &style)
{
    EventCellPresentation p;
    const bool past = row.isInThePast();
    // Fading affects the alpha of the images and, in colour style 2, the choice of text colours.
    // An emphasized row overrides both.
    const bool fadedPast = past && style.pastApppointmentStyle == 3;
    p.hasColoredBackground = style.colorStyle == 2 || style.emphasized;
    p.showStrikethrough = row.isDeclinedEvent;
    p.isTitleItalics = style.pastApppointmentStyle == 1 && past;
    p.titleFontSize = titleFontSize(style);
    p.otherLabelFontSize = otherLabelFontSize(style);
    const QColor plain = style.darkAppearance ? QColor(Qt::white) : QColor(Qt::black);

    // The three colour chains share one precedence: emphasized, then colour style 2, then colour
    // style 1, then plain black or white. In style 2 a faded past event keeps the row's own colour
    // instead of the one chosen to contrast with it.
    if (style.emphasized)
        p.titleColor = QColor(Qt::white);
    else if (style.colorStyle == 2)
        p.titleColor = fadedPast ? qcolor(row.titleColor()) : qcolor(contrastingTextColor(row.titleColor()));
    else if (style.colorStyle == 1)
        p.titleColor = readableTextColor(qcolor(row.titleColor()), listBackgroundColor(style.darkAppearance));
    else
        p.titleColor = plain;

    if (style.emphasized)
        p.labelColor = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    else if (style.colorStyle == 2)
        p.labelColor = fadedPast ? qcolor(row.locationColor()) : qcolor(contrastingTextColor(row.locationColor()));
    else if (style.colorStyle == 1)
        p.labelColor = readableTextColor(qcolor(row.locationColor()), listBackgroundColor(style.darkAppearance));
    else
        p.labelColor = plain;

    // Style 2 reuses the title's colour, so this chain has to run after the title's.
    if (style.emphasized)
        p.timeColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
    else if (style.colorStyle == 2)
        p.timeColor = p.titleColor;
    else if (style.colorStyle == 1)
        p.timeColor = readableTextColor(qcolor(row.timeColor()), listBackgroundColor(style.darkAppearance));
    else
        p.timeColor = plain;
    p.useColorForTimeZone = style.colorStyle == 2 || style.emphasized;
    // The attributed time string takes the colour as an argument, so it can only be built once
    // timeColor is final.
    p.timeText = row.attributedTimeStringUsingTimeColorUseColorForTimeZone(km::Color::fromQColor(p.timeColor),
                                                                             p.useColorForTimeZone);

    p.alphaForImageViews = style.emphasized ? 1 : fadedPast ? 0.35 : 1;
    p.showTime = !row.isAllDay;
    p.showIcon = !row.icon.isEmpty();
    p.iconToTitleSpacing = p.showIcon ? 5 : 0;
    // With no location the title is centred alone; the layout code also reads this flag as "there
    // is no location text".
    p.centreTitle = row.location.isEmpty();
    p.strikethroughColor = qcolor(row.titleColor());
    p.allDayTint = style.emphasized ? QColor(Qt::white) : QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.0f);

    p.strip.setHasAlarm(row.hasAlarm);
    p.strip.setHasNote(row.hasNote);
    p.strip.setHasRecurrence(row.hasRecurrence);
    p.strip.setHasBrokenRecurrence(row.hasBrokenRecurrence);
    p.strip.setIsMeeting(row.isMeeting);
    p.strip.setHasLocation(row.hasLocation);
    p.strip.setIconAlpha(style.emphasized ? 0.8 : 0.45);
    p.strip.setTint(style.emphasized ? QColor(Qt::white) : QColor(Qt::darkGray));
    return p;
}

double EventTitleTableCell::heightForEvent(const EventRow &row, double maxWidth, const EventCellStyle &style,
                                           ICellTextMeasurer &measurer)
{
    const EventCellPresentation p = eventCellPresentation(row, style);
    const QSize strip = p.strip.sizeThatFits(QSize(60, std::numeric_limits<int>::max()));
    // This mirrors eventColumn: a width of 300 with a strip 20 wide leaves 300 - 59 - 5 - 20 = 216
    // for title and location. The two calculations must change together, or text would wrap
    // differently from how it was measured.
    double textWidth = maxWidth - kTextLeft - 5 - strip.width();
    // The icon character sits before the title on its line.
    if (p.showIcon)
        textWidth -= std::ceil(QFontMetricsF(cellFont(p.titleFontSize, p.isTitleItalics)).horizontalAdvance(row.icon))
                   + p.iconToTitleSpacing;
    const double t = measurer.fittingHeight(row.title, cellFont(p.titleFontSize, p.isTitleItalics), textWidth);
    const bool hasLocation = !row.location.isEmpty();
    const double l = hasLocation ? measurer.fittingHeight(row.location, cellFont(p.otherLabelFontSize), textWidth) : 0;
    // The strip stands beside the text, so the taller of the two counts. A title of 17 over a
    // location of 14 needs 17 + 14 + 5 = 36, and the final 10 makes the row 46; a lone title of 17
    // would give 27 and is raised to the minimum of 40.
    double h = std::max(double(strip.height()), t + l + (hasLocation ? 5 : 0));
    if (!row.isAllDay)
        h = std::max(h, measurer.fittingHeight(wrappableTimeText(p.timeText.string()), cellFont(p.otherLabelFontSize), kTimeWidth));
    return std::max(40.0, h + 10);
}

namespace {
// The icon strip's place: flush with the cell's right edge, 5 below its top.
QRect stripRectOf(const QRect &cell, const EventCellPresentation &p)
{
    // Uses left + width because QRect::right() is one less than that for integer rectangles.
    const QSize size = p.strip.intrinsicContentSize();
    return QRect(cell.left() + cell.width() - size.width(), cell.top() + 5, size.width(), size.height());
}

double wrappedHeight(const QFontMetricsF &metrics, const QString &text, double width)
{
    // The height of 1e6 leaves wrapping unbounded downwards, and the width is kept at 1 or more so
    // that a very narrow cell still gives a usable rectangle.
    return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                text).height();
}

// The text column: from the time block's right to 5 before the strip (the measured text width).
struct EventColumn {
    // locationHeight includes the gap of 5 above the location, and is 0 when there is none.
    double x, width, locationHeight;
};

EventColumn eventColumn(const QRect &cell, const EventRow &row, const EventCellPresentation &p)
{
    const QFontMetricsF titleMetrics(cellFont(p.titleFontSize, p.isTitleItalics));
    const QRect strip = stripRectOf(cell, p);
    const double right = strip.width() > 0 ? strip.left() - 5 : cell.left() + cell.width() - 5;
    double x = cell.left() + kTextLeft;
    if (p.showIcon)
        x += std::ceil(titleMetrics.horizontalAdvance(row.icon)) + p.iconToTitleSpacing;
    const double width = std::max(1.0, right - x);
    const double location = p.centreTitle ? 0 : wrappedHeight(QFontMetricsF(cellFont(p.otherLabelFontSize)), row.location, width) + 5;
    return {x, width, location};
}

QRectF titleRectIn(const QRect &cell, const EventRow &row, const EventCellPresentation &p, const EventColumn &column)
{
    const QFontMetricsF titleMetrics(cellFont(p.titleFontSize, p.isTitleItalics));
    const double height = wrappedHeight(titleMetrics, row.title, column.width);
    // Title, gap and location are centred as one block. In a cell 60 high with a title of 17 and a
    // locationHeight of 19, the title starts (60 - 17 - 19) / 2 = 12 below the top, and 12 also
    // remain under the location.
    const double y = cell.top() + (cell.height() - height - column.locationHeight) / 2;
    return QRectF(column.x, y, column.width, height);
}
} // namespace

CellTexts EventTitleTableCell::textLayout(const QRect &cell, const EventRow &row, const EventCellPresentation &p)
{
    CellTexts texts;
    const QFont titleFont = cellFont(p.titleFontSize, p.isTitleItalics);
    const QFont otherFont = cellFont(p.otherLabelFontSize);
    const QFontMetricsF titleMetrics(titleFont), otherMetrics(otherFont);

    // The time block in the left column, right-aligned and centred; its lines wrap in the column.
    if (p.showTime) {
        // Each line is measured separately because it may wrap by itself in the narrow column; the
        // total is needed before the first line can be placed. Two lines of 14 in a cell 60 high
        // start at 16 and 30.
        const QStringList lines = wrappableTimeText(p.timeText.string()).split(QLatin1Char('\n'));
        QList<double> heights;
        double total = 0;
        for (const QString &line : lines) {
            heights << wrappedHeight(otherMetrics, line, kTimeWidth);
            total += heights.last();
        }
        double y = cell.top() + (cell.height() - total) / 2;
        for (int i = 0; i < lines.size(); ++i) {
            texts << CellText{QStringLiteral("time"), lines[i], otherFont, QRectF(cell.left() + 2, y, kTimeWidth, heights[i]),
                              Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, false, false, p.timeColor};
            y += heights[i];
        }
    }
    const EventColumn column = eventColumn(cell, row, p);
    const QRectF title = titleRectIn(cell, row, p, column);
    if (p.showIcon) {
        const double w = std::ceil(titleMetrics.horizontalAdvance(row.icon));
        // The icon shares the title's top and is one line high, so it stays beside the first line
        // when the title wraps.
        texts << CellText{QStringLiteral("icon"), row.icon, titleFont,
                          QRectF(cell.left() + kTextLeft, title.top(), w, titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignTop, false, false, p.titleColor};
    }
    texts << CellText{QStringLiteral("title"), row.title, titleFont, title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      false, false, p.titleColor};
    if (!p.centreTitle) {
        // Takes off the 5 that eventColumn added, since the gap is already in the top position.
        texts << CellText{QStringLiteral("location"), row.location, otherFont,
                          QRectF(column.x, title.bottom() + 5, column.width, column.locationHeight - 5),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, false, false, p.labelColor};
    }
    return texts;
}

void EventTitleTableCell::paint(QPainter *painter, const QRect &cell, const EventRow &row, const EventCellPresentation &p)
{
    painter->save();
    const CellTexts texts = textLayout(cell, row, p);
    if (!p.showTime) {
        // The all-day mark in place of the time block.
        const QRectF timeRect(cell.left() + 2, cell.top() + 5, kTimeWidth, cell.height() - 10);
        painter->save();
        // Multiplies the opacity already set on the painter, so a caller's own fading is kept; the
        // restore below stops the images' alpha from reaching the texts.
        painter->setOpacity(painter->opacity() * p.alphaForImageViews);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(p.allDayTint);
        // The mark is 14 by 10, vertically centred, and ends where right-aligned time text would,
        // at 56 from the cell's left.
        painter->drawRoundedRect(QRectF(timeRect.right() - 14, timeRect.center().y() - 5, 14, 10), 3, 3);
        painter->restore();
    }

    painter->save();
    painter->setOpacity(painter->opacity() * p.alphaForImageViews);
    p.strip.paint(painter, stripRectOf(cell, p));
    painter->restore();

    for (const CellText &text : texts) {
        text.paint(painter);
        if (p.showStrikethrough && text.name == QLatin1String("title")) {
            const QFontMetricsF titleMetrics(text.font);
            const QRectF &title = text.rect;
            // The line is as long as the widest wrapped line of the title, capped at the column: a
            // title 80 wide in a column of 200 gets a line of 80. Its height is taken from the
            // first line, for example 7.8 below the top for an ascent of 12.
            const double lineWidth = titleMetrics.boundingRect(QRectF(0, 0, title.width(), 1e6), Qt::TextWordWrap, row.title).width();
            painter->setPen(QPen(p.strikethroughColor, 1));
            const double lineY = title.top() + titleMetrics.ascent() * 0.65;
            painter->drawLine(QPointF(title.left(), lineY), QPointF(title.left() + std::min(title.width(), lineWidth), lineY));
        }
    }
    painter->restore();
}

QRectF EventTitleTableCell::titleRect(const QRect &cell, const EventRow &row, const EventCellPresentation &p)
{
    // Goes through the same helpers as textLayout, so the result matches the rectangle in which
    // paint draws the title.
    return titleRectIn(cell, row, p, eventColumn(cell, row, p));
}
