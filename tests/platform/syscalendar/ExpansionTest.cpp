// Occurrences of repeating items: a table against python3-dateutil on the same rule text in
// several zones, and the parts dateutil does not cover (overrides, dates, bounds, zones).
#include "SysCalFixture.h"

#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/Occurrences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

class ExpansionTest : public SysCalFixture {};

// Uses the layout of the strftime call in the Python checker, so both sides can be compared as
// text. It prints wall time and leaves out the zone.
QString wallText(const icaltimetype &t)
{
    return QString::asprintf("%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The rule is given without its "RRULE:" prefix, since dateutil takes it bare and the calendar
// text adds the prefix itself.
struct RuleCase {
    const char *rule;
    const char *start; // wall time in the zone
};

// Windows lie years after most starts, so expansion must not begin from the first instance.
const RuleCase kRules[] = {
    {"FREQ=DAILY;INTERVAL=3", "20250101T093000"},
    {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", "20250106T180000"},
    {"FREQ=WEEKLY;INTERVAL=3", "20240103T070000"},
    {"FREQ=MONTHLY;BYDAY=-1FR", "20250131T120000"},
    {"FREQ=MONTHLY;BYMONTHDAY=31", "20250131T080000"},
    {"FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=15", "20230115T200000"},
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20250131T170000"},
    {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "20200329T023000"},
    {"FREQ=YEARLY;BYYEARDAY=1,100,-1", "20250101T060000"},
    {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "20250512T100000"},
    {"FREQ=DAILY;COUNT=900", "20250101T000000"},
    {"FREQ=WEEKLY;UNTIL=20270601T000000Z", "20260105T233000"},
    {"FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0", "20261230T090000"},
    // Rules that step a fixed number of days, with their COUNT ending inside the window.
    {"FREQ=WEEKLY;COUNT=78", "20260105T081500"},
    {"FREQ=WEEKLY;BYDAY=SU;COUNT=60", "20260104T023000"},
    {"FREQ=DAILY;INTERVAL=7;COUNT=70", "20260101T023000"},
    {"FREQ=WEEKLY;INTERVAL=2;WKST=SU", "19990104T120000"},
    // Fixed steps ended by UNTIL: inside the window, on an instance in some zones only.
    {"FREQ=DAILY;UNTIL=20271231T225959Z", "20270101T090000"},
    {"FREQ=DAILY;INTERVAL=2;UNTIL=20270310T080000Z", "20270101T090000"},
    {"FREQ=WEEKLY;BYDAY=WE;UNTIL=20270811T070000Z", "20250101T090000"},
};
// Daylight saving differs between these: Berlin and New York switch on different dates, Lord Howe
// is in the southern hemisphere and shifts by half an hour, and UTC never shifts. With 20 rules
// the table has 100 cases.
const char *kZones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"};

TEST_F(ExpansionTest, AgreesWithDateutil)
{
    // One run of the checker for the whole table: wall times between 2027-01-01 and 2028-01-01.
    QJsonArray input;
    // Zones outside, rules inside: the checking loop below walks the results by a running index
    // and depends on this same order.
    for (const char *zone : kZones)
        for (const RuleCase &c : kRules)
            input.append(QJsonObject{{QStringLiteral("zone"), zone}, {QStringLiteral("rule"), c.rule}, {QStringLiteral("start"), c.start}});
    // The cases go in as one JSON argument and come back as one list of wall times per case.
    // between() with inc=True takes in both ends, so the filter d<b removes the upper one and the
    // window is half open.
    const QByteArray out = python(QStringLiteral(
        "import sys,json,datetime\n"
        "from dateutil import rrule,tz\n"
        "res=[]\n"
        "for c in json.loads(sys.argv[1]):\n"
        "  z=tz.gettz(c['zone'])\n"
        "  s=datetime.datetime.strptime(c['start'],'%Y%m%dT%H%M%S').replace(tzinfo=z)\n"
        "  r=rrule.rrulestr(c['rule'],dtstart=s)\n"
        "  a=datetime.datetime(2027,1,1,tzinfo=z); b=datetime.datetime(2028,1,1,tzinfo=z)\n"
        "  res.append([d.strftime('%Y%m%dT%H%M%S') for d in r.between(a,b,inc=True) if d<b])\n"
        "print(json.dumps(res))\n"),
        {QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact))});
    const QJsonArray expected = QJsonDocument::fromJson(out).array();
    // If the checker fails to run or prints something else, the parsed array is empty and the test
    // stops here, before anything is indexed.
    ASSERT_EQ(expected.size(), input.size());

    int i = 0;
    for (const char *zone : kZones) {
        pinZone("Asia/Kolkata"); // the default zone plays no part for zoned values
        for (const RuleCase &c : kRules) {
            const QByteArray text = calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:x"),
                                              QStringLiteral("DTSTART;TZID=%1:%2").arg(QLatin1String(zone), QLatin1String(c.start)),
                                              QStringLiteral("RRULE:") + QLatin1String(c.rule), QStringLiteral("END:VEVENT")});
            const ReadResult r = readItem(text, QStringLiteral("case"));
            ASSERT_TRUE(r.file) << r.error.toStdString();
            QStringList ours;
            // The window edges are midnights in the rule's own zone, as in the Python code. With
            // edges in another zone, instances near New Year could fall on different sides.
            for (const Occurrence &o : occurrencesInWindow(*r.file, at(zone, 2027, 1, 1), at(zone, 2028, 1, 1), QTimeZone("Asia/Kolkata"), {}))
                ours << wallText(o.wall);
            QStringList theirs;
            for (const auto &v : expected[i].toArray())
                theirs << v.toString();
            EXPECT_EQ(ours, theirs) << zone << " " << c.rule << " from " << c.start;
            // Moves on once per rule, in step with the order in which the input was built.
            ++i;
        }
    }
}

