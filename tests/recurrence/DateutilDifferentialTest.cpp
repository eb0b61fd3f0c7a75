// Rules expanded here and by Debian's python3-dateutil (an independent RRULE engine), under several
// zones. Random rules keep to the subset both read alike: the start is an occurrence of its own rule
// (a listed weekday, day or month, a matching nth weekday), weeks start on Sunday (WKST=SU), times
// of day lie outside the zones' changes, and UNTIL is the end of a local day. Windows lie at the
// start of the series or years later, so jumps are covered. A table adds nth-weekday rules whose
// start is off the pattern; the start then counts as the first occurrence, as RFC 5545 has it.
#include "RecurrenceTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

namespace dateutil_differential_test {

// Checks the recurrence expansion by running the same rules through a Python script and comparing
// the instants. Each rule exists in two forms, one for our expander and one as JSON for the
// script, and both must say the same. All rules of a test go to Python in one run;
// dateutilOccurrences() returns the answers keyed by rule id, which is the index in the test's
// list. Instants cross over as Unix seconds, and both sides list only what falls inside the rule's
// window. One test draws random rules, the other walks a fixed table.
const char *const kScript = R"PY(
import json, sys
from datetime import datetime
from dateutil import rrule, tz

FREQ = {0: rrule.DAILY, 1: rrule.WEEKLY, 2: rrule.MONTHLY, 3: rrule.YEARLY}
DAYS = [rrule.SU, rrule.MO, rrule.TU, rrule.WE, rrule.TH, rrule.FR, rrule.SA]

def series(r):
    start = datetime(*r["dtstart"])
    if "rrule" in r:
        rule = rrule.rrulestr(r["rrule"], dtstart=start)
    else:
        kw = dict(dtstart=start, interval=r["interval"], wkst=rrule.SU)
        if r.get("byweekday"):
            kw["byweekday"] = [DAYS[d - 1] if n is None else DAYS[d - 1](n) for d, n in r["byweekday"]]
        if r.get("bymonthday"):
            kw["bymonthday"] = r["bymonthday"]
        if r.get("bymonth"):
            kw["bymonth"] = r["bymonth"]
        if r.get("until"):
            kw["until"] = datetime(*r["until"], 23, 59, 59)
        rule = rrule.rrule(FREQ[r["freq"]], **kw)
    # DTSTART is the first occurrence even off the pattern, and COUNT counts it.
    it = iter(rule)
    head = next(it, None)
    if head != start:
        yield start
    if head is not None:
        yield head
    yield from it

out = {}
for r in json.load(open(sys.argv[1])):
    zone = tz.gettz(r["tz"])
    first = max(r["s"], r["w1"])
    count = r.get("count")
    got = []
    for n, dt in enumerate(series(r)):
        if count and n >= count:
            break
        ts = dt.replace(tzinfo=zone).timestamp()
        if ts > r["w2"] or n > 200000:
            break
        if ts >= first:
            got.append(int(round(ts)))
    out[str(r["id"])] = got
json.dump(out, sys.stdout)
)PY";

// Seconds from the start of 1970 to the start of 2001 in UTC, 11323 days of 86400. Added to our
// times before they go to the script.
constexpr double kUnixOffset = 978307200.0;

// The json and the rule describe the same recurrence and have to be changed together. Start and
// window are kept in our own seconds; only the json holds Unix seconds.
struct Generated {
    QJsonObject json;
    std::unique_ptr<KMCalInMemoryRecurrenceRule> rule;
    double start, from, to;
    bool allDay;
    km::TimeZone zone;
};

