// Items written straight into text against libical's serialiser of the tree the same item builds:
// the same bytes and the same TZIDs reported as used, for every property class, with hostile text.
#include "IcTestSupport.h"

#include "icalendar/ICCalendar.h"
#include "icalendar/ICUsedZoneScope.h"

#include <functional>

using namespace ictest;

namespace {

// The outcome of one way of writing an item: its text, and the TZIDs it reported as used, each
// with a time value.
struct Written {
    QString text;
    QMap<QString, ICTimeValue> zones;
};

// Builds the item's libical tree and lets libical write it. The scope is opened before the tree is
// built and asked before it closes, so it covers the zones that this item reports in between.
Written viaTree(const ICComponentCommon &item)
{
    ic::UsedZoneScope zones;
    ic::ComponentPtr c = item.newIcalcomponent();
    return {QString::fromUtf8(ic::componentText(c.get())), zones.used()};
}

// The counterpart without a tree: the item appends its own text. It opens a scope of its own, so
// zones noted by one route cannot fill in for zones the other one missed.
Written viaText(const ICComponentCommon &item)
{
    ic::UsedZoneScope zones;
    QByteArray out;
    item.appendText(out);
    return {QString::fromUtf8(out), zones.used()};
}

// Writes the item by both routes and compares text, zone names and the time kept for each zone.
// The names come from a QMap and are therefore sorted, so the order in which the zones were met
// does not count.
void expectSameAsLibical(const ICComponentCommon &item)
{
    const Written tree = viaTree(item), text = viaText(item);
    EXPECT_EQ(text.text, tree.text);
    EXPECT_EQ(text.zones.keys(), tree.zones.keys());
    // value() gives a default time for a missing name, so a zone that only the tree reported fails
    // the comparison without stopping the loop.
    for (const QString &id : tree.zones.keys())
        EXPECT_TRUE(text.zones.value(id) == tree.zones.value(id)) << id.toStdString();
}

// Reads the lines as part of one complete event. The result is null if the calendar is refused or
// does not hold exactly one event. Callers leave out the final CR LF, as it is added here. The
// shared pointer keeps the event alive after its calendar is gone.
ICEventPtr eventWithLines(const QByteArray &lines)
{
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:u@example.com\r\n"
                            "DTSTAMP:20200101T000000Z\r\n"
                            + lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto cal = ICCalendar::calendarWithUTF8(text);
    return cal && cal->events.size() == 1 ? cal->events.first() : nullptr;
}

} // namespace

