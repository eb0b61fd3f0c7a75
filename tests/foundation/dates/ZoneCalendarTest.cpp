// The zone calendar: the daylight-saving gap and overlap rule, offsets against zdump, the
// generated rule cycle after 2037, civil roll-over and ISO weeks.
#include "foundation/dates/TimeZone.h"
#include "foundation/dates/ZoneCalendar.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using km::TimeZone;
namespace zc = km::zonecal;

namespace {

// An unknown name records a failure but still returns UTC, so the caller runs on and its own
// expectations then fail too. The streamed name tells which zone was missing.
TimeZone zone(const char *name)
{
    auto z = TimeZone::named(QString::fromLatin1(name));
    EXPECT_TRUE(z.has_value()) << name;
    return z.value_or(TimeZone::utc());
}

// Expected instants go through timeFromComponents as well, but with UTC, where no gap or overlap
// can arise. They therefore rest only on the civil arithmetic, whose zero point and roll-over
// RollOverNegativeDaysAndIsoWeeks checks on its own.
double utc(long y, long mo, long d, long h = 0, long mi = 0, double s = 0)
{
    return zc::timeFromComponents(TimeZone::utc(), y, mo, d, h, mi, s);
}

// Chosen for different kinds of change: whole-hour shifts in Paris and New York, a half-hour shift
// on Lord Howe, a whole day skipped in Apia, and no change in UTC.
const char *const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"};

} // namespace

// One wall-clock reading in a zone and the single instant it must map to, also when the reading
// occurs twice or not at all.
struct WallCase {
    const char *zone;
    int y, mo, d, h, mi;
    double expectedUtc; // seconds since 2001
    const char *what;
};

TEST(ZoneCalendarRule, GapsReadWithTheOffsetBeforeAndOverlapsTakeTheEarlierInstant)
{
    // Worked through for Paris: 02:30 on 31 March does not exist; read with the earlier offset of
    // +1 it is 01:30 UTC, which the clock shows as 03:30. On 27 October 02:30 occurs at 00:30 UTC
    // (+2) and again at 01:30 UTC (+1), and the first is expected. For Apia the offset before the
    // skipped day is -10, so 30 December 10:00 gives 20:00 UTC.
    const WallCase cases[] = {
        {"Europe/Paris", 2024, 3, 31, 2, 30, utc(2024, 3, 31, 1, 30), "gap: 02:30 becomes 03:30 CEST"},
        {"Europe/Paris", 2024, 3, 31, 3, 0, utc(2024, 3, 31, 1, 0), "first instant after the gap"},
        {"Europe/Paris", 2024, 10, 27, 2, 30, utc(2024, 10, 27, 0, 30), "overlap: the CEST instance"},
        {"Europe/Paris", 2024, 10, 27, 3, 0, utc(2024, 10, 27, 2, 0), "after the overlap"},
        {"America/New_York", 2024, 3, 10, 2, 30, utc(2024, 3, 10, 7, 30), "gap: 03:30 EDT"},
        {"America/New_York", 2024, 11, 3, 1, 30, utc(2024, 11, 3, 5, 30), "overlap: the EDT instance"},
        {"Australia/Lord_Howe", 2024, 10, 6, 2, 15, utc(2024, 10, 5, 15, 45), "30-minute gap: 02:45 +11"},
        {"Australia/Lord_Howe", 2024, 4, 7, 1, 45, utc(2024, 4, 6, 14, 45), "30-minute overlap: the +11 instance"},
        {"Pacific/Apia", 2011, 12, 30, 10, 0, utc(2011, 12, 30, 20, 0), "skipped day: 2011-12-31 10:00 +14"},
        {"Pacific/Apia", 2011, 12, 31, 0, 0, utc(2011, 12, 30, 10, 0), "first instant after the skipped day"},
        {"Pacific/Apia", 2011, 12, 29, 23, 59, utc(2011, 12, 30, 9, 59), "last minute before it"},
        {"UTC", 2024, 3, 31, 2, 30, utc(2024, 3, 31, 2, 30), "no changes"},
    };
    for (const auto &c : cases) {
        // Exact comparison of doubles is sound here: these are whole seconds, far below the size
        // at which a double loses integer precision.
        const double t = zc::timeFromComponents(zone(c.zone), c.y, c.mo, c.d, c.h, c.mi, 0);
        EXPECT_EQ(t, c.expectedUtc) << c.zone << ": " << c.what;
    }
}

