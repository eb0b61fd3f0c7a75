// An incremental Google Calendar sync: 20,000 synced events in four calendars (a tenth of them
// weekly series), the same on a loopback stand-in of the Calendar API; 1,000 of them changed
// there (250 a calendar, 5 listing pages of 50 each, 20 pages in all); one "Full-two-way" run
// through the sync operation queue (which asks for a calendar's next page while it takes one in).
// Floor, in the same run: the same 20 events.list pages fetched one after the other with
// km::web::HttpClient from the same server plus QJsonDocument decode; the lookup any sync
// makes to find the rows a page changes (one query a page: the page's sync records by uid with
// their etags and dates, their events' keys, the events' rules and locations); and the rows our
// run changed written into a copy of the store's file taken before it (the same tables and
// indexes, every row of the 20,000; changed columns updated by rowid, new rows inserted, rows gone
// deleted, each row once, a transaction per page: BenchRowChanges.h), goal <= 2. Reported only,
// the former floors: wire and decode alone (_former_floor), and with each page's 50 rows updated
// by id in a plain table of all 20,000 without the store's indexes (_plain_table_floor). The
// phases of a page (the floor's wire, decode, lookup and write; our lookups, transform and save)
// are printed after the figures.
//
// The operation reads its sign-in from the keyring: without a Secret Service on the session bus
// the program runs itself again under dbus-run-session with a throw-away unlocked keyring.
// KM_BENCH_GCAL_EVENTS sets the number of synced events (default 20000; a multiple of 40).
#include "BenchKeyringSession.h"
#include "BenchLoopbackServer.h"
#include "BenchRowChanges.h"
#include "BenchStoreHome.h"
#include "BenchSyncRun.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/SerialQueue.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/GoogleDates.h"
#include "sync/google/SyncOperationGoogleCalendar.h"
#include "sync/oauth/OAuth2Auth.h"
#include "platform/web/HttpClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>
#include <sqlite3.h>
#include <unistd.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr int kCalendars = 4;
constexpr int kChangedPerCalendar = 250;
constexpr int kPageSize = 50;
int g_events = 20000;

QString calendarID(int c)
{
    return QStringLiteral("bench%1@group.calendar.google.com").arg(c);
}

