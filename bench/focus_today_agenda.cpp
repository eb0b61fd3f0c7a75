// The focus list of one day out of a 100,000-item store (60,000 events of which 600 weekly series
// begun within the year before the day and 20 % of the rest all-day, 30,000 tasks, 10,000 notes,
// spread over three years either side of the day, fixed seed): the day's events with their
// occurrences, the open tasks due and the notes of the day through a new KMDFocusRootItem, run to
// completion on a warm store. KM_BENCH_ITEMS sets the store's size (default 100000): the
// span of days grows with it, the day's rows stay about the same. Run once without statistics and
// once after ANALYZE ("_analyzed").
//   focus_today_agenda       against raw sqlite3 reading the same rows (every stored column) with
//                            the bounded queries a careful SQLite user writes on the store's
//                            indexes (the start of events between the day's start less the longest
//                            stored span and its end, occurrence rows by their date the same way,
//                            tasks by their due date, notes by their dates), and the series that
//                            may repeat into the day with their rules, in the same run, the keys of
//                            both sides compared
//   focus_today_agenda_former_floor  the same list against the former floor (rows found by their
//                            entity, the window tested on each); no goal
//   focus_today_agenda_ms    the list's median time in milliseconds; no goal
//   focus_today_agenda_controller  a jump to the day until the Today list's outline is filled
//                            (the coalescing delay left out), against the bounded raw reads; no goal
//   focus_today_agenda_process_load_ms   one load as a whole process of this program (start-up,
//                            open, the list, exit) in milliseconds; no goal
//   focus_today_agenda_10k, focus_today_agenda_1m  the first figure at 10,000 and 1,000,000 items,
//                            each in a child process with a store of its own, the two children
//                            on the same two CPUs and sampled in turn (the 1,000,000-item fixture
//                            takes about a minute and a half to build, alongside the 10,000-item one)
//   focus_today_agenda_ms_10k, focus_today_agenda_ms_1m  the list's median time there; no goal
//   focus_today_agenda_1m_over_10k  the list's median time at 1,000,000 items over that at 10,000
// KM_BENCH_PLANS prints the plan of every raw query and of every SELECT the store's connection keeps.
// The fixture is built once, outside every timed part.
#include "BenchChildFields.h"
#include "BenchQueryPlans.h"
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDFocusRootItem.h"
#include "focus/KMDNoteFocusItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Date.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <sched.h>
#include <sqlite3.h>