TEST_F(ExpansionTest, ExceptionsExtraDatesAndOverrides)
{
    const QByteArray text = calendar({
        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:s"), QStringLiteral("SUMMARY:Series"),
        QStringLiteral("DTSTART;TZID=America/New_York:20270301T090000"), QStringLiteral("DTEND;TZID=America/New_York:20270301T100000"),
        QStringLiteral("RRULE:FREQ=DAILY;COUNT=5"),
        QStringLiteral("EXDATE;TZID=America/New_York:20270302T090000"),
        QStringLiteral("EXDATE:20270303T140000Z"), // the same instant in UTC
        QStringLiteral("RDATE;TZID=Europe/London:20270310T120000"),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:s"), QStringLiteral("SUMMARY:Later"),
        QStringLiteral("RECURRENCE-ID;TZID=America/New_York:20270304T090000"),
        QStringLiteral("DTSTART;TZID=America/New_York:20270304T160000"), QStringLiteral("DTEND;TZID=America/New_York:20270304T170000"),
        QStringLiteral("END:VEVENT")});
    const ReadResult r = readItem(text, QStringLiteral("s"));
    ASSERT_TRUE(r.file);
    // The window runs from February to April, so it cuts nothing off: whatever is absent from the
    // result was removed by an exception.
    const auto occ = occurrencesInWindow(*r.file, at("UTC", 2027, 2, 1), at("UTC", 2027, 4, 1), QTimeZone("UTC"), {});
    QStringList got;
    for (const auto &o : occ)
        got << QStringLiteral("%1 %2%3").arg(o.component->summary).arg(o.start - at("America/New_York", 2027, 3, 1, 9)).arg(o.detached ? QStringLiteral(" detached") : QString());
    // Offsets are seconds from March 1, 09:00 in New York. The override on March 4 at 16:00 is 3
    // days and 7 hours, 259200 + 25200 = 284400. March 5 is 4 days, 345600. Noon in London on
    // March 10 is 07:00 in New York, 9 days less 2 hours, 770400. March 2 and 3 are missing
    // because of the two EXDATE lines, the second of which matches by instant: 14:00 UTC is 09:00
    // there.
    EXPECT_EQ(got, (QStringList{QStringLiteral("Series 0"), QStringLiteral("Later 284400 detached"), QStringLiteral("Series 345600"),
                                QStringLiteral("Series 770400")}));
    // A moved occurrence still reports the slot it replaces, 09:00, and not its new start at
    // 16:00. That is what ties it to its place in the series.
    EXPECT_EQ(occ[1].occurrenceDate, at("America/New_York", 2027, 3, 4, 9));
    EXPECT_EQ(occ[3].start, at("Europe/London", 2027, 3, 10, 12)) << "an extra date in another zone";
}

