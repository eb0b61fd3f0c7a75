// Stored rules to and from the system rule and RRULE on a temporary store: the field mapping as
// tables, refusals of patterns the stored rule cannot hold, ends in both zones pinned, and RRULE
// fixtures whose export libical and python3-dateutil expand to the instances ours gives.
#include "ModelTestSupport.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "recurrence/KMRecurringEventExpander.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace recurrence_rule_conversions_test {

using km::Date;
using km::ostore::ObjectRef;
using km::syscal::EKRecurrenceDayOfWeek;
using km::syscal::EKRecurrenceEnd;
using km::syscal::EKRecurrenceRule;
namespace zc = km::zonecal;

// The tests take the temporary store, the zone pin and the container path from the base fixture;
// the two helpers here serve several of them.
class RecurrenceRuleConversionsTest : public km::test::ParisStoreTest {
protected:
    // Counts the rule objects of the context. Tests compare it before and after a refused
    // conversion, so a rule inserted and then left behind by the refusal would show.
    qint64 ruleCount() { return store()->managedObjectContext()->count(km::ostore::FetchRequest(QStringLiteral("KMCalRecurrenceRule"))); }
    // An unknown name falls back to UTC instead of failing, so a misspelt zone shows up as shifted
    // times further on, not as an error here.
    static km::TimeZone zone(const QString &name) { return km::TimeZone::named(name).value_or(km::TimeZone::utc()); }

};

// "weekly every=2 wd=2,4 md=.. mo=.. nth=3@2,6@2 end=count:8" : the fields a conversion sets.
QString shape(const KMCalRecurrenceRule &r)
{
    // The stored type is the index here, 0 for daily to 3 for yearly. The clamp keeps the access
    // in bounds, so a type of 4 would print as yearly.
    static const char *const types[] = {"daily", "weekly", "monthly", "yearly"};
    QString s = QString::fromLatin1(types[std::clamp<qint64>(r.recurrenceType(), 0, 3)]);
    if (r.interval() != 1)
        s += QStringLiteral(" every=%1").arg(r.interval());
    // A null list and an empty one both print nothing, so a shape cannot tell a field that was
    // never set from one set to no values.
    auto list = [&](const char *key, const KMCalNumberList &l) {
        if (!l || l->isEmpty())
            return;
        QStringList parts;
        for (int n : *l)
            parts << QString::number(n);
        s += QStringLiteral(" %1=%2").arg(QLatin1String(key), parts.join(QLatin1Char(',')));
    };
    list("wd", r.daysOfTheWeek());
    list("md", r.daysOfTheMonth());
    list("mo", r.monthsOfTheYear());
    // Each entry prints as weekday@week, with weekdays from 1 for Sunday to 7 for Saturday: 3@2 is
    // the second Tuesday, 1@-1 the last Sunday.
    QStringList nth;
    for (const KMCalNthWeekDayRef &n : r.nthWeekDaysOfTheMonth())
        nth << QStringLiteral("%1@%2").arg(n->dow()).arg(n->weekNum());
    // Sorted as text, so the expected strings do not depend on the order in which the rule returns
    // its entries.
    nth.sort();
    if (!nth.isEmpty())
        s += QStringLiteral(" nth=") + nth.join(QLatin1Char(','));
    // A date end prints without its time. The exact second depends on the zone, and
    // SystemEndsInBothZones checks it.
    if (const auto e = r.recurrenceEnd())
        s += e->usesEndDate() ? QStringLiteral(" end=date") : QStringLiteral(" end=count:%1").arg(e->occurrenceCount());
    // A first weekday of 0 counts as not set and is left out.
    if (r.fdow())
        s += QStringLiteral(" fdow=%1").arg(r.fdow());
    return s;
}

