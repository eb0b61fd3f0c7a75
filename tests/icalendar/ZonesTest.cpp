// VTIMEZONEs we write and read, checked against the system zone by libical and python3-icalendar.
#include "IcTestSupport.h"

#include "icalendar/ICCalendar.h"
#include "support/TestContainer.h"

#include <QProcess>
#include <algorithm>

using namespace ictest;

namespace {

constexpr int kWeeks = 52 * 30 + 6;

// The UTC instants of a weekly series at 09:00 wall clock from wallStart on, in zone.
QList<qint64> weeklyInstants(const ic::Civil &wallStart, const QTimeZone &zone, int count)
{
    QList<qint64> out;
    const int64_t day0 = ic::daysFromCivil(wallStart.year, unsigned(wallStart.month), unsigned(wallStart.day));
    for (int i = 0; i < count; ++i) {
        const ic::Civil d = ic::civilFromUnix((day0 + 7 * i) * 86400);
        out.append(ic::unixFromWall({d.year, d.month, d.day, wallStart.hour, wallStart.minute, 0}, zone));
    }
    return out;
}

// libical's instants for the first event's weekly series, through the calendar's own VTIMEZONE.
QList<qint64> libicalInstants(const QByteArray &text, const char *tzid, int count)
{
    QList<qint64> out;
    ic::ComponentPtr cal(icalcomponent_new_from_string(text.constData()));
    if (!cal)
        return out;
    icaltimezone *zone = icalcomponent_get_timezone(cal.get(), tzid);
    icalcomponent *ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT);
    if (!zone || !ev)
        return out;
    struct icaltimetype start = icalproperty_get_dtstart(icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY));
    start.zone = nullptr;
    for (int i = 0; i < count; ++i) {
        struct icaltimetype t = start;
        icaltime_adjust(&t, 7 * i, 0, 0, 0);
        out.append(qint64(icaltime_as_timet_with_zone(t, zone)));
    }
    return out;
}

// python3-icalendar's instants for the same series through the calendar's first VTIMEZONE.
QList<qint64> pythonInstants(const QByteArray &text, int count, QString *error)
{
    static const char *script = R"PY(
import sys, datetime
from icalendar import Calendar
cal = Calendar.from_ical(sys.stdin.buffer.read())
tz = [c for c in cal.walk('VTIMEZONE')][0].to_tz()
ev = [c for c in cal.walk('VEVENT')][0]
start = ev.decoded('DTSTART').replace(tzinfo=None)
for i in range(int(sys.argv[1])):
    print(int(tz.localize(start + datetime.timedelta(weeks=i)).timestamp()))
)PY";
    QProcess py;
    py.start(QString::fromLatin1(km::test::systemPython()), {QStringLiteral("-c"), QString::fromLatin1(script), QString::number(count)});
    py.waitForStarted(60000);
    py.write(text);
    py.closeWriteChannel();
    py.waitForFinished(60000);
    QList<qint64> out;
    if (py.exitCode() != 0) {
        *error = QString::fromUtf8(py.readAllStandardError());
        return out;
    }
    for (const QByteArray &l : py.readAllStandardOutput().split('\n'))
        if (!l.isEmpty())
            out.append(l.toLongLong());
    return out;
}

} // namespace

TEST(ICZonesTest, WrittenZoneGivesTheSystemZonesInstantsForThirtyYears)
{
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//zones//EN\r\nBEGIN:VEVENT\r\nUID:long@example.com\r\n"
                            "DTSTAMP:20270101T000000Z\r\nDTSTART;TZID=America/New_York:20270104T090000\r\n"
                            "RRULE:FREQ=WEEKLY;COUNT=" + QByteArray::number(kWeeks) + "\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto cal = ICCalendar::calendarWithUTF8(text);
    ASSERT_TRUE(cal);
    const QByteArray written = cal->iCalStringAsChar();
    ASSERT_TRUE(written.contains("BEGIN:VTIMEZONE"));
    EXPECT_TRUE(written.contains("RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11")) << written.constData();
    EXPECT_TRUE(written.contains("RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3")) << written.constData();

    const QList<qint64> expected = weeklyInstants({2027, 1, 4, 9, 0, 0}, QTimeZone("America/New_York"), kWeeks);
    EXPECT_EQ(libicalInstants(written, "America/New_York", kWeeks), expected);
    // python3-icalendar 4.0.3 expands an ongoing observance rule only to the end of 2038: compare
    // the occurrences before 2039 (still years past what a window of changes covered).
    const int before2039 = int(std::count_if(expected.begin(), expected.end(), [](qint64 t) { return t < 2177452800; }));
    QString err;
    EXPECT_EQ(pythonInstants(written, before2039, &err), expected.first(before2039)) << err.toStdString();
}

