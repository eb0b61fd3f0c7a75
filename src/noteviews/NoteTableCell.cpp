#include "noteviews/NoteTableCell.h"

#include "calendarviews/ItemCellText.h"
#include "focus/KMDNoteFocusItem.h"
#include "settings/Color.h"
#include "taskviews/TaskTableCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace km::cells;

namespace {

QColor white(float w) { return QColor::fromRgbF(w, w, w, 1.0f); }

} // namespace

int NoteTableCell::heightForNote(const NoteRow *, double, bool) { return kHeight; }

double NoteTableCell::titleFontSize(qint64 setting)
{
    return kSystemFontSize + fontSizeAdjustment(setting, -3, -2, 2, 4);
}

double NoteTableCell::otherLabelFontSize(qint64 setting)
{
    return kSmallSystemFontSize + fontSizeAdjustment(setting, -3, -2, 2, 4);
}

QColor NoteTableCell::titleColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style)
{
    if (style.backgroundStyle == 1)
        return QColor(Qt::white); // selected control text
    if (style.colorStyle == 2)
        return contrastingTextColor(row ? std::optional<km::Color>(row->titleColor()) : km::Color::whiteColor()).toQColor();
    if (style.colorStyle == 1) {
        if (!row)
            return QColor(Qt::black);
        if (luminanceOfColor(row->titleColor()) == 0 && style.darkAppearance)
            return QColor(Qt::white); // the label colour of the dark appearance
        return row->titleColor().toQColor();
    }
    return QColor(Qt::black);
}

QColor NoteTableCell::labelColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style)
{
    if (style.colorStyle != 2 && style.backgroundStyle != 1)
        return white(0.42f);
    if (row && isLightColor(row->titleColor()) && style.backgroundStyle != 1)
        return white(0.3f);
    return white(0.8f);
}

bool NoteTableCell::recolors(const NoteRow *row, const NoteCellStyle &style)
{
    return style.backgroundStyle == 1 || (style.colorStyle == 2 && !(row && isLightColor(row->titleColor())));
}

NoteCellPresentation NoteTableCell::noteCellPresentation(NoteRow &row, const NoteCellStyle &style)
{
    NoteCellPresentation p;
    p.titleFontSize = titleFontSize(style.fontSizeSetting);
    p.otherLabelFontSize = otherLabelFontSize(style.fontSizeSetting);
    p.titleColor = titleColorConsideringColorStyle(&row, style);
    p.labelColor = labelColorConsideringColorStyle(&row, style);
    p.recolored = recolors(&row, style);
    // A present but empty icon closes the gap; an absent one keeps the label.
    p.showIcon = row.icon.isNull() || !row.icon.isEmpty();
    p.iconToTitleSpacing = p.showIcon ? 5 : 0;
    p.showProject = !row.projectObjectID.isNull();
    if (p.showProject && !row.projectImageRepresentation.isEmpty())
        p.projectImage = TaskTableCell::tintedImage(row.projectImageRepresentation, p.recolored);
    p.dateText = row.startDueDateString();
    if (p.recolored)
        p.dateColor = white(0.9f);
    p.strip.setHasAlarm(row.hasAlarm);
    p.strip.setIsFlagged(row.flagged);
    p.strip.setIconAlpha(style.backgroundStyle == 1 ? 0.8 : 0.45);
    p.strip.setTint(style.backgroundStyle == 1 ? QColor(Qt::white) : QColor(Qt::darkGray));
    return p;
}

namespace {
constexpr int kTextLeft = 6;

QRect stripRectOf(const QRect &cell, const NoteCellPresentation &p)
{
    const QSize size = p.strip.intrinsicContentSize();
    return QRect(cell.right() - 4 - size.width(), cell.top() + 6, size.width(), size.height());
}
} // namespace

QRectF NoteTableCell::titleRect(const QRect &cell, const NoteRow &row, const NoteCellPresentation &p)
{
    const QFontMetricsF metrics(cellFont(p.titleFontSize));
    double x = cell.left() + kTextLeft;
    if (p.showIcon && !row.icon.isEmpty())
        x += std::ceil(metrics.horizontalAdvance(row.icon)) + p.iconToTitleSpacing;
    const QRect strip = stripRectOf(cell, p);
    // The title may reach the strip's left edge less 8.
    const double right = (strip.width() > 0 ? strip.left() : cell.right()) - 8;
    return QRectF(x, cell.top() + 5, std::max(1.0, right - x), metrics.height());
}