// Takes the fields in the order the tables need them. Each day is a pair of weekday and week
// number, where week 0 means a plain weekday without a position.
EKRecurrenceRule ek(int frequency, int interval, QList<EKRecurrenceDayOfWeek> days, QList<int> monthDays = {},
                    QList<int> months = {}, QList<int> positions = {}, std::optional<EKRecurrenceEnd> end = std::nullopt)
{
    // The two empty lists sit between the months and the set positions in the constructor, so
    // positions must stay behind them.
    return EKRecurrenceRule(frequency, interval, days, monthDays, months, {}, {}, positions, end);
}

// Parses an RRULE value, without its "RRULE:" prefix, through libical and wraps the struct in the
// type that the import takes.
ICRecurrenceRulePtr rrule(const char *value)
{
    const icalrecurrencetype r = icalrecurrencetype_from_string(value);
    return ICRecurrenceRule::ruleWithIcalRuleStruct(r);
}

// Each rule goes system to stored to system to stored. The shapes of the two stored rules must
// agree, which catches a field that one direction reads and the other drops.
TEST_F(RecurrenceRuleConversionsTest, SystemRulesImportAndExportBack)
{
    struct Case {
        const char *name;
        EKRecurrenceRule rule;
        const char *shape;
        // False where the rule written back states the same days in another form than the input. A
        // Tuesday with set position -1 is stored as 3@-1, the same as a Tuesday carrying week -1
        // itself, so the input form is gone.
        bool sameForm = true;
    };
    // Frequencies run from 0 for daily to 3 for yearly. Monday to Friday with set position -1
    // becomes five entries that share week -1, and weekdays without a position get week 1.
    const Case cases[] = {
        {"weekly Monday and Wednesday every 2 weeks, 8 times",
         ek(1, 2, {{2, 0}, {4, 0}}, {}, {}, {}, EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(8)),
         "weekly every=2 wd=2,4 end=count:8"},
        {"monthly second Tuesday", ek(2, 1, {{3, 2}}), "monthly nth=3@2"},
        {"monthly Tuesday with set position -1", ek(2, 1, {{3, 0}}, {}, {}, {-1}), "monthly nth=3@-1", false},
        {"monthly last working day", ek(2, 1, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, {}, {}, {-1}),
         "monthly nth=2@-1,3@-1,4@-1,5@-1,6@-1"},
        {"monthly on weekdays without any position: the first of them", ek(2, 1, {{2, 0}, {6, 0}}),
         "monthly nth=2@1,6@1", false},
        {"monthly days", ek(2, 3, {}, {1, 15}), "monthly every=3 md=1,15"},
        {"monthly plain", ek(2, 1, {}), "monthly"},
        {"yearly last Sunday of October", ek(3, 1, {{1, -1}}, {}, {10}), "yearly mo=10 nth=1@-1"},
        {"yearly months", ek(3, 1, {}, {}, {1, 7}), "yearly mo=1,7"},
        {"daily with a week start", [] {
             // The first weekday is not among the arguments of ek(), so a lambda called on the
             // spot sets it on a copy before the row is built.
             auto r = ek(0, 4, {});
             r.setFirstDayOfTheWeek(2);
             return r;
         }(), "daily every=4 fdow=2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto rule = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(&c.rule, false, store(),
                                                                                                  std::nullopt);
        ASSERT_TRUE(rule);
        EXPECT_EQ(shape(*rule).toStdString(), c.shape);
        // The comparison reads positions as the system form of the stored rule writes them.
        EXPECT_EQ(rule->isEqualToEkRecurrenceRule(&c.rule), c.sameForm);
        // The system form read back gives the same stored rule.
        const auto back = rule->ekRule();
        ASSERT_TRUE(back);
        auto again = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(&*back, false, store(),
                                                                                                   std::nullopt);
        ASSERT_TRUE(again);
        // The first weekday does not survive the way through the system form, so it is taken out
        // of the expected shape: "daily every=4 fdow=2" comes back as "daily every=4". For the
        // other rows the removal finds nothing.
        EXPECT_EQ(shape(*again).toStdString(), shape(*rule).remove(QStringLiteral(" fdow=2")).toStdString());
        // A rule equals its own system form, also in the rows where it differs from the form it
        // was imported from.
        EXPECT_TRUE(rule->isEqualToEkRecurrenceRule(&*back));
    }
}

