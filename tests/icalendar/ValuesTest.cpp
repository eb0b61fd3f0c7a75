// Dates, zones, recurrence rules, durations and the property classes' own rules.
#include "IcTestSupport.h"

#include "icalendar/ICAttendee.h"
#include "icalendar/ICCategories.h"
#include "icalendar/ICContact.h"
#include "icalendar/ICDate.h"
#include "icalendar/ICDuration.h"
#include "icalendar/ICDurationValue.h"
#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICPeriodOfTime.h"
#include "icalendar/ICPropertyLines.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICRequestStatus.h"
#include "icalendar/ICStatus.h"
#include "icalendar/ICTimeTransparency.h"
#include "icalendar/ICTimeZone.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICXParameter.h"
#include "icalendar/ICXProperty.h"
#include "icalendar/ICZoneNameTable.h"
#include "icalendar/NSDateICal.h"
#include "icalendar/NSDateLibical.h"

#include <QUuid>

using namespace ictest;

namespace {
// Omitted time fields default to zero, so utc(2020, 3, 15) is midnight UTC. The expected instants
// are built without reading the default zone, which lets the tests below pin any zone and still
// compare against fixed values.
km::Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return km::Date::fromUnixTime(double(ic::unixFromCivilUTC({y, mo, d, h, mi, s})));
}
// On 15 March 2020 these zones stand at +1, -4, +11, +14 and 0 hours from UTC. A reading that
// wrongly went through the default zone would therefore land on a different instant in at least
// four of the five passes.
const QList<QByteArray> kZones = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"};
} // namespace

