// The bounds a read event file keeps of its occurrences: every occurrence lies inside them, in
// any default zone, and a rule without an end has none (queries skip files by them).
#include "SysCalFixture.h"

#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/Occurrences.h"

#include <cmath>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

// Reads calendar texts of several shapes and checks the bounds worked out at reading against the
// occurrences worked out afterwards. Each text is read once, with no zone given, and then expanded
// in three default zones. One pair of bounds therefore has to hold for floating and all-day times,
// which move with the zone, as well as for fixed ones.
class ExtentTest : public SysCalFixture {};

TEST_F(ExtentTest, EveryOccurrenceLiesWithinTheFilesBounds)
{
    const auto event = [](const QStringList &lines) {
        return calendar(QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:x"),
                                    QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:x")}
                        + lines + QStringList{QStringLiteral("END:VEVENT")});
    };
    struct Case {
        const char *name;
        QByteArray text;
        // False expects at least one of the two bounds to be infinite; true expects both to be
        // finite.
        bool bounded;
    };
    // Each case puts an edge where a simple reading of DTSTART and DTEND could miss it. The weekly
    // rule starts on a Monday and takes two days a week, so its twelfth occurrence is on 12
    // February. The RDATE lies well over a year after the rule's second and last day. The moved
    // occurrence starts on 1 December 2026, before the DTSTART of 10 January 2027.
    const QList<Case> cases{
        {"single, zoned", event({QStringLiteral("DTSTART;TZID=Asia/Tokyo:20270104T230000"),
                                 QStringLiteral("DTEND;TZID=Asia/Tokyo:20270105T010000")}), true},
        {"all-day of three days", event({QStringLiteral("DTSTART;VALUE=DATE:20270104"), QStringLiteral("DTEND;VALUE=DATE:20270107")}), true},
        {"floating", event({QStringLiteral("DTSTART:20270104T233000"), QStringLiteral("DURATION:PT2H")}), true},
        {"weekly by count", event({QStringLiteral("DTSTART;TZID=Europe/Berlin:20270104T100000"), QStringLiteral("DURATION:PT1H"),
                                   QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=12;BYDAY=MO,FR")}), true},
        {"daily until, all-day", event({QStringLiteral("DTSTART;VALUE=DATE:20270104"),
                                        QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20270301")}), true},
        {"dates listed after the rule", event({QStringLiteral("DTSTART:20270104T100000Z"), QStringLiteral("DTEND:20270104T110000Z"),
                                               QStringLiteral("RRULE:FREQ=DAILY;COUNT=2"), QStringLiteral("RDATE:20280601T100000Z")}), true},
        {"no end", event({QStringLiteral("DTSTART:20270104T100000Z"), QStringLiteral("RRULE:FREQ=MONTHLY")}), false},
        {"an occurrence moved before the first",
         calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:m"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                   QStringLiteral("SUMMARY:m"), QStringLiteral("DTSTART:20270110T100000Z"), QStringLiteral("DTEND:20270110T110000Z"),
                   QStringLiteral("RRULE:FREQ=DAILY;COUNT=3"), QStringLiteral("END:VEVENT"), QStringLiteral("BEGIN:VEVENT"),
                   QStringLiteral("UID:m"), QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:moved"),
                   QStringLiteral("RECURRENCE-ID:20270111T100000Z"), QStringLiteral("DTSTART:20261201T080000Z"),
                   QStringLiteral("DTEND:20261201T090000Z"), QStringLiteral("END:VEVENT")}),
         true},
    };
    // The window is wider than every bounded case, so it cuts none of their occurrences off. It
    // also keeps the expansion of the endless rule finite.
    const double from = at("UTC", 2020, 1, 1), to = at("UTC", 2035, 1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = readItem(c.text, QString::fromLatin1(c.name));
        ASSERT_TRUE(r.file) << r.error.toStdString();
        EXPECT_EQ(std::isfinite(r.file->extentFrom) && std::isfinite(r.file->extentTo), c.bounded);
        // The first two zones lie at UTC+14 and UTC-11. The all-day event from 4 January starts at
        // 10:00 UTC on 3 January in the first and at 11:00 UTC on 4 January in the second.
        for (const char *zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "Europe/Berlin"}) {
            const std::vector<Occurrence> all = occurrencesInWindow(*r.file, from, to, QTimeZone(zone), QStringLiteral("x"));
            // Without this an empty result would skip the loop below and pass unnoticed.
            ASSERT_FALSE(all.empty());
            for (const Occurrence &o : all) {
                EXPECT_GE(o.start, r.file->extentFrom) << zone;
                EXPECT_LE(o.end, r.file->extentTo) << zone;
            }
        }
    }
}

} // namespace