// Covers how several weekdays sharing a position are written, and the cases in which there is no
// system rule or no stored rule to give.
TEST_F(RecurrenceRuleConversionsTest, SystemFormOfNthWeekdaysAndRulesWithoutOne)
{
    // The temporary system rule lives until the end of this full statement, so the raw pointer is
    // valid for the whole call.
    auto rule = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
        std::make_unique<EKRecurrenceRule>(ek(2, 1, {{2, 0}, {6, 0}}, {}, {}, {1})).get(), false, store(), std::nullopt);
    ASSERT_TRUE(rule);
    const auto out = rule->ekRule();
    ASSERT_TRUE(out);
    // The shared week goes out as one set position on plain weekdays, not as a week on each day.
    // The two differ: in January 2027 the first of Monday or Friday is the 1st alone, while first
    // Monday and first Friday are the 4th and the 1st.
    EXPECT_EQ(out->daysOfTheWeek(), (QList<EKRecurrenceDayOfWeek>{{2, 0}, {6, 0}}));
    EXPECT_EQ(out->setPositions(), QList<int>{1});
    EXPECT_FALSE(out->recurrenceEnd());

    // The first Friday alone shares the position but lacks the Monday, so it is another rule. A
    // null system rule compares as unequal too.
    const EKRecurrenceRule single = ek(2, 1, {{6, 1}});
    EXPECT_FALSE(rule->isEqualToEkRecurrenceRule(&single));
    EXPECT_FALSE(rule->isEqualToEkRecurrenceRule(nullptr));

    // An interval of 0 has no system form, and the export returns empty instead of a rule.
    rule->setInterval(0);
    EXPECT_FALSE(rule->ekRule());
    // Frequency 4 lies past yearly, the last type a stored rule has. The import must refuse it and
    // leave the number of stored rules as it was.
    const EKRecurrenceRule hourly(4, 1, std::nullopt);
    const qint64 before = ruleCount();
    EXPECT_FALSE(KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(&hourly, false, store(),
                                                                                               std::nullopt));
    EXPECT_EQ(ruleCount(), before);
}

// One zone lies ahead of GMT and one behind, so a mistake in the day shift that happens to cancel
// out in one of them shows in the other.
TEST_F(RecurrenceRuleConversionsTest, SystemEndsInBothZones)
{
    for (const char *z : {"Europe/Paris", "America/New_York"}) {
        SCOPED_TRACE(z);
        pin->setZone(QString::fromLatin1(z));
        const km::TimeZone local = zone(QString::fromLatin1(z));
        // All-day: the system end is midnight GMT of 30 June.
        const double gmtMidnight = zc::timeFromComponents(km::TimeZone::utc(), 2027, 6, 30);
        const EKRecurrenceRule allDay = ek(0, 1, {}, {}, {}, {}, EKRecurrenceEnd::recurrenceEndWithEndDate(Date(gmtMidnight)));
        auto rule = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(&allDay, true, store(),
                                                                                                  std::nullopt);
        ASSERT_TRUE(rule);
        // The GMT day is carried over as a calendar day: the stored end is the last second of 30
        // June in the local zone.
        EXPECT_EQ(rule->recurrenceEnd()->endTime(), zc::timeFromComponents(local, 2027, 6, 30, 23, 59, 59));
        // ekRule() takes no arguments, so the all-day state has to be on the rule before the
        // export. The end then comes out as the last second of 30 June in GMT.
        rule->setIsAllDayEKCalendarItem(true);
        EXPECT_EQ(rule->ekRule()->recurrenceEnd()->endDate->seconds(),
                  zc::timeFromComponents(km::TimeZone::utc(), 2027, 6, 30, 23, 59, 59));
        // The input ends at 00:00:00 GMT and the export at 23:59:59 GMT of the same day, and still
        // the two rules count as equal.
        EXPECT_TRUE(rule->isEqualToEkRecurrenceRule(&allDay));

        // Timed: an end at 10:00 on the 10th with occurrences at 15:00 ends on the 9th; at 15:00 it keeps the 10th.
        const double start = zc::timeFromComponents(local, 2027, 1, 4, 15);
        // With the end at 10:00 on the 10th, that day's 15:00 occurrence is already past it, so
        // the 9th is the last day. An end exactly at 15:00 still includes its occurrence.
        for (const auto &[hour, lastDay] : {std::pair{10, 9}, std::pair{15, 10}}) {
            const EKRecurrenceRule timed = ek(0, 1, {}, {}, {}, {},
                                              EKRecurrenceEnd::recurrenceEndWithEndDate(Date(zc::timeFromComponents(local, 2027, 1, 10, hour))));
            // The start date is passed here because its time of day decides which day is the last.
            // The all-day import above does without it.
            auto t = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(&timed, false, store(), Date(start));
            ASSERT_TRUE(t);
            // Whichever day is chosen, the stored end is its last second, not the time the system
            // rule gave. The hour is printed to tell the two cases apart.
            EXPECT_EQ(t->recurrenceEnd()->endTime(), zc::timeFromComponents(local, 2027, 1, lastDay, 23, 59, 59)) << hour;
        }
    }
}