// A series first used in 1970 keeps every zone's instants to 2060: the observances of the past
// as they were, then the present rule; a zone without DST now ends with no rule.
TEST(ICZonesTest, WrittenZonesAreRightForEveryYearFrom1970To2060)
{
    const int weeks = int((ic::daysFromCivil(2060, 12, 31) - ic::daysFromCivil(1970, 1, 5)) / 7);
    for (const char *name : {"America/New_York", "Europe/Berlin", "Australia/Sydney", "America/Sao_Paulo", "Africa/Casablanca",
                             "Asia/Tehran", "Europe/Moscow", "Asia/Tokyo"}) {
        SCOPED_TRACE(name);
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//zones//EN\r\nBEGIN:VEVENT\r\nUID:old@example.com\r\n"
                                "DTSTAMP:20270101T000000Z\r\nDTSTART;TZID=" + QByteArray(name) + ":19700105T090000\r\n"
                                "RRULE:FREQ=WEEKLY;COUNT=" + QByteArray::number(weeks) + "\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        auto cal = ICCalendar::calendarWithUTF8(text);
        ASSERT_TRUE(cal);
        const QByteArray written = cal->iCalStringAsChar();
        const qsizetype from = written.indexOf("BEGIN:VTIMEZONE"), to = written.indexOf("END:VTIMEZONE");
        ASSERT_GE(from, 0);
        const QByteArray vtz = written.mid(from, to - from);
        const QList<qint64> expected = weeklyInstants({1970, 1, 5, 9, 0, 0}, QTimeZone(name), weeks);
        const QList<qint64> lib = libicalInstants(written, name, weeks);
        ASSERT_EQ(lib.size(), expected.size());
        int wrong = 0;
        for (qsizetype i = 0; i < lib.size(); ++i)
            wrong += lib[i] != expected[i];
        EXPECT_EQ(wrong, 0) << vtz.constData();
        // python3-icalendar 4.0.3 expands an open observance rule only to the end of 2038, and it
        // tells standard from daylight by TZNAME: Casablanca names both "+00" and "+01" once as
        // one and once as the other, which it cannot read.
        const int before2039 = int(std::count_if(expected.begin(), expected.end(), [](qint64 t) { return t < 2177452800; }));
        QString err;
        if (QByteArray(name) != "Africa/Casablanca") {
            EXPECT_EQ(pythonInstants(written, before2039, &err), expected.first(before2039)) << err.toStdString();
        }
        const QTimeZone zone(name);
        const bool dstNow = zone.offsetFromUtc(QDateTime(QDate(2027, 7, 1), QTime(12, 0), Qt::UTC))
                            != zone.offsetFromUtc(QDateTime(QDate(2027, 1, 1), QTime(12, 0), Qt::UTC));
        EXPECT_EQ(vtz.contains("RRULE:"), dstNow) << vtz.constData();
    }
}

TEST(ICZonesTest, CustomTzidFollowsItsOwnObservances)
{
    LogCapture quiet;
    auto cal = ICCalendar::calendarWithUTF8(readData(QStringLiteral("custom-tzid.ics")));
    ASSERT_TRUE(cal);
    const auto &start = cal->events.first()->dateTimeStart;
    ASSERT_TRUE(start);
    EXPECT_EQ(start->date().toIsoString(), QStringLiteral("2027-01-04T14:00:00Z"));
    // The series keeps the zone's changes: its weekly instants over more than two years are those
    // of the system zone that has the same rules.
    const ic::Civil wall{2027, 1, 4, 9, 0, 0};
    EXPECT_EQ(weeklyInstants(wall, start->timeZone(), 120), weeklyInstants(wall, QTimeZone("America/New_York"), 120));
    // Written back under its own TZID with the calendar's own VTIMEZONE.
    const QByteArray out = cal->iCalStringAsChar();
    EXPECT_TRUE(out.contains("DTSTART;TZID=US-Eastern:20270104T090000")) << out.constData();
    EXPECT_TRUE(out.contains("TZNAME:Eastern Daylight Time (US & Canada)"));
    EXPECT_EQ(out.count("BEGIN:VTIMEZONE"), 1);
    auto again = ICCalendar::calendarWithUTF8(out);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->events.first()->dateTimeStart->date(), start->date());
}