// Draws random rules and runs the Python side for both tests. Every draw comes from the one
// generator below, so adding, removing or moving a draw changes all rules made after it, even with
// the same seed.
class DateutilDifferential : public rt::PinnedTest {
protected:
    // KM_RRULE_SEED picks another set of rules.
    std::mt19937 rng{qEnvironmentVariableIsSet("KM_RRULE_SEED") ? unsigned(qEnvironmentVariableIntValue("KM_RRULE_SEED"))
                                                                : 20261222u};
    // Both ends are included. The standard leaves the distribution's algorithm open, so the same
    // seed may give other rules with another standard library.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // pick(1, 100) <= 20 holds for 20 of the 100 values; 0 is never true and 100 always.
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // Writes each choice into the rule and into the JSON side by side. The start is drawn first,
    // and the weekdays, days and months are then built around it, so that the start fits its own
    // rule.
    Generated make(int id, const char *zoneName)
    {
        Generated g;
        g.zone = rt::zone(zoneName);
        g.rule = rt::rule(g.zone);
        g.allDay = chance(20);
        if (g.allDay) // all-day items count in the default zone, not the rule's
            g.rule->setCreationTimeZone(rt::zone("Pacific/Apia"));
        // The numbers are the keys of FREQ in the script: 0 daily, 1 weekly, 2 monthly, 3 yearly.
        const int type = pick(0, 3);
        const int interval = type == 3 ? pick(1, 3) : pick(1, 4);
        // A start day, then a time of day away from the changes of these zones (02:00-04:59).
        const int year = pick(2016, 2024), month = pick(1, 12);
        // The upper limit follows the month, so 30 February cannot be drawn.
        const int day = pick(1, km::zonecal::daysInMonth(year, month));
        // Hours 1 to 5 are left out: a local time that a clock change skips or repeats could be
        // read in two ways.
        static const int hours[] = {0, 6, 7, 9, 12, 15, 18, 21, 23};
        const int hour = g.allDay ? 0 : hours[pick(0, 8)];
        const int minute = g.allDay ? 0 : pick(0, 3) * 15;
        g.start = rt::at(g.zone, year, month, day, hour, minute);
        const int weekday = km::zonecal::weekdayOfDayNumber(km::zonecal::dayNumberFromCivil(year, month, day));
        // Which one of its weekday in the month the day is: days 1 to 7 give 1, day 8 gives 2, day
        // 31 gives 37 / 7 = 5.
        const int ordinal = (day + 6) / 7;
        // True if the same weekday does not come again in the month. With 30 days, the 24th gives
        // 31 > 30 and is the last; the 23rd gives 30 and is not.
        const bool lastOfMonth = day + 7 > km::zonecal::daysInMonth(year, month);

        QJsonObject j;
        j[QStringLiteral("id")] = id;
        j[QStringLiteral("tz")] = QString::fromLatin1(zoneName);
        j[QStringLiteral("freq")] = type;
        j[QStringLiteral("interval")] = interval;
        j[QStringLiteral("dtstart")] = QJsonArray{year, month, day, hour, minute};

        // The start's own value always leads the list, followed by up to two others. A value drawn
        // twice is dropped and not replaced, so the list has one to three entries.
        auto listWith = [&](int own, int lo, int hi) {
            QList<int> l{own};
            for (int n = pick(0, 2); n > 0; --n) {
                const int v = pick(lo, hi);
                if (!l.contains(v))
                    l.append(v);
            }
            return l;
        };
        auto toJson = [](const QList<int> &l) {
            QJsonArray a;
            for (int v : l)
                a.append(v);
            return a;
        };
        auto setNth = [&]() {
            // A start on the last such weekday can be described from either end. The 29th of a
            // 31-day month is the fifth and also the last, so 5 and -1 both match it.
            const int week = lastOfMonth && chance(50) ? -1 : ordinal;
            g.rule->setNthWeekDaysOfTheMonth({g.rule->generateNthWeekDayWithDayOfWeek(weekday, week)});
            // The inner array is wrapped in a QJsonValue to keep it nested. Without that the
            // braces could copy it, and the script, which unpacks pairs, would get a flat list.
            j[QStringLiteral("byweekday")] = QJsonArray{QJsonValue(QJsonArray{weekday, week})};
        };

        g.rule->setRecurrenceType(type);
        g.rule->setInterval(interval);
        // Variant 0 leaves the rule plain. Weekly rules list weekdays for 1 and 2; monthly ones
        // list days for 1 and an nth weekday for 2; yearly ones list months for both and add the
        // nth weekday for 2. Daily rules ignore it.
        const int variant = pick(0, 2);
        if (type == KMCalRecurrenceWeekly && variant > 0) {
            const QList<int> days = listWith(weekday, 1, 7);
            g.rule->setDaysOfTheWeek(days);
            QJsonArray a;
            // The null in place of a number makes the script take every such weekday. Weekday 1 is
            // Sunday, the first entry of DAYS.
            for (int d : days)
                a.append(QJsonArray{d, QJsonValue()});
            j[QStringLiteral("byweekday")] = a;
        } else if (type == KMCalRecurrenceMonthly && variant == 1) {
            // Days up to 31 may be listed, so the series also has to cope with months that lack
            // one of them.
            const QList<int> days = listWith(day, 1, 31);
            g.rule->setDaysOfTheMonth(days);
            j[QStringLiteral("bymonthday")] = toJson(days);
        } else if (type == KMCalRecurrenceMonthly && variant == 2) {
            setNth();
        } else if (type == KMCalRecurrenceYearly && variant > 0) {
            const QList<int> months = listWith(month, 1, 12);
            g.rule->setMonthsOfTheYear(months);
            j[QStringLiteral("bymonth")] = toJson(months);
            // Combined with the months set above, the nth weekday is counted within each listed
            // month, not within the year.
            if (variant == 2)
                setNth();
        }

        // Values 0 and 3 set no end, so about half of the rules run on for ever.
        const int end = pick(0, 3);
        if (end == 1) {
            // The count includes the start and runs from there, even if the window opens later, so
            // a late window can be empty.
            const int count = pick(1, 30);
            g.rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(count));
            j[QStringLiteral("count")] = count;
        } else if (end == 2) {
            const double until = km::zonecal::addDays(g.zone, g.start, pick(30, 2500));
            // Only the local date is passed on; the script adds 23:59:59 to it.
            const km::zonecal::WallClock w = km::zonecal::components(g.zone, until);
            g.rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndTime(until));
            j[QStringLiteral("until")] = QJsonArray{w.year, w.month, w.day};
        }

        // Half of the windows open on the start or up to 40 days before it. The others open 200 to
        // 3000 days later at a random second, so their edges also fall in the middle of a day.
        if (chance(50)) {
            g.from = g.start - 86400.0 * pick(0, 40);
            g.to = g.from + 86400.0 * pick(30, 500);
        } else {
            g.from = g.start + 86400.0 * pick(200, 3000) + pick(0, 86399);
            g.to = g.from + 86400.0 * pick(30, 800);
        }
        j[QStringLiteral("s")] = g.start + kUnixOffset;
        j[QStringLiteral("w1")] = g.from + kUnixOffset;
        j[QStringLiteral("w2")] = g.to + kUnixOffset;
        g.json = j;
        return g;
    }

    // dateutil's occurrences (Unix seconds) per rule id, from its window start on.
    QJsonObject dateutilOccurrences(const QJsonArray &input)
    {
        const QString script = containerPath(QStringLiteral("rrule_check.py"));
        const QString data = containerPath(QStringLiteral("rules.json"));
        QFile f(script);
        QFile d(data);
        // Reports with ADD_FAILURE and returns an empty object, because ASSERT macros need a
        // function returning void. The callers then stop at their size check.
        if (!f.open(QIODevice::WriteOnly) || !d.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write the dateutil script";
            return {};
        }
        // The script steps through local times without a zone and attaches the zone only for the
        // timestamp, so a 09:00 series stays at 09:00 when the offset changes. It puts the start
        // in front if the rule itself does not produce it.
        f.write(kScript);
        d.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
        // Both files must be closed before Python starts, or buffered text might not have reached
        // them yet.
        f.close();
        d.close();
        QProcess python;
        python.start(QString::fromLatin1(km::test::systemPython()), {script, data});
        // False after four minutes and also if Python cannot be started; the exit code is looked
        // at only when the process has ended.
        if (!python.waitForFinished(240000) || python.exitCode() != 0) {
            ADD_FAILURE() << "dateutil failed: " << python.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // A missing id gives an empty list here, so the callers compare the number of answers first.
    static QList<qint64> unixSeconds(const QJsonValue &list)
    {
        QList<qint64> out;
        for (const QJsonValue &v : list.toArray())
            out.append(qint64(v.toDouble()));
        return out;
    }

    // Rounds to whole seconds as the script does, so that a fraction left in a double does not
    // count as a difference.
    static QList<qint64> unixSeconds(const QList<km::Date> &times)
    {
        QList<qint64> out;
        for (km::Date d : times)
            out.append(qint64(std::llround(d.unixTime())));
        return out;
    }
};

TEST_F(DateutilDifferential, RandomRulesAgreeUnderSeveralZones)
{
    const char *const zones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"};
    constexpr int kRulesPerZone = 40;
    std::vector<Generated> rules;
    QJsonArray input;
    for (const char *z : zones)
        for (int n = 0; n < kRulesPerZone; ++n) {
            // The id is the size before the insertion and so equals the rule's index in the
            // vector.
            rules.push_back(make(int(rules.size()), z));
            input.append(rules.back().json);
        }

    const QJsonObject expected = dateutilOccurrences(input);
    // A failed Python run returns no entries and ends the test here instead of failing once per
    // rule.
    ASSERT_EQ(expected.size(), int(rules.size()));

    int nonEmpty = 0;
    qsizetype total = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        Generated &g = rules[i];
        // All-day rules are expanded in the default zone, so it has to match the rule's zone
        // before expand() runs.
        pin->setZone(g.json.value(QStringLiteral("tz")).toString());
        const QList<qint64> want = unixSeconds(expected.value(QString::number(i)));
        const QList<km::Date> got = rt::expand(*g.rule, g.start, 0, g.allDay, g.from, g.to);
        const QList<qint64> mine = unixSeconds(got);
        nonEmpty += want.isEmpty() ? 0 : 1;
        total += want.size();
        // The failure message carries the rule's JSON, which is enough to run that one rule again.
        EXPECT_EQ(mine, want) << QJsonDocument(g.json).toJson(QJsonDocument::Compact).toStdString()
                              << (g.allDay ? " all-day" : "") << "\nours: " << rt::texts(g.zone, got).join(QStringLiteral(", ")).toStdString();
    }
    // Two empty lists always agree, so more than half of the 200 rules must have occurrences for
    // the comparison to mean something.
    EXPECT_GT(nonEmpty, int(rules.size()) / 2);
    RecordProperty("occurrences", int(total));
    std::printf("%d of %d rules with occurrences, %lld occurrences compared\n", nonEmpty, int(rules.size()),
                (long long)total);
}

