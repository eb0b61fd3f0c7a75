/*
 * Reads the week layout from the shared settings and finds the start or end of a date's week with
 * it. The free functions ask the theme through its virtual methods, so a subclass's own layout
 * takes effect.
 */
#include "intermediary/BXWeekTheme.h"

#include "intermediary/BXDateUtilities.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

int BXWeekTheme::firstDayOfWeek() const
{
    const long day = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMFirstDayOfDaysView"));
    // Values outside 0 to 7 fall back to Sunday: 9 gives 1.
    return day >= 0 && day <= 7 ? int(day) : 1;
}

long BXWeekTheme::numberOfDaysInWeek() const
{
    const long days =
        KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    return days < 1 ? 7 : days;
}

km::Date BXWeekTheme::dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(km::Date date) const
{
    // The week start keeps the time of day, so it is cut off afterwards.
    return km::bx_dateForStartOfDay(km::bx_dateForStartOfTheWeekWithTheme(date, *this));
}

namespace km {

Date bx_dateForStartOfTheWeekWithTheme(Date d, const BXWeekTheme &theme)
{
    return bx_dateForStartOfTheWeekWithFirstDayOfWeek(d, theme.firstDayOfWeek());
}

Date bx_dateForEndOfTheWeekWithTheme(Date d, const BXWeekTheme &theme)
{
    return bx_dateForEndOfTheWeekWithFirstDayOfWeek(d, theme.firstDayOfWeek(), theme.numberOfDaysInWeek());
}

} // namespace km