// Custom VTIMEZONEs of other shapes: the weekly series' instants are libical's reading of the same
// file, the zone's abbreviations are the file's own plain TZNAMEs, and the file written back
// reads the same in libical and python3-icalendar.
TEST(ICZonesTest, CustomZoneShapesReadAsLibicalReadsThem)
{
    struct Shape {
        const char *name;
        const char *observances;
        const char *standardAbbreviation;
        ic::Civil start = {2027, 1, 4, 9, 0, 0};
        int weeks = 160;
    };
    static const char *k2006Change =
        "BEGIN:STANDARD\r\nDTSTART:19671029T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z\r\n"
        "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
        "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n";
    const Shape shapes[] = {
        {"month-day form",
         "BEGIN:STANDARD\r\nDTSTART:19671029T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=SU;BYMONTHDAY=1,2,3,4,5,6,7\r\n"
         "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n",
         "EST"},
        {"2006 change", k2006Change, "EST"},
        {"2006 change, a series from 2005", k2006Change, "EST", {2005, 1, 3, 9, 0, 0}},
        // US rules as they changed: 1967, 1974 and 1975 (RDATEs), 1976, 1987 and 2007.
        {"several rule changes",
         "BEGIN:STANDARD\r\nDTSTART:19671029T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z\r\n"
         "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
         "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
         "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19670430T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=-1SU;UNTIL=19730429T070000Z\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19740106T020000\r\nRDATE:19740106T020000\r\nRDATE:19750223T020000\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19760425T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=-1SU;UNTIL=19860427T070000Z\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n",
         "EST", {1970, 1, 5, 9, 0, 0}, 52 * 45},
        // No daylight time until the rules begin in 2028.
        {"a series before the rules' start",
         "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
         "BEGIN:STANDARD\r\nDTSTART:20281105T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
         "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:20280312T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n",
         "EST"},
        {"last-week month days, long names",
         "BEGIN:STANDARD\r\nDTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=SU;BYMONTHDAY=25,26,27,28,29,30,31\r\n"
         "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:Central European Standard Time\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
         "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:Central European Summer Time\r\nEND:DAYLIGHT\r\n",
         "STD"},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const ic::Civil &w = shape.start;
        const QByteArray start = QString::asprintf("%04d%02d%02dT090000", w.year, w.month, w.day).toLatin1();
        const QByteArray text = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//Other//EN\r\n"
                                           "BEGIN:VTIMEZONE\r\nTZID:Custom Zone\r\n")
                                + shape.observances
                                + "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:shape@example.com\r\nDTSTAMP:20270101T000000Z\r\n"
                                  "DTSTART;TZID=Custom Zone:" + start + "\r\nRRULE:FREQ=WEEKLY;COUNT=" + QByteArray::number(shape.weeks)
                                + "\r\nSUMMARY:Shape\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const QList<qint64> lib = libicalInstants(text, "Custom Zone", shape.weeks);
        ASSERT_EQ(lib.size(), shape.weeks);
        auto cal = ICCalendar::calendarWithUTF8(text);
        ASSERT_TRUE(cal);
        ASSERT_FALSE(cal->events.isEmpty());
        const QTimeZone zone = cal->events.first()->dateTimeStart->timeZone();
        EXPECT_EQ(weeklyInstants(w, zone, shape.weeks), lib);
        const double at = double(ic::unixFromCivilUTC({w.year, w.month, w.day, 14, 0, 0})) - km::Date::kUnixOffset;
        EXPECT_EQ(ic::calendarZone(zone).abbreviation(at), QString::fromLatin1(shape.standardAbbreviation));
        // Written back under its TZID with the file's own observances: libical reads the same.
        const QByteArray out = cal->iCalStringAsChar();
        EXPECT_TRUE(out.contains("DTSTART;TZID=Custom Zone:" + start)) << out.constData();
        EXPECT_EQ(libicalInstants(out, "Custom Zone", shape.weeks), lib);
        // python3-icalendar follows open observance rules to the end of 2038, and refuses any
        // observance RRULE with UNTIL (its rule library wants UNTIL in the zone of DTSTART).
        if (QByteArray(shape.observances).contains("UNTIL="))
            continue;
        const int before2039 = int(std::count_if(lib.begin(), lib.end(), [](qint64 t) { return t < 2177452800; }));
        QString err;
        EXPECT_EQ(pythonInstants(out, before2039, &err), lib.first(before2039)) << err.toStdString();
    }
}