TEST(ICItemTextTest, ReadLinesWriteLibicalsBytes)
{
    // Forty-five characters of two octets each make 90 octets, more than one line holds, so a fold
    // has to fall among them and must not split a character.
    const QByteArray umlauts = QString(45, QChar(0xe4)).toUtf8();
    const QByteArray longText = QByteArray("ab, cd; ef\\\\ ").repeated(12) + umlauts;
    // Each row is read into the model before it is written, so it covers what survives reading.
    // Some rows mix forms that need different treatment, such as times in two zones, in UTC and as
    // bare dates. In the caret row, ^' stands for a double quote and ^n for a line break under RFC
    // 6868. A new row needs only its lines, since the tree supplies the expected text.
    const struct {
        const char *name;
        QByteArray lines;
    } cases[] = {
        {"text with escapes and non-ASCII", "SUMMARY:a\\, b\\; c\\\\ d\\ne \xc3\xa4 \"q\"\tt"},
        {"text parameters, folded", "DESCRIPTION;ALTREP=\"http://e.com/a\";LANGUAGE=de;X-A=\"x,y\":" + longText},
        {"location, comment, contact", "LOCATION;X-Q=\"a:b\":Room\\, 5\r\nCOMMENT:c\\;d\r\nCONTACT;LANGUAGE=en:Jim\\, 555"},
        {"resources and categories lists", "RESOURCES:Beamer,Room\r\nCATEGORIES;LANGUAGE=en:Work,Home\\,Office\r\nCATEGORIES:a\\\\b"},
        {"uid with escapes", "SEQUENCE:1\r\nX-NOTE:n\r\nUID;X-U=1:a\\,b\\;c@example.com"},
        {"attendee with every parameter",
         "ATTENDEE;CUTYPE=GROUP;MEMBER=\"mailto:g@e.com\";ROLE=CHAIR;PARTSTAT=TENTATIVE;RSVP=TRUE;DELEGATED-TO=\"mailto:d@e.com\";"
         "DELEGATED-FROM=\"mailto:f@e.com\";SENT-BY=\"mailto:s@e.com\";CN=\"Doe, Jane\";DIR=\"ldap://x/y?a\";LANGUAGE=fr;X-P=a b:"
         "mailto:j@example.com"},
        {"attendee without mailto, in process, caret parameter", "ATTENDEE;PARTSTAT=IN-PROCESS;CN=J^'J^' ^n \xc3\xbc:p@example.com"},
        {"attendee x values", "ATTENDEE;CUTYPE=X-BOT;ROLE=X-R;PARTSTAT=X-ODD:mailto:b@example.com"},
        {"organizer", "ORGANIZER;CN=Boss;DIR=\"http://d/\";SENT-BY=\"mailto:a@b.c\";LANGUAGE=de;X-O=1:mailto:boss@example.com"},
        {"date-only start and end", "DTSTART;VALUE=DATE:20200102\r\nDTEND;VALUE=DATE:20200103"},
        {"zoned start, TZID to quote", "DTSTART;TZID=Europe/Berlin:20200101T100000\r\nDTEND;TZID=\"Odd;Zone,Name\":20200101T110000"},
        {"utc start and duration", "DTSTART:20200101T100000Z\r\nDURATION;X-D=1:P1DT2H"},
        {"floating start, created, modified", "DTSTART:20200101T100000\r\nCREATED:20190101T000000Z\r\nLAST-MODIFIED:20190102T000000Z"},
        {"rule with until on a zoned start",
         "DTSTART;TZID=America/New_York:20200101T100000\r\nRRULE:FREQ=MONTHLY;UNTIL=20201231T235959Z;BYDAY=-1FR;BYSETPOS=1;WKST=SU"},
        {"rule with every part",
         "DTSTART:20200101T100000Z\r\nRRULE:FREQ=YEARLY;INTERVAL=2;COUNT=5;BYSECOND=4;BYMINUTE=3;BYHOUR=1,2;BYMONTHDAY=3;"
         "BYYEARDAY=100;BYWEEKNO=5;BYMONTH=1,2\r\nEXRULE:FREQ=DAILY;COUNT=2"},
        {"rule until a date on a date-only start", "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=DAILY;UNTIL=20200110T120000Z"},
        {"exception and recurrence dates",
         "DTSTART;TZID=Europe/Berlin:20200101T100000\r\nEXDATE;TZID=Europe/Berlin:20200108T100000\r\nEXDATE:20200109T100000Z\r\n"
         "EXDATE;VALUE=DATE:20200110\r\nRDATE;TZID=Asia/Tokyo:20200201T100000\r\nRDATE;VALUE=DATE:20200202\r\n"
         "RDATE;VALUE=PERIOD:20200101T100000Z/PT1H"},
        {"geo, priority, status, class, transparency", "GEO:37.386013;-122.082932\r\nPRIORITY:1\r\nSTATUS:TENTATIVE\r\n"
                                                       "CLASS:CONFIDENTIAL\r\nTRANSP:TRANSPARENT"},
        {"url and related-to", "URL:http://example.com/a,b;c?d=e%20f\r\nRELATED-TO;RELTYPE=SIBLING;X-R=1:rel\\,1@example.com"},
        {"x properties", "X-OURS;LANGUAGE=de;X-P=\"a;b\":v,a;l\\\\ue\\nmore\r\nX-EMPTY:\r\nX-WHEN;VALUE=DATE:20200101"},
        {"kept properties", "REQUEST-STATUS:2.0;Success\r\nCONFERENCE;VALUE=URI;FEATURE=AUDIO:tel:+1-555"},
        {"relative alarm", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Wake\\, up\r\nTRIGGER;RELATED=END:-PT15M\r\nDURATION:PT5M\r\n"
                           "REPEAT:2\r\nX-WR-ALARMUID:A1\r\nEND:VALARM"},
        {"absolute email alarm", "BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER;VALUE=DATE-TIME:20200101T090000Z\r\nSUMMARY:S\\;s\r\n"
                                 "DESCRIPTION:D\r\nATTENDEE;CN=R:mailto:r@example.com\r\nEND:VALARM"},
        {"audio alarm", "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:PT0S\r\nATTACH;FMTTYPE=audio/basic:http://e.com/a.wav\r\nEND:VALARM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ICEventPtr event = eventWithLines(c.lines);
        ASSERT_TRUE(event);
        // Equal bytes mean that both routes agree, not that a value was read correctly; what is
        // read is the business of the calendar tests.
        expectSameAsLibical(*event);
    }
}

TEST(ICItemTextTest, FieldsNoTextCanHoldWriteLibicalsBytes)
{
    // Values set by the program: raw control characters, quotes, carets, empty parameters, NULs,
    // years out of range. Each case starts from an event with one field set.
    const QString controls = QStringLiteral("a\rb\bc\fd\te\"f^g\nh\\i;j,k");
    // The string above packs CR, backspace, form feed, tab, quote, caret, line feed, backslash,
    // semicolon and comma between letters, so a mismatch shows by its neighbours which character
    // was treated differently. The functions capture it by reference, which works because they run
    // within this test.
    const std::function<void(ICEvent &)> cases[] = {
        [&](ICEvent &e) { e.summary = std::make_shared<ICSummary>(controls); },
        [&](ICEvent &e) { e.summary = std::make_shared<ICSummary>(QStringLiteral("before") + QChar(0) + QStringLiteral("after")); },
        [&](ICEvent &e) {
            e.location = std::make_shared<ICLocation>(QStringLiteral("l"));
            e.location->setLanguage(QStringLiteral(""));
        },
        [&](ICEvent &e) {
            auto s = std::make_shared<ICSummary>(QStringLiteral("s"));
            s->xParameters().append(ICXParameter::parameterWithNameAndValue(QStringLiteral("X-EMPTY"), QStringLiteral("")));
            // The same characters now go into a parameter, where other rules apply than in a text
            // value: a comma or semicolon calls for quotes around the value and not for a
            // backslash.
            s->xParameters().append(ICXParameter::parameterWithNameAndValue(QStringLiteral("X-Q"), controls));
            e.summary = s;
        },
        [&](ICEvent &e) {
            auto a = std::make_shared<ICAttendee>(QStringLiteral("a@example.com"));
            // The common name is a parameter too, but one that libical knows by kind, so it is
            // checked apart from the X parameter above.
            a->setCommonName(controls);
            a->setLanguage(QStringLiteral("de"));
            e.attendees.append(a);
        },
        [&](ICEvent &e) { e.attendees.append(std::make_shared<ICAttendee>(QStringLiteral("mailto:a\\b\nc@example.com"))); },
        [&](ICEvent &e) { e.categories.append(std::make_shared<ICCategories>(QStringList{QStringLiteral("a;b"), controls})); },
        [&](ICEvent &e) {
            // One string passes through four property classes in a single event, as each class
            // writes its own text and could escape differently.
            e.resources.append(std::make_shared<ICResource>(controls));
            e.comments.append(std::make_shared<ICComment>(controls));
            e.relatedTo.append(std::make_shared<ICRelatedTo>(controls));
            e.uniqueIdentifier = std::make_shared<ICUID>(controls);
        },
        [&](ICEvent &e) { e.xProperties.append(ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-C"), controls)); },
        [&](ICEvent &e) { e.xProperties.append(ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-BAD NAME"), QStringLiteral("v"))); },
        [&](ICEvent &e) {
            // The year 10000 does not fit the four digits of an iCalendar date, and the zone name
            // holds a non-ASCII letter and quotes. Both routes must still give the same bytes and
            // report the same zone.
            e.dateTimeStart = std::make_shared<ICDate>(ICTimeValue{10000, 1, 1, 10, 0, 0});
            e.dateTimeStart->setTimeZoneID(QStringLiteral("Zone \xc3\xa4\"x\""));
        },
        [&](ICEvent &e) {
            e.dateTimeStart = std::make_shared<ICDate>(ICTimeValue{2020, 1, 1, 10, 0, 0});
            e.dateTimeStart->setTimeZoneID(QStringLiteral(""));
        },
        [&](ICEvent &e) { e.geographicPosition = ICGeographicPosition::withGeoType(icalgeotype{-0.0000004, 180.1234567}); },
        [&](ICEvent &e) { e.priority = std::make_shared<ICPriority>(-3); },
    };
    int n = 0;
    for (const auto &set : cases) {
        // The number in a failure message is the position in the list, counted from zero: 4 is the
        // attendee with control characters in the common name.
        SCOPED_TRACE(n++);
        // A new event for each case keeps the fields of one case out of the next.
        ICEvent event;
        // Writing fills in a missing time stamp. A fixed one means that neither route has to, and
        // the text does not depend on when the test runs.
        event.dateTimeStamp = ICDate::dateWithIcaltimetype(icaltime_from_string("20200101T000000Z"));
        set(event);
        expectSameAsLibical(event);
    }
}