TEST(ICObjectTest, TextOfTheRoot)
{
    // No text gives a null string, not an empty one; a null C text gives the default.
    EXPECT_TRUE(ICXParameter().iCalString().isNull());
    // Null and empty C texts are told apart: nullptr yields the default, while "" is a text of its
    // own and must not be replaced by "dflt".
    EXPECT_EQ(ICObject::charToString(nullptr, QStringLiteral("dflt")), QStringLiteral("dflt"));
    const QString empty = ICObject::charToString("", QStringLiteral("dflt"));
    EXPECT_TRUE(empty.isEmpty());
    // The bytes are decoded as UTF-8: five bytes become three characters. A Latin-1 reading would
    // give five characters and fail the comparison.
    EXPECT_EQ(ICObject::charToString("\xc3\xa9t\xc3\xa9", QString()), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
}

TEST(ICDateTest, UtcValuesAreInstantsInEveryDefaultZone)
{
    // CREATED, DTSTAMP, LAST-MODIFIED, COMPLETED and "Z" exception dates are read without a zone;
    // their instant must not depend on the default zone.
    for (const QByteArray &zone : kZones) {
        // The pin is a local of the loop body, so it is destroyed at the end of a pass, before the
        // next zone is pinned.
        ScopedDefaultZone pin(zone);
        SCOPED_TRACE(zone.constData());
        for (const char *line : {"CREATED:20200315T093000Z", "DTSTAMP:20200315T093000Z", "LAST-MODIFIED:20200315T093000Z",
                                 "COMPLETED:20200315T093000Z"}) {
            ParsedLine p = parseLine(QString::fromLatin1(line));
            // A property without a value would give a null value pointer. The null time stands in
            // for it, so such a line fails the expectations below instead of handing a null
            // pointer to icalvalue_get_datetime.
            auto d = ICDate::dateWithIcaltimetype(icalproperty_get_value(p.property) ? icalvalue_get_datetime(icalproperty_get_value(p.property)) : icaltime_null_time());
            EXPECT_TRUE(d->isUTC());
            EXPECT_EQ(d->date(), utc(2020, 3, 15, 9, 30)) << line;
        }
        ParsedLine ex = parseLine(QStringLiteral("EXDATE:20200106T090000Z,20200113T090000Z"));
        const auto dates = ICExceptionDate::exceptionDatesWithProperty(ex.property);
        ASSERT_EQ(dates.size(), 1); // libical splits the values into one property each
        // The property at hand carries the first of the two dates, so both the value read and the
        // line written back name 6 January and leave 13 January out.
        EXPECT_EQ(dates[0]->date()->date(), utc(2020, 1, 6, 9));
        EXPECT_EQ(lineOf(dates[0]->newIcalproperty().get()), QStringLiteral("EXDATE:20200106T090000Z"));
    }
}

// Four kinds of DTSTART are read under each default zone: with TZID, with Z, floating, and
// date-only. The first two must give the same instant in every pass; the last two must move with
// the pinned zone.
TEST(ICDateTest, ZonedFloatingAndDateOnlyReadingsUnderPinnedZones)
{
    for (const QByteArray &zone : kZones) {
        ScopedDefaultZone pin(zone);
        SCOPED_TRACE(zone.constData());
        ParsedLine berlin = parseLine(QStringLiteral("DTSTART;TZID=Europe/Berlin:20200315T093000"));
        auto b = ICDate::dateWithDateStartProperty(berlin.property);
        EXPECT_EQ(b->timeZoneID(), QStringLiteral("Europe/Berlin"));
        EXPECT_EQ(b->timeZone().id(), QByteArray("Europe/Berlin"));
        // Berlin is still on winter time on 15 March 2020 (+1), so 09:30 there is 08:30 UTC,
        // whatever zone is pinned.
        EXPECT_EQ(b->date(), utc(2020, 3, 15, 8, 30));
        // Writing back keeps the wall time and the TZID; the instant is not converted to UTC on
        // the way out.
        EXPECT_EQ(lineOf(b->startTimeProperty().get()), QStringLiteral("DTSTART;TZID=Europe/Berlin:20200315T093000"));

        ParsedLine z = parseLine(QStringLiteral("DTSTART:20200315T093000Z"));
        auto u = ICDate::dateWithDateStartProperty(z.property);
        EXPECT_TRUE(u->isUTC());
        EXPECT_TRUE(ic::isGMTZone(u->timeZone()));
        EXPECT_EQ(lineOf(u->startTimeProperty().get()), QStringLiteral("DTSTART:20200315T093000Z"));

        const QTimeZone def(zone);
        ParsedLine f = parseLine(QStringLiteral("DTSTART:20200315T093000"));
        auto fl = ICDate::dateWithDateStartProperty(f.property);
        // A floating value keeps no zone of its own. The default zone enters when date() is asked
        // for the instant: under America/New_York 09:30 gives 13:30 UTC, under Europe/Paris 08:30
        // UTC.
        EXPECT_FALSE(fl->timeZone().isValid());
        EXPECT_EQ(fl->date(), km::Date::fromUnixTime(double(ic::unixFromWall({2020, 3, 15, 9, 30, 0}, def))));

        // The capture has to exist before the line is parsed, since the check below is that
        // reading a date-only value logs nothing at all.
        LogCapture log;
        ParsedLine d = parseLine(QStringLiteral("DTSTART;VALUE=DATE:20200315"));
        auto day = ICDate::dateWithDateStartProperty(d.property);
        EXPECT_TRUE(log.lines.isEmpty());
        EXPECT_TRUE(day->isDateOnly());
        // A date-only value stands for midnight in the default zone, so under Europe/Paris 15
        // March is the instant 14 March 23:00 UTC.
        EXPECT_EQ(day->date(), km::Date::fromUnixTime(double(ic::unixFromWall({2020, 3, 15, 0, 0, 0}, def))));
        EXPECT_EQ(lineOf(day->startTimeProperty().get()), QStringLiteral("DTSTART;VALUE=DATE:20200315"));
    }
}

TEST(ICDateTest, FloatingTimesFollowTheProgramsZoneAndItsGapRule)
{
    // Floating readings resolve in the program's default zone ("KMTimeZoneSupport"), by the zone
    // calendar's rule: a skipped wall time moves forward by the gap, a repeated one takes the
    // earlier instant.
    struct Case {
        // The zone is the default pinned for the row, the line is what gets parsed under it, and
        // the expected instant is given in UTC.
        const char *zone;
        const char *line;
        km::Date expected;
    };
    // Worked through: in the Paris gap 02:30 moves to 03:30 at +2, which is 01:30 UTC. In the
    // overlap the earlier 02:30 is the one at +2, so 00:30 UTC and not 01:30. Apia skipped the
    // whole of 30 December 2011, a gap of 24 hours, so 10:00 moves to the 31st at +14, which is
    // 20:00 UTC on the 30th.
    const Case cases[] = {
        {"Asia/Tokyo", "DTSTART:20200315T093000", utc(2020, 3, 15, 0, 30)},
        {"America/New_York", "DTSTART:20200315T093000", utc(2020, 3, 15, 13, 30)},
        {"Europe/Paris", "DTSTART:20240331T023000", utc(2024, 3, 31, 1, 30)},  // gap: 03:30 CEST
        {"Europe/Paris", "DTSTART:20241027T023000", utc(2024, 10, 27, 0, 30)}, // overlap: 02:30 CEST
        {"Pacific/Apia", "DTSTART:20111230T100000", utc(2011, 12, 30, 20, 0)}, // skipped day: 31 Dec 10:00
        {"Europe/Paris", "DTSTART;VALUE=DATE:20200315", utc(2020, 3, 14, 23)},
    };
    for (const Case &c : cases) {
        ScopedDefaultZone pin(c.zone);
        SCOPED_TRACE(c.line);
        // This confirms that the pin reaches the function the readings depend on; without it a row
        // could pass or fail under the wrong zone.
        EXPECT_EQ(ic::defaultTimeZone().id(), QByteArray(c.zone));
        ParsedLine p = parseLine(QString::fromLatin1(c.line));
        EXPECT_EQ(ICDate::dateWithDateStartProperty(p.property)->date(), c.expected) << c.zone;
    }
    // The same rule for a zone named by TZID, whatever the default zone.
    ScopedDefaultZone pin("Asia/Tokyo");
    // If the default zone were used by mistake, 02:30 in Tokyo would give 17:30 UTC on 30 March,
    // so the result shows which zone was taken.
    ParsedLine gap = parseLine(QStringLiteral("DTSTART;TZID=Europe/Paris:20240331T023000"));
    EXPECT_EQ(ICDate::dateWithDateStartProperty(gap.property)->date(), utc(2024, 3, 31, 1, 30));
}

TEST(ICDateTest, InstantToValueAndBack)
{
    // The instant is late on the last day of the year, so a wrong offset would easily change day,
    // month and year together.
    const km::Date t = utc(2020, 12, 31, 21, 30);
    const QTimeZone plus2(7200);
    // 21:30 UTC at a fixed +2 hours is 23:30 on the same day. is_utc stays 0 because the fields
    // hold that zone's wall clock; the GMT zone below sets it to 1.
    auto v = icalTimeWithTimeZone(t, plus2, false);
    EXPECT_EQ(std::tuple(v.year, v.month, v.day, v.hour, v.minute, v.is_utc), std::tuple(2020, 12, 31, 23, 30, 0));
    auto g = icalTimeWithTimeZone(t, ic::gmtZone(), false);
    EXPECT_EQ(std::tuple(g.hour, g.minute, g.is_utc), std::tuple(21, 30, 1));
    // With the date-only flag the day is taken from the zone's wall clock and the hour is cleared:
    // 23:30 on the 31st becomes the plain date 31.
    auto dOnly = icalTimeWithTimeZone(t, plus2, true);
    EXPECT_EQ(std::tuple(dOnly.day, dOnly.hour, dOnly.is_date), std::tuple(31, 0, 1));

    // Paris is at +1 in December, so 21:30 UTC is written as 22:30 with a TZID, and date() must
    // lead back to the very instant the object was built from.
    ICDate paris(t, QTimeZone("Europe/Paris"));
    EXPECT_EQ(lineOf(paris.startTimeProperty().get()), QStringLiteral("DTSTART;TZID=Europe/Paris:20201231T223000"));
    EXPECT_EQ(paris.date(), t);
    ICDate gmt(t, ic::gmtZone());
    // A value in the GMT zone is written with a trailing Z and no TZID parameter.
    EXPECT_EQ(lineOf(gmt.startTimeProperty().get()), QStringLiteral("DTSTART:20201231T213000Z"));
    // CREATED of a zoned value is written in UTC, as RFC 5545 requires.
    EXPECT_EQ(lineOf(paris.dateCreatedProperty().get()), QStringLiteral("CREATED:20201231T213000Z"));
}

TEST(ICDateTest, ComparisonAndDateOnlyChange)
{
    // The May value has a smaller day number than the March one (1 against 15), so a comparison
    // that looked at the day before the month would order them wrongly.
    auto may = ICDate::dateWithString(QStringLiteral("20200501T000000"));
    auto mar = ICDate::dateWithString(QStringLiteral("20200315T000000"));
    auto marDay = ICDate::dateWithString(QStringLiteral("20200315"));
    auto marOne = ICDate::dateWithString(QStringLiteral("20200315T000001"));
    EXPECT_FALSE(may->isLessThan(*mar));
    // A date-only value compares as midnight: it is neither less nor greater than 00:00:00 of the
    // same day, but less than 00:00:01.
    EXPECT_FALSE(marDay->isLessThan(*mar));
    EXPECT_FALSE(marDay->isGreaterThan(*mar));
    EXPECT_TRUE(marDay->isLessThan(*marOne));

    // The object is built as date-only from noon. Clearing the flag afterwards does not bring the
    // noon back: the hour is 0, and the value does not count as UTC although the zone given was
    // GMT.
    ICDate fromInstant(utc(2020, 3, 15, 12), ic::gmtZone(), true);
    fromInstant.setDateOnly(false);
    EXPECT_FALSE(fromInstant.isUTC());
    EXPECT_EQ(fromInstant.dateTime().hour, 0);
    // The other direction behaves differently: a value read with Z keeps its UTC mark when it is
    // turned into a date-only one.
    auto fromText = ICDate::dateWithString(QStringLiteral("20200315T120000Z"));
    fromText->setDateOnly(true);
    EXPECT_TRUE(fromText->isUTC());
}

// The label in a TZID names a standard offset, while the zone found for it must follow the real
// clock. Sampling January and July exposes daylight saving: London goes from 0 to 3600, Minsk and
// Mexico City stay put, and Adelaide, being in the south, has its larger offset in January (37800)
// and its smaller one in July (34200).
TEST(ICDateTest, WindowsZoneTableUsesTrueOffsets)
{
    struct Case {
        const char *tzid;
        int januaryOffset;
        int julyOffset;
    };
    // Offsets in 2023, seconds east of UTC.
    const Case cases[] = {
        {"(UTC-12:00) International Date Line West", -12 * 3600, -12 * 3600},
        {"(UTC-11:00) Coordinated Universal Time-11", -11 * 3600, -11 * 3600},
        {"(UTC-02:00) Coordinated Universal Time-02", -2 * 3600, -2 * 3600},
        {"(UTC+12:00) Coordinated Universal Time+12", 12 * 3600, 12 * 3600},
        {"(UTC) Coordinated Universal Time", 0, 0},
        {"(UTC+00:00) Dublin, Edinburgh, Lisbon, London", 0, 3600},
        {"(UTC-06:00) Guadalajara, Mexico City, Monterrey", -6 * 3600, -6 * 3600},
        {"(UTC+03:00) Minsk", 3 * 3600, 3 * 3600},
        {"(UTC+02:00) Athens, Bucharest", 2 * 3600, 3 * 3600},
        {"(UTC-05:00) Eastern Time (US & Canada)", -5 * 3600, -4 * 3600},
        {"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", 3600, 7200},
        {"(UTC+09:30) Adelaide", 37800, 34200},
    };
    // Both samples lie in mid-month at noon UTC, well away from any change of offset, so the
    // expected numbers do not hinge on the exact hour.
    const int64_t jan = ic::unixFromCivilUTC({2023, 1, 15, 12, 0, 0});
    const int64_t jul = ic::unixFromCivilUTC({2023, 7, 15, 12, 0, 0});
    for (const Case &c : cases) {
        const QTimeZone z = timeZoneByCity(QString::fromLatin1(c.tzid));
        // The test stops here on a name that is not found, because asking an invalid zone for its
        // offset would say nothing about the table.
        ASSERT_TRUE(z.isValid()) << c.tzid;
        EXPECT_EQ(ic::offsetAt(z, jan), c.januaryOffset) << c.tzid;
        EXPECT_EQ(ic::offsetAt(z, jul), c.julyOffset) << c.tzid;
    }
    // An unknown name gives an invalid zone and does not fall back to UTC or the default zone, so
    // a caller has to check isValid().
    EXPECT_FALSE(timeZoneByCity(QStringLiteral("W. Nowhere Standard Time")).isValid());

    // A TZID that is a Windows display name resolves for reading and is written back as read.
    ParsedLine p = parseLine(QStringLiteral("DTSTART;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20200715T090000"));
    // The TZID contains a colon, which is why the line has to quote it. In July New York is at -4,
    // so 09:00 is 13:00 UTC although the label itself says -05:00.
    auto d = ICDate::dateWithDateStartProperty(p.property);
    EXPECT_EQ(d->timeZone().id(), QByteArray("America/New_York"));
    EXPECT_EQ(d->date(), utc(2020, 7, 15, 13));
}

// These functions turn instants into text and back without libical's types. The cases cover both
// the punctuated form (2020-03-15T09:30:00Z) and the compact one (20200315T183000).
TEST(ICDateTest, TextFormsWithoutLibical)
{
    const km::Date t = utc(2020, 3, 15, 9, 30);
    EXPECT_EQ(iCalRepresentationWithAllDay(t, false, QTimeZone(), true), QStringLiteral("2020-03-15T09:30:00Z"));
    // The all-day flag changes the layout as well as the content: the time is dropped and the date
    // is written without hyphens.
    EXPECT_EQ(iCalRepresentationWithAllDay(t, true, QTimeZone(), true), QStringLiteral("20200315"));
    // A trailing Z wins over the zone passed in. The next text has no Z, so there the zone counts:
    // 18:30 in Tokyo, at +9, is 09:30 UTC, the same instant.
    EXPECT_EQ(dateWithICalRepresentation(QStringLiteral("2020-03-15T09:30:00Z"), QTimeZone("Asia/Tokyo")), t);
    EXPECT_EQ(dateWithICalRepresentation(QStringLiteral("20200315T183000"), QTimeZone("Asia/Tokyo")), t);
    // With an invalid zone a bare date is read as midnight UTC.
    EXPECT_EQ(dateWithICalRepresentation(QStringLiteral("2020-03-15"), QTimeZone()), utc(2020, 3, 15));
    LogCapture log;
    // Text that is not a date gives an empty optional and a log line, so callers must test the
    // result before using it.
    EXPECT_FALSE(dateWithICalRepresentation(QStringLiteral("yesterday"), QTimeZone()).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("dateWithICalRepresentation is nil")));
}