TEST(ZoneCalendarRule, EveryInstantRoundTripsExceptTheRepeatedHour)
{
    for (const char *name : kZones) {
        const TimeZone z = zone(name);
        for (int year : {2011, 2012, 2024}) {
            // Steps of 15 minutes put two samples even into Lord Howe's half-hour overlap (01:30
            // and 01:45). Taking the end from the next 1 January covers the 366 days of 2012 and
            // 2024.
            for (double t = utc(year, 1, 1); t < utc(year + 1, 1, 1); t += 900) {
                const double local = z.localTime(t);
                const double back = z.timeFromLocalTime(local);
                if (back == t)
                    continue;
                // Only the later instance of a repeated reading maps elsewhere: to the earlier one.
                ASSERT_LT(back, t) << name << " " << t;
                // Both instants must show the same reading, and the earlier one must have the
                // larger offset, as it does when clocks go back. For Paris, 01:30 UTC on 27
                // October 2024 reads 02:30 and maps back to 00:30 UTC, with 7200 against 3600. The
                // ASSERT forms stop at the first bad sample instead of reporting thousands.
                ASSERT_EQ(z.localTime(back), local) << name << " " << t;
                ASSERT_GT(z.secondsFromGMT(back), z.secondsFromGMT(t)) << name;
            }
        }
    }
}

TEST(ZoneCalendarRule, DayLengthsOnChangeDays)
{
    struct Case {
        const char *zone;
        int y, mo, d;
        // In seconds: 82800 is 23 hours, 90000 is 25, 84600 is 23.5 and 88200 is 24.5.
        double length;
    } cases[] = {
        {"Europe/Paris", 2024, 3, 31, 82800},     {"Europe/Paris", 2024, 10, 27, 90000},
        {"Europe/Paris", 2024, 6, 1, 86400},      {"Australia/Lord_Howe", 2024, 10, 6, 84600},
        {"Australia/Lord_Howe", 2024, 4, 7, 88200}, {"America/New_York", 2024, 3, 10, 82800},
    };
    for (const auto &c : cases) {
        const TimeZone z = zone(c.zone);
        // Noon lies clear of the night-time changes in these rows, so the instant passed to
        // dayLength is unambiguous and surely on the intended day.
        const double noon = zc::timeFromComponents(z, c.y, c.mo, c.d, 12, 0, 0);
        EXPECT_EQ(zc::dayLength(z, noon), c.length) << c.zone << " " << c.mo << "/" << c.d;
    }
    // Apia: 29 December 2011 is followed directly by 31 December.
    const TimeZone apia = zone("Pacific/Apia");
    // Noon on the 29th at -10 is 22:00 UTC. A plain 86400 seconds later it is noon on the 31st at
    // +14, so the day number moves by two. addDays arrives there by another way: it aims at noon
    // on the 30th, which does not exist, and the gap rule carries the reading to the 31st.
    const double dec29 = zc::timeFromComponents(apia, 2011, 12, 29, 12, 0, 0);
    EXPECT_EQ(zc::dayNumber(apia, dec29 + 86400) - zc::dayNumber(apia, dec29), 2);
    const zc::WallClock next = zc::components(apia, zc::addDays(apia, dec29, 1));
    EXPECT_EQ(next.day, 31);
    EXPECT_EQ(next.hour, 12);
}

