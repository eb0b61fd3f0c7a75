// Date extensions on km::Date and the date-value operations, under pinned zones.
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/DateValue.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/ZoneCalendar.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

namespace date_extensions_test {

using km::Date;
using km::TimeZone;
namespace zc = km::zonecal;

namespace {
// Turns a wall-clock time in a given zone into an instant, so expected values can be written as
// local dates whatever the offset is.
Date at(const TimeZone &z, long y, long mo, long d, long h = 0, long mi = 0, double s = 0)
{
    return Date(zc::timeFromComponents(z, y, mo, d, h, mi, s));
}
// The way back: the local fields of an instant, used where a test cares about the hour shown and
// not about the instant.
zc::WallClock wall(const TimeZone &z, Date d) { return zc::components(z, d.seconds()); }
} // namespace

class DateExtensionsTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The zone is pinned after the base set-up and before the default zone is read, so z is
        // Paris on every machine. TearDown releases the pin first, in the reverse order.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        z = cachedDefaultTimeZone();
    }
    void TearDown() override
    {
        pin.reset();
        ContainerTest::TearDown();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    TimeZone z;
};

TEST_F(DateExtensionsTest, AddingDaysWithTheDaylightSavingCorrection)
{
    // 23:30 the day before spring-forward: the plain sum lands on the day after, so it is corrected.
    const Date late = at(z, 2024, 3, 30, 23, 30);
    // 23:30 at +01:00 plus 86400 seconds is 00:30 on 1 April at +02:00, because 31 March has 23
    // hours. The correction takes it back an hour, to 23:30 on the 31st.
    const zc::WallClock a = wall(z, km::dateByAddingDays(late, 1));
    EXPECT_EQ(a.day, 31);
    EXPECT_EQ(a.hour, 23);
    EXPECT_EQ(a.minute, 30);
    // 12:00: the plain sum stays on the next day and is not corrected (13:00).
    const zc::WallClock b = wall(z, km::dateByAddingDays(at(z, 2024, 3, 30, 12, 0), 1));
    EXPECT_EQ(b.day, 31);
    EXPECT_EQ(b.hour, 13);
    // Adding zero days must give back the very same instant, with no correction applied.
    EXPECT_EQ(km::dateByAddingDays(late, 0), late);
    // Fall-back: 00:30 + 1 day would stay on the same day; it moves forward to 00:30.
    const zc::WallClock c = wall(z, km::dateByAddingDays(at(z, 2024, 10, 27, 0, 30), 1));
    // 27 October has 25 hours, so 00:30 plus 86400 seconds is 23:30 on the same date; one hour
    // more gives 00:30 on the 28th.
    EXPECT_EQ(c.day, 28);
    EXPECT_EQ(c.hour, 0);
    // The two functions differ: this one gives the start of the next day, while the DateValue one
    // keeps the wall clock at 12:00, even across the change where dateByAddingDays gives 13:00.
    EXPECT_EQ(wall(z, km::tomorrow(at(z, 2024, 3, 30, 12, 0))).hour, 0);
    EXPECT_EQ(wall(z, km::DateValue::tomorrow(at(z, 2024, 3, 30, 12, 0))).hour, 12);
}

TEST_F(DateExtensionsTest, DayAndMonthBounds)
{
    const Date feb = at(z, 2024, 2, 15, 10, 0);
    const zc::WallClock end = wall(z, km::endOfMonth(feb));
    // February 2024 has 29 days. The end of the month is midnight at the start of its last day,
    // not its last second.
    EXPECT_EQ(end.day, 29);
    // None of the three parts can be negative, so a sum of zero means each of them is zero.
    EXPECT_EQ(end.hour * 3600 + end.minute * 60 + end.second, 0);
    EXPECT_EQ(km::firstOfMonth(feb), at(z, 2024, 2, 1));
    EXPECT_EQ(km::firstOfNextMonth(feb), at(z, 2024, 3, 1));
    EXPECT_EQ(km::DateValue::startOfMonth(feb), at(z, 2024, 2, 1));
    // The end of a 23-hour day is its start plus 23 hours minus one second.
    const Date change = at(z, 2024, 3, 31, 15, 0);
    EXPECT_EQ(km::beginningOfDay(change), at(z, 2024, 3, 31));
    EXPECT_EQ(km::endOfDay(change).seconds() - km::beginningOfDay(change).seconds(), 82799);
    EXPECT_EQ(km::DateValue::endOfDay(change), km::endOfDay(change));
    // Noon is the wall-clock hour. On this day it comes 11 hours after midnight, so adding 12
    // hours to the start would give 13:00.
    EXPECT_EQ(wall(z, km::noon(change)).hour, 12);
    EXPECT_EQ(km::month(change), 3);
    EXPECT_EQ(km::dayOfMonth(change), 31);
    // Weekdays count from 1 for Sunday, and 31 March 2024 is a Sunday; the next day is therefore
    // 2.
    EXPECT_EQ(km::dayOfWeek(change), 1);
    EXPECT_TRUE(km::isWeekend(change));
    EXPECT_EQ(km::nextDayOfWeek(change), 2);
    // 31 divided by 7 rounds up to 5, whatever weekday the month starts on.
    EXPECT_EQ(km::weekOfMonth(change), 5);
    EXPECT_EQ(km::DateValue::daysInMonth(feb), 29);
}

