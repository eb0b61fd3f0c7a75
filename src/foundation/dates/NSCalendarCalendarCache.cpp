/*
 * Builds the current calendar from the default zone and the locale's week rules, and reuses one
 * cached copy on the main thread only; calls from other threads build a calendar of their own each
 * time.
 */
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/DateState.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Without an application object there is no thread to compare with, so the answer is false.
bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

km::Calendar currentCalendar()
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const auto fmt = km::datetime::timeFormatState();
    return km::Calendar(zone, fmt.firstWeekday, fmt.minimumDaysInFirstWeek);
}

km::Calendar tornel_currentCalendarCache()
{
    if (!onMainThread())
        return currentCalendar();
    return km::datetime::cachedCalendar(currentCalendar);
}

km::Calendar tornel_currentCalendarCacheForTimeZone(const km::TimeZone &zone)
{
    const km::Calendar cal = tornel_currentCalendarCache();
    return cal.timeZone() == zone ? cal : cal.withTimeZone(zone);
}

void resetTornelCachedCalendar() { km::datetime::resetCachedCalendar(); }