// Each pattern must be refused with an error and without a trace in the store, by the RRULE import
// and, where the system rule can express it, by that import as well.
TEST_F(RecurrenceRuleConversionsTest, PatternsTheStoredRuleCannotHoldAreRefused)
{
    struct Case {
        const char *name;
        const char *rrule;     // imported as RRULE
        std::optional<EKRecurrenceRule> system; // and as a system rule where that form can say it
    };
    // Entries sharing a week stand for one day a month, the first or last among those weekdays.
    // BYDAY=1MO,1TU names two days, 4 and 5 January 2027, while the entries 2@1,3@1 would keep
    // just the 4th, so it is refused.
    const Case cases[] = {
        {"last day of the month", "FREQ=MONTHLY;BYMONTHDAY=-1", ek(2, 1, {}, {-1})},
        {"yearly from the end of February", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", ek(3, 1, {}, {-1}, {2})},
        {"several set positions", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1",
         ek(2, 1, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, {}, {}, {1, -1})},
        {"mixed BYDAY positions", "FREQ=MONTHLY;BYDAY=1MO,-1FR", ek(2, 1, {{2, 1}, {6, -1}})},
        {"plain and positioned weekdays", "FREQ=YEARLY;BYMONTH=5;BYDAY=MO,-1FR", ek(3, 1, {{2, 0}, {6, -1}}, {}, {5})},
        {"two weekdays with their own position", "FREQ=MONTHLY;BYDAY=1MO,1TU", ek(2, 1, {{2, 1}, {3, 1}})},
        {"another calendar scale", "RSCALE=HEBREW;FREQ=YEARLY;BYMONTH=5", std::nullopt},
        {"a leap month", "FREQ=YEARLY;BYMONTH=5L", std::nullopt},
        // Held, these would run on other days than they name.
        {"weekdays of a daily rule", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", std::nullopt},
        {"Friday the 13th", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", std::nullopt},
        {"every Monday of the month", "FREQ=MONTHLY;BYDAY=MO", std::nullopt},
        {"a weekday in every week of a yearly rule", "FREQ=YEARLY;BYDAY=SU", std::nullopt},
        {"months of a weekly rule", "FREQ=WEEKLY;BYMONTH=6,7,8;BYDAY=SA", std::nullopt},
    };
    // Taken before the loop and compared once at the end, so it covers both imports of every row
    // and the two single refusals below.
    const qint64 before = ruleCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ICRecurrenceRulePtr ic = rrule(c.rrule);
        // A null rule gives no stored rule either, so without this check a value that failed to
        // parse could pass for a refusal.
        ASSERT_TRUE(ic) << c.rrule;
        km::Error error;
        EXPECT_FALSE(KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(ic, store(), {}, std::nullopt, &error));
        EXPECT_EQ(error.domain(), KMCalRecurrenceRule::kConversionErrorDomain);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        // Rows that a system rule can express must be refused there with the same code as for the
        // RRULE. The codes are compared with each other, so the table needs no numbers.
        if (c.system) {
            km::Error systemError;
            EXPECT_FALSE(KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
                &*c.system, false, store(), std::nullopt, &systemError));
            EXPECT_EQ(systemError.code(), error.code());
        }
    }
    km::Error widened; // the read issue names the rule
    EXPECT_FALSE(KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule("FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13"), store(),
                                                                                      {}, std::nullopt, &widened));
    // The description has to quote the rule in full, with its parts in the order they were given.
    EXPECT_TRUE(widened.localizedDescription().contains(QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13")))
        << widened.localizedDescription().toStdString();
    // An hourly RRULE has no stored type. Here it is enough that some error is set; its domain and
    // text are not looked at.
    km::Error hourly;
    EXPECT_FALSE(KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule("FREQ=HOURLY"), store(), {},
                                                                                      std::nullopt, &hourly));
    EXPECT_FALSE(hourly.isNull());
    EXPECT_EQ(ruleCount(), before);
}

// Checks what a stored rule holds after an RRULE import. Weekdays come out in ascending order,
// SA,MO as 2,7, and WKST=MO leaves the first weekday unset, unlike the system import, which keeps
// it.
TEST_F(RecurrenceRuleConversionsTest, RRuleFieldsImportAsTheSettersHoldThem)
{
    const struct {
        const char *rrule;
        const char *shape;
    } cases[] = {
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1", "monthly nth=2@1"},
        {"FREQ=MONTHLY;BYDAY=TU,TH;BYSETPOS=-1", "monthly nth=3@-1,5@-1"},
        {"FREQ=YEARLY", "yearly"},
        {"FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;COUNT=4", "yearly mo=10 nth=1@-1 end=count:4"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SA,MO;WKST=MO", "weekly every=2 wd=2,7"},
        {"FREQ=DAILY;UNTIL=20270301", "daily end=date"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rrule);
        auto rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule(c.rrule), store(), {}, std::nullopt);
        ASSERT_TRUE(rule);
        EXPECT_EQ(shape(*rule).toStdString(), c.shape);
        // An imported rule is tied to the default zone of the moment, so tests that need another
        // one pin it first or set it afterwards.
        EXPECT_EQ(rule->creationTimeZone(), cachedDefaultTimeZone());
    }
    // A null iCalendar rule gives no stored rule, and the caller may leave out the error argument.
    EXPECT_FALSE(KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(nullptr, store(), {}, std::nullopt));
}

// Compares the exported text to the byte, with the order of the parts and the closing line break.
TEST_F(RecurrenceRuleConversionsTest, ExportWritesTheRuleAndItsEnd)
{
    const km::TimeZone paris = zone(QStringLiteral("Europe/Paris"));
    // The export takes the time of day for a timed UNTIL from this start: 09:30 in Paris is 08:30
    // UTC in winter, hence 20270301T083000Z.
    const Date start(zc::timeFromComponents(paris, 2027, 1, 4, 9, 30));
    // A monthly rule writes its position as BYSETPOS, a yearly one inside BYDAY. With BYMONTH=3,10
    // a BYSETPOS=-1 would pick one Sunday from the whole year, the last of October, and lose the
    // one in March.
    const struct {
        const char *in;
        bool dateOnly;
        const char *out;
    } cases[] = {
        {"FREQ=DAILY;UNTIL=20270301", true, "RRULE:FREQ=DAILY;UNTIL=20270301\r\n"},
        {"FREQ=DAILY;UNTIL=20270301", false, "RRULE:FREQ=DAILY;UNTIL=20270301T083000Z\r\n"},
        {"FREQ=WEEKLY;BYDAY=MO,FR;COUNT=5", false, "RRULE:FREQ=WEEKLY;COUNT=5;BYDAY=MO,FR\r\n"},
        {"FREQ=MONTHLY;BYDAY=2TU", false, "RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2\r\n"},
        {"FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU", false, "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3,10\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        auto rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule(c.in), store(), {}, std::nullopt);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->iCalFormatWithStartDateIsDateOnly(start, c.dateOnly).toStdString(), c.out);
    }
    // A rule of another zone ends at its own last occurrence: 20:00 in New York on the 28th, as the
    // end (the 1st, Paris) falls before 20:00 on the 1st there.
    auto other = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule("FREQ=DAILY;UNTIL=20270301"), store(),
                                                                                     {}, std::nullopt);
    const km::TimeZone ny = zone(QStringLiteral("America/New_York"));
    // The import has just set the default zone, so the other one must be set after it. Even the
    // last second of 1 March in Paris is 17:59:59 in New York, before that day's 20:00 occurrence;
    // 20:00 on 28 February is 01:00 UTC on 1 March.
    other->setCreationTimeZone(ny);
    EXPECT_EQ(other->iCalFormatWithStartDateIsDateOnly(Date(zc::timeFromComponents(ny, 2027, 1, 4, 20)), false).toStdString(),
              "RRULE:FREQ=DAILY;UNTIL=20270301T010000Z\r\n");

    // Nth weekdays of a yearly rule without months are not written.
    auto rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule("FREQ=YEARLY;INTERVAL=2"), store(), {},
                                                                                    std::nullopt);
    // Adds a first Monday to a yearly rule that names no month. In an RRULE without BYMONTH,
    // BYDAY=1MO would mean the first Monday of the year, and the export leaves the entry out.
    rule->setNthWeekDaysOfTheMonth({rule->generateNthWeekDayWithDayOfWeek(2, 1)});
    EXPECT_EQ(rule->iCalFormatWithStartDateIsDateOnly(start, false), QStringLiteral("RRULE:FREQ=YEARLY;INTERVAL=2\r\n"));
}

