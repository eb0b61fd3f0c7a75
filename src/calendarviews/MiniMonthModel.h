// The month grid of a mini month: first weekday, row count, first day cell, weekend columns and
// header order for one month. Days are those of the default zone (their day numbers), so the grid
// holds across daylight-saving changes and skipped days. Times are absolute seconds; value type.
#pragma once

#include <QDate>
#include <QHash>
#include <array>

// Day number (default zone) to the number of items that day.
using MiniMonthHeatMap = QHash<qint64, int>;

struct MiniMonthModel {
    // The column-0 weekday (1 Sunday ... 7 Saturday) of a stored "KMFirstDayOfMonthView": 0 is
    // today's weekday, 8 and anything out of range is 1.
    static int normalizedFirstWeekday(int stored, int todayWeekday);
    // The first weekday from the shared setting and the current day.
    static int firstWeekdayFromSettings();

    // The grid of the month holding monthTime (any time of the month), column 0 on firstWeekday
    // (1 to 7).
    static MiniMonthModel forMonth(double monthTime, int firstWeekday);

    // The calendar day of a time, and the first instant of a day, in the default zone.
    static QDate dateForTime(double time);
    static double startOfDate(const QDate &date);
    // 1 Sunday ... 7 Saturday.
    static int weekdayOfDate(const QDate &date) { return date.dayOfWeek() % 7 + 1; }

    double firstTimeInMonth = 0;
    double firstTimeInView = 0;
    QDate firstDayOfMonth;
    QDate firstDayInView;
    int firstWeekday = 1;
    int rowCount = 5;

    static constexpr int columnCount = 7;

    double lastTimeInView() const;
    double timeForCell(int row, int column) const;
    QDate dateForCell(int row, int column) const { return firstDayInView.addDays(row * 7 + column); }
    bool isInMonth(const QDate &date) const
    {
        return date.month() == firstDayOfMonth.month() && date.year() == firstDayOfMonth.year();
    }
    // Columns of Sunday and Saturday.
    std::array<int, 2> weekendColumns() const;
    bool isWeekendColumn(int column) const;
    // The weekday (1 to 7) of each column.
    std::array<int, 7> headerWeekdays() const;
};
