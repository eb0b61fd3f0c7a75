// The date detector, one table per rule. The clock: Friday 27 March 2026, 10:00 in Stockholm (the
// clocks go forward on Sunday 29 March at 02:00), and the same in New York.
#include "foundation/text/DateDetector.h"

#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using km::text::DateDetector;
using km::text::DateMatch;

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

// Builds the expected instant through QTimeZone from a reading that must have exactly the form
// yyyy-MM-dd HH:mm, so seconds cannot be given.
km::Date local(const char *zone, const char *when)
{
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(when), QStringLiteral("yyyy-MM-dd HH:mm"));
    return km::Date::fromQDateTime(QDateTime(dt.date(), dt.time(), QTimeZone(QByteArray(zone))));
}

// The zone must be one that TimeZone::named knows, because the result is dereferenced unchecked.
// Passing zone, time and day order explicitly keeps these tests independent of the machine's
// settings.
DateDetector detector(const char *zone = "Europe/Stockholm", const char *now = "2026-03-27 10:00",
                      DateDetector::DayOrder order = DateDetector::DayOrder::MonthFirst)
{
    return DateDetector(*km::TimeZone::named(QString::fromLatin1(zone)), local(zone, now), order);
}

// One input and its single expected match. Rows that leave out the duration still check it: it
// must then be 0.
struct Case {
    const char *text;
    const char *found; // the matched text; nullptr: no match
    const char *when;  // local time in the zone; nullptr: no date
    qint64 duration = 0;
};

// Renders all matches as text for failure messages, with "none" for a match that has no date.
std::string describe(const QString &text, const std::vector<DateMatch> &ms)
{
    std::string s;
    for (const auto &m : ms)
        s += "[" + text.mid(m.location, m.length).toStdString() + "] " +
             (m.date ? m.date->toIsoString().toStdString() : std::string("none")) + " " +
             std::to_string(qint64(m.duration)) + "; ";
    return s;
}

// Runs each row through one detector and expects either no match or exactly one, with its place,
// text, date and duration. A text with several matches does not fit here and needs its own test.
void runTable(const std::vector<Case> &cases, const char *zone = "Europe/Stockholm",
              const char *now = "2026-03-27 10:00", DateDetector::DayOrder order = DateDetector::DayOrder::MonthFirst)
{
    const DateDetector d = detector(zone, now, order);
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto ms = d.matches(text);
        // The trace lasts for one turn of the loop, so a failure names the row it belongs to and
        // shows what was really found.
        SCOPED_TRACE(std::string(c.text) + " -> " + describe(text, ms));
        if (!c.found) {
            EXPECT_TRUE(ms.empty());
            continue;
        }
        // A wrong count leaves runTable at once, because ms[0] may not exist. The table's later
        // rows are then not run, but the calling test goes on.
        ASSERT_EQ(ms.size(), 1u);
        const QString found = QString::fromUtf8(c.found);
        // indexOf takes the first occurrence, so the expected text must not appear earlier in the
        // row's input.
        EXPECT_EQ(ms[0].location, text.indexOf(found));
        EXPECT_EQ(text.mid(ms[0].location, ms[0].length), found);
        if (c.when) {
            ASSERT_TRUE(ms[0].date);
            EXPECT_EQ(ms[0].date->toIsoString(), local(zone, c.when).toIsoString());
        } else {
            EXPECT_FALSE(ms[0].date);
        }
        EXPECT_EQ(qint64(ms[0].duration), c.duration);
    }
}

} // namespace

