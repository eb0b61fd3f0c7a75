#include "calendarviews/BXCalendarWeekTheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Named colours have a light and a dark value; the dark one applies when the window colour of
// the application palette is dark.
bool darkAppearance()
{
    if (!qGuiApp)
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor named(qreal lightWhite, qreal darkWhite)
{
    const qreal w = darkAppearance() ? darkWhite : lightWhite;
    return QColor::fromRgbF(float(w), float(w), float(w), 1.0f);
}

} // namespace

BXCalendarWeekTheme *BXCalendarWeekTheme::defaultTheme()
{
    static BXCalendarWeekTheme *theme = new BXCalendarWeekTheme;
    return theme;
}

QColor BXCalendarWeekTheme::headerBackgroundColor() const { return named(1.0, 0.16); }

QColor BXCalendarWeekTheme::activeHeaderDayLabelColor() const { return named(0.3, 0.8); }
