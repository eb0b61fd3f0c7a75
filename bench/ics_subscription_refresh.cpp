// A subscribed calendar refreshed over the previous refresh: a generated 10 MB feed of 20,000
// events (a tenth of them weekly series) served from a loopback HTTP server, through the whole
// refresh operation (download, decode, parse, delete of the old events, import with occurrence
// rows, the save). Floor, in the same run: icalcomponent_new_from_string on the same bytes, then,
// in one transaction of a raw database with the store's schema (its indexes and triggers) and
// pragmas, the previous refresh's rows deleted by key and this one's inserted (the rows as our
// refresh stored them, read back from the store file). The earlier floor, the parse alone, is
// reported too (`_parse_floor`, no goal). The phases are also timed one by one with the same
// functions, so the time can be placed, and the refresh of an unchanged feed (same body: the
// digest skips the import) is reported without goal. The figure is the median of five refreshes (about 9 s
// each with their floors), alternating the two versions of the feed.
#include "BenchFeedServer.h"
#include "BenchStoreHome.h"
#include "BenchStoreSnapshot.h"
#include "foundation/TornelHttpFetcher.h"
#include "icalendar/ICCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/ICSFeedText.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <libical/ical.h>
#include <mutex>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr int kEvents = 20000;

// The feed's size: 20,000 events unless KM_BENCH_ICS_EVENTS names another (for profiles, where a whole
// refresh of the full feed runs past its deadline; the figures' names keep the 20k).
int eventCount()
{
    const int n = qEnvironmentVariableIntValue("KM_BENCH_ICS_EVENTS");
    return n > 0 ? n : kEvents;
}

km::bench::FeedServer *g_server = nullptr;
QByteArray g_feeds[2];

bool refresh(const QUrl &url, bool *unchanged = nullptr)
{
    auto op = SyncOperationICSCalendarSubscription::refreshICSCalendarFromURLCompletionBlock(url, {});
    km::MainThreadWait::until([&] { return op->isFinished(); }, 600);
    const QVariantMap r = op->syncResults();
    if (unchanged)
        *unchanged = r.value(SyncOperationICSCalendarSubscription::kResultUnchanged).toBool();
    return !r.contains(SyncOperationICSCalendarSubscription::kResultError);
}

double floorParse(const QByteArray &bytes)
{
    const auto t0 = Clock::now();
    icalcomponent *c = icalcomponent_new_from_string(bytes.constData());
    const double s = seconds(t0, Clock::now());
    if (!c)
        std::fprintf(stderr, "libical refused the feed\n");
    icalcomponent_free(c);
    return s;
}

QString storePath()
{
    return KMCalCalendarStore::persistentStoreCoordinator()->storePath();
}

