// The iCalendar model against floors run in the same process. Each iteration times the floor and
// ours back to back, in alternating order; a figure is the median over the iterations of our time /
// floor time (a shared machine changes speed now and then, which a pair timed across such a change
// would turn into an outlier). Teardown is counted on both sides.
//   icalendar_parse_write_10k: read and write a 10,000-event calendar through the model, against
//     libical's own parse and serialise of the same text (goal 1.5).
//   icalendar_long_line_20mb: read a calendar holding one 20 MB content line, against reading 20 MB
//     of ordinary lines (goal 2).
#include "icalendar/ICCalendar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include "BenchFigures.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using km::bench::Clock;
using km::bench::figures;
using km::bench::median;
using km::bench::seconds;

// Times floor() and ours() back to back once per iteration and records the median ratio as the
// figure. The order alternates: the side that runs second pays for the allocator's consolidation of
// what the first one just freed, so neither side always carries the other's teardown.
template <class Floor, class Ours>
void paired(benchmark::State &state, const char *figure, double goal, Floor &&floor, Ours &&ours)
{
    ic::setLogObserver([](const QString &) {});
    std::vector<double> ratios;
    double floorTotal = 0;
    bool floorFirst = true;
    for (auto _ : state) {
        double f = 0, o = 0;
        const auto timed = [](auto &&run) {
            const auto a = Clock::now();
            run();
            return seconds(a, Clock::now());
        };
        if (floorFirst) {
            f = timed(floor);
            o = timed(ours);
        } else {
            o = timed(ours);
            f = timed(floor);
        }
        floorFirst = !floorFirst;
        floorTotal += f;
        ratios.push_back(o / f);
        state.SetIterationTime(o);
    }
    state.counters["floor_s"] = floorTotal / double(state.iterations());
    state.counters["ratio"] = median(ratios);
    figures()[figure] = {median(ratios), goal};
}

const QByteArray kHead = "BEGIN:VCALENDAR\r\nPRODID:-//bench//EN\r\nVERSION:2.0\r\n";

const QByteArray &tenThousandEvents()
{
    static const QByteArray text = [] {
        QByteArray t = kHead
                       + "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                         "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
                         "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                         "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
        for (int i = 0; i < 10000; ++i) {
            const int day = 1 + i % 28, month = 1 + (i / 28) % 12;
            t += QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1@example.com\r\nDTSTAMP:20200101T000000Z\r\n"
                                "DTSTART;TZID=Europe/Berlin:2020%2%3T090000\r\nDTEND;TZID=Europe/Berlin:2020%2%3T100000\r\n"
                                "SUMMARY:Meeting number %1\r\nDESCRIPTION:Agenda\\, notes and a longer text for event %1\r\n"
                                "LOCATION:Room %4\r\nATTENDEE;CN=Person %1;PARTSTAT=ACCEPTED:mailto:p%1@example.com\r\n"
                                "CATEGORIES:Work\r\n%5BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                                "END:VEVENT\r\n")
                     .arg(i)
                     .arg(month, 2, 10, QLatin1Char('0'))
                     .arg(day, 2, 10, QLatin1Char('0'))
                     .arg(i % 50)
                     .arg(i % 10 == 0 ? QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE\r\n") : QString())
                     .toUtf8();
        }
        t += "END:VCALENDAR\r\n";
        return t;
    }();
    return text;
}

constexpr qsizetype kLongBytes = 20 * 1000 * 1000;

// One event whose DESCRIPTION is one unfolded line of about 20 MB.
const QByteArray &oneLongLine()
{
    static const QByteArray text = kHead + "BEGIN:VEVENT\r\nUID:long@example.com\r\nDTSTAMP:20200101T000000Z\r\nDESCRIPTION:"
                                   + QByteArray(kLongBytes, 'a') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return text;
}

// The same number of bytes as ordinary lines: events of 75-octet lines.
const QByteArray &ordinaryLines()
{
    static const QByteArray text = [] {
        const QByteArray comment = "COMMENT:" + QByteArray(65, 'a') + "\r\n";
        QByteArray t = kHead;
        t.reserve(kLongBytes + 4096);
        for (int e = 0; t.size() < kLongBytes; ++e) {
            t += "BEGIN:VEVENT\r\nUID:ordinary-" + QByteArray::number(e) + "@example.com\r\nDTSTAMP:20200101T000000Z\r\n";
            for (int i = 0; i < 200; ++i)
                t += comment;
            t += "END:VEVENT\r\n";
        }
        return t + "END:VCALENDAR\r\n";
    }();
    return text;
}

} // namespace

static void BM_ParseWrite10kEvents(benchmark::State &state)
{
    ic::ensureInitialised();
    const QByteArray &text = tenThousandEvents();
    paired(
        state, "icalendar_parse_write_10k", 1.5,
        [&] {
            icalcomponent *c = icalcomponent_new_from_string(text.constData());
            char *out = icalcomponent_as_ical_string_r(c);
            benchmark::DoNotOptimize(out);
            icalmemory_free_buffer(out);
            icalcomponent_free(c);
        },
        [&] {
            auto cal = ICCalendar::calendarWithUTF8(text);
            QByteArray out = cal->iCalStringAsChar();
            benchmark::DoNotOptimize(out);
        });
}
BENCHMARK(BM_ParseWrite10kEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_LongLine20MB(benchmark::State &state)
{
    const QByteArray &ordinary = ordinaryLines();
    const QByteArray &longLine = oneLongLine();
    paired(
        state, "icalendar_long_line_20mb", 2.0,
        [&] { benchmark::DoNotOptimize(ICCalendar::calendarWithUTF8(ordinary)); },
        [&] { benchmark::DoNotOptimize(ICCalendar::calendarWithUTF8(longLine)); });
}
BENCHMARK(BM_LongLine20MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) { return km::bench::runAndPrintFigures(argc, argv); }
