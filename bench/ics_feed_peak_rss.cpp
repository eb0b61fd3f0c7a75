// Peak memory of subscribed-calendar refreshes against the size of their feeds: a child process
// opens a fresh store, refreshes one feed served on loopback by this process, and prints its
// resident size before (/proc/self/statm) and its peak after (getrusage). Figures, each the peak
// over the size before the refresh (a peak of the start-up beyond it counts against the refresh):
// - 640,000 minimal events (about 23 MB, under the download cap; refused unparsed): over the
//   feed's size, goal 10;
// - as many typical events as a feed may hold (title, place, a 380-byte description, every tenth
//   weekly; about 13 MB): over the feed's size, goal 10;
// - as many minimal events as a feed may hold: over 1 GB, goal 1;
// - as many events of twenty attendees as the line limit lets in: over 1 GB, goal 1.
#include "BenchChildFields.h"
#include "BenchFeedServer.h"
#include "BenchStoreHome.h"
#include "platform/base/MainThreadWait.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <libical/ical.h>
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

long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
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


// The child: one refresh of the address into a fresh store.
int refreshChild(const QString &url)
{
    icalerror_set_errors_are_fatal(0);
    SeriesServices::registerServices();
    if (!KMCalCalendarStore::defaultCalendarStore())
        return 2;
    const long before = residentKB();
    auto op = Op::refreshICSCalendarFromURLCompletionBlock(QUrl(url), {});
    km::MainThreadWait::until([&] { return op->isFinished(); }, 1200);
    const QVariantMap r = op->syncResults();
    const km::Error error = r.value(Op::kResultError).value<km::Error>();
    std::printf("error=%lld imported=%lld base_kb=%ld peak_kb=%ld\n", error ? error.code() : 0LL,
                r.value(Op::kResultImportedEvents).toLongLong(), before, peakKB());
    std::fflush(stdout);
    // The refresh's store block lets its objects go after the refresh has ended: the child ends
    // once they are gone, not while its statics go.
    KMCalCalendarStore::defaultCalendarStore()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    return 0;
}

km::bench::FeedServer *g_server = nullptr;

struct Run {
    double growthMB = 0;
    qint64 error = 0, imported = 0;
};

Run runChild(const QByteArray &body)
{
    g_server->setBody(body);
    const auto f = km::bench::childFields({QStringLiteral("--refresh-child"), g_server->url().toString()});
    Run run;
    run.growthMB = double(f.value("peak_kb") - f.value("base_kb")) / 1024.0;
    run.error = f.value("error", -1);
    run.imported = f.value("imported");
    return run;
}

void report(benchmark::State &state, const char *figure, const QByteArray &body, bool refused, double goalOverSize)
{
    Run run;
    for (auto _ : state)
        run = runChild(body);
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
    if (argc == 3 && std::strcmp(argv[1], "--refresh-child") == 0) {
        QTemporaryDir home;
        km::bench::useTemporaryHome(home);
        int one = 1;
        QCoreApplication app(one, argv);
        return refreshChild(QString::fromLocal8Bit(argv[2]));
    }
    return km::bench::runInTemporaryHome(argc, argv, [] {
        static km::bench::FeedServer server;
        g_server = &server;
    });
}
