/*
 * Divides a view's size into a month grid and works out how each cell of it looks. The constructor
 * fixes row height, column width, left margin and the header and grid rectangles once; the
 * rectangle methods, the hit test and the cell styles all read those stored numbers, so drawing
 * and clicking agree on where a day lies. Dates and day starts come from the MiniMonthModel held
 * inside. Today, selection, drag and heat map arrive with each call in a MiniMonthState, and no
 * method here changes a built layout.
 */
#include "calendarviews/MiniMonthLayout.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "settings/Color.h"

#include <algorithm>
#include <cmath>

using namespace km::datetime;

MiniMonthLayout::MiniMonthLayout(const QSizeF &size, const MiniMonthOptions &options, const MiniMonthModel &model)
    : m_size(size), m_options(options), m_model(model)
{
    const double width = size.width();
    const double height = size.height();
    const double margin = options.margin;
    const int columns = options.showISOWeekNumbers ? 8 : 7;
    const int r = options.showsMonthName ? 8 : 7;
    // The divisor counts the weekday letters and six weeks, plus the title if shown, whatever
    // model.rowCount is, so rows keep their height from month to month. Height 170 with margin 5
    // and a title gives floor(160 / 8) = 20.
    m_rowHeight = std::floor((height - 2 * margin) / r);
    // The eighth column, if present, holds the week numbers. Width 200 with margin 5 and seven
    // columns gives floor(180 / 7) = 25.
    m_colWidth = std::floor((width - 4 * margin) / columns);
    if (options.singleColumn) {
        // Cells are square in this mode and the smaller side wins. A NaN height makes the row
        // height NaN, and then the width alone decides.
        const double side = std::isnan(m_rowHeight) ? m_colWidth : std::min(m_colWidth, m_rowHeight);
        m_rowHeight = m_colWidth = side;
        m_leftMargin = (width - 7 * m_colWidth) * 0.5;
    } else {
        // Week numbers stand left of column 0, so the day columns move right by one column.
        m_leftMargin = options.showISOWeekNumbers ? m_colWidth : 0;
    }
    // A row height of 20 gives a font size of 10, or 13 in own mode.
    m_fontSize = int(std::lround(m_rowHeight * (options.onMyOwn ? 0.65 : 0.5)));
    m_titleFontSize = int(std::lround(m_rowHeight * (options.onMyOwn ? 0.75 : 0.6)));
    const double headerHeight = options.showsMonthName ? 2 * m_rowHeight : m_rowHeight;
    m_headerRect = QRectF(0, 0, width, headerHeight);
    // The height follows the weeks of this month, so a five-week grid ends above the room kept for
    // six.
    m_calendarRect = QRectF(0, headerHeight, width, model.rowCount * m_rowHeight);
}

QRectF MiniMonthLayout::titleRect() const
{
    return QRectF(m_options.margin, m_options.margin, m_size.width() - 2 * m_options.margin, m_rowHeight)
        .toAlignedRect();
}

QRectF MiniMonthLayout::letterRect(int column) const
{
    const double y = m_options.margin + (m_options.showsMonthName ? m_rowHeight : 0);
    // Rounded outward to whole coordinates, unlike cellRect, so neighbours can overlap by one when
    // m_leftMargin is fractional.
    return QRectF(m_colWidth * column + m_options.margin + m_leftMargin, y, m_colWidth, m_rowHeight).toAlignedRect();
}

QRectF MiniMonthLayout::cellRect(int row, int column) const
{
    return QRectF(m_options.margin + m_leftMargin + column * m_colWidth, m_calendarRect.top() + row * m_rowHeight,
                  m_colWidth, m_rowHeight);
}

double MiniMonthLayout::heightWithWidth(double width, const MiniMonthOptions &options, int rowCount)
{
    if (!options.singleColumn)
        return 0;
    const int columns = options.showISOWeekNumbers ? 8 : 7;
    // Square cells let the width alone fix the height: width 200, margin 5, seven columns and five
    // weeks give (5 + 2) * 25 = 175.
    return (rowCount + 2) * std::floor((width - 4 * options.margin) / columns);
}

