// Repeating VEVENTs as other programs write them, imported and compared with libical's own
// expansion over ten years: each is either held exactly (the stored rule with its deleted
// exceptions gives libical's occurrences, DTSTART first) or refused with a read issue naming it.
#include "ICalImportFixture.h"

#include "model/ICSImportError.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "recurrence/KMRecurringEventExpander.h"

#include <libical/ical.h>

#include <cstring>
#include <set>

namespace km::model::test {
namespace {

// Exact demands an import without any error and a stored rule whose occurrences equal libical's.
// Refused demands the RuleDropped error and an event that is still created but has no recurrence
// at all.
enum class Outcome { Exact, Refused };

struct RuleCase {
    const char *name;
    const char *start; // DTSTART wall clock in Europe/Paris (or a date)
    QStringList lines; // RRULE, EXRULE, RDATE, EXDATE lines
    Outcome outcome;
    // -1 leaves the count unchecked, while the two expansions are still compared with each other.
    // A number also pins libical's own result, so both sides cannot agree on a wrong set
    // unnoticed.
    int occurrences = -1; // in ten years, when the case fixes it
    const char *zone = "Europe/Paris"; // DTSTART's: a TZID, or UTC for a "Z" time
};

class OutsideRuleExactnessTest : public ICalImportFixture {
protected:
    // The length alone decides: "20260520" has 8 characters and is a date, "20260520T090000" has
    // 15 and is a time. A start written in another form would be taken for a time.
    static bool isDate(const char *start) { return std::strlen(start) == 8; }

    // libical's occurrences from DTSTART over ten years, as seconds since 2001 (dates: the
    // default zone's midnight): the RRULEs and RDATEs with DTSTART, less the EXRULEs and EXDATEs.
    static std::set<qint64> libicalOccurrences(const RuleCase &c)
    {
        // The string carries no zone, so libical repeats the bare wall clock. The zone is applied
        // only afterwards in secondsOf, which keeps a 09:00 start at 09:00 on both sides of a
        // daylight saving change.
        const icaltimetype s = icaltime_from_string(c.start);
        icaltimetype until = s;
        // The limit is inclusive, so the tenth anniversary counts: a yearly rule from 20 May 2026
        // gives 2026 to 2036, 11 occurrences, and a monthly one 121.
        until.year += 10;
        auto secondsOf = [&](icaltimetype t) {
            // A value ending in "Z" is converted from UTC, any other from the case's zone. That
            // lets the New York case match: 20260308T220000Z is 18:00 there, as daylight saving
            // began that morning, and so equals the occurrence of that day.
            return qint64(wall(icaltime_is_utc(t) ? QStringLiteral("UTC") : QString::fromLatin1(c.zone), t.year, t.month, t.day, isDate(c.start) ? 0 : t.hour,
                               isDate(c.start) ? 0 : t.minute, isDate(c.start) ? 0 : t.second));
        };
        auto expand = [&](const QString &value) {
            std::set<qint64> out;
            // The iterator starts at DTSTART, since the rule text alone holds no start. An EXRULE
            // is expanded from the same start, so its COUNT also runs from DTSTART.
            icalrecur_iterator *it = icalrecur_iterator_new(icalrecurrencetype_from_string(value.toUtf8().constData()), s);
            // A rule with COUNT ends with a null time; an endless one would never do so and is
            // stopped by the limit.
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && icaltime_compare(t, until) <= 0;
                 t = icalrecur_iterator_next(it))
                out.insert(secondsOf(t));
            icalrecur_iterator_free(it);
            return out;
        };
        // DTSTART goes in before any rule is read, so it counts even where the rule does not
        // select it. From 11 May 2026 with BYMONTHDAY=-1 that makes 1 + 120 month ends, 31 May
        // 2026 to 30 April 2036, thus 121.
        std::set<qint64> in{secondsOf(s)}, out;
        for (const QString &line : c.lines) {
            // Parameters are cut off with the second section:
            // "EXDATE;TZID=Europe/Paris:20260511T090000" gives the name EXDATE and the value
            // 20260511T090000. The TZID itself is not read, so a value without "Z" must be in the
            // case's zone.
            const QString name = line.section(u':', 0, 0).section(u';', 0, 0);
            const QString value = line.section(u':', 1);
            if (name == u"RRULE")
                in.merge(expand(value));
            else if (name == u"EXRULE")
                out.merge(expand(value));
            else if (name == u"RDATE" || name == u"EXDATE")
                for (const QString &v : value.split(u',')) {
                    const icaltimetype t = icaltime_from_string(v.toUtf8().constData());
                    // Only a real calendar day is passed on to secondsOf. A set also holds each
                    // second once, so an RDATE that the rule already produces does not raise the
                    // count.
                    if (QDate(t.year, t.month, t.day).isValid())
                        (name == u"RDATE" ? in : out).insert(secondsOf(t));
                }
        }
        // Removal waits until every line is read, so the order of the lines does not matter and an
        // exception wins over rules, added dates and DTSTART itself. With INTERVAL=7 from 4 May
        // and an EXRULE for 4, 5 and 6 May, only 4 May goes and the series begins on 11 May.
        for (qint64 x : out)
            in.erase(x);
        return in;
    }