// libical packs a BYDAY entry into one number: eight times the position plus the weekday, with
// Sunday as 1, and the whole negated for a position counted from the end. So 2TU is 2*8+3 = 19 and
// -2FR is -(2*8+6) = -22. The test checks the packing, libical's own unpacking, the text, and the
// way back from text.
TEST(ICRecurrenceRuleTest, BydayEncodingTable)
{
    // The weekday counts from 1 for Sunday to 7 for Saturday. Position 0 means every such weekday,
    // and a negative one counts from the end of the period.
    struct Case {
        int weekday;
        int position;
        int encoded;
        const char *text;
    };
    const Case cases[] = {
        {2, 0, 2, "MO"}, {3, 2, 19, "2TU"}, {1, -1, -9, "-1SU"}, {7, 1, 15, "1SA"}, {6, -2, -22, "-2FR"},
        {4, 5, 44, "5WE"}, {5, 53, 429, "53TH"}, {1, -53, -425, "-53SU"},
    };
    for (const Case &c : cases) {
        ICRecurrenceRule r(ICAL_YEARLY_RECURRENCE);
        // The two lists run in parallel: the entry at an index in nthOccurrences belongs to the
        // weekday at the same index in repeatsOnWeekDays. They have to be changed together.
        r.repeatsOnWeekDays() = {c.weekday};
        r.nthOccurrences() = {c.position};
        EXPECT_EQ(r.repeatsOnNthWeekDays(), QList<int>{c.encoded}) << c.text;
        // libical's own functions take the number apart here, so the encoding is checked against
        // the library and not just against this table.
        EXPECT_EQ(icalrecurrencetype_day_day_of_week(short(c.encoded)), c.weekday);
        EXPECT_EQ(icalrecurrencetype_day_position(short(c.encoded)), c.position);
        EXPECT_EQ(r.iCalString().trimmed(), QStringLiteral("RRULE:FREQ=YEARLY;BYDAY=%1").arg(QLatin1String(c.text)));
        // Read back from text.
        ParsedLine p = parseLine(QStringLiteral("RRULE:FREQ=YEARLY;BYDAY=%1").arg(QLatin1String(c.text)));
        auto back = ICRecurrenceRule::ruleWithProperty(p.property);
        EXPECT_EQ(back->repeatsOnWeekDays(), QList<int>{c.weekday});
        EXPECT_EQ(back->nthOccurrences(), QList<int>{c.position});
    }
    // A weekday without a position entry has position 0; copies keep the positions.
    ICRecurrenceRule r(ICAL_WEEKLY_RECURRENCE);
    // The second weekday has no partner in the shorter position list. It is read as position 0, so
    // the encoded list equals the plain weekdays 2 and 3.
    r.repeatsOnWeekDays() = {2, 3};
    r.nthOccurrences() = {0};
    EXPECT_EQ(r.repeatsOnNthWeekDays(), (QList<int>{2, 3}));
    // Now Tuesday has position 2 and becomes 2*8+3 = 19, while Monday stays 2. The copy must carry
    // both lists, or the 19 would fall back to 3.
    r.nthOccurrences() = {0, 2};
    EXPECT_EQ(r.copy()->repeatsOnNthWeekDays(), (QList<int>{2, 19}));
}

