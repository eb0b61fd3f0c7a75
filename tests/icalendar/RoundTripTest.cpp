// Every .ics fixture read and written: each property of the input is in the output with the same
// parameters and value, except the normalisations the model makes on purpose (listed below).
#include "IcTestSupport.h"

#include "icalendar/ICAttendee.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICSummary.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>

using namespace ictest;

namespace {

// Component path ("VCALENDAR/VEVENT#0/VALARM#1") to its property lines, each as NAME, sorted
// parameters and value as libical reads them.
using PropertyLines = QMap<QString, QStringList>;

// Brings a property into a form where two spellings of the same thing are equal strings.
// Parameters are sorted because their order has no meaning, so CN=Bo;ROLE=CHAIR and
// ROLE=CHAIR;CN=Bo give the same line.
QString normalisedLine(icalproperty *p)
{
    QStringList params;
    for (icalparameter *x : ic::parameters(p)) {
        // The _r functions of libical return a buffer that the caller must free; fromUtf8 has
        // copied the text by then.
        char *t = icalparameter_as_ical_string_r(x);
        params << QString::fromUtf8(t);
        icalmemory_free_buffer(t);
    }
    params.sort();
    char *v = icalproperty_get_value_as_string_r(p);
    const QString value = QString::fromUtf8(v ? v : "");
    icalmemory_free_buffer(v);
    return ic::propertyName(p) + (params.isEmpty() ? QString() : ";" + params.join(';')) + ":" + value;
}

// Walks the tree depth first and files the lines of each component under its path.
void collect(icalcomponent *c, const QString &path, PropertyLines &out)
{
    for (icalproperty *p : ic::properties(c))
        out[path].append(normalisedLine(p));
    // Counts per parent and per kind, starting at 0, so the second alarm of the first event is
    // VCALENDAR/VEVENT#0/VALARM#1. Events and to-dos may change places without shifting a number,
    // but the order among components of one kind must be kept for the paths to match.
    QMap<QString, int> seen;
    for (icalcomponent *s : ic::components(c)) {
        const QString kind = ic::componentKindName(s);
        collect(s, QStringLiteral("%1/%2#%3").arg(path, kind).arg(seen[kind]++), out);
    }
}

// Uses libical's own reader and not ours, for the input and the output alike, so a mistake in our
// reader cannot hide itself. A text that libical refuses gives an empty map.
PropertyLines linesOf(const QByteArray &text)
{
    PropertyLines out;
    ic::ComponentPtr c(icalcomponent_new_from_string(text.constData()));
    if (c)
        collect(c.get(), ic::componentKindName(c.get()), out);
    return out;
}

// What the model changes on purpose: an input line matching `input` may come out as a line
// matching `output` (both regular expressions over the normalised line).
struct Normalisation {
    const char *input;
    const char *output;
    const char *why;
};
// A \1 in the output pattern stands for what the first group of the input pattern caught.
// DTSTAMP:19971210T080000 gives the pattern ^DTSTAMP:.*$, which asks only that some DTSTAMP
// without parameters was written, whatever its time.
const Normalisation kNormalisations[] = {
    {"^(DTSTAMP|CREATED|LAST-MODIFIED):.*$", "^\\1:.*$", "these times are written in UTC"},
};

// Parameters written with RFC 5545's default value (TRIGGER's RELATED=START, an attendee's
// CUTYPE, ROLE, PARTSTAT and RSVP) mean the same as no parameter.
QString withoutDefaultParameters(QString line)
{
    // The lookahead demands a separator after the parameter but leaves it in place. So
    // neighbouring defaults are all removed, and a longer value that merely starts like a default
    // is kept.
    static const QRegularExpression defaults(QStringLiteral(
        ";(RELATED=START|CUTYPE=INDIVIDUAL|ROLE=REQ-PARTICIPANT|PARTSTAT=NEEDS-ACTION|RSVP=FALSE|VALUE=URI)(?=[;:])"));
    return line.remove(defaults);
}

// Tries equality without default parameters first, with both sides stripped, so it does not matter
// which side spelled them out. Only then does it try the table, where one matching output line is
// enough.
bool normalisedMatch(const QString &in, const QStringList &outLines)
{
    for (const QString &o : outLines)
        if (withoutDefaultParameters(o) == withoutDefaultParameters(in))
            return true;
    for (const Normalisation &n : kNormalisations) {
        const QRegularExpression inRe(QString::fromLatin1(n.input));
        const QRegularExpressionMatch m = inRe.match(in);
        if (!m.hasMatch())
            continue;
        QString pattern = QString::fromLatin1(n.output);
        // Goes from the highest group down, so that \1 cannot eat the start of \10. The caught
        // text is escaped because it must match literally.
        for (int g = m.lastCapturedIndex(); g >= 1; --g)
            pattern.replace(QStringLiteral("\\%1").arg(g), QRegularExpression::escape(m.captured(g)));
        const QRegularExpression outRe(pattern);
        for (const QString &o : outLines)
            if (outRe.match(o).hasMatch())
                return true;
    }
    return false;
}

} // namespace

