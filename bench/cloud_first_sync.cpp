// First syncs of a cloud account with 10,000 tasks and 10,000 events (a tenth of them weekly; with
// tags, contexts and projects), against a loopback stand-in of the service, each phase on a new
// store:
//   (b) the device holding them syncs to an empty service: 800 posts of 25 records;
//   (a) a new device's first "Full-two-way" sync from the service (b) filled: 200 pages of 100.
// Floors in the same run: for (a) the pages written to JSON text as the fake serves them and
// decoded with QJsonDocument, plus raw sqlite3 inserts of the rows the sync made (items and their
// sync records, read back from the store's file) into tables of the same schema, one transaction
// per 100; for (b) records built from those raw rows, written, decoded, and their sync records'
// flags updated, a transaction per 25. The phases (fake serving, wire and the rest) are printed.
#include "BenchKeyringSession.h"
#include "BenchLoopbackServer.h"
#include "BenchRawRows.h"
#include "BenchStoreHome.h"
#include "BenchSyncRun.h"
#include "model/ItemContainers.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountCloud.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationQueue.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <mutex>

namespace {

using km::bench::Clock;
using km::bench::seconds;

// KM_BENCH_CLOUD_ITEMS (at least 100) sets both counts for quicker runs; the figures' names stay.
int kTasks = 10000;
// main sets this together with kTasks before the benchmark runs. makeItems and the checks after
// each sync read both, so they must not change during a run.
int kEvents = 10000;
// Tasks are dealt out by i % 50, so 10,000 tasks put 200 in each project. The service receives
// projects as "folders", and the check after (b) expects exactly this many there.
constexpr int kProjects = 50;

// The service: one user, sessions, and the record collections with their server times.
class CloudService {
public:
    // A record as it will be served again, with the server's time beside it as a number, so that
    // session start can format it without reading the JSON.
    struct Record {
        QJsonObject json;
        QString uid;
        double time = 0;
    };
    // Three fixed paths are tried first, whatever the method; a path left over is taken as a
    // collection name and the method decides. The whole reply is made under m_mutex, which is not
    // recursive, so a helper called from here, such as page, must not lock it again.
    km::bench::LoopbackServer::Reply serve(const QByteArray &method, const QByteArray &target, const QByteArray &body)
    {
        // For "/tasks?offset=100&bucketSize=100", q is 6, the path is "/tasks" and the query is
        // the rest. Without a question mark q is -1, the whole target is the path and the query is
        // empty.
        const qsizetype q = target.indexOf('?');
        const QString path = QString::fromUtf8(target.left(q < 0 ? target.size() : q));
        const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : target.mid(q + 1)));
        std::lock_guard lock(m_mutex);
        if (path == u"/users/auth")
            return ok({{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                             {QStringLiteral("email"), QStringLiteral("bench@example.com")}}}});
        if (path == u"/session/start") {
            QJsonObject session{{QStringLiteral("sessionID"), QStringLiteral("s%1").arg(++m_sessions)},
                                {QStringLiteral("serverTime"), timeText(now())}};
            // Reports the time of the last record of each collection, "tasks" giving
            // "lastTaskEdit". Records are appended as they arrive, so the last one carries the
            // latest post's time. Empty collections are passed over because last() needs at least
            // one element.
            for (auto it = m_collections.cbegin(); it != m_collections.cend(); ++it)
                if (!it->isEmpty())
                    session.insert(QStringLiteral("last%1Edit").arg(word(it.key())), timeText(it->last().time));
            return ok({{QStringLiteral("session"), session}});
        }
        if (path == u"/session/end")
            return ok({{QStringLiteral("session"), QJsonObject{{QStringLiteral("sessionID"), query.queryItemValue(QStringLiteral("sessionID"))}}}});
        const QString name = path.mid(1);
        if (method == "GET") {
            // DELETE below removes nothing, so the list of deleted ids is always empty.
            if (query.queryItemValue(QStringLiteral("deleted")) == u"1")
                return ok({{QStringLiteral("ids"), QJsonArray()}});
            // A missing offset reads as 0, the first page. The bucket is at least 1 because with 0
            // the next offset would equal the current one and a client following it would never
            // reach the end.
            return {200, page(name, query.queryItemValue(QStringLiteral("offset")).toInt(),
                              std::max(1, query.queryItemValue(QStringLiteral("bucketSize")).toInt()))};
        }
        if (method == "POST") {
            // One time is taken for the whole post, so its records and the "lastSeen" of the reply
            // agree to the second.
            const double t = now();
            // A body that is not JSON, or lacks an array under the collection's name, gives an
            // empty list: nothing is stored, yet the post is counted and answered with 200.
            const QJsonArray list = QJsonDocument::fromJson(body).object().value(name).toArray();
            QList<Record> &records = m_collections[name];
            for (const QJsonValue &v : list) {
                QJsonObject json = v.toObject();
                // The server's time replaces a "lastUpdated" that the client may have sent.
                json.insert(QStringLiteral("lastUpdated"), timeText(t));
                // Records are appended without a look at earlier ones with the same uid, so size()
                // counts records received. A task posted twice would count twice and fail the
                // benchmark's exact comparison with kTasks.
                records.append({json, json.value(u"uid").toString(), t});
            }
            ++m_posts;
            return ok({{QStringLiteral("lastSeen"), timeText(t)}});
        }
        if (method == "DELETE")
            return ok({{QStringLiteral("lastSeen"), timeText(now())}});
        return {404, R"({"error":{"id":0,"msg":"Not found"}})"};
    }
    // A page of a collection as it is served.
    QByteArray page(const QString &name, int from, int bucket) const
    {
        // Takes no lock itself, since serve calls it with m_mutex held. An unknown name gives an
        // empty list, and so a reply with an empty array and no offset.
        const QList<Record> records = m_collections.value(name);
        QJsonArray items;
        for (int i = from; i < records.size() && i < from + bucket; ++i)
            items.append(records[i].json);
        QJsonObject reply{{name, items}};
        // The next offset is given, as text, only while records remain. With 250 records and a
        // bucket of 100, the replies from 0 and 100 carry "100" and "200"; the one from 200 has
        // the last 50 and no offset, which marks the end.
        if (from + bucket < records.size())
            reply.insert(QStringLiteral("offset"), QString::number(from + bucket));
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }
    QStringList collections() const
    {
        std::lock_guard lock(m_mutex);
        return m_collections.keys();
    }
    qsizetype size(const QString &name) const
    {
        std::lock_guard lock(m_mutex);
        return m_collections.value(name).size();
    }
    int posts() const { return m_posts; }
    // Needed before each (b), or the new posts would be added to those of the previous iteration
    // and the size checks would fail. m_sessions is left running, so session ids are not used
    // twice.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_collections.clear();
        m_posts = 0;
    }

