// Recurrence lines of the calendar transformer: store rules to one RRULE line and back, with every
// emitted line expanded by libical and by python3-dateutil over two years to the same instances.
#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "icalendar/ICTimeValue.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/wait.h>

using km::Date;
using km::google::GoogleCalendarObjectTransformer;
using km::ostore::ObjectRef;
namespace zc = km::zonecal;

namespace {

// Checks recurrence rules in both directions through GoogleCalendarObjectTransformer: rules built
// in the store must give exact RRULE lines, and incoming lines must give the right rule type and
// excluded dates. The helpers take local times in the zone that is the default when they are
// called, so a test that moves the pinned zone must do so first. The last test sends the emitted
// values through two independent expanders, libical in this process and dateutil in a Python child
// fed by a JSON file, and compares the instants as Unix seconds.
class GoogleRecurrenceTest : public km::test::ParisStoreTest {
protected:
    static km::TimeZone zone(const QString &name) { return km::TimeZone::named(name).value_or(km::TimeZone::utc()); }
    // The default zone is looked up at each call: local(2026, 5, 31) is midnight in Paris, or in
    // New York once the pin has moved there.
    double local(int y, int mo, int d, int h = 0, int mi = 0) { return zc::timeFromComponents(cachedDefaultTimeZone(), y, mo, d, h, mi); }
    // Types as the expected lines show them: 0 daily, 1 weekly, 2 monthly, 3 yearly. An interval
    // of 1 leaves INTERVAL out.
    ObjectRef<KMCalRecurrenceRule> rule(qint64 type, qint64 interval = 1)
    {
        auto r = store()->managedObjectContext()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        r->setRecurrenceType(type);
        r->setInterval(interval);
        return r;
    }
    // Replaces the rule's whole list of nth weekdays with this one entry. Weekdays count from
    // Sunday as 1, so (3, 2) is the second Tuesday.
    void nth(KMCalRecurrenceRule *r, int dow, int week) { r->setNthWeekDaysOfTheMonth({r->generateNthWeekDayWithDayOfWeek(dow, week)}); }
    GoogleCalendarObjectTransformer transformer;
};

// Prints an object from case id to Unix seconds. An all-day start stays naive because dateutil
// refuses a zone-aware start with a date-only UNTIL; the zone is attached to each occurrence
// afterwards. At most 1001 instants are kept, the same cap as in libicalInstances, so even a
// cut-off series compares equal.
const char *const kDateutilScript = R"PY(
import json, sys
from datetime import datetime
from dateutil import rrule, tz

out = {}
for c in json.load(open(sys.argv[1])):
    zone = tz.gettz(c["zone"])
    start = datetime(*c["start"])
    dtstart = start if c["allDay"] else start.replace(tzinfo=zone)
    times = []
    for dt in rrule.rrulestr(c["rule"], dtstart=dtstart):
        ts = (dt.replace(tzinfo=zone) if c["allDay"] else dt).timestamp()
        if ts > c["last"] or len(times) > 1000:
            break
        times.append(int(round(ts)))
    out[str(c["id"])] = times
json.dump(out, sys.stdout)
)PY";

// libical's instances of an RRULE value from a local start, as Unix seconds up to last.
QList<qint64> libicalInstances(const QString &value, const QString &zoneName, const zc::WallClock &s, bool allDay,
                               const km::TimeZone &z, qint64 last)
{
    const icalrecurrencetype r = icalrecurrencetype_from_string(value.toUtf8().constData());
    icaltimetype t = ICTimeValue::fromFields(s).toIcal();
    t.is_date = allDay;
    // A timed start needs its zone so that an UNTIL in UTC is weighed against the right instant.
    // An all-day start has a plain date as its UNTIL.
    if (!allDay)
        t.zone = icaltimezone_get_builtin_timezone(zoneName.toUtf8().constData());
    QList<qint64> out;
    // A null iterator gives an empty list, which the caller reports as a failure.
    icalrecur_iterator *it = icalrecur_iterator_new(r, t);
    if (!it)
        return out;
    for (icaltimetype o = icalrecur_iterator_next(it); !icaltime_is_null_time(o) && out.size() <= 1000;
         o = icalrecur_iterator_next(it)) {
        // The occurrence holds wall-clock fields, so zonecal turns them into an instant in z. Its
        // seconds run from another epoch than Unix, hence the offset.
        const qint64 unix = qint64(zc::timeFromComponents(z, o.year, o.month, o.day, o.hour, o.minute, o.second) + Date::kUnixOffset);
        if (unix > last)
            break;
        out.append(unix);
    }
    icalrecur_iterator_free(it);
    return out;
}