TEST(ICRoundTripTest, EveryFixturePropertyIsWrittenBack)
{
    LogCapture quiet;
    const QStringList fixtures = QDir(dataPath(QString())).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    // Without a lower limit, a wrong data path would give an empty list and the test would pass
    // without reading anything.
    ASSERT_GE(fixtures.size(), 5);
    for (const QString &name : fixtures) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray input = readData(name);
        auto cal = ICCalendar::calendarWithUTF8(input);
        if (!cal)
            continue; // texts that are no single calendar are refused (tested on their own)
        const QByteArray output = cal->iCalStringAsChar();
        const PropertyLines in = linesOf(input), out = linesOf(output);
        // A VTIMEZONE that lost a rule is written from the system zone of its name.
        const bool zoneReplaced = std::any_of(cal->readIssues().begin(), cal->readIssues().end(),
                                              [](const km::Error &e) { return e.code() == ic::ZoneReplaced; });
        for (auto it = in.begin(); it != in.end(); ++it) {
            // The prefix also covers the observances inside, such as
            // VCALENDAR/VTIMEZONE#0/DAYLIGHT#0.
            if (zoneReplaced && it.key().startsWith(QLatin1String("VCALENDAR/VTIMEZONE")))
                continue;
            // A component missing from the output gives an empty list, so each of its lines is
            // reported as lost. Lines that only the output has are not looked at.
            const QStringList written = out.value(it.key());
            for (const QString &line : it.value()) {
                // libical itself puts these into the parsed tree for lines it could not read; the
                // model does not have to write them.
                if (line.startsWith(QLatin1String("X-LIC-ERROR")))
                    continue;
                EXPECT_TRUE(written.contains(line) || normalisedMatch(line, written))
                    << it.key().toStdString() << " lost " << line.toStdString();
            }
        }
    }
}

TEST(ICRoundTripTest, PropertiesOfOtherProgramsAreKeptAndReadByOthers)
{
    LogCapture quiet;
    auto cal = ICCalendar::calendarWithUTF8(readData(QStringLiteral("carried-through.ics")));
    ASSERT_TRUE(cal);
    ASSERT_EQ(cal->toDos.size(), 2);
    const auto &child = cal->toDos[1];
    ASSERT_EQ(child->relatedTo.size(), 1);
    EXPECT_EQ(child->relatedTo[0]->identifier(), QStringLiteral("parent-1@example.com"));
    EXPECT_EQ(child->relatedTo[0]->relationshipType(), int(ICAL_RELTYPE_PARENT));
    EXPECT_EQ(child->summary->language(), QStringLiteral("de"));
    const auto &ev = cal->events.first();
    // value(0) is null for an event without alarms and the cast is null for an alarm of another
    // type, so the next line catches both.
    auto email = std::dynamic_pointer_cast<ICAlarmEmail>(ev->alarms.value(0));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->attendees().size(), 2);
    EXPECT_EQ(email->summary()->text(), QStringLiteral("Planning soon"));

    const QByteArray out = cal->iCalStringAsChar();
    QString err;
    const QStringList py = pythonReadComponent(out, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    // Each needle is name, parameters and value, with the parameters in alphabetical order; two
    // bars in a row mean no parameters. contains compares whole entries here, not parts of them.
    for (const char *needle : {"RELATED-TO|RELTYPE=PARENT|parent-1@example.com", "COLOR||turquoise", "COLOR||dodgerblue",
                               "CONFERENCE|FEATURE=AUDIO,VIDEO;LABEL=Join;VALUE=URI|https://meet.example.com/abc",
                               "SUMMARY|LANGUAGE=en-GB|Planning", "ACTION||EMAIL", "ATTENDEE|CN=Bo;CUTYPE=INDIVIDUAL;PARTSTAT=NEEDS-ACTION;ROLE=REQ-PARTICIPANT;RSVP=FALSE|mailto:bo@example.com"})
        EXPECT_TRUE(py.contains(QString::fromLatin1(needle))) << needle << "\n" << py.join('\n').toStdString();
}