private:
    static km::bench::LoopbackServer::Reply ok(const QJsonObject &o) { return {200, QJsonDocument(o).toJson(QJsonDocument::Compact)}; }
    // Gives the singular used in the "last…Edit" keys of session start. A collection not listed
    // gives an empty word, and so the key "lastEdit".
    static QString word(const QString &collection)
    {
        static const QMap<QString, QString> words = {
            {"calendars", "Calendar"}, {"contexts", "Context"}, {"beacons", "Beacon"}, {"tags", "Tag"},
            {"folders", "Folder"}, {"smartGroups", "SmartGroup"}, {"tasks", "Task"}, {"events", "Event"},
            {"notes", "Note"}, {"voiceNotes", "VoiceNote"}, {"kmTemplates", "KMTemplate"},
            {"taskTemplates", "TaskTemplate"}, {"eventTemplates", "EventTemplate"}, {"exceptions", "Exception"},
            {"alarms", "Alarm"}, {"attendees", "Attendee"}, {"delegates", "Delegate"}, {"locations", "Location"},
            {"attachments", "Attachment"}};
        return words.value(collection);
    }
    // Cut to whole seconds, the resolution of timeText, so a stored time and its text mean the
    // same moment.
    static double now() { return double(qint64(km::Date::now().seconds())); }
    // The time counts from km::Date's own epoch; kUnixOffset moves it to Unix seconds before it is
    // formatted as UTC. Unix second 1767225600 comes out as "2026-01-01T00:00:00Z".
    static QString timeText(double time)
    {
        return QDateTime::fromSecsSinceEpoch(qint64(time + km::Date::kUnixOffset), Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    }

    // Mutable so that const readers such as size and collections can lock it.
    mutable std::mutex m_mutex;
    // The order within a list is the order of arrival. Paging by offset and the last-edit times
    // both depend on it.
    QMap<QString, QList<Record>> m_collections;
    int m_sessions = 0;
    int m_posts = 0;
};