void BM_RefreshOverPrevious(benchmark::State &state)
{
    using km::bench::StoreSnapshot;
    const QUrl url = g_server->url();
    // The rows each version leaves in the store: what a refresh of it over the other deletes and inserts.
    // (Version 1 first: the phases left version 0's validators, which would skip its import.)
    std::vector<StoreSnapshot::Row> stored[2];
    for (int v : {1, 0, 1}) {
        g_server->setBody(g_feeds[v]);
        if (!refresh(url)) {
            state.SkipWithError("a first refresh failed");
            return;
        }
        KMCalCalendarStore::defaultCalendarStore()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
        stored[v] = StoreSnapshot::read(storePath());
    }
    const std::vector<StoreSnapshot::Row> rows[2] = {StoreSnapshot::minus(stored[0], stored[1]),
                                                     StoreSnapshot::minus(stored[1], stored[0])};
    std::printf("rows of one refresh: %s\n", qPrintable(StoreSnapshot::tally(rows[1])));
    StoreSnapshot raw(storePath(), rows[1]);
    km::bench::Pairs pairs, parsePairs;
    int version = 0;
    for (auto _ : state) {
        const int v = version++ % 2;
        const QByteArray &body = g_feeds[v];
        g_server->setBody(body);
        const double parse = floorParse(body);
        const double floor = parse + raw.replace(rows[1 - v], rows[v]);
        const auto t0 = Clock::now();
        const bool ok = refresh(url);
        const double ours = seconds(t0, Clock::now());
        if (!ok || raw.failed()) {
            state.SkipWithError(ok ? "the raw floor failed" : "a refresh failed");
            return;
        }
        pairs.add(ours, floor);
        parsePairs.add(ours, parse);
        state.SetIterationTime(ours);
    }
    state.counters["bytes"] = double(g_feeds[0].size());
    parsePairs.report(state, "ics_subscription_refresh_20k_parse_floor", km::bench::kNoGoal);
    pairs.report(state, "ics_subscription_refresh_20k", 2.0);
}
BENCHMARK(BM_RefreshOverPrevious)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshUnchanged(benchmark::State &state)
{
    const QUrl url = g_server->url();
    g_server->setBody(g_feeds[0]);
    refresh(url);
    km::bench::Pairs pairs;
    for (auto _ : state) {
        const double floor = floorParse(g_feeds[0]);
        const auto t0 = Clock::now();
        bool unchanged = false;
        refresh(url, &unchanged);
        const double ours = seconds(t0, Clock::now());
        if (!unchanged) {
            state.SkipWithError("the unchanged feed was imported");
            return;
        }
        pairs.add(ours, floor);
        state.SetIterationTime(ours);
    }
    pairs.report(state, "ics_subscription_refresh_20k_unchanged", km::bench::kNoGoal);
}
BENCHMARK(BM_RefreshUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The phases of one refresh over the previous one, each with the functions the operation uses.
void printPhases()
{
    const QUrl url = g_server->url();
    g_server->setBody(g_feeds[0]);
    refresh(url);
    g_server->setBody(g_feeds[1]);
    auto t = Clock::now();
    auto lap = [&t] {
        const double s = seconds(t, Clock::now());
        t = Clock::now();
        return s;
    };
    std::optional<QByteArray> data;
    bool done = false;
    km::URLRequest request(url);
    request.maximumBodyBytes = SyncOperationICSCalendarSubscription::kMaximumBodyBytes;
    TornelHttpFetcher::fetchWithRequestCompleteBlock(request, [&](const std::optional<QByteArray> &d, const km::Error &) {
        data = d;
        done = true;
    });
    km::MainThreadWait::until([&] { return done; }, 600);
    const double download = lap();
    const QString text = km::sync::decodeFeedText(data.value_or(QByteArray()), "text/calendar");
    const double decode = lap();
    const auto parsed = ICCalendar::calendarWithString(text);
    const double parse = lap();
    const double libical = floorParse(g_feeds[1]);
    t = Clock::now();
    double del = 0, import = 0, save = 0;
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *store) {
        t = Clock::now();
        km::ostore::ManagedObject *calendar = nullptr;
        for (const auto &c : store->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalCalendar"))))
            if (c->value(u"notes").toString() == url.toString())
                calendar = c.get();
        if (!calendar)
            return;
        for (const auto &e : store->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                 km::ostore::ObjectList{km::ostore::ObjectRef<>(calendar)})))
            KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store, e.get());
        del = lap();
        for (const ICEventPtr &e : parsed->events) {
            km::Error error;
            KMCalEvent::eventFromICEvent(e, parsed.get(), KMCalEvent::LocalEvent::MakeNew, nullptr, calendar, store, &error);
        }
        import = lap();
        store->saveChanges();
        save = lap();
    });
    std::printf("phases (s): download %.3f, decode %.3f, parse into ICCalendar %.3f (libical alone %.3f), "
                "delete %.3f, import with occurrence rows %.3f, save %.3f\n",
                download, decode, parse, libical, del, import, save);
}

} // namespace

int main(int argc, char **argv)
{
    return km::bench::runInTemporaryHome(argc, argv, [] {
        icalerror_set_errors_are_fatal(0);
        SeriesServices::registerServices();
        static km::bench::FeedServer server;
        g_server = &server;
        g_feeds[0] = km::bench::typicalFeed(eventCount(), " v0");
        g_feeds[1] = km::bench::typicalFeed(eventCount(), " v1");
        KMCalCalendarStore::defaultCalendarStore();
        printPhases();
    });
}
