// A first Toodledo sync into an empty account: 2,000 tasks with their meta object and 200 notes on
// a loopback stand-in of the API v3 (pages of 50), one "Full-two-way" run through the sync
// operation queue, each iteration into a new account with ids of its own (the same ids again would
// make each page's record read meet the earlier iterations' records, which an empty store does
// not hold). Floor, in the same run: the same page
// bodies decoded with QJsonDocument plus raw sqlite3 inserts of the rows the sync made (tasks,
// notes and their sync records, read back from the store's file) into tables of the same schema,
// one transaction per page, and the same pages fetched one after the other with the HTTP client
// (the sync cannot take in a page it has not received). Reported only, the former floor without the
// fetches (_former_floor). The fake's page bodies are made before each timed run: making them is
// the fake's work, not the sync's. Each run's wall time is printed beside the process's CPU time
// over it (every thread, the fake's included): a run whose wall time is not spent on a CPU waits.
#include "BenchKeyringSession.h"
#include "BenchLoopbackServer.h"
#include "BenchRawRows.h"
#include "BenchStoreHome.h"
#include "BenchSyncRun.h"
#include "model/ItemContainers.h"
#include "model/KMSyncAccount.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/SerialQueue.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"
#include "sync/toodledo/SyncOperationToodledo.h"
#include "platform/web/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <atomic>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr int kTasks = 2000;
constexpr int kNotes = 200;
constexpr int kPage = SyncOperationToodledo::kPageSize;
constexpr double kStamp = 1767000000; // Unix seconds, as the service's
constexpr int kRoundIDs = 1000000;    // each iteration's ids: round * kRoundIDs + ...
std::atomic<int> g_round{0};

double processCPUSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QJsonObject task(int i)
{
    const QJsonObject meta{{QStringLiteral("alarms"), QJsonArray()},
                           {QStringLiteral("color"), i % 3 ? QString() : QStringLiteral("#3366CC")},
                           {QStringLiteral("percent"), i % 5 * 20},
                           {QStringLiteral("sensitivity"), 0},
                           {QStringLiteral("seq"), i + 1},
                           {QStringLiteral("type"), 0}};
    return {{QStringLiteral("id"), g_round * kRoundIDs + 10000 + i},
            {QStringLiteral("title"), QStringLiteral("Task %1 of the first sync").arg(i)},
            {QStringLiteral("modified"), kStamp + i},
            {QStringLiteral("completed"), i % 10 == 9 ? kStamp - 86400 : 0},
            {QStringLiteral("folder"), 0},
            {QStringLiteral("context"), 0},
            {QStringLiteral("duedate"), i % 2 ? 1767052800 + 86400 * (i % 60) : 0},
            {QStringLiteral("duetime"), 0},
            {QStringLiteral("startdate"), 0},
            {QStringLiteral("starttime"), 0},
            {QStringLiteral("priority"), i % 4 - 1},
            {QStringLiteral("star"), i % 7 == 0 ? 1 : 0},
            {QStringLiteral("status"), 0},
            {QStringLiteral("remind"), 0},
            {QStringLiteral("repeat"), i % 10 == 0 ? QStringLiteral("FREQ=WEEKLY") : QString()},
            {QStringLiteral("parent"), 0},
            {QStringLiteral("tag"), QString()},
            {QStringLiteral("note"), QString(200, QChar(u'n'))},
            {QStringLiteral("meta"), QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact))}};
}

QJsonObject note(int i)
{
    return {{QStringLiteral("id"), g_round * kRoundIDs + 50000 + i},
            {QStringLiteral("title"), QStringLiteral("Note %1").arg(i)},
            {QStringLiteral("modified"), kStamp + i},
            {QStringLiteral("added"), kStamp - 86400},
            {QStringLiteral("folder"), 0},
            {QStringLiteral("private"), 0},
            {QStringLiteral("text"), QString(500, QChar(u't'))}};
}