// Expands the fixture's own RRULE ("in") and our export ("out") from one start and prints both
// lists of Unix seconds under the case's id. All-day cases run without a zone, because dateutil
// does not accept a date-only UNTIL with a zoned start; the zone is put on each instance
// afterwards. Instances past "last" end a list.
const char *const kDateutilScript = R"PY(
import json, sys
from datetime import datetime
from dateutil import rrule, tz

out = {}
for c in json.load(open(sys.argv[1])):
    zone = tz.gettz(c["zone"])
    start = datetime(*c["start"])
    res = {}
    for key in ("in", "out"):
        times = []
        rule = rrule.rrulestr(c[key], dtstart=start if c["allDay"] else start.replace(tzinfo=zone))
        for dt in rule:
            ts = (dt.replace(tzinfo=zone) if c["allDay"] else dt).timestamp()
            if ts > c["last"] or len(times) > 1000:
                break
            times.append(int(round(ts)))
        res[key] = times
    out[str(c["id"])] = res
json.dump(out, sys.stdout)
)PY";

// The start is written as 20270104 for an all-day event and as 20270104T0930 for a timed one. The
// rrule is a bare value without its prefix.
struct Fixture {
    QString zone, start, rrule;
};

// Reads one fixture a line as zone|start|rrule, skipping blank lines and those that begin with #.
QList<Fixture> readFixtures()
{
    QList<Fixture> out;
    QFile f(QStringLiteral(KM_MODEL_TEST_DATA "/rrule-fixtures.txt"));
    // A file that cannot be opened gives an empty list, which the minimum size asserted in the
    // test turns into a failure.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line).trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = l.split(QLatin1Char('|'));
        // A line without exactly three fields is dropped silently, so a typo in the data removes
        // its case and may not fail the test.
        if (parts.size() == 3)
            out.append({parts[0].trimmed(), parts[1].trimmed(), parts[2].trimmed()});
    }
    return out;
}

