// The reader hands out, one at a time, the events calendarWithUTF8 reads at once, in the import's
// order (series, then overrides), with the same calendar around them.
#include "IcTestSupport.h"

#include "icalendar/ICCalendar.h"
#include "icalendar/ICCalendarReader.h"

using namespace ictest;

namespace {

// Kept apart from the calendar head so that the cases can put the zone before the events, after
// them, or leave it out.
const QByteArray kZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Oslo\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                         "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
                         "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                         "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// The UID doubles as the title, so a mixed-up event shows in the compared text. What is passed as
// extra goes in just before END:VEVENT and must consist of complete lines with their CRLF.
QByteArray event(const QByteArray &uid, const QByteArray &extra = {})
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART;TZID=Europe/Oslo:20260301T100000\r\nSUMMARY:" + uid + "\r\n" + extra
           + "END:VEVENT\r\n";
}

// Wraps the body into exactly one calendar, so joining two results gives a text with two
// calendars, which the refusal test uses.
QByteArray calendar(const QByteArray &body, const QByteArray &head = "X-WR-CALNAME:Feed\r\n")
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Reader//EN\r\n" + head + body + "END:VCALENDAR\r\n";
}

// The event's text without what each writing makes anew (an alarm's identifier, stamps of now).
QString textOf(const ICEvent &e)
{
    QStringList lines = QString::fromUtf8(e.iCalStringAsChar()).split(QStringLiteral("\r\n"));
    // The two sides of the comparison come from separate readings of the same text, so lines made
    // afresh could differ without either being wrong.
    lines.removeIf([](const QString &l) {
        return l.startsWith(u"X-WR-ALARMUID:") || l.startsWith(u"CREATED:") || l.startsWith(u"LAST-MODIFIED:")
               || l.startsWith(u"DTSTAMP:");
    });
    return lines.join(u'\n');
}

QString wholeEvents(const ICCalendar &c)
{
    // Brings the events of a whole calendar into the order the reader uses: those without a
    // RECURRENCE-ID first, then the overrides, each group in its order in the calendar. For the
    // text "s override, s series, t" that gives s series, t, s override.
    QStringList series, overrides;
    for (const ICEventPtr &e : c.events)
        (e->recurrenceID ? overrides : series).append(textOf(*e));
    return (series + overrides).join(QStringLiteral("--\n"));
}

} // namespace

TEST(ICCalendarReaderTest, EventsComeAsTheWholeTextReadsThem)
{
    const QByteArray alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nDESCRIPTION:x\r\nEND:VALARM\r\n";
    const QByteArray weekly = "RRULE:FREQ=WEEKLY;COUNT=5\r\n";
    const QByteArray rid = "RECURRENCE-ID;TZID=Europe/Oslo:20260308T100000\r\n";
    // The odd layouts are there because finding events by looking at raw lines would miss them:
    // names in lower case, BEGIN:VEVENT or RECURRENCE-ID folded over two lines, bare line feeds, a
    // RECURRENCE-ID that belongs to an alarm. The text with a NUL byte needs its length of 15
    // stated (1 + 12 + 2), since a plain C string would end at the NUL.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"plain", calendar(kZone + event("a") + event("b", weekly) + event("c"))},
        {"an override before its series", calendar(kZone + event("s", rid) + event("s", weekly) + event("t"))},
        {"zones after the events", calendar(event("a") + event("b", rid) + kZone)},
        {"alarms inside, a to-do between",
         calendar(event("a", alarm) + "BEGIN:VTODO\r\nUID:todo\r\nSUMMARY:do\r\nEND:VTODO\r\n" + event("b", alarm + rid))},
        {"folded and lower-case lines",
         calendar(kZone + "begin:vevent\r\nUID:f\r\nSUMMARY:a long\r\n  folded title\r\nRECURRENCE-\r\n ID;TZID=Europe/Oslo:20260308T100000\r\n"
                          "end:vevent\r\nBEGIN:VEV\r\n ENT\r\nUID:g\r\nEND:VEVENT\r\n")},
        {"bare line feeds", QByteArray(calendar(kZone + event("a") + event("b", rid))).replace("\r\n", "\n")},
        {"an unreadable RECURRENCE-ID", calendar(event("u", "RECURRENCE-ID:garbage\r\n") + event("v", rid) + event("w"))},
        {"a RECURRENCE-ID only in an alarm", calendar(event("a", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n" + rid
                                                                       + "END:VALARM\r\n") + event("b"))},
        {"no events", calendar(kZone)},
        {"blank lines around", "\r\n" + calendar(event("a")) + "\r\n\r\n"},
        {"text after a NUL byte", calendar(event("a")) + QByteArray("\0BEGIN:VEVENT\r\n", 15)},
        {"an event left open", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VCALENDAR\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ICCalendarPtr whole = ICCalendar::calendarWithUTF8(c.text);
        const auto reader = ICCalendarReader::readerWithUTF8(c.text);
        // Only presence is compared, as the two pointers have different types. Whatever the whole
        // reading refuses, the reader must refuse too.
        ASSERT_EQ(bool(reader), bool(whole));
        // After the check above the reader is null here as well, so there is nothing more to
        // compare.
        if (!whole)
            continue;
        QStringList read;
        // A null pointer marks the end of the events.
        while (const ICEventPtr e = reader->takeNextEvent())
            read.append(textOf(*e));
        // Joined with the same separator as in wholeEvents, so number, order and content are
        // checked in one go.
        EXPECT_EQ(read.join(QStringLiteral("--\n")), wholeEvents(*whole));
        // Events are handed over and not gathered in the reader's calendar, while zones, to-dos,
        // name and product ID do end up there. The calendar is looked at after the last event has
        // been taken.
        EXPECT_TRUE(reader->calendar()->events.isEmpty());
        EXPECT_EQ(reader->calendar()->timeZoneComponents.size(), whole->timeZoneComponents.size());
        EXPECT_EQ(reader->calendar()->toDos.size(), whole->toDos.size());
        // A calendar may have no name; both sides then fall back to a null string.
        EXPECT_EQ(reader->calendar()->name ? reader->calendar()->name->value() : QString(),
                  whole->name ? whole->name->value() : QString());
        EXPECT_EQ(reader->calendar()->productID, whole->productID);
    }
}

TEST(ICCalendarReaderTest, TextThatIsNoOneCalendarIsRefusedAsTheWholeTextIs)
{
    // In turn: no text, no calendar, an event with no calendar around it, two calendars in a row,
    // and a calendar whose END is missing.
    for (const QByteArray &text : {QByteArray(), QByteArray("garbage\r\n"), event("lone"), calendar(event("a")) + calendar(event("b")),
                                   QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n")}) {
        SCOPED_TRACE(text.constData());
        km::Error wholeError, readerError;
        EXPECT_FALSE(ICCalendar::calendarWithUTF8(text, &wholeError));
        EXPECT_FALSE(ICCalendarReader::readerWithUTF8(text, &readerError));
        // The code is compared with that of the whole reading and not with a fixed value, so both
        // ways in must give the same reason for a refusal.
        EXPECT_EQ(readerError.code(), wholeError.code());
    }
}