namespace {

using km::Date;
using km::bench::Clock;
using km::bench::columnList;
using km::bench::printPlan;
using km::bench::entityNumber;
using km::bench::rawRows;
using km::bench::seconds;

constexpr double kRawGoal = 2.0;
// Our time at 1,000,000 items over our time at 10,000.
constexpr double kGrowthGoal = 1.5;
constexpr int kSeries = 600, kSeriesCount = 52;
// The longest stored span of the fixture: an all-day event.
constexpr double kLongest = 86399;
constexpr unsigned kSeed = 20260318;
const QString kOneLoadFlag = QStringLiteral("--one-load");
const QString kSectionsKey = QStringLiteral("KMTodayViewSections");
const QStringList kSections{QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks"),
                            QStringLiteral("KMTodayShowNotes")};
const QDate kDayDate(2026, 3, 18);

// 100,000 items: 59,400 single events, 30,000 tasks and 10,000 notes over three years either side
// of the day, 600 series; other sizes in proportion, the span of days too.
struct Size {
    int singles, tasks, notes, spanDays;
};

Size size()
{
    const double scale = km::bench::itemScale();
    return {int(59400 * scale), int(30000 * scale), int(10000 * scale), std::max(int(3 * 365 * scale), 3)};
}

Date utcDay(QDate d) { return Date::fromQDateTime(QDateTime(d, QTime(0, 0), QTimeZone::utc())); }
const Date kDay = utcDay(kDayDate);
const Date kDayEnd = kDay.addingTimeInterval(86399);

// One event of the fixture.
struct EventSpec {
    QString title;
    QDate date;
    int startMinute = 0, minutes = 0; // of the day, UTC; unused for all-day events
    bool allDay = false, weekly = false;
};

QList<EventSpec> eventSpecs()
{
    const Size z = size();
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> offset(-z.spanDays, z.spanDays), past(-364, -1), start(6 * 60, 20 * 60),
        length(15, 120), percent(0, 99);
    QList<EventSpec> specs;
    const int events = z.singles + kSeries, step = std::max(events / kSeries, 1);
    for (int i = 0; i < events; ++i) {
        EventSpec e;
        e.title = QStringLiteral("event %1").arg(i);
        // The series spread evenly among the single events.
        e.weekly = i % step == 0 && i / step < kSeries;
        e.allDay = !e.weekly && percent(random) < 20;
        // Series begin within the year before the day and run a year, so most reach it.
        e.date = kDayDate.addDays(e.weekly ? past(random) : offset(random));
        e.startMinute = start(random);
        e.minutes = length(random);
        specs << e;
    }
    return specs;
}

struct Fixture {
    QString path;
    int eventEnt = 0, occurrenceEnt = 0, taskEnt = 0, noteEnt = 0;
    QString eventTable, taskTable, noteTable, ruleTable;
    QStringList eventColumns, occurrenceColumns, taskColumns, noteColumns, ruleColumns;
};

QStringList storedColumns(const km::ostore::EntityDesc *entity)
{
    QStringList columns{QStringLiteral("title")};
    for (const auto *a : entity->attributes())
        if (!a->transient && a->name != QLatin1String("title"))
            columns << a->name;
    return columns;
}

void pumpMainQueue()
{
    km::MainQueue::runPendingHops();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The titles the list shows, section by section, sorted: the keys both sides are compared by.
QStringList todayThroughTheFocusList()
{
    auto root = std::make_shared<KMDFocusRootItem>(kDay.addingTimeInterval(12 * 3600), kSectionsKey);
    root->setReferenceDate(kDay.addingTimeInterval(12 * 3600));
    root->setOverrideGroupSettings(kSections);
    bool done = false;
    KMDFocusItem::Items shown;
    // Waited for in an event loop, as the program's main thread waits: a loop polling for the
    // answer takes a core from the threads that make it.
    QEventLoop loop;
    root->fetchSubItemsWithCompletion([&](const std::optional<KMDFocusItem::Items> &, const KMDFocusItem::Items &now, bool) {
        shown = now;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    QStringList keys;
    for (const auto &section : shown)
        for (const auto &item : section->items()) {
            if (auto e = std::dynamic_pointer_cast<KMDEventFocusItem>(item))
                keys << e->eventRow().title;
            else if (auto t = std::dynamic_pointer_cast<KMDTaskFocusItem>(item))
                keys << t->taskRow()->title;
            else if (auto n = std::dynamic_pointer_cast<KMDNoteFocusItem>(item))
                keys << n->noteRow().title;
        }
    keys.sort();
    return keys;
}

void insertFixture(const QList<EventSpec> &specs, Fixture &x)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::ostore::Context *context = store->managedObjectContext();
    const auto model = context->coordinator()->model();
    x.eventColumns = storedColumns(model->entity(u"KMCalEvent"));
    x.occurrenceColumns = storedColumns(model->entity(u"KMCalEventOccurrence"));
    x.taskColumns = storedColumns(model->entity(u"KMCalTask"));
    x.noteColumns = storedColumns(model->entity(u"KMCalNote"));
    x.ruleColumns = storedColumns(model->entity(u"KMCalRecurrenceRule"));
    x.ruleColumns.removeAll(QStringLiteral("title"));
    x.ruleTable = model->entity(u"KMCalRecurrenceRule")->root()->name();
    x.eventTable = model->entity(u"KMCalEvent")->root()->name();
    x.taskTable = model->entity(u"KMCalTask")->root()->name();
    x.noteTable = model->entity(u"KMCalNote")->root()->name();

    const Size z = size();
    std::mt19937 random(kSeed + 1);
    std::uniform_int_distribution<int> offset(-z.spanDays, z.spanDays), minute(0, 24 * 60 - 1), percent(0, 99);
    km::ostore::ObjectRef<> firstEvent, firstTask, firstNote;
    qint64 firstEventKey = 0, firstTaskKey = 0, firstNoteKey = 0;
    const auto saveEvery = [&](int i) {
        if (i % 2000 != 1999)
            return;
        if (!context->save())
            abort();
        // A large store is not held in memory while it is written.
        for (auto [ref, key] : {std::pair{&firstEvent, &firstEventKey}, std::pair{&firstTask, &firstTaskKey},
                                std::pair{&firstNote, &firstNoteKey}})
            if (*ref && !*key)
                *key = (*ref)->objectID().primaryKey();
        if (i % 20000 == 19999)
            context->reset();
    };
    for (int i = 0; i < specs.size(); ++i) {
        const EventSpec &e = specs[i];
        const Date day = utcDay(e.date);
        if (e.weekly) {
            auto series = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
            series->setTitle(e.title);
            series->setStartDate(day.addingTimeInterval(e.startMinute * 60.0));
            series->setEndDate(day.addingTimeInterval((e.startMinute + e.minutes) * 60.0));
            auto rule = context->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
            rule->setRecurrenceType(1);
            rule->setInterval(1);
            rule->setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(kSeriesCount));
            series->setRecurrenceRuleFixRule(rule.get(), false);
        } else {
            // Plain values, as a sync or import writes them; all-day ones in GMT wall-clock time.
            auto o = context->insert(model->entity(u"KMCalEvent"));
            o->setValue(u"title", e.title);
            o->setValue(u"uid", QStringLiteral("uid-%1").arg(i));
            o->setValue(u"isAllDay", e.allDay);
            const Date start = e.allDay ? day : day.addingTimeInterval(e.startMinute * 60.0);
            o->setValue(u"startDateInternal", QVariant::fromValue(start));
            o->setValue(u"endDateInternal",
                        QVariant::fromValue(e.allDay ? day.addingTimeInterval(86399) : start.addingTimeInterval(e.minutes * 60.0)));
            if (!firstEvent)
                firstEvent = o;
        }
        saveEvery(i);
    }
    for (int i = 0; i < z.tasks; ++i) {
        auto t = context->insert(model->entity(u"KMCalTask"));
        t->setValue(u"title", QStringLiteral("task %1").arg(i));
        t->setValue(u"uid", QStringLiteral("task-uid-%1").arg(i));
        t->setValue(u"isAllDay", false);
        const Date due = kDay.addingTimeInterval(offset(random) * 86400.0 + minute(random) * 60.0);
        t->setValue(u"startDateInternal", QVariant::fromValue(due.addingTimeInterval(-3600)));
        t->setValue(u"endDateInternal", QVariant::fromValue(due));
        if (percent(random) < 25)
            t->setValue(u"completedDate", QVariant::fromValue(due));
        if (!firstTask)
            firstTask = t;
        saveEvery(i);
    }
    for (int i = 0; i < z.notes; ++i) {
        auto n = context->insert(model->entity(u"KMCalNote"));
        n->setValue(u"title", QStringLiteral("note %1").arg(i));
        const Date dated = kDay.addingTimeInterval(offset(random) * 86400.0 + minute(random) * 60.0);
        n->setValue(u"createdDate", QVariant::fromValue(dated));
        n->setValue(u"lastModifiedDate", QVariant::fromValue(dated));
        if (!firstNote)
            firstNote = n;
        saveEvery(i);
    }
    if (!context->save())
        abort();
    for (auto [ref, key] : {std::pair{&firstEvent, &firstEventKey}, std::pair{&firstTask, &firstTaskKey},
                            std::pair{&firstNote, &firstNoteKey}})
        if (*ref && !*key)
            *key = (*ref)->objectID().primaryKey();
    x.path = context->coordinator()->storePath();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    x.eventEnt = entityNumber(db, x.eventTable, firstEventKey);
    x.taskEnt = entityNumber(db, x.taskTable, firstTaskKey);
    x.noteEnt = entityNumber(db, x.noteTable, firstNoteKey);
    context->reset();
    // Warm: the occurrence rows of the day exist once the list ran.
    todayThroughTheFocusList();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("SELECT DISTINCT _ent FROM \"%1\" WHERE _ent <> %2")
                               .arg(x.eventTable).arg(x.eventEnt).toUtf8().constData(), -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        x.occurrenceEnt = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        const QList<EventSpec> specs = eventSpecs();
        insertFixture(specs, x);
        return x;
    }();
    return f;
}

// The former floor: single events and occurrence rows overlapping the day found by their entity
// (timed ones in absolute time, all-day ones in GMT wall-clock time: the same in UTC), open tasks
// due in it, notes dated in it.
QStringList rawTodayByEntity(sqlite3 *db, const Fixture &f, double &sum)
{
    const double from = kDay.seconds(), to = kDayEnd.seconds();
    QStringList keys;
    rawRows(db,
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3 AND endDateInternal >= ?1 AND startDateInternal <= ?2")
                .arg(columnList(f.eventColumns), f.eventTable).arg(f.eventEnt),
            {from, to}, int(f.eventColumns.size()), sum, &keys);
    rawRows(db,
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3 AND endDateInternal >= ?1 AND occurrenceDateInternal <= ?2")
                .arg(columnList(f.occurrenceColumns), f.eventTable).arg(f.occurrenceEnt),
            {from, to}, int(f.occurrenceColumns.size()), sum, &keys);
    rawRows(db,
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3 AND completedDate IS NULL AND endDateInternal >= ?1 "
                           "AND endDateInternal <= ?2")
                .arg(columnList(f.taskColumns), f.taskTable).arg(f.taskEnt),
            {from, to}, int(f.taskColumns.size()), sum, &keys);
    rawRows(db,
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3 AND ((createdDate >= ?1 AND createdDate <= ?2) OR "
                           "(lastModifiedDate >= ?1 AND lastModifiedDate <= ?2) OR "
                           "(dateToPinOnCalendar >= ?1 AND dateToPinOnCalendar <= ?2))")
                .arg(columnList(f.noteColumns), f.noteTable).arg(f.noteEnt),
            {from, to}, int(f.noteColumns.size()), sum, &keys);
    keys.sort();
    return keys;
}