// Google's side: four owned calendars; each event's etag and summary carry the version of its
// last change. A listing with updatedMin gives the changed events, one without all of them.
class CalendarServer {
public:
    QByteArray root() const { return m_loopback.root(); }
    // The changed events take the next version.
    void changeEvents()
    {
        std::lock_guard lock(m_mutex);
        ++m_version;
    }

private:
    QJsonObject event(int c, int i, int version) const
    {
        const QDateTime start = m_base.addSecs(qint64(i) * 3 * 3600);
        QJsonObject e{{QStringLiteral("kind"), QStringLiteral("calendar#event")},
                      {QStringLiteral("id"), QStringLiteral("c%1e%2").arg(c).arg(i)},
                      {QStringLiteral("etag"), QStringLiteral("\"%1-%2\"").arg(version).arg(i)},
                      {QStringLiteral("status"), QStringLiteral("confirmed")},
                      {QStringLiteral("summary"), QStringLiteral("Event %1 v%2").arg(i).arg(version)},
                      {QStringLiteral("description"), QString(600, QChar(u'd'))},
                      {QStringLiteral("location"), QStringLiteral("Room %1").arg(i % 40)},
                      {QStringLiteral("updated"), km::google::rfc3339UTC(km::Date::now())},
                      {QStringLiteral("sequence"), 0},
                      {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), start.toString(Qt::ISODate)}}},
                      {QStringLiteral("end"),
                       QJsonObject{{QStringLiteral("dateTime"), start.addSecs(3600).toString(Qt::ISODate)}}}};
        if (i % 10 == 0)
            e.insert(QStringLiteral("recurrence"), QJsonArray{QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=20")});
        return e;
    }
    QByteArray listing(int c, const QUrlQuery &query) const
    {
        int version = 0;
        {
            std::lock_guard lock(m_mutex);
            version = m_version;
        }
        const bool changedOnly = query.hasQueryItem(QStringLiteral("updatedMin"));
        const int total = changedOnly ? kChangedPerCalendar : g_events / kCalendars;
        const int from = query.queryItemValue(QStringLiteral("pageToken")).toInt();
        QJsonArray items;
        for (int i = from; i < total && i < from + kPageSize; ++i)
            items.append(event(c, i, changedOnly || i < kChangedPerCalendar ? version : 0));
        QJsonObject page{{QStringLiteral("kind"), QStringLiteral("calendar#events")},
                         {QStringLiteral("updated"), km::google::rfc3339UTC(km::Date::now())},
                         {QStringLiteral("items"), items}};
        if (from + kPageSize < total)
            page.insert(QStringLiteral("nextPageToken"), QString::number(from + kPageSize));
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    }
    QByteArray calendarList() const
    {
        QJsonArray items;
        for (int c = 0; c < kCalendars; ++c)
            items.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("calendar#calendarListEntry")},
                                     {QStringLiteral("etag"), QStringLiteral("\"list-%1\"").arg(c)},
                                     {QStringLiteral("id"), calendarID(c)},
                                     {QStringLiteral("summary"), QStringLiteral("Bench %1").arg(c)},
                                     {QStringLiteral("accessRole"), QStringLiteral("owner")},
                                     {QStringLiteral("backgroundColor"), QStringLiteral("#9fe1e7")}});
        return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
    }
    km::bench::LoopbackServer::Reply answer(const QByteArray &target) const
    {
        const QUrl url = QUrl::fromEncoded("http://x" + target);
        const QString path = url.path(QUrl::FullyDecoded);
        const QString events = QStringLiteral("/calendar/v3/calendars/");
        km::bench::LoopbackServer::Reply reply;
        if (path == QLatin1String("/calendar/v3/users/me/calendarList")) {
            reply.body = calendarList();
        } else if (path.startsWith(events) && path.endsWith(QLatin1String("/events"))) {
            const QString id = path.mid(events.size()).chopped(7);
            const int c = id.mid(5, id.indexOf(u'@') - 5).toInt();
            reply.body = listing(c, QUrlQuery(url));
        } else {
            reply.status = 404;
            reply.body = R"({"error":{"code":404,"message":"Not Found","errors":[{"reason":"notFound"}]}})";
        }
        reply.headers = "Date: " + km::google::httpDateString(km::Date::now()) + "\r\n";
        return reply;
    }

    mutable std::mutex m_mutex;
    int m_version = 0;
    const QDateTime m_base = QDateTime::currentDateTimeUtc().addDays(1);
    // Last: it serves from its own thread until it is destroyed, before the members above.
    km::bench::LoopbackServer m_loopback{
        [this](const QByteArray &, const QByteArray &target, const QByteArray &) { return answer(target); }};
};

CalendarServer *g_server = nullptr;
km::ostore::ObjectID g_account;

bool runSync()
{
    auto *account = KMCalCalendarStore::defaultCalendarStore()->objectWithID(g_account);
    return km::bench::runFullTwoWay(dynamic_cast<KMSyncAccount *>(account));
}

// The 20 pages of the changed events: fetched one after the other and decoded.
struct Floor {
    double wire = 0;
    double decode = 0;
    double write = 0;
    double storeLookup = 0;
    double storeWrite = 0;
    std::vector<QByteArray> pageUIDs;   // each page's "calendar/event" uids as a JSON array
    qint64 bytes = 0;
    int pages = 0;
};

// The plain table floor's table: one row per event, keyed by calendar and event id, filled once.
class EventTable {
public:
    EventTable()
    {
        // In the benchmark's temporary home.
        const QByteArray path = qgetenv("XDG_DATA_HOME") + "/km-bench-gcal-floor.sqlite";
        m_path = path;
        sqlite3_open(path.constData(), &m_db);
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                           "CREATE TABLE event (uid TEXT PRIMARY KEY, etag TEXT, summary TEXT, description TEXT, "
                           "location TEXT, start TEXT, end TEXT, recurrence TEXT, updated TEXT);"
                           "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *fill = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO event (uid) VALUES (?)", -1, &fill, nullptr);
        for (int c = 0; c < kCalendars; ++c)
            for (int i = 0; i < g_events / kCalendars; ++i) {
                const QByteArray uid = (calendarID(c) + QStringLiteral("/c%1e%2").arg(c).arg(i)).toUtf8();
                sqlite3_bind_text(fill, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
                sqlite3_step(fill);
                sqlite3_reset(fill);
            }
        sqlite3_finalize(fill);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db,
                           "UPDATE event SET etag=?, summary=?, description=?, location=?, start=?, end=?, "
                           "recurrence=?, updated=? WHERE uid=?",
                           -1, &m_update, nullptr);
    }
    ~EventTable()
    {
        sqlite3_finalize(m_update);
        sqlite3_close(m_db);
        for (const char *suffix : {"", "-wal", "-shm"})
            std::remove((m_path + suffix).constData());
    }
    // One page's events, in one transaction.
    void write(const QString &calendar, const QJsonArray &items)
    {
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const QJsonValue &value : items) {
            const QJsonObject e = value.toObject();
            const auto text = [&e](const char *key) { return e.value(QLatin1StringView(key)).toString().toUtf8(); };
            const auto when = [&e](const char *key) {
                return e.value(QLatin1StringView(key)).toObject().value(QStringLiteral("dateTime")).toString().toUtf8();
            };
            const QByteArray fields[] = {text("etag"), text("summary"), text("description"), text("location"),
                                         when("start"), when("end"),
                                         e.value(QStringLiteral("recurrence")).toArray().at(0).toString().toUtf8(),
                                         text("updated"), (calendar + u'/' + e.value(QStringLiteral("id")).toString()).toUtf8()};
            for (int i = 0; i < 9; ++i)
                sqlite3_bind_text(m_update, i + 1, fields[i].constData(), int(fields[i].size()), SQLITE_TRANSIENT);
            sqlite3_step(m_update);
            sqlite3_reset(m_update);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    QByteArray m_path;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_update = nullptr;
};

