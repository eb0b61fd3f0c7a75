// The calendar logic under a month grid and a grouped task list.
//   calendar_layout_month     a 42-day view of 3,000 event snapshots (fixed seed, 20 % all-day,
//                             most timed ones in the afternoon): the per-day split and, for every
//                             day, its timed items sorted by start and laid out in columns; against
//                             the same job done with the least work in the same run (the days
//                             found in a table of the view's days, each day's timed items sorted
//                             by start into a plain array and laid out greedily: column, column
//                             count of the overlap group, span, siblings). Goal <= 6x.
//   calendar_layout_month_former_floor  the same against sorting the 3,000 snapshots by start
//                             alone (the former floor, which splits and lays out nothing).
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
[[gnu::noinline]] qint64 layOutMonth(const QList<std::shared_ptr<BXEvent>> &events)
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

// The floor's layout of one day: plain arrays, reused from day to day.
struct FloorDay {
    struct Item {
        double start, end;
        int position = 0, depth = 0, span = 0;
        int firstSibling = 0, siblingCount = 0;
    };
    std::vector<Item> items;
    std::vector<std::pair<int, int>> pairs; // (placed, running in another column)
    std::vector<int> siblings, group;
    int columns[ItemProfiler::kDepthCut + 1];

    // The timed items of items (sorted by start) laid out as ItemProfiler lays them out without
    // overlap mode. Answers the deepest column count.
    int layOut()
    {
        constexpr int cut = int(ItemProfiler::kDepthCut);
        pairs.clear();
        group.clear();
        int depth = 0, deepest = 0;
        const int n = int(items.size());
        for (int i = 0; i < n; ++i) {
            Item &item = items[size_t(i)];
            depth = std::min(depth, cut);
            bool running = false;
            for (int c = 0; c < depth; ++c)
                if (columns[c] >= 0) {
                    if (items[size_t(columns[c])].end <= item.start)
                        columns[c] = -1;
                    else
                        running = true;
                }
            if (!running) {
                depth = 0;
                group.clear();
            }
            int free = -1;
            for (int c = 0; c < depth; ++c) {
                if (columns[c] < 0) {
                    if (free < 0)
                        free = c;
                } else {
                    pairs.emplace_back(i, columns[c]);
                }
            }
            if (free >= 0) {
                columns[free] = i;
                item.position = free + 1;
                item.depth = depth;
            } else {
                columns[depth] = i;
                item.position = item.depth = ++depth;
                deepest = std::max(deepest, depth);
                for (int g : group)
                    items[size_t(g)].depth = std::max(items[size_t(g)].depth, depth);
            }
            group.push_back(i);
        }
        // Siblings by item, in the order met; then each span up to the next sibling's column.
        for (Item &item : items)
            item.siblingCount = 0;
        for (const auto &[a, b] : pairs) {
            ++items[size_t(a)].siblingCount;
            ++items[size_t(b)].siblingCount;
        }
        int offset = 0;
        for (Item &item : items) {
            item.firstSibling = offset;
            offset += item.siblingCount;
            item.siblingCount = 0;
        }
        siblings.resize(size_t(offset));
        for (const auto &[a, b] : pairs) {
            Item &x = items[size_t(a)], &y = items[size_t(b)];
            siblings[size_t(x.firstSibling + x.siblingCount++)] = b;
            siblings[size_t(y.firstSibling + y.siblingCount++)] = a;
        }
        for (Item &item : items) {
            int limit = item.depth + 1;
            if (item.position != item.depth)
                for (int k = 0; k < item.siblingCount; ++k) {
                    const int p = items[size_t(siblings[size_t(item.firstSibling + k)])].position;
                    if (item.position < p && p < limit)
                        limit = p;
                }
            item.span = item.position == item.depth ? 1 : limit - item.position;
        }
        return deepest;
    }
};

// The floor: the same split and layout with the least work (the view's days in a table, each
// event's days found by binary search, each day's items in plain arrays). Answers the columns used.
[[gnu::noinline]] qint64 floorMonth(const QList<std::shared_ptr<BXEvent>> &events, std::vector<std::vector<int>> &byDay, FloorDay &day)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double noon = noonInTimeZone(zone, viewStartDay());
    double begins[kViewDays], ends[kViewDays];
    for (int d = 0; d < kViewDays; ++d) {
        begins[d] = beginningOfDayInTimeZone(zone, noon + d * 86400.0);
        ends[d] = endOfDayInTimeZone(zone, noon + d * 86400.0);
    }
    byDay.resize(kViewDays);
    for (auto &list : byDay)
        list.clear();
    for (int i = 0; i < int(events.size()); ++i) {
        const BXEvent &e = *events[i];
        double start = e.startTime(), end = e.endTime();
        if (const auto calendar = e.calendar(); calendar && !e.isAllDay())
            if (const std::optional<km::TimeZone> other = calendar->timeZone()) {
                start = adjustTimeFromZoneToZone(zone, *other, start);
                end = adjustTimeFromZoneToZone(zone, *other, end);
            }
        int d = int(std::upper_bound(ends, ends + kViewDays, start) - ends);
        if (d >= kViewDays || (d == 0 && end < begins[0]))
            continue;
        byDay[size_t(d)].push_back(i);
        for (++d; d < kViewDays && begins[d] < end; ++d)
            byDay[size_t(d)].push_back(i);
    }
    qint64 columns = 0;
    for (const std::vector<int> &list : byDay) {
        day.items.clear();
        for (int i : list)
            if (!events[i]->isAllDay())
                day.items.push_back({events[i]->startTime(), events[i]->endTime()});
        std::stable_sort(day.items.begin(), day.items.end(),
                         [](const FloorDay::Item &a, const FloorDay::Item &b) { return a.start < b.start; });
        columns += day.layOut();
    }
    return columns;
}

void BM_CalendarLayoutMonth(benchmark::State &state)
{
    const QList<std::shared_ptr<BXEvent>> events = monthEvents();
    km::bench::Pairs pairs, formerPairs;
    std::vector<std::vector<int>> byDay;
    FloorDay day;
    std::fill(std::begin(day.columns), std::end(day.columns), -1);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const qint64 ours = layOutMonth(events);
        const auto t1 = Clock::now();
        const qint64 floor = floorMonth(events, byDay, day);
        const auto t2 = Clock::now();
        QList<std::shared_ptr<BXEvent>> sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(), [](const std::shared_ptr<BXEvent> &a, const std::shared_ptr<BXEvent> &b) {
            return a->startTime() < b->startTime();
        });
        benchmark::DoNotOptimize(sorted.data());
        const auto t3 = Clock::now();
        if (ours != floor) {
            state.SkipWithError("the layout and the floor use different column counts");
            break;
        }
        pairs.add(seconds(t0, t1), seconds(t1, t2));
        formerPairs.add(seconds(t0, t1), seconds(t2, t3));
    }
    formerPairs.report(state, "calendar_layout_month_former_floor", kMonthGoal);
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