TEST_F(ExpansionTest, DateValuesAndZones)
{
    // The lines are put into an otherwise fixed event. Start and end are absolute times, and warns
    // tells whether the unknown zone has to be reported. Where a timed case gives neither an end
    // nor a duration, its end equals its start. The all-day case lasts one day, so February 28
    // ends at midnight on March 1.
    struct Case {
        const char *what;
        QStringList lines;
        double start, end;
        bool warns;
    } cases[] = {
        {"all-day yearly follows the default zone",
         {QStringLiteral("DTSTART;VALUE=DATE:20200229"), QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1")},
         at("Pacific/Apia", 2027, 2, 28), at("Pacific/Apia", 2027, 3, 1), false},
        {"floating in the default zone", {QStringLiteral("DTSTART:20270615T083000"), QStringLiteral("DURATION:PT30M")},
         at("Pacific/Apia", 2027, 6, 15, 8, 30), at("Pacific/Apia", 2027, 6, 15, 9), false},
        {"libical-style zone name", {QStringLiteral("DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Paris:20270615T083000")},
         at("Europe/Paris", 2027, 6, 15, 8, 30), at("Europe/Paris", 2027, 6, 15, 8, 30), false},
        {"unknown zone, own VTIMEZONE", {QStringLiteral("DTSTART;TZID=Office Time:20270615T083000")},
         at("UTC", 2027, 6, 15, 3, 0), at("UTC", 2027, 6, 15, 3, 0), false},
        {"unknown zone, nothing to go by", {QStringLiteral("DTSTART;TZID=Nowhere/Atlantis:20270615T083000")},
         at("Pacific/Apia", 2027, 6, 15, 8, 30), at("Pacific/Apia", 2027, 6, 15, 8, 30), true},
    };
    // Dates and floating times are read in this zone. Apia is far from UTC, so taking one for the
    // other would give visibly wrong instants.
    pinZone("Pacific/Apia");
    for (const auto &c : cases) {
        clearWarnings();
        // The same VTIMEZONE goes into each case, but one case alone refers to it. Its fixed
        // offset of +05:30 turns 08:30 into 03:00 UTC.
        QStringList lines{QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:Office Time"), QStringLiteral("BEGIN:STANDARD"),
                          QStringLiteral("DTSTART:19700101T000000"), QStringLiteral("TZOFFSETFROM:+0530"), QStringLiteral("TZOFFSETTO:+0530"),
                          QStringLiteral("END:STANDARD"), QStringLiteral("END:VTIMEZONE"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:d")};
        lines += c.lines;
        lines << QStringLiteral("END:VEVENT");
        const ReadResult r = readItem(calendar(lines), QStringLiteral("case"));
        ASSERT_TRUE(r.file) << c.what;
        const auto occ = occurrencesInWindow(*r.file, at("UTC", 2027, 1, 1), at("UTC", 2028, 1, 1), QTimeZone("Pacific/Apia"), {});
        ASSERT_EQ(occ.size(), 1u) << c.what;
        EXPECT_EQ(occ[0].start, c.start) << c.what;
        EXPECT_EQ(occ[0].end, c.end) << c.what;
        // The zone defined by the file itself must be used without this warning. The one that
        // neither the system nor the file knows falls back to the default zone and is named in a
        // warning.
        EXPECT_EQ(warned(QStringLiteral("Atlantis")), c.warns) << c.what;
    }
}

TEST_F(ExpansionTest, StopsAtTheBoundWithAWarning)
{
    // 50000 minutes are just under 35 days, and the window below is 59 days long. The whole series
    // would fit, so a smaller result is due to the limit and not to the window.
    const ReadResult r = readItem(calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:m"), QStringLiteral("DTSTART:20270101T000000Z"),
                                            QStringLiteral("RRULE:FREQ=MINUTELY;COUNT=50000"), QStringLiteral("END:VEVENT")}),
                                  QStringLiteral("minutely.ics"));
    ASSERT_TRUE(r.file);
    EXPECT_FALSE(r.file->rewritable) << "minute rules are read only";
    const auto occ = occurrencesInWindow(*r.file, at("UTC", 2027, 1, 1), at("UTC", 2027, 3, 1), QTimeZone::utc(), QStringLiteral("minutely.ics"));
    EXPECT_EQ(occ.size(), size_t(kMaxOccurrencesPerItem));
    // The warning is found by the name passed to the calls, which is how a reader of the log can
    // tell which item was cut short.
    EXPECT_TRUE(warned(QStringLiteral("minutely.ics")));
    // A long-running daily series still gives every day of a window decades later.
    const ReadResult daily = readItem(calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:d"), QStringLiteral("DTSTART:19700101T120000Z"),
                                                QStringLiteral("RRULE:FREQ=DAILY"), QStringLiteral("END:VEVENT")}), QStringLiteral("daily.ics"));
    // More than 20000 instances lie before the window. They must not use up the limit, or January
    // would come back with fewer than its 31 days.
    EXPECT_EQ(occurrencesInWindow(*daily.file, at("UTC", 2027, 1, 1), at("UTC", 2027, 2, 1), QTimeZone::utc(), {}).size(), 31u);
}