double MiniMonthLayout::timeAtPoint(const QPointF &point, bool daysOnly) const
{
    const double none = MiniMonthState::kNone;
    // A default-built layout has zero sizes, which would otherwise be divisors below.
    if (m_colWidth <= 0 || m_rowHeight <= 0)
        return none;
    // Without daysOnly a point in the header still yields a time, the start of the month, so a
    // caller gets kNone only for a grid without size.
    if (point.y() < m_calendarRect.top())
        return daysOnly ? none : m_model.firstTimeInMonth;
    if (daysOnly && !m_calendarRect.contains(point))
        return none;
    int column = int(float(point.x() - (m_options.margin + m_leftMargin)) / float(m_colWidth));
    // m_calendarRect spans the whole width, so even with daysOnly a point in the side margin or on
    // a week number counts as the nearest day column.
    column = std::clamp(column, 0, 6);
    int row = int(float(point.y() - m_calendarRect.top()) / float(m_rowHeight));
    // Needs a rowCount of at least 1, as std::clamp requires its lower bound not to exceed the
    // upper.
    row = std::clamp(row, 0, m_model.rowCount - 1);
    const QDate date = m_model.dateForCell(row, column);
    if (!m_options.onMyOwn && !m_options.showsNonMonthDays && !m_model.isInMonth(date)) {
        if (daysOnly)
            return none;
        // A blank cell before the month snaps to the first day, one after it to the start of the
        // last day.
        if (date < m_model.firstDayOfMonth)
            return m_model.firstTimeInMonth;
        return MiniMonthModel::startOfDate(m_model.firstDayOfMonth.addDays(m_model.firstDayOfMonth.daysInMonth() - 1));
    }
    return MiniMonthModel::startOfDate(date);
}