// A page of tasks or notes as the service lists them: the summary element, then the items.
QByteArray page(bool tasks, int start)
{
    const int total = tasks ? kTasks : kNotes;
    QJsonArray out;
    const int end = std::min(total, start + kPage);
    out.append(QJsonObject{{QStringLiteral("num"), std::max(0, end - start)}, {QStringLiteral("total"), total}});
    for (int i = start; i < end; ++i)
        out.append(tasks ? task(i) : note(i));
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// The page bodies of this round, by (tasks, start); made on the main thread before the run.
std::mutex g_pagesMutex;
std::map<std::pair<bool, int>, QByteArray> g_pages;

void makePages()
{
    std::map<std::pair<bool, int>, QByteArray> pages;
    for (int s = 0; s <= kTasks; s += kPage)
        pages[{true, s}] = page(true, s);
    for (int s = 0; s <= kNotes; s += kPage)
        pages[{false, s}] = page(false, s);
    std::lock_guard lock(g_pagesMutex);
    g_pages = std::move(pages);
}

QByteArray madePage(bool tasks, int start)
{
    {
        std::lock_guard lock(g_pagesMutex);
        if (const auto it = g_pages.find({tasks, start}); it != g_pages.end())
            return it->second;
    }
    return page(tasks, start);
}

km::bench::LoopbackServer::Reply serve(const QByteArray &, const QByteArray &target, const QByteArray &body)
{
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const QUrlQuery form(QString::fromUtf8(body));
    const int start = form.queryItemValue(QStringLiteral("start")).toInt();
    if (path == "/3/account/get.php")
        return {200, QJsonDocument(QJsonObject{{QStringLiteral("userid"), QStringLiteral("td1")},
                                               {QStringLiteral("email"), QStringLiteral("bench@example.com")},
                                               {QStringLiteral("pro"), 1},
                                               {QStringLiteral("lastedit_folder"), 0},
                                               {QStringLiteral("lastedit_context"), 0},
                                               {QStringLiteral("lastedit_task"), kStamp + kTasks},
                                               {QStringLiteral("lastdelete_task"), 0},
                                               {QStringLiteral("lastedit_note"), kStamp + kNotes},
                                               {QStringLiteral("lastdelete_note"), 0}})
                         .toJson(QJsonDocument::Compact)};
    if (path == "/3/folders/get.php" || path == "/3/contexts/get.php")
        return {200, "[]"};
    if (path == "/3/tasks/get.php")
        return {200, madePage(true, start)};
    if (path == "/3/notes/get.php")
        return {200, madePage(false, start)};
    if (path == "/3/tasks/deleted.php" || path == "/3/notes/deleted.php")
        return {200, R"([{"num":0}])"};
    return {404, R"({"errorCode":4,"errorDesc":"Unknown request"})"};
}

km::bench::LoopbackServer *g_server = nullptr;

// A new account signed in with a token that outlives the run.
KMSyncAccount *newAccount(KMCalCalendarStore *store, int n)
{
    auto *a = dynamic_cast<KMSyncAccount *>(
        store->managedObjectContext()->insert(SyncOperationToodledo::kAccountEntity).get());
    a->setValue(u"title", QStringLiteral("Bench %1").arg(n));
    a->setValue(u"syncNotes", true);
    for (const char *role : {"defaultTaskCalendar", "defaultNotesCalendar"}) {
        auto calendar = store->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QString::fromLatin1(role));
        a->setToOne(QString::fromLatin1(role), calendar.get());
    }
    if (store->saveChanges())
        return nullptr;
    const auto auth = km::oauth::OAuth2Auth::create({km::oauth::OAuth2Config::kToodledo, QStringLiteral("bench-access"),
                                                     QStringLiteral("bench-refresh"),
                                                     km::Date(km::Date::now().seconds() + 30 * 86400),
                                                     QStringLiteral("basic tasks notes write"), QString()});
    return auth->saveToKeychainForName(a->oauthKeychainKey()) ? a : nullptr;
}

// What the sync made, page by page: each item followed by its sync record.
km::ostore::ObjectList madeObjects(KMCalCalendarStore *store, KMSyncAccount *account)
{
    km::ostore::ObjectList out;
    for (const char *entity : {"KMCalTask", "KMCalNote"})
        for (const auto &o : ItemContainers::fetch(store, QString::fromLatin1(entity), true)) {
            km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(o.get(), account);
            if (!record || o->isKindOfEntity(u"KMProject"))
                continue;
            out.append(o);
            out.append(km::ostore::ObjectRef<>(record));
        }
    return out;
}

