// Reading a 10,000-item vdir tree and listing a year of occurrences through the store, against
// libical parsing the same files and walking the same year with its rule iterator in the same
// run. Each iteration times both back to back, teardown included on both sides;
// the figure is the median of the per-pair ratios.
#include "BenchFigures.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "syscal_fixture_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <libical/ical.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kItems = 10000;
constexpr int kYear = 2027;
double g_ratio = 0;

using km::bench::median;

// libical alone: parse each file and walk each master's rule with icalrecur_iterator to the end
// of the year, counting the starts inside it. Wall times are compared as they stand: libical's
// own zone conversion (an expansion of each file's VTIMEZONE) would make this side many times
// slower and the figure meaningless.
long libicalYear(const QStringList &paths)
{
    const icaltimetype from = icaltime_from_string("20270101T000000");
    const icaltimetype to = icaltime_from_string("20280101T000000");
    long count = 0;
    for (const QString &p : paths) {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        icalcomponent *cal = icalparser_parse_string(bytes.constData());
        for (icalcomponent *c = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
            icalproperty *dtstart = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
            if (!dtstart)
                continue;
            icaltimetype start = icalproperty_get_dtstart(dtstart);
            start.zone = nullptr;
            icalproperty *rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
            if (!rrule) {
                count += icaltime_compare(start, from) >= 0 && icaltime_compare(start, to) < 0;
                continue;
            }
            icalrecur_iterator *it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), start);
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
                t.zone = nullptr;
                if (icaltime_compare(t, to) >= 0)
                    break;
                count += icaltime_compare(t, from) >= 0;
            }
            icalrecur_iterator_free(it);
        }
        icalcomponent_free(cal);
    }
    return count;
}

long storeYear()
{
    km::syscal::EKEventStore store;
    const auto p = store.predicateForEventsWithStartDateEndDateCalendars(
        km::Date(double(QDateTime(QDate(kYear, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()) - km::Date::kUnixOffset),
        km::Date(double(QDateTime(QDate(kYear + 1, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()) - km::Date::kUnixOffset), std::nullopt);
    return long(store.eventsMatchingPredicate(p).size());
}

void BM_ReadVdirYear(benchmark::State &state)
{
    QTemporaryDir dir;
    const QStringList paths = km::syscal::bench::writeFixtureTree(dir.path(), kItems, kYear);
    const QString root = dir.path();
    km::syscal::setFolderConfigurationProvider([root] { return QVariantList{QVariantMap{{QStringLiteral("path"), root}}}; });
    km::syscal::setTimeZoneProvider([] { return QTimeZone("Europe/Berlin"); });
    km::syscal::setWarningObserver([](const QString &) {});
    icalerror_set_errors_are_fatal(0);
    std::vector<double> ratios;
    long ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        theirs = libicalYear(paths);
        const auto b = Clock::now();
        ours = storeYear();
        const auto c = Clock::now();
        const double floor = std::chrono::duration<double>(b - a).count();
        const double mine = std::chrono::duration<double>(c - b).count();
        ratios.push_back(mine / floor);
        state.SetIterationTime(mine);
    }
    g_ratio = median(ratios);
    state.counters["ratio"] = g_ratio;
    state.counters["occurrences"] = double(ours);
    state.counters["libical_occurrences"] = double(theirs);
}
BENCHMARK(BM_ReadVdirYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("figure: syscal_read_vdir_10k_year ratio=%.2f goal=1.50\n", g_ratio);
    return 0;
}