// The forms the text rewrites produce.
TEST(DateDetector, RewrittenForms)
{
    // Against a clock of Friday 10:00: a day without a time means noon. "friday" and "this friday"
    // are today, "next friday" is a week on, and "this thursday" is 2 April because Thursday has
    // just passed. Times stay on today even when already over, as "12am" shows. For o'clock
    // without am or pm, 5 and 6 fall in the afternoon while 7 and 11 stay in the morning. 03/30 is
    // still ahead and keeps 2026, but 03/26 was yesterday and moves to 2027.
    runTable({
        {"Mar 30, 2026", "Mar 30, 2026", "2026-03-30 12:00"},
        {"due Mar 30, 2026 05:30PM x", "Mar 30, 2026 05:30PM", "2026-03-30 17:30"},
        {"Dec 21, 2026 05:30PM", "Dec 21, 2026 05:30PM", "2026-12-21 17:30"},
        {"12am", "12am", "2026-03-27 00:00"},
        {"12pm", "12pm", "2026-03-27 12:00"},
        {"today", "today", "2026-03-27 12:00"},
        {"TOMORROW", "TOMORROW", "2026-03-28 12:00"},
        {"next monday", "next monday", "2026-03-30 12:00"},
        {"next saturday", "next saturday", "2026-03-28 12:00"},
        {"next friday", "next friday", "2026-04-03 12:00"},
        {"friday", "friday", "2026-03-27 12:00"},
        {"Saturday", "Saturday", "2026-03-28 12:00"},
        {"this friday", "this friday", "2026-03-27 12:00"},
        {"this thursday", "this thursday", "2026-04-02 12:00"},
        {"last friday", "last friday", "2026-03-20 12:00"},
        {"last thursday", "last thursday", "2026-03-26 12:00"},
        {"at 15:30", "at 15:30", "2026-03-27 15:30"},
        {"at 00:15", "at 00:15", "2026-03-27 00:15"},
        {"5 o'clock", "5 o'clock", "2026-03-27 17:00"},
        {"6 o\u2019clock", "6 o\u2019clock", "2026-03-27 18:00"},
        {"7 o'clock", "7 o'clock", "2026-03-27 07:00"},
        {"11 o'clock", "11 o'clock", "2026-03-27 11:00"},
        {"12 o'clock", "12 o'clock", "2026-03-27 12:00"},
        {"5 pm", "5 pm", "2026-03-27 17:00"},
        {"7 am", "7 am", "2026-03-27 07:00"},
        {"03/30", "03/30", "2026-03-30 12:00"},
        {"03/26", "03/26", "2027-03-26 12:00"},
    });
}

// What users type.
TEST(DateDetector, UserForms)
{
    // A date without a year is the next one from today on: "march 27" is today, "march 26" goes to
    // 2027, and "feb 29" to 2028, the next year that has the day. A two-digit 27 means 2027.
    // Impossible dates give no match: 2/30 does not roll into March, and 13/01 is not reread as
    // day first.
    runTable({
        {"friday 5pm", "friday 5pm", "2026-03-27 17:00"},
        {"dec 24 5pm", "dec 24 5pm", "2026-12-24 17:00"},
        {"december 24th", "december 24th", "2026-12-24 12:00"},
        {"Sept. 3rd", "Sept. 3rd", "2026-09-03 12:00"},
        {"24 dec", "24 dec", "2026-12-24 12:00"},
        {"24th of December 2027", "24th of December 2027", "2027-12-24 12:00"},
        {"march 27", "march 27", "2026-03-27 12:00"},
        {"march 26", "march 26", "2027-03-26 12:00"},
        {"feb 29", "feb 29", "2028-02-29 12:00"},
        {"12/24", "12/24", "2026-12-24 12:00"},
        {"12/24/2027", "12/24/2027", "2027-12-24 12:00"},
        {"12/24/27", "12/24/27", "2027-12-24 12:00"},
        {"2027-12-24", "2027-12-24", "2027-12-24 12:00"},
        {"2027/12/24", "2027/12/24", "2027-12-24 12:00"},
        {"12-24-2027", "12-24-2027", "2027-12-24 12:00"},
        {"9am", "9am", "2026-03-27 09:00"},
        {"10:30 am", "10:30 am", "2026-03-27 10:30"},
        {"4 p.m.", "4 p.m.", "2026-03-27 16:00"},
        {"noon", "noon", "2026-03-27 12:00"},
        {"midnight", "midnight", "2026-03-27 00:00"},
        {"yesterday", "yesterday", "2026-03-26 12:00"},
        {"Tue", "Tue", "2026-03-31 12:00"},
        {"thurs", "thurs", "2026-04-02 12:00"},
        {"wed", "wed", "2026-04-01 12:00"},
        {"2/30", nullptr, nullptr},
        {"13/01", nullptr, nullptr},
    });
}