// The bounded queries, as SQL and binds (the day's start and end), in the order they run.
struct RawQuery {
    QString sql;
    QList<double> binds;
    int columns = 0;
    bool keyed = false; // its rows are items of the list
};

QList<RawQuery> boundedQueries(const Fixture &f)
{
    const double from = kDay.seconds(), to = kDayEnd.seconds();
    // The series that may repeat into the day (the few rows with a rule, through the rule key's
    // index) and their rules: their cached span tells whether the day's rows are there.
    const QString series =
        QStringLiteral("\"recurrenceRule\" > 0 AND +_ent = %1 AND +startDateInternal <= ?1").arg(f.eventEnt);
    return {
        {QStringLiteral("SELECT %1 FROM \"%2\" WHERE %3").arg(columnList(f.eventColumns), f.eventTable, series), {to},
         int(f.eventColumns.size()), false},
        {QStringLiteral("SELECT %1 FROM \"%2\" WHERE _pk IN (SELECT \"recurrenceRule\" FROM \"%3\" WHERE %4) AND "
                        "(endDate IS NULL OR endDate >= ?2)")
             .arg(columnList(f.ruleColumns), f.ruleTable, f.eventTable, series),
         {to, from}, int(f.ruleColumns.size()), false},
        // Single events overlapping the day start at most the longest stored span before it;
        // occurrence rows the same by their date.
        {QStringLiteral("SELECT %1 FROM \"%2\" WHERE +_ent = %3 AND startDateInternal >= ?1 AND startDateInternal <= ?2 "
                        "AND endDateInternal >= ?3")
             .arg(columnList(f.eventColumns), f.eventTable)
             .arg(f.eventEnt),
         {from - kLongest, to, from}, int(f.eventColumns.size()), true},
        {QStringLiteral("SELECT %1 FROM \"%2\" WHERE +_ent = %3 AND occurrenceDateInternal >= ?1 AND "
                        "occurrenceDateInternal <= ?2 AND endDateInternal >= ?3")
             .arg(columnList(f.occurrenceColumns), f.eventTable)
             .arg(f.occurrenceEnt),
         {from - kLongest, to, from}, int(f.occurrenceColumns.size()), true},
        {QStringLiteral("SELECT %1 FROM \"%2\" WHERE +_ent = %3 AND +completedDate IS NULL AND endDateInternal >= ?1 "
                        "AND endDateInternal <= ?2")
             .arg(columnList(f.taskColumns), f.taskTable)
             .arg(f.taskEnt),
         {from, to}, int(f.taskColumns.size()), true},
        {QStringLiteral("SELECT %1 FROM \"%2\" WHERE +_ent = %3 AND ((createdDate >= ?1 AND createdDate <= ?2) OR "
                        "(lastModifiedDate >= ?1 AND lastModifiedDate <= ?2) OR "
                        "(dateToPinOnCalendar >= ?1 AND dateToPinOnCalendar <= ?2))")
             .arg(columnList(f.noteColumns), f.noteTable)
             .arg(f.noteEnt),
         {from, to}, int(f.noteColumns.size()), true},
    };
}

