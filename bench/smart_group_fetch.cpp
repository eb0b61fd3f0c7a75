// The smart group "due within the next 7 days" over 30,000 tasks (a fifth all-day): its fetch
// request (relative-day tokens turned into day bounds, the all-day branch, checklist items left
// out) fetched as store objects with every attribute read, against the same selection written by
// hand in raw sqlite3 reading every stored column, in the same run. Each iteration times both sides
// back to back, teardown included; the figure is the median ratio.
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMSmartGroup.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{

using km::Date;
using km::bench::Clock;
using km::bench::columnList;
using km::bench::rawRows;
using km::bench::seconds;

constexpr double kGoal = 2.0;
constexpr int kTasks = 30000, kDays = 300;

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
        const double firstDay = beginningOfDayInTimeZone(cachedDefaultTimeZone(), now) - 150 * 86400.0;
        km::ostore::ObjectRef<> first;
        for (int i = 0; i < kTasks; ++i) {
            auto t = context->insert(entity);
            const int day = i % kDays;
            const bool allDay = i % 5 == 0;
            t->setValue(u"title", QStringLiteral("task %1").arg(i));
            t->setValue(u"uid", QStringLiteral("uid-%1").arg(i));
            t->setValue(u"isAllDay", allDay);
            const Date localDue(firstDay + day * 86400.0 + 9 * 3600 + (i % 97) * 60);
            t->setValue(u"endDateInternal", QVariant::fromValue(allDay ? km::adjustedToGMT(Date(firstDay + day * 86400.0))
                                                                      : localDue));
            if (!first)
                first = t;
            if (i % 1000 == 999 && !context->save())
                abort();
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
        x.taskEnt = km::bench::entityNumber(db, x.table, first->objectID().primaryKey());
        sqlite3_close(db);
        context->reset();
        return x;
    }();
    return f;
}

// The same selection by hand: timed tasks within the local day bounds, all-day ones within the
// bounds' wall clock in GMT, no checklist items.
qsizetype rawSelection(sqlite3 *db, const Fixture &f, double &sum)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double now = Date::now().seconds();
    const double from = beginningOfDayInTimeZone(zone, now);
    const double to = endOfDayInTimeZone(zone, timeByAddingDays(7, now));
    return rawRows(db,
                   QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3 AND ((isAllDay = 0 AND endDateInternal >= ? "
                                  "AND endDateInternal <= ?) OR (isAllDay = 1 AND endDateInternal >= ? AND "
                                  "endDateInternal <= ?)) AND NOT (typeInteger IS NOT NULL AND typeInteger = 1 AND "
                                  "parentTask IS NOT NULL)")
                       .arg(columnList(f.columns), f.table)
                       .arg(f.taskEnt),
                   {from, to, km::adjustedToGMT(Date(from)).seconds(), km::adjustedToGMT(Date(to)).seconds()},
                   int(f.columns.size()), sum);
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
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    km::bench::Pairs pairs;
    qsizetype raw = 0, ours = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        raw = rawSelection(db, f, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        ours = groupSelection(store, f.group, sum);
        const double oursTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw != ours || raw == 0) {
            state.SkipWithError(
                QStringLiteral("different rows: raw %1, smart group %2").arg(raw).arg(ours).toStdString().c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        state.SetIterationTime(oursTime);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(ours);
    pairs.report(state, "smart_group_fetch", kGoal);
}
BENCHMARK(BM_SmartGroupFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
