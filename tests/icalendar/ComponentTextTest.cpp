// The buffer writer against libical's own writer: the same bytes for lines it writes itself and for
// the lines it leaves to libical (folding, VALUE parameters, attachments, missing values).
#include "IcTestSupport.h"

#include "icalendar/ICCalendar.h"
#include "icalendar/ICComponentText.h"

#include <QDir>

using namespace ictest;

namespace {
// The reference side of each comparison: the text libical itself gives for the component.
QByteArray libicalText(icalcomponent *c)
{
    return ic::componentText(c);
}

// Starts from a buffer that already holds six bytes and cuts them off again with mid(6). The
// writer has to append and count line lengths from the start of its own line; folding measured
// from the start of the buffer would come out six octets off.
QByteArray bufferText(icalcomponent *c)
{
    QByteArray out("head\r\n");
    ic::appendComponentText(out, c);
    return out.mid(6);
}
} // namespace

TEST(ICComponentTextTest, SameBytesAsLibicalForEachLineKind)
{
    // "SUMMARY:" takes 8 octets, so 64 and 65 letters give lines of 72 and 73 octets, one on each
    // side of the folding limit.
    const QByteArray a64(64, 'a'), a65(65, 'a');
    // Two-octet characters across the folding length.
    const QByteArray umlauts = QString(40, QChar(0xe4)).toUtf8();
    // No expected text is listed, as libical's output for the same component serves as the
    // expectation. Names and values are sized to move the folding point: 71 letters after "X-",
    // for example, put 73 octets before the colon.
    const struct {
        const char *name;
        QByteArray line;
    } cases[] = {
        {"72 octets, unfolded", "SUMMARY:" + a64},
        {"73 octets, folded", "SUMMARY:" + a65},
        {"multi-octet characters folded", "SUMMARY:" + umlauts},
        {"folded after a separator", "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=FALSE;CN=P:mailto:p@example.com"},
        {"folded several times", "DESCRIPTION:" + QByteArray(30, 'w') + " " + QByteArray(200, 'x') + " " + umlauts + umlauts},
        {"no separator in the first piece", "X-" + QByteArray(80, 'N') + ":" + QByteArray(80, 'v')},
        {"break on the line end", "X-" + QByteArray(71, 'N') + ":v"},
        {"escaped text", "DESCRIPTION:a\\, b\\; c\\nd"},
        {"quoted parameter", "ATTENDEE;CN=\"Doe, Jane\";PARTSTAT=ACCEPTED:mailto:j@example.com"},
        {"date value", "DTSTART;VALUE=DATE:20200101"},
        {"default kind named", "DTSTART;VALUE=DATE-TIME:20200101T100000Z"},
        {"zoned time", "DTSTART;TZID=Europe/Berlin:20200101T100000"},
        {"url attachment", "ATTACH:http://example.com/a"},
        {"binary attachment", "ATTACH;ENCODING=BASE64;VALUE=BINARY:YWJj"},
        {"x property", "X-OURS;X-P=1:value"},
        {"empty x property", "X-EMPTY:"},
        {"recurrence rule", "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE"},
        {"duration trigger", "TRIGGER;RELATED=END:-PT15M"},
        {"period list", "RDATE;VALUE=PERIOD:20200101T100000Z/PT1H"},
        {"text with tab and non-ASCII", "SUMMARY:a\tb \xc3\xa4"},
        {"url with comma", "URL:http://example.com/a,b;c"},
        {"categories with comma", "CATEGORIES:Work,Home"},
        {"floating and UTC times", "DTEND:20200101T100000\r\nDTSTAMP:20200101T100000Z\r\nCREATED:00010101T000000Z"},
        {"plain, enumerated and x parameters",
         "ATTENDEE;CN=J\xc3\xbcrgen;CUTYPE=INDIVIDUAL;ROLE=CHAIR;PARTSTAT=X-ODD;RSVP=TRUE;X-N=a b:mailto:j@example.com"},
        {"parameters to quote", "ORGANIZER;CN=\"a:b\";X-Q=\"x,y\";X-C=a^b:mailto:o@example.com"},
        {"iana parameter", "SUMMARY;FOO=bar:s"},
        {"iana property", "CONFERENCE;VALUE=URI;FEATURE=AUDIO:tel:+1-555"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each line stands between a UID and a nested VALARM, so a writer that loses its place
        // after an odd line also shows up in what follows.
        const QByteArray text = "BEGIN:VEVENT\r\nUID:u\r\n" + c.line + "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n";
        ic::ComponentPtr event = ic::componentWithText(text);
        ASSERT_TRUE(event);
        // Both writers work on the same parsed component, so whatever parsing changed affects both
        // sides alike and only differences in writing remain.
        EXPECT_EQ(QString::fromUtf8(bufferText(event.get())), QString::fromUtf8(libicalText(event.get())));
    }
}

TEST(ICComponentTextTest, SameBytesAsLibicalForEveryFixture)
{
    // Whole calendars too: the writer hands VCALENDAR and X components to libical.
    const QStringList fixtures = QDir(QStringLiteral(KM_ICAL_TEST_DATA)).entryList({QStringLiteral("*.ics")}, QDir::Files);
    // Without this check a wrong data directory would make the loop run zero times and the test
    // pass with nothing compared.
    ASSERT_FALSE(fixtures.isEmpty());
    for (const QString &f : fixtures) {
        SCOPED_TRACE(f.toStdString());
        ic::ComponentPtr c = ic::componentWithText(readData(f));
        ASSERT_TRUE(c);
        EXPECT_EQ(QString::fromUtf8(bufferText(c.get())), QString::fromUtf8(libicalText(c.get())));
        // With the VCALENDAR left to libical, comparing whole calendars says little about the
        // buffer writer. Its direct children are therefore written on their own as well.
        for (icalcomponent *s : ic::components(c.get()))
            EXPECT_EQ(QString::fromUtf8(bufferText(s)), QString::fromUtf8(libicalText(s)));
    }
}
