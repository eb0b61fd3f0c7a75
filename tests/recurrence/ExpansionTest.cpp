// Expansion of daily, weekly, monthly and yearly rules: jumps, window tests, ends, stop counts, the
// searches of the month and year variants and their caps, time zones.
#include "RecurrenceTestSupport.h"
#include "platform/base/Log.h"
#include "support/LoggedLines.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using rt::parse;

namespace expansion_test {

// One row of a table. Rows are filled by position, so the field order is fixed, and a new field
// belongs at the end with a default, or existing rows would shift. A row that names a zone must
// also spell out the stop count before it, as the New York rows do.
struct Case {
    const char *what;
    const char *pattern;
    const char *start;
    // An all-day 1 reaches one day past the start day. With a start on 2024-01-01 and every=3, the
    // item of 4 January still covers the 5th, so a window that opens on the 5th returns it.
    double duration; // seconds, or days for all-day items
    bool allDay;
    // The window is read in the row's zone. A bare date means 00:00 of that day, so a row whose
    // last day should count gives a time as well, such as 2024-01-03 23:00 for an item at 10:00.
    const char *from;
    const char *to;
    const char *expected; // "; "-separated wall-clock texts in the zone
    // A stop count of n lets n + 1 times through: 0 gives one time, 1 gives two. A negative value
    // sets no bound, and the default, the largest signed 32-bit value, is far above what the rows
    // produce.
    qint64 stop = 2147483647;
    const char *zone = "Europe/Paris";
};

// Runs table rows through the expander. Tests without a table derive from it too, for the setup
// they inherit from PinnedTest.
class ExpansionTable : public rt::PinnedTest {
protected:
    // Builds the rule and reads the start and both window edges in one zone, the row's own, then
    // compares the whole result as a single text. A missing, extra or misplaced occurrence
    // therefore fails the row, and the message shows the complete series on both sides.
    void run(const Case &c)
    {
        // All rows of a table share one test, so this text is what tells which row failed.
        SCOPED_TRACE(c.what);
        const km::TimeZone z = rt::zone(c.zone);
        auto r = rt::ruleFrom(z, QString::fromLatin1(c.pattern));
        const QList<km::Date> got = rt::expand(*r, parse(z, QString::fromLatin1(c.start)), c.duration, c.allDay,
                                               parse(z, QString::fromLatin1(c.from)), parse(z, QString::fromLatin1(c.to)),
                                               c.stop);
        const QString expected = QString::fromLatin1(c.expected);
        // Converted to std::string because gtest prints that as readable text. EXPECT rather than
        // ASSERT semantics let the remaining rows run after a mismatch.
        EXPECT_EQ(rt::texts(z, got).join(QStringLiteral("; ")).toStdString(), expected.toStdString());
    }
};

// Weekdays count from 1 for Sunday to 7 for Saturday, so wd=2,4 from Friday 5 January 2024 gives
// the 5th itself, then Monday 8 and Wednesday 10. The first three rows pin the base at one day
// before the window: with 26 hours the item of 30 January 10:00 lasts until the 31st 12:00 and is
// returned. With 50 hours the item of the 29th would also last until then, yet it lies before the
// base and is not expected. With every=3 from 2 January 2023, 18 steps of 21 days lead to 15
// January 2024.
const Case kDailyWeekly[] = {
    {"daily: the jump puts the base on the day before the window", "daily", "2024-01-01 10:00", 3600, false,
     "2024-01-31", "2024-02-01 23:59:59", "2024-01-31 10:00; 2024-02-01 10:00"},
    {"daily: an occurrence of the base day that lasts into the window", "daily", "2024-01-01 10:00", 26 * 3600, false,
     "2024-01-31", "2024-02-01 23:59:59", "2024-01-30 10:00; 2024-01-31 10:00; 2024-02-01 10:00"},
    {"daily: occurrences before the base are not produced however long", "daily", "2024-01-01 10:00", 50 * 3600, false,
     "2024-01-31", "2024-02-01 23:59:59", "2024-01-30 10:00; 2024-01-31 10:00; 2024-02-01 10:00"},
    {"daily: count end without cache walks from the first occurrence", "daily every=3 count=4", "2024-01-01 10:00",
     3600, false, "2024-01-01", "2024-01-31", "2024-01-01 10:00; 2024-01-04 10:00; 2024-01-07 10:00; 2024-01-10 10:00"},
    {"daily: occurrences before the window are counted, not returned", "daily every=3 count=4", "2024-01-01 10:00",
     3600, false, "2024-01-06", "2024-01-31", "2024-01-07 10:00; 2024-01-10 10:00"},
    {"daily: count end with a cached last occurrence jumps and stops on its day", "daily count=10 cached=2024-01-10",
     "2024-01-01 10:00", 3600, false, "2024-01-08", "2024-01-31",
     "2024-01-08 10:00; 2024-01-09 10:00; 2024-01-10 10:00"},
    {"daily: interval 0 is used as 1", "daily every=0", "2024-01-01 10:00", 3600, false, "2024-01-01", "2024-01-03 23:00",
     "2024-01-01 10:00; 2024-01-02 10:00; 2024-01-03 10:00"},
    {"daily: stop count 1 gives two times", "daily", "2024-01-01 10:00", 3600, false, "2024-01-01", "2025-01-01",
     "2024-01-01 10:00; 2024-01-02 10:00", 1},
    {"daily: stop count 0 gives one time", "daily", "2024-01-01 10:00", 3600, false, "2024-01-01", "2025-01-01",
     "2024-01-01 10:00", 0},
    {"daily: a negative stop count sets no bound", "daily", "2024-01-01 10:00", 3600, false, "2024-01-01",
     "2024-01-03 12:00", "2024-01-01 10:00; 2024-01-02 10:00; 2024-01-03 10:00", -1},
    {"daily: the end day is included whole", "daily until=2024-01-05", "2024-01-01 10:00", 3600, false, "2024-01-01",
     "2024-01-31",
     "2024-01-01 10:00; 2024-01-02 10:00; 2024-01-03 10:00; 2024-01-04 10:00; 2024-01-05 10:00"},
    {"daily: an end before the start gives the start", "daily until=2023-12-20", "2024-01-01 10:00", 3600, false,
     "2023-12-01", "2024-01-31", "2024-01-01 10:00"},
    {"daily: an end before the start and a window after it give nothing", "daily until=2023-12-20", "2024-01-01 10:00",
     3600, false, "2024-01-02", "2024-01-31", ""},
    {"daily: a window before the start gives nothing", "daily", "2024-01-01 10:00", 3600, false, "2023-01-01",
     "2023-12-31", ""},
    {"daily: across the spring change the wall clock stays", "daily", "2024-03-29 09:00", 3600, false, "2024-03-29",
     "2024-04-01 23:00", "2024-03-29 09:00; 2024-03-30 09:00; 2024-03-31 09:00; 2024-04-01 09:00"},
    {"daily all-day: a window from 10:00 misses that day", "daily", "2024-01-01", 0, true, "2024-01-03 10:00",
     "2024-01-05", "2024-01-04 00:00; 2024-01-05 00:00"},
    {"daily all-day: a window from 00:00 has that day", "daily", "2024-01-01", 0, true, "2024-01-03", "2024-01-05",
     "2024-01-03 00:00; 2024-01-04 00:00; 2024-01-05 00:00"},
    {"daily all-day: a two-day item reaches into the window by its last day", "daily every=3", "2024-01-01", 1, true,
     "2024-01-05", "2024-01-08", "2024-01-04 00:00; 2024-01-07 00:00"},
    {"weekly: a start on an unlisted weekday comes first", "weekly wd=2,4", "2024-01-05 10:00", 3600, false,
     "2024-01-01", "2024-01-20",
     "2024-01-05 10:00; 2024-01-08 10:00; 2024-01-10 10:00; 2024-01-15 10:00; 2024-01-17 10:00"},
    {"weekly: every other Sunday-to-Saturday week", "weekly every=2 wd=1,7", "2024-01-07 10:00", 3600, false,
     "2024-01-01", "2024-02-10 23:00",
     "2024-01-07 10:00; 2024-01-13 10:00; 2024-01-21 10:00; 2024-01-27 10:00; 2024-02-04 10:00; 2024-02-10 10:00"},
    {"weekly: the start's own weekday alone is every 7 days", "weekly wd=3", "2024-01-02 10:00", 3600, false,
     "2024-01-01", "2024-01-20", "2024-01-02 10:00; 2024-01-09 10:00; 2024-01-16 10:00"},
    {"weekly: an empty list gives the start, also for a later window", "weekly wd=", "2024-01-02 10:00", 3600, false,
     "2024-01-10", "2024-01-31", "2024-01-02 10:00"},
    {"weekly: a listed weekday given twice is one occurrence", "weekly wd=2,2,4", "2024-01-01 10:00", 3600, false,
     "2024-01-01", "2024-01-10 23:00", "2024-01-01 10:00; 2024-01-03 10:00; 2024-01-08 10:00; 2024-01-10 10:00"},
    {"weekly: a jump over four years keeps the weekday", "weekly", "2020-01-06 10:00", 3600, false, "2024-01-01",
     "2024-01-14", "2024-01-01 10:00; 2024-01-08 10:00"},
    {"weekly: listed days after a jump", "weekly every=3 wd=2,6", "2023-01-02 08:00", 3600, false, "2024-01-01",
     "2024-01-31", "2024-01-15 08:00; 2024-01-19 08:00"},
    {"weekly: a start on an unlisted weekday is the first of the count", "weekly wd=2,4 count=3", "2024-01-05 10:00",
     3600, false, "2024-01-01", "2024-02-29", "2024-01-05 10:00; 2024-01-08 10:00; 2024-01-10 10:00"},
};

// In nth=days@week the listed weekdays form one sequence per month, and the week number picks from
// it. For nth=3,4,5@3 in February 2024 the sequence is Thursday 1, Tuesday 6, Wednesday 7, so the
// 7th is expected; -1 takes the last. Months without a match are passed over and do not use up a
// count: md=31 count=3 ends on 31 May. A skipped wall-clock time differs by variant: at 02:30 on
// 31 March 2024 the nth-weekday rule moves to 03:30, while the plain monthly rule drops the day.
const Case kMonthlyYearly[] = {
    {"monthly on the 31st skips shorter months", "monthly md=31", "2024-01-31 10:00", 3600, false, "2024-01-01",
     "2024-12-31 23:00",
     "2024-01-31 10:00; 2024-03-31 10:00; 2024-05-31 10:00; 2024-07-31 10:00; 2024-08-31 10:00; 2024-10-31 10:00; "
     "2024-12-31 10:00"},
    {"monthly on the 31st three years on keeps the 31st after the jump", "monthly", "2024-01-31 10:00", 3600, false,
     "2027-01-01", "2027-12-31 23:00",
     "2027-01-31 10:00; 2027-03-31 10:00; 2027-05-31 10:00; 2027-07-31 10:00; 2027-08-31 10:00; 2027-10-31 10:00; "
     "2027-12-31 10:00"},
    {"monthly listed days: later days of the start's month first", "monthly md=20,10", "2024-03-15 10:00", 3600, false,
     "2024-03-01", "2024-05-15",
     "2024-03-15 10:00; 2024-03-20 10:00; 2024-04-10 10:00; 2024-04-20 10:00; 2024-05-10 10:00"},
    {"monthly listed days every 18 months", "monthly every=18 md=10,11", "2024-01-10 10:00", 3600, false, "2024-01-01",
     "2026-12-31", "2024-01-10 10:00; 2024-01-11 10:00; 2025-07-10 10:00; 2025-07-11 10:00"},
    {"monthly: a count end counts only real occurrences", "monthly md=31 count=3", "2024-01-31 10:00", 3600, false,
     "2024-01-01", "2024-12-31", "2024-01-31 10:00; 2024-03-31 10:00; 2024-05-31 10:00"},
    {"monthly: a day that never exists gives the start alone, however long the window", "monthly md=-1",
     "2024-01-15 10:00", 3600, false, "2024-01-01", "2174-01-01", "2024-01-15 10:00"},
    {"monthly: an empty day list gives the start alone", "monthly md=", "2024-01-15 10:00", 3600, false, "2024-02-01",
     "2024-12-31", "2024-01-15 10:00"},
    {"monthly on the fifth Friday skips months without one, also past December", "monthly nth=6@5", "2024-03-29 10:00",
     3600, false, "2024-03-01", "2025-03-31",
     "2024-03-29 10:00; 2024-05-31 10:00; 2024-08-30 10:00; 2024-11-29 10:00; 2025-01-31 10:00"},
    {"monthly on the last Friday of every other month", "monthly every=2 nth=6@-1", "2024-01-26 10:00", 3600, false,
     "2024-01-01", "2024-07-31", "2024-01-26 10:00; 2024-03-29 10:00; 2024-05-31 10:00; 2024-07-26 10:00"},
    {"monthly on the last Friday across the turn of the year", "monthly nth=6@-1", "2024-11-29 10:00", 3600, false,
     "2024-11-01", "2025-02-28 23:00", "2024-11-29 10:00; 2024-12-27 10:00; 2025-01-31 10:00; 2025-02-28 10:00"},
    {"monthly last of Friday and Saturday, also when the month ends before both", "monthly nth=6,7@-1",
     "2024-01-27 10:00", 3600, false, "2024-01-01", "2024-03-31 23:00",
     "2024-01-27 10:00; 2024-02-24 10:00; 2024-03-30 10:00"},
    {"monthly nth weekday at a wall-clock time the change skips moves past the gap", "monthly nth=1@-1",
     "2024-02-25 02:30", 3600, false, "2024-02-01", "2024-04-30", "2024-02-25 02:30; 2024-03-31 03:30; 2024-04-28 02:30"},
    {"monthly first working day", "monthly nth=2,3,4,5,6@1", "2024-01-01 09:00", 3600, false, "2024-01-01",
     "2024-06-30",
     "2024-01-01 09:00; 2024-02-01 09:00; 2024-03-01 09:00; 2024-04-01 09:00; 2024-05-01 09:00; 2024-06-03 09:00"},
    {"monthly last working day", "monthly nth=2,3,4,5,6@-1", "2024-01-31 09:00", 3600, false, "2024-01-01",
     "2024-06-30",
     "2024-01-31 09:00; 2024-02-29 09:00; 2024-03-29 09:00; 2024-04-30 09:00; 2024-05-31 09:00; 2024-06-28 09:00"},
    {"monthly third of Tuesday to Thursday", "monthly nth=3,4,5@3", "2024-01-04 09:00", 3600, false, "2024-01-01",
     "2024-03-31", "2024-01-04 09:00; 2024-02-07 09:00; 2024-03-07 09:00"},
    {"monthly week number 0 is the first", "monthly nth=3@0", "2024-01-02 10:00", 3600, false, "2024-01-01",
     "2024-03-31", "2024-01-02 10:00; 2024-02-06 10:00; 2024-03-05 10:00"},
    {"monthly nth weekday after a jump", "monthly nth=2@2", "2020-01-13 10:00", 3600, false, "2024-01-01", "2024-03-31",
     "2024-01-08 10:00; 2024-02-12 10:00; 2024-03-11 10:00"},
    {"monthly: stop count 1 gives two times", "monthly", "2024-01-15 10:00", 3600, false, "2024-01-01", "2030-01-01",
     "2024-01-15 10:00; 2024-02-15 10:00", 1},
    {"monthly at a wall-clock time the change skips: that day is left out", "monthly", "2024-01-31 02:30", 3600, false,
     "2024-01-01", "2024-05-31 23:00", "2024-01-31 02:30; 2024-05-31 02:30"},
    {"yearly on 29 February: leap years only", "yearly", "2024-02-29 10:00", 3600, false, "2024-01-01", "2033-12-31",
     "2024-02-29 10:00; 2028-02-29 10:00; 2032-02-29 10:00"},
    {"yearly on 29 February after a jump", "yearly", "2024-02-29 10:00", 3600, false, "2040-01-01", "2049-12-31",
     "2040-02-29 10:00; 2044-02-29 10:00; 2048-02-29 10:00"},
    {"yearly listed months every other year", "yearly every=2 mo=3,9", "2024-03-10 10:00", 3600, false, "2024-01-01",
     "2027-12-31", "2024-03-10 10:00; 2024-09-10 10:00; 2026-03-10 10:00; 2026-09-10 10:00"},
    {"yearly listed months skip those without the day", "yearly mo=1,2,3", "2024-01-30 10:00", 3600, false,
     "2024-01-01", "2025-12-31", "2024-01-30 10:00; 2024-03-30 10:00; 2025-01-30 10:00; 2025-03-30 10:00"},
    {"yearly listed months that all lack the day give the start alone", "yearly mo=2,4", "2024-01-31 10:00", 3600,
     false, "2024-01-01", "2030-12-31", "2024-01-31 10:00"},
    {"yearly second Sunday of May", "yearly nth=1@2 mo=5", "2024-05-12 10:00", 3600, false, "2024-01-01", "2027-12-31",
     "2024-05-12 10:00; 2025-05-11 10:00; 2026-05-10 10:00; 2027-05-09 10:00"},
    {"yearly nth weekday without months uses the start's month", "yearly nth=1@2", "2024-05-12 10:00", 3600, false,
     "2024-01-01", "2026-12-31", "2024-05-12 10:00; 2025-05-11 10:00; 2026-05-10 10:00"},
    {"yearly fifth Sunday of listed months", "yearly nth=1@5 mo=3,6", "2024-03-31 10:00", 3600, false, "2024-01-01",
     "2026-12-31", "2024-03-31 10:00; 2024-06-30 10:00; 2025-03-30 10:00; 2025-06-29 10:00; 2026-03-29 10:00"},
    {"yearly first weekend day of listed months", "yearly nth=1,7@1 mo=6,12", "2024-06-01 10:00", 3600, false,
     "2024-01-01", "2025-06-30", "2024-06-01 10:00; 2024-12-01 10:00; 2025-06-01 10:00"},
    {"yearly: an empty month list gives the start alone", "yearly mo=", "2024-05-12 10:00", 3600, false, "2025-01-01",
     "2026-12-31", "2024-05-12 10:00"},
    {"monthly fifth Friday late in the evening of a zone west of the default one", "monthly nth=6@5",
     "2024-03-29 23:00", 3600, false, "2024-03-01", "2024-06-30", "2024-03-29 23:00; 2024-05-31 23:00",
     2147483647, "America/New_York"},
    {"timed rules count days in their own zone", "weekly wd=2,6", "2024-01-01 23:30", 1800, false, "2024-01-01",
     "2024-01-09", "2024-01-01 23:30; 2024-01-05 23:30; 2024-01-08 23:30", 2147483647, "America/New_York"},
};

TEST_F(ExpansionTable, DailyAndWeekly)
{
    for (const Case &c : kDailyWeekly)
        run(c);
}

TEST_F(ExpansionTable, MonthlyAndYearly)
{
    for (const Case &c : kMonthlyYearly)
        run(c);
}

// All-day series count days in the default zone, whatever zone the rule was made in.
TEST_F(ExpansionTable, AllDaySeriesUseTheDefaultZone)
{
    // The expected texts are Paris midnights, so this test relies on Europe/Paris being the
    // default zone of the fixture.
    const km::TimeZone paris = rt::zone("Europe/Paris");
    // Apia would give other results here. Paris midnight on 25 March is 12:00 in Apia; after the
    // Paris spring change on 31 March, 12:00 in Apia is 01:00 in Paris. A series counted in the
    // rule's zone would thus show 01:00 on 1 and 5 April, not 00:00.
    auto r = rt::ruleFrom(rt::zone("Pacific/Apia"), QStringLiteral("weekly wd=2,6"));
    const QList<km::Date> got = rt::expand(*r, parse(paris, QStringLiteral("2024-03-25")), 0, true,
                                           parse(paris, QStringLiteral("2024-03-25")),
                                           parse(paris, QStringLiteral("2024-04-06")));
    EXPECT_EQ(rt::texts(paris, got).join(QStringLiteral("; ")),
              QStringLiteral("2024-03-25 00:00; 2024-03-29 00:00; 2024-04-01 00:00; 2024-04-05 00:00"));
}

// A store rule repairs a missing zone; a rule without one is expanded in the default zone.
TEST_F(ExpansionTable, TimedRuleWithoutZoneUsesTheDefaultZone)
{
    const km::TimeZone paris = rt::zone("Europe/Paris");
    auto r = rt::ruleFrom(paris, QStringLiteral("daily"));
    // Cleared after ruleFrom, so the rest of the rule still comes from the pattern and just the
    // zone is absent.
    r->setCreationTimeZone(std::nullopt);
    const QList<km::Date> got = rt::expand(*r, parse(paris, QStringLiteral("2024-03-30 09:00")), 60, false,
                                           parse(paris, QStringLiteral("2024-03-30")),
                                           parse(paris, QStringLiteral("2024-03-31 23:00")));
    // The spring change lies between the two times, which makes them 23 hours apart. A fallback to
    // a fixed offset such as UTC would put the second at 10:00 and fail.
    EXPECT_EQ(rt::texts(paris, got).join(QStringLiteral("; ")), QStringLiteral("2024-03-30 09:00; 2024-03-31 09:00"));
}

// Calls the expander's static end tests directly with plain numbers, so no zone or fixture is
// needed. The three ends differ in what they carry: a time, a count, or a count with the time of
// its last occurrence.
TEST(ExpansionEnds, EndTestsByKindOfEnd)
{
    using E = KMRecurringEventExpander;
    const double t = 1000.0;
    const auto dateEnd = KMCalRecurrenceEnd().withEndTime(t); // a date end at t
    const auto countEnd = KMCalRecurrenceEnd::initWithOccurrenceCount(3);
    // withEndTime gives a new end and leaves countEnd without a time; the checks below depend on
    // having both.
    const auto cachedEnd = countEnd.withEndTime(t);
    // The comparison is strict: an end at t has not ended at t, but has at t + 1. A bare count has
    // no time to compare, so even 1e12 does not count as past its end.
    EXPECT_FALSE(E::_recurrenceEndEndsBeforeTime(std::nullopt, t + 1));
    EXPECT_TRUE(E::_recurrenceEndEndsBeforeTime(dateEnd, t + 1));
    EXPECT_FALSE(E::_recurrenceEndEndsBeforeTime(dateEnd, t));
    EXPECT_TRUE(E::_recurrenceEndEndsBeforeTime(cachedEnd, t + 1));
    EXPECT_FALSE(E::_recurrenceEndEndsBeforeTime(countEnd, 1e12));

    // A jump passes over occurrences without visiting them, so a bare count would lose track. For
    // every=3 count=4 from 1 January and a window from the 6th, the 1st and 4th must be counted
    // before the 7th and 10th can be returned as the last two.
    EXPECT_TRUE(E::_recurrenceEndCanUseJumpStartOptimization(std::nullopt));
    EXPECT_TRUE(E::_recurrenceEndCanUseJumpStartOptimization(dateEnd));
    EXPECT_TRUE(E::_recurrenceEndCanUseJumpStartOptimization(cachedEnd));
    EXPECT_FALSE(E::_recurrenceEndCanUseJumpStartOptimization(countEnd));

    // With a bare count the number decides and the time is ignored: occurrence 3 of 3 is active at
    // 1e12, occurrence 4 is not even at 0. With a cached time it is the reverse: number 99 is
    // active at t, number 1 is not at t + 1.
    EXPECT_TRUE(E::_recurrenceStillActiveOnDateOccurrences(countEnd, 1e12, 3));
    EXPECT_FALSE(E::_recurrenceStillActiveOnDateOccurrences(countEnd, 0, 4));
    EXPECT_TRUE(E::_recurrenceStillActiveOnDateOccurrences(cachedEnd, t, 99));
    EXPECT_FALSE(E::_recurrenceStillActiveOnDateOccurrences(cachedEnd, t + 1, 1));
}

// The store caches the last occurrence of a count end by expanding to the distant future with the
// count as the stop count; the count end itself bounds the result.
TEST_F(ExpansionTable, LastOccurrenceOfACountEnd)
{
    const km::TimeZone paris = rt::zone("Europe/Paris");
    // One pattern for each way the expander steps: days, listed weekdays, listed month days,
    // years, nth weekdays and listed months. 31 January is not a fifth Friday, but the start still
    // counts as the first of the five.
    for (const char *pattern : {"daily count=5", "weekly wd=2,4 count=5", "monthly md=31 count=5", "yearly count=5",
                             "monthly nth=6@5 count=5", "yearly mo=1,7 count=5"}) {
        SCOPED_TRACE(pattern);
        auto r = rt::ruleFrom(paris, QString::fromLatin1(pattern));
        const double start = parse(paris, QStringLiteral("2024-01-31 10:00"));
        // A stop count of 5 alone would let six times through, so a result of exactly five shows
        // that the count end did the limiting.
        const QList<km::Date> got = rt::expand(*r, start, 3600, false, start, km::Date::kDistantFuture, 5);
        EXPECT_EQ(got.size(), 5);
    }
}

// Huge intervals and windows end without overflow, and a window reaching to the distant future
// ends on the candidate that passes it.
TEST_F(ExpansionTable, HugeIntervalsEnd)
{
    const km::TimeZone paris = rt::zone("Europe/Paris");
    // The interval is far beyond 32-bit range. In weeks one step is 9e12 * 604800 = 5.4432e18
    // seconds, which still fits a signed 64-bit integer (about 9.22e18), but two steps do not.
    for (const char *pattern : {"daily every=9000000000000", "weekly every=9000000000000 wd=2,4",
                             "monthly every=9000000000000", "monthly every=9000000000000 md=1,2",
                             "monthly every=9000000000000 nth=2@1", "monthly every=9000000000000 nth=2,3@1",
                             "yearly every=9000000000000", "yearly every=9000000000000 mo=1,2",
                             "yearly every=9000000000000 nth=2@1 mo=1"}) {
        SCOPED_TRACE(pattern);
        auto r = rt::ruleFrom(paris, QString::fromLatin1(pattern));
        const double start = parse(paris, QStringLiteral("2024-01-01 10:00"));
        // 1e300 also lies outside 64-bit range, where converting a double to an integer is
        // undefined in C++. Code that turns the window end into an integer has to bound it first.
        const QList<km::Date> got = rt::expand(*r, start, 3600, false, start, 1e300);
        // Must be an ASSERT, as first() on an empty list is not allowed.
        ASSERT_FALSE(got.isEmpty());
        EXPECT_EQ(got.first().seconds(), start);
        // Some lists hold a second date in the start's own period, before the first huge step:
        // Wednesday 3 January for wd=2,4, the 2nd for md=1,2, 1 February for mo=1,2. Hence up to
        // two times.
        EXPECT_LE(got.size(), 2);
    }
}

// Checks what an expansion logs instead of the times it returns.
class ExpansionLog : public rt::PinnedTest {
protected:
    // Lines logged while fn runs.
    QStringList linesLoggedBy(const std::function<void()> &fn)
    {
        // The qualified name is needed: inside this member, a plain linesLoggedBy would find the
        // member itself, which takes one argument.
        return km::test::linesLoggedBy(containerDir(), QStringLiteral("km.recurrence.test"), fn);
    }
};

TEST_F(ExpansionLog, ListProblemsAndCapsAreLogged)
{
    const km::TimeZone paris = rt::zone("Europe/Paris");
    // tag is how the log line must begin; text may stand anywhere in it.
    struct Row {
        const char *pattern, *start, *tag, *text;
    };
    // The bracketed numbers are the row's start in seconds since 2001: 2024-01-15 10:00 in Paris
    // is 09:00 UTC, which is 727002000. Changing such a start means changing its text too. Empty
    // lists are expected as errors, while caps, impossible patterns and the replaced week number 0
    // are warnings.
    const Row rows[] = {
        {"weekly wd=", "2024-01-02 10:00", "ERR: ",
         "PerformWeeklyExpansionWithRecurrenceRule doesn't expect to have an empty daysOfTheWeek array!  It must be nil "
         "or have a count greater than 0."},
        {"monthly md=", "2024-01-02 10:00", "ERR: ",
         "PerformMonthlyExpansionWithRecurrenceRule doesn't expect to have an empty daysOfTheMonth array!"},
        {"yearly mo=", "2024-01-02 10:00", "ERR: ",
         "PerformYearlyExpansionWithRecurrenceRule doesn't expect to have an empty monthsOfTheYear array!"},
        {"monthly md=-1", "2024-01-15 10:00", "WRN: ",
         "WARNING: Bailing out of a monthly recurrence loop for the kSpecificDaysOfMonth case due to hitting max "
         "multiple.  RootStartTime is: [727002000.000000], recurrence pattern is: [KMCalRecurrence Description:"},
        {"yearly mo=13", "2024-01-15 10:00", "WRN: ",
         "WARNING: Bailing out of a monthly recurrence loop for the kSpecificDaysOfMonth case due to hitting max "
         "multiple.  RootStartTime is: [727002000.000000], recurrence pattern is: [KMCalRecurrence Description:"},
        {"monthly nth=3@0", "2024-01-02 10:00", "WRN: ",
         "Recurrence Expansion encountered a nth weekNumber of 0. This is probably because it came from an RRULE that "
         "uses an option we don't support yet. Changing to 1 for now."},
        {"yearly mo=2,4", "2024-01-31 10:00", "WRN: ",
         "_expandYearlyEvents hit an impossible recurrence pattern, stopping expansion.  RootStartTime is: "
         "[728384400.000000]"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pattern);
        auto r = rt::ruleFrom(paris, QString::fromLatin1(row.pattern));
        const double start = rt::parse(paris, QString::fromLatin1(row.start));
        // The returned times are dropped, since just the messages matter here. A window of 400
        // days is longer than a year, so yearly rules have to look past their first year.
        const QStringList lines =
            linesLoggedBy([&] { rt::expand(*r, start, 3600, false, start, start + 400 * 86400.0); });
        const QString text = QString::fromLatin1(row.text);
        // Searches by content because an expansion may log other lines as well.
        const auto hit = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); });
        // Stops here when nothing matched, since hit is dereferenced next; the message then lists
        // every captured line.
        ASSERT_NE(hit, lines.end()) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(hit->startsWith(QString::fromLatin1(row.tag))) << hit->toStdString();
    }
}

