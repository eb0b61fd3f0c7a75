// The smart group "due within the next 7 days" over 30,000 tasks (a fifth all-day, over 300 days;
// KM_BENCH_ITEMS=<n> scales both by n / 100,000, the week's tasks stay the same): its fetch
// request (relative-day tokens turned into day bounds, the all-day branch, checklist items left
// out) fetched as store objects with every attribute read, against the same selection written by
// hand in raw sqlite3 reading every stored column, in the same run: one range of the due date's
// index bounded on both sides (the timed and the all-day bounds together), the rest tested on its
// rows. Each iteration times the sides back to back, teardown included; the figure is the median
// ratio. smart_group_fetch_former_floor is the same fetch against the former floor (the tasks found by
// their entity, the bounds tested on each); no goal. KM_BENCH_PLANS prints the plans of both floors
// and of every SELECT the store's connection keeps.
#include "BenchQueryPlans.h"
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMSmartGroup.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{

using km::Date;
using km::bench::Clock;
using km::bench::columnList;
using km::bench::printPlan;
using km::bench::rawRows;
using km::bench::seconds;

constexpr double kGoal = 2.0;

struct Size {
    int tasks, days;
};

Size size()
{
    const double scale = km::bench::itemScale();
    return {int(30000 * scale), std::max(int(300 * scale), 20)};
}

struct Fixture {
    QStringList columns;
    QString table, path;
    int taskEnt = 0;
    km::ostore::ObjectID group;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        const auto model = context->coordinator()->model();
        const auto *entity = model->entity(u"KMCalTask");
        for (const auto *a : entity->attributes())
            if (!a->transient)
                x.columns << a->name;
        x.table = entity->root()->name();
        const double now = Date::now().seconds();
        const Size z = size();
        const double firstDay = beginningOfDayInTimeZone(cachedDefaultTimeZone(), now) - (z.days / 2) * 86400.0;
        km::ostore::ObjectRef<> first;
        qint64 firstKey = 0;
        for (int i = 0; i < z.tasks; ++i) {
            auto t = context->insert(entity);
            const int day = i % z.days;
            const bool allDay = i % 5 == 0;
            t->setValue(u"title", QStringLiteral("task %1").arg(i));
            t->setValue(u"uid", QStringLiteral("uid-%1").arg(i));
            t->setValue(u"isAllDay", allDay);
            const Date localDue(firstDay + day * 86400.0 + 9 * 3600 + (i % 97) * 60);
            t->setValue(u"endDateInternal", QVariant::fromValue(allDay ? km::adjustedToGMT(Date(firstDay + day * 86400.0))
                                                                      : localDue));
            if (!first)
                first = t;
            if (i % 1000 == 999) {
                if (!context->save())
                    abort();
                if (!firstKey)
                    firstKey = first->objectID().primaryKey();
                // A large store is not held in memory while it is written.
                if (i % 20000 == 19999)
                    context->reset();
            }
        }
        auto group = context->insertAs<KMSmartGroup>(QStringLiteral("KMSmartGroup"));
        group->setValue(u"title", QStringLiteral("Next 7 days"));
        group->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
        group->setPredicate(km::pred::Predicate::parse(u"endDateInternal BETWEEN {'{{+0day}}', '{{+7day}}'}"));
        if (!context->save())
            abort();
        x.group = group->objectID();
        x.path = context->coordinator()->storePath();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        x.taskEnt = km::bench::entityNumber(db, x.table, firstKey ? firstKey : first->objectID().primaryKey());
        sqlite3_close(db);
        context->reset();
        return x;
    }();
    return f;
}

struct RawQuery {
    QString sql;
    QList<double> binds;
};