// Two separate promises are tested per rule: whether the program's own rule can hold it, and that
// it is written back whole either way. A rule that is not expressible must still survive a read, a
// write and an archive round trip.
TEST(ICRecurrenceRuleTest, EveryPartIsWrittenBackAndExpressibilityIsTold)
{
    struct Case {
        const char *rule;
        bool expressible;
    };
    // The split is finer than the parts used. Monthly BYDAY=-1FR names one day and is expressible,
    // but monthly BYDAY=MO means every Monday of the month and is not. BYSETPOS can turn a plain
    // weekday into one position: BYDAY=FR with BYSETPOS=2 is the second Friday and is expressible
    // again.
    const Case cases[] = {
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;WKST=SU", true},
        {"FREQ=MONTHLY;COUNT=5;BYDAY=-1FR", true},
        {"FREQ=YEARLY;UNTIL=20301231T000000Z;BYMONTH=3,9;BYMONTHDAY=15", true},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", true},
        {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=2", true},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1", true},
        {"FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU", true},
        {"FREQ=MONTHLY;BYMONTHDAY=1,31", true},
        // Limits the program's rule would drop, widening or moving the series.
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", false},
        {"FREQ=DAILY;BYMONTH=1", false},
        {"FREQ=DAILY;BYMONTHDAY=1", false},
        {"FREQ=WEEKLY;BYMONTH=6,7,8;BYDAY=SA", false},
        {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", false},
        {"FREQ=MONTHLY;BYDAY=MO", false},
        {"FREQ=MONTHLY;BYDAY=MO,WE", false},
        {"FREQ=MONTHLY;BYMONTH=1,7;BYMONTHDAY=1", false},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", false},
        {"FREQ=MONTHLY;BYMONTHDAY=1,15;BYSETPOS=1", false},
        {"FREQ=MONTHLY;BYDAY=2MO;BYSETPOS=1", false},
        {"FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1", false},
        {"FREQ=YEARLY;BYDAY=SU", false},
        {"FREQ=YEARLY;BYDAY=20MO", false},
        {"FREQ=YEARLY;BYMONTH=1;BYDAY=MO", false},
        {"FREQ=YEARLY;BYMONTH=3,9;BYDAY=MO,TU;BYSETPOS=1", false},
        {"FREQ=YEARLY;BYMONTHDAY=15", false},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=1,15", false},
        {"FREQ=YEARLY;BYMONTH=1;BYSETPOS=1", false},
        {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", false},
        {"FREQ=YEARLY;BYYEARDAY=1,100,-1", false},
        {"FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30", false},
        {"FREQ=HOURLY;INTERVAL=3", false},
        {"FREQ=WEEKLY;BYDAY=2MO", false},
        {"RSCALE=GREGORIAN;FREQ=YEARLY;SKIP=FORWARD", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        LogCapture quiet;
        ParsedLine p = parseLine(QStringLiteral("RRULE:%1").arg(QLatin1String(c.rule)));
        // A row that libical could not parse cleanly stops the test here, so a typing error in the
        // table is not mistaken for a rule that was read and judged.
        ASSERT_EQ(p.errors, 0);
        auto rule = ICRecurrenceRule::ruleWithProperty(p.property);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->isExpressibleAsProgramRule(), c.expressible);
        // The same text libical writes for the line it read.
        EXPECT_EQ(lineOf(rule->newIcalproperty().get()), lineOf(p.property));
        // The archive must hold every part of the rule, including those the program's rule has no
        // place for; comparing the written lines shows any part that got lost.
        auto back = ic::unarchivedObjectOfClass<ICRecurrenceRule>(ic::archivedData(*rule));
        ASSERT_TRUE(back);
        EXPECT_EQ(lineOf(back->newIcalproperty().get()), lineOf(p.property));
    }
}

TEST(ICRecurrenceRuleTest, BuiltStructIteratesLikeLibicalsOwn)
{
    // A rule built field by field must expand like the same text parsed by libical (a zeroed
    // structure made libical's iterator repeat one instance).
    ICRecurrenceRule r(ICAL_WEEKLY_RECURRENCE);
    // The setters mirror the text parsed below: a count of 4, and weekdays 2 and 4 for MO and WE.
    r.setCount(4);
    r.repeatsOnWeekDays() = {2, 4};
    const icalrecurrencetype built = r.toIcalRecurrenceType();
    const icalrecurrencetype parsed = icalrecurrencetype_from_string("FREQ=WEEKLY;COUNT=4;BYDAY=MO,WE");
    // The loop stops after 10 instances so that a rule without an end cannot run on. Ten is more
    // than the count of 4, so a lost COUNT would still show as extra entries.
    auto expand = [](const icalrecurrencetype &rule) {
        QStringList out;
        icalrecur_iterator *it = icalrecur_iterator_new(rule, icaltime_from_string("20200106T090000"));
        for (int i = 0; it && i < 10; ++i) {
            struct icaltimetype t = icalrecur_iterator_next(it);
            // libical signals the end of a series with a null time, not with an error.
            if (icaltime_is_null_time(t))
                break;
            // The text returned by icaltime_as_ical_string belongs to libical's own temporary
            // buffers, so it is copied into a QString at once.
            out << QString::fromLatin1(icaltime_as_ical_string(t));
        }
        icalrecur_iterator_free(it);
        return out;
    };
    EXPECT_EQ(expand(built), expand(parsed));
    // 6 January 2020 is a Monday, so four instances on Mondays and Wednesdays are the 6th, 8th,
    // 13th and 15th. The literal list also catches the case where both expansions are wrong in the
    // same way.
    EXPECT_EQ(expand(built), (QStringList{"20200106T090000", "20200108T090000", "20200113T090000", "20200115T090000"}));
    // ICAL_SKIP_OMIT is not the zero value of its enum, so a structure that was merely zeroed
    // fails here.
    EXPECT_EQ(built.skip, ICAL_SKIP_OMIT);

    // UNTIL wins over COUNT; a rule read with UNTIL has no count.
    ICRecurrenceRule both(ICAL_DAILY_RECURRENCE);
    // RFC 5545 does not allow COUNT and UNTIL in one rule. Both are set on purpose, and the
    // written line may carry just one of them.
    both.setRepeatCount(5);
    both.setRepeatUntilDate(ICDate::dateWithString(QStringLiteral("20200110T000000Z")));
    EXPECT_EQ(both.iCalString().trimmed(), QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20200110T000000Z"));
    ParsedLine p = parseLine(QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20200110T000000Z"));
    EXPECT_EQ(ICRecurrenceRule::ruleWithProperty(p.property)->repeatCount(), 0u);
}

// A monthly rule limited by BYMONTH is rewritten as a yearly one where the two mean the same. The
// text of the new form is compared first; then both rules are expanded over twelve years and must
// agree instance by instance.
TEST(ICRecurrenceRuleTest, ProgramFormKeepsTheOccurrences)
{
    // Each rule and its program form expand alike from a start in the month given.
    struct Case {
        const char *rule;
        const char *start;
        const char *form; // the program form's text
    };
    // The start month decides which months are hit. From May, a step of 24 reaches May every
    // second year and never November, so 11 is dropped and the yearly interval becomes 2. A step
    // of 3 reaches 5, 8, 11 and 2; a step of 2 reaches the odd months. BYMONTHDAY=-1 turns into
    // all seven weekdays with BYSETPOS=-1, which picks the last day of the month. A step of 5 does
    // not divide the year, and a step of 12 from May never meets June, so those rules stay as they
    // are.
    const Case cases[] = {
        {"FREQ=MONTHLY;INTERVAL=12;BYMONTH=5", "20260520T090000", "RRULE:FREQ=YEARLY;BYMONTH=5"},
        {"FREQ=MONTHLY;INTERVAL=24;BYMONTH=5,11;BYDAY=3WE", "20260520T090000",
         "RRULE:FREQ=YEARLY;INTERVAL=2;BYDAY=3WE;BYMONTH=5"},
        {"FREQ=MONTHLY;INTERVAL=3;BYMONTH=2,5,8,11;BYMONTHDAY=20", "20260520T090000",
         "RRULE:FREQ=YEARLY;BYMONTHDAY=20;BYMONTH=2,5,8,11"},
        {"FREQ=MONTHLY;INTERVAL=2;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12", "20260520T090000",
         "RRULE:FREQ=YEARLY;BYMONTH=1,3,5,7,9,11"},
        {"FREQ=MONTHLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20260529T090000",
         "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=30", "20260531T090000",
         "RRULE:FREQ=MONTHLY;COUNT=30;BYDAY=SU,MO,TU,WE,TH,FR,SA;BYSETPOS=-1"},
        // Unchanged: months a monthly interval does not step through alike each year, other kinds.
        {"FREQ=MONTHLY;INTERVAL=5;BYMONTH=5", "20260520T090000", "RRULE:FREQ=MONTHLY;INTERVAL=5;BYMONTH=5"},
        {"FREQ=MONTHLY;INTERVAL=12;BYMONTH=6", "20260520T090000", "RRULE:FREQ=MONTHLY;INTERVAL=12;BYMONTH=6"},
        {"FREQ=YEARLY;BYMONTHDAY=24;BYMONTH=5", "20260520T090000", "RRULE:FREQ=YEARLY;BYMONTHDAY=24;BYMONTH=5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        ParsedLine p = parseLine(QStringLiteral("RRULE:%1").arg(QLatin1String(c.rule)));
        auto rule = ICRecurrenceRule::ruleWithProperty(p.property);
        ASSERT_TRUE(rule);
        const icaltimetype start = icaltime_from_string(c.start);
        // The month is passed in because a rule does not know its start, and the same interval
        // reaches different months from another start.
        const auto form = rule->programFormFromStartMonth(start.month);
        EXPECT_EQ(form->iCalString().trimmed(), QLatin1String(c.form));
        icaltimetype until = start;
        // Twelve years give even the two-yearly rule several instances, while a monthly rule stays
        // far below the cap of 5000, so the bound and not the cap ends the open rules.
        until.year += 12;
        bool ended = false;
        const QList<icaltimetype> mine = form->occurrencesFrom(start, until, 5000, &ended);
        const QList<icaltimetype> theirs = rule->occurrencesFrom(start, until, 5000);
        // The sizes must match before the loop, which uses one index for both lists.
        ASSERT_EQ(mine.size(), theirs.size());
        for (qsizetype i = 0; i < mine.size(); ++i)
            EXPECT_EQ(icaltime_compare(mine[i], theirs[i]), 0) << i;
        // A rule with COUNT=30 runs out long before twelve years have passed and reports its end;
        // an open rule is cut by the bound and reports false.
        EXPECT_EQ(ended, rule->repeatCount() != 0 || theirs.isEmpty()); // none at all: the iterator ends
    }
    // The bound and the cap end the expansion; a rule that ends says so.
    ParsedLine p = parseLine(QStringLiteral("RRULE:FREQ=DAILY;COUNT=3"));
    // Three instances fit below the cap of 10 and inside the year, so the rule ends by itself and
    // the flag is true.
    auto counted = ICRecurrenceRule::ruleWithProperty(p.property);
    const icaltimetype start = icaltime_from_string("20260101T090000");
    icaltimetype until = start;
    until.year += 1;
    bool ended = false;
    EXPECT_EQ(counted->occurrencesFrom(start, until, 10, &ended).size(), 3);
    EXPECT_TRUE(ended);
    // A count of 0 means no count, which makes the daily rule endless. The cap then stops it after
    // 10, and the flag must turn false although it was left true by the call before.
    counted->setRepeatCount(0);
    EXPECT_EQ(counted->occurrencesFrom(start, until, 10, &ended).size(), 10);
    EXPECT_FALSE(ended);
    // The bound moves back to 5 January 2026 at 09:00. An instance exactly on the bound is kept,
    // so the 1st to the 5th give five, and being cut by the bound does not count as the end of the
    // rule.
    until.day = 5;
    until.year -= 1;
    EXPECT_EQ(counted->occurrencesFrom(start, until, 10, &ended).size(), 5);
    EXPECT_FALSE(ended);
}

TEST(ICRecurrenceRuleTest, PlainStepRulesExpandAsLibicalDoes)
{
    // Daily and weekly rules without other parts are stepped on the wall clock, not through
    // libical's iterator: each gives libical's instances, end and cap, from starts on month and year
    // ends, a leap day, a date alone, and from a zone's change of offset (libical moves a time the
    // clock skips, and keeps it moved after).
    const char *rules[] = {
        "FREQ=DAILY",           "FREQ=DAILY;INTERVAL=3;COUNT=40", "FREQ=WEEKLY;COUNT=20",
        "FREQ=WEEKLY;INTERVAL=2", "FREQ=WEEKLY;COUNT=30;BYDAY=SU", "FREQ=WEEKLY;COUNT=5;BYDAY=MO,WE",
        "FREQ=WEEKLY;COUNT=6;BYDAY=TU", "FREQ=DAILY;COUNT=8;BYHOUR=9,10",
        "FREQ=WEEKLY;UNTIL=20260901T000000Z",
    };
    // The zone object belongs to libical and is not freed here. The same pointer goes into the
    // start values and is compared again on the results.
    icaltimezone *paris = icaltimezone_get_builtin_timezone("Europe/Paris");
    ASSERT_TRUE(paris);
    // icaltime_from_string gives a value without a named zone, so the zone is attached by hand to
    // obtain a start in Paris.
    auto zoned = [paris](const char *text) {
        icaltimetype t = icaltime_from_string(text);
        t.zone = paris;
        return t;
    };
    // 22 March 2026 at 02:30 in Paris is a week before the clock skips that time, so weekly and
    // daily steps run into the gap. 25 October at 02:30 lies in the repeated hour. Some starts
    // fall after the UNTIL of 1 September 2026, which covers a series that is over before it
    // begins.
    const icaltimetype starts[] = {
        icaltime_from_string("20260131T090000"), icaltime_from_string("20261231T233000Z"),
        icaltime_from_string("20280229T120000"), icaltime_from_string("20260329"),
        zoned("20260322T023000"),                zoned("20261025T023000"),
        icaltime_from_string("20260105T080000"),
    };
    // The reference expansion, made with libical's iterator under the same bound and cap. The flag
    // starts as true, so a rule for which no iterator can be made counts as an ended, empty
    // series.
    auto libicals = [](const char *rule, const icaltimetype &start, const icaltimetype &until, int cap, bool *ended) {
        QList<icaltimetype> out;
        *ended = true;
        icalrecur_iterator *it = icalrecur_iterator_new(icalrecurrencetype_from_string(rule), start);
        if (!it)
            return out;
        for (icaltimetype t = icalrecur_iterator_next(it);; t = icalrecur_iterator_next(it)) {
            // The end of the series is tested before the bound and the cap. A rule with exactly as
            // many instances as the cap allows therefore still counts as ended, since the next
            // call gives the null time first.
            if (icaltime_is_null_time(t))
                break;
            if (icaltime_compare(t, until) > 0 || out.size() >= cap) {
                *ended = false;
                break;
            }
            out.append(t);
        }
        icalrecur_iterator_free(it);
        return out;
    };
    // The two pairs reach the two ways of being cut off: over two years a daily rule gives about
    // 730 instances and meets the bound, over ten years it meets the cap of 25.
    for (const char *text : rules)
        for (const icaltimetype &start : starts)
            for (const auto &[years, cap] : {std::pair{2, 20000}, std::pair{10, 25}}) {
                SCOPED_TRACE(QStringLiteral("%1 from %2, %3 years, at most %4")
                                 .arg(QLatin1String(text), QLatin1String(icaltime_as_ical_string(start)))
                                 .arg(years)
                                 .arg(cap)
                                 .toStdString());
                ParsedLine p = parseLine(QStringLiteral("RRULE:%1").arg(QLatin1String(text)));
                auto rule = ICRecurrenceRule::ruleWithProperty(p.property);
                ASSERT_TRUE(rule);
                icaltimetype until = start;
                // Changing the year field does not normalise the value: from 29 February 2028 the
                // bound becomes 29 February 2030, a day that does not exist. Both expansions
                // receive the same bound, so they can still be compared.
                until.year += years;
                bool mineEnded = false, theirsEnded = false;
                const QList<icaltimetype> mine = rule->occurrencesFrom(start, until, cap, &mineEnded);
                const QList<icaltimetype> theirs = libicals(text, start, until, cap, &theirsEnded);
                // The loop below indexes both lists, so a difference in length has to end the test
                // first.
                ASSERT_EQ(mine.size(), theirs.size());
                for (qsizetype i = 0; i < mine.size(); ++i) {
                    EXPECT_EQ(QLatin1String(icaltime_as_ical_string(mine[i])),
                              QLatin1String(icaltime_as_ical_string(theirs[i])))
                        << i;
                    // The text compared above carries no TZID, so a result that lost its zone
                    // would look the same there; the zone pointer is compared separately.
                    EXPECT_EQ(mine[i].zone, theirs[i].zone) << i;
                    EXPECT_EQ(mine[i].is_date, theirs[i].is_date) << i;
                }
                EXPECT_EQ(mineEnded, theirsEnded);
            }
}

// The rule's list can grow freely, while libical's by_month is an array of fixed size. Entries
// beyond it are dropped with a log line instead of being written past the end.
TEST(ICRecurrenceRuleTest, OverlongListsAreCutAtTheArraySize)
{
    ICRecurrenceRule r(ICAL_YEARLY_RECURRENCE);
    // The months run from 1 to 12 and then start over, which keeps all 20 entries valid months.
    // The last slot of the array receives the 14th entry, (14 - 1) % 12 + 1 = 2.
    for (int m = 1; m <= 20; ++m)
        r.repeatsOnMonths().append((m - 1) % 12 + 1);
    LogCapture log;
    const icalrecurrencetype t = r.toIcalRecurrenceType();
    EXPECT_EQ(t.by_month[ICAL_BY_MONTH_SIZE - 1], 2); // filled to the end, no write past it
    EXPECT_TRUE(log.contains(QStringLiteral("BYMONTH holds 20 entries")));
}

TEST(ICDurationTest, NormalisationAndText)
{
    // 1209600 seconds are exactly 14 days and become 2 weeks. 691200 seconds are 8 days, not whole
    // weeks, so they stay 8 days with 0 weeks and are not split into a week and a day.
    EXPECT_EQ(ICDurationValue::durationFromInt(1209600)->weeks(), 2u);
    auto eight = ICDurationValue::durationFromInt(691200);
    EXPECT_EQ(std::tuple(eight->weeks(), eight->days()), std::tuple(0u, 8u));
    // The sign is kept apart from the amounts: -900 is a negative flag with 15 minutes, which
    // gives the leading minus in the text.
    auto neg = ICDurationValue::durationFromInt(-900);
    EXPECT_TRUE(neg->isNegative());
    EXPECT_EQ(neg->iCalString(), QStringLiteral("-PT15M"));
    EXPECT_EQ(ICDurationValue().iCalString(), QStringLiteral("PT0S"));

    ICDurationValue null;
    // Setting 90 minutes on a null duration carries over into hours, so reading the minutes back
    // gives 30 and not the 90 that were set.
    null.setMinutes(90);
    EXPECT_EQ(std::tuple(null.hours(), null.minutes()), std::tuple(1u, 30u));
    auto hour = ICDurationValue::durationFromInt(3600);
    // The setter replaces the minutes part and leaves the hour alone: 3600 + 90 * 60 = 9000
    // seconds.
    hour->setMinutes(90);
    EXPECT_EQ(hour->totalSeconds(), 9000);
    ICDurationValue stillNull;
    // A zero duration has no sign, so the flag set on it is not kept.
    stillNull.setIsNegative(true);
    EXPECT_FALSE(stillNull.isNegative());

    auto start = ICDate::dateWithString(QStringLiteral("20200101T090000"));
    auto end = ICDate::dateWithString(QStringLiteral("20200101T100000"));
    EXPECT_EQ(ICDurationValue::durationBetweenStartTimeAndEndTime(start.get(), end.get())->totalSeconds(), -3600);

    // ICDuration keeps the parts as given, so 90 seconds stay PT90S, unlike the carrying done by
    // ICDurationValue.
    EXPECT_EQ(ICDuration::durationWithSeconds(90)->iCalString().trimmed(), QStringLiteral("DURATION:PT90S"));
    EXPECT_EQ(ICDuration::durationWithWeeksDaysHoursMinutesSeconds(0, 1, 0, 0, 0)->iso8601String(), QStringLiteral("P1DT"));
    // Here the amount passes through ICDurationValue first, so 5400 seconds arrive already split
    // into 1 hour and 30 minutes.
    EXPECT_EQ(ICDuration::durationWithDurationValue(ICDurationValue::durationFromInt(-5400))->iso8601String(), QStringLiteral("-PT1H30M"));
    EXPECT_EQ(ICDuration::durationWithDurationValue(std::make_shared<ICDurationValue>())->iso8601String(), QStringLiteral("PT"));

    // A period has either an end or a duration. Setting one clears the other, so the setter called
    // last decides; the order of these calls is what is being tested.
    ICPeriodOfTime period;
    period.setEndTime(end.get());
    period.setDuration(hour.get());
    EXPECT_TRUE(icaltime_is_null_time(period.toIcalperiodtype().end));
    period.setEndTime(end.get());
    EXPECT_TRUE(icaldurationtype_is_null_duration(period.toIcalperiodtype().duration));
}

// RFC 5545 spells the status IN-PROCESS, with a hyphen. Both spellings are read, but the
// hyphenated one is written. A status that is not known for an attendee is logged and read as
// NEEDS-ACTION.
TEST(ICAttendeeTest, ParticipationStatusKeepsRfcSpelling)
{
    struct Case {
        const char *line;
        int partstat;
        // A null needle means that the row checks nothing about the log.
        const char *logNeedle;
    };
    const Case cases[] = {
        {"ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@example.com", ICAL_PARTSTAT_ACCEPTED, nullptr},
        {"ATTENDEE;PARTSTAT=IN-PROCESS:mailto:a@example.com", ICAL_PARTSTAT_INPROCESS, nullptr},
        {"ATTENDEE;PARTSTAT=INPROCESS:mailto:a@example.com", ICAL_PARTSTAT_INPROCESS, nullptr},
        {"ATTENDEE;PARTSTAT=FAILED:mailto:a@example.com", ICAL_PARTSTAT_NEEDSACTION, "ICAttendee - unknown x-parameter found:"},
        {"ATTENDEE;PARTSTAT=X-WAITING:mailto:a@example.com", ICAL_PARTSTAT_NEEDSACTION, "(participation status)"},
    };
    for (const Case &c : cases) {
        // The capture is made anew for each row and before parsing, so a message from an earlier
        // row cannot satisfy this one.
        LogCapture log;
        ParsedLine p = parseLine(QString::fromLatin1(c.line));
        auto a = ICAttendee::attendeeWithProperty(p.property);
        EXPECT_EQ(a->participationStatus(), c.partstat) << c.line;
        if (c.logNeedle) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logNeedle))) << c.line;
        }
    }
    // An attendee built by hand shows which defaults reach the line: CUTYPE and RSVP appear
    // without being set here. An empty common name and a role of 0 leave no parameter, while an
    // empty but non-null language is written as LANGUAGE="".
    ICAttendee w(QStringLiteral("worker@example.com"));
    w.setParticipationStatus(ICAL_PARTSTAT_INPROCESS);
    w.setCommonName(QString(""));
    w.setLanguage(QString(""));
    w.setParticipationRole(0);
    EXPECT_EQ(lineOf(w.newIcalproperty().get()),
              QStringLiteral("ATTENDEE;CUTYPE=INDIVIDUAL;PARTSTAT=IN-PROCESS;RSVP=FALSE;LANGUAGE=\"\":MAILTO:worker@example.com"));
    LogCapture log;
    ParsedLine dir = parseLine(QStringLiteral("ATTENDEE;DIR=\"not a url\";SCHEDULE-STATUS=2.0:mailto:a@example.com"));
    // A DIR that is not a URL does not stop the attendee from being read; the reference is left
    // invalid and the problem is logged.
    auto bad = ICAttendee::attendeeWithProperty(dir.property);
    EXPECT_FALSE(bad->directoryEntryReference().isValid());
    EXPECT_TRUE(log.contains(QStringLiteral("malformed URL")));
}

TEST(PropertyClassesTest, ParametersAndEnumeratedValues)
{
    // This capture spans the whole test, as the request status further down is checked through its
    // log message.
    LogCapture log;
    ParsedLine c = parseLine(QStringLiteral("CONTACT;ALTREP=\"http://example.com/x.vcf\";LANGUAGE=en;X-A=1;FMTTYPE=text/plain:Jim"));
    auto contact = ICContact::contactWithProperty(c.property);
    // A parameter the model does not own is written back.
    EXPECT_EQ(lineOf(contact->newIcalproperty().get()),
              QStringLiteral("CONTACT;ALTREP=\"http://example.com/x.vcf\";LANGUAGE=en;X-A=1;FMTTYPE=text/plain:Jim"));

    ParsedLine s = parseLine(QStringLiteral("STATUS;X-A=1;X-B=2:CONFIRMED"));
    auto status = ICStatus::statusWithProperty(s.property);
    EXPECT_EQ(status->statusValue(), ICAL_STATUS_CONFIRMED);
    // With two X parameters on the line, ICStatus holds on to the first one. ICTimeTransparency,
    // just below, ends up with the last one, so the two classes must not be assumed to behave
    // alike.
    EXPECT_EQ(status->xParameter()->name(), QStringLiteral("X-A"));
    ParsedLine t = parseLine(QStringLiteral("TRANSP;X-A=1;X-B=2:TRANSPARENT"));
    EXPECT_EQ(ICTimeTransparency::transparencyWithProperty(t.property)->xParameter()->name(), QStringLiteral("X-B"));
    // The none value writes no empty TRANSP line.
    EXPECT_FALSE(ICTimeTransparency(ICAL_TRANSP_NONE).newIcalproperty());

    // The temporary PropertyPtr lives until the end of this statement, long enough for the call to
    // read the raw pointer. Spaces around a name are trimmed, but the empty entry between two
    // commas is kept, so the list has four entries.
    auto cats = ICCategories::categoriesWithProperty(ic::PropertyPtr(icalproperty_new_categories("work , home,,x")).get());
    EXPECT_EQ(cats->categories(), (QStringList{"work", "home", "", "x"}));
    EXPECT_EQ(lineOf(cats->newIcalproperty().get()), QStringLiteral("CATEGORIES:work,home,,x"));

    ICRequestStatus fresh;
    // A request status that was never filled has -1 as its major code. That belongs to no
    // category, so the result is a null string plus a log message.
    EXPECT_TRUE(fresh.statusCategory().isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("unknown major status code: -1")));

    const QString a = ICUID::newUUIDString(), b = ICUID::newUUIDString();
    EXPECT_NE(a, b);
    // 32 hexadecimal digits and 4 hyphens make 36 characters, so the braces that QUuid puts around
    // its default text must not be there.
    EXPECT_EQ(a.size(), 36);
    EXPECT_EQ(a, a.toUpper());
    const QUuid parsed(a);
    // The text must also parse as a random (version 4) UUID with the RFC variant, which a string
    // of the right length alone would not guarantee.
    EXPECT_EQ(parsed.version(), QUuid::Random);
    EXPECT_EQ(parsed.variant(), QUuid::DCE);

    ParsedLine x = parseLine(QStringLiteral("X-FOO;LANGUAGE=de;X-BAR=1:x"));
    EXPECT_EQ(lineOf(ICXProperty::xPropertyWithProperty(x.property)->newIcalproperty().get()), QStringLiteral("X-FOO;LANGUAGE=de;X-BAR=1:x"));
    ParsedLine xt = parseLine(QStringLiteral("X-FOO;VALUE=TEXT:x"));
    // An X- line with an explicit VALUE=TEXT yields no object, so callers have to check the
    // pointer before using it.
    EXPECT_FALSE(ICXProperty::xPropertyWithProperty(xt.property));
    // With the all-day flag the time of noon is dropped, and VALUE=DATE is added to the line to
    // mark the shorter value.
    auto dateOnly = ICXProperty::xPropertyWithNameDateValue(QStringLiteral("X-DAY"), utc(2020, 3, 15, 12), ic::gmtZone(), true);
    EXPECT_EQ(lineOf(dateOnly->newIcalproperty().get()), QStringLiteral("X-DAY;VALUE=DATE:20200315"));
    // The text is read as latitude and longitude separated by a semicolon. A single number, as in
    // the last check, is not a position and gives a null result.
    auto geo = ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-G"), QStringLiteral("37.331;-122.030"))->valueAsGeo();
    ASSERT_TRUE(geo);
    EXPECT_FLOAT_EQ(geo->lonDegrees(), -122.03f);
    EXPECT_FALSE(ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-G"), QStringLiteral("37.331"))->valueAsGeo());
}

TEST(PropertyClassesTest, LooseRecurrenceLines)
{
    // Three strings give three properties, but not one for one: the RRULE gives one, the EXDATE
    // with two dates gives two, and the SUMMARY is left out since it is no recurrence line.
    auto list = propertiesWithStrings(
        {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"), QStringLiteral("EXDATE:20200106T090000Z,20200113T090000Z"), QStringLiteral("SUMMARY:x")});
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<ICRecurrenceRule>(list->at(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICExceptionDate>(list->at(1)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICExceptionDate>(list->at(2)));
    // One unreadable line makes the whole result empty; the valid RRULE beside it is not returned
    // on its own.
    EXPECT_FALSE(propertiesWithStrings({QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"), QStringLiteral("DTSTART:garbage")}).has_value());
}

// A VTIMEZONE is built from a platform zone and a date. For a zone with daylight saving that means
// an opening observance for the time before the first listed change, followed by the repeating
// rules; a zone without changes gets a single observance.
TEST(ICTimeZoneTest, BuiltFromPlatformZone)
{
    auto berlin = ICTimeZone::timezoneWithTimezone(QTimeZone("Europe/Berlin"), utc(2020, 6, 15));
    ASSERT_FALSE(berlin->daylightSavingsTimeComponents().isEmpty());
    const auto &first = berlin->daylightSavingsTimeComponents().first();
    EXPECT_EQ(first->dateStart()->dateTime().year, 2019);
    // The offsets before and after are equal, so this first entry changes nothing on the clock. It
    // states which offset holds until the rules take over, and it accounts for one of the two
    // daylight entries counted below.
    EXPECT_EQ(first->timeZoneOffsetFrom()->utcOffset(), 7200);
    EXPECT_EQ(first->timeZoneOffsetTo()->utcOffset(), 7200);
    // The present rule, ongoing: the last Sunday of October and of March.
    ASSERT_EQ(berlin->standardTimeComponents().size(), 1);
    ASSERT_EQ(berlin->daylightSavingsTimeComponents().size(), 2);
    const auto &std1 = berlin->standardTimeComponents().first();
    // An onset is given in the wall time that holds before the change. Berlin leaves summer time
    // at 03:00 and goes to +1, hence hour 3 with 3600.
    EXPECT_EQ(std::tuple(std1->dateStart()->dateTime().hour, std1->timeZoneOffsetTo()->utcOffset()), std::tuple(3, 3600));
    ASSERT_TRUE(std1->recurrenceRule());
    EXPECT_EQ(std1->recurrenceRule()->iCalString().trimmed(), QStringLiteral("RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10"));
    // Index 0 is the opening entry without a change, so the repeating March rule is found at index
    // 1; the size check above makes that index valid.
    ASSERT_TRUE(berlin->daylightSavingsTimeComponents()[1]->recurrenceRule());
    EXPECT_EQ(berlin->daylightSavingsTimeComponents()[1]->recurrenceRule()->iCalString().trimmed(),
              QStringLiteral("RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3"));

    auto tokyo = ICTimeZone::timezoneWithTimezone(QTimeZone("Asia/Tokyo"), utc(2020, 6, 15));
    ASSERT_EQ(tokyo->standardTimeComponents().size(), 1);
    EXPECT_TRUE(tokyo->daylightSavingsTimeComponents().isEmpty());
    EXPECT_EQ(tokyo->standardTimeComponents().first()->timeZoneOffsetTo()->utcOffset(), 9 * 3600);

    // What we write is a VTIMEZONE that libical reads and whose offsets it agrees with.
    const QByteArray text = berlin->iCalStringAsChar();
    // The pointer type owns the parsed component and releases it at the end of the test.
    ic::ComponentPtr c(icalcomponent_new_from_string(text.constData()));
    ASSERT_TRUE(c);
    // libical records unreadable lines inside the component instead of refusing the whole text, so
    // a non-null component is not proof enough and the errors are counted as well.
    EXPECT_EQ(ic::countParseErrors(c.get()), 0);
    EXPECT_FALSE(text.contains("Z\r\n")) << "observance onsets are local times";
}

// The TZID matches no platform zone, so the offsets can come from nowhere but the two observances
// in the text.
TEST(ICTimeZoneTest, PrivateTzidOffsetsFromRules)
{
    const QString vtz = QStringLiteral(
        "BEGIN:VTIMEZONE\r\nTZID:My Eastern\r\nX-NOTE:kept\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
        "END:VTIMEZONE\r\n");
    LogCapture log;
    auto tz = ICTimeZone::timezoneWithString(vtz);
    ASSERT_TRUE(tz);
    // An unknown X property is reported but not dropped: it is counted right below and must appear
    // again in the output.
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown timezone x-property: X-NOTE=kept")));
    EXPECT_EQ(tz->xProperties().size(), 1);
    ICTimeZoneList list{tz};
    ParsedLine summer = parseLine(QStringLiteral("DTSTART;TZID=My Eastern:20200715T090000"));
    auto d = ICDate::dateWithDateStartProperty(summer.property);
    // The date is read first and gets its zone from the list in a second step. The instant is
    // asked for after that, because it depends on the offsets the list provides.
    ICTimeZone::setTimeZoneWithList(*d, &list);
    // In July the latest onset is that of the second Sunday in March, so -0400 applies and 09:00
    // is 13:00 UTC. In January the latest is that of the first Sunday in November, which gives
    // -0500.
    EXPECT_EQ(ic::offsetAt(d->timeZone(), ic::unixSeconds(d->date())), -4 * 3600);
    EXPECT_EQ(d->date(), utc(2020, 7, 15, 13));
    // The line keeps the private TZID and the wall time as read; attaching the zone must not
    // replace the name with that of a platform zone.
    EXPECT_EQ(lineOf(d->startTimeProperty().get()), QStringLiteral("DTSTART;TZID=My Eastern:20200715T090000"));
    ParsedLine winter = parseLine(QStringLiteral("DTSTART;TZID=My Eastern:20200115T090000"));
    auto w = ICDate::dateWithDateStartProperty(winter.property);
    ICTimeZone::setTimeZoneWithList(*w, &list);
    EXPECT_EQ(ic::offsetAt(w->timeZone(), ic::unixSeconds(w->date())), -5 * 3600);
    // The X property is written back (libical puts a component's properties before its observances).
    const QByteArray out = tz->iCalStringAsChar();
    EXPECT_TRUE(out.contains("X-NOTE:kept"));
    // Empty observance lists give the single UTC observance.
    const QByteArray empty = ICTimeZone(QStringLiteral("Z1")).iCalStringAsChar();
    EXPECT_TRUE(empty.contains("TZNAME:UTC")) << empty.constData();
}