// libical's instances of an RRULE value from a local start, as Unix seconds up to last.
QList<qint64> libicalInstances(const QString &value, const QString &zoneName, const zc::WallClock &s, bool allDay,
                               const km::TimeZone &z, qint64 last)
{
    const icalrecurrencetype r = icalrecurrencetype_from_string(value.toUtf8().constData());
    icaltimetype t = ICTimeValue::fromFields(s).toIcal();
    // The date flag and the zone have to match the form of UNTIL: a date alone for all-day rules,
    // and a zone for timed ones so that a UNTIL in UTC is compared as an instant.
    t.is_date = allDay;
    if (!allDay)
        t.zone = icaltimezone_get_builtin_timezone(zoneName.toUtf8().constData());
    QList<qint64> out;
    icalrecur_iterator *it = icalrecur_iterator_new(r, t);
    // If libical cannot iterate the rule, the empty list does not match ours, which the test
    // requires to hold at least one instance.
    if (!it)
        return out;
    // A null time marks the end of the rule. The size limit stops an endless rule after 1001
    // instances, the same number at which the Python script stops.
    for (icaltimetype o = icalrecur_iterator_next(it); !icaltime_is_null_time(o) && out.size() <= 1000;
         o = icalrecur_iterator_next(it)) {
        // libical returns wall-clock fields, so they are turned into an instant in the fixture's
        // zone and then moved from the epoch of Date to the Unix one.
        const qint64 unix = qint64(zc::timeFromComponents(z, o.year, o.month, o.day, o.hour, o.minute, o.second) + Date::kUnixOffset);
        if (unix > last)
            break;
        out.append(unix);
    }
    icalrecur_iterator_free(it);
    return out;
}