    // The stored series' occurrences over the same ten years, less its deleted exceptions.
    static std::set<qint64> storedOccurrences(KMCalEvent *event, const RuleCase &c)
    {
        // The rule is dereferenced below without a check, so the caller must first make sure that
        // the event has one.
        const KMCalRecurrenceRule *rule = event->recurrenceRule();
        const double start = event->startDate()->seconds();
        const icaltimetype s = icaltime_from_string(c.start);
        // The window runs to the end of the tenth anniversary, while libical's stops at the
        // start's clock time on that day. Both give the same set because occurrences keep that
        // clock time.
        const double to = wall(QLatin1String(c.zone), s.year + 10, s.month, s.day, 23, 59, 59);
        QList<km::Date> all;
        const bool allDay = event->isAllDay();
        // Each recurrence type has its own expansion function, all called with the same arguments.
        // Any type other than daily, weekly or monthly goes to the yearly one.
        switch (rule->recurrenceType()) {
        case KMCalRecurrenceDaily:
            all = KMRecurringEventExpander::PerformDailyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, to, -1);
            break;
        case KMCalRecurrenceWeekly:
            all = KMRecurringEventExpander::PerformWeeklyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, to, -1);
            break;
        case KMCalRecurrenceMonthly:
            all = KMRecurringEventExpander::PerformMonthlyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, to, -1);
            break;
        default:
            all = KMRecurringEventExpander::PerformYearlyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, to, -1);
        }
        std::set<qint64> out;
        for (const km::Date &d : all)
            out.insert(qint64(d.seconds()));
        // An exception removes an occurrence only if its original time is the same whole second as
        // the expanded one. If it is off by an hour, the occurrence stays and the comparison with
        // libical fails.
        for (const ObjectRef<> &e : event->deletedExceptions())
            if (auto *x = dynamic_cast<KMCalEventException *>(e.get()))
                out.erase(qint64(x->originalOccurrenceTime()));
        return out;
    }
};

