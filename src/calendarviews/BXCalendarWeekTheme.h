// The look of the day and week views. Only the shared instance and the header colours the focus
// group rows take from it exist so far.
#pragma once

#include <QColor>
#include <QObject>

class BXCalendarWeekTheme : public QObject {
    Q_OBJECT
public:
    // The one theme the whole program shares (main thread).
    static BXCalendarWeekTheme *defaultTheme();

    // "AlmanderWindowsBackgroundColor": white in a light palette.
    QColor headerBackgroundColor() const;
    // "WeekHeaderLabelColor": white 0.3 in a light palette.
    QColor activeHeaderDayLabelColor() const;

private:
    BXCalendarWeekTheme() = default;
};
