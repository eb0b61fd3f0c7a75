// Daily series across every daylight-saving change of a few zones, checked against the instants
// and offsets that zdump prints from the system tz database. Each day keeps its wall-clock time; a
// time the change skips is read with the offset before the change; a time it repeats is the earlier
// instant; a day the zone skips (Apia, December 2011) gives no occurrence of its own.
#include "RecurrenceTestSupport.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace daylight_saving_test {

namespace {

constexpr double kUnixOffset = 978307200.0;

struct Point {
    double at;  // seconds since 2001
    int offset; // from then on
};

std::vector<Point> zdump(const QString &zone, int firstYear, int lastYear)
{
    QProcess p;
    p.start(QStringLiteral("zdump"), {QStringLiteral("-v"), QStringLiteral("-c"),
                                      QStringLiteral("%1,%2").arg(firstYear).arg(lastYear + 1), zone});
    if (!p.waitForFinished(60000))
        return {};
    static const QRegularExpression line(QStringLiteral(
        R"(^\S+\s+\w{3} (\w{3})\s+(\d+) (\d\d):(\d\d):(\d\d) (\d{4}) UT = .* gmtoff=(-?\d+)$)"));
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    std::vector<Point> points;
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l.trimmed());
        if (!m.hasMatch())
            continue;
        const QDate d(m.captured(6).toInt(), int(months.indexOf(m.captured(1))) + 1, m.captured(2).toInt());
        const QTime t(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
        points.push_back({double(QDateTime(d, t, Qt::UTC).toSecsSinceEpoch()) - kUnixOffset, m.captured(7).toInt()});
    }
    return points;
}

int offsetAt(const std::vector<Point> &points, double t)
{
    int o = points.front().offset;
    for (const Point &p : points)
        if (p.at <= t)
            o = p.offset;
    return o;
}

// The wall-clock reading as seconds since 2001-01-01 00:00 on the wall clock.
double localSeconds(const QDate &day, int secondsIntoDay)
{
    return double(QDate(2001, 1, 1).daysTo(day)) * 86400.0 + secondsIntoDay;
}

// The instant of a wall-clock reading by zdump's offsets, by the rule at the top of this file.
double instantOf(const std::vector<Point> &points, double local)
{
    std::optional<double> best;
    int bestOffset = 0;
    for (const Point &p : points) {
        const int o = p.offset;
        if (offsetAt(points, local - o) == o && (!best || o > bestOffset)) {
            best = local - o;
            bestOffset = o;
        }
    }
    if (best)
        return *best;
    for (size_t i = 1; i < points.size(); ++i) {
        const int before = points[i - 1].offset, after = points[i].offset;
        const double change = points[i].at;
        if (after > before && local >= change + before && local < change + after)
            return local - before;
    }
    ADD_FAILURE() << "no instant for " << local;
    return local;
}

} // namespace

class DaylightSaving : public rt::PinnedTest {};

TEST_F(DaylightSaving, DailySeriesAgainstZdump)
{
    struct ZoneRange {
        const char *zone;
        int first, last;
    };
    const ZoneRange zones[] = {{"Europe/Paris", 2024, 2026},
                               {"America/New_York", 2024, 2026},
                               {"Australia/Lord_Howe", 2024, 2026},
                               {"Pacific/Apia", 2011, 2012}};
    const int times[] = {30 * 60, 90 * 60, 105 * 60, 135 * 60, 150 * 60, 12 * 3600, 23 * 3600 + 30 * 60};
    int checkedChanges = 0;
    for (const ZoneRange &zr : zones) {
        SCOPED_TRACE(zr.zone);
        const std::vector<Point> points = zdump(QString::fromLatin1(zr.zone), zr.first, zr.last);
        ASSERT_GE(points.size(), 2u) << "zdump gave no changes";
        const km::TimeZone z = rt::zone(zr.zone);
        for (size_t i = 1; i < points.size(); ++i) {
            if (points[i].offset == points[i - 1].offset)
                continue;
            ++checkedChanges;
            const double change = points[i].at;
            const QDate changeDay =
                QDateTime::fromSecsSinceEpoch(qint64(change + kUnixOffset + points[i].offset), Qt::UTC).date();
            for (int seconds : times) {
                const QDate first = changeDay.addDays(-3);
                const double start = instantOf(points, localSeconds(first, seconds));
                std::vector<double> expected;
                for (int d = 0; d <= 6; ++d) {
                    const double t = instantOf(points, localSeconds(first.addDays(d), seconds));
                    if (expected.empty() || t > expected.back())
                        expected.push_back(t);
                }
                auto r = rt::rule(z);
                r->setDailyRecurrenceWithIntervalEnd(1, std::nullopt);
                const QList<km::Date> got = rt::expand(*r, start, 0, false, start, expected.back());
                std::vector<double> gotTimes;
                for (km::Date t : got)
                    gotTimes.push_back(t.seconds());
                EXPECT_EQ(gotTimes, expected) << "change at " << change << ", time of day " << seconds;
            }
        }
    }
    EXPECT_GE(checkedChanges, 12);
}

// The reading that a change skips, and one it repeats, by zdump's offsets.
TEST_F(DaylightSaving, GapAndOverlapReadings)
{
    const km::TimeZone ny = rt::zone("America/New_York");
    const std::vector<Point> points = zdump(QStringLiteral("America/New_York"), 2024, 2024);
    ASSERT_FALSE(points.empty());
    auto r = rt::rule(ny);
    r->setDailyRecurrenceWithIntervalEnd(1, std::nullopt);
    // 2024-03-10 02:30 does not exist: 03:30 EDT. 2024-11-03 01:30 exists twice: the EDT one.
    const double spring = instantOf(points, localSeconds(QDate(2024, 3, 9), 150 * 60));
    QList<km::Date> got = rt::expand(*r, spring, 0, false, spring, spring + 36 * 3600);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].seconds() + offsetAt(points, got[1].seconds()), localSeconds(QDate(2024, 3, 10), 210 * 60));
    const double fall = instantOf(points, localSeconds(QDate(2024, 11, 2), 90 * 60));
    got = rt::expand(*r, fall, 0, false, fall, fall + 36 * 3600);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(offsetAt(points, got[1].seconds()), -4 * 3600);
    EXPECT_EQ(got[1].seconds() + offsetAt(points, got[1].seconds()), localSeconds(QDate(2024, 11, 3), 90 * 60));
}

} // namespace daylight_saving_test