// These pointers are set in main's set-up function to objects that live until the program ends.
// The benchmark uses them without a null check, so that set-up has to come first.
CloudService *g_service = nullptr;
km::bench::LoopbackServer *g_server = nullptr;
QTemporaryDir *g_home = nullptr;
// Never reset, so no directory is used twice: the first iteration takes store-1 for (b) and
// store-2 for (a).
int g_storeNumber = 0;

// A new, empty store in a container of its own.
KMCalCalendarStore *newStore()
{
    // The order matters: the shared store is reset, the new directory is made and named in the
    // environment, and only then is the default store asked for. The benchmark finishes its work
    // with one store before it calls this for the next.
    KMCalCalendarStore::resetForTesting();
    const QString dir = g_home->filePath(QStringLiteral("store-%1").arg(++g_storeNumber));
    QDir().mkpath(dir);
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(dir));
    return KMCalCalendarStore::defaultCalendarStore();
}

// Gives null if the account cannot be made or saved. saveChanges() tests true on failure, hence
// the reversed look of the last line.
KMSyncAccount *addAccount(KMCalCalendarStore *s)
{
    KMSyncAccount *a = KMSyncAccountCloud::addAccountUsingStore(s);
    if (!a)
        return nullptr;
    a->setValue(u"title", QStringLiteral("Bench"));
    a->setUsername(QStringLiteral("bench@example.com"));
    a->setPassword(QStringLiteral("bench-password"));
    return s->saveChanges() ? nullptr : a;
}

// The device's items: tags, contexts, projects, tasks, and a calendar of events, a tenth weekly.
void makeItems(KMCalCalendarStore *s)
{
    km::ostore::ObjectList tags, contexts, projects;
    for (int i = 0; i < 20; ++i) {
        km::ostore::ManagedObject *t = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMTag"));
        t->setValue(u"title", QStringLiteral("Tag %1").arg(i));
        tags.append(km::ostore::ObjectRef<>(t));
        km::ostore::ManagedObject *c = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMContext"));
        c->setValue(u"title", QStringLiteral("Context %1").arg(i));
        contexts.append(km::ostore::ObjectRef<>(c));
    }
    km::ostore::ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Events"));
    calendar->setValue(u"type", QStringLiteral("CalCalendarTypeLocal"));
    // addAccount saves the store, so the tags, contexts and event calendar are written here
    // already. The account has to exist before the projects and tasks, which go into its default
    // task calendar.
    KMSyncAccount *account = addAccount(s);
    km::ostore::ManagedObject *taskCalendar = account->toOne(u"defaultTaskCalendar");
    for (int i = 0; i < kProjects; ++i) {
        auto *p = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMProject")));
        p->setTitle(QStringLiteral("Project %1").arg(i));
        p->setCalendar(taskCalendar);
        // Held by the account, as a project made in the account's task list is.
        p->addToMany(u"syncAccounts", account);
        projects.append(km::ostore::ObjectRef<>(p));
    }
    const km::Date base = km::Date::fromUnixTime(1767225600); // 2026-01-01
    for (int i = 0; i < kTasks; ++i) {
        auto *t = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalTask")));
        t->setCalendar(taskCalendar);
        t->setTitle(QStringLiteral("Task %1").arg(i));
        t->setPriority(QList<qint64>{0, 1, 5, 10, 15}[i % 5]);
        t->setNotes(QString(120, QChar(u'n')));
        if (i % 2) {
            // Only odd tasks get a due date, at most 1,999 hours after the base, and every second
            // one of these is all-day. Task 5 (5 % 4 is 1) is all-day and task 7 (7 % 4 is 3) is
            // due at 07:00 past the base; task 6 has no date.
            t->setIsAllDay(i % 4 == 1);
            t->setEndDate(base.addingTimeInterval(3600.0 * (i % 2000)));
        }
        // The remainders spread the links evenly and repeatably: task 73 gets context 13, project
        // 23 and tag 13. Each task has a project, which tasksInProjects relies on later.
        t->setToOne(u"context", contexts.at(i % contexts.size()).get());
        t->setToOne(u"project", projects.at(i % projects.size()).get());
        t->setToMany(u"tags", {tags.at(i % tags.size())});
        if (i % 10 == 0) {
            auto *rule = dynamic_cast<KMCalRecurrenceRule *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalRecurrenceRule")));
            rule->setWeeklyRecurrenceWithIntervalEnd(1, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(20));
            if (t->endDate())
                t->setRecurrenceRuleFixRule(rule, true);
        }
    }
    for (int i = 0; i < kEvents; ++i) {
        auto *e = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalEvent")));
        e->setCalendar(calendar);
        e->setTitle(QStringLiteral("Event %1").arg(i));
        e->setIsAllDay(false);
        // One event starts every three hours and lasts one, so they do not overlap before repeats.
        // Event 10 starts 30 hours after the base, and 10,000 events cover 1,250 days.
        const km::Date start = base.addingTimeInterval(3600.0 * 3 * i);
        e->setStartDate(start);
        e->setEndDate(start.addingTimeInterval(3600));
        e->setNotes(QString(120, QChar(u'd')));
        e->setToMany(u"tags", {tags.at(i % tags.size())});
        if (i % 10 == 0) {
            auto *rule = dynamic_cast<KMCalRecurrenceRule *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalRecurrenceRule")));
            rule->setWeeklyRecurrenceWithIntervalEnd(1, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(20));
            e->setRecurrenceRuleFixRule(rule, true);
        }
    }
    s->saveChanges();
}