TEST(DateDetector, SecondsAndDaylightSavingGap)
{
    const DateDetector d = detector();
    auto ms = d.matches(QStringLiteral("10:30:15pm"));
    ASSERT_EQ(ms.size(), 1u);
    // local() reads only to the minute, so the seconds are checked as the distance from 22:30.
    EXPECT_EQ(ms[0].date->seconds() - local("Europe/Stockholm", "2026-03-27 22:30").seconds(), 15);
    // 02:30 does not exist on 29 March: the reading lies as far after the change.
    ms = d.matches(QStringLiteral("sunday at 2:30am"));
    ASSERT_EQ(ms.size(), 1u);
    // Read with the offset before the change (+1), 02:30 is 01:30 UTC, which the clocks show as
    // 03:30.
    EXPECT_EQ(ms[0].date->toIsoString(), QStringLiteral("2026-03-29T01:30:00Z"));
}

// Date and time next to each other are one match.
TEST(DateDetector, DateAndTimeMerge)
{
    // Either part may come first, joined by a space, a comma, "at", "@" or "on". In "Friday, Dec
    // 24" the weekday belongs to the match but does not set the date: 24 December 2026 is a
    // Thursday and still wins.
    runTable({
        {"tomorrow at 1pm", "tomorrow at 1pm", "2026-03-28 13:00"},
        {"tomorrow 9am", "tomorrow 9am", "2026-03-28 09:00"},
        {"tomorrow @ 9am", "tomorrow @ 9am", "2026-03-28 09:00"},
        {"friday, 5pm", "friday, 5pm", "2026-03-27 17:00"},
        {"5pm on friday", "5pm on friday", "2026-03-27 17:00"},
        {"5pm monday", "5pm monday", "2026-03-30 17:00"},
        {"9am 12/24", "9am 12/24", "2026-12-24 09:00"},
        {"12/24 5pm", "12/24 5pm", "2026-12-24 17:00"},
        {"monday at 10:30am", "monday at 10:30am", "2026-03-30 10:30"},
        {"Friday, Dec 24", "Friday, Dec 24", "2026-12-24 12:00"},
        {"noon tomorrow", "noon tomorrow", "2026-03-28 12:00"},
    });
}

// "at" and "on" go into the match, "from" and "between" only into a range's; no other word.
TEST(DateDetector, LeadingWords)
{
    // The expected text shows where the match begins, so a word wrongly taken in or left out fails
    // on location as well as on text. "from monday" has no end and so loses its "from". In "look
    // at this" neither word has a day or time to attach to, so nothing is found.
    runTable({
        {"Lunch at 1pm", "at 1pm", "2026-03-27 13:00"},
        {"Meeting on friday", "on friday", "2026-03-27 12:00"},
        {"Call at 5 o'clock", "at 5 o'clock", "2026-03-27 17:00"},
        {"on monday at 9am", "on monday at 9am", "2026-03-30 09:00"},
        {"Pay by friday", "friday", "2026-03-27 12:00"},
        {"Report due monday", "monday", "2026-03-30 12:00"},
        {"before monday", "monday", "2026-03-30 12:00"},
        {"until monday", "monday", "2026-03-30 12:00"},
        {"starting monday", "monday", "2026-03-30 12:00"},
        {"from monday", "monday", "2026-03-30 12:00"},
        {"look at this", nullptr, nullptr},
    });
}

