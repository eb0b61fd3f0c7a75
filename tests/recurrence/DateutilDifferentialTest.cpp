// Random rules of the shared subset, expanded here and by Debian's python3-dateutil (an independent
// RRULE engine), under several zones. The subset keeps to rules both read alike: the start is an
// occurrence of its own rule (a listed weekday, day or month, a matching nth weekday), weeks start
// on Sunday (WKST=SU), times of day lie outside the zones' changes, and UNTIL is the end of a local
// day. Windows lie at the start of the series or years later, so jumps are covered.
#include "RecurrenceTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <random>

namespace {

const char *const kScript = R"PY(
import json, sys
from datetime import datetime
from dateutil import rrule, tz

FREQ = {0: rrule.DAILY, 1: rrule.WEEKLY, 2: rrule.MONTHLY, 3: rrule.YEARLY}
DAYS = [rrule.SU, rrule.MO, rrule.TU, rrule.WE, rrule.TH, rrule.FR, rrule.SA]

out = {}
for r in json.load(open(sys.argv[1])):
    zone = tz.gettz(r["tz"])
    kw = dict(dtstart=datetime(*r["dtstart"]), interval=r["interval"], wkst=rrule.SU)
    if r.get("byweekday"):
        kw["byweekday"] = [DAYS[d - 1] if n is None else DAYS[d - 1](n) for d, n in r["byweekday"]]
    if r.get("bymonthday"):
        kw["bymonthday"] = r["bymonthday"]
    if r.get("bymonth"):
        kw["bymonth"] = r["bymonth"]
    if r.get("count"):
        kw["count"] = r["count"]
    if r.get("until"):
        kw["until"] = datetime(*r["until"], 23, 59, 59)
    first = max(r["s"], r["w1"])
    got = []
    for n, dt in enumerate(rrule.rrule(FREQ[r["freq"]], **kw)):
        ts = dt.replace(tzinfo=zone).timestamp()
        if ts > r["w2"] or n > 200000:
            break
        if ts >= first:
            got.append(int(round(ts)))
    out[str(r["id"])] = got
json.dump(out, sys.stdout)
)PY";

constexpr double kUnixOffset = 978307200.0;

struct Generated {
    QJsonObject json;
    std::unique_ptr<KMCalInMemoryRecurrenceRule> rule;
    double start, from, to;
    bool allDay;
    km::TimeZone zone;
};

class DateutilDifferential : public rt::PinnedTest {
protected:
    // KM_RRULE_SEED picks another set of rules.
    std::mt19937 rng{qEnvironmentVariableIsSet("KM_RRULE_SEED") ? unsigned(qEnvironmentVariableIntValue("KM_RRULE_SEED"))
                                                                : 20261222u};
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    Generated make(int id, const char *zoneName)
    {
        Generated g;
        g.zone = rt::zone(zoneName);
        g.rule = rt::rule(g.zone);
        g.allDay = chance(20);
        if (g.allDay) // all-day items count in the default zone, not the rule's
            g.rule->setCreationTimeZone(rt::zone("Pacific/Apia"));
        const int type = pick(0, 3);
        const int interval = type == 3 ? pick(1, 3) : pick(1, 4);
        // A start day, then a time of day away from the changes of these zones (02:00-04:59).
        const int year = pick(2016, 2024), month = pick(1, 12);
        const int day = pick(1, km::zonecal::daysInMonth(year, month));
        static const int hours[] = {0, 6, 7, 9, 12, 15, 18, 21, 23};
        const int hour = g.allDay ? 0 : hours[pick(0, 8)];
        const int minute = g.allDay ? 0 : pick(0, 3) * 15;
        g.start = rt::at(g.zone, year, month, day, hour, minute);
        const int weekday = km::zonecal::weekdayOfDayNumber(km::zonecal::dayNumberFromCivil(year, month, day));
        const int ordinal = (day + 6) / 7;
        const bool lastOfMonth = day + 7 > km::zonecal::daysInMonth(year, month);

        QJsonObject j;
        j[QStringLiteral("id")] = id;
        j[QStringLiteral("tz")] = QString::fromLatin1(zoneName);
        j[QStringLiteral("freq")] = type;
        j[QStringLiteral("interval")] = interval;
        j[QStringLiteral("dtstart")] = QJsonArray{year, month, day, hour, minute};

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
            const int week = lastOfMonth && chance(50) ? -1 : ordinal;
            g.rule->setNthWeekDaysOfTheMonth({g.rule->generateNthWeekDayWithDayOfWeek(weekday, week)});
            j[QStringLiteral("byweekday")] = QJsonArray{QJsonArray{weekday, week}};
        };