// The tasks and events of the store, each followed by its sync record of the account.
km::ostore::ObjectList syncedItems(KMCalCalendarStore *s, KMSyncAccount *account)
{
    // Items and sync records alternate: items at even indexes, their records at odd ones. The
    // floors step through the rows in twos and depend on this. An item without a record is left
    // out whole, which keeps the pairs intact and lets the row count reveal the gap.
    km::ostore::ObjectList out;
    for (const char *entity : {"KMCalTask", "KMCalEvent"})
        for (const auto &o : ItemContainers::fetch(s, QString::fromLatin1(entity), true)) {
            // The task fetch can return projects too; they are not tasks to be counted, so they
            // are skipped here and in tasksInProjects.
            if (o->isKindOfEntity(u"KMProject"))
                continue;
            if (km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(o.get(), account)) {
                out.append(o);
                out.append(km::ostore::ObjectRef<>(record));
            }
        }
    return out;
}

// The tasks of the store that lie in a project (not in the Inbox).
int tasksInProjects(KMCalCalendarStore *s)
{
    int n = 0;
    for (const auto &o : ItemContainers::fetch(s, QStringLiteral("KMCalTask"), true))
        if (!o->isKindOfEntity(u"KMProject") && o->toOne(u"project"))
            ++n;
    return n;
}

// (a)'s floor, first half: every page of the filled collections written and decoded.
double writeAndDecodePages()
{
    // Only the writing and decoding of pages is summed; finding the collections and their sizes
    // stays outside the clock. All filled collections are included, not just tasks and events, as
    // a new device fetches those as well.
    double taken = 0;
    for (const QString &name : g_service->collections()) {
        const qsizetype n = g_service->size(name);
        for (int from = 0; from < n; from += 100) {
            const auto t0 = Clock::now();
            const QByteArray body = g_service->page(name, from, 100);
            benchmark::DoNotOptimize(QJsonDocument::fromJson(body).object().size());
            taken += seconds(t0, Clock::now());
        }
    }
    return taken;
}

