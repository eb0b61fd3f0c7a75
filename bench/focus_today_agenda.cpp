// The focus list of one day out of a 100,000-item store (60,000 events of which 3 % weekly series
// and 20 % all-day, 30,000 tasks, 10,000 notes, spread over three years either side of the day,
// fixed seed): the day's events with their occurrences, the open tasks due and the notes of the
// day through a new KMDFocusRootItem, run to completion on a warm store.
//   focus_today_agenda       against raw sqlite3 reading the same rows (every stored column), in
//                            the same run, the keys of both sides compared
//   focus_today_agenda_controller  a jump to the day until the Today list's outline is filled
//                            (the coalescing delay left out), against the same raw reads; no goal
//   focus_today_agenda_process_load_ms   one load as a whole process of this program (start-up,
//                            open, the list, exit) in milliseconds; no goal
// The fixture is built once, outside every timed part.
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
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <sqlite3.h>

namespace {

using km::Date;
using km::bench::Clock;
using km::bench::columnList;
using km::bench::entityNumber;
using km::bench::rawRows;
using km::bench::seconds;

constexpr double kRawGoal = 3.0;
constexpr int kEvents = 60000, kTasks = 30000, kNotes = 10000, kSpanDays = 3 * 365, kSeriesCount = 52;
constexpr unsigned kSeed = 20260318;
const QString kOneLoadFlag = QStringLiteral("--one-load");
const QString kSectionsKey = QStringLiteral("KMTodayViewSections");
const QStringList kSections{QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks"),
                            QStringLiteral("KMTodayShowNotes")};
const QDate kDayDate(2026, 3, 18);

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
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> offset(-kSpanDays, kSpanDays), past(-364, -1), start(6 * 60, 20 * 60),
        length(15, 120), percent(0, 99);
    QList<EventSpec> specs;
    for (int i = 0; i < kEvents; ++i) {
        EventSpec e;
        e.title = QStringLiteral("event %1").arg(i);
        const int p = percent(random);
        e.weekly = p < 3;
        e.allDay = !e.weekly && p < 23;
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
    QString eventTable, taskTable, noteTable;
    QStringList eventColumns, occurrenceColumns, taskColumns, noteColumns;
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
    root->fetchSubItemsWithCompletion([&](const std::optional<KMDFocusItem::Items> &, const KMDFocusItem::Items &now, bool) {
        shown = now;
        done = true;
    });
    while (!done)
        pumpMainQueue();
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
    x.eventTable = model->entity(u"KMCalEvent")->root()->name();
    x.taskTable = model->entity(u"KMCalTask")->root()->name();
    x.noteTable = model->entity(u"KMCalNote")->root()->name();

    std::mt19937 random(kSeed + 1);
    std::uniform_int_distribution<int> offset(-kSpanDays, kSpanDays), minute(0, 24 * 60 - 1), percent(0, 99);
    km::ostore::ObjectRef<> firstEvent, firstTask, firstNote;
    const auto saveEvery = [&](int i) {
        if (i % 2000 == 1999 && !context->save())
            abort();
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
    for (int i = 0; i < kTasks; ++i) {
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
    for (int i = 0; i < kNotes; ++i) {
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
    x.path = context->coordinator()->storePath();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    x.eventEnt = entityNumber(db, x.eventTable, firstEvent->objectID().primaryKey());
    x.taskEnt = entityNumber(db, x.taskTable, firstTask->objectID().primaryKey());
    x.noteEnt = entityNumber(db, x.noteTable, firstNote->objectID().primaryKey());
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

// The same rows by hand: single events and occurrence rows overlapping the day (timed ones in
// absolute time, all-day ones in GMT wall-clock time: the same in UTC), open tasks due in it,
// notes dated in it.
QStringList rawToday(sqlite3 *db, const Fixture &f, double &sum)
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

void BM_FocusTodayAgenda(benchmark::State &state)
{
    const Fixture &f = fixture();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    km::bench::Pairs pairs;
    qsizetype rows = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        const QStringList raw = rawToday(db, f, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        const QStringList ours = todayThroughTheFocusList();
        const double oursTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw != ours || raw.isEmpty()) {
            state.SkipWithError(QStringLiteral("different rows: raw %1, focus list %2").arg(raw.size()).arg(ours.size())
                                    .toStdString().c_str());
            break;
        }
        rows = ours.size();
        pairs.add(oursTime, rawTime);
        state.SetIterationTime(oursTime);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
    pairs.report(state, "focus_today_agenda", kRawGoal);
}
BENCHMARK(BM_FocusTodayAgenda)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The day's outline through the Today list's controller: a jump from the next day to the day until
// its outline is filled (the 0.2 s coalescing delay left out), against raw sqlite3 reading the same
// rows; reported with no goal.
void BM_FocusTodayAgendaController(benchmark::State &state)
{
    const Fixture &f = fixture();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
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
    km::bench::Pairs pairs;
    int rows = 0;
    for (auto _ : state) {
        loadDay(noon.addingTimeInterval(86400));
        double sum = 0;
        auto t0 = Clock::now();
        const QStringList raw = rawToday(db, f, sum);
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
    return km::bench::runInTemporaryHome<QApplication>(argc, argv, prepareSettings);
}