        g.rule->setRecurrenceType(type);
        g.rule->setInterval(interval);
        const int variant = pick(0, 2);
        if (type == KMCalRecurrenceWeekly && variant > 0) {
            const QList<int> days = listWith(weekday, 1, 7);
            g.rule->setDaysOfTheWeek(days);
            QJsonArray a;
            for (int d : days)
                a.append(QJsonArray{d, QJsonValue()});
            j[QStringLiteral("byweekday")] = a;
        } else if (type == KMCalRecurrenceMonthly && variant == 1) {
            const QList<int> days = listWith(day, 1, 31);
            g.rule->setDaysOfTheMonth(days);
            j[QStringLiteral("bymonthday")] = toJson(days);
        } else if (type == KMCalRecurrenceMonthly && variant == 2) {
            setNth();
        } else if (type == KMCalRecurrenceYearly && variant > 0) {
            const QList<int> months = listWith(month, 1, 12);
            g.rule->setMonthsOfTheYear(months);
            j[QStringLiteral("bymonth")] = toJson(months);
            if (variant == 2)
                setNth();
        }

        const int end = pick(0, 3);
        if (end == 1) {
            const int count = pick(1, 30);
            g.rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(count));
            j[QStringLiteral("count")] = count;
        } else if (end == 2) {
            const double until = km::zonecal::addDays(g.zone, g.start, pick(30, 2500));
            const km::zonecal::WallClock w = km::zonecal::components(g.zone, until);
            g.rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndTime(until));
            j[QStringLiteral("until")] = QJsonArray{w.year, w.month, w.day};
        }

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
};

} // namespace

TEST_F(DateutilDifferential, RandomRulesAgreeUnderSeveralZones)
{
    const char *const zones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"};
    constexpr int kRulesPerZone = 40;
    std::vector<Generated> rules;
    QJsonArray input;
    for (const char *z : zones)
        for (int n = 0; n < kRulesPerZone; ++n) {
            rules.push_back(make(int(rules.size()), z));
            input.append(rules.back().json);
        }

    const QString script = containerPath(QStringLiteral("rrule_check.py"));
    const QString data = containerPath(QStringLiteral("rules.json"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kScript);
        QFile d(data);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    }
    QProcess python;
    python.start(QString::fromLatin1(km::test::systemPython()), {script, data});
    ASSERT_TRUE(python.waitForFinished(240000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ASSERT_EQ(expected.size(), int(rules.size()));

    int nonEmpty = 0;
    qsizetype total = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        Generated &g = rules[i];
        pin->setZone(g.json.value(QStringLiteral("tz")).toString());
        QList<qint64> want;
        for (const QJsonValue &v : expected.value(QString::number(i)).toArray())
            want.append(qint64(v.toDouble()));
        const QList<km::Date> got = rt::expand(*g.rule, g.start, 0, g.allDay, g.from, g.to);
        QList<qint64> mine;
        for (km::Date d : got)
            mine.append(qint64(std::llround(d.unixTime())));
        nonEmpty += want.isEmpty() ? 0 : 1;
        total += want.size();
        EXPECT_EQ(mine, want) << QJsonDocument(g.json).toJson(QJsonDocument::Compact).toStdString()
                              << (g.allDay ? " all-day" : "") << "\nours: " << rt::texts(g.zone, got).join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_GT(nonEmpty, int(rules.size()) / 2);
    RecordProperty("occurrences", int(total));
    std::printf("%d of %d rules with occurrences, %lld occurrences compared\n", nonEmpty, int(rules.size()),
                (long long)total);
}
