// Peak memory of subscribed-calendar refreshes against the size of their feeds: a child process
// opens a fresh store, refreshes one feed served on loopback by this process, and prints its
// resident size before (/proc/self/statm) and its peak after (VmHWM). Figures, each the peak
// over the size before the refresh (a peak of the start-up beyond it counts against the refresh):
// - 640,000 minimal events (about 23 MB, under the download cap; refused unparsed): over the
//   feed's size, goal 10;
// - as many typical events as a feed may hold (title, place, a 380-byte description, every tenth
//   weekly; about 13 MB): over the feed's size, goal 10;
// - the same typical feed refreshed over its own import (validators dropped, so the old events are
//   deleted and the feed imported again; the peak reset after the first refresh): over the
//   feed's size, goal 10;
// - as many minimal events as a feed may hold: over 1 GB, goal 1;
// - as many events of twenty attendees as the line limit lets in: over 1 GB, goal 1.
#include "BenchChildFields.h"
#include "BenchFeedServer.h"
#include "BenchStoreHome.h"
#include "platform/base/MainThreadWait.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "sync/ICSSubscriptionValidators.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <libical/ical.h>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Op = SyncOperationICSCalendarSubscription;

long residentKB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak since the start or since resetPeak (VmHWM).
long peakKB()
{
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    if (kb > 0)
        return kb;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Freed memory handed back and the peak set to the present size; false when the kernel cannot.
bool resetPeak()
{
    malloc_trim(0);
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

QByteArray minimalFeed(qsizetype n)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Feed//EN\r\nX-WR-CALNAME:Bench feed\r\n";
    out.reserve(n * 40 + 100);
    for (qsizetype i = 0; i < n; ++i)
        out += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    return out + "END:VCALENDAR\r\n";
}

// Events of 26 lines: twenty of them attendees.
QByteArray attendeeFeed(qsizetype n)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Feed//EN\r\nX-WR-CALNAME:Bench feed\r\n";
    for (qsizetype i = 0; i < n; ++i) {
        out += "BEGIN:VEVENT\r\nUID:meeting-" + QByteArray::number(i) + "@feed.test\r\nDTSTART:20260301T100000Z\r\n"
               "DTEND:20260301T110000Z\r\nSUMMARY:Meeting " + QByteArray::number(i) + "\r\n";
        for (int a = 0; a < 20; ++a)
            out += "ATTENDEE;CN=Person " + QByteArray::number(a) + ";PARTSTAT=NEEDS-ACTION:mailto:p" + QByteArray::number(a)
                   + "@example.org\r\n";
        out += "END:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}


QVariantMap refreshAndWait(const QString &url)
{
    auto op = Op::refreshICSCalendarFromURLCompletionBlock(QUrl(url), {});
    km::MainThreadWait::until([&] { return op->isFinished(); }, 1200);
    // The refresh's store block lets its objects go after the refresh has ended.
    KMCalCalendarStore::defaultCalendarStore()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    return op->syncResults();
}

// The child: one refresh of the address into a fresh store (over: a second one over the first).
int refreshChild(const QString &url, bool over)
{
    icalerror_set_errors_are_fatal(0);
    SeriesServices::registerServices();
    if (!KMCalCalendarStore::defaultCalendarStore())
        return 2;
    if (over) {
        const QVariantMap first = refreshAndWait(url);
        if (first.contains(Op::kResultError) || !first.value(Op::kResultImportedEvents).toLongLong())
            return 3;
        km::sync::ICSSubscriptionValidators::remove(url);
        if (!resetPeak())
            return 4;
    }
    const long before = residentKB();
    const QVariantMap r = refreshAndWait(url);
    const km::Error error = r.value(Op::kResultError).value<km::Error>();
    std::printf("error=%lld imported=%lld base_kb=%ld peak_kb=%ld\n", error ? error.code() : 0LL,
                r.value(Op::kResultImportedEvents).toLongLong(), before, peakKB());
    std::fflush(stdout);
    return 0;
}

km::bench::FeedServer *g_server = nullptr;

struct Run {
    double growthMB = 0;
    qint64 error = 0, imported = 0;
};

Run runChild(const QByteArray &body, bool over)
{
    g_server->setBody(body);
    QStringList arguments{QStringLiteral("--refresh-child"), g_server->url().toString()};
    if (over)
        arguments << QStringLiteral("over");
    const auto f = km::bench::childFields(arguments);
    Run run;
    run.growthMB = double(f.value("peak_kb") - f.value("base_kb")) / 1024.0;
    run.error = f.value("error", -1);
    run.imported = f.value("imported");
    return run;
}

void report(benchmark::State &state, const char *figure, const QByteArray &body, bool refused, double goalOverSize,
            bool over = false)
{
    Run run;
    for (auto _ : state)
        run = runChild(body, over);
    const bool asExpected = refused ? run.error == Op::TooManyComponents : run.error == 0 && run.imported > 0;
    if (!asExpected) {
        state.SkipWithError("the refresh did not end as expected");
        return;
    }
    const double feedMB = double(body.size()) / (1024.0 * 1024.0);
    state.counters["feed_MB"] = feedMB;
    state.counters["growth_MB"] = run.growthMB;
    state.counters["imported"] = double(run.imported);
    if (goalOverSize > 0)
        km::bench::figures()[figure] = {run.growthMB / feedMB, goalOverSize};
    else
        km::bench::figures()[figure] = {run.growthMB / 1024.0, 1.0};
}

void BM_Feed640kMinimal(benchmark::State &state)
{
    report(state, "ics_feed_peak_rss_640k_minimal_vs_size", minimalFeed(640000), true, 10);
}
BENCHMARK(BM_Feed640kMinimal)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FeedTypicalAtLimit(benchmark::State &state)
{
    // The calendar's own components count too: the feed holds none but its events.
    report(state, "ics_feed_peak_rss_typical_at_limit_vs_size", km::bench::typicalFeed(Op::kMaximumComponents), false, 10);
}
BENCHMARK(BM_FeedTypicalAtLimit)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FeedTypicalAtLimitOverItself(benchmark::State &state)
{
    report(state, "ics_feed_peak_rss_typical_at_limit_over_previous_vs_size",
           km::bench::typicalFeed(Op::kMaximumComponents), false, 10, true);
}
BENCHMARK(BM_FeedTypicalAtLimitOverItself)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FeedMinimalAtLimit(benchmark::State &state)
{
    report(state, "ics_feed_peak_rss_minimal_at_limit_vs_1gb", minimalFeed(Op::kMaximumComponents), false, 0);
}
BENCHMARK(BM_FeedMinimalAtLimit)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FeedAttendeesAtLineLimit(benchmark::State &state)
{
    report(state, "ics_feed_peak_rss_attendees_at_line_limit_vs_1gb", attendeeFeed((Op::kMaximumLines - 5) / 26), false, 0);
}
BENCHMARK(BM_FeedAttendeesAtLineLimit)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--refresh-child") == 0) {
        QTemporaryDir home;
        km::bench::useTemporaryHome(home);
        int one = 1;
        QCoreApplication app(one, argv);
        return refreshChild(QString::fromLocal8Bit(argv[2]), argc == 4 && std::strcmp(argv[3], "over") == 0);
    }
    return km::bench::runInTemporaryHome(argc, argv, [] {
        static km::bench::FeedServer server;
        g_server = &server;
    });
}