// (b)'s floor: records built from the raw rows (every column under its name), written 25 to a
// text, decoded, and the matching sync rows' flags updated in a transaction per 25.
double buildWriteDecodeUpdate(const std::vector<km::bench::RawRows::Row> &rows, sqlite3 *db)
{
    // The clock also covers preparing and finalizing the statement, each done once for the whole
    // run.
    const auto t0 = Clock::now();
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE sync SET needsSync = 0 WHERE pk = ?", -1, &update, nullptr);
    QJsonArray batch;
    std::vector<qint64> keys;
    // Writes out one batch: text made and decoded first, then the flags in one transaction. The
    // batch and the keys are emptied together, so they always describe the same records.
    auto flush = [&] {
        const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("tasks"), batch}}).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text).object().size());
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (qint64 k : keys) {
            sqlite3_bind_int64(update, 1, k);
            sqlite3_step(update);
            // A stepped statement must be reset before it can be bound and run again with the next
            // key.
            sqlite3_reset(update);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        batch = QJsonArray();
        keys.clear();
    };
    // Row i is the item and row i + 1 its sync row, as syncedItems ordered them. Testing i + 1
    // keeps the second access in range and makes empty input do nothing.
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
        QJsonObject record;
        int c = 0;
        for (const auto &v : rows[i].values) {
            // The counter advances for values that are then left out as well, so "c3" names the
            // same column in each row of an entity. Values that are not integers, reals or text
            // are not written.
            const QString key = QStringLiteral("c%1").arg(c++);
            if (const auto *n = std::get_if<qint64>(&v))
                record.insert(key, double(*n));
            else if (const auto *d = std::get_if<double>(&v))
                record.insert(key, *d);
            else if (const auto *t = std::get_if<QString>(&v))
                record.insert(key, *t);
        }
        batch.append(record);
        keys.push_back(rows[i + 1].key);
        if (batch.size() == 25)
            flush();
    }
    // The last batch may be short: 202 items make eight batches of 25 and one of 2. Without this
    // its flags would stay set and its cost would be missing from the floor.
    if (!batch.isEmpty())
        flush();
    sqlite3_finalize(update);
    return seconds(t0, Clock::now());
}