// A rule whose weekday ordinal can never match (a sixth-last Friday of a month, any ordinal in a
// daily or finer rule) is refused aloud: the event stands alone and its file is not rewritten. A
// rule whose ordinal can occur somewhere, and one whose parts never meet otherwise, expand as
// libical expands them, within the window.
TEST_F(ExpansionTest, WeekdayOrdinalsThatCannotOccurAreRefusedAloud)
{
    // A refused rule is expected to show in three ways: a warning, no rule left on the master, and
    // a file that may not be rewritten. The last keeps the rule text from being lost on saving.
    // DTSTART, January 1 2027, is a Friday, so it counts as the first match for "-5FR" but comes
    // on top of the three for the yearly "-6FR".
    struct Case {
        const char *rule;
        bool refused;
        int inTenYears; // occurrences from 2027 to 2037, DTSTART included
    } cases[] = {
        {"FREQ=MONTHLY;BYDAY=-6FR", true, 1},
        {"FREQ=MONTHLY;BYDAY=6MO,-7TU;COUNT=4", true, 1},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-6FR", true, 1},
        {"FREQ=YEARLY;BYDAY=54FR", true, 1},
        {"FREQ=DAILY;BYDAY=-6FR", true, 1},
        {"FREQ=DAILY;BYDAY=1FR;COUNT=3", true, 1},
        {"FREQ=HOURLY;BYDAY=-1FR", true, 1},
        {"FREQ=MONTHLY;BYDAY=-5FR;COUNT=4", false, 4},       // Jan, Apr, Jul, Oct of 2027
        {"FREQ=YEARLY;BYDAY=-6FR;COUNT=3", false, 4},        // DTSTART and three sixth-last Fridays of a year
        {"FREQ=MONTHLY;BYDAY=FR,-6FR;COUNT=5", false, 5},    // one entry can occur
        {"FREQ=WEEKLY;BYDAY=-6FR;COUNT=6", false, 6},        // libical reads it as every Friday
        {"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", false, 1},    // never meets: only DTSTART, no refusal
        {"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;COUNT=3", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        // Earlier cases do warn about the same file name, so a warning left over from one would be
        // taken for this one's.
        clearWarnings();
        const ReadResult r = readItem(calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:o"),
                                                QStringLiteral("DTSTART:20270101T090000Z"), QStringLiteral("DURATION:PT1H"),
                                                QStringLiteral("RRULE:") + QLatin1String(c.rule), QStringLiteral("END:VEVENT")}),
                                      QStringLiteral("ordinal.ics"));
        ASSERT_TRUE(r.file) << r.error.toStdString();
        EXPECT_EQ(warned(QStringLiteral("ordinal.ics")), c.refused) << warnings().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.file->master->rules.empty(), c.refused);
        if (c.refused) {
            EXPECT_FALSE(r.file->rewritable);
        }
        // Opens a month before DTSTART, so the first instance cannot be lost at the edge, and
        // covers ten years so that rare matches have room to appear.
        const auto occ = occurrencesInWindow(*r.file, at("UTC", 2026, 12, 1), at("UTC", 2037, 1, 1), QTimeZone::utc(),
                                             QStringLiteral("ordinal.ics"));
        EXPECT_EQ(int(occ.size()), c.inTenYears);
        // Stops before front() is called on an empty result. DTSTART has to be present even when
        // the rule is refused or never matches.
        ASSERT_FALSE(occ.empty());
        EXPECT_EQ(occ.front().start, at("UTC", 2027, 1, 1, 9));
        for (const Occurrence &o : occ) {
            // The extent has to enclose each occurrence that expansion gives, ends included. An
            // extent worked out too tightly from a rule or its COUNT would fail here.
            EXPECT_GE(o.start, r.file->extentFrom);
            EXPECT_LE(o.end, r.file->extentTo);
        }
    }
}

} // namespace