// The day's rows with the bounded queries; the keys of the list's items, sorted.
QStringList rawToday(sqlite3 *db, const QList<RawQuery> &queries, double &sum)
{
    QStringList keys;
    for (const RawQuery &q : queries)
        rawRows(db, q.sql, q.binds, q.columns, sum, q.keyed ? &keys : nullptr);
    keys.sort();
    return keys;
}

// KM_BENCH_PLANS: the rows of the event table by entity, the time and plan of each raw query, and
// the plan of every SELECT the store's connections keep.
void printPlans(sqlite3 *raw, const Fixture &f, const QList<RawQuery> &queries)
{
    if (!qEnvironmentVariableIsSet("KM_BENCH_PLANS"))
        return;
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(raw, QStringLiteral("SELECT _ent, count(*) FROM \"%1\" GROUP BY _ent").arg(f.eventTable).toUtf8().constData(),
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            std::printf("event table: entity %d, %lld rows\n", sqlite3_column_int(s, 0),
                        static_cast<long long>(sqlite3_column_int64(s, 1)));
        sqlite3_finalize(s);
    }
    for (const RawQuery &q : queries) {
        double sum = 0;
        const auto t0 = Clock::now();
        const qsizetype rows = rawRows(raw, q.sql, q.binds, q.columns, sum);
        std::printf("floor query: %lld rows in %.3f ms\n", static_cast<long long>(rows), seconds(t0, Clock::now()) * 1000);
        printPlan(raw, "floor", q.sql.toUtf8());
    }
    km::bench::printStorePlans();
}