Floor floorFetch(km::web::HttpClient &client, km::SerialQueue &queue, EventTable &table)
{
    Floor f;
    const QByteArray updatedMin =
        QUrl::toPercentEncoding(km::google::rfc3339UTC(km::Date(km::Date::now().seconds() - 60)));
    for (int c = 0; c < kCalendars; ++c) {
        for (int from = 0; from < kChangedPerCalendar; from += kPageSize) {
            km::web::HttpRequest request;
            request.url = g_server->root() + "/calendar/v3/calendars/" + QUrl::toPercentEncoding(calendarID(c)) +
                          "/events?maxResults=50&showDeleted=true&updatedMin=" + updatedMin +
                          (from ? "&pageToken=" + QByteArray::number(from) : QByteArray());
            request.headers << qMakePair(QByteArray("Authorization"), QByteArray("Bearer bench"));
            std::promise<QByteArray> done;
            auto body = done.get_future();
            const auto t0 = Clock::now();
            client.send(request, queue, [&done](const km::web::HttpResponse &r, const km::Error &) {
                done.set_value(r.body);
            });
            const QByteArray bytes = body.get();
            const auto t1 = Clock::now();
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            const QJsonArray items = doc.object().value(QStringLiteral("items")).toArray();
            benchmark::DoNotOptimize(items.size());
            const auto t2 = Clock::now();
            table.write(calendarID(c), items);
            QJsonArray uids;
            for (const QJsonValue &item : items)
                uids.append(calendarID(c) + u'/' + item.toObject().value(QStringLiteral("id")).toString());
            f.pageUIDs.push_back(QJsonDocument(uids).toJson(QJsonDocument::Compact));
            f.wire += seconds(t0, t1);
            f.decode += seconds(t1, t2);
            f.write += seconds(t2, Clock::now());
            f.bytes += bytes.size();
            ++f.pages;
        }
    }
    return f;
}

