// Today's agenda out of a 100,000-item store (single events over two years, daily repeating series
// with a warm occurrence cache, tasks, notes): today's events and occurrences as snapshots plus the
// open tasks due today as snapshots, called from the main thread, against raw sqlite3 selecting and
// reading every stored column of the same rows with the bounded query a careful SQLite user writes
// on the same indexes (the start of events, the occurrence date of occurrence rows, between the
// day's start less the longest event and its end), and the series that may repeat into the day with
// their rules, in the same run. The store-object road (the same rows as store objects, every attribute read) is a
// second figure; the snapshots without the store's span window (the start bounded on one side only)
// a third, reported only. Each runs once without statistics and once after ANALYZE. Each iteration
// times the sides back to back, teardown included; the figures are median ratios. KM_BENCH_TODAY_ITEMS
// sets the store's size (default 100000; the days around today grow, today's rows stay the same);
// "ms" is the median time of the snapshots. The run keeps to the one CPU it starts on.
#include "BenchQueryPlans.h"
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "intermediary/BXFactory.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/objectstore/SqliteConnection.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>

namespace
{

using km::bench::columnList;
using km::bench::entityNumber;
using km::bench::rawRows;

using km::Date;
using km::bench::Clock;
using km::bench::seconds;
using Requests = KMCalCalendarStoreFetchRequests;

constexpr double kGoal = 2.0, kObjectsGoal = 3.0;
constexpr int kEventsPerDay = 60, kTasksPerDay = 55, kSeries = 200;
const Date kToday(757382400 + 400 * 86400.0); // 2026-02-05 00:00 UTC
const Date kTodayEnd = kToday.addingTimeInterval(86399);

// 100,000 items: 730 days of events and tasks, 200 series, 15,800 notes; other sizes in proportion.
struct Size {
    int days, notes;
    Date firstDay;
};

Size size()
{
    const int items = std::max(qEnvironmentVariableIntValue("KM_BENCH_TODAY_ITEMS"), 0);
    const double scale = items > 0 ? items / 100000.0 : 1.0;
    const int days = std::max(int(730 * scale), 3);
    return {days, int(15800 * scale), kToday.addingTimeInterval(-double(days * 400 / 730) * 86400.0)};
}

struct Fixture {
    QStringList eventColumns, taskColumns, ruleColumns;
    int eventEnt = 0, occurrenceEnt = 0, taskEnt = 0;
    QString eventTable, taskTable, ruleTable, path;
};

QStringList storedColumns(const km::ostore::EntityDesc *entity)
{
    QStringList columns;
    for (const auto *a : entity->attributes())
        if (!a->transient)
            columns << a->name;
    return columns;
}

// The longest event of the fixture (the series' hour).
constexpr double kLongest = 3600;

KMFetchRequest eventsToday(bool window = true)
{
    KMFetchRequest r = Requests::eventFetchRequestWithStartDateEndDate(kToday, kTodayEnd);
    if (!window)
        r.storedRowBounds.reset();
    return r;
}

KMFetchRequest openTasksDueToday()
{
    return Requests::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(kToday, kTodayEnd, false,
                                                                                       std::nullopt);
}

qsizetype snapshotsToday(KMCalCalendarStore *store, bool window = true)
{
    using BX = KMCalCalendarStoreBXFetching;
    const auto events = BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
        store, eventsToday(window), true, false);
    const auto tasks = BX::bxObjectsForFetchRequest(store, openTasksDueToday());
    return (events ? events->size() : 0) + tasks.size();
}

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        SeriesServices::registerServices();
        BXFactory::registerFactory();
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        const auto model = context->coordinator()->model();
        x.eventColumns = storedColumns(model->entity(u"KMCalEvent"));
        x.taskColumns = storedColumns(model->entity(u"KMCalTask"));
        x.ruleColumns = storedColumns(model->entity(u"KMCalRecurrenceRule"));
        x.ruleTable = model->entity(u"KMCalRecurrenceRule")->root()->name();
        x.eventTable = model->entity(u"KMCalEvent")->root()->name();
        x.taskTable = model->entity(u"KMCalTask")->root()->name();
        // Plain values through the context, as a sync or import writes them.
        auto insert = [&](const char *entity, qint64 i, Date start, double length) {
            auto o = context->insert(model->entity(QString::fromLatin1(entity)));
            o->setValue(u"title", QStringLiteral("%1 %2").arg(QString::fromLatin1(entity)).arg(i));
            o->setValue(u"uid", QStringLiteral("uid-%1-%2").arg(QString::fromLatin1(entity)).arg(i));
            o->setValue(u"isAllDay", false);
            o->setValue(u"startDateInternal", QVariant::fromValue(start));
            o->setValue(u"endDateInternal", QVariant::fromValue(start.addingTimeInterval(length)));
            return o;
        };
        qint64 n = 0, firstEvent = 0, firstTask = 0;
        const Size z = size();
        for (int d = 0; d < z.days; ++d) {
            const Date day = z.firstDay.addingTimeInterval(d * 86400.0);
            for (int k = 0; k < kEventsPerDay; ++k) {
                insert("KMCalEvent", ++n, day.addingTimeInterval(6 * 3600 + k * 720), 1800);
            }
            for (int k = 0; k < kTasksPerDay; ++k) {
                auto t = insert("KMCalTask", ++n, day.addingTimeInterval(8 * 3600 + k * 600), 0);
                if (k % 4 == 0)
                    t->setValue(u"completedDate", QVariant::fromValue(day.addingTimeInterval(7 * 3600)));
            }
            // Saved day by day: each new task looks up its default list among the pending objects.
            if (!context->save())
                abort();
            if (!firstEvent) {
                for (const auto &o : context->registeredObjects()) {
                    const QString entity = o->entity()->name();
                    if (entity == u"KMCalEvent" || entity == u"KMCalTask")
                        (entity == u"KMCalEvent" ? firstEvent : firstTask) = o->objectID().primaryKey();
                }
            }
            // A large store is not held in memory while it is written.
            if (d % 100 == 99)
                context->reset();
        }
        for (int i = 0; i < kSeries; ++i) {
            auto e = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
            e->setTitle(QStringLiteral("series %1").arg(i));
            const Date start = kToday.addingTimeInterval(-(kSeries - i) * 86400.0 + 5 * 3600 + i * 60);
            e->setStartDate(start);
            e->setEndDate(start.addingTimeInterval(3600));
            auto rule = context->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
            rule->setRecurrenceType(0);
            rule->setInterval(1);
            rule->setRecurrenceEnd(std::nullopt);
            e->setRecurrenceRuleFixRule(rule.get(), false);
        }
        for (int i = 0; i < z.notes; ++i) {
            auto note = context->insert(model->entity(u"KMCalNote"));
            note->setValue(u"title", QStringLiteral("note %1").arg(i));
        }
        if (!context->save())
            abort();
        x.path = context->coordinator()->storePath();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        x.eventEnt = entityNumber(db, x.eventTable, firstEvent);
        x.taskEnt = entityNumber(db, x.taskTable, firstTask);
        sqlite3_close(db);
        x.occurrenceEnt = 0;
        context->reset();
        // Warm the occurrence cache over today's window.
        snapshotsToday(store);
        context->reset();
        return x;
    }();
    return f;
}