// ANALYZE on the store's connection: the statistics the "_analyzed" figures run with.
void analyzeStore()
{
    KMCalCalendarStore::defaultCalendarStore()->managedObjectContext()->coordinator()->connection()->exec(
        QStringLiteral("ANALYZE"));
}

// One paired sample: the bounded raw reads, the list and, when asked, the former floor; false (and
// why) when the sides found different rows.
struct Sample {
    double raw = 0, ours = 0, walked = 0;
    qsizetype rows = 0;
};

bool sampleList(sqlite3 *db, const Fixture &f, const QList<RawQuery> &queries, Sample &sample, QString &error,
                bool formerFloor = true)
{
    double sum = 0;
    auto t0 = Clock::now();
    const QStringList raw = rawToday(db, queries, sum);
    sample.raw = seconds(t0, Clock::now());
    t0 = Clock::now();
    const QStringList ours = todayThroughTheFocusList();
    sample.ours = seconds(t0, Clock::now());
    QStringList walked = raw;
    if (formerFloor) {
        t0 = Clock::now();
        walked = rawTodayByEntity(db, f, sum);
        sample.walked = seconds(t0, Clock::now());
    }
    benchmark::DoNotOptimize(sum);
    if (raw != ours || raw != walked || raw.isEmpty()) {
        error = QStringLiteral("different rows: raw %1, focus list %2, by entity %3")
                    .arg(raw.size()).arg(ours.size()).arg(walked.size());
        return false;
    }
    sample.rows = ours.size();
    return true;
}