// Fields are positional, so a case that names a zone must also give a count. Counts follow from
// the ten-year window: 32 days from Monday 4 May hold four full weeks and four more weekdays, 20 +
// 4 = 24. The last working day gives 120 and not 121, because in May 2036 it is the 30th, one day
// after the window closes on the 29th.
const RuleCase kCases[] = {
    // Yearly with a day of the month: the start's day or another one.
    {"yearly, the start's day", "20260520T090000", {"RRULE:FREQ=YEARLY;BYMONTHDAY=20;BYMONTH=5"}, Outcome::Exact, 11},
    {"yearly, another day than the start's", "20260520T090000", {"RRULE:FREQ=YEARLY;BYMONTHDAY=24;BYMONTH=5"},
     Outcome::Refused},
    {"yearly in two months", "20260520T090000", {"RRULE:FREQ=YEARLY;BYMONTH=5,8"}, Outcome::Exact, 21},
    {"yearly in two months, the start's day", "20260520T090000", {"RRULE:FREQ=YEARLY;BYMONTH=5,8;BYMONTHDAY=20"},
     Outcome::Exact},
    {"yearly in two months, another day", "20260520T090000", {"RRULE:FREQ=YEARLY;BYMONTHDAY=24;BYMONTH=5,8"},
     Outcome::Refused},
    {"yearly on the last Monday of May", "20260525T090000", {"RRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=-1MO"}, Outcome::Exact},
    {"yearly every other year, counted", "20260520", {"RRULE:FREQ=YEARLY;INTERVAL=2;COUNT=4"}, Outcome::Exact, 4},
    // Monthly rules limited to months.
    {"every 12 months in May", "20260520T090000", {"RRULE:FREQ=MONTHLY;INTERVAL=12;BYMONTH=5"}, Outcome::Exact, 11},
    {"every 12 months, third Wednesday", "20260520T090000", {"RRULE:FREQ=MONTHLY;INTERVAL=12;BYMONTH=5;BYDAY=3WE"},
     Outcome::Exact},
    {"every 24 months in May", "20260520", {"RRULE:FREQ=MONTHLY;INTERVAL=24;BYMONTH=5,11"}, Outcome::Exact},
    {"every 3 months in four months", "20260520T090000",
     {"RRULE:FREQ=MONTHLY;INTERVAL=3;BYMONTH=2,5,8,11;BYMONTHDAY=20"}, Outcome::Exact, 41},
    {"monthly in two months", "20260520T090000", {"RRULE:FREQ=MONTHLY;BYMONTH=5,6"}, Outcome::Exact},
    {"every 5 months in May", "20260520T090000", {"RRULE:FREQ=MONTHLY;INTERVAL=5;BYMONTH=5"}, Outcome::Refused},
    // Pay days: the last working day, the last day of the month.
    {"last working day", "20260529T090000", {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"}, Outcome::Exact, 120},
    {"last working day, every month listed", "20260529",
     {"RRULE:FREQ=MONTHLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"}, Outcome::Exact, 120},
    {"last day of the month", "20260531T090000", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"}, Outcome::Exact, 121},
    // DTSTART is the first occurrence whether the rule selects it or not, here as in the standard.
    {"last day of the month, started earlier", "20260511T090000", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"}, Outcome::Exact,
     121},
    {"monthly, the start's day", "20260520T090000", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=20"}, Outcome::Exact, 121},
    {"monthly, another day", "20260520T090000", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=24"}, Outcome::Exact, 121},
    {"second-to-last day", "20260530T090000", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-2"}, Outcome::Refused},
    {"last Friday", "20260529T090000", {"RRULE:FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1"}, Outcome::Exact},
    // Removals and additions.
    {"daily without weekends, counted", "20260504T090000",
     {"RRULE:FREQ=DAILY;COUNT=32", "EXRULE:FREQ=WEEKLY;BYDAY=SA,SU"}, Outcome::Exact, 24},
    {"daily without weekends, endless", "20260504T090000", {"RRULE:FREQ=DAILY", "EXRULE:FREQ=WEEKLY;BYDAY=SA,SU"},
     Outcome::Refused},
    {"endless, the first three left out", "20260504T090000", {"RRULE:FREQ=DAILY;INTERVAL=7", "EXRULE:FREQ=DAILY;COUNT=3"},
     Outcome::Exact},
    {"weekly with an exception date", "20260504T090000",
     {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6", "EXDATE;TZID=Europe/Paris:20260511T090000"}, Outcome::Exact, 5},
    {"all-day with an exception date", "20260504", {"RRULE:FREQ=DAILY;COUNT=4", "EXDATE;VALUE=DATE:20260505"},
     Outcome::Exact, 3},
    {"an added date", "20260504T090000",
     {"RRULE:FREQ=WEEKLY;COUNT=5", "RDATE;TZID=Europe/Paris:20260506T090000"}, Outcome::Refused},
    {"an added date the rule has", "20260504T090000",
     {"RRULE:FREQ=WEEKLY;COUNT=5", "RDATE;TZID=Europe/Paris:20260511T090000"}, Outcome::Exact, 5},
    // A value that names no day (month 99) holds no occurrence.
    {"an added date that is no day", "20260504", {"RRULE:FREQ=WEEKLY;COUNT=5", "RDATE;VALUE=DATE:42299518"}, Outcome::Exact, 5},
    {"two rules", "20260504T090000", {"RRULE:FREQ=WEEKLY;COUNT=5", "RRULE:FREQ=MONTHLY;COUNT=3;BYMONTHDAY=20"},
     Outcome::Refused},
    // Other zones than the default one: the wall clock of the start's zone repeats.
    {"weekly in UTC across daylight saving", "20260302T090000", {"RRULE:FREQ=WEEKLY;COUNT=20"}, Outcome::Exact, 20, "UTC"},
    {"monthly in New York, last weekday", "20260227T180000", {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
     Outcome::Exact, 120, "America/New_York"},
    {"daily in New York with a UTC exception date", "20260306T180000",
     {"RRULE:FREQ=DAILY;COUNT=5", "EXDATE:20260308T220000Z"}, Outcome::Exact, 4, "America/New_York"},
    {"several set positions", "20260504T090000", {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1"}, Outcome::Refused},
};

// Each case is written out as VEVENT text, parsed and turned into an event, and only then judged
// by its outcome. All cases share one store and are saved together at the end.
TEST_F(OutsideRuleExactnessTest, EachRuleIsHeldExactlyOrRefusedWithAReadIssue)
{
    int n = 0;
    for (const RuleCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case gets a UID of its own, because the import runs with LookUp against a store
        // that already holds the events of the earlier cases.
        const QString uid = QStringLiteral("outside-%1").arg(++n);
        const QString title = QLatin1String(c.name);
        QStringList properties{"UID:" + uid, "SUMMARY:" + title};
        // A date start is written with VALUE=DATE and no duration. A UTC start takes a "Z" in
        // place of a TZID, and any other start names its zone.
        if (isDate(c.start))
            properties << QStringLiteral("DTSTART;VALUE=DATE:%1").arg(QLatin1String(c.start));
        else if (QLatin1String(c.zone) == u"UTC")
            properties << QStringLiteral("DTSTART:%1Z").arg(QLatin1String(c.start)) << QStringLiteral("DURATION:PT1H");
        else
            properties << QStringLiteral("DTSTART;TZID=%1:%2").arg(QLatin1String(c.zone), QLatin1String(c.start))
                       << QStringLiteral("DURATION:PT1H");
        properties << c.lines;
        km::Error error;
        const ICCalendarPtr calendar = parsed(vevent(properties));
        ASSERT_TRUE(calendar);
        KMCalEvent *event = KMCalEvent::eventFromICEvent(calendar->events.value(0), calendar.get(),
                                                         KMCalEvent::LocalEvent::LookUp, nullptr, nullptr, store(),
                                                         &error);
        // The event must exist for a refused rule too: only the repetition is given up, not the
        // event.
        ASSERT_TRUE(event);
        if (c.outcome == Outcome::Refused) {
            EXPECT_TRUE(error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) << error.toString().toStdString();
            EXPECT_TRUE(error.localizedDescription().contains("\"" + title + "\"")) << error.localizedDescription().toStdString();
            // The read issue names the rule, and the property that cannot be held.
            for (const QString &line : c.lines)
                if (!line.startsWith(u"RDATE")) {
                    EXPECT_TRUE(error.localizedDescription().contains(line)) << error.localizedDescription().toStdString();
                }
            // A refused rule must not be kept in part, since a series with wrong dates would look
            // like a good one.
            EXPECT_FALSE(event->hasRecurrence());
            continue;
        }
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        // This has to stop the test on failure, because storedOccurrences dereferences the rule.
        ASSERT_TRUE(event->hasRecurrence() && event->recurrenceRule());
        const std::set<qint64> expected = libicalOccurrences(c);
        const std::set<qint64> stored = storedOccurrences(event, c);
        EXPECT_EQ(stored, expected);
        if (c.occurrences >= 0) {
            EXPECT_EQ(int(expected.size()), c.occurrences);
        }
    }
    save();
}

} // namespace
} // namespace km::model::test