// Each iteration runs (b) and then (a), because (a) reads what (b) put on the service. Each sync
// is checked for completeness before its time is paired with a floor, so a partial sync ends the
// benchmark instead of giving a good figure. The checks and floors lie outside the timed spans.
void BM_CloudFirstSync(benchmark::State &state)
{
    km::bench::Pairs pairsA, pairsB;
    // Kept outside the loop so that the lines printed at the end show the last iteration.
    double lastA = 0, lastB = 0, floorDecode = 0, floorInsert = 0, floorB = 0, servingA = 0, servingB = 0;
    int requestsA = 0, requestsB = 0, postsB = 0;
    SyncOperationKMOnline::FetchPageTimes pagesA;
    for (auto _ : state) {
        // (b): the device holding the items, to an empty service.
        g_service->clear();
        KMCalCalendarStore *holder = newStore();
        makeItems(holder);
        // The account made in makeItems is fetched again from the store. An empty result gives a
        // null reference, the cast of which is null and is caught below.
        KMSyncAccount *account = dynamic_cast<KMSyncAccount *>(
            ItemContainers::fetch(holder, SyncOperationKMOnline::kAccountEntity, true).value(0).get());
        // Set back just before the clock starts, so that requests and serving time belong to this
        // sync alone; the same is done before (a).
        g_server->resetCounts();
        auto t0 = Clock::now();
        if (!account || !km::bench::runFullTwoWay(account)) {
            state.SkipWithError("the sync to the empty service failed");
            return;
        }
        lastB = seconds(t0, Clock::now());
        servingB = g_server->servingSeconds();
        requestsB = g_server->requests();
        postsB = g_service->posts();
        if (g_service->size(QStringLiteral("tasks")) != kTasks || g_service->size(QStringLiteral("events")) != kEvents
            || g_service->size(QStringLiteral("folders")) != kProjects) {
            state.SkipWithError("the service did not get every project, task and event");
            return;
        }
        km::bench::RawRows rawB;
        const auto heldRows = rawB.rowsOf(holder, syncedItems(holder, account));
        {
            // The sync rows' flags, in a database of their own (untimed set-up).
            QTemporaryDir dir;
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("flags.sqlite"))).constData(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "CREATE TABLE sync (pk INTEGER PRIMARY KEY, needsSync INTEGER)", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            // Odd indexes are the sync rows. Each starts with its flag at 1, so that the timed
            // updates really change a row.
            for (size_t i = 1; i < heldRows.size(); i += 2)
                sqlite3_exec(db, QStringLiteral("INSERT INTO sync VALUES (%1, 1)").arg(heldRows[i].key).toUtf8().constData(), nullptr,
                             nullptr, nullptr);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            floorB = buildWriteDecodeUpdate(heldRows, db);
            sqlite3_close(db);
        }
        pairsB.add(lastB, floorB);

        // (a): a new device's first sync from the service (b) filled.
        KMCalCalendarStore *device = newStore();
        KMSyncAccount *fresh = addAccount(device);
        g_server->resetCounts();
        // The times are running totals, so a copy is taken before the sync and subtracted
        // afterwards. A reference here would follow the totals and make each difference zero.
        const SyncOperationKMOnline::FetchPageTimes before = SyncOperationKMOnline::fetchPageTimes();
        t0 = Clock::now();
        if (!fresh || !km::bench::runFullTwoWay(fresh)) {
            state.SkipWithError("the first sync of the new device failed");
            return;
        }
        lastA = seconds(t0, Clock::now());
        servingA = g_server->servingSeconds();
        requestsA = g_server->requests();
        const SyncOperationKMOnline::FetchPageTimes &after = SyncOperationKMOnline::fetchPageTimes();
        pagesA = {after.lookups - before.lookups, after.transform - before.transform, after.save - before.save,
                  after.pages - before.pages};
        km::bench::RawRows rawA;
        const auto madeRows = rawA.rowsOf(device, syncedItems(device, fresh));
        // Two rows per item, the item and its sync record: at least 40,000 for the full counts.
        if (madeRows.size() < size_t(2 * (kTasks + kEvents))) {
            state.SkipWithError("the new device did not get every task and event");
            return;
        }
        if (tasksInProjects(device) != kTasks) {
            state.SkipWithError("the new device's tasks are not in their projects");
            return;
        }
        // The service still holds what (b) posted, so the floor handles the same collections that
        // the device has just fetched.
        floorDecode = writeAndDecodePages();
        // 200 rows a transaction are 100 items with their sync records, matching a page of 100.
        floorInsert = rawA.insert(madeRows, 200);
        pairsA.add(lastA, floorDecode + floorInsert);
        // Only (a) is the benchmark's own reported time; (b) is seen through pairsB and the
        // printed lines.
        state.SetIterationTime(lastA);
    }
    pairsA.report(state, "cloud_first_sync_new_device_10k_tasks_10k_events", 3.0);
    pairsB.report(state, "cloud_first_sync_to_empty_service_10k_tasks_10k_events", km::bench::kNoGoal);
    std::printf("(a) last run (s): %.3f over %d requests, the fake serving %.3f; floor: pages written and decoded %.3f, "
                "raw inserts %.3f\n",
                lastA, requestsA, servingA, floorDecode, floorInsert);
    // The rest is what remains of the sync after the three page phases, including the wire and the
    // fake's serving.
    std::printf("(a) phases of the last run (s): fetched pages (%d): lookups %.3f, transform %.3f, save %.3f; the rest "
                "%.3f\n",
                pagesA.pages, pagesA.lookups, pagesA.transform, pagesA.save,
                lastA - pagesA.lookups - pagesA.transform - pagesA.save);
    std::printf("(b) last run (s): %.3f over %d requests (%d posts), the fake serving %.3f; floor: built, written, decoded "
                "and flags updated %.3f\n",
                lastB, requestsB, postsB, servingB, floorB);
}
BENCHMARK(BM_CloudFirstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // An unset or unreadable variable reads as 0, and values below 100 are ignored, so both counts
    // then stay at 10,000.
    if (const int n = qEnvironmentVariableIntValue("KM_BENCH_CLOUD_ITEMS"); n >= 100)
        kTasks = kEvents = n;
    km::bench::runInKeyringSessionIfNeeded(argc, argv);
    return km::bench::runInTemporaryHome(argc, argv, [] {
        // The directory, service and server are static because the benchmark uses them after this
        // function has returned.
        static QTemporaryDir home;
        g_home = &home;
        SyncOperationKMOnline::registerOperationClass();
        static CloudService service;
        g_service = &service;
        static km::bench::LoopbackServer server(
            [](const QByteArray &m, const QByteArray &t, const QByteArray &b) { return g_service->serve(m, t, b); });
        g_server = &server;
        // The server's address is stored first and the base URL reset after it, so that the URL is
        // worked out anew from this setting.
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QString::fromUtf8(server.root()), QStringLiteral("ASDirectIP"));
        SyncOperationKMOnline::resetServiceBaseURLForTesting();
        SyncOperationKMOnline::setServiceAPIKeyForTesting(QStringLiteral("0123456789abcdef0123456789abcdef"));
        // With no delay before the end signal, the timed syncs hold no idle wait at their end.
        SyncOperation::setEndSignalDelayForTesting(0);
    });
}
