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
constexpr double kTimeWidth = 54;
constexpr double kTextLeft = 59;

QColor qcolor(const km::Color &c)
{
    return c.toQColor();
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
    const bool fadedPast = past && style.pastApppointmentStyle == 3;
    p.hasColoredBackground = style.colorStyle == 2 || style.emphasized;
    p.showStrikethrough = row.isDeclinedEvent;
    p.isTitleItalics = style.pastApppointmentStyle == 1 && past;
    p.titleFontSize = titleFontSize(style);
    p.otherLabelFontSize = otherLabelFontSize(style);
    const QColor plain = style.darkAppearance ? QColor(Qt::white) : QColor(Qt::black);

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

    if (style.emphasized)
        p.timeColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
    else if (style.colorStyle == 2)
        p.timeColor = p.titleColor;
    else if (style.colorStyle == 1)
        p.timeColor = readableTextColor(qcolor(row.timeColor()), listBackgroundColor(style.darkAppearance));
    else
        p.timeColor = plain;
    p.useColorForTimeZone = style.colorStyle == 2 || style.emphasized;
    p.timeText = row.attributedTimeStringUsingTimeColorUseColorForTimeZone(km::Color::fromQColor(p.timeColor),
                                                                             p.useColorForTimeZone);

    p.alphaForImageViews = style.emphasized ? 1 : fadedPast ? 0.35 : 1;
    p.showTime = !row.isAllDay;
    p.showIcon = !row.icon.isEmpty();
    p.iconToTitleSpacing = p.showIcon ? 5 : 0;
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
    const double textWidth = maxWidth - kTextLeft - 5 - strip.width();
    const double t = measurer.fittingHeight(row.title, cellFont(p.titleFontSize, p.isTitleItalics), textWidth);
    const bool hasLocation = !row.location.isEmpty();
    const double l = hasLocation ? measurer.fittingHeight(row.location, cellFont(p.otherLabelFontSize), textWidth) : 0;
    double h = std::max(double(strip.height()), t + l + (hasLocation ? 5 : 0));
    if (!row.isAllDay)
        h = std::max(h, measurer.fittingHeight(p.timeText.string(), cellFont(p.otherLabelFontSize), kTimeWidth));
    return std::max(40.0, h + 10);
}

void EventTitleTableCell::paint(QPainter *painter, const QRect &cell, const EventRow &row, const EventCellPresentation &p)
{
    painter->save();
    const QFont titleFont = cellFont(p.titleFontSize, p.isTitleItalics);
    const QFont otherFont = cellFont(p.otherLabelFontSize);
    const QFontMetricsF titleMetrics(titleFont), otherMetrics(otherFont);

    // The time block (or the all-day mark) in the left column, right-aligned.
    const QRectF timeRect(cell.left() + 2, cell.top() + 5, kTimeWidth, cell.height() - 10);
    if (p.showTime) {
        painter->setFont(otherFont);
        painter->setPen(p.timeColor);
        const QStringList lines = p.timeText.string().split(QLatin1Char('\n'));
        const double lineHeight = otherMetrics.height();
        double y = timeRect.center().y() - lineHeight * lines.size() / 2;
        for (const QString &line : lines) {
            painter->drawText(QRectF(timeRect.left(), y, timeRect.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                              otherMetrics.elidedText(line, Qt::ElideLeft, timeRect.width()));
            y += lineHeight;
        }
    } else {
        painter->save();
        painter->setOpacity(painter->opacity() * p.alphaForImageViews);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(p.allDayTint);
        painter->drawRoundedRect(QRectF(timeRect.right() - 14, timeRect.center().y() - 5, 14, 10), 3, 3);
        painter->restore();
    }

    const QSize stripSize = p.strip.intrinsicContentSize();
    const QRect stripRect(cell.right() - 4 - stripSize.width(), cell.top() + 5, stripSize.width(), stripSize.height());
    painter->save();
    painter->setOpacity(painter->opacity() * p.alphaForImageViews);
    p.strip.paint(painter, stripRect);
    painter->restore();

    if (p.showIcon) {
        painter->setFont(titleFont);
        painter->setPen(p.titleColor);
        const double w = titleMetrics.horizontalAdvance(row.icon);
        painter->drawText(QRectF(cell.left() + kTextLeft, cell.top() + 5, w + 1, titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignTop, row.icon);
    }
    const QRectF titleRect = EventTitleTableCell::titleRect(cell, row, p);
    const QRectF titleBounds(titleRect.topLeft(), QSizeF(titleMetrics.boundingRect(QRectF(0, 0, titleRect.width(), 1e6),
                                                                                   Qt::TextWordWrap, row.title).width(),
                                                         titleRect.height()));
    const double x = titleRect.left(), width = titleRect.width();
    painter->setFont(titleFont);
    painter->setPen(p.titleColor);
    painter->drawText(titleRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row.title);
    if (p.showStrikethrough) {
        painter->setPen(QPen(p.strikethroughColor, 1));
        const double lineY = titleRect.top() + titleMetrics.ascent() * 0.65;
        painter->drawLine(QPointF(x, lineY), QPointF(x + std::min(width, titleBounds.width()), lineY));
    }
    if (!p.centreTitle) {
        painter->setFont(otherFont);
        painter->setPen(p.labelColor);
        painter->drawText(QRectF(x, titleRect.bottom() + 5, width, otherMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                          otherMetrics.elidedText(row.location, Qt::ElideRight, width));
    }
    painter->restore();
}

QRectF EventTitleTableCell::titleRect(const QRect &cell, const EventRow &row, const EventCellPresentation &p)
{
    const QFontMetricsF titleMetrics(cellFont(p.titleFontSize, p.isTitleItalics));
    const QFontMetricsF otherMetrics(cellFont(p.otherLabelFontSize));
    const QSize stripSize = p.strip.intrinsicContentSize();
    const double right = (stripSize.width() > 0 ? cell.right() - 4 - stripSize.width() : cell.right()) - 5;
    double x = cell.left() + kTextLeft;
    if (p.showIcon)
        x += std::ceil(titleMetrics.horizontalAdvance(row.icon)) + p.iconToTitleSpacing;
    const double width = std::max(1.0, right - x);
    const QRectF bounds = titleMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, row.title);
    const double locationHeight = p.centreTitle ? 0 : otherMetrics.height() + 5;
    const double y = cell.top() + (cell.height() - bounds.height() - locationHeight) / 2;
    return QRectF(x, y, width, bounds.height());
}