TEST_F(GoogleRecurrenceTest, OutgoingRulesAreWordedAsTheServiceReadsThem)
{
    const double start = local(2026, 5, 4, 9, 30); // Monday
    struct Case {
        const char *name;
        std::function<ObjectRef<KMCalRecurrenceRule>()> make;
        bool allDay;
        const char *expected;
    } cases[] = {
        {"weekly every 2 weeks on Monday and Wednesday",
         [&] {
             auto r = rule(1, 2);
             r->setDaysOfTheWeek(QList<int>{2, 4});
             return r;
         },
         false, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE\r\n"},
        {"monthly on the second Tuesday",
         [&] {
             auto r = rule(2);
             nth(r.get(), 3, 2);
             return r;
         },
         false, "RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2\r\n"},
        {"monthly on days of the month win over nth weekdays",
         [&] {
             auto r = rule(2);
             r->setDaysOfTheMonth(QList<int>{1, 15});
             nth(r.get(), 3, 2);
             return r;
         },
         false, "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15\r\n"},
        {"yearly in March on the second Sunday",
         [&] {
             auto r = rule(3);
             // BYMONTH keeps the set to the Sundays of March, so position 2 is 8 March in 2026;
             // without it the position would count through the whole year.
             r->setMonthsOfTheYear(QList<int>{3});
             nth(r.get(), 1, 2);
             return r;
         },
         false, "RRULE:FREQ=YEARLY;BYDAY=SU;BYMONTH=3;BYSETPOS=2\r\n"},
        {"yearly without months sends no BY part",
         [&] {
             auto r = rule(3);
             r->setDaysOfTheMonth(QList<int>{4});
             nth(r.get(), 1, 2);
             return r;
         },
         false, "RRULE:FREQ=YEARLY\r\n"},
        {"timed daily until 31 May at the start's time, in UTC",
         [&] {
             auto r = rule(0);
             r->setCreationTimeZone(cachedDefaultTimeZone());
             // The end date is midnight in Paris, 22:00Z on 30 May. Sent like that it would cut
             // off the occurrence of the 31st, so the line carries the start's time on that day:
             // 09:30 at UTC+2 is 07:30Z.
             r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndDate(Date(local(2026, 5, 31))));
             return r;
         },
         false, "RRULE:FREQ=DAILY;UNTIL=20260531T073000Z\r\n"},
        {"all-day daily until the date 31 May",
         [&] {
             auto r = rule(0);
             r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndDate(Date(local(2026, 5, 31))));
             return r;
         },
         true, "RRULE:FREQ=DAILY;UNTIL=20260531\r\n"},
        {"ten occurrences",
         [&] {
             auto r = rule(0);
             r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(10));
             return r;
         },
         false, "RRULE:FREQ=DAILY;COUNT=10\r\n"},
        {"an unknown type goes out daily",
         [&] { return rule(7, 3); }, false, "RRULE:FREQ=DAILY;INTERVAL=3\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.make();
        const std::optional<QString> line = transformer.transformOutgoingRecurrence(r.get(), Date(start), c.allDay);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->toStdString(), c.expected);
    }
    EXPECT_FALSE(transformer.transformOutgoingRecurrence(nullptr, Date(start), false));
}

