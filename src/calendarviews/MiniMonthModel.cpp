/*
 * Turns a month and a first weekday into a grid of whole weeks, and converts between absolute
 * times and calendar days. Both conversions go through day numbers in the default zone, and cells
 * are found by adding days to firstDayInView, never by adding seconds, so days of 23 or 25 hours
 * do not shift the grid.
 */
#include "calendarviews/MiniMonthModel.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"

#include <cmath>

using namespace km::datetime;

namespace {

// Must stay the day that dayNumberInTimeZone counts as 0, since dateForTime and startOfDate both
// convert through it.
const QDate kReferenceDay(2001, 1, 1); // day number 0

} // namespace

int MiniMonthModel::normalizedFirstWeekday(int stored, int todayWeekday)
{
    if (stored == 0)
        return (todayWeekday >= 1 && todayWeekday <= 7) ? todayWeekday : 1;
    if (stored < 1 || stored > 7)
        return 1;
    return stored;
}

int MiniMonthModel::firstWeekdayFromSettings()
{
    const int stored = KMDefaultKeys::firstDayOfMonthView();
    return normalizedFirstWeekday(stored, weekdayOfDate(dateForTime(km::Date::now().seconds())));
}

QDate MiniMonthModel::dateForTime(double time)
{
    return kReferenceDay.addDays(dayNumberInTimeZone(cachedDefaultTimeZone(), time));
}

double MiniMonthModel::startOfDate(const QDate &date)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const qint64 days = kReferenceDay.daysTo(date);
    // Noon UTC of the date, moved onto the date where the zone's offset passes twelve hours.
    double t = double(days) * 86400.0 + 43200.0;
    // In a zone at UTC+13, noon UTC is already 01:00 of the next day, so diff is 1 and t moves
    // back one day. The count is capped because a skipped day never reaches a diff of 0.
    for (int i = 0; i < 3; ++i) {
        const qint64 diff = dayNumberInTimeZone(zone, t) - days;
        if (diff == 0)
            break;
        t -= double(diff) * 86400.0;
    }
    // A day the zone skipped has no instant: its cell takes the next day's start.
    for (int i = 0; i < 3 && dayNumberInTimeZone(zone, t) < days; ++i)
        t += 43200.0;
    return beginningOfDayInTimeZone(zone, t);
}

MiniMonthModel MiniMonthModel::forMonth(double monthTime, int firstWeekday)
{
    MiniMonthModel m;
    // A stored 0 becomes Sunday here, not today's weekday; firstWeekdayFromSettings resolves it
    // beforehand.
    m.firstWeekday = normalizedFirstWeekday(firstWeekday, 1);
    const QDate day = dateForTime(monthTime);
    m.firstDayOfMonth = QDate(day.year(), day.month(), 1);
    m.firstTimeInMonth = startOfDate(m.firstDayOfMonth);
    const int D = m.firstDayOfMonth.daysInMonth();
    const int W = weekdayOfDate(m.firstDayOfMonth);
    const int F = m.firstWeekday;
    // L is the number of days of the month in the first row. A 31-day month starting on Saturday
    // (W 7) with Sunday first (F 1) has L 1, so ceil(30 / 7) + 1 = 6 rows and a lead of 6 days.
    const int L = F <= W ? F - W + 7 : F - W;
    m.rowCount = int(std::ceil(float(D - L) / 7.0f)) + 1;
    const int lead = (W - F + 7) % 7;
    m.firstDayInView = m.firstDayOfMonth.addDays(-lead);
    m.firstTimeInView = startOfDate(m.firstDayInView);
    return m;
}

double MiniMonthModel::lastTimeInView() const
{
    // This is the start of the last day shown, not its end.
    return startOfDate(firstDayInView.addDays(rowCount * 7 - 1));
}

double MiniMonthModel::timeForCell(int row, int column) const
{
    return startOfDate(dateForCell(row, column));
}

std::array<int, 2> MiniMonthModel::weekendColumns() const
{
    // Sunday first gives columns 0 and 6, Monday first gives 6 and 5, Saturday first gives 1 and
    // 0.
    const int sunday = firstWeekday == 1 ? 1 - firstWeekday : 8 - firstWeekday;
    const int saturday = sunday == 0 ? 6 : sunday - 1;
    return {sunday, saturday};
}

bool MiniMonthModel::isWeekendColumn(int column) const
{
    const auto w = weekendColumns();
    return column == w[0] || column == w[1];
}

std::array<int, 7> MiniMonthModel::headerWeekdays() const
{
    std::array<int, 7> out{};
    for (int c = 0; c < 7; ++c)
        out[c] = (firstWeekday - 1 + c) % 7 + 1;
    return out;
}
