/*
 * Answers day, week, month and clock questions about times held as seconds in a double, and turns
 * times and durations into text. Most work goes through the zone calendar: a time is split into
 * wall-clock fields or a day number in some zone, changed there and converted back. Functions
 * without a zone argument take it from cachedDefaultTimeZone() or from the calendar of
 * tornel_currentCalendarCache(). Weekdays run from 1 for Sunday to 7 for Saturday. Several
 * functions treat kDistantFuture as "no time" and test for it before doing any arithmetic.
 */
#include "foundation/dates/DateTimeFunctions.h"

#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/Date.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextBoundaryFinder>
#include <cmath>

using km::TimeZone;
namespace zc = km::zonecal;

namespace {

constexpr double kDistantFuture = km::Date::kDistantFuture;

TimeZone defaultZone() { return cachedDefaultTimeZone(); }

int monthLength(long year, int month) { return zc::daysInMonth(year, month); }

} // namespace

// Nothing is kept per thread here: each call derives a new calendar value from currentCalendar().
km::Calendar perThreadCalendarForTimeZone(const TimeZone &zone) { return currentCalendar().withTimeZone(zone); }

// --- Calendar arithmetic ---

bool isLeapYear(long year) { return zc::isLeapYear(year); }

// Month 0 is accepted and gives 0, like a month outside 0 to 12, so callers can index from either
// end without a check.
int daysInMonth(int month, bool leap)
{
    static constexpr int kTable[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 12)
        return 0;
    return kTable[month] + (leap && month == 2 ? 1 : 0);
}