// Single events and occurrence rows of today (the series roots start before it), open tasks due today.
// The series that can repeat into the day are read too, with their rules (their cached span tells
// whether the day's rows are there); their rows are not counted.
qsizetype rawToday(sqlite3 *db, const Fixture &f, double &sum)
{
    const double from = kToday.seconds(), to = kTodayEnd.seconds();
    const QString series = QStringLiteral("\"recurrenceRule\" > 0 AND +_ent = %1 AND +startDateInternal <= ?1").arg(f.eventEnt);
    rawRows(db, QStringLiteral("SELECT %1 FROM \"%2\" WHERE %3").arg(columnList(f.eventColumns), f.eventTable, series),
            {to}, int(f.eventColumns.size()), sum);
    rawRows(db,
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE _pk IN (SELECT \"recurrenceRule\" FROM \"%3\" WHERE %4) AND "
                           "(endDate IS NULL OR endDate >= ?2)")
                .arg(columnList(f.ruleColumns), f.ruleTable, f.eventTable, series),
            {to, from}, int(f.ruleColumns.size()), sum);
    const qsizetype events = rawRows(
        db,
        QStringLiteral("SELECT %1 FROM \"%2\" WHERE ((+_ent = %3 AND startDateInternal >= ?1 AND startDateInternal <= ?2) "
                       "OR (+_ent = %4 AND occurrenceDateInternal >= ?1 AND occurrenceDateInternal <= ?2)) AND "
                       "endDateInternal >= ?3 AND isAllDay = 0")
            .arg(columnList(f.eventColumns), f.eventTable)
            .arg(f.eventEnt)
            .arg(f.occurrenceEnt),
        {from - kLongest, to, from}, int(f.eventColumns.size()), sum);
    const qsizetype tasks = rawRows(db,
                                    QStringLiteral("SELECT %1 FROM \"%2\" WHERE +_ent = %3 AND +completedDate IS NULL "
                                                   "AND endDateInternal >= ? AND endDateInternal <= ? AND isAllDay = 0")
                                        .arg(columnList(f.taskColumns), f.taskTable)
                                        .arg(f.taskEnt),
                                    {from, to}, int(f.taskColumns.size()), sum);
    return events + tasks;
}