void NoteTableCell::paint(QPainter *painter, const QRect &cell, const NoteRow &row, const NoteCellPresentation &p)
{
    painter->save();
    p.strip.paint(painter, stripRectOf(cell, p));
    const QFont titleFont = cellFont(p.titleFontSize), otherFont = cellFont(p.otherLabelFontSize);
    const QFontMetricsF titleMetrics(titleFont), otherMetrics(otherFont);
    const QRectF title = titleRect(cell, row, p);
    painter->setFont(titleFont);
    painter->setPen(p.titleColor);
    if (p.showIcon && !row.icon.isEmpty())
        painter->drawText(QRectF(cell.left() + kTextLeft, title.top(), title.left() - cell.left(), title.height()),
                          Qt::AlignLeft | Qt::AlignTop, row.icon);
    painter->drawText(title, Qt::AlignLeft | Qt::AlignTop,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, title.width()));

    // Second line: the date text, then the project's image and title.
    painter->setFont(otherFont);
    const double y = title.bottom() + 2;
    double x = cell.left() + kTextLeft;
    const double right = cell.right() - 4;
    if (!p.dateText.isEmpty()) {
        QColor color = p.labelColor;
        if (p.dateColor)
            color = *p.dateColor;
        else if (!p.dateText.runs().isEmpty() && p.dateText.runs().first().color)
            color = p.dateText.runs().first().color->toQColor();
        painter->setPen(color);
        const QString shown = otherMetrics.elidedText(p.dateText.string(), Qt::ElideRight, right - x);
        painter->drawText(QRectF(x, y, right - x, otherMetrics.height()), Qt::AlignLeft | Qt::AlignTop, shown);
        x += std::ceil(otherMetrics.horizontalAdvance(shown)) + 8;
    }
    if (p.showProject && x < right) {
        if (!p.projectImage.isNull() && x + TaskTableCell::kImageSide <= right) {
            painter->save();
            painter->setOpacity(painter->opacity() * p.projectImageAlpha);
            const int side = TaskTableCell::kImageSide;
            painter->drawImage(QRectF(x, y + (otherMetrics.height() - side) / 2, side, side), p.projectImage);
            painter->restore();
            x += TaskTableCell::kImageSide + 2;
        }
        if (x < right) {
            painter->setPen(p.labelColor);
            painter->drawText(QRectF(x, y, right - x, otherMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                              otherMetrics.elidedText(row.projectTitle, Qt::ElideRight, right - x));
        }
    }
    painter->restore();
}

// ---- the focus list's renderer ----

namespace {

const NoteRow *noteRowOf(const KMDFocusItem &item)
{
    return std::any_cast<NoteRow>(&item.representedObject());
}

NoteCellStyle noteStyle(const FocusRowStyle &style, const QPalette &palette)
{
    NoteCellStyle s;
    s.colorStyle = style.colorStyle;
    s.backgroundStyle = style.selected && style.emphasized ? 1 : 0;
    s.fontSizeSetting = fontSizeSetting();
    s.darkAppearance = palette.color(QPalette::Window).lightnessF() < 0.5;
    return s;
}

} // namespace

int NoteRowCellRenderer::measure(const KMDFocusItem &item, int width, bool narrow)
{
    return NoteTableCell::heightForNote(noteRowOf(item), width, narrow);
}

void NoteRowCellRenderer::paint(QPainter *painter, const QRect &rect, const QPalette &palette,
                                const KMDFocusItem &item, const FocusRowStyle &style)
{
    const NoteRow *row = noteRowOf(item);
    if (!row)
        return;
    NoteRow copy = *row; // the date text is built on first read
    NoteTableCell::paint(painter, rect, copy, NoteTableCell::noteCellPresentation(copy, noteStyle(style, palette)));
}

bool NoteRowCellRenderer::showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                                      const FocusRowStyle &style, KMDSummaryViewDelegate &delegate)
{
    const NoteRow *row = noteRowOf(item);
    if (!row || !view)
        return false;
    if (row->isVoiceNote)
        return true; // the note's own summary is none
    NoteRow copy = *row;
    const NoteCellPresentation p = NoteTableCell::noteCellPresentation(copy, noteStyle(style, view->palette()));
    delegate.showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(
        row->almanderID, NoteTableCell::titleRect(cell, *row, p).toAlignedRect(), view, 2);
    return true;
}