// A range is one match from its start, with its length in seconds.
TEST(DateDetector, Ranges)
{
    // An hour without am or pm is read from the other end. In "2-4pm" the 2 becomes 14:00, but in
    // "11-1pm" the 11 stays in the morning, giving two hours; in "9am-5" the 5 becomes 17:00. An
    // end time earlier than the start falls on the next day, so 10pm to 2am is four hours. Days
    // run from noon to noon, making "dec 6-8" two days. A day named before or after the times
    // moves the whole range. When "dec 8-6" fails as a range, "dec 8" remains as a plain date of
    // duration 0.
    runTable({
        {"2pm to 4pm", "2pm to 4pm", "2026-03-27 14:00", 2 * kHour},
        {"Meet from 2pm to 4pm", "from 2pm to 4pm", "2026-03-27 14:00", 2 * kHour},
        {"2pm-4pm", "2pm-4pm", "2026-03-27 14:00", 2 * kHour},
        {"2-4pm", "2-4pm", "2026-03-27 14:00", 2 * kHour},
        {"2 - 4 pm", "2 - 4 pm", "2026-03-27 14:00", 2 * kHour},
        {"9am-5", "9am-5", "2026-03-27 09:00", 8 * kHour},
        {"11-1pm", "11-1pm", "2026-03-27 11:00", 2 * kHour},
        {"10:00 to 2pm", "10:00 to 2pm", "2026-03-27 10:00", 4 * kHour},
        {"6 o'clock to 8pm", "6 o'clock to 8pm", "2026-03-27 18:00", 2 * kHour},
        {"9 o'clock to 5", "9 o'clock to 5", "2026-03-27 09:00", 8 * kHour},
        {"between 2 and 4pm", "between 2 and 4pm", "2026-03-27 14:00", 2 * kHour},
        {"10pm to 2am", "10pm to 2am", "2026-03-27 22:00", 4 * kHour},
        {"dec 6-8", "dec 6-8", "2026-12-06 12:00", 2 * kDay},
        {"Trip on Sep 12-13", "on Sep 12-13", "2026-09-12 12:00", kDay},
        {"dec 6 to dec 8", "dec 6 to dec 8", "2026-12-06 12:00", 2 * kDay},
        {"friday from 2 to 4pm", "friday from 2 to 4pm", "2026-03-27 14:00", 2 * kHour},
        {"monday between 2 and 4pm", "monday between 2 and 4pm", "2026-03-30 14:00", 2 * kHour},
        {"friday 2-4pm", "friday 2-4pm", "2026-03-27 14:00", 2 * kHour},
        {"friday 2pm to 4pm", "friday 2pm to 4pm", "2026-03-27 14:00", 2 * kHour},
        {"2pm to 4pm on monday", "2pm to 4pm on monday", "2026-03-30 14:00", 2 * kHour},
        {"at 2-4pm", "at 2-4pm", "2026-03-27 14:00", 2 * kHour},
        // Across the change the length is elapsed time: 22:00 CET to 04:00 CEST is five hours.
        {"saturday 10pm to sunday 4am", "saturday 10pm to sunday 4am", "2026-03-28 22:00", 5 * kHour},
        {"saturday 10pm to 4am", "saturday 10pm to 4am", "2026-03-28 22:00", 5 * kHour},
        // Not a range: the end before the start.
        {"dec 8-6", "dec 8", "2026-12-08 12:00"},
    });
}

TEST(DateDetector, Negatives)
{
    // Bare numbers, even "2 to 4", need something that marks them as a time. "may", "march" and
    // "sun" are also ordinary words and do not count alone, while "sunday" does. Letters touching
    // a form spoil it, as in "a5pm", "5pmx" and "mondays". "1/2/3/4" must not yield a date from
    // its first three numbers, and an accented "déc" is not taken for "dec".
    runTable({
        {"Room 101", nullptr, nullptr},
        {"Buy 2 apples", nullptr, nullptr},
        {"nap for 2 hours", nullptr, nullptr},
        {"I may call", nullptr, nullptr},
        {"march on", nullptr, nullptr},
        {"sun", nullptr, nullptr},
        {"we", nullptr, nullptr},
        {"sunday", "sunday", "2026-03-29 12:00"},
        {"2 to 4", nullptr, nullptr},
        {"version 1/2/3/4", nullptr, nullptr},
        {"a5pm", nullptr, nullptr},
        {"5pmx", nullptr, nullptr},
        {"10:30h", nullptr, nullptr},
        {"2.5 hours", nullptr, nullptr},
        {"mondays", nullptr, nullptr},
        {"13pm", nullptr, nullptr},
        {"d\u00e9c 24", nullptr, nullptr},
    });
}