void BM_IncrementalSync(benchmark::State &state)
{
    km::web::HttpClient client;
    km::SerialQueue queue(QStringLiteral("bench-floor"));
    km::bench::Pairs pairs, wireAndDecode, plainTable;
    EventTable table;
    km::bench::RowChanges rows;
    const QString storePath =
        KMCalCalendarStore::defaultCalendarStore()->managedObjectContext()->coordinator()->storePath();
    Floor last;
    SyncOperationGoogleCalendar::EventPageTimes phases;
    double lastOurs = 0;
    size_t changes = 0;
    for (auto _ : state) {
        g_server->changeEvents();
        last = floorFetch(client, queue, table);
        const double floor = last.wire + last.decode;
        if (!rows.copyStore(storePath)) {
            state.SkipWithError("the store's file could not be copied");
            return;
        }
        // The copy is as the store was before the run: the keys of the rows a page's write changes
        // or deletes are looked up there (the events' sync records by uid with their etags and dates,
        // the events, their rules and their locations).
        last.storeLookup = rows.read(QStringLiteral("SELECT r._pk, r.sourceObject, r.syncToken, r.lastModified, "
                                                    "e.recurrenceRule, l._pk FROM KMAbstractSyncInfo r "
                                                    "LEFT JOIN KMCalEvent e ON e._pk = r.sourceObject "
                                                    "LEFT JOIN KMLocation l ON l.event = r.sourceObject "
                                                    "WHERE r.uid IN (SELECT value FROM json_each(?))"),
                                     last.pageUIDs);
        SyncOperationGoogleCalendar::eventPageTimes() = {};
        const auto t0 = Clock::now();
        const bool ok = runSync();
        const double ours = seconds(t0, Clock::now());
        phases = SyncOperationGoogleCalendar::eventPageTimes();
        lastOurs = ours;
        if (!ok) {
            state.SkipWithError("the sync failed");
            return;
        }
        changes = rows.findChanges();
        if (changes < size_t(kCalendars * kChangedPerCalendar)) {
            state.SkipWithError("the sync did not change every changed event");
            return;
        }
        last.storeWrite = rows.write(last.pages);
        pairs.add(ours, floor + last.storeLookup + last.storeWrite);
        wireAndDecode.add(ours, floor);
        plainTable.add(ours, floor + last.write);
        state.SetIterationTime(ours);
    }
    state.counters["pages"] = last.pages;
    state.counters["bytes"] = double(last.bytes);
    state.counters["rows"] = double(changes);
    wireAndDecode.report(state, "google_calendar_incremental_sync_1k_of_20k_former_floor", km::bench::kNoGoal);
    plainTable.report(state, "google_calendar_incremental_sync_1k_of_20k_plain_table_floor", km::bench::kNoGoal);
    pairs.report(state, "google_calendar_incremental_sync_1k_of_20k", 2.0);
    std::printf("phases of the floor (s): wire %.3f, decode %.3f over %d pages, %lld bytes; the store's records looked "
                "up %.3f; the store's rows written %.3f (%zu changes: %zu updates, %zu inserts, %zu deletes); the plain "
                "table written %.3f\n",
                last.wire, last.decode, last.pages, static_cast<long long>(last.bytes), last.storeLookup, last.storeWrite, changes,
                rows.count(km::bench::RowChanges::Update), rows.count(km::bench::RowChanges::Insert),
                rows.count(km::bench::RowChanges::Delete), last.write);
    std::printf("the rows our last run changed (table updates/inserts/deletes): %s\n", qPrintable(rows.summary()));
    std::printf("phases of the last run (s): %.3f in all; event pages (%d): lookups %.3f, transform %.3f, "
                "save %.3f; the rest (wire, decode, other steps) %.3f\n",
                lastOurs, phases.pages, phases.lookups, phases.transform, phases.save,
                lastOurs - phases.lookups - phases.transform - phases.save);
}
BENCHMARK(BM_IncrementalSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The account, signed in with a token that outlives the run, and its first sync in full.
bool prepareAccount()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    auto *account = dynamic_cast<KMSyncAccountGoogleCalendar *>(
        store->managedObjectContext()->insert(SyncOperationGoogleCalendar::kAccountEntity).get());
    if (!account)
        return false;
    account->setValue(u"title", QStringLiteral("Bench"));
    account->setUsername(QStringLiteral("bench@example.com"));
    if (store->saveChanges())
        return false;
    g_account = account->objectID();
    const auto auth = km::oauth::OAuth2Auth::create({QStringLiteral("Google"), QStringLiteral("bench-access"),
                                                     QStringLiteral("bench-refresh"),
                                                     km::Date(km::Date::now().seconds() + 30 * 86400),
                                                     QStringLiteral("calendar"), QStringLiteral("bench@example.com")});
    if (!auth->saveToKeychainForName(account->oauthKeychainKey()))
        return false;
    const auto t0 = Clock::now();
    const bool ok = runSync();
    std::printf("first sync of %d events: %.1f s\n", g_events, seconds(t0, Clock::now()));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    km::bench::runInKeyringSessionIfNeeded(argc, argv);
    if (const int n = qEnvironmentVariableIntValue("KM_BENCH_GCAL_EVENTS"); n >= 40)
        g_events = n / 40 * 40;
    return km::bench::runInTemporaryHome(argc, argv, [] {
        SeriesServices::registerServices();
        SyncOperationGoogleCalendar::registerServices();
        static CalendarServer server;
        g_server = &server;
        const QByteArray root = server.root();
        km::google::GoogleApiService::setAPIRootHook([root] { return root; });
        KMCalCalendarStore::defaultCalendarStore();
        if (!prepareAccount())
            std::fprintf(stderr, "the account could not be prepared\n");
    });
}