// The floor's connection, with the page cache the store's connections have (SQLite's default of
// 2 MiB holds fewer of a large store's pages than the list reads).
sqlite3 *openRaw(const Fixture &f)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    return db;
}

constexpr int kListIterations = 15;

void BM_FocusTodayAgenda(benchmark::State &state)
{
    const Fixture &f = fixture();
    const bool analyzed = state.range(0) != 0;
    if (analyzed)
        analyzeStore();
    const std::string suffix = analyzed ? "_analyzed" : "";
    sqlite3 *db = openRaw(f);
    const QList<RawQuery> queries = boundedQueries(f);
    km::bench::Pairs pairs, byEntity;
    std::vector<double> times;
    qsizetype rows = 0;
    for (auto _ : state) {
        Sample sample;
        QString error;
        if (!sampleList(db, f, queries, sample, error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        rows = sample.rows;
        pairs.add(sample.ours, sample.raw);
        byEntity.add(sample.ours, sample.walked);
        times.push_back(sample.ours);
        state.SetIterationTime(sample.ours);
    }
    printPlans(db, f, queries);
    sqlite3_close(db);
    const double ms = km::bench::median(times) * 1000;
    state.counters["rows"] = double(rows);
    state.counters["ms"] = ms;
    km::bench::figures()["focus_today_agenda_ms" + suffix] = {ms, km::bench::kNoGoal};
    byEntity.report(state, "focus_today_agenda_former_floor" + suffix, km::bench::kNoGoal);
    pairs.report(state, "focus_today_agenda" + suffix, kRawGoal);
}
BENCHMARK(BM_FocusTodayAgenda)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kListIterations);

// The day's outline through the Today list's controller: a jump from the next day to the day until
// its outline is filled (the 0.2 s coalescing delay left out), against raw sqlite3 reading the same
// rows with the bounded queries; reported with no goal.
void BM_FocusTodayAgendaController(benchmark::State &state)
{
    const Fixture &f = fixture();
    sqlite3 *db = openRaw(f);
    KMDCalendarFocusDayItemsController controller;
    controller.setOverrideGroupSettings(kSections);
    controller.resize(380, 640);
    controller.show();
    const auto loadDay = [&controller](Date day) {
        controller._reloadDataWithDateShowIndicatorDelay(day, true, 0);
        const auto shownIsDay = [&] {
            const std::optional<Date> shown = controller.shownDate();
            // Days in UTC, the zone of the whole run.
            return shown && std::floor(shown->seconds() / 86400) == std::floor(day.seconds() / 86400);
        };
        while (controller.loadingDate() || controller.reloadingFocusRootItem() || !shownIsDay())
            pumpMainQueue();
    };
    const Date noon = kDay.addingTimeInterval(12 * 3600);
    loadDay(noon.addingTimeInterval(86400));
    loadDay(noon);
    const QList<RawQuery> queries = boundedQueries(f);
    km::bench::Pairs pairs;
    int rows = 0;
    for (auto _ : state) {
        loadDay(noon.addingTimeInterval(86400));
        double sum = 0;
        auto t0 = Clock::now();
        const QStringList raw = rawToday(db, queries, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        loadDay(noon);
        const double oursTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        rows = 0;
        for (int section = 0; section < controller.model()->rowCount(); ++section)
            rows += controller.model()->rowCount(controller.model()->index(section, 0));
        if (rows < raw.size()) {
            state.SkipWithError(QStringLiteral("outline rows %1, raw rows %2").arg(rows).arg(raw.size()).toStdString().c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        state.SetIterationTime(oursTime);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
    pairs.report(state, "focus_today_agenda_controller", km::bench::kNoGoal);
}
BENCHMARK(BM_FocusTodayAgendaController)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

struct Run {
    double seconds = 0;
    QByteArray out;
    bool ok = false;
};

Run runProcess(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const auto t0 = Clock::now();
    process.start(program, args);
    const bool finished = process.waitForFinished(30 * 60 * 1000);
    Run run;
    run.seconds = seconds(t0, Clock::now());
    run.out = process.readAllStandardOutput();
    run.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return run;
}

void BM_FocusTodayAgendaProcessLoad(benchmark::State &state)
{
    const Fixture &f = fixture();
    (void)f;
    const QString self = QCoreApplication::applicationFilePath();
    double ms = 0;
    for (auto _ : state) {
        const Run run = runProcess(self, {kOneLoadFlag});
        if (!run.ok || run.out.trimmed().toLongLong() <= 0) {
            state.SkipWithError("the one-load process failed");
            return;
        }
        ms = run.seconds * 1000;
        state.SetIterationTime(run.seconds);
    }
    state.counters["load_ms"] = ms;
    km::bench::figures()["focus_today_agenda_process_load_ms"] = {ms, km::bench::kNoGoal};
}
BENCHMARK(BM_FocusTodayAgendaProcessLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The list at another store size, in a child process of its own (its own temporary home): builds
// the fixture and prints "fixture_ms=<ms>", then answers one line a command read from its input:
// "sample" with "ours_us=<us> raw_us=<us> rows=<n>" (one paired sample), "analyze" with "ok".
const QString kSizeChildFlag = QStringLiteral("--size-child");

int sizeChild()
{
    const auto t0 = Clock::now();
    const Fixture &f = fixture();
    std::printf("fixture_ms=%lld\n", static_cast<long long>(seconds(t0, Clock::now()) * 1000));
    std::fflush(stdout);
    sqlite3 *db = openRaw(f);
    const QList<RawQuery> queries = boundedQueries(f);
    char command[64];
    while (std::fgets(command, sizeof command, stdin)) {
        if (std::strcmp(command, "analyze\n") == 0) {
            analyzeStore();
            std::printf("ok\n");
        } else if (std::strcmp(command, "sample\n") == 0) {
            Sample sample;
            QString error;
            // Without the former floor, which the child does not report: at 1,000,000 items its
            // walk of every event row reads the whole table between two samples.
            if (!sampleList(db, f, queries, sample, error, false)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                break;
            }
            std::printf("ours_us=%lld raw_us=%lld rows=%lld\n", std::llround(sample.ours * 1e6),
                        std::llround(sample.raw * 1e6), static_cast<long long>(sample.rows));
        } else {
            break;
        }
        std::fflush(stdout);
    }
    printPlans(db, f, queries);
    sqlite3_close(db);
    return 0;
}

// The paired samples of each size child, in turns: more than in-process, as a sample costs far
// less than a child's fixture and the growth figure compares two medians taken under the same load.
constexpr int kSizeRounds = 75;

// One size child, asked line by line.
class SizeChild {
public:
    explicit SizeChild(int items)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {kSizeChildFlag, QString::number(items)});
    }
    ~SizeChild()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60 * 1000))
            m_process.kill();
        // The plans the child printed at its end (KM_BENCH_PLANS).
        std::fputs(m_process.readAllStandardOutput().constData(), stdout);
    }
    // The fields of the next line the child prints (after command, when given); empty when it ended.
    QHash<QByteArray, qint64> ask(const QByteArray &command = {})
    {
        if (!command.isEmpty())
            m_process.write(command + '\n');
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30 * 60 * 1000))
                return {};
        return km::bench::lineFields(m_process.readLine());
    }