// The same selection by hand: timed tasks within the local day bounds, all-day ones within the
// bounds' wall clock in GMT, no checklist items. Bounded: one range over both pairs of bounds;
// by entity: the former floor.
RawQuery rawQuery(const Fixture &f, bool bounded)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double now = Date::now().seconds();
    const double from = beginningOfDayInTimeZone(zone, now);
    const double to = endOfDayInTimeZone(zone, timeByAddingDays(7, now));
    const double gmtFrom = km::adjustedToGMT(Date(from)).seconds(), gmtTo = km::adjustedToGMT(Date(to)).seconds();
    const QString selection = QStringLiteral(
        "((isAllDay = 0 AND endDateInternal >= ?1 AND endDateInternal <= ?2) OR (isAllDay = 1 AND endDateInternal >= ?3 "
        "AND endDateInternal <= ?4)) AND NOT (typeInteger IS NOT NULL AND typeInteger = 1 AND parentTask IS NOT NULL)");
    if (!bounded)
        return {QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3 AND %4")
                    .arg(columnList(f.columns), f.table)
                    .arg(f.taskEnt)
                    .arg(selection),
                {from, to, gmtFrom, gmtTo}};
    return {QStringLiteral("SELECT %1 FROM \"%2\" WHERE +_ent = %3 AND endDateInternal >= ?5 AND endDateInternal <= ?6 AND %4")
                .arg(columnList(f.columns), f.table)
                .arg(f.taskEnt)
                .arg(selection),
            {from, to, gmtFrom, gmtTo, std::min(from, gmtFrom), std::max(to, gmtTo)}};
}

qsizetype rawSelection(sqlite3 *db, const Fixture &f, bool bounded, double &sum)
{
    const RawQuery q = rawQuery(f, bounded);
    return rawRows(db, q.sql, q.binds, int(f.columns.size()), sum);
}

// KM_BENCH_PLANS: the plans of both floors and of every SELECT the store's connection keeps.
void printPlans(sqlite3 *raw, const Fixture &f)
{
    if (!qEnvironmentVariableIsSet("KM_BENCH_PLANS"))
        return;
    printPlan(raw, "floor", rawQuery(f, true).sql.toUtf8());
    printPlan(raw, "former floor", rawQuery(f, false).sql.toUtf8());
    km::bench::printStorePlans();
}

// The group as a view meets it after a reset: read from the database, its predicate rebuilt.
qsizetype groupSelection(KMCalCalendarStore *store, const km::ostore::ObjectID &id, double &sum)
{
    qsizetype rows = 0;
    {
        auto *group = dynamic_cast<KMSmartGroup *>(store->objectWithID(id));
        if (!group)
            return 0;
        const std::optional<KMFetchRequest> request = group->fetchRequest();
        const km::ostore::ObjectList found = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &*request);
        for (const auto &o : found)
            for (const auto *a : o->entity()->attributes())
                sum += o->value(a->name).isValid() ? 1 : 0;
        rows = found.size();
    }
    store->managedObjectContext()->reset();
    return rows;
}

void BM_SmartGroupFetch(benchmark::State &state)
{
    Fixture &f = fixture();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const bool analyzed = state.range(0) != 0;
    if (analyzed)
        store->managedObjectContext()->coordinator()->connection()->exec(QStringLiteral("ANALYZE"));
    const std::string suffix = analyzed ? "_analyzed" : "";
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    km::bench::Pairs pairs, byEntity;
    qsizetype raw = 0, ours = 0, walked = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        raw = rawSelection(db, f, true, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        ours = groupSelection(store, f.group, sum);
        const double oursTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        walked = rawSelection(db, f, false, sum);
        const double walkTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw != ours || raw != walked || raw == 0) {
            state.SkipWithError(QStringLiteral("different rows: raw %1, smart group %2, by entity %3")
                                    .arg(raw).arg(ours).arg(walked).toStdString().c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        byEntity.add(oursTime, walkTime);
        state.SetIterationTime(oursTime);
    }
    printPlans(db, f);
    sqlite3_close(db);
    state.counters["rows"] = double(ours);
    byEntity.report(state, "smart_group_fetch_former_floor" + suffix, km::bench::kNoGoal);
    pairs.report(state, "smart_group_fetch" + suffix, kGoal);
}
BENCHMARK(BM_SmartGroupFetch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