TEST(DateDetector, NewYork)
{
    // The same local readings as in Stockholm are expected, though they are other instants: the
    // zone must come from the detector.
    runTable({
                 {"tomorrow at 1pm", "tomorrow at 1pm", "2026-03-28 13:00"},
                 {"2-4pm", "2-4pm", "2026-03-27 14:00", 2 * kHour},
             },
             "America/New_York");
    // Its clocks go forward on 8 March 2026 at 02:00.
    runTable({
                 {"sunday 1am to 4am", "sunday 1am to 4am", "2026-03-08 01:00", 2 * kHour},
                 {"tomorrow", "tomorrow", "2026-03-08 12:00"},
             },
             "America/New_York", "2026-03-07 10:00");
}

TEST(DateDetector, DayFirstLocales)
{
    // With the day first, 12/24 would need a 24th month; it gives no match and is not retried the
    // other way round. A date that begins with a four-digit year reads the same in either order.
    runTable({
                 {"24/12", "24/12", "2026-12-24 12:00"},
                 {"12/24", nullptr, nullptr},
                 {"24/12/27", "24/12/27", "2027-12-24 12:00"},
                 {"2027-12-24", "2027-12-24", "2027-12-24 12:00"},
             },
             "Europe/Stockholm", "2026-03-27 10:00", DateDetector::DayOrder::DayFirst);
    EXPECT_EQ(DateDetector::dayOrderOfLocale(QLocale(QStringLiteral("en_GB"))), DateDetector::DayOrder::DayFirst);
    EXPECT_EQ(DateDetector::dayOrderOfLocale(QLocale(QStringLiteral("de_DE"))), DateDetector::DayOrder::DayFirst);
    EXPECT_EQ(DateDetector::dayOrderOfLocale(QLocale(QStringLiteral("en_US"))), DateDetector::DayOrder::MonthFirst);
    // Swedish short dates run year, month, day, so the month still comes before the day.
    EXPECT_EQ(DateDetector::dayOrderOfLocale(QLocale(QStringLiteral("sv_SE"))), DateDetector::DayOrder::MonthFirst);
}

TEST(DateDetector, SeveralMatchesInOrderInsideTheRange)
{
    const DateDetector d = detector();
    // The comma and the semicolon here separate entries: "dentist" stands between the first two
    // dates and "lunch" before the last, so nothing merges across them.
    const QString text = QStringLiteral("Call mom tomorrow at 5pm, dentist on friday; lunch 2-3pm");
    auto ms = d.matches(text);
    ASSERT_EQ(ms.size(), 3u) << describe(text, ms);
    EXPECT_EQ(text.mid(ms[0].location, ms[0].length), QStringLiteral("tomorrow at 5pm"));
    EXPECT_EQ(text.mid(ms[1].location, ms[1].length), QStringLiteral("on friday"));
    EXPECT_EQ(text.mid(ms[2].location, ms[2].length), QStringLiteral("2-3pm"));
    // Only inside the range: "tomorrow at 5pm" is cut to "tomorrow", and nothing past the range counts.
    const qsizetype from = text.indexOf(QStringLiteral("tomorrow"));
    ms = d.matches(text, from, 8);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].location, from);
    EXPECT_EQ(ms[0].length, 8);
    // A length of -1 means up to the end of the text, so all three matches return. A start beyond
    // the end gives an empty result.
    EXPECT_TRUE(d.matches(text, from, -1).size() == 3u);
    EXPECT_TRUE(d.matches(text, text.size() + 1, 3).empty());
}

// Ranges count the text as typed: no lower-casing that changes lengths, no split surrogate pairs.
TEST(DateDetector, RangesStayValidForTheTypedText)
{
    const DateDetector d = detector();
    const QString text = QStringLiteral("\u0130STANBUL \U0001F600 trip TOMORROW \U0001F600at 5PM");
    const auto ms = d.matches(text);
    // The emoji keeps the day and the time apart, so they stay two matches; it also counts as a
    // word boundary, as "at" follows it directly.
    ASSERT_EQ(ms.size(), 2u) << describe(text, ms);
    EXPECT_EQ(text.mid(ms[0].location, ms[0].length), QStringLiteral("TOMORROW"));
    EXPECT_EQ(text.mid(ms[1].location, ms[1].length), QStringLiteral("at 5PM"));
}