private:
    QProcess m_process;
};

// The list at 10,000 and 1,000,000 items, each in a child with its own store, the two sampled in
// turn (so both see the same load): ours against the bounded floor at each size (goal 2), and our
// median time at 1,000,000 items over that at 10,000 (goal 1.5); without and after ANALYZE.
void BM_FocusTodayAgendaSizes(benchmark::State &state)
{
    for (auto _ : state) {
        SizeChild small(10000), large(1000000);
        const qint64 smallBuild = small.ask().value("fixture_ms");
        const qint64 largeBuild = large.ask().value("fixture_ms");
        if (smallBuild <= 0 || largeBuild <= 0) {
            state.SkipWithError("a size child failed to build its store");
            return;
        }
        state.counters["fixture_10k_s"] = double(smallBuild) / 1000;
        state.counters["fixture_1m_s"] = double(largeBuild) / 1000;
        for (const bool analyzed : {false, true}) {
            if (analyzed && (!small.ask("analyze").contains("ok") || !large.ask("analyze").contains("ok"))) {
                state.SkipWithError("a size child failed to analyze its store");
                return;
            }
            std::vector<double> smallRatios, largeRatios, smallTimes, largeTimes;
            for (int i = 0; i < kSizeRounds; ++i)
                for (auto [child, ratios, times] : {std::tuple{&small, &smallRatios, &smallTimes},
                                                    std::tuple{&large, &largeRatios, &largeTimes}}) {
                    const QHash<QByteArray, qint64> sample = child->ask("sample");
                    if (sample.value("rows") <= 0 || sample.value("raw_us") <= 0) {
                        state.SkipWithError("a size child failed to sample the list");
                        return;
                    }
                    ratios->push_back(double(sample.value("ours_us")) / double(sample.value("raw_us")));
                    times->push_back(double(sample.value("ours_us")) / 1000);
                }
            const std::string suffix = analyzed ? "_analyzed" : "";
            auto &figures = km::bench::figures();
            const double smallMs = km::bench::median(smallTimes), largeMs = km::bench::median(largeTimes);
            figures["focus_today_agenda_10k" + suffix] = {km::bench::median(smallRatios), kRawGoal};
            figures["focus_today_agenda_1m" + suffix] = {km::bench::median(largeRatios), kRawGoal};
            figures["focus_today_agenda_ms_10k" + suffix] = {smallMs, km::bench::kNoGoal};
            figures["focus_today_agenda_ms_1m" + suffix] = {largeMs, km::bench::kNoGoal};
            figures["focus_today_agenda_1m_over_10k" + suffix] = {largeMs / smallMs, kGrowthGoal};
        }
    }
}
BENCHMARK(BM_FocusTodayAgendaSizes)->Iterations(1)->Unit(benchmark::kSecond);

