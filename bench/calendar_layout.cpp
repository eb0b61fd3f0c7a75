// The calendar logic under a month grid and a grouped task list.
//   calendar_layout_month     a 42-day view of 3,000 event snapshots (fixed seed, 20 % all-day,
//                             most timed ones in the afternoon): the per-day split and, for every
//                             day, its timed items sorted by start and laid out in columns; against
//                             sorting the same 3,000 snapshots by start in the same run. Goal <= 6x.
//   calendar_layout_projects  the project grouping of 10,000 store tasks over 100 projects (tasks
//                             and their project keys loaded beforehand); against one raw sqlite3
//                             GROUP BY over the same rows. Goal <= 10x.
// The fixtures are built once, outside every timed part.
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "calendarviews/CalendarItemDayParser.h"
#include "calendarviews/ItemProfiler.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMFetchRequest.h"
#include "taskviews/TaskGrouper.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <sqlite3.h>

namespace {

using km::Date;
using km::bench::Clock;
using km::bench::seconds;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

constexpr double kMonthGoal = 6.0, kProjectsGoal = 10.0;
constexpr int kEvents = 3000, kViewDays = 42, kTasks = 10000, kProjects = 100;
constexpr unsigned kSeed = 20261228;
constexpr double kViewStart = 800000000; // 2026-05-09, UTC

double viewStartDay() { return beginningOfDayInTimeZone(cachedDefaultTimeZone(), kViewStart); }

QList<std::shared_ptr<BXEvent>> monthEvents()
{
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> day(0, kViewDays - 1), percent(0, 99), morning(7 * 60, 12 * 60),
        afternoon(13 * 60, 18 * 60), minutes(15, 150), allDayLength(1, 4);
    QList<std::shared_ptr<BXEvent>> events;
    const double start = viewStartDay();
    for (int i = 0; i < kEvents; ++i) {
        auto e = BXIntermediaryObject::init<BXEvent>();
        const double d = start + day(random) * 86400.0;
        const int p = percent(random);
        if (p < 20) {
            e->setIsAllDay(true);
            e->setStartDate(Date(d));
            e->setEndDate(Date(d + allDayLength(random) * 86400.0 - 1));
        } else {
            // Dense afternoons: three quarters of the timed events start after 13:00.
            const int minute = p < 40 ? morning(random) : afternoon(random);
            e->setStartDate(Date(d + minute * 60.0));
            e->setEndDate(Date(d + (minute + minutes(random)) * 60.0));
        }
        events << e;
    }
    return events;
}

// The split, then every day's timed items sorted by start and laid out. Answers the columns used.
qint64 layOutMonth(const QList<std::shared_ptr<BXEvent>> &events)
{
    const double start = viewStartDay();
    const auto days = CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd(
        events, start, start + kViewDays * 86400.0 - 1);
    qint64 columns = 0;
    for (auto it = days.begin(); it != days.end(); ++it) {
        // The day's timed items by start (each start read once).
        std::vector<std::pair<double, const std::shared_ptr<BXEvent> *>> byStart;
        byStart.reserve(size_t(it.value().size()));
        for (const std::shared_ptr<BXEvent> &e : it.value())
            if (!e->isAllDay())
                byStart.emplace_back(e->startTime(), &e);
        std::stable_sort(byStart.begin(), byStart.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        ItemProfiler::Items timed;
        timed.reserve(qsizetype(byStart.size()));
        for (const auto &[start, e] : byStart)
            timed << *e;
        ItemProfileDictionary profile;
        ItemProfiler::profileItemsIntoDictionary(timed, profile);
        columns += profile.maxDepth.value_or(0);
    }
    return columns;
}

void BM_CalendarLayoutMonth(benchmark::State &state)
{
    const QList<std::shared_ptr<BXEvent>> events = monthEvents();
    km::bench::Pairs pairs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(layOutMonth(events));
        const auto t1 = Clock::now();
        QList<std::shared_ptr<BXEvent>> sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(), [](const std::shared_ptr<BXEvent> &a, const std::shared_ptr<BXEvent> &b) {
            return a->startTime() < b->startTime();
        });
        benchmark::DoNotOptimize(sorted.data());
        const auto t2 = Clock::now();
        pairs.add(seconds(t0, t1), seconds(t1, t2));
    }
    pairs.report(state, "calendar_layout_month", kMonthGoal);
}
BENCHMARK(BM_CalendarLayoutMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct ProjectFixture {
    ObjectList tasks;
    QString path, table;
    int taskEnt = 0;
};

ProjectFixture &projectFixture()
{
    static ProjectFixture f = [] {
        ProjectFixture x;
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        ObjectList projects;
        for (int p = 0; p < kProjects; ++p) {
            ObjectRef<> project = context->insert(QStringLiteral("KMProject"));
            project->setValue(u"title", QStringLiteral("project %1").arg(p));
            projects << project;
        }
        std::mt19937 random(kSeed + 1);
        std::uniform_int_distribution<int> pick(0, kProjects - 1);
        for (int i = 0; i < kTasks; ++i) {
            ObjectRef<> t = context->insert(QStringLiteral("KMCalTask"));
            t->setValue(u"title", QStringLiteral("task %1").arg(i));
            t->setToOne(u"project", projects[pick(random)].get());
            if (i % 2000 == 1999 && !context->save())
                abort();
        }
        if (!context->save())
            abort();
        x.path = context->coordinator()->storePath();
        x.table = context->coordinator()->model()->entity(u"KMCalTask")->root()->name();
        // The tasks as a list view holds them: fetched, with their project keys read.
        KMFetchRequest request(QStringLiteral("KMCalTask"));
        request.includesSubentities = false;
        request.returnsObjectsAsFaults = false;
        x.tasks = store->objectsForFetchRequest(request);
        for (const ObjectRef<> &t : x.tasks)
            benchmark::DoNotOptimize(t->toOne(u"project"));
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        x.taskEnt = km::bench::entityNumber(db, x.table, x.tasks.first()->objectID().primaryKey());
        sqlite3_close(db);
        return x;
    }();
    return f;
}

void BM_CalendarLayoutProjects(benchmark::State &state)
{
    ProjectFixture &f = projectFixture();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = QStringLiteral("SELECT \"project\", COUNT(*) FROM \"%1\" WHERE _ent = ? GROUP BY \"project\"")
                               .arg(f.table)
                               .toUtf8();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    const km::pred::Predicate none = km::pred::Predicate::parse(u"project == nil");
    km::bench::Pairs pairs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TaskGrouper grouper(f.tasks);
        const TaskGrouper::Sections sections =
            grouper.groupByClassPredicateStringNotPredicate(QStringLiteral("KMProject"), QStringLiteral("project == %@"), none);
        benchmark::DoNotOptimize(sections.size());
        const auto t1 = Clock::now();
        qint64 counted = 0;
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, f.taskEnt);
        while (sqlite3_step(statement) == SQLITE_ROW)
            counted += sqlite3_column_int64(statement, 0) + sqlite3_column_int64(statement, 1);
        benchmark::DoNotOptimize(counted);
        const auto t2 = Clock::now();
        if (sections.size() != kProjects + 1)
            state.SkipWithError("sections differ from the projects");
        pairs.add(seconds(t0, t1), seconds(t1, t2));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    pairs.report(state, "calendar_layout_projects", kProjectsGoal);
}
BENCHMARK(BM_CalendarLayoutProjects)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void prepareSettings()
{
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "UTC");
    return km::bench::runInTemporaryHome(argc, argv, prepareSettings);
}