// The pages' bodies decoded, as the sync receives them.
double decodePages()
{
    QList<QByteArray> bodies;
    for (int s = 0; s <= kTasks; s += kPage)
        bodies << madePage(true, s);
    for (int s = 0; s <= kNotes; s += kPage)
        bodies << madePage(false, s);
    const auto t0 = Clock::now();
    qsizetype items = 0;
    for (const QByteArray &b : bodies)
        items += QJsonDocument::fromJson(b).array().size();
    benchmark::DoNotOptimize(items);
    return seconds(t0, Clock::now());
}

// The pages fetched one after the other with the HTTP client: the wire time of the floor.
double wirePages()
{
    km::web::HttpClient client;
    km::SerialQueue queue(QStringLiteral("bench-wire"));
    const auto t0 = Clock::now();
    for (const auto &[path, total] : {std::pair{QByteArray("/3/tasks/get.php"), kTasks}, std::pair{QByteArray("/3/notes/get.php"), kNotes}})
        for (int s = 0; s <= total; s += kPage) {
            km::web::HttpRequest request;
            request.method = "POST";
            request.url = g_server->root() + path;
            request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
            request.body = "access_token=bench-access&num=50&start=" + QByteArray::number(s);
            std::promise<void> done;
            auto f = done.get_future();
            client.send(request, queue, [&done](const km::web::HttpResponse &, const km::Error &) { done.set_value(); });
            f.wait();
        }
    return seconds(t0, Clock::now());
}

void BM_ToodledoFirstSync(benchmark::State &state)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::bench::RawRows raw;
    km::bench::Pairs pairs, withoutFetches;
    double lastOurs = 0, lastDecode = 0, lastInsert = 0, lastWire = 0, lastServing = 0;
    int n = 0, lastRequests = 0;
    std::string runs; // "wall/cpu" of each run, in seconds
    for (auto _ : state) {
        KMSyncAccount *account = newAccount(store, ++n);
        g_round = n;
        makePages();
        if (!account) {
            state.SkipWithError("the account could not be made");
            return;
        }
        g_server->resetCounts();
        const double cpu0 = processCPUSeconds();
        const auto t0 = Clock::now();
        const bool ok = km::bench::runFullTwoWay(account);
        const double ours = seconds(t0, Clock::now());
        char run[48];
        std::snprintf(run, sizeof run, " %.3f/%.3f", ours, processCPUSeconds() - cpu0);
        runs += run;
        lastServing = g_server->servingSeconds();
        lastRequests = g_server->requests();
        if (!ok) {
            state.SkipWithError("the sync failed");
            return;
        }
        const auto rows = raw.rowsOf(store, madeObjects(store, account));
        if (rows.size() != size_t(2 * (kTasks + kNotes))) {
            state.SkipWithError("the sync did not make every task and note");
            return;
        }
        lastWire = wirePages();
        lastDecode = decodePages();
        lastInsert = raw.insert(rows, 2 * kPage);
        pairs.add(ours, lastWire + lastDecode + lastInsert);
        withoutFetches.add(ours, lastDecode + lastInsert);
        lastOurs = ours;
        state.SetIterationTime(ours);
    }
    state.counters["tasks"] = kTasks;
    state.counters["notes"] = kNotes;
    withoutFetches.report(state, "toodledo_first_sync_2000_tasks_200_notes_former_floor", km::bench::kNoGoal);
    pairs.report(state, "toodledo_first_sync_2000_tasks_200_notes", 3.0);
    std::printf("floor of the last run (s): the %d pages fetched %.3f, decoded %.3f, raw inserts %.3f\n",
                (kTasks / kPage + 1) + (kNotes / kPage + 1), lastWire, lastDecode, lastInsert);
    std::printf("last run (s): %.3f over %d requests, of which the fake made its replies in %.3f\n", lastOurs,
                lastRequests, lastServing);
    std::printf("runs, wall/CPU of the process (s):%s\n", runs.c_str());
}
BENCHMARK(BM_ToodledoFirstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    km::bench::runInKeyringSessionIfNeeded(argc, argv);
    return km::bench::runInTemporaryHome(argc, argv, [] {
        SyncOperationToodledo::registerServices();
        static km::bench::LoopbackServer server(serve);
        g_server = &server;
        SyncOperationToodledo::setAPIBaseForTesting(QString::fromUtf8(server.root() + "/3"));
        KMCalCalendarStore::defaultCalendarStore();
    });
}