TEST_F(DateExtensionsTest, DayNumbersComparisonsAndRanges)
{
    const Date midnight = at(z, 2001, 1, 1);
    // One second before day 0 belongs to day -1. The division must round down, since rounding
    // towards zero would give 0.
    EXPECT_EQ(km::dayInterval(Date(midnight.seconds() - 1)), -1);
    EXPECT_EQ(km::DateValue::dayInterval(Date(midnight.seconds() - 1)), -1);
    // Day 0 begins at local midnight of 1 January 2001, not at midnight GMT.
    EXPECT_EQ(km::dateFromDayInterval(0), midnight);
    EXPECT_EQ(km::DateValue::fromDayInterval(zc::dayNumberFromCivil(2025, 2, 3)), at(z, 2025, 2, 3));
    const Date a = at(z, 2024, 5, 15, 23, 30), b = at(z, 2024, 5, 16, 0, 30);
    // The two dates are one hour apart but on different days, so whole-day functions must see a
    // difference of one.
    EXPECT_EQ(km::compareDay(a, b), -1);
    // A missing date sorts after a real one and is never the same day as it.
    EXPECT_EQ(km::compareDay(a, std::nullopt), -1);
    EXPECT_FALSE(km::isSameDayAs(a, std::nullopt));
    EXPECT_TRUE(km::isSameDayAs(a, at(z, 2024, 5, 15, 0, 0)));
    EXPECT_EQ(km::daysSinceDate(b, a), 1);
    EXPECT_TRUE(km::isToday(a, at(z, 2024, 5, 15, 8, 0)));
    EXPECT_TRUE(km::isSameMonthAs(a, b));
    // Half a second apart still counts as equal, which exact comparison would deny.
    EXPECT_TRUE(km::isEffectivelyEqualToDate(a, Date(a.seconds() + 0.5)));
    // The range includes its start and excludes its end, so a range from a to a contains nothing.
    // The lines below check both ends, also with the distant dates as open sides.
    EXPECT_FALSE(km::occursBetweenDateAndDate(a, a, a));
    EXPECT_TRUE(km::occursBetweenDateAndDate(a, Date::distantPast(), Date::distantFuture()));
    EXPECT_TRUE(km::occursBetweenDateAndDate(a, Date::distantPast(), b));
    EXPECT_FALSE(km::occursBetweenDateAndDate(b, Date::distantPast(), b));
    EXPECT_TRUE(km::occursBetweenDateAndDate(b, a, Date::distantFuture()));
    EXPECT_TRUE(km::occursBetweenDateAndDate(a, a, b));
    EXPECT_TRUE(km::DateValue::isBetween(a, a, b));
    // Unlike occursBetweenDateAndDate, this one accepts the end date too, yet a range of no length
    // still contains nothing.
    EXPECT_TRUE(km::DateValue::isBetween(b, a, b));
    EXPECT_FALSE(km::DateValue::isBetween(a, a, a));
    EXPECT_TRUE(km::isLessThan(a, b));
    EXPECT_TRUE(km::isGreaterThanOrEqualTo(a, a));
}

TEST_F(DateExtensionsTest, WeekNumbers)
{
    // 1 January 2021 is a Friday and belongs to the last week of 2020, number 53.
    EXPECT_EQ(km::oldWeekNumber(at(z, 2021, 1, 1, 12)), 53);
    EXPECT_EQ(km::oldWeekNumber(at(z, 2021, 1, 2, 12)), 53);
    // 31 December 2024 is a Tuesday in the week that holds 2 January 2025, so it is already week
    // 1.
    EXPECT_EQ(km::oldWeekNumber(at(z, 2024, 12, 31, 12)), 1);
    // The arithmetic week number equals the ISO calendar's from 1901 to 2099.
    for (int y = 1901; y <= 2099; y += 7)
        for (int doy = 0; doy < 366; doy += 3) {
            // Whole days are added to noon, so a clock change moves the time by an hour or so but
            // not onto another date. The steps of seven years and three days sample the range and
            // keep the test short.
            const Date d = Date(at(z, y, 1, 1, 12).seconds() + doy * 86400.0);
            ASSERT_EQ(km::oldWeekNumber(d), km::weekNumberISO(d)) << y << " " << doy;
        }
}

