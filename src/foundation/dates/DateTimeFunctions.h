// Date-time functions over absolute times: doubles of seconds since 2001-01-01 00:00:00 UTC (the
// value inside km::Date). Day numbers, same-day tests, adding days, day and month boundaries,
// weekdays, GMT shifts, default start times, short time texts, durations and work hours, over the
// process-wide date state of DateState.h.
//
// A day number is floor((t + the zone's offset at t) / 86400); every same-day test, day difference
// and day comparison compares day numbers. The distant future (km::Date::kDistantFuture) is "no
// date": the GMT shifts, the time texts, defaultStartTimeForTime and compareDays pass it through;
// the other functions compute with it like any time.
#pragma once

#include "foundation/dates/Calendar.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/TimeZone.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>

class KMDateFormatter;

// --- Shared calendar state ---

// A calendar in the zone for adding days (calendars are immutable values here, so one per call).
km::Calendar perThreadCalendarForTimeZone(const km::TimeZone &zone);

// --- Calendar arithmetic ---

bool isLeapYear(long year);
int daysInMonth(int month, bool leap);
int daysBeforeMonth(int month, bool leap);
int daysAfterMonth(int month, bool leap);
int weekdayOfTime(double t);
int weekdayInTimeZone(const km::TimeZone &zone, double t);
int nextWeekday(int weekday);
int previousWeekday(int weekday);
bool isWeekendTime(double t);
bool isWeekendWeekday(int weekday);
bool isWorkWeekday(int weekday);
bool isValidWeekday(int weekday);
bool isWeekendDaysArray(const QVariantList &days);
bool isWeekendDaysArray(const QList<int> &days);
bool isWeekdaysArray(const QVariantList &days);
bool isWeekdaysArray(const QList<int> &days);
bool isEveryDayArray(const QVariantList &days);
bool isEveryDayArray(const QList<int> &days);
int isoWeekOfYear(double t);
int numberOfWeekdayOccurrencesInMonth(double t);
int numberOfWeekdayOccurrencesInMonth(const km::TimeZone &zone, double t);
int weekdayOrdinalInMonth(const km::TimeZone &zone, double t);
std::int64_t dayNumberInTimeZone(const km::TimeZone &zone, double t);
bool isSameDay(double t1, double t2);
bool isSameDayInTimeZone(const km::TimeZone &zone, double t1, double t2);
// The same, also giving the day number of t2.
bool isSameDayInTimeZone(const km::TimeZone &zone, double t1, double t2, std::int64_t *dayNumberOfT2);
std::int64_t daysBetweenInTimeZone(const km::TimeZone &zone, double t1, double t2);
int compareDays(double t1, double t2);
bool timesAreEqual(double t1, double t2);
double timeByAddingDays(long n, double t);
double timeByAddingDaysInTimeZone(long n, const km::TimeZone &zone, double t);
void addDaysToTime(double *t, long n);
bool addDaysToTimeInTimeZone(double *t, long n, const km::TimeZone &zone);
double startOfWeekWithFirstWeekday(int firstWeekday, double t);
double startOfSundayWeek(double t);
double beginningOfDayInTimeZone(const km::TimeZone &zone, double t);
double noonInTimeZone(const km::TimeZone &zone, double t);
double endOfDayInTimeZone(const km::TimeZone &zone, double t);
double beginningOfMonthInTimeZone(const km::TimeZone &zone, double t);
double lastDayOfMonthInTimeZone(const km::TimeZone &zone, double t);
double timeWithTimeOfDayFrom(const km::TimeZone &zone, double dateTime, double timeOfDayTime);
double defaultStartTimeForTime(const km::TimeZone &zone, double t);
// The same against a given current time.
double defaultStartTimeForTime(const km::TimeZone &zone, double t, double now);

// --- GMT and zone shifts ---

double adjustTimeToGMT(double t);
double adjustTimeFromGMT(double t);
double adjustTimeFromZoneToZone(const km::TimeZone &from, const km::TimeZone &to, double t);
double daylightSavingDifference(const km::TimeZone &zone, double t1, double t2);
std::int64_t unixTimeFromTime(double t);
double timeFromUnixTime(std::int64_t unixSeconds);

// --- Texts ---

bool in24Mode();
QString shortAMSymbol();
QString shortPMSymbol();
QString shortTimeString(double t);
QString shortTimeString(const std::optional<km::TimeZone> &zone, double t);
QString timeStringWithFormatter(const KMDateFormatter &formatter, double t);
QString durationString(double seconds);

struct KMCharacterRange {
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const KMCharacterRange &, const KMCharacterRange &) = default;
};
KMCharacterRange composedCharacterRange(const QString &text, qsizetype location, qsizetype length);

// Reads both work-hours dictionaries and stores the entries of t's weekday (seconds since the
// reference date) in the out arguments; 0 for a missing entry.
void workHoursForTime(double t, double *start, double *end);