TEST_F(ExpansionLog, UnknownRuleTypesAreLoggedWithTheirDetails)
{
    // Type 7 is outside the 0 to 3 that the random test below draws. The rule is built by hand and
    // given nothing but the type, so the description has to take its fallback branch.
    KMCalInMemoryRecurrenceRule r;
    r.setRecurrenceType(7);
    QString text;
    // One call yields both results: the text the user would see is stored through the reference,
    // and the lines logged on the way are returned.
    const QStringList lines = linesLoggedBy([&] { text = r.humanReadableDescription(); });
    EXPECT_EQ(text, QStringLiteral("Custom Repeat"));
    const QString joined = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(joined.contains(QStringLiteral("ERR: ")));
    EXPECT_TRUE(joined.contains(QStringLiteral("Failed to intepret repeating pattern into a readable string: "
                                               "KMCalRecurrence Description:")))
        << joined.toStdString();
    // The log must carry the rule's details, including that its type was not recognised, and not
    // just the failure message.
    EXPECT_TRUE(joined.contains(QStringLiteral("Type: Unknown!!")));
}

// Rules with any field values, as outside data may bring them: every expansion ends, answers
// ascending times, and keeps to its stop count and window.
TEST_F(ExpansionTable, AnyFieldValuesEndInOrder)
{
    // The fixed seed repeats the same cases from run to run with one build. The standard leaves
    // the algorithm of uniform_int_distribution open, so another standard library may draw
    // different ones. Adding or removing a pick call shifts the cases that follow.
    std::mt19937 rng(77);
    // Both limits are included, so pick(0, 3) == 0 holds in about one of four draws.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char *const zones[] = {"Europe/Paris", "Pacific/Apia", "Australia/Lord_Howe", "America/New_York"};
    // Draws three kinds of list: missing, empty, and up to four values that may repeat, be
    // unsorted or fall outside the valid range. Missing and empty must stay distinct: a weekly
    // rule with no list repeats weekly, while one with an empty list gives the start alone.
    auto list = [&](int lo, int hi) -> KMCalNumberList {
        if (pick(0, 3) == 0)
            return std::nullopt;
        QList<int> l;
        for (int n = pick(0, 4); n > 0; --n)
            l.append(pick(lo, hi));
        return l;
    };
    for (int n = 0; n < 1500; ++n) {
        const km::TimeZone z = rt::zone(zones[n % 4]);
        auto r = rt::rule(z);
        r->setRecurrenceType(pick(0, 3));
        // About a quarter of the intervals are multiples of 1000003, up to 5000015 either way; the
        // others run from -2 to 40. Zero and negative steps are thus covered, where a loop that
        // adds the raw interval would not advance.
        r->setInterval(pick(0, 3) == 0 ? qint64(pick(-5, 5)) * 1000003LL : pick(-2, 40));
        r->setDaysOfTheWeek(list(-3, 10));
        r->setDaysOfTheMonth(list(-3, 35));
        r->setMonthsOfTheYear(list(-2, 14));
        KMCalNthWeekDaySet nth;
        // About half the rules keep an empty set. The week is drawn once in the loop header, so
        // all entries of a set share it, while their weekdays vary and may repeat.
        if (pick(0, 1))
            for (int k = pick(1, 4), week = pick(-3, 7); k > 0; --k)
                nth.append(r->generateNthWeekDayWithDayOfWeek(pick(-2, 9), week));
        r->setNthWeekDaysOfTheMonth(nth);
        // 0 leaves the rule without an end, so such a series is limited by the window, the stop
        // count or the expander's own caps.
        const int end = pick(0, 3);
        // The day is drawn without regard to the month, so 31 can meet February. The order in
        // which C++ evaluates these arguments is unspecified, so another compiler may build other
        // dates from the same seed.
        const double start = rt::at(z, pick(1990, 2030), pick(1, 12), pick(1, 31), pick(0, 23), pick(0, 59));
        if (end == 1)
            r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(pick(-1, 40)));
        else if (end == 2)
            r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndTime(start + 86400.0 * pick(-100, 20000)));
        else if (end == 3)
            r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(pick(1, 40), start + 86400.0 * pick(-10, 900)));
        // The window may open up to 400 days before the start or 40000 days, about 109 years,
        // after it, which exercises long jumps as well as windows that close before the series
        // begins.
        const double from = start + 86400.0 * pick(-400, 40000);
        // About one window in ten is open-ended. The others last 0 to 800 days, and 0 leaves a
        // window of a single instant.
        const double to = pick(0, 9) == 0 ? km::Date::kDistantFuture : from + 86400.0 * pick(0, 800);
        const qint64 stop = pick(0, 4) == 0 ? pick(-1, 3) : 2147483647;
        const bool allDay = pick(0, 4) == 0;
        // The duration is in seconds for timed items, but in days for all-day ones, where the
        // largest value, 216000, spans about 591 years. Items that reach far into a later window
        // are covered that way.
        const QList<km::Date> got = rt::expand(*r, start, 3600.0 * pick(0, 60), allDay, from, to, stop);
        // Placed after the expansion, so the rule's details are attached to the checks below.
        SCOPED_TRACE(r->detailedDescription().toStdString());
        // A negative stop count sets no bound, so there is nothing to check for it.
        if (stop >= 0) {
            EXPECT_LE(got.size(), stop + 1);
        }
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (i > 0) {
                // Strictly less, so a time returned twice fails just like one out of order.
                EXPECT_LT(got[i - 1].seconds(), got[i].seconds());
            }
            // A single result is exempt because a rule with no usable dates returns its start even
            // outside the window: the weekly row with an empty list gives 2 January for a window
            // that opens on the 10th.
            if (got.size() > 1) {
                EXPECT_LE(got[i].seconds(), to);
            }
        }
        // The times ascend, so checking the first against the start covers the rest.
        if (got.size() > 1) {
            EXPECT_EQ(got.first().seconds() >= start, true);
        }
    }
}

