/*
 * Runs the calendar range code through table-driven cases in real time zones: enumerating days in
 * three orders, cutting a range into chunks and into theme weeks, and querying, comparing and
 * changing ranges. The functions under test take no zone argument, so a TimeZonePin is set up
 * before any date is built, and results are read back as calendar days in that same zone.
 * Callbacks gather what they are handed into lists, and each list is compared whole, so a missing,
 * extra or misplaced visit fails the case.
 */
#include "intermediary/BXCalendarDateRange.h"
#include "intermediary/BXWeekTheme.h"

#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using km::Date;

namespace {

// Builds an instant from a wall-clock time in the named zone, independently of the pin, so the
// expected dates do not come from the code under test.
Date local(const char *zone, int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone(QByteArray(zone))));
}

// The zone has to be named because one instant can fall on different days: midnight of 1 April
// 2025 in Apia is still 31 March in UTC.
QDate dayOf(const char *zone, Date d) { return d.toQDateTime().toTimeZone(QTimeZone(QByteArray(zone))).date(); }

enum class Order { Forward, Alternating, Reverse };

TEST(BXCalendarDateRangeTest, DayEnumerationTables)
{
    struct Case {
        const char *zone;
        // Both ends lie in the same month. Days are counted by being touched, not by elapsed
        // hours: 3 April 23:00 to 7 April 00:00 visits five days, the last one for its first
        // instant alone. A start after the end visits none.
        int y, m, d0, h0, d1, h1;
        Order order;
        // Listed in the order of the visits. An alternating walk works inwards from both ends, so
        // five days come as 0, 4, 1, 3, 2.
        QList<long> indexes;
    };
    // Apia skipped 30 December 2011 (index 2 names no day); Lord Howe moves its clocks by half an
    // hour on 6 April 2025.
    const Case cases[] = {
        {"Pacific/Apia", 2011, 12, 28, 10, 31, 9, Order::Forward, {0, 1, 3}},
        {"Pacific/Apia", 2011, 12, 28, 10, 31, 9, Order::Alternating, {0, 3, 1}},
        {"Pacific/Apia", 2011, 12, 28, 10, 31, 9, Order::Reverse, {3, 1, 0}},
        {"Pacific/Apia", 2011, 12, 29, 10, 31, 9, Order::Forward, {0, 2}},
        {"Australia/Lord_Howe", 2025, 4, 5, 10, 7, 9, Order::Forward, {0, 1, 2}},
        {"Australia/Lord_Howe", 2025, 4, 3, 23, 7, 0, Order::Alternating, {0, 4, 1, 3, 2}},
        {"Australia/Lord_Howe", 2025, 4, 5, 0, 5, 23, Order::Reverse, {0}},
        {"Australia/Lord_Howe", 2025, 4, 6, 0, 5, 0, Order::Forward, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.d0 << "-" << c.d1 << " order " << int(c.order));
        km::test::TimeZonePin pin(QString::fromLatin1(c.zone));
        const Date from = local(c.zone, c.y, c.m, c.d0, c.h0), to = local(c.zone, c.y, c.m, c.d1, c.h1);
        QList<long> indexes;
        QList<Date> days;
        // Index and day are appended in the same call, so equal positions in the two lists belong
        // to the same visit; the checks below pair them that way.
        auto handler = [&](long i, Date day) {
            indexes.append(i);
            days.append(day);
        };
        if (c.order == Order::Forward)
            km::bx_enumerateDaysFromDate(from, to, handler);
        else if (c.order == Order::Alternating)
            km::bx_enumerateAlternatingDaysFromDate(from, to, handler);
        else
            km::bx_reverseEnumerateDaysFromDate(from, to, handler);
        EXPECT_EQ(indexes, c.indexes);
        // Whatever the order, each index names the same day start, and days rise with the index.
        QMap<long, Date> byIndex;
        // Taking the start of day again must change nothing, which proves that the handler got a
        // day's first instant. Keying by index then undoes the visiting order, because QMap
        // iterates by ascending key.
        for (int i = 0; i < days.size(); ++i) {
            EXPECT_EQ(days[i], km::bx_dateForStartOfDay(days[i]));
            byIndex.insert(indexes[i], days[i]);
        }
        // Far earlier than the dates in the table, so the first comparison holds without a special
        // case.
        Date previous(-1e12);
        for (auto it = byIndex.begin(); it != byIndex.end(); ++it) {
            EXPECT_LT(previous, it.value());
            // Rising instants alone could still lie within one day. Comparing calendar days rules
            // out the same day being handed over under two indexes, as could happen around the day
            // Apia skipped.
            EXPECT_NE(dayOf(c.zone, previous), dayOf(c.zone, it.value()));
            previous = it.value();
        }
    }
}

