// A week theme whose properties are all writable and whose watched names can change.
#pragma once

#include "calendarviews/BXCalendarWeekTheme.h"

// The using declarations below add no code: a call runs the base class's setter, and the line just
// gives its name public access in this class. Access goes by the static type, so through a
// BXCalendarWeekTheme pointer the same setter keeps the access it has there. The list is kept by
// hand: a new base setter needs its own line here to become public through this mechanism.
class BXMutableCalendarWeekTheme : public BXCalendarWeekTheme {
    Q_OBJECT
public:
    // The class has no fields of its own, so the start values come from the base class. There is
    // no parent argument, so the creator has to see to the theme's lifetime.
    BXMutableCalendarWeekTheme() = default;

    // A null name is ignored.
    void addChangeHandlerKey(const QString &name);
    // Ignores a null name as well. Just the set of names is touched: no property value changes and
    // no handler is called from here.
    void removeChangeHandlerKey(const QString &name);

    using BXCalendarWeekTheme::setActiveBackgroundColor;
    using BXCalendarWeekTheme::setActiveHeaderDayLabelColor;
    using BXCalendarWeekTheme::setActiveSeparatorColor;
    using BXCalendarWeekTheme::setBaseFontSize;
    using BXCalendarWeekTheme::setCurrentTimeBubbleColor;
    using BXCalendarWeekTheme::setDayStartsAtHour;
    using BXCalendarWeekTheme::setDefaultItemDuration;
    using BXCalendarWeekTheme::setEndWorkHours;
    using BXCalendarWeekTheme::setFirstDayOfWeek;
    using BXCalendarWeekTheme::setHeaderBackgroundColor;
    using BXCalendarWeekTheme::setHeaderDayLabelAlignment;
    using BXCalendarWeekTheme::setHeaderDayLabelFont;
    using BXCalendarWeekTheme::setHeaderHourLabelAlignment;
    using BXCalendarWeekTheme::setHeaderHourLabelColor;
    using BXCalendarWeekTheme::setHeaderHourLabelFont;
    using BXCalendarWeekTheme::setHeaderTodayLabelFont;
    using BXCalendarWeekTheme::setInactiveHeaderDayLabelColor;
    using BXCalendarWeekTheme::setInactiveSeparatorColor;
    using BXCalendarWeekTheme::setNumberOfAllDayEventsShown;
    using BXCalendarWeekTheme::setNumberOfDaysInWeek;
    using BXCalendarWeekTheme::setNumberOfHoursShown;
    using BXCalendarWeekTheme::setOverdueBackgroundColor;
    using BXCalendarWeekTheme::setOverdueColorArray;
    using BXCalendarWeekTheme::setSelectedHeaderDayLabelColor;
    using BXCalendarWeekTheme::setShowCompletedTasks;
    using BXCalendarWeekTheme::setShowOverdueTasksOnToday;
    using BXCalendarWeekTheme::setShowsDeclinedEvents;
    using BXCalendarWeekTheme::setShowsISOWeekNumbers;
    using BXCalendarWeekTheme::setShowsIcons;
    using BXCalendarWeekTheme::setShowsTasks;
    using BXCalendarWeekTheme::setStartWorkHours;
    using BXCalendarWeekTheme::setTaskStyle;
    using BXCalendarWeekTheme::setTintColor;
    using BXCalendarWeekTheme::setUseMacEvents;
    using BXCalendarWeekTheme::setUseMacReminders;
    using BXCalendarWeekTheme::setWeekendBackgroundColor;
    using BXCalendarWeekTheme::setWeekendColorArray;
    using BXCalendarWeekTheme::setWorkHourColor;
    using BXCalendarWeekTheme::setWorkhourColorArray;
    using BXCalendarWeekTheme::setYearAndMonthHeaderLabelAlignment;
    using BXCalendarWeekTheme::setYearAndMonthHeaderLabelFont;
};