QColor MiniMonthLayout::heatColorForCount(int count, unsigned heatMax)
{
    if (count <= 0 || heatMax == 0)
        return {};
    // The bands end at 30 % and 60 % of the maximum. With heatMax 10, a count of 2 is yellow with
    // alpha 2 / 3, 4 is orange and 7 is red; alphas above 1 are cut to 1, as for 4, where (4 + 3)
    // / 6 exceeds it.
    const double low = heatMax * 0.3;
    const double middle = 2 * low;
    QColor color;
    double alpha = 1;
    if (count <= low) {
        color = heatLowColor();
        alpha = count / low;
    } else if (count <= middle) {
        color = orangeColor();
        alpha = (count + low) / middle;
    } else {
        color = redColor();
        alpha = std::min(1.0, (count + middle) / double(heatMax));
    }
    if (std::isnan(alpha))
        alpha = 1;
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

namespace {

QRectF centredSquare(const QRectF &cell, double k)
{
    // k is the share left free on each side: a 25 by 20 cell with k 0.1 gives a square of side 16.
    const double side = (1 - 2 * k) * std::min(cell.width(), cell.height());
    return QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
}

} // namespace

// Returns one entry per cell, hidden ones included, so entry row * 7 + column belongs to that
// cell. The text colour is set in steps that override each other: grey by month and weekend, then
// contrast against the heat colour, then white on a disc.
QList<CellStyle> MiniMonthLayout::cellStyles(const MiniMonthState &state, double textOffset) const
{
    QList<CellStyle> out;
    if (m_colWidth <= 0 || m_rowHeight <= 0)
        return out;
    const bool heat = state.heatMap != nullptr;
    const km::TimeZone zone = cachedDefaultTimeZone();
    // kNone becomes an invalid QDate, which equals no valid cell date, so nothing is marked as
    // today.
    const QDate todayDate = state.today == MiniMonthState::kNone ? QDate() : MiniMonthModel::dateForTime(state.today);
    const QDate dragDate =
        state.draggedOnTime == MiniMonthState::kNone ? QDate() : MiniMonthModel::dateForTime(state.draggedOnTime);
    const bool hasSelection =
        state.selectedRangeStartTime != MiniMonthState::kNone && state.selectedRangeEndTime != MiniMonthState::kNone;
    const QColor lightGrey = QColor::fromRgbF(0.667f, 0.667f, 0.667f);
    const QColor darkGrey = QColor::fromRgbF(0.333f, 0.333f, 0.333f);
    const double k = m_options.singleColumn ? 0.1 : 0.06;
    for (int r = 0; r < m_model.rowCount; ++r) {
        for (int c = 0; c < 7; ++c) {
            CellStyle s;
            s.row = r;
            s.column = c;
            s.cell = cellRect(r, c);
            s.date = m_model.dateForCell(r, c);
            s.time = MiniMonthModel::startOfDate(s.date);
            s.inMonth = m_model.isInMonth(s.date);
            s.today = m_options.showsToday && s.inMonth && s.date == todayDate;
            // Selection by day, so a start inside the first day selects it.
            if (hasSelection && !s.today) {
                const QDate first = MiniMonthModel::dateForTime(state.selectedRangeStartTime);
                const QDate last = MiniMonthModel::dateForTime(state.selectedRangeEndTime);
                // Both ends count, so a range that starts and ends on one day selects that single
                // cell.
                if (s.date >= first && s.date <= last) {
                    s.selected = true;
                    const float grey = s.inMonth ? 0.15f : 0.65f;
                    s.selectionColor = QColor::fromRgbF(grey, grey, grey, 0.35f);
                    if (!(m_options.onMyOwn && heat)) {
                        const double inset = 0.2 * m_colWidth;
                        s.selectionLine = QRectF(s.cell.left() + inset, s.cell.top() + m_rowHeight - 3,
                                                 m_colWidth - 2 * inset, 1);
                    }
                }
            }
            // A hidden cell keeps its date, time and selection flags but gets no text or heat.
            if (!m_options.showsNonMonthDays && !s.inMonth) {
                s.hidden = true;
                out.append(s);
                continue;
            }
            s.dropTarget = dragDate.isValid() && s.date == dragDate;
            s.font = s.dropTarget ? CellStyle::Font::Big
                     : (s.today || heat) ? CellStyle::Font::Bold
                                         : CellStyle::Font::Normal;
            if (!s.inMonth)
                s.textColor = lightGrey;
            else if (m_model.isWeekendColumn(c))
                s.textColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
            else
                s.textColor = darkGrey;
            s.text = QString::number(s.date.day());
            const QRectF todaySquare = centredSquare(s.cell, 0.1);
            if (heat && !s.dropTarget) {
                // The map is keyed by day number in the default zone, so the cell's start time
                // must be converted with that same zone. A missing day counts as 0.
                const int count = state.heatMap->value(dayNumberInTimeZone(zone, s.time), 0);
                s.heatCount = count;
                if (m_options.onMyOwn && !s.today) {
                    // A rounded mark of 80 % of the cell, centred on it.
                    const double w = 0.8 * m_colWidth;
                    s.heatRect = QRectF(s.cell.center().x() - w / 2, s.cell.top(), w, s.cell.height());
                } else {
                    s.heatRect = s.cell;
                }
                const QColor color = heatColorForCount(count, state.heatMax);
                if (count != 0 && color.isValid()) {
                    if (s.today) {
                        // The ring lies one unit outside the square: in a 25 by 20 cell the square
                        // is 16 wide and the ring 18.
                        s.todayRing = todaySquare.adjusted(-1, -1, 1, 1);
                        s.heatIsTodayDisc = true;
                    }
                    s.heatColor = color;
                    s.textColor = contrastingTextColor(km::Color::fromQColor(color)).toQColor();
                    s.heatDrawn = true;
                }
                s.ownOutline = m_options.onMyOwn && s.selected;
            }
            // Runs after the heat step because it needs heatDrawn: today shows its red disc only
            // when no heat mark took its place, while a drop target skipped heat and gets the
            // green one.
            if (s.dropTarget || (s.today && !s.heatDrawn)) {
                s.disc = true;
                s.discColor = s.dropTarget ? greenColor() : redColor();
                s.discRect = centredSquare(s.cell, k).adjusted(-2, -2, 2, 2);
                s.textColor = Qt::white;
            }
            s.textRect = s.cell.translated(0, textOffset).toAlignedRect();
            if (c == 0 && m_options.showISOWeekNumbers) {
                s.weekNumber = QString::number(s.date.weekNumber());
                // Moved one column left of the day, into the room that m_leftMargin keeps for it
                // outside single-column mode.
                s.weekNumberRect = s.textRect.translated(-m_colWidth, 2).toAlignedRect();
            }
            out.append(s);
        }
    }
    return out;
}
