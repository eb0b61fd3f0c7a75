// VALARMs of each kind read, written and read again, with libical and python3-icalendar reading
// what we write.
#include "IcTestSupport.h"

#include "icalendar/ICAttendee.h"
#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICURLAttachment.h"

using namespace ictest;

namespace {

// One row of the table. The body goes into the calendar as it stands, so each of its lines must
// end in CRLF. The expected text is compared with the alarm from the first reading and with the
// one read back after writing.
struct AlarmCase {
    const char *name;
    const char *body;     // the VALARM's lines, without BEGIN/END
    const char *expected; // describe() of the alarm read
};

// The alarm in a small language: kind, trigger, repeat and duration, attachments, texts, recipients.
QString describe(const ICAlarmPtr &a)
{
    // A component without an alarm arrives here as a null pointer and gets a text of its own,
    // which matches no row.
    if (!a)
        return QStringLiteral("(none)");
    QStringList out;
    // The kind is taken from the class of the object the reader built, not from the ACTION text,
    // so an alarm read into the wrong class shows up as a different first word.
    if (std::dynamic_pointer_cast<ICAlarmAudio>(a))
        out << QStringLiteral("audio");
    else if (std::dynamic_pointer_cast<ICAlarmDisplay>(a))
        out << QStringLiteral("display");
    else if (std::dynamic_pointer_cast<ICAlarmEmail>(a))
        out << QStringLiteral("email");
    else if (std::dynamic_pointer_cast<ICAlarmProcedure>(a))
        out << QStringLiteral("procedure");
    // A relative trigger prints signed seconds: -PT15M gives "trigger=-900", and PT10M with
    // RELATED=END gives "trigger=600/end". An absolute one prints its time after "@". Without a
    // trigger nothing is printed, and the comparison then fails on the missing word.
    if (const auto &t = a->trigger()) {
        if (t->isRelative() && t->duration())
            out << QStringLiteral("trigger=%1%2").arg(t->duration()->valueAsSeconds()).arg(t->relativeToStartTime() ? "" : "/end");
        else if (t->dateTime())
            out << QStringLiteral("trigger@%1").arg(t->dateTime()->date().toIsoString());
    }
    // Printed only when both halves are there: REPEAT:2 with DURATION:PT5M gives "repeat=2x300".
    if (a->repeat() && a->duration())
        out << QStringLiteral("repeat=%1x%2").arg(a->repeat()->repeatCount()).arg(a->duration()->valueAsSeconds());
    // Shared by the three kinds that can carry attachments. A null attachment fails both casts and
    // adds nothing. Inline data is printed as the decoded bytes, so the base64 row must show
    // "Hello".
    auto attachment = [&](const ICAttachmentPtr &att) {
        if (auto u = std::dynamic_pointer_cast<ICURLAttachment>(att))
            out << QStringLiteral("attach=%1").arg(u->url().toString());
        else if (auto b = std::dynamic_pointer_cast<ICBinaryAttachment>(att))
            out << QStringLiteral("attach=data:%1").arg(QString::fromLatin1(b->data()));
    };
    if (auto audio = std::dynamic_pointer_cast<ICAlarmAudio>(a)) {
        attachment(audio->attachment());
    } else if (auto display = std::dynamic_pointer_cast<ICAlarmDisplay>(a)) {
        out << QStringLiteral("text=%1").arg(display->description());
    } else if (auto email = std::dynamic_pointer_cast<ICAlarmEmail>(a)) {
        // For an email the order is summary, text, recipients, attachments; the expected strings
        // must follow it, since the parts are compared as one joined line.
        out << QStringLiteral("summary=%1").arg(email->summary() ? email->summary()->text() : QString());
        out << QStringLiteral("text=%1").arg(email->description() ? email->description()->text() : QString());
        for (const auto &to : email->attendees())
            out << QStringLiteral("to=%1%2").arg(to->emailAddress(), to->commonName().isEmpty() ? QString() : "/" + to->commonName());
        for (const auto &att : email->attachments())
            attachment(att);
    } else if (auto proc = std::dynamic_pointer_cast<ICAlarmProcedure>(a)) {
        attachment(proc->attachment());
        out << QStringLiteral("text=%1").arg(proc->description());
    }
    return out.join(QLatin1Char(' '));
}

// The order of the rows matters: row i becomes component i of the calendar, and the ACTION and
// TRIGGER lists at the end of the test repeat the same order. A new row needs an entry in both
// lists.
const AlarmCase kAlarms[] = {
    {"audio, relative, repeated, URL sound",
     "ACTION:AUDIO\r\nTRIGGER:-PT15M\r\nREPEAT:2\r\nDURATION:PT5M\r\nATTACH:http://example.com/ding.wav\r\n",
     "audio trigger=-900 repeat=2x300 attach=http://example.com/ding.wav"},
    {"audio, absolute, inline sound",
     "ACTION:AUDIO\r\nTRIGGER;VALUE=DATE-TIME:20270301T083000Z\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:SGVsbG8=\r\n",
     "audio trigger@2027-03-01T08:30:00Z attach=data:Hello"},
    {"display, relative to the end",
     "ACTION:DISPLAY\r\nTRIGGER;RELATED=END:PT10M\r\nDESCRIPTION:Stand up\r\n",
     "display trigger=600/end text=Stand up"},
    {"display, absolute, repeated",
     "ACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20270301T080000Z\r\nDURATION:PT1M\r\nREPEAT:3\r\nDESCRIPTION:Call\r\n",
     "display trigger@2027-03-01T08:00:00Z repeat=3x60 text=Call"},
    {"email with recipients and an attachment",
     "ACTION:EMAIL\r\nTRIGGER:-P1D\r\nSUMMARY:Tomorrow\r\nDESCRIPTION:Bring the slides\r\n"
     "ATTENDEE:mailto:a@example.com\r\nATTENDEE;CN=Bo:mailto:b@example.com\r\nATTACH:http://example.com/agenda.pdf\r\n",
     "email trigger=-86400 summary=Tomorrow text=Bring the slides to=mailto:a@example.com to=mailto:b@example.com/Bo "
     "attach=http://example.com/agenda.pdf"},
    {"procedure, kept as data",
     "ACTION:PROCEDURE\r\nTRIGGER:-PT1H\r\nATTACH;VALUE=URI:file:///usr/bin/true\r\nDESCRIPTION:run\r\n",
     "procedure trigger=-3600 attach=file:///usr/bin/true text=run"},
};

// Builds one calendar with a component of the given kind per row, each holding just that row's
// alarm. The component name is used for BEGIN and END alike, so the same rows serve events and
// to-dos.
QByteArray calendarOf(const char *component)
{
    QByteArray text("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//alarms//EN\r\n");
    for (size_t i = 0; i < std::size(kAlarms); ++i) {
        text += QByteArray("BEGIN:") + component + "\r\nUID:alarm-" + QByteArray::number(int(i))
                + "\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270301T090000Z\r\n";
        text += QByteArray("BEGIN:VALARM\r\n") + kAlarms[i].body + "END:VALARM\r\n";
        text += QByteArray("END:") + component + "\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Takes the first alarm of each component. A calendar from calendarOf holds only to-dos or only
// events, so one of the loops adds nothing and index i still means row i. For a component without
// alarms value(0) gives null instead of failing, which keeps the later indexes in place.
QList<ICAlarmPtr> alarmsOf(const ICCalendarPtr &cal)
{
    QList<ICAlarmPtr> out;
    for (const auto &t : cal->toDos)
        out.append(t->alarms.value(0));
    for (const auto &e : cal->events)
        out.append(e->alarms.value(0));
    return out;
}

} // namespace

// The parameter is the component name that calendarOf writes.
class ICAlarmTest : public ::testing::TestWithParam<const char *> {};

// Events and to-dos read every kind alike (an event's EMAIL alarm stays EMAIL with its recipients).
INSTANTIATE_TEST_SUITE_P(InEventsAndToDos, ICAlarmTest, ::testing::Values("VEVENT", "VTODO"));

TEST_P(ICAlarmTest, EachKindReadWrittenAndReadAgain)
{
    auto first = ICCalendar::calendarWithUTF8(calendarOf(GetParam()));
    ASSERT_TRUE(first);
    const QByteArray written = first->iCalStringAsChar();
    auto second = ICCalendar::calendarWithUTF8(written);
    ASSERT_TRUE(second);
    const QList<ICAlarmPtr> before = alarmsOf(first), after = alarmsOf(second);
    // The loop below indexes both lists by row, so their sizes have to be settled first.
    ASSERT_EQ(before.size(), qsizetype(std::size(kAlarms)));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < std::size(kAlarms); ++i) {
        SCOPED_TRACE(kAlarms[i].name);
        // Both readings are held against the table, not against each other: a failure here points
        // to the reader, a failure on the next line alone to the writing.
        EXPECT_EQ(describe(before[i]), QString::fromLatin1(kAlarms[i].expected));
        EXPECT_EQ(describe(after[i]), QString::fromLatin1(kAlarms[i].expected));
        // No row states an identifier, yet the one the first alarm has must come back from the
        // written text.
        EXPECT_EQ(before[i]->alarmUID(), after[i]->alarmUID());
    }
    // Writing what was read again gives the same text.
    EXPECT_EQ(QString::fromUtf8(second->iCalStringAsChar()), QString::fromUtf8(written));

    // Independent readers: libical without errors, python3-icalendar with every alarm's ACTION
    // and TRIGGER as written.
    ic::ComponentPtr c(icalcomponent_new_from_string(written.constData()));
    ASSERT_TRUE(c);
    EXPECT_EQ(ic::countParseErrors(c.get()), 0) << written.constData();
    QString err;
    const QStringList py = pythonReadComponent(written, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    QStringList actions, triggers;
    for (const QString &line : py) {
        // Fields are separated by "|" and counted from 0. Field 2 onward is the bare ACTION value;
        // for TRIGGER field 1 is kept too, since the parameters tell a relative trigger from an
        // absolute one.
        if (line.startsWith(QLatin1String("ACTION|")))
            actions << line.section(QLatin1Char('|'), 2);
        if (line.startsWith(QLatin1String("TRIGGER|")))
            triggers << line.section(QLatin1Char('|'), 1);
    }
    EXPECT_EQ(actions, (QStringList{"AUDIO", "AUDIO", "DISPLAY", "DISPLAY", "EMAIL", "PROCEDURE"}));
    // A trigger related to the start is listed with RELATED=START although its row leaves the
    // parameter out; START is the default in iCalendar.
    EXPECT_EQ(triggers, (QStringList{"RELATED=START|-PT15M", "VALUE=DATE-TIME|20270301T083000Z", "RELATED=END|PT10M",
                                     "VALUE=DATE-TIME|20270301T080000Z", "RELATED=START|-P1D", "RELATED=START|-PT1H"}));
}