qsizetype objectsToday(KMCalCalendarStore *store, double &sum)
{
    const KMFetchRequest events = eventsToday(), tasks = openTasksDueToday();
    qsizetype rows = 0;
    {
        km::ostore::ObjectList found = KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(store, &events);
        found << KMCalCalendarStoreFetching::objectsForFetchRequest(store, &tasks);
        for (const auto &o : found)
            for (const auto *a : o->entity()->attributes())
                sum += o->value(a->name).isValid() ? 1 : 0;
        rows = found.size();
    }
    store->managedObjectContext()->reset();
    return rows;
}

void BM_TodayAgenda(benchmark::State &state)
{
    Fixture &f = fixture();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const bool analyzed = state.range(0) != 0;
    if (analyzed)
        store->managedObjectContext()->coordinator()->connection()->exec(QStringLiteral("ANALYZE"));
    const std::string suffix = analyzed ? "_analyzed" : "";
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (!f.occurrenceEnt) {
        // The occurrence rows exist once the cache is warm.
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("SELECT DISTINCT _ent FROM \"%1\" WHERE _ent <> %2 AND _ent <> %3")
                                   .arg(f.eventTable).arg(f.eventEnt).arg(f.taskEnt).toUtf8().constData(),
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW && !f.occurrenceEnt)
            f.occurrenceEnt = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    km::bench::Pairs snapshots, objects, unbounded;
    std::vector<double> times;
    qsizetype raw = 0, ours = 0, road = 0, oneSided = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        raw = rawToday(db, f, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        ours = snapshotsToday(store);
        const double oursTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        road = objectsToday(store, sum);
        const double roadTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        oneSided = snapshotsToday(store, false);
        const double oneSidedTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw != ours || raw != road || raw != oneSided || raw == 0) {
            state.SkipWithError(QStringLiteral("different rows: raw %1, snapshots %2, objects %3, one-sided %4")
                                    .arg(raw).arg(ours).arg(road).arg(oneSided).toStdString().c_str());
            break;
        }
        snapshots.add(oursTime, rawTime);
        objects.add(roadTime, rawTime);
        unbounded.add(oneSidedTime, rawTime);
        state.SetIterationTime(oursTime);
        times.push_back(oursTime);
    }
    sqlite3_close(db);
    if (qEnvironmentVariableIsSet("KM_BENCH_PLANS"))
        km::bench::printKeptPlans(store->managedObjectContext()->coordinator()->connection()->handle(), nullptr);
    state.counters["rows"] = double(ours);
    state.counters["ms"] = km::bench::median(times) * 1000;
    objects.report(state, "store_today_agenda_objects" + suffix, kObjectsGoal);
    unbounded.report(state, "store_today_agenda_one_sided" + suffix, km::bench::kNoGoal);
    snapshots.report(state, "store_today_agenda" + suffix, kGoal);
}
BENCHMARK(BM_TodayAgenda)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv)
{
    // One CPU for the whole run, taken before any thread starts: the floor is one thread, and the
    // snapshots hand the occurrence step to the store's queue and wait for it, so on a shared
    // machine the core that step landed on decided the figure, not the work.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    return km::bench::runInTemporaryHome(argc, argv);
}
