// The recurrence examples of RFC 5545 (section 3.8.5.3) that these rules can express, at 09:00
// America/New_York as the RFC gives them. RRULE parts map onto rule fields as the iCalendar import
// does: COUNT is a count end; UNTIL an end on the local day of the UNTIL instant; BYDAY with a
// position an nth weekday; BYSETPOS the week number of several nth weekdays.
//
// Intended differences from the RFC, written here as the expected results:
//  - weeks always run from Sunday to Saturday, so WKST=MO gives the instances of WKST=SU;
//  - a BYDAY weekday without a position in a monthly or yearly rule is read as the first one;
//  - several nth weekdays (and BYSETPOS) give one occurrence per month: the n-th of the listed days;
//  - a position outside 1-5 and -1 (BYSETPOS=-2) is read as the last;
//  - BYMONTHDAY=-1 is cleaned to 1 by the rule setters.
#include "RecurrenceTestSupport.h"

#include <gtest/gtest.h>

namespace rfc5545_examples_test {

// "1997-09: 2,4 | 1997-10: 1" -> "1997-09-02; 1997-09-04; 1997-10-01".
QString dates(const char *compact)
{
    QStringList out;
    for (const QString &group : QString::fromLatin1(compact).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString month = group.section(QLatin1Char(':'), 0, 0).trimmed();
        for (const QString &d : group.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.append(QStringLiteral("%1-%2").arg(month).arg(d.trimmed().toInt(), 2, 10, QLatin1Char('0')));
    }
    return out.join(QStringLiteral("; "));
}

struct Example {
    const char *rrule; // the RFC's rule, for the reader
    const char *pattern;
    const char *dtstart;
    const char *windowEnd;
    const char *expected;
};

class Rfc5545Examples : public rt::PinnedTest {
protected:
    void SetUp() override
    {
        rt::PinnedTest::SetUp();
        pinZone("America/New_York");
    }
    km::TimeZone ny = rt::zone("America/New_York");

    QList<km::Date> run(const char *pattern, const char *dtstart, const char *windowEnd)
    {
        auto r = rt::ruleFrom(ny, QString::fromLatin1(pattern));
        const double start = rt::parse(ny, QString::fromLatin1(dtstart));
        return rt::expand(*r, start, 3600, false, start, rt::parse(ny, QString::fromLatin1(windowEnd)));
    }
    void check(const Example &e)
    {
        SCOPED_TRACE(e.rrule);
        const QList<km::Date> got = run(e.pattern, e.dtstart, e.windowEnd);
        EXPECT_EQ(rt::days(ny, got).join(QStringLiteral("; ")).toStdString(), dates(e.expected).toStdString());
        for (const QString &t : rt::texts(ny, got))
            EXPECT_TRUE(t.endsWith(QStringLiteral(" 09:00"))) << t.toStdString();
    }
};

const Example kSupported[] = {
    {"FREQ=DAILY;COUNT=10", "daily count=10", "1997-09-02 09:00", "1999-01-01", "1997-09: 2,3,4,5,6,7,8,9,10,11"},
    {"FREQ=DAILY;INTERVAL=2", "daily every=2", "1997-09-02 09:00", "1997-10-04 23:00",
     "1997-09: 2,4,6,8,10,12,14,16,18,20,22,24,26,28,30 | 1997-10: 2,4"},
    {"FREQ=DAILY;INTERVAL=10;COUNT=5", "daily every=10 count=5", "1997-09-02 09:00", "1999-01-01",
     "1997-09: 2,12,22 | 1997-10: 2,12"},
    {"FREQ=WEEKLY;COUNT=10", "weekly count=10", "1997-09-02 09:00", "1999-01-01",
     "1997-09: 2,9,16,23,30 | 1997-10: 7,14,21,28 | 1997-11: 4"},
    {"FREQ=WEEKLY;UNTIL=19971224T000000Z", "weekly until=1997-12-23", "1997-09-02 09:00", "1999-01-01",
     "1997-09: 2,9,16,23,30 | 1997-10: 7,14,21,28 | 1997-11: 4,11,18,25 | 1997-12: 2,9,16,23"},
    {"FREQ=WEEKLY;INTERVAL=2;WKST=SU", "weekly every=2", "1997-09-02 09:00", "1998-02-17 23:00",
     "1997-09: 2,16,30 | 1997-10: 14,28 | 1997-11: 11,25 | 1997-12: 9,23 | 1998-01: 6,20 | 1998-02: 3,17"},
    {"FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH", "weekly wd=3,5 until=1997-10-06", "1997-09-02 09:00",
     "1999-01-01", "1997-09: 2,4,9,11,16,18,23,25,30 | 1997-10: 2"},
    {"FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH", "weekly wd=3,5 count=10", "1997-09-02 09:00", "1999-01-01",
     "1997-09: 2,4,9,11,16,18,23,25,30 | 1997-10: 2"},
    {"FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR", "weekly every=2 wd=2,4,6 until=1997-12-23",
     "1997-09-01 09:00", "1999-01-01",
     "1997-09: 1,3,5,15,17,19,29 | 1997-10: 1,3,13,15,17,27,29,31 | 1997-11: 10,12,14,24,26,28 | 1997-12: 8,10,12,22"},
    {"FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH", "weekly every=2 wd=3,5 count=8", "1997-09-02 09:00",
     "1999-01-01", "1997-09: 2,4,16,18,30 | 1997-10: 2,14,16"},
    {"FREQ=MONTHLY;COUNT=10;BYDAY=1FR", "monthly nth=6@1 count=10", "1997-09-05 09:00", "1999-01-01",
     "1997-09: 5 | 1997-10: 3 | 1997-11: 7 | 1997-12: 5 | 1998-01: 2 | 1998-02: 6 | 1998-03: 6 | 1998-04: 3 | "
     "1998-05: 1 | 1998-06: 5"},
    {"FREQ=MONTHLY;UNTIL=19971224T000000Z;BYDAY=1FR", "monthly nth=6@1 until=1997-12-23", "1997-09-05 09:00",
     "1999-01-01", "1997-09: 5 | 1997-10: 3 | 1997-11: 7 | 1997-12: 5"},
    {"FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15", "monthly md=2,15 count=10", "1997-09-02 09:00", "1999-01-01",
     "1997-09: 2,15 | 1997-10: 2,15 | 1997-11: 2,15 | 1997-12: 2,15 | 1998-01: 2,15"},
    {"FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15", "monthly every=18 md=10,11,12,13,14,15 count=10",
     "1997-09-10 09:00", "2001-01-01", "1997-09: 10,11,12,13,14,15 | 1999-03: 10,11,12,13"},
    {"FREQ=YEARLY;COUNT=10;BYMONTH=6,7", "yearly mo=6,7 count=10", "1997-06-10 09:00", "2005-01-01",
     "1997-06: 10 | 1997-07: 10 | 1998-06: 10 | 1998-07: 10 | 1999-06: 10 | 1999-07: 10 | 2000-06: 10 | 2000-07: 10 | "
     "2001-06: 10 | 2001-07: 10"},
    {"FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3", "yearly every=2 mo=1,2,3 count=10", "1997-03-10 09:00",
     "2005-01-01",
     "1997-03: 10 | 1999-01: 10 | 1999-02: 10 | 1999-03: 10 | 2001-01: 10 | 2001-02: 10 | 2001-03: 10 | 2003-01: 10 | "
     "2003-02: 10 | 2003-03: 10"},
    {"FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", "monthly nth=3,4,5@3 count=3", "1997-09-04 09:00", "1999-01-01",
     "1997-09: 4 | 1997-10: 7 | 1997-11: 6"},
    {"FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5", "monthly md=15,30 count=5", "2007-01-15 09:00", "2009-01-01",
     "2007-01: 15,30 | 2007-02: 15 | 2007-03: 15,30"},
};

const Example kDeviations[] = {
    // RFC: 1997-08: 5,10,19,24.
    {"FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO", "weekly every=2 wd=3,1 count=4", "1997-08-05 09:00",
     "1999-01-01", "1997-08: 5,17,19,31"},
    // RFC: every Tuesday of every other month.
    {"FREQ=MONTHLY;INTERVAL=2;BYDAY=TU", "monthly every=2 nth=3@0", "1997-09-02 09:00", "1998-03-31",
     "1997-09: 2 | 1997-11: 4 | 1998-01: 6 | 1998-03: 3"},
    // RFC: every Thursday in March.
    {"FREQ=YEARLY;BYMONTH=3;BYDAY=TH", "yearly mo=3 nth=5@0", "1997-03-13 09:00", "1999-12-31",
     "1997-03: 13 | 1998-03: 5 | 1999-03: 4"},
    // RFC: 1997-09-29, 1997-10-30, 1997-11-27, 1997-12-30, 1998-01-29, 1998-02-26, 1998-03-30. Read as the
    // last working day, which in the start's month follows the start.
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", "monthly nth=2,3,4,5,6@-2", "1997-09-29 09:00", "1998-03-31 23:00",
     "1997-09: 29,30 | 1997-10: 31 | 1997-11: 28 | 1997-12: 31 | 1998-01: 30 | 1998-02: 27 | 1998-03: 31"},
};

TEST_F(Rfc5545Examples, SupportedSubset)
{
    for (const Example &e : kSupported)
        check(e);
}

TEST_F(Rfc5545Examples, IntendedDeviations)
{
    for (const Example &e : kDeviations)
        check(e);
}

// FREQ=DAILY;UNTIL=19971224T000000Z: 113 days, through the change to standard time on 26 October.
TEST_F(Rfc5545Examples, DailyUntilAcrossTheChangeToStandardTime)
{
    const QList<km::Date> got = run("daily until=1997-12-23", "1997-09-02 09:00", "1999-01-01");
    ASSERT_EQ(got.size(), 113);
    EXPECT_EQ(rt::text(ny, got.first().seconds()), QStringLiteral("1997-09-02 09:00"));
    EXPECT_EQ(rt::text(ny, got.last().seconds()), QStringLiteral("1997-12-23 09:00"));
    for (const QString &t : rt::texts(ny, got))
        EXPECT_TRUE(t.endsWith(QStringLiteral(" 09:00"))) << t.toStdString();
}

// FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1 (RFC: the first and last day of every month): the setters
// clean -1 to 1, so the rule runs on the 1st after its start.
TEST_F(Rfc5545Examples, LastDayOfTheMonthBecomesTheFirst)
{
    KMCalInMemoryRecurrenceRule r;
    r.setCreationTimeZone(ny);
    r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, QList<int>{1, -1}, KMCalRecurrenceEnd::initWithOccurrenceCount(10));
    const double start = rt::parse(ny, QStringLiteral("1997-09-30 09:00"));
    const QList<km::Date> got = rt::expand(r, start, 3600, false, start, rt::parse(ny, QStringLiteral("1999-01-01")));
    EXPECT_EQ(rt::days(ny, got).join(QStringLiteral("; ")),
              dates("1997-09: 30 | 1997-10: 1 | 1997-11: 1 | 1997-12: 1 | 1998-01: 1 | 1998-02: 1 | 1998-03: 1 | "
                    "1998-04: 1 | 1998-05: 1 | 1998-06: 1"));
}

} // namespace rfc5545_examples_test