// JSON numbers arrive as doubles, which hold Unix seconds exactly. A missing value reads as an
// empty list.
QList<qint64> unixList(const QJsonValue &v)
{
    QList<qint64> out;
    for (const QJsonValue &n : v.toArray())
        out.append(qint64(n.toDouble()));
    return out;
}

// The first loop imports, expands and exports every fixture and collects the input for Python,
// which then runs once for all of them. The last loop compares our instances with those of both
// libraries.
TEST_F(RecurrenceRuleConversionsTest, RRuleFixturesExpandAlikeAfterImportAndExport)
{
    const QList<Fixture> fixtures = readFixtures();
    ASSERT_GE(fixtures.size(), 10);
    struct Done {
        Fixture f;
        QList<qint64> ours, libical;
        QString exported;
    };
    QList<Done> done;
    QJsonArray input;
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE((f.zone + QLatin1Char(' ') + f.rrule).toStdString());
        // The import ties the rule to the default zone, so the pin has to follow the fixture
        // before the import.
        pin->setZone(f.zone);
        const km::TimeZone z = zone(f.zone);
        const bool allDay = !f.start.contains(QLatin1Char('T'));
        const QString s = f.start;
        const double start = zc::timeFromComponents(z, s.mid(0, 4).toLong(), s.mid(4, 2).toLong(), s.mid(6, 2).toLong(),
                                                    allDay ? 0 : s.mid(9, 2).toLong(), allDay ? 0 : s.mid(11, 2).toLong());
        // Our expansion gets this as the end of its window, and both libraries stop past it, so
        // endless rules give comparable lists.
        const double last = zc::addDays(z, start, 366);
        auto rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(
            rrule(f.rrule.toUtf8().constData()), store(), {}, Date(start));
        ASSERT_TRUE(rule);
        QList<km::Date> times;
        using E = KMRecurringEventExpander;
        // The expander has one function for each type, with the same arguments; anything but 0, 1
        // and 2 goes to the yearly one.
        switch (rule->recurrenceType()) {
        case 0: times = E::PerformDailyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, last, -1); break;
        case 1: times = E::PerformWeeklyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, last, -1); break;
        case 2: times = E::PerformMonthlyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, last, -1); break;
        default: times = E::PerformYearlyExpansionWithRecurrenceRule(*rule, start, 0, allDay, start, last, -1); break;
        }
        Done d{f, {}, {}, rule->iCalFormatWithStartDateIsDateOnly(Date(start), allDay)};
        for (km::Date t : times)
            d.ours.append(qint64(std::llround(t.unixTime())));
        EXPECT_TRUE(d.exported.startsWith(QStringLiteral("RRULE:")) && d.exported.endsWith(QStringLiteral("\r\n")));
        // Cuts off the six characters of "RRULE:" and the line break, since both libraries are
        // given the bare value.
        const QString value = d.exported.mid(6).trimmed();
        if (allDay && value.contains(QStringLiteral("UNTIL="))) {
            // Looks at the text between UNTIL= and the next semicolon alone, because a T also
            // occurs in names such as INTERVAL or BYMONTH.
            EXPECT_FALSE(value.section(QStringLiteral("UNTIL="), 1).section(QLatin1Char(';'), 0, 0).contains(QLatin1Char('T')))
                << value.toStdString();
        }
        const zc::WallClock w = zc::components(z, start);
        const qint64 lastUnix = qint64(last + Date::kUnixOffset);
        d.libical = libicalInstances(value, f.zone, w, allDay, z, lastUnix);
        QJsonObject j;
        // The id is the size before the append, which is the index this case gets in done; the
        // last loop looks results up by it.
        j[QStringLiteral("id")] = int(done.size());
        j[QStringLiteral("zone")] = f.zone;
        j[QStringLiteral("start")] = QJsonArray{w.year, w.month, w.day, w.hour, w.minute};
        j[QStringLiteral("allDay")] = allDay;
        j[QStringLiteral("in")] = f.rrule;
        j[QStringLiteral("out")] = value;
        j[QStringLiteral("last")] = double(lastUnix);
        input.append(j);
        done.append(d);
    }

    const QString script = containerPath(QStringLiteral("rrule_dateutil.py"));
    const QString data = containerPath(QStringLiteral("fixtures.json"));
    QFile sf(script), df(data);
    ASSERT_TRUE(sf.open(QIODevice::WriteOnly) && df.open(QIODevice::WriteOnly));
    sf.write(kDateutilScript);
    df.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Both files are closed before Python starts, so that buffered data is on disk when the script
    // reads it.
    sf.close();
    df.close();
    const km::test::PeerResult py = km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()), {script, data});
    // The exit status has a meaning just after a normal exit, hence the order of the checks. On
    // failure the error output is shown, such as a traceback for a missing dateutil.
    ASSERT_TRUE(py.finished && WIFEXITED(py.status) && WEXITSTATUS(py.status) == 0) << py.err.toStdString();
    const QJsonObject dateutil = QJsonDocument::fromJson(py.out).object();

    for (qsizetype i = 0; i < done.size(); ++i) {
        const Done &d = done[i];
        SCOPED_TRACE((d.f.zone + QLatin1Char(' ') + d.f.rrule + QStringLiteral(" -> ") + d.exported.trimmed()).toStdString());
        const QJsonObject r = dateutil.value(QString::number(i)).toObject();
        // Without this, a rule that expands to nothing everywhere would pass the three
        // comparisons.
        EXPECT_FALSE(d.ours.isEmpty());
        // The fixture's RRULE tests the import and our expansion; the exported one, read by
        // dateutil and by libical, tests the export. A failure in the first comparison points to
        // the import or expander.
        EXPECT_EQ(d.ours, unixList(r.value(QStringLiteral("in"))));
        EXPECT_EQ(d.ours, unixList(r.value(QStringLiteral("out"))));
        EXPECT_EQ(d.ours, d.libical);
    }
}

} // namespace recurrence_rule_conversions_test