// A long line of near-misses ends, in time linear in its length (a hang fails by the test timeout).
TEST(DateDetector, LongLinesOfNearMisses)
{
    const DateDetector d = detector();
    // Each piece begins or continues a form without completing it, so in a long repetition a
    // matcher that retries from every position could do quadratic work.
    const QStringList pieces{QStringLiteral("between 2 and "), QStringLiteral("1/"), QStringLiteral("at "),
                             QStringLiteral("dec "), QStringLiteral("12:"), QStringLiteral("9-"),
                             QStringLiteral("o'clock "), QStringLiteral("7")};
    for (const QString &p : pieces) {
        QString text;
        while (text.size() < 10000)
            text += p;
        const auto ms = d.matches(text);
        // Whether the repeated pieces give matches is left open; any that appear must end within
        // the text.
        for (const auto &m : ms)
            EXPECT_LE(m.location + m.length, text.size());
    }
}

// Built without arguments it reads the default zone, the clock and the locale.
TEST(DateDetector, DefaultsComeFromTheProgram)
{
    // Both objects must outlive the DateDetector() calls below, which take their zone, locale and
    // time from them.
    km::test::TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("en_GB"));
    km::test::TestClock clock(local("America/New_York", "2026-03-27 23:30").seconds());
    const auto ms = DateDetector().matches(QStringLiteral("on 1/4"));
    ASSERT_EQ(ms.size(), 1u);
    // Day first in en_GB: 1 April.
    EXPECT_EQ(ms[0].date->toIsoString(), local("America/New_York", "2026-04-01 12:00").toIsoString());
    // 23:30 in New York is already 03:30 UTC on the 28th. Had the day been taken in UTC,
    // "tomorrow" would be the 29th, so this also shows that the default zone is used.
    EXPECT_EQ(DateDetector().matches(QStringLiteral("tomorrow"))[0].date->toIsoString(),
              local("America/New_York", "2026-03-28 12:00").toIsoString());
}

// Random sentences of date-like pieces: matches stay in text order, apart, inside the range given,
// and never cut a surrogate pair.
TEST(DateDetector, MatchesKeepTheirInvariantsOnRandomText)
{
    const QStringList pieces{
        QStringLiteral("at "), QStringLiteral("on "), QStringLiteral("from "), QStringLiteral("between "),
        QStringLiteral("and "), QStringLiteral("to "), QStringLiteral("-"), QStringLiteral("dec "),
        QStringLiteral("friday "), QStringLiteral("next "), QStringLiteral("5"), QStringLiteral("12"),
        QStringLiteral(":30"), QStringLiteral("pm "), QStringLiteral("am"), QStringLiteral("/"),
        QStringLiteral("2027 "), QStringLiteral("o'clock "), QStringLiteral(", "), QStringLiteral("\U0001F600"),
        QStringLiteral("\u0130"), QStringLiteral("tomorrow"), QStringLiteral(" "), QStringLiteral("th ")};
    const DateDetector d = detector();
    // The fixed seed makes every run produce the same texts, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential generator; the unsigned product wraps modulo 2^32, which C++ defines.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int count = int(next() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces.at(qsizetype(next() % std::uint32_t(pieces.size())));
        // An empty text is handled apart because a remainder by zero is undefined. Otherwise the
        // start is a valid index, possibly in the middle of an emoji's pair.
        const qsizetype from = text.isEmpty() ? 0 : qsizetype(next() % std::uint32_t(text.size()));
        // Adding 1 allows the length to reach the end of the text and keeps the divisor above
        // zero. With 10 units and a start at 7, it is 0 to 3.
        const qsizetype length = qsizetype(next() % std::uint32_t(text.size() - from + 1));
        // Starting at the range's beginning lets one check serve twice: the first match may not
        // begin before the range, and each later one not before the previous match's end. Matches
        // may touch.
        qsizetype end = from;
        for (const DateMatch &m : d.matches(text, from, length)) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_GE(m.location, end);
            EXPECT_GT(m.length, 0);
            EXPECT_LE(m.location + m.length, from + length);
            // A match that begins with a low surrogate or ends with a high one has cut a pair in
            // half.
            EXPECT_FALSE(text.at(m.location).isLowSurrogate());
            EXPECT_FALSE(text.at(m.location + m.length - 1).isHighSurrogate());
            EXPECT_GE(m.duration, 0);
            end = m.location + m.length;
        }
    }
}
