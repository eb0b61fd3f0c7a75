// What the date range needs of a week layout: first weekday, week length, weekdays-only pages and
// the start of the page that holds a date. The calendar views supply their own theme; this base
// reads the two week-view settings and starts a page at 00:00:00 of the week's first day.
#pragma once

#include "platform/base/Date.h"

class BXWeekTheme {
public:
    virtual ~BXWeekTheme() = default;
    // 1 Sunday to 7 Saturday; 0 means the weekday of today. From "KMFirstDayOfDaysView".
    virtual int firstDayOfWeek() const;
    // From "KMDNumberOfDaysToShowInWeekView" (7 when unset or below 1).
    virtual long numberOfDaysInWeek() const;
    virtual bool onlyShowWeekdays() const { return false; }
    virtual km::Date dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(km::Date date) const;
};

namespace km {

// The start and end of d's week by the theme's first weekday and week length; the time of day is
// kept.
Date bx_dateForStartOfTheWeekWithTheme(Date d, const BXWeekTheme &theme);
Date bx_dateForEndOfTheWeekWithTheme(Date d, const BXWeekTheme &theme);

} // namespace km