// The leap day counts only once February has passed: March gives 59, or 60 in a leap year, while
// February gives 31 in both.
int daysBeforeMonth(int month, bool leap)
{
    static constexpr int kTable[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (month < 0 || month > 12)
        return 0;
    return kTable[month] + (leap && month > 2 ? 1 : 0);
}

// Month 0 stands for the point before January, so it gives the whole year, 365 or 366. The leap
// day is added only for months 0 and 1, since after February it is already past: January gives 334
// or 335.
int daysAfterMonth(int month, bool leap)
{
    static constexpr int kTable[13] = {365, 334, 306, 275, 245, 214, 184, 153, 122, 92, 61, 31, 0};
    if (month < 0 || month > 12)
        return 0;
    return kTable[month] + (leap && month < 2 ? 1 : 0);
}

int weekdayOfTime(double t) { return zc::weekday(tornel_currentCalendarCache().timeZone(), t); }

int weekdayInTimeZone(const TimeZone &zone, double t) { return zc::weekday(zone, t); }

int nextWeekday(int weekday) { return weekday == 7 ? 1 : weekday + 1; }
int previousWeekday(int weekday) { return weekday == 1 ? 7 : weekday - 1; }
bool isWeekendTime(double t) { return isWeekendWeekday(weekdayOfTime(t)); }
bool isWeekendWeekday(int weekday) { return weekday == 1 || weekday == 7; }
bool isWorkWeekday(int weekday) { return weekday >= 2 && weekday <= 6; }
bool isValidWeekday(int weekday) { return weekday >= 1 && weekday <= 7; }

namespace {
// Converts through double so that a fraction can be told from a whole number: 2.5 clears *ok and
// discards the entire list. Numeric text such as "3" is accepted. An empty list succeeds and is
// then turned down by the count check in allOf().
QList<int> numbers(const QVariantList &list, bool *ok)
{
    QList<int> r;
    *ok = true;
    for (const QVariant &v : list) {
        bool good = false;
        const double d = v.toDouble(&good);
        if (!good || d != std::floor(d)) {
            *ok = false;
            return {};
        }
        r.append(int(d));
    }
    return r;
}
// The order of the days does not matter, only their number and that each one passes the predicate.
template <typename Pred> bool allOf(const QList<int> &days, qsizetype count, Pred pred)
{
    if (days.size() != count)
        return false;
    for (int d : days)
        if (!pred(d))
            return false;
    return true;
}
} // namespace

bool isWeekendDaysArray(const QList<int> &days) { return allOf(days, 2, isWeekendWeekday); }
bool isWeekdaysArray(const QList<int> &days) { return allOf(days, 5, isWorkWeekday); }
bool isEveryDayArray(const QList<int> &days) { return allOf(days, 7, isValidWeekday); }
bool isWeekendDaysArray(const QVariantList &days)
{
    bool ok;
    const QList<int> n = numbers(days, &ok);
    return ok && isWeekendDaysArray(n);
}
bool isWeekdaysArray(const QVariantList &days)
{
    bool ok;
    const QList<int> n = numbers(days, &ok);
    return ok && isWeekdaysArray(n);
}
bool isEveryDayArray(const QVariantList &days)
{
    bool ok;
    const QList<int> n = numbers(days, &ok);
    return ok && isEveryDayArray(n);
}

int isoWeekOfYear(double t)
{
    return km::Calendar::iso8601(cachedDefaultTimeZone()).weekOfYear(t);
}

// Each weekday occurs at least four times, and the days beyond 28 give some of them a fifth. Those
// extra days fall on the weekdays from the month's first (f) through its last (l), so it is enough
// to test whether t's weekday lies in that span.
int numberOfWeekdayOccurrencesInMonth(const TimeZone &zone, double t)
{
    const zc::WallClock w = zc::components(zone, t);
    const int length = monthLength(w.year, w.month);
    if (length == 28)
        return 4;
    // Day numbers are consecutive, so stepping back day - 1 reaches the 1st, and adding the length
    // to day number 0 of the month reaches the last day.
    const int f = zc::weekdayOfDayNumber(w.dayNumber - (w.day - 1));
    const int l = zc::weekdayOfDayNumber(w.dayNumber - w.day + length);
    const int wd = w.weekday;
    // A 30-day month that starts on Sunday has f = 1 and l = 2, so Sunday and Monday occur five
    // times. A 31-day month that starts on Saturday has f = 7 and l = 2: the span wraps past
    // Saturday, and the test below accepts 7, 1 and 2.
    if (l >= f)
        return (f <= wd && wd <= l) ? 5 : 4;
    return (wd <= l || wd >= f) ? 5 : 4;
}

int numberOfWeekdayOccurrencesInMonth(double t)
{
    return numberOfWeekdayOccurrencesInMonth(tornel_currentCalendarCache().timeZone(), t);
}

// Days 1 to 7 give 1, days 8 to 14 give 2: day 7 is 13 / 7 = 1 and day 8 is 14 / 7 = 2. The
// weekday itself plays no part.
int weekdayOrdinalInMonth(const TimeZone &zone, double t)
{
    const zc::WallClock w = zc::components(zone, t);
    return (w.day + 6) / 7;
}

std::int64_t dayNumberInTimeZone(const TimeZone &zone, double t) { return zc::dayNumber(zone, t); }

bool isSameDay(double t1, double t2)
{
    const TimeZone zone = defaultZone();
    return zc::dayNumber(zone, t1) == zc::dayNumber(zone, t2);
}

bool isSameDayInTimeZone(const TimeZone &zone, double t1, double t2)
{
    return zc::dayNumber(zone, t1) == zc::dayNumber(zone, t2);
}

// Hands back t2's day number, if wanted, so a caller comparing many times with it need not compute
// it again. It is set even when the days differ.
bool isSameDayInTimeZone(const TimeZone &zone, double t1, double t2, std::int64_t *dayNumberOfT2)
{
    const std::int64_t d2 = zc::dayNumber(zone, t2);
    if (dayNumberOfT2)
        *dayNumberOfT2 = d2;
    return zc::dayNumber(zone, t1) == d2;
}

// Signed: positive when t1 falls on the later day. It counts midnights, not 24-hour spans, so
// 23:59 and 00:01 the next day are one day apart.
std::int64_t daysBetweenInTimeZone(const TimeZone &zone, double t1, double t2)
{
    return zc::dayNumber(zone, t1) - zc::dayNumber(zone, t2);
}

// kDistantFuture orders ahead of any other time, and two of them are equal. This is settled before
// any day number is computed.
int compareDays(double t1, double t2)
{
    const bool m1 = t1 == kDistantFuture, m2 = t2 == kDistantFuture;
    if (m1 || m2)
        return m1 == m2 ? 0 : (m1 ? -1 : 1);
    const TimeZone zone = defaultZone();
    const std::int64_t d1 = zc::dayNumber(zone, t1), d2 = zc::dayNumber(zone, t2);
    return d1 < d2 ? -1 : (d1 > d2 ? 1 : 0);
}

bool timesAreEqual(double t1, double t2) { return std::fabs(t1 - t2) < 1.0; }

double timeByAddingDays(long n, double t)
{
    if (n == 0)
        return t;
    return zc::addDays(defaultZone(), t, n);
}

double timeByAddingDaysInTimeZone(long n, const TimeZone &zone, double t) { return zc::addDays(zone, t, n); }

void addDaysToTime(double *t, long n)
{
    if (t)
        *t = zc::addDays(defaultZone(), *t, n);
}

// A null pointer or a time that is infinite or not a number is refused, and the value is left
// untouched.
bool addDaysToTimeInTimeZone(double *t, long n, const TimeZone &zone)
{
    if (!t || !std::isfinite(*t))
        return false;
    *t = zc::addDays(zone, *t, n);
    return true;
}

// Moves back to the day the week starts on, but not to midnight: when t is already on that day it
// comes back unchanged. A firstWeekday of 0 means a week that starts on today's weekday.
double startOfWeekWithFirstWeekday(int firstWeekday, double t)
{
    if (firstWeekday == 0)
        firstWeekday = weekdayOfTime(km::Date::now().seconds());
    // For a Monday start (2) and a Sunday (1) the difference is -1, which becomes 6 days back.
    int d = weekdayOfTime(t) - firstWeekday;
    if (d < 0)
        d += 7;
    if (d == 0)
        return t;
    return zc::addDays(defaultZone(), t, -d);
}

// Steps back weekday - 1 days: 0 for a Sunday, 6 for a Saturday.
double startOfSundayWeek(double t)
{
    const km::Calendar cal = tornel_currentCalendarCache();
    return zc::addDays(cal.timeZone(), t, 1 - zc::weekday(cal.timeZone(), t));
}

namespace {
// t's calendar day as the cached calendar sees it (the default zone), at a clock time in `zone`.
double dayAtClockInZone(const TimeZone &zone, double t, long hour, long minute, long second, bool lastDayOfMonth,
                        bool firstDayOfMonth)
{
    // The date is read in the cached calendar's zone, while the clock time is set in `zone`. If t
    // is 5 May in the calendar but already 6 May in `zone`, the result is still on 5 May in
    // `zone`.
    const zc::WallClock w = zc::components(tornel_currentCalendarCache().timeZone(), t);
    long day = w.day;
    if (firstDayOfMonth)
        day = 1;
    if (lastDayOfMonth)
        day = daysInMonth(w.month, isLeapYear(w.year));
    return zc::timeFromComponents(zone, w.year, w.month, day, hour, minute, double(second));
}
} // namespace

double beginningOfDayInTimeZone(const TimeZone &zone, double t) { return dayAtClockInZone(zone, t, 0, 0, 0, false, false); }
double noonInTimeZone(const TimeZone &zone, double t) { return dayAtClockInZone(zone, t, 12, 0, 0, false, false); }
double endOfDayInTimeZone(const TimeZone &zone, double t) { return dayAtClockInZone(zone, t, 23, 59, 59, false, false); }
double beginningOfMonthInTimeZone(const TimeZone &zone, double t)
{
    return dayAtClockInZone(zone, t, 0, 0, 0, false, true);
}
double lastDayOfMonthInTimeZone(const TimeZone &zone, double t)
{
    return dayAtClockInZone(zone, t, 0, 0, 0, true, false);
}

// Both times are split in the same zone, so the clock reading is carried over even when the two
// dates have different offsets from GMT.
double timeWithTimeOfDayFrom(const TimeZone &zone, double dateTime, double timeOfDayTime)
{
    const zc::WallClock d = zc::components(zone, dateTime);
    const zc::WallClock c = zc::components(zone, timeOfDayTime);
    return zc::timeFromComponents(zone, d.year, d.month, d.day, c.hour, c.minute, double(c.second));
}

double defaultStartTimeForTime(const TimeZone &zone, double t) { return defaultStartTimeForTime(zone, t, km::Date::now().seconds()); }

// Gives 08:00 on any day other than today. For today, or when t is kDistantFuture, it gives the
// next full hour after now: at 14:20 the hour is 14, and 14:00 plus 3600 seconds is 15:00.
double defaultStartTimeForTime(const TimeZone &zone, double t, double now)
{
    const TimeZone local = defaultZone();
    const bool missing = t == kDistantFuture;
    if (!missing && zc::dayNumber(local, t) != zc::dayNumber(local, now)) {
        const zc::WallClock w = zc::components(tornel_currentCalendarCache().timeZone(), t);
        return zc::timeFromComponents(zone, w.year, w.month, w.day, 8, 0, 0);
    }
    const zc::WallClock w = zc::components(tornel_currentCalendarCache().timeZone(), missing ? now : t);
    const int hourNow = zc::components(local, now).hour;
    // The hour is added as elapsed seconds after the conversion, so 23:00 runs on into the next
    // day without special handling.
    return zc::timeFromComponents(zone, w.year, w.month, w.day, hourNow, 0, 0) + 3600.0;
}

// --- GMT and zone shifts ---

double adjustTimeToGMT(double t)
{
    if (t == kDistantFuture)
        return t;
    return t + defaultZone().secondsFromGMT(t);
}

// The offset has to be that of the real instant, which is not known yet, so a first guess locates
// it and a second lookup gives the final offset. Say the offset goes from 3600 to 7200 at T and t
// is T + 1800: the guess uses 7200 and lands at T - 5400, where the offset is 3600, so the result
// is T - 1800.
double adjustTimeFromGMT(double t)
{
    if (t == kDistantFuture)
        return t;
    const TimeZone zone = defaultZone();
    return t - zone.secondsFromGMT(t - zone.secondsFromGMT(t));
}

// Shifts by the difference of the two offsets at t: from one hour ahead of GMT to three hours
// ahead adds 7200 seconds.
double adjustTimeFromZoneToZone(const TimeZone &from, const TimeZone &to, double t)
{
    if (from == to)
        return t;
    return t + (double(to.secondsFromGMT(t)) - double(from.secondsFromGMT(t)));
}

// The value at t2 minus the value at t1, so with a one-hour summer time, going from winter to
// summer gives 3600.
double daylightSavingDifference(const TimeZone &zone, double t1, double t2)
{
    return zone.daylightSavingTimeOffset(t2) - zone.daylightSavingTimeOffset(t1);
}

// Truncates toward zero after the shift to the Unix epoch, so half a second before the epoch gives
// 0, not -1.
std::int64_t unixTimeFromTime(double t) { return std::int64_t(std::trunc(t + km::Date::kUnixOffset)); }

double timeFromUnixTime(std::int64_t unixSeconds) { return double(unixSeconds) - km::Date::kUnixOffset; }

// --- Texts ---

bool in24Mode() { return km::datetime::timeFormatState().is24Hour; }
QString shortAMSymbol() { return km::datetime::timeFormatState().shortAMSymbol; }
QString shortPMSymbol() { return km::datetime::timeFormatState().shortPMSymbol; }

QString shortTimeString(double t) { return shortTimeString(std::nullopt, t); }

QString shortTimeString(const std::optional<TimeZone> &zone, double t)
{
    if (t == kDistantFuture)
        return QString();
    // Without a zone the default zone is used.
    const zc::WallClock w = zc::components(zone ? *zone : defaultZone(), t);
    const auto fmt = km::datetime::timeFormatState();
    if (fmt.is24Hour)
        return QStringLiteral("%1:%2").arg(w.hour, 2, 10, QLatin1Char('0')).arg(w.minute, 2, 10, QLatin1Char('0'));
    // Noon belongs to the afternoon, and hour 0 is shown as 12. With "a" and "p" as the short
    // symbols, 00:05 gives "12:05a", 12:00 gives "12p" and 13:00 gives "1p"; the minutes are
    // dropped on the full hour.
    const QString suffix = w.hour > 11 ? fmt.shortPMSymbol : fmt.shortAMSymbol;
    int hour = w.hour > 12 ? w.hour - 12 : w.hour;
    if (hour == 0)
        hour = 12;
    if (w.minute != 0)
        return QStringLiteral("%1:%2%3").arg(hour).arg(w.minute, 2, 10, QLatin1Char('0')).arg(suffix);
    return QStringLiteral("%1%2").arg(hour).arg(suffix);
}

// Shortens the symbols after formatting, so "9:30 AM" becomes "9:30 a". The 24-hour state leaves
// the formatter's text as it is.
QString timeStringWithFormatter(const KMDateFormatter &formatter, double t)
{
    if (t == kDistantFuture)
        return QString();
    QString text = formatter.stringFromDate(km::Date(t));
    const auto fmt = km::datetime::timeFormatState();
    if (!fmt.is24Hour) {
        text.replace(fmt.amSymbol, fmt.shortAMSymbol);
        text.replace(fmt.pmSymbol, fmt.shortPMSymbol);
    }
    return text;
}

namespace {
QString common(const char *key) { return QCoreApplication::translate("AlmanderCommon", key); }
} // namespace

QString durationString(double seconds)
{
    if (seconds == 0)
        return common("Zero Duration");
    // The added second lets a span that ends one second short count as full: 86399 seconds gives
    // one day, and 5399 gives one hour and 30 minutes. Seconds are not shown, so a nonzero
    // duration below 59 seconds gives an empty string.
    double rest = seconds + 1;
    QStringList parts;
    if (rest >= 86400) {
        const int n = int(rest / 86400);
        parts << QStringLiteral("%1 %2").arg(n).arg(common(n == 1 ? "day" : "days"));
        rest -= double(n) * 86400;
    }
    if (rest >= 3600) {
        const int n = int(rest / 3600);
        parts << QStringLiteral("%1 %2").arg(n).arg(common(n == 1 ? "hour" : "hours"));
        rest -= double(n) * 3600;
    }
    if (rest >= 60) {
        const int n = int(rest / 60);
        parts << QStringLiteral("%1 %2").arg(n).arg(common(n == 1 ? "min" : "mins"));
    }
    return parts.join(QLatin1Char(' '));
}

// Widens a range of UTF-16 units until it cuts no visible character in two. With "e", a combining
// accent and "x", the range {1, 1} becomes {0, 2}. A range that does not fit the text gives the
// whole text.
KMCharacterRange composedCharacterRange(const QString &text, qsizetype location, qsizetype length)
{
    const KMCharacterRange whole{0, text.size()};
    // Subtracting from the size instead of adding location and length keeps a huge length from
    // overflowing; location is checked first, so the difference is not negative.
    if (location < 0 || length < 0 || location > text.size() || length > text.size() - location)
        return whole;
    if (text.isEmpty())
        return whole;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    f.setPosition(std::min(location, text.size()));
    qsizetype start = location;
    if (!f.isAtBoundary())
        start = f.toPreviousBoundary();
    // The end is searched from the last unit inside the range, so a range that already ends on a
    // boundary is not widened by another character. An empty range before the end of the text
    // covers the character at its location.
    const qsizetype lastUnit = length > 0 ? location + length - 1 : location;
    qsizetype end = lastUnit;
    if (lastUnit < text.size()) {
        f.setPosition(lastUnit);
        end = f.toNextBoundary();
        if (end < 0)
            end = text.size();
    }
    if (length == 0 && location == text.size())
        end = location;
    return {start, end - start};
}

namespace {
double workHourEntry(const QString &key, int weekday)
{
    const QVariantMap map = km::datetime::readSetting(key).toMap();
    // The dictionary is keyed by text from "0" for Sunday to "6" for Saturday, one below the
    // weekday numbers used here.
    const QVariant v = map.value(QString::number(weekday - 1));
    if (!v.isValid())
        return 0;
    // An entry may be a km::Date, a QDateTime or something that converts to a number. Missing or
    // unreadable entries give 0, which a caller cannot tell from a stored 0.
    if (v.metaType() == QMetaType::fromType<km::Date>())
        return v.value<km::Date>().seconds();
    if (v.typeId() == QMetaType::QDateTime)
        return km::Date::fromQDateTime(v.toDateTime()).seconds();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}
} // namespace

// Either pointer may be null, and that setting is then not read at all.
void workHoursForTime(double t, double *start, double *end)
{
    const int wd = weekdayOfTime(t);
    if (start)
        *start = workHourEntry(QStringLiteral("KMWorkHoursStartTimeDictionary"), wd);
    if (end)
        *end = workHourEntry(QStringLiteral("KMWorkHoursEndTimeDictionary"), wd);
}