TEST(BXCalendarDateRangeTest, ChunksEndAndCoverTheRange)
{
    struct Case {
        const char *zone;
        int d0, d1;
        // Zero and negative lengths act as one day per chunk instead of looping forever or
        // yielding nothing.
        long chunk;
        QList<QPair<int, int>> expected; // day of month of each chunk's ends
    };
    // The days are in April 2025. Ten days in chunks of 3 leave a last chunk of one day, and a
    // chunk longer than the range is cut to the range. In Lord Howe the chunk 4 to 6 contains the
    // clock change, so its length is not a multiple of 24 hours.
    const Case cases[] = {
        {"Pacific/Apia", 1, 10, 3, {{1, 3}, {4, 6}, {7, 9}, {10, 10}}},
        {"Australia/Lord_Howe", 1, 10, 3, {{1, 3}, {4, 6}, {7, 9}, {10, 10}}},
        {"Australia/Lord_Howe", 1, 3, 0, {{1, 1}, {2, 2}, {3, 3}}},
        {"Australia/Lord_Howe", 1, 2, -5, {{1, 1}, {2, 2}}},
        {"Pacific/Apia", 4, 4, 7, {{4, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " chunk " << c.chunk);
        km::test::TimeZonePin pin(QString::fromLatin1(c.zone));
        const BXCalendarDateRange range(local(c.zone, 2025, 4, c.d0), local(c.zone, 2025, 4, c.d1, 23, 59, 59));
        QList<QPair<int, int>> got;
        // Both ends are dereferenced unchecked, so the enumerator has to hand over sub-ranges with
        // both dates set.
        range.enumerateSubRangesInChunksOf(c.chunk, [&](const BXCalendarDateRange &r) {
            got.append({dayOf(c.zone, *r.fromDate()).day(), dayOf(c.zone, *r.toDate()).day()});
        });
        EXPECT_EQ(got, c.expected);
    }
}

// Answers the three week settings from its constructor arguments, so each case spells out its own
// week layout.
class FixedTheme : public BXWeekTheme {
public:
    FixedTheme(int first, long length, bool weekdays) : m_first(first), m_length(length), m_weekdays(weekdays) {}
    int firstDayOfWeek() const override { return m_first; }
    long numberOfDaysInWeek() const override { return m_length; }
    bool onlyShowWeekdays() const override { return m_weekdays; }

private:
    int m_first;
    long m_length;
    bool m_weekdays;
};

TEST(BXCalendarDateRangeTest, WeekRangesAndWeekOffsets)
{
    struct Case {
        const char *zone;
        int first;
        long length;
        bool weekdays;
        int d0, d1; // April 2025; the 2nd is a Wednesday, the 7th a Monday
        QList<QPair<int, int>> expected;
    };
    // A first day of 1 is Sunday and 2 is Monday. The range is widened to whole weeks: Wednesday
    // the 2nd gives a week from 30 March to 5 April. A five-day week still advances by seven days,
    // from the 7th to the 14th, and a length of 0 yields single days.
    const Case cases[] = {
        {"Australia/Lord_Howe", 1, 7, false, 2, 15, {{30, 5}, {6, 12}, {13, 19}}},
        {"Pacific/Apia", 2, 5, true, 7, 18, {{7, 11}, {14, 18}}},
        {"Pacific/Apia", 2, 0, false, 7, 8, {{7, 7}, {8, 8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " first " << c.first << " length " << c.length);
        km::test::TimeZonePin pin(QString::fromLatin1(c.zone));
        const FixedTheme theme(c.first, c.length, c.weekdays);
        const BXCalendarDateRange range(local(c.zone, 2025, 4, c.d0, 9), local(c.zone, 2025, 4, c.d1, 9));
        QList<QPair<int, int>> got;
        range.enumerateWeekRangesWithTheme(theme, [&](const BXCalendarDateRange &r) {
            got.append({dayOf(c.zone, *r.fromDate()).day(), dayOf(c.zone, *r.toDate()).day()});
            // The input range ends at 09:00, so this shows that a week's end is moved to the end
            // of its day and not copied from the range.
            EXPECT_EQ(*r.toDate(), km::bx_dateForEndOfDay(*r.toDate()));
        });
        EXPECT_EQ(got, c.expected);
    }

    km::test::TimeZonePin pin(QStringLiteral("Australia/Lord_Howe"));
    const Date wednesday = local("Australia/Lord_Howe", 2025, 4, 2, 15);
    // Offset 0 is the week holding the given date, whatever its hour, and -1 the week before it.
    // Wednesday 2 April with Sunday first gives 30 March to 5 April, then 23 March as the earlier
    // start.
    const BXCalendarDateRange now = km::bx_dateRangeForWeekAtOffset(wednesday, 0, 1, 7);
    const BXCalendarDateRange before = km::bx_dateRangeForWeekAtOffset(wednesday, -1, 1, 7);
    EXPECT_EQ(*now.fromDate(), local("Australia/Lord_Howe", 2025, 3, 30));
    EXPECT_EQ(*now.toDate(), local("Australia/Lord_Howe", 2025, 4, 5, 23, 59, 59));
    EXPECT_EQ(*before.fromDate(), local("Australia/Lord_Howe", 2025, 3, 23));
    EXPECT_EQ(now.numberOfDays(), 7);
}

TEST(BXCalendarDateRangeTest, QueriesEqualityAndMutation)
{
    km::test::TimeZonePin pin(QStringLiteral("Australia/Lord_Howe"));
    const char *z = "Australia/Lord_Howe";
    const Date monday = local(z, 2025, 4, 7), sunday = local(z, 2025, 4, 13, 23, 59, 59);
    const BXCalendarDateRange week(monday, sunday);
    EXPECT_EQ(week.numberOfDays(), 7);
    // Indexes count from the range's own first day, so with Monday at 0 the weekend is 5 and 6.
    EXPECT_EQ(week.indexesForWeekendDays().indexes(), (QList<qint64>{5, 6}));
    EXPECT_EQ(week.dayIntervalIndexes().count(), 7);
    EXPECT_TRUE(week.containsDate(monday));
    EXPECT_TRUE(week.containsDate(sunday));
    EXPECT_FALSE(week.containsDate(std::nullopt));
    EXPECT_EQ(week.dateForDayAtIndex(1), local(z, 2025, 4, 8));
    // Unlike the enumerators, this count does not include each day touched: 23 hours across two
    // dates give 1, and equal ends give 0.
    EXPECT_EQ(BXCalendarDateRange(local(z, 2025, 4, 7, 10), local(z, 2025, 4, 8, 9)).numberOfDays(), 1);
    EXPECT_EQ(BXCalendarDateRange(monday, monday).numberOfDays(), 0);

    // Both ends move by the given days and the length stays: 1 to 3 March becomes 3 to 5 March.
    const BXCalendarDateRange shifted = BXCalendarDateRange(local(z, 2025, 3, 1), local(z, 2025, 3, 3)).rangeExpandedByDays(2);
    EXPECT_EQ(dayOf(z, *shifted.fromDate()), QDate(2025, 3, 3));
    EXPECT_EQ(dayOf(z, *shifted.toDate()), QDate(2025, 3, 5));

    // Distant-future ends mean that there are no dates. Such a range counts no days, prints both
    // ends as zero, equals itself and never calls a day handler.
    const BXCalendarDateRange missing = BXCalendarDateRange::initWithFromAbsoluteTime(Date::kDistantFuture, Date::kDistantFuture);
    EXPECT_FALSE(missing.isValidRange());
    EXPECT_EQ(missing.numberOfDays(), 0);
    EXPECT_EQ(missing.uniqueIdentifier(), QStringLiteral("0.000000-0.000000"));
    EXPECT_TRUE(missing.isEqual(missing));
    int visited = 0;
    missing.enumerateDaysWithHandler([&visited](Date) { ++visited; });
    EXPECT_EQ(visited, 0);

    BXMutableCalendarDateRange mutableWeek(week);
    // Equality depends on the receiver: the immutable range accepts its mutable twin but not the
    // other way round, while the hashes agree. Do not swap the operands.
    EXPECT_TRUE(week.isEqual(mutableWeek));
    EXPECT_FALSE(mutableWeek.isEqual(week));
    EXPECT_EQ(week.hash(), mutableWeek.hash());

    // Ranges that do not overlap leave both ends unset. The union that follows fills in the end
    // but keeps the start missing, so an absent start is not taken from the other range.
    mutableWeek.intersectRange(BXCalendarDateRange(local(z, 2025, 5, 1), local(z, 2025, 5, 2)));
    EXPECT_FALSE(mutableWeek.fromDate());
    EXPECT_FALSE(mutableWeek.toDate());
    mutableWeek.unionRange(week);
    EXPECT_FALSE(mutableWeek.fromDate());
    EXPECT_EQ(mutableWeek.toDate(), sunday);
    // The identifier and hash follow the dates as they change.
    EXPECT_EQ(mutableWeek.uniqueIdentifier(), QString::asprintf("0.000000-%f", sunday.seconds()));
    mutableWeek.setFromDate(monday);
    EXPECT_EQ(mutableWeek.uniqueIdentifier(), week.uniqueIdentifier());
    EXPECT_EQ(mutableWeek.hash(), week.hash());
}

} // namespace