// A size child runs on the last two CPUs it may use, before any thread starts: both children run
// on the same two (the list runs on two threads), so neither gets quieter cores than the other
// for the whole run on a shared machine.
void pinToSharedCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && CPU_COUNT(&two) < 2; --cpu)
        if (CPU_ISSET(cpu, &allowed))
            CPU_SET(cpu, &two);
    sched_setaffinity(0, sizeof two, &two);
}

void prepareSettings()
{
    SeriesServices::registerServices();
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
}

} // namespace

int main(int argc, char **argv)
{
    // Day arithmetic of both sides in one zone.
    qputenv("TZ", "UTC");
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == kOneLoadFlag) {
        // The child of the process-load figure: the container of the parent, one list, its size.
        QApplication app(argc, argv);
        prepareSettings();
        std::printf("%lld\n", static_cast<long long>(todayThroughTheFocusList().size()));
        return 0;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == kSizeChildFlag) {
        pinToSharedCpus();
        qputenv("KM_BENCH_ITEMS", argv[2]);
        QTemporaryDir home;
        km::bench::useTemporaryHome(home);
        int one = 1;
        QApplication app(one, argv);
        prepareSettings();
        return sizeChild();
    }
    return km::bench::runInTemporaryHome<QApplication>(argc, argv, prepareSettings);
}