TEST(ICRoundTripTest, RefusedPropertiesAreReadIssuesAndADamagedZoneFallsBack)
{
    LogCapture quiet;
    auto cal = ICCalendar::calendarWithUTF8(readData(QStringLiteral("refused-rules.ics")));
    ASSERT_TRUE(cal);
    QStringList issues;
    for (const km::Error &e : cal->readIssues())
        issues << e.localizedDescription();
    const QString all = issues.join('\n');
    // The exact number also rules out issues beyond the four checked below.
    EXPECT_EQ(issues.size(), 4) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("DAYLIGHT: Can't parse as RECUR value in RRULE property"))) << all.toStdString();
    // One more than the largest signed 32-bit number.
    EXPECT_TRUE(all.contains(QStringLiteral("COUNT=2147483648"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("INTERVAL=0"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("VTIMEZONE America/New_York lost a property"))) << all.toStdString();
    // A refused rule is left out altogether, not replaced by one with a corrected count or
    // interval.
    EXPECT_TRUE(cal->events[0]->recurrenceRules.isEmpty());
    // The summer rule the text lost comes from the system zone: July is EDT, and the zone written
    // has its daylight observance again.
    EXPECT_TRUE(cal->timeZoneComponents.isEmpty());
    // 13:00 UTC is 09:00 in New York at the summer offset of four hours; with only the winter
    // offset of five it would have come out as 14:00.
    EXPECT_EQ(cal->events[0]->dateTimeStart->date().toIsoString(), QStringLiteral("2027-07-15T13:00:00Z"));
    const QByteArray out = cal->iCalStringAsChar();
    EXPECT_TRUE(out.contains("BEGIN:DAYLIGHT")) << out.constData();
    EXPECT_FALSE(out.contains("X-LIC-ERROR"));
}

TEST(ICRoundTripTest, PartsNotReadAreReadIssues)
{
    struct Case {
        const char *inside; // lines of the calendar after its head
        // A part of the expected description, not the whole text.
        const char *issue;
    };
    const Case cases[] = {
        {"BEGIN:VEVENT\r\nUID:a\r\nBEGIN:VTODO\r\nUID:b\r\nEND:VTODO\r\nEND:VEVENT\r\n", "subcomponent that was not an alarm! (VTODO)"},
        {"BEGIN:VEVENT\r\nUID:a\r\nBEGIN:VALARM\r\nACTION:X-BUZZ\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\n", "alarm not handled"},
        {"BEGIN:VTODO\r\nUID:a\r\nBEGIN:VALARM\r\nACTION:X-BUZZ\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VTODO\r\n", "alarm not handled"},
        {"BEGIN:X-THING\r\nX-A:1\r\nEND:X-THING\r\n", "x-component"},
        {"BEGIN:VFREEBUSY\r\nUID:f\r\nEND:VFREEBUSY\r\n", "VFREEBUSY component is not read"},
    };
    for (const Case &c : cases) {
        LogCapture quiet;
        auto cal = ICCalendar::calendarWithUTF8(QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n") + c.inside + "END:VCALENDAR\r\n");
        // The unread part must not cost the calendar: it is still returned, and the loss appears
        // only among its issues.
        ASSERT_TRUE(cal) << c.issue;
        QStringList issues;
        for (const km::Error &e : cal->readIssues())
            issues << e.localizedDescription();
        // One skipped part must give one issue, so the properties inside it may not be reported as
        // well.
        EXPECT_EQ(issues.size(), 1) << c.issue << ": " << issues.join('\n').toStdString();
        EXPECT_TRUE(issues.join('\n').contains(QLatin1String(c.issue))) << c.issue << ": " << issues.join('\n').toStdString();
    }
}