TEST_F(GoogleRecurrenceTest, TimedUntilTakesTheCreationZonesTimeOfDay)
{
    // Created in New York at 09:30 there (15:30 in Paris): UNTIL is 31 May 09:30 New York time, so
    // the occurrence of 31 May stays in the series.
    auto r = rule(0);
    r->setCreationTimeZone(zone(QStringLiteral("America/New_York")));
    // Midnight of 31 May in Paris is still 18:00 on 30 May in New York. The expected 31 May shows
    // that the day is read in the default zone and only the time of day in the creation zone; a
    // day read in New York would end the series one occurrence early.
    r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndDate(Date(local(2026, 5, 31))));
    const double start = local(2026, 5, 4, 15, 30);
    EXPECT_EQ(transformer.transformOutgoingRecurrence(r.get(), Date(start), false)->toStdString(),
              "RRULE:FREQ=DAILY;UNTIL=20260531T133000Z\r\n");
}

// The first accepted rule wins and later ones are ignored, while EXDATE lines count whether or not
// a rule was accepted. A date-only exclusion becomes midnight in the default zone; a zoned one
// keeps its instant, so 09:30 in New York on 5 March, before summer time, is 14:30Z.
TEST_F(GoogleRecurrenceTest, IncomingLinesGiveTheFirstAcceptedRuleAndEveryExcludedDate)
{
    struct Case {
        const char *name;
        QStringList lines;
        int type; // -1: no rule
        QList<double> excluded;
    } cases[] = {
        {"daily with a date-only EXDATE of two dates",
         {QStringLiteral("RRULE:FREQ=DAILY"), QStringLiteral("EXDATE;VALUE=DATE:20260305,20260307")},
         0,
         {local(2026, 3, 5), local(2026, 3, 7)}},
        {"two rules: the first only",
         {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"), QStringLiteral("RRULE:FREQ=DAILY")}, 1, {}},
        {"only an RDATE", {QStringLiteral("RDATE;VALUE=DATE:20260305")}, -1, {}},
        {"an hourly rule gives none, its EXDATE still counts",
         {QStringLiteral("RRULE:FREQ=HOURLY"), QStringLiteral("EXDATE:20260305T100000Z")},
         -1,
         {zc::timeFromComponents(km::TimeZone::utc(), 2026, 3, 5, 10)}},
        {"a refused rule leaves the turn to the next",
         {QStringLiteral("RRULE:FREQ=HOURLY"), QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=3")}, 2, {}},
        {"a zoned EXDATE keeps its instant",
         {QStringLiteral("RRULE:FREQ=DAILY"), QStringLiteral("EXDATE;TZID=America/New_York:20260305T093000")},
         0,
         {zc::timeFromComponents(zone(QStringLiteral("America/New_York")), 2026, 3, 5, 9, 30)}},
        {"unparsable text", {QStringLiteral("RRULE:FREQ=;;;"), QStringLiteral("garbage")}, -1, {}},
        {"no lines", {}, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = transformer.transformIncomingRecurrence(c.lines, store());
        if (c.type < 0) {
            EXPECT_FALSE(in.rule);
        } else {
            ASSERT_TRUE(in.rule);
            EXPECT_EQ(in.rule->recurrenceType(), c.type);
        }
        QList<double> got;
        for (Date d : in.excludedDates)
            got.append(d.seconds());
        EXPECT_EQ(got, c.excluded);
    }
}

TEST_F(GoogleRecurrenceTest, EmittedRulesExpandAlikeInLibicalAndDateutil)
{
    struct Case {
        const char *zone;
        int y, mo, d, h, mi;
        bool allDay;
        std::function<ObjectRef<KMCalRecurrenceRule>()> make;
    };
    const QList<Case> cases = {
        {"Europe/Paris", 2026, 5, 4, 9, 30, false, [&] { auto r = rule(1, 2); r->setDaysOfTheWeek(QList<int>{2, 4}); return r; }},
        {"Europe/Paris", 2026, 5, 12, 18, 0, false, [&] { auto r = rule(2); nth(r.get(), 3, 2); return r; }},
        {"America/New_York", 2026, 3, 8, 10, 0, false, [&] { auto r = rule(3); r->setMonthsOfTheYear(QList<int>{3}); nth(r.get(), 1, 2); return r; }},
        {"America/New_York", 2026, 3, 1, 9, 30, false, [&] {
             // Runs with New York as the default zone, so UNTIL is 31 May 09:30 there, 13:30Z. The
             // series begins in winter time at 14:30Z and moves to 13:30Z on 8 March; 31 days of
             // March, 30 of April and 31 of May make the 92 checked at the end.
             auto r = rule(0);
             r->setCreationTimeZone(cachedDefaultTimeZone());
             r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndDate(Date(local(2026, 5, 31))));
             return r; }},
        {"Australia/Lord_Howe", 2026, 3, 30, 0, 0, true, [&] {
             // Every third midnight across 5 April, when Lord Howe's clocks go back by half an
             // hour; steps of 72 fixed hours would drift off midnight.
             auto r = rule(0, 3);
             r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndDate(Date(local(2026, 5, 31))));
             return r; }},
        {"Australia/Lord_Howe", 2026, 4, 1, 8, 15, false, [&] {
             auto r = rule(2);
             // Months without a 31st give one occurrence and do not use up the count: from 1 April
             // the tenth falls on 1 October.
             r->setDaysOfTheMonth(QList<int>{1, 31});
             r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(10));
             return r; }},
        {"Europe/Paris", 2026, 1, 1, 0, 0, true, [&] { return rule(3, 1); }},
    };
    struct Done {
        QString value;
        QList<qint64> libical;
    };
    QList<Done> done;
    QJsonArray input;
    for (const Case &c : cases) {
        const QString zoneName = QString::fromLatin1(c.zone);
        // Must come before make(), whose end dates and creation zones are taken from the default
        // zone.
        pin->setZone(zoneName);
        const km::TimeZone z = zone(zoneName);
        const double start = zc::timeFromComponents(z, c.y, c.mo, c.d, c.h, c.mi);
        auto r = c.make();
        const QString line = transformer.transformOutgoingRecurrence(r.get(), Date(start), c.allDay).value_or(QString());
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(line.startsWith(QStringLiteral("RRULE:")));
        const QString value = line.mid(6).trimmed();
        // Bounds the endless rules. The yearly case from 1 January 2026 reaches 1 January 2028
        // exactly at day 730, and both expanders keep an instant equal to last.
        const qint64 last = qint64(zc::addDays(z, start, 2 * 365) + Date::kUnixOffset);
        const zc::WallClock w = zc::components(z, start);
        done.append({value, libicalInstances(value, zoneName, w, c.allDay, z, last)});
        // Two empty expansions would compare equal later, so an empty one has to fail here.
        EXPECT_FALSE(done.last().libical.isEmpty());
        QJsonObject j;
        j[QStringLiteral("id")] = int(done.size() - 1);
        j[QStringLiteral("zone")] = zoneName;
        j[QStringLiteral("start")] = QJsonArray{w.year, w.month, w.day, w.hour, w.minute};
        j[QStringLiteral("allDay")] = c.allDay;
        j[QStringLiteral("rule")] = value;
        j[QStringLiteral("last")] = double(last);
        input.append(j);
    }
    const QString script = containerPath(QStringLiteral("google_rrule_dateutil.py"));
    const QString data = containerPath(QStringLiteral("google_rrules.json"));
    QFile sf(script), df(data);
    ASSERT_TRUE(sf.open(QIODevice::WriteOnly) && df.open(QIODevice::WriteOnly));
    sf.write(kDateutilScript);
    df.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Closing flushes the buffered writes; the child must find both files complete.
    sf.close();
    df.close();
    const km::test::PeerResult py = km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()), {script, data});
    ASSERT_TRUE(py.finished && WIFEXITED(py.status) && WEXITSTATUS(py.status) == 0) << py.err.toStdString();
    const QJsonObject dateutil = QJsonDocument::fromJson(py.out).object();
    for (qsizetype i = 0; i < done.size(); ++i) {
        SCOPED_TRACE(done[i].value.toStdString());
        // A case absent from the output reads as an empty list and fails against libical's
        // non-empty one.
        QList<qint64> theirs;
        for (const QJsonValue &n : dateutil.value(QString::number(i)).toArray())
            theirs.append(qint64(n.toDouble()));
        EXPECT_EQ(done[i].libical, theirs);
    }
    // The daily series until 31 May keeps its last day: 1 March to 31 May.
    EXPECT_EQ(done[3].libical.size(), 92);
}

} // namespace