// The week components follow the locale's week rules (first weekday, days in the first week);
// the ISO week and the ceil(day / 7) week of the month do not.
TEST_F(DateExtensionsTest, WeekComponentsFollowTheLocale)
{
    const Date newYearSunday = at(z, 2023, 1, 1, 12), lastTuesday = at(z, 2024, 12, 31, 12),
               marchSunday = at(z, 2024, 3, 31, 12);
    // 1 January 2023 is a Sunday: it opens week 1 in en_US but closes week 52 of 2022 in de_DE,
    // where weeks start on Monday. March 2024 starts on a Friday: en_US counts 1 and 2 March as a
    // week, so the 31st is in the sixth; de_DE does not count the first three days, so it is in
    // the fourth.
    const struct {
        const char *locale;
        long week1, year1, week2, year2, weekOfMonth;
    } cases[] = {
        {"en_US", 1, 2023, 1, 2025, 6},
        {"de_DE", 52, 2022, 1, 2025, 4},
        {"ja_JP", 1, 2023, 1, 2025, 6},
    };
    for (const auto &c : cases) {
        pin->setLocale(QString::fromLatin1(c.locale));
        EXPECT_EQ(km::DateValue::weekOfYear(newYearSunday), c.week1) << c.locale;
        EXPECT_EQ(km::DateValue::yearForWeekOfYear(newYearSunday), c.year1) << c.locale;
        EXPECT_EQ(km::DateValue::weekOfYear(lastTuesday), c.week2) << c.locale;
        EXPECT_EQ(km::DateValue::yearForWeekOfYear(lastTuesday), c.year2) << c.locale;
        EXPECT_EQ(km::DateValue::weekOfMonth(marchSunday), c.weekOfMonth) << c.locale;
        // These last three values are the same for every row, which shows that the locale does not
        // reach them.
        EXPECT_EQ(km::weekNumberISO(newYearSunday), 52) << c.locale;
        EXPECT_EQ(km::weekOfMonth(marchSunday), 5) << c.locale;
        EXPECT_EQ(km::dayOfWeek(marchSunday), 1) << c.locale;
    }
}

TEST_F(DateExtensionsTest, ReplacingFieldsAndGmtShifts)
{
    const Date d = at(z, 2024, 5, 15, 10, 20, 30);
    EXPECT_EQ(*km::dateUsingHourMinuteSecond(d, 8, 0, 0), at(z, 2024, 5, 15, 8, 0, 0));
    // An undefined component keeps the date's own value: just the minute changes, from 10:20:30 to
    // 10:05:30.
    EXPECT_EQ(*km::dateUsingHourMinuteSecond(d, km::kDateComponentUndefined, 5, km::kDateComponentUndefined),
              at(z, 2024, 5, 15, 10, 5, 30));
    // February 2023 has 28 days, so day 31 runs over by three into 3 March, and the time of day is
    // kept.
    EXPECT_EQ(*km::dateUsingYearMonthDay(d, 2023, 2, 31), at(z, 2023, 3, 3, 10, 20, 30));
    const TimeZone tokyo = *TimeZone::named(QStringLiteral("Asia/Tokyo"));
    // The instant is 17:20:30 in Tokyo on the same date, so setting the hour to 9 there stays on
    // 15 May.
    EXPECT_EQ(*km::dateUsingHourMinuteSecondTimeZone(d, 9, 0, 0, tokyo), at(tokyo, 2024, 5, 15, 9, 0, 0));
    // The time is taken from a winter date at +01:00 and put on a summer one at +02:00. The wall
    // clock 07:08:09 must carry over, not the offset from midnight GMT.
    EXPECT_EQ(km::dateUsingTimeFrom(d, at(z, 1999, 1, 1, 7, 8, 9)), at(z, 2024, 5, 15, 7, 8, 9));
    EXPECT_EQ(km::DateValue::combiningTime(d, at(z, 1999, 1, 1, 7, 8, 9)), at(z, 2024, 5, 15, 7, 8, 9));
    // All-day storage: local midnight of 5 March stored as 00:00 GMT, and back.
    const Date local = at(z, 2024, 3, 5);
    const Date stored = km::adjustedToGMT(local);
    // Local midnight is 23:00 GMT on 4 March. The adjustment keeps the calendar date, so the
    // stored value reads 5 March in GMT.
    EXPECT_EQ(stored, at(TimeZone::utc(), 2024, 3, 5));
    EXPECT_EQ(km::adjustedFromGMT(stored), local);
    EXPECT_EQ(km::adjustedFromTimeZoneTo(d, z, z), d);
}

