// Parse and write a 10,000-event calendar through the model, against libical's own parse and
// serialise of the same text in the same run (the ratio is the figure; goal at most 2).
#include "icalendar/ICCalendar.h"

#include <benchmark/benchmark.h>

namespace {
const QByteArray &calendarText()
{
    static const QByteArray text = [] {
        QByteArray t = "BEGIN:VCALENDAR\r\nPRODID:-//bench//EN\r\nVERSION:2.0\r\n"
                       "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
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
} // namespace

static void BM_Libical_ParseSerialise(benchmark::State &state)
{
    ic::ensureInitialised();
    const QByteArray &text = calendarText();
    for (auto _ : state) {
        icalcomponent *c = icalcomponent_new_from_string(text.constData());
        char *out = icalcomponent_as_ical_string_r(c);
        benchmark::DoNotOptimize(out);
        icalmemory_free_buffer(out);
        icalcomponent_free(c);
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_Libical_ParseSerialise)->Unit(benchmark::kMillisecond)->MinTime(3);

static void BM_ICCalendar_ParseWrite(benchmark::State &state)
{
    ic::setLogObserver([](const QString &) {});
    const QByteArray &text = calendarText();
    for (auto _ : state) {
        auto cal = ICCalendar::calendarWithUTF8(text);
        QByteArray out = cal->iCalStringAsChar();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ICCalendar_ParseWrite)->Unit(benchmark::kMillisecond)->MinTime(3);

// The two halves apart, to see where the ratio comes from.
static void BM_Libical_ParseOnly(benchmark::State &state)
{
    ic::ensureInitialised();
    const QByteArray &text = calendarText();
    for (auto _ : state) {
        icalcomponent *c = icalcomponent_new_from_string(text.constData());
        benchmark::DoNotOptimize(c);
        icalcomponent_free(c);
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_Libical_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

static void BM_ICCalendar_ParseOnly(benchmark::State &state)
{
    ic::setLogObserver([](const QString &) {});
    const QByteArray &text = calendarText();
    for (auto _ : state) {
        auto cal = ICCalendar::calendarWithUTF8(text);
        benchmark::DoNotOptimize(cal);
    }
}
BENCHMARK(BM_ICCalendar_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

static void BM_Libical_SerialiseOnly(benchmark::State &state)
{
    ic::ensureInitialised();
    icalcomponent *c = icalcomponent_new_from_string(calendarText().constData());
    for (auto _ : state) {
        char *out = icalcomponent_as_ical_string_r(c);
        benchmark::DoNotOptimize(out);
        icalmemory_free_buffer(out);
    }
    icalcomponent_free(c);
    state.SetLabel("reference");
}
BENCHMARK(BM_Libical_SerialiseOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

static void BM_ICCalendar_WriteOnly(benchmark::State &state)
{
    ic::setLogObserver([](const QString &) {});
    auto cal = ICCalendar::calendarWithUTF8(calendarText());
    for (auto _ : state) {
        QByteArray out = cal->iCalStringAsChar();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ICCalendar_WriteOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