// Expansions keep no state: threads expanding one rule at once all get the answer of one thread.
TEST_F(ExpansionTable, ConcurrentExpansionsAgree)
{
    const km::TimeZone paris = rt::zone("Europe/Paris");
    auto r = rt::ruleFrom(paris, QStringLiteral("monthly nth=2,3,4,5,6@-1 until=2030-01-01"));
    // The start lies four years before the window, so every call also goes through the jump, not
    // just the monthly search.
    const double start = parse(paris, QStringLiteral("2020-01-31 09:00"));
    const double from = parse(paris, QStringLiteral("2024-01-01")), to = parse(paris, QStringLiteral("2026-01-01"));
    const QList<km::Date> expected = rt::expand(*r, start, 3600, false, from, to);
    // One last working day in each month of 2024 and 2025. Checked before the threads start, since
    // an empty expected list would let them agree on nothing.
    ASSERT_EQ(expected.size(), 24);
    // Atomic because four threads may add to it at once; a plain int would be a data race.
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // 400 expansions in total read the same rule object without a lock. A cache or other
            // changeable state added to the rule or the expander could show up here as differing
            // results.
            for (int n = 0; n < 100; ++n)
                if (rt::expand(*r, start, 3600, false, from, to) != expected)
                    ++differing;
        });
    // Joined before the counter is read and before the locals that the threads hold by reference
    // go away. Destroying a std::thread that is still joinable would end the program.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(differing.load(), 0);
}

} // namespace expansion_test