TEST(ZoneCalendarRule, AddingDaysKeepsTheWallClockAndMonthsClampTheDay)
{
    const TimeZone paris = zone("Europe/Paris");
    // The quarter second is exact in binary, so the difference below is exactly 82800 only if
    // addDays carries the fraction along. That is 23 hours because the night between the two
    // readings loses one; the second field holds just the whole 20.
    const double before = zc::timeFromComponents(paris, 2024, 3, 30, 9, 15, 20.25);
    const double after = zc::addDays(paris, before, 1);
    const zc::WallClock w = zc::components(paris, after);
    EXPECT_EQ(after - before, 82800);
    EXPECT_EQ(w.hour, 9);
    EXPECT_EQ(w.minute, 15);
    EXPECT_EQ(w.second, 20);
    EXPECT_EQ(zc::addDays(paris, before, 0), before);
    // Landing in the gap: 02:30 on 30 March + 1 day is 03:30 on 31 March.
    const double gapSource = zc::timeFromComponents(paris, 2024, 3, 30, 2, 30, 0);
    EXPECT_EQ(zc::components(paris, zc::addDays(paris, gapSource, 1)).hour, 3);

    // The 31st has no counterpart in either target month: one month on gives 29 February in a leap
    // year, two months back gives 30 November and also crosses into the previous year.
    const double jan31 = zc::timeFromComponents(paris, 2024, 1, 31, 10, 0, 0);
    const zc::WallClock feb = zc::components(paris, zc::addMonths(paris, jan31, 1));
    EXPECT_EQ(feb.month, 2);
    EXPECT_EQ(feb.day, 29);
    EXPECT_EQ(feb.hour, 10);
    const zc::WallClock prev = zc::components(paris, zc::addMonths(paris, jan31, -2));
    EXPECT_EQ(prev.year, 2023);
    EXPECT_EQ(prev.month, 11);
    EXPECT_EQ(prev.day, 30);
}