TEST_F(DateExtensionsTest, DateValueArithmetic)
{
    const Date d = at(z, 2024, 1, 31, 10, 0);
    // A month added to 31 January is held to the last day of February and does not run over into
    // March.
    EXPECT_EQ(km::DateValue::adding(d, km::DateValue::monthsComponents(1)), at(z, 2024, 2, 29, 10, 0));
    // One year and one month lead to February 2025, held to the 28th; one day more is 1 March, and
    // one hour more is 11:00.
    EXPECT_EQ(*km::DateValue::adding(d, 1, 1, 1, 1, std::nullopt, std::nullopt, std::nullopt),
              at(z, 2025, 3, 1, 11, 0));
    km::DateComponents minus = km::DateValue::daysComponents(31);
    minus.hour = 11;
    // 31 days back is 31 December at 10:00, and 11 hours before that is 23:00 on the 30th.
    EXPECT_EQ(km::DateValue::subtracting(d, minus), at(z, 2023, 12, 30, 23, 0));
    // Larger units are used up first: two months reach 31 March 10:00, two days reach 2 April
    // 10:00, two hours reach 12:00. The remaining 30 minutes are not reported, as minutes were not
    // asked for.
    const km::DateComponents diff =
        km::DateValue::components(d, km::CalendarUnitMonth | km::CalendarUnitDay | km::CalendarUnitHour,
                                  at(z, 2024, 4, 2, 12, 30));
    EXPECT_EQ(diff.month, 2);
    EXPECT_EQ(diff.day, 2);
    EXPECT_EQ(diff.hour, 2);
    EXPECT_EQ(km::DateValue::year(d), 2024);
    // Wednesday is 4 when Sunday is 1.
    EXPECT_EQ(km::DateValue::weekday(d), 4);
    // 6 January 2024 is a Saturday in week 1 whether weeks start on Sunday or on Monday.
    EXPECT_EQ(km::DateValue::weekOfYear(at(z, 2024, 1, 6)), 1);
}

TEST_F(DateExtensionsTest, Rfc1123InAnyLocale)
{
    // A German locale would give other day and month names, so the English ones show that the
    // header format does not follow the locale.
    pin->setLocale(QStringLiteral("de_DE"));
    const Date d = at(TimeZone::utc(), 1994, 11, 6, 8, 49, 37);
    EXPECT_EQ(km::rfc1123String(d), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(km::dateFromRFC1123(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")), d);
    // The older form has a full weekday name and a two-digit year, where 94 has to be read as
    // 1994.
    EXPECT_EQ(km::dateFromRFC1123(QStringLiteral("Sunday, 06-Nov-94 08:49:37 GMT")), d);
    // The third form names no zone and pads the day with a space; it is still read as GMT.
    EXPECT_EQ(km::dateFromRFC1123(QStringLiteral("Sun Nov  6 08:49:37 1994")), d);
    // Text that is no date, and a null string, both give no value.
    EXPECT_FALSE(km::dateFromRFC1123(QStringLiteral("yesterday")).has_value());
    EXPECT_FALSE(km::dateFromRFC1123(QString()).has_value());
}

TEST_F(DateExtensionsTest, ComponentEquality)
{
    km::DateComponents a;
    a.year = 2024;
    a.hour = 3;
    km::DateComponents b = a;
    EXPECT_TRUE(km::isEqualToNSDateComponent(a, b));
    a.timeZone = *TimeZone::named(QStringLiteral("Europe/Paris"));
    b.timeZone = *TimeZone::named(QStringLiteral("Europe/Berlin"));
    // Paris and Berlin share their present offsets, but the comparison is between the zones
    // themselves, so the components differ.
    EXPECT_FALSE(km::isEqualToNSDateComponent(a, b));
    b.timeZone = a.timeZone;
    EXPECT_TRUE(km::isEqualToNSDateComponent(a, b));
    b.calendarIdentifier = QStringLiteral("gregorian");
    // A calendar set on one side and left unset on the other is enough to make them unequal.
    EXPECT_FALSE(km::isEqualToNSDateComponent(a, b));
}

} // namespace date_extensions_test
