// Date-time functions under pinned default zones and locales, the default-zone state and its
// reset against readers on other threads.
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/Date.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace date_time_functions_test {

using km::TimeZone;
namespace zc = km::zonecal;

// Checks day arithmetic, zone shifts, texts and cached state with the default zone, and where
// needed the locale, held by a TimeZonePin. The parameterised suite repeats its tests for the
// zones in kZoneCases, while the DateTimeTest cases pin their own zone or need none. Expected
// times are mostly built from local clock readings with at(), so no offset is written into them.
// The cached zone follows a changed setting only after resetDateTimeCaches, and the main thread's
// calendar also needs resetTornelCachedCalendar. The last test lets several threads read that
// shared state during resets.
constexpr double kDistantFuture = km::Date::kDistantFuture;

// A name that cannot be resolved becomes UTC without any error, so pass only names the zone data
// knows.
TimeZone zone(const QString &name) { return TimeZone::named(name).value_or(TimeZone::utc()); }
// Turns a clock reading in z into seconds counted from 1 January 2001, 00:00 UTC. The same reading
// gives different numbers in different zones.
double at(const TimeZone &z, long y, long mo, long d, long h = 0, long mi = 0, double s = 0)
{
    return zc::timeFromComponents(z, y, mo, d, h, mi, s);
}

// A zone with one daylight-saving change day to test across (a day of 23, 23.5 or 25 hours).
struct ZoneCase {
    const char *name;
    int changeYear, changeMonth, changeDay; // a day with a change (for UTC an ordinary day)
};
// On these days Paris skips an hour, New York repeats one and Lord Howe skips half an hour. Apia
// left out 30 December 2011 altogether, so its 31st directly follows the 29th. UTC is the control
// without a change.
const ZoneCase kZoneCases[] = {
    {"Europe/Paris", 2024, 3, 31},
    {"America/New_York", 2024, 11, 3},
    {"Australia/Lord_Howe", 2024, 10, 6},
    {"Pacific/Apia", 2011, 12, 31},
    {"UTC", 2024, 3, 31},
};

class DefaultZoneTest : public km::test::ContainerTest, public ::testing::WithParamInterface<ZoneCase> {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The pin needs the parameter and the base set-up, so it is made here and not as a plain
        // member. TearDown releases it before the base class cleans up, the reverse of this order.
        pin = std::make_unique<km::test::TimeZonePin>(QString::fromLatin1(GetParam().name));
        z = zone(QString::fromLatin1(GetParam().name));
    }
    void TearDown() override
    {
        pin.reset();
        ContainerTest::TearDown();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    TimeZone z;
};

TEST_P(DefaultZoneTest, TheSettingSelectsTheDefaultZone)
{
    EXPECT_EQ(cachedDefaultTimeZone(), z);
    EXPECT_EQ(tornel_currentCalendarCache().timeZone(), z);
    // A changed setting takes effect only at the next reset.
    pin->setSetting(QStringLiteral("KMTimeZoneSupport"), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(cachedDefaultTimeZone(), z);
    resetDateTimeCaches();
    EXPECT_EQ(cachedDefaultTimeZone(), zone(QStringLiteral("Asia/Tokyo")));
    // An unknown name leaves the zone as it was.
    pin->setZone(QStringLiteral("Nowhere/Atlantis"));
    EXPECT_EQ(cachedDefaultTimeZone(), zone(QStringLiteral("Asia/Tokyo")));
    // Empty means the system zone.
    pin->setZone(QString());
    // No resetDateTimeCaches call follows setZone, unlike setSetting above: the new zone is
    // expected immediately.
    EXPECT_EQ(cachedDefaultTimeZone(), TimeZone::system());
}

TEST_P(DefaultZoneTest, DayNumbersAndSameDayTests)
{
    const ZoneCase c = GetParam();
    // The two times are one hour apart but on either side of local midnight. They must count as
    // different days with a distance of 1, which dividing the elapsed seconds by 86400 would not
    // give.
    const double late = at(z, 2024, 5, 14, 23, 30), early = at(z, 2024, 5, 15, 0, 30);
    EXPECT_FALSE(isSameDay(late, early));
    EXPECT_EQ(daysBetweenInTimeZone(z, early, late), 1);
    EXPECT_EQ(compareDays(late, early), -1);
    EXPECT_EQ(compareDays(early, late), 1);
    // 00:00 and 23:59:59 of a change day are one day.
    const double first = at(z, c.changeYear, c.changeMonth, c.changeDay, 0, 0, 0);
    const double last = at(z, c.changeYear, c.changeMonth, c.changeDay, 23, 59, 59);
    EXPECT_TRUE(isSameDay(first, last));
    EXPECT_EQ(compareDays(first, last), 0);
    EXPECT_FALSE(isSameDay(last, last + 1));
    // The optional last argument receives a day number. Both times lie on one day, so the number
    // of the first is the right answer for either.
    std::int64_t second = 0;
    EXPECT_TRUE(isSameDayInTimeZone(z, first, last, &second));
    EXPECT_EQ(second, dayNumberInTimeZone(z, first));
    // One second before local midnight of 1 January 2001 is day -1.
    EXPECT_EQ(dayNumberInTimeZone(z, at(z, 2001, 1, 1) - 1), -1);
    // Day 0 begins at local midnight of 1 January 2001. The second before it belongs to day -1, so
    // the division has to round down; cutting toward zero would put it on day 0 as well.
    EXPECT_EQ(dayNumberInTimeZone(z, at(z, 2001, 1, 1)), 0);
    // Missing dates.
    EXPECT_EQ(compareDays(kDistantFuture, first), -1);
    // A missing date sorts before a real one, although its number is larger, and two missing dates
    // are equal.
    EXPECT_EQ(compareDays(first, kDistantFuture), 1);
    EXPECT_EQ(compareDays(kDistantFuture, kDistantFuture), 0);
    // first is a whole second, so a time 0.999 later still counts as equal, and one a full second
    // later does not.
    EXPECT_TRUE(timesAreEqual(first, first + 0.999));
    EXPECT_FALSE(timesAreEqual(first, first + 1));
}

TEST_P(DefaultZoneTest, AddingDaysKeepsTheWallClock)
{
    const ZoneCase c = GetParam();
    // Three times 86400 seconds before noon of the change day is not always noon. In Paris it is
    // 11:00 on 28 March, so adding 1 day stays before the change, 3 lands on the change day and 5
    // goes past it, each time at 11:00. The fraction shows that parts of a second are kept.
    const double t = at(z, c.changeYear, c.changeMonth, c.changeDay, 12, 0, 0) - 86400.0 * 3 + 0.123456789;
    EXPECT_EQ(timeByAddingDays(0, t), t);
    for (long n : {1L, 3L, 5L, -2L, 40L}) {
        const double moved = timeByAddingDays(n, t);
        const zc::WallClock a = zc::components(z, t), b = zc::components(z, moved);
        EXPECT_EQ(b.hour, a.hour) << n;
        EXPECT_EQ(b.minute, a.minute) << n;
        EXPECT_EQ(b.nanosecond, a.nanosecond) << n;
        // The form with an explicit zone and the one that changes its argument must both give
        // exactly the same double.
        EXPECT_EQ(timeByAddingDaysInTimeZone(n, z, t), moved);
        double inPlace = t;
        addDaysToTime(&inPlace, n);
        EXPECT_EQ(inPlace, moved);
    }
    // Sunday start of week, and a start that already is on the first weekday.
    const double sunday = at(z, 2024, 5, 12, 10, 0);
    EXPECT_EQ(startOfWeekWithFirstWeekday(1, sunday), sunday);
    EXPECT_EQ(startOfWeekWithFirstWeekday(1, at(z, 2024, 5, 15, 10, 0)), sunday);
    // Weekdays count from Sunday as 1, so 2 is Monday. From Sunday 12 May the week start lies six
    // days back, on 6 May, and the clock stays at 10:00 instead of going to midnight.
    EXPECT_EQ(startOfWeekWithFirstWeekday(2, sunday), at(z, 2024, 5, 6, 10, 0));
    EXPECT_EQ(startOfSundayWeek(at(z, 2024, 5, 18, 10, 0)), sunday);
}

TEST_P(DefaultZoneTest, DayBoundariesAndMonthEnds)
{
    const ZoneCase c = GetParam();
    const double t = at(z, c.changeYear, c.changeMonth, c.changeDay, 15, 20);
    const zc::WallClock begin = zc::components(z, beginningOfDayInTimeZone(z, t));
    EXPECT_EQ(begin.day, c.changeDay);
    EXPECT_EQ(zc::components(z, noonInTimeZone(z, t)).hour, 12);
    const zc::WallClock end = zc::components(z, endOfDayInTimeZone(z, t));
    // 23:59:59 on the clock is 23 * 3600 + 59 * 60 + 59 = 86399, also on a day that is longer or
    // shorter than 24 hours.
    EXPECT_EQ(end.hour * 3600 + end.minute * 60 + end.second, 86399);
    EXPECT_EQ(end.day, c.changeDay);
    const zc::WallClock feb = zc::components(z, lastDayOfMonthInTimeZone(z, at(z, 2024, 2, 15, 9, 0)));
    // The last day of the month comes back as its midnight: 15 February 2024, 09:00 gives 29
    // February, 00:00, as 2024 is a leap year.
    EXPECT_EQ(feb.day, 29);
    EXPECT_EQ(feb.hour, 0);
    EXPECT_EQ(zc::components(z, beginningOfMonthInTimeZone(z, at(z, 2024, 2, 15, 9, 0))).day, 1);
    // The day of the default zone, the clock of another zone.
    const TimeZone tokyo = zone(QStringLiteral("Asia/Tokyo"));
    // Noon on 15 May in New York is already 01:00 on the 16th in Tokyo. The result is still
    // Tokyo's midnight of the 15th, because the date is taken from the default zone.
    const zc::WallClock inTokyo = zc::components(tokyo, beginningOfDayInTimeZone(tokyo, at(z, 2024, 5, 15, 12, 0)));
    EXPECT_EQ(inTokyo.day, 15);
    EXPECT_EQ(inTokyo.hour, 0);
    // The date comes from the second argument and the clock from the third. The clock reading is
    // carried over, not an offset in seconds, so January's different daylight-saving state does
    // not shift the result.
    const double combined = timeWithTimeOfDayFrom(z, at(z, 2024, 5, 15, 1, 2, 3), at(z, 2023, 1, 1, 17, 45, 30));
    EXPECT_EQ(combined, at(z, 2024, 5, 15, 17, 45, 30));
}

TEST_P(DefaultZoneTest, DefaultStartTimes)
{
    const double now = at(z, 2024, 5, 15, 14, 20);
    EXPECT_EQ(defaultStartTimeForTime(z, at(z, 2024, 5, 20, 18, 0), now), at(z, 2024, 5, 20, 8, 0));
    // A time on the same day as now gives the next full hour after now, 14:20 becoming 15:00, even
    // when the time asked for is already past. Other days start at 8:00, and a missing date is
    // treated like today.
    EXPECT_EQ(defaultStartTimeForTime(z, at(z, 2024, 5, 15, 9, 0), now), at(z, 2024, 5, 15, 15, 0));
    EXPECT_EQ(defaultStartTimeForTime(z, kDistantFuture, now), at(z, 2024, 5, 15, 15, 0));
    const double lateNow = at(z, 2024, 5, 15, 23, 10);
    // At 23:10 the next full hour is midnight, so the result has to move to the following date.
    EXPECT_EQ(defaultStartTimeForTime(z, lateNow, lateNow), at(z, 2024, 5, 16, 0, 0));
}

TEST_P(DefaultZoneTest, GmtShiftsRoundTripOutsideTheChangedHour)
{
    const ZoneCase c = GetParam();
    EXPECT_EQ(adjustTimeToGMT(kDistantFuture), kDistantFuture);
    EXPECT_EQ(adjustTimeFromGMT(kDistantFuture), kDistantFuture);
    // The walk starts 24 hours before the change day and covers three days in steps of ten
    // minutes, so it crosses the change.
    const double start = at(z, c.changeYear, c.changeMonth, c.changeDay) - 86400;
    int skipped = 0;
    for (double t = start; t < start + 3 * 86400; t += 600) {
        const double shifted = adjustTimeToGMT(t);
        // The shifted time shows in UTC the clock that z shows at t: 15:20 in Paris becomes 15:20
        // UTC.
        EXPECT_EQ(zc::components(TimeZone::utc(), shifted).hour, zc::components(z, t).hour);
        // In New York the readings from 01:00 to 01:50 occur twice on 3 November. One shifted
        // value then stands for two times and can return only one of them, which costs six steps
        // of ten minutes.
        if (adjustTimeFromGMT(shifted) != t)
            ++skipped;
    }
    // Only the hour (half hour on Lord Howe) around a change fails to come back.
    EXPECT_LE(skipped, 6);
    const TimeZone tokyo = zone(QStringLiteral("Asia/Tokyo"));
    const double t = at(z, 2024, 7, 1, 9, 0);
    EXPECT_EQ(adjustTimeFromZoneToZone(z, z, t), t);
    // The result shows in z what Tokyo's clock shows at t. For Paris, 09:00 on 1 July is 16:00 in
    // Tokyo, so the shifted time reads 16:00 in Paris.
    EXPECT_EQ(zc::components(z, adjustTimeFromZoneToZone(z, tokyo, t)).hour, zc::components(tokyo, t).hour);
}

INSTANTIATE_TEST_SUITE_P(Zones, DefaultZoneTest, ::testing::ValuesIn(kZoneCases),
                         [](const auto &info) {
                             QString n = QString::fromLatin1(info.param.name);
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "Europe/Paris" becomes "Europe_Paris". The names must
                             // also stay distinct.
                             return n.replace(QLatin1Char('/'), QLatin1Char('_')).toStdString();
                         });

class DateTimeTest : public km::test::ContainerTest {};

TEST_F(DateTimeTest, MonthTablesLeapYearsAndWeekdays)
{
    for (int y : {2000, 2024, 1996})
        EXPECT_EQ(daysInMonth(2, isLeapYear(y)), 29) << y;
    // 1900 and 2100 divide by 100 but not by 400, so they are not leap years; 2000 divides by 400
    // and is one.
    for (int y : {1900, 2100, 2023})
        EXPECT_EQ(daysInMonth(2, isLeapYear(y)), 28) << y;
    EXPECT_EQ(daysBeforeMonth(3, true), 60);
    EXPECT_EQ(daysBeforeMonth(2, true), 31);
    // Days after a month are the year's length less everything up to its end: 366 - 31 = 335 and
    // 366 - 60 = 306. Month 0 stands for the whole year.
    EXPECT_EQ(daysAfterMonth(1, true), 335);
    EXPECT_EQ(daysAfterMonth(2, true), 306);
    EXPECT_EQ(daysAfterMonth(0, false), 365);
    EXPECT_EQ(nextWeekday(7), 1);
    EXPECT_EQ(previousWeekday(1), 7);
    EXPECT_TRUE(isWeekendDaysArray(QList<int>{7, 1}));
    EXPECT_FALSE(isWeekendDaysArray(QList<int>{1}));
    EXPECT_TRUE(isWeekdaysArray(QVariantList{2, 3, 4, 5, 6}));
    // Five entries are not enough: Saturday in place of Friday must be refused. An incomplete
    // list, an empty one or one holding text is refused as well.
    EXPECT_FALSE(isWeekdaysArray(QVariantList{2, 3, 4, 5, 7}));
    EXPECT_TRUE(isEveryDayArray(QVariantList{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(isEveryDayArray(QVariantList{}));
    EXPECT_FALSE(isWeekendDaysArray(QVariantList{QStringLiteral("x"), 1}));
}

TEST_F(DateTimeTest, WeekdayOccurrencesInAMonth)
{
    km::test::TimeZonePin pin(QStringLiteral("America/New_York"));
    const TimeZone z = cachedDefaultTimeZone();
    // February 2015 has 28 days: every weekday occurs 4 times.
    for (int d = 1; d <= 7; ++d)
        EXPECT_EQ(numberOfWeekdayOccurrencesInMonth(at(z, 2015, 2, d, 12)), 4) << d;
    // March 2024 starts on a Friday and has 31 days: Friday, Saturday, Sunday occur 5 times.
    for (int d = 1; d <= 7; ++d) {
        const double t = at(z, 2024, 3, d, 12);
        const int wd = weekdayOfTime(t);
        // 31 days are four weeks and three days, so only the weekdays of the first three days get
        // a fifth date: Friday (6), Saturday (7) and Sunday (1).
        EXPECT_EQ(numberOfWeekdayOccurrencesInMonth(t), (wd == 6 || wd == 7 || wd == 1) ? 5 : 4) << d;
        EXPECT_EQ(numberOfWeekdayOccurrencesInMonth(z, t), numberOfWeekdayOccurrencesInMonth(t));
    }
    // A 30-day month whose run wraps over Saturday: June 2024 starts on Saturday (Sat, Sun 5).
    EXPECT_EQ(numberOfWeekdayOccurrencesInMonth(at(z, 2024, 6, 1, 12)), 5);
    EXPECT_EQ(numberOfWeekdayOccurrencesInMonth(at(z, 2024, 6, 2, 12)), 5);
    EXPECT_EQ(numberOfWeekdayOccurrencesInMonth(at(z, 2024, 6, 3, 12)), 4);
    // The ordinal counts blocks of seven days from the 1st: the 29th gives 28 / 7 + 1 = 5, and the
    // 7th still gives 1.
    EXPECT_EQ(weekdayOrdinalInMonth(z, at(z, 2024, 6, 29, 12)), 5);
    EXPECT_EQ(weekdayOrdinalInMonth(z, at(z, 2024, 6, 7, 12)), 1);
    // 1 January 2021 is a Friday, and its ISO week has most of its days in 2020, so it belongs to
    // week 53 of that year.
    EXPECT_EQ(isoWeekOfYear(at(z, 2021, 1, 1, 12)), 53);
    EXPECT_TRUE(isWeekendTime(at(z, 2024, 6, 1, 12)));
}

struct TextCase {
    const char *locale;
    bool is24;
    const char *am, *pm;
    const char *midnight, *noon, *morning, *afternoon;
};

TEST_F(DateTimeTest, ShortTimesInTwelveAndTwentyFourHourLocales)
{
    const TextCase cases[] = {
        {"en_US", false, "a", "p", "12a", "12p", "9:05a", "2p"},
        {"de_DE", true, "a", "p", "00:00", "12:00", "09:05", "14:00"},
        {"ja_JP", true, "午前", "午後", "00:00", "12:00", "09:05", "14:00"},
    };
    for (const auto &c : cases) {
        // Each pass has its own pin, destroyed before the next is made, so the locales do not
        // overlap.
        km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"), QString::fromLatin1(c.locale));
        const TimeZone z = cachedDefaultTimeZone();
        EXPECT_EQ(in24Mode(), c.is24) << c.locale;
        EXPECT_EQ(shortAMSymbol(), QString::fromUtf8(c.am)) << c.locale;
        EXPECT_EQ(shortPMSymbol(), QString::fromUtf8(c.pm)) << c.locale;
        // The twelve-hour form drops the minutes on a full hour, "2p" but "9:05a", and shows
        // midnight as 12. The 24-hour form keeps two digits for both parts.
        EXPECT_EQ(shortTimeString(at(z, 2024, 5, 15, 0, 0)), QString::fromUtf8(c.midnight)) << c.locale;
        EXPECT_EQ(shortTimeString(at(z, 2024, 5, 15, 12, 0)), QString::fromUtf8(c.noon)) << c.locale;
        EXPECT_EQ(shortTimeString(at(z, 2024, 5, 15, 9, 5)), QString::fromUtf8(c.morning)) << c.locale;
        EXPECT_EQ(shortTimeString(at(z, 2024, 5, 15, 14, 0)), QString::fromUtf8(c.afternoon)) << c.locale;
        EXPECT_EQ(shortTimeString(kDistantFuture), QString());
        // In another zone.
        const TimeZone ny = zone(QStringLiteral("America/New_York"));
        // Noon in New York is 18:00 in the pinned Paris zone, so this passes only if the zone
        // argument decides the text.
        EXPECT_EQ(shortTimeString(ny, at(ny, 2024, 5, 15, 12, 0)), QString::fromUtf8(c.noon)) << c.locale;
    }
}

TEST_F(DateTimeTest, DurationTexts)
{
    // One second short of a unit counts as the full unit, as 3599 gives "1 hour", and parts that
    // are zero are left out. 90061 is 86400 + 3600 + 60 + 1, where the odd second does not show.
    // Half a minute and negative durations give an empty text, and only exact zero has its own
    // wording.
    const std::pair<double, const char *> cases[] = {
        {0, "Zero Duration"}, {30, ""},           {59, "1 min"},     {119, "2 mins"},
        {3599, "1 hour"},     {86399, "1 day"},   {90061, "1 day 1 hour 1 min"},
        {2 * 86400 + 7200 + 600 - 1, "2 days 2 hours 10 mins"}, {-600, ""},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(durationString(seconds), QString::fromLatin1(text)) << seconds;
}

TEST_F(DateTimeTest, ComposedCharacterRanges)
{
    // Positions count UTF-16 units: a is 0, e and its accent are 1 and 2, b is 3, the emoji's
    // surrogate pair is 4 and 5, and c is 6. A range that touches part of a character grows to
    // cover all of it.
    const QString text = QStringLiteral("ae\u0301b\U0001F600c");
    EXPECT_EQ(composedCharacterRange(text, 1, 1), (KMCharacterRange{1, 2}));
    EXPECT_EQ(composedCharacterRange(text, 2, 1), (KMCharacterRange{1, 2}));
    EXPECT_EQ(composedCharacterRange(text, 5, 1), (KMCharacterRange{4, 2}));
    EXPECT_EQ(composedCharacterRange(text, 0, 1), (KMCharacterRange{0, 1}));
    // 5 + 10 runs past the 7 units of the text. Such a range, like one with a negative start,
    // gives the whole text.
    EXPECT_EQ(composedCharacterRange(text, 5, 10), (KMCharacterRange{0, text.size()}));
    EXPECT_EQ(composedCharacterRange(text, -1, 1), (KMCharacterRange{0, text.size()}));
}

TEST_F(DateTimeTest, WorkHoursOfTheWeekday)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const TimeZone z = cachedDefaultTimeZone();
    // 1 January 2024 is a Monday, yet the times are stored under "3" and found for a Wednesday:
    // the key counts, not the weekday of the stored date.
    const double start = at(z, 2024, 1, 1, 8, 30), end = at(z, 2024, 1, 1, 17, 0);
    pin.setSetting(QStringLiteral("KMWorkHoursStartTimeDictionary"),
                   QVariantMap{{QStringLiteral("3"), QVariant::fromValue(km::Date(start))}});
    // The end is stored as a plain number and the start as a km::Date; both forms must be read. No
    // cache reset follows these settings.
    pin.setSetting(QStringLiteral("KMWorkHoursEndTimeDictionary"), QVariantMap{{QStringLiteral("3"), end}});
    double s = -1, e = -1;
    workHoursForTime(at(z, 2024, 5, 15, 12, 0), &s, &e); // a Wednesday: key "3"
    EXPECT_EQ(s, start);
    EXPECT_EQ(e, end);
    // Thursday has no entry. Both outputs still hold Wednesday's times here, so the zeros prove
    // that they are overwritten.
    workHoursForTime(at(z, 2024, 5, 16, 12, 0), &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
}

TEST_F(DateTimeTest, ZoneShiftsUnixTimesAndWeekdaysInOtherZones)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const TimeZone paris = cachedDefaultTimeZone();
    const TimeZone lordHowe = zone(QStringLiteral("Australia/Lord_Howe")), tokyo = zone(QStringLiteral("Asia/Tokyo"));
    const double jan = at(TimeZone::utc(), 2024, 1, 15, 12), jul = at(TimeZone::utc(), 2024, 7, 15, 12);
    // The difference is the daylight-saving offset at the second time less that at the first, in
    // seconds, so swapping the times changes the sign.
    EXPECT_EQ(daylightSavingDifference(paris, jan, jul), 3600);
    EXPECT_EQ(daylightSavingDifference(paris, jul, jan), -3600);
    EXPECT_EQ(daylightSavingDifference(lordHowe, jul, jan), 1800); // southern summer in January
    EXPECT_EQ(daylightSavingDifference(tokyo, jan, jul), 0);

    // Unix seconds are truncated toward zero, also before 1970.
    const struct {
        double t;
        std::int64_t unix;
    } unixCases[] = {{0, 978307200}, {0.9, 978307200}, {-978307200.5, 0}, {-978307201.5, -1}, {-978307210.9, -10}};
    // 978307200 seconds lie between 1970 and 2001. -978307201.5 is therefore -1.5 in Unix time and
    // must give -1, where rounding down would give -2.
    for (const auto &c : unixCases)
        EXPECT_EQ(unixTimeFromTime(c.t), c.unix) << c.t;
    EXPECT_EQ(timeFromUnixTime(0), -978307200.0);
    EXPECT_EQ(timeFromUnixTime(unixTimeFromTime(725846400)), 725846400.0);

    // 23:30 in Paris is already the next day in Tokyo.
    const double lateParis = at(paris, 2024, 5, 15, 23, 30); // a Wednesday
    EXPECT_EQ(weekdayOfTime(lateParis), 4);
    EXPECT_EQ(weekdayInTimeZone(paris, lateParis), 4);
    EXPECT_EQ(weekdayInTimeZone(tokyo, lateParis), 5);
    EXPECT_EQ(weekdayOrdinalInMonth(tokyo, at(paris, 2024, 5, 7, 23, 30)), 2); // the 8th in Tokyo

    // 0 and 8 lie just outside the valid weekdays and must fail all three tests.
    for (int w = 0; w <= 8; ++w) {
        EXPECT_EQ(isValidWeekday(w), w >= 1 && w <= 7) << w;
        EXPECT_EQ(isWorkWeekday(w), w >= 2 && w <= 6) << w;
        EXPECT_EQ(isWeekendWeekday(w), w == 1 || w == 7) << w;
    }
}

TEST_F(DateTimeTest, AddingDaysInAZoneAndStartsOfWeek)
{
    km::test::TimeZonePin pin(QStringLiteral("America/New_York"));
    const TimeZone ny = cachedDefaultTimeZone();
    const TimeZone paris = zone(QStringLiteral("Europe/Paris"));
    // Across the Paris change of 31 March: the Paris wall clock stays, New York's does not matter.
    const double t = at(paris, 2024, 3, 30, 12, 0, 0.25);
    EXPECT_EQ(timeByAddingDaysInTimeZone(0, paris, t), t);
    // This day has only 23 hours in Paris, so adding 86400 seconds would end at 13:00 instead of
    // 12:00.
    EXPECT_EQ(timeByAddingDaysInTimeZone(1, paris, t), at(paris, 2024, 3, 31, 12, 0, 0.25));
    EXPECT_EQ(timeByAddingDaysInTimeZone(-1, paris, at(paris, 2024, 3, 31, 12)), at(paris, 2024, 3, 30, 12));
    double inPlace = t;
    EXPECT_TRUE(addDaysToTimeInTimeZone(&inPlace, 2, paris));
    EXPECT_EQ(inPlace, at(paris, 2024, 4, 1, 12, 0, 0.25));
    // A null time pointer is reported by returning false.
    EXPECT_FALSE(addDaysToTimeInTimeZone(nullptr, 1, paris));
    // The distant future is computed with like any time (it is not "missing" here).
    EXPECT_EQ(timeByAddingDays(1, kDistantFuture), kDistantFuture + 86400);

    // First weekday 0 stands for the weekday of the current time.
    const double now = km::Date::now().seconds();
    const double probe = at(ny, 2024, 5, 15, 10, 0);
    const int wantFirst = weekdayOfTime(now);
    const double start = startOfWeekWithFirstWeekday(0, probe);
    // The right weekday, no later than probe and less than seven days before it, leaves exactly
    // one possible day.
    EXPECT_EQ(weekdayOfTime(start), wantFirst);
    EXPECT_LE(start, probe);
    EXPECT_GT(start, probe - 7 * 86400);
    EXPECT_EQ(startOfWeekWithFirstWeekday(0, probe), startOfWeekWithFirstWeekday(wantFirst, probe));
    // Saturday as first weekday, from a Wednesday: back four days, clock kept.
    EXPECT_EQ(startOfWeekWithFirstWeekday(7, probe), at(ny, 2024, 5, 11, 10, 0));
}

// The main thread keeps its calendar until the calendar reset; other threads get a calendar of the
// default zone as it is now.
TEST_F(DateTimeTest, CachedCalendarOnTheMainThreadAndFreshOnesElsewhere)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const TimeZone paris = zone(QStringLiteral("Europe/Paris")), tokyo = zone(QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(tornel_currentCalendarCache().timeZone(), paris);
    pin.setSetting(QStringLiteral("KMTimeZoneSupport"), QStringLiteral("Asia/Tokyo"));
    resetDateTimeCaches(); // the zone alone, as a settings change does
    EXPECT_EQ(cachedDefaultTimeZone(), tokyo);
    // The default zone is already Tokyo here, while the main thread's calendar is still the Paris
    // one.
    EXPECT_EQ(tornel_currentCalendarCache().timeZone(), paris);
    TimeZone elsewhere;
    // The join comes before elsewhere is read, so the write in the thread is complete by then.
    std::thread([&] { elsewhere = tornel_currentCalendarCache().timeZone(); }).join();
    EXPECT_EQ(elsewhere, tokyo);
    // Calendars asked for by zone follow the argument, whatever the default zone and the main
    // thread's calendar are.
    EXPECT_EQ(tornel_currentCalendarCacheForTimeZone(paris).timeZone(), paris);
    EXPECT_EQ(tornel_currentCalendarCacheForTimeZone(tokyo).timeZone(), tokyo);
    EXPECT_EQ(perThreadCalendarForTimeZone(tokyo).timeZone(), tokyo);
    resetTornelCachedCalendar();
    EXPECT_EQ(tornel_currentCalendarCache().timeZone(), tokyo);
}

// Readers on other threads never see a missing or half-made zone while the main thread keeps
// resetting the default zone to other zones.
TEST_F(DateTimeTest, DefaultZoneResetAgainstReadersOnOtherThreads)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const QStringList names = {QStringLiteral("Europe/Paris"), QStringLiteral("America/New_York"),
                               QStringLiteral("Australia/Lord_Howe"), QStringLiteral("Pacific/Apia"),
                               QStringLiteral("UTC")};
    std::set<QByteArray> allowed;
    for (const QString &n : names)
        allowed.insert(n.toUtf8());
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, bad{0};
    // Half an hour before the Paris change, which comes at 01:00 UTC. In New York it is still 30
    // March, so the day number depends on which zone a reader got.
    const double t = at(TimeZone::utc(), 2024, 3, 31, 0, 30);
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i) {
        // The threads use this function's locals by reference, so they must be joined before it
        // returns.
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Each pass keeps its own zone object, so both checks below use the same zone even
                // if a reset happens between them.
                const TimeZone z = cachedDefaultTimeZone();
                if (!allowed.count(z.id()))
                    ++bad;
                const std::int64_t d = dayNumberInTimeZone(z, t);
                if (d != zc::dayNumber(z, t) || !isSameDayInTimeZone(z, t, t))
                    ++bad;
                (void)isSameDay(t, t + 3600);
                (void)timeByAddingDays(1, t);
                (void)shortTimeString(t);
                (void)tornel_currentCalendarCache().components(km::CalendarUnitDay, t);
                // The calls just above look up the default zone themselves, and it may change
                // between them. Their results are dropped, as they only have to run through during
                // resets.
                ++reads;
            }
        });
    }
    for (int round = 0; round < 120; ++round) {
        pin.setZone(names[round % names.size()]);
        // In rounds 0, 40 and 80 the time format cache is dropped too, while readers may be inside
        // shortTimeString.
        if (round % 40 == 0)
            resetTimeFormatCache();
    }
    // The resets may finish before the readers have done much, so wait until they have completed
    // at least 2000 passes in total.
    while (reads.load() < 2000)
        std::this_thread::yield();
    // Must be set before the joins, because the readers loop until they see it.
    stop = true;
    for (auto &r : readers)
        r.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

} // namespace date_time_functions_test