TEST(ZoneCalendarCivil, RollOverNegativeDaysAndIsoWeeks)
{
    EXPECT_EQ(zc::dayNumberFromCivil(2001, 1, 1), 0);
    EXPECT_EQ(zc::dayNumberFromCivil(2000, 12, 31), -1);
    // Months and days outside their range count onward or backward: month 13 is the next January,
    // month 0 the previous December, and day 0 the last day of the month before.
    EXPECT_EQ(zc::dayNumberFromCivil(2024, 13, 1), zc::dayNumberFromCivil(2025, 1, 1));
    EXPECT_EQ(zc::dayNumberFromCivil(2024, 3, 0), zc::dayNumberFromCivil(2024, 2, 29));
    EXPECT_EQ(zc::dayNumberFromCivil(2024, 0, 1), zc::dayNumberFromCivil(2023, 12, 1));
    // Weekdays run from 1 for Sunday. Day -1 needs a modulo that rounds down, as the C++ remainder
    // of a negative number is negative.
    EXPECT_EQ(zc::weekdayOfDayNumber(0), 2);  // Monday
    EXPECT_EQ(zc::weekdayOfDayNumber(-1), 1); // Sunday
    // Negative times must round down to the day, not toward zero: -1.0 is the last second of 31
    // December 2000, -86400.0 its first, and half a second earlier is already day -2.
    EXPECT_EQ(zc::dayNumber(TimeZone::utc(), -1.0), -1);
    EXPECT_EQ(zc::dayNumber(TimeZone::utc(), -86400.0), -1);
    EXPECT_EQ(zc::dayNumber(TimeZone::utc(), -86400.5), -2);
    // Hour 24 and negative minutes roll over.
    EXPECT_EQ(zc::timeFromComponents(TimeZone::utc(), 2024, 2, 28, 24, 0), utc(2024, 2, 29));
    EXPECT_EQ(zc::timeFromComponents(TimeZone::utc(), 2024, 3, 1, 0, -1), utc(2024, 2, 29, 23, 59));
    // Dates at the turn of the year, where the ISO week's year can differ from the calendar year.
    // Week 1 is the one holding 4 January, so Friday 1 January 2021 still counts to week 53 of
    // 2020, and Monday 30 December 2024 already to week 1 of 2025.
    struct W {
        int y, m, d, wy, w;
    } weeks[] = {{2021, 1, 1, 2020, 53}, {2021, 1, 4, 2021, 1}, {2024, 12, 30, 2025, 1},
                 {2026, 12, 31, 2026, 53}, {2005, 1, 2, 2004, 53}, {2008, 12, 29, 2009, 1}};
    for (const auto &c : weeks) {
        const zc::IsoWeek w = zc::isoWeekOfCivil(c.y, c.m, c.d);
        EXPECT_EQ(w.yearForWeekOfYear, c.wy) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(w.weekOfYear, c.w) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(ZoneCalendarOffsets, RuleCycleAfter2037AndTheDistantDates)
{
    const TimeZone paris = zone("Europe/Paris");
    const TimeZone lordHowe = zone("Australia/Lord_Howe");
    // Mid-January and 1 July stay clear of the changes. Lord Howe is in the south, so its larger
    // offset is in January: 39600 less 37800 leaves the 1800 seconds of daylight saving.
    for (int year : {2040, 2100, 2440, 3000, 4000}) {
        EXPECT_EQ(paris.secondsFromGMT(utc(year, 7, 1)), 7200) << year;
        EXPECT_EQ(paris.secondsFromGMT(utc(year, 1, 15)), 3600) << year;
        EXPECT_EQ(lordHowe.secondsFromGMT(utc(year, 1, 15)), 39600) << year;
        EXPECT_EQ(lordHowe.secondsFromGMT(utc(year, 7, 1)), 37800) << year;
        EXPECT_EQ(lordHowe.daylightSavingTimeOffset(utc(year, 1, 15)), 1800) << year;
    }
    // Last Sunday of March 2440 is the 25th: the change lands at 01:00 UTC.
    EXPECT_EQ(paris.secondsFromGMT(utc(2440, 3, 25, 0, 59, 59)), 3600);
    // The instant of the change already has the new offset; one second earlier still has the old
    // one.
    EXPECT_EQ(paris.secondsFromGMT(utc(2440, 3, 25, 1, 0, 0)), 7200);
    // 63113904000 seconds are 730485 days, or five 400-year cycles after 2001. The second value
    // lies 730487 days before 2001, two days ahead of year 1, and must come out as year 0.
    const zc::WallClock far = zc::components(paris, 63113904000.0);
    EXPECT_EQ(far.year, 4001);
    EXPECT_EQ(zc::components(TimeZone::utc(), -63114076800.0).year, 0);
    EXPECT_EQ(zone("Pacific/Apia").secondsFromGMT(utc(2100, 1, 1)), 46800);
    EXPECT_FALSE(TimeZone::named(QStringLiteral("Nowhere/Atlantis")).has_value());
    EXPECT_FALSE(TimeZone::named(QString()).has_value());
    // Only zone-database names: never a path out of the database, never a POSIX rule.
    for (const char *name : {"../../../etc/localtime", "/usr/share/zoneinfo/Europe/Paris", "Europe/../Europe/Paris",
                             "ABC3", "EST5EDT4,M3.2.0,M11.1.0", "Europe/Paris\n"})
        EXPECT_FALSE(TimeZone::named(QString::fromLatin1(name)).has_value()) << name;
    // Digits, signs, underscores, a colon and a second slash all occur in acceptable names, so a
    // stricter name check must still let these through.
    for (const char *name : {"US/Eastern", "Etc/GMT+5", "UTC+01:00", "America/Argentina/Buenos_Aires"})
        EXPECT_TRUE(TimeZone::named(QString::fromLatin1(name)).has_value()) << name;
    // Separate lookups of one name must compare equal.
    EXPECT_EQ(*TimeZone::named(QStringLiteral("Europe/Paris")), paris);
}

// Zone names come from settings and imported files: only zone-database names are loaded, never a
// path that climbs out of the database folder or names a file elsewhere.
TEST(ZoneNames, OnlyZoneDatabaseNamesAreLoaded)
{
    // The two answers are kept apart because a name may load without being in the database, as the
    // fixed offset does. "Nowhere/Atlantis" is well formed and still no database name, so spelling
    // alone does not decide.
    struct Case {
        const char *name;
        bool databaseName; // isZoneDatabaseName
        bool loads;        // named
    };
    const Case cases[] = {
        {"Europe/Paris", true, true},
        {"America/Port-au-Prince", true, true},
        {"Etc/GMT+5", true, true},
        {"UTC", true, true},
        {"UTC+01:00", false, true}, // Qt's fixed-offset id, read without files
        {"../zoneinfo/Europe/Paris", false, false},
        {"Europe/../Europe/Paris", false, false},
        {"/usr/share/zoneinfo/Europe/Paris", false, false},
        {"../../../../proc/self/pagemap", false, false},
        {"Europe/Paris\n", false, false},
        {"Nowhere/Atlantis", false, false},
        {"ABC", false, false}, // Qt would read it as a POSIX rule of offset 0
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimeZone::isZoneDatabaseName(QString::fromLatin1(c.name)), c.databaseName) << c.name;
        EXPECT_EQ(TimeZone::named(QString::fromLatin1(c.name)).has_value(), c.loads) << c.name;
    }
    EXPECT_FALSE(TimeZone::isZoneDatabaseName(QString(65, u'A')));
}

// Every change zdump lists for these zones (explicit data, and the rule years after 2037) must give
// the same offset and daylight-saving state on both sides of it.
TEST(ZoneCalendarOffsets, MatchZdump)
{
    // Captures month, day, hour, minute, second and year from the UTC side of a zdump line, then
    // the daylight-saving flag and the offset. Lines of another shape, such as those without an
    // offset, do not match and are skipped.
    const QRegularExpression line(QStringLiteral(
        R"(^\S+\s+\w{3} (\w{3})\s+(\d+) (\d\d):(\d\d):(\d\d) (-?\d+) UTC? = .* isdst=(\d) gmtoff=(-?\d+)$)"));
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int checked = 0;
    const std::pair<const char *, const char *> runs[] = {
        {"Europe/Paris", "1970,2060"},        {"America/New_York", "1970,2060"}, {"Australia/Lord_Howe", "1970,2060"},
        {"Pacific/Apia", "1970,2060"},        {"UTC", "1970,2060"},
        {"Europe/Paris", "2430,2450"},        {"Australia/Lord_Howe", "2430,2450"}, // inside the mapped cycle
    };
    for (const auto &[name, range] : runs) {
        QProcess p;
        p.start(QStringLiteral("zdump"), {QStringLiteral("-v"), QStringLiteral("-c"), QString::fromLatin1(range),
                                          QString::fromLatin1(name)});
        // Fails when zdump cannot be started as well as when it takes over a minute, so the test
        // needs that program on the machine.
        ASSERT_TRUE(p.waitForFinished(60000));
        const TimeZone z = zone(name);
        for (const QString &l : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto m = line.match(l.trimmed());
            if (!m.hasMatch())
                continue;
            // A name outside the table would leave 0, which timeFromComponents reads as December
            // of the year before.
            int month = 0;
            for (int i = 0; i < 12; ++i)
                if (m.captured(1) == QLatin1String(kMonths[i]))
                    month = i + 1;
            const double t = utc(m.captured(6).toLong(), month, m.captured(2).toLong(), m.captured(3).toLong(),
                                 m.captured(4).toLong(), m.captured(5).toDouble());
            EXPECT_EQ(z.secondsFromGMT(t), m.captured(8).toInt()) << name << " " << qPrintable(l);
            EXPECT_EQ(z.isDaylightSavingTime(t), m.captured(7) == QLatin1String("1")) << name << " " << qPrintable(l);
            ++checked;
        }
    }
    // Without a floor the test would pass having compared nothing, for example if zdump printed
    // another format and every line were skipped.
    EXPECT_GT(checked, 300);
}
