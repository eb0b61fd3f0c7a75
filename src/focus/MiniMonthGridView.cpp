/*
 * Adapts a Qt calendar widget to times in seconds, busy-day shading and a pick callback. Incoming
 * times become dates through the default zone and a day number counted from 1 January 2001; dates
 * go back out as the second at which their day begins in that zone. Changes made through the
 * setters block the widget's signals, while a click or activation runs picked() and then the
 * registered action. The heat map is keyed by the same day numbers.
 */
#include "focus/MiniMonthGridView.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"

#include <QTextCharFormat>
#include <algorithm>

namespace {

const QDate kReferenceDay(2001, 1, 1); // day number 0

} // namespace

MiniMonthGridView::MiniMonthGridView(QWidget *parent) : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("miniMonthView"));
    setGridVisible(false);
    setNavigationBarVisible(false);
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_displayedDate = km::Date::now();
    connect(this, &QCalendarWidget::clicked, this, &MiniMonthGridView::picked);
    connect(this, &QCalendarWidget::activated, this, &MiniMonthGridView::picked);
}

QDate MiniMonthGridView::dateForTime(double time)
{
    return kReferenceDay.addDays(dayNumberInTimeZone(cachedDefaultTimeZone(), time));
}

double MiniMonthGridView::startOfDate(const QDate &date)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const qint64 days = kReferenceDay.daysTo(date);
    // Noon UTC of the date, moved back onto the date where the zone's offset passes twelve hours.
    double t = double(days) * 86400.0 + 43200.0;
    // In a zone at UTC+13, noon UTC of day 100 is already 01:00 of day 101; the difference of 1
    // takes t back to 01:00 of day 100. Where noon UTC falls on the wanted day, the difference is
    // 0.
    t -= double(dayNumberInTimeZone(zone, t) - days) * 86400.0;
    return beginningOfDayInTimeZone(zone, t);
}

void MiniMonthGridView::setDisplayedDate(km::Date date)
{
    // The exact time is kept here, whereas a pick stores the start of the day.
    m_displayedDate = date;
    const QDate day = dateForTime(date.seconds());
    QSignalBlocker block(this);
    setSelectedDate(day);
}

double MiniMonthGridView::firstTimeInMonth() const
{
    return startOfDate(QDate(yearShown(), monthShown(), 1));
}

void MiniMonthGridView::setFirstTimeInMonth(double time)
{
    const QDate day = dateForTime(time);
    QSignalBlocker block(this);
    setCurrentPage(day.year(), day.month());
    applyHeatMap();
}

double MiniMonthGridView::firstTimeInView() const
{
    const QDate first(yearShown(), monthShown(), 1);
    // Qt numbers Monday 1 to Sunday 7. A 1st on Wednesday (3) with weeks starting on Sunday (7)
    // gives (3 - 7 + 7) % 7 = 3 days back; adding 7 keeps the remainder from going negative.
    const int lead = (first.dayOfWeek() - int(firstDayOfWeek()) + 7) % 7;
    return startOfDate(first.addDays(-lead));
}

void MiniMonthGridView::setShowISOWeekNumbers(bool show)
{
    setVerticalHeaderFormat(show ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
}

void MiniMonthGridView::setHeatMapDictionaryWithMaxCount(const std::optional<HeatMap> &counts, int maxCount)
{
    m_heatMap = counts;
    m_maxCount = maxCount;
    applyHeatMap();
}

int MiniMonthGridView::heatMapCountForDate(const QDate &date) const
{
    return m_heatMap ? m_heatMap->value(kReferenceDay.daysTo(date), 0) : 0;
}

void MiniMonthGridView::applyHeatMap()
{
    // Old shades go first, even when no new map follows. The dates come from m_shadedDates because
    // the new map may no longer hold them.
    for (const QDate &day : std::as_const(m_shadedDates))
        setDateTextFormat(day, QTextCharFormat());
    m_shadedDates.clear();
    if (!m_heatMap || m_maxCount <= 0)
        return;
    const QColor base = palette().color(QPalette::Highlight);
    for (auto it = m_heatMap->cbegin(); it != m_heatMap->cend(); ++it) {
        if (it.value() <= 0)
            continue;
        const QDate day = kReferenceDay.addDays(it.key());
        QColor shade = base;
        // Opacity runs from just above 0.15 to 0.75: a count of 5 with a maximum of 10 gives 0.45,
        // and counts above the maximum are capped.
        shade.setAlphaF(0.15 + 0.6 * std::min(1.0, double(it.value()) / m_maxCount));
        QTextCharFormat format;
        format.setBackground(shade);
        setDateTextFormat(day, format);
        m_shadedDates << day;
    }
}

void MiniMonthGridView::clearLayerBackground()
{
    setAutoFillBackground(false);
}

void MiniMonthGridView::picked(const QDate &date)
{
    // Stored before the action runs, so that the action reads the new day from displayedDate().
    m_displayedDate = km::Date(startOfDate(date));
    if (m_action)
        m_action();
}