// An nth-weekday rule started off its pattern: the rule as ours reads it and as RRULE text.
struct OffPatternCase {
    const char *name;
    const char *zone;
    // The same rule as the RRULE text below; a change to one needs the same change in the other.
    const char *pattern;
    const char *rrule;
    const char *start;
    // Both window limits are plain dates; the test extends the second to 23:59 so that its day is
    // included.
    const char *from;
    const char *to;
};

// Weekdays count from Sunday as 1, so nth=2,3,4,5,6@-1 is the last of Monday to Friday. The first
// row starts on Sunday 12 May 2024 and its count of 4 gives 12 May, 31 May, 28 June and 31 July.
const OffPatternCase kOffPattern[] = {
    {"last weekday of the month from the 12th", "Europe/Paris", "monthly nth=2,3,4,5,6@-1 count=4",
     "FREQ=MONTHLY;COUNT=4;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "2024-05-12 10:00", "2024-05-01", "2024-12-31"},
    {"last Friday from earlier in the month", "Europe/Paris", "monthly nth=6@-1", "FREQ=MONTHLY;BYDAY=-1FR",
     "2024-05-12 10:00", "2024-05-01", "2024-09-30"},
    {"first Monday from after it: nothing more in the start month", "Europe/Paris", "monthly nth=2@1 count=3",
     "FREQ=MONTHLY;COUNT=3;BYDAY=1MO", "2024-04-02 10:00", "2024-04-01", "2024-12-31"},
    {"fifth Friday in the start month", "America/New_York", "monthly nth=6@5 count=3", "FREQ=MONTHLY;COUNT=3;BYDAY=5FR",
     "2024-03-02 23:00", "2024-03-01", "2025-12-31"},
    {"second Tuesday every other month", "Australia/Lord_Howe", "monthly every=2 nth=3@2",
     "FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU", "2024-01-01 09:00", "2024-01-01", "2024-09-30"},
    {"first working day from a Saturday the 1st", "Europe/Paris", "monthly nth=2,3,4,5,6@1 count=3",
     "FREQ=MONTHLY;COUNT=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1", "2024-06-01 08:00", "2024-06-01", "2024-12-31"},
    {"last Friday years later, after a jump", "Europe/Paris", "monthly nth=6@-1", "FREQ=MONTHLY;BYDAY=-1FR",
     "2024-05-12 10:00", "2030-03-01", "2030-06-30"},
    {"yearly second Sunday of May from the 1st", "Europe/Paris", "yearly mo=5 nth=1@2 count=3",
     "FREQ=YEARLY;COUNT=3;BYMONTH=5;BYDAY=2SU", "2024-05-01 10:00", "2024-01-01", "2030-12-31"},
    {"yearly last Sunday of two months from earlier in the first", "Pacific/Apia", "yearly mo=5,11 nth=1@-1",
     "FREQ=YEARLY;BYMONTH=5,11;BYDAY=-1SU", "2024-05-20 12:00", "2024-01-01", "2026-12-31"},
    {"yearly from a month not listed", "Europe/Paris", "yearly mo=6 nth=1@1 count=3",
     "FREQ=YEARLY;COUNT=3;BYMONTH=6;BYDAY=1SU", "2024-05-12 10:00", "2024-01-01", "2030-12-31"},
    {"yearly from after the start month's day", "Europe/Paris", "yearly mo=5 nth=1@2 count=3",
     "FREQ=YEARLY;COUNT=3;BYMONTH=5;BYDAY=2SU", "2024-05-20 10:00", "2024-01-01", "2030-12-31"},
    {"yearly first working day of June from a Saturday the 1st", "UTC", "yearly mo=6 nth=2,3,4,5,6@1 count=4",
     "FREQ=YEARLY;COUNT=4;BYMONTH=6;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1", "2024-06-01 09:00", "2024-01-01", "2030-12-31"},
};

TEST_F(DateutilDifferential, NthWeekdayRulesStartedOffTheirPatternCountTheStartMonth)
{
    QJsonArray input;
    for (size_t i = 0; i < std::size(kOffPattern); ++i) {
        const OffPatternCase &c = kOffPattern[i];
        const km::TimeZone z = rt::zone(c.zone);
        // The script wants the start as local calendar fields, not as an instant.
        const km::zonecal::WallClock w = km::zonecal::components(z, rt::parse(z, QString::fromLatin1(c.start)));
        const QString rrule = QString::fromLatin1(c.rrule);
        QJsonObject j;
        j[QStringLiteral("id")] = int(i);
        j[QStringLiteral("tz")] = QString::fromLatin1(c.zone);
        j[QStringLiteral("rrule")] = rrule;
        j[QStringLiteral("dtstart")] = QJsonArray{int(w.year), int(w.month), int(w.day), w.hour, w.minute};
        // COUNT is applied to the series that begins with the start.
        const qsizetype at = rrule.indexOf(QStringLiteral("COUNT="));
        // The 6 is the length of "COUNT=". For the first-Monday row the count becomes 3 and the
        // text "FREQ=MONTHLY;BYDAY=1MO"; the series is then 2 April, 6 May and 3 June. A COUNT
        // left to dateutil would not include the start of 2 April. The pattern also removes the
        // semicolon that follows, and in this table COUNT is always followed by another part.
        if (at >= 0) {
            j[QStringLiteral("count")] = rrule.mid(at + 6).section(QLatin1Char(';'), 0, 0).toInt();
            j[QStringLiteral("rrule")] = QString(rrule).remove(QRegularExpression(QStringLiteral("COUNT=\\d+;?")));
        }
        j[QStringLiteral("s")] = rt::parse(z, QString::fromLatin1(c.start)) + kUnixOffset;
        j[QStringLiteral("w1")] = rt::parse(z, QString::fromLatin1(c.from)) + kUnixOffset;
        // Must stay equal to the limit given to expand() below, or the two sides would cover
        // different windows.
        j[QStringLiteral("w2")] = rt::parse(z, QString::fromLatin1(c.to) + QStringLiteral(" 23:59")) + kUnixOffset;
        input.append(j);
    }
    const QJsonObject expected = dateutilOccurrences(input);
    ASSERT_EQ(expected.size(), input.size());
    for (size_t i = 0; i < std::size(kOffPattern); ++i) {
        const OffPatternCase &c = kOffPattern[i];
        SCOPED_TRACE(c.name);
        pin->setZone(QString::fromLatin1(c.zone));
        const km::TimeZone z = rt::zone(c.zone);
        const auto rule = rt::ruleFrom(z, QString::fromLatin1(c.pattern));
        const double start = rt::parse(z, QString::fromLatin1(c.start));
        const QList<km::Date> got = rt::expand(*rule, start, 0, false, rt::parse(z, QString::fromLatin1(c.from)),
                                               rt::parse(z, QString::fromLatin1(c.to) + QStringLiteral(" 23:59")));
        const QList<qint64> want = unixSeconds(expected.value(QString::number(i)));
        // Unlike the random rules, each row here is meant to have occurrences, so an empty answer
        // points to a wrong window or pattern.
        EXPECT_FALSE(want.isEmpty());
        EXPECT_EQ(unixSeconds(got), want) << "ours: " << rt::texts(z, got).join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace dateutil_differential_test
