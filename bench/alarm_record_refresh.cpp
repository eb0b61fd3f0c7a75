// The four-hourly alarm record refresh over a 100,000-item store (events over two years, a tenth of
// them weekly series, tasks and notes; a fifth of the items with an alarm, their records already
// there, so the run adds nothing): killAllFuture NO, PurgeOldAlarm YES, recreate YES to the end of
// its save, against raw sqlite3 reading the same rows (the items with alarms in the 56-day window,
// their alarms and their records) in the same run, with the bounded queries a careful SQLite user
// writes on the store's indexes (events by their date between the window's start less the longest
// stored event and its end, the series with alarms that may repeat into it and their rules, tasks
// and notes by their dates, records by their firing date). The figure is the median ratio; run
// once without statistics and once after ANALYZE ("_analyzed"). alarm_record_refresh_former_floor is
// the same refresh against the former floor (events found by one-sided ranges); no goal.
// KM_BENCH_ITEMS=<n> scales the days of the store by n / 100,000 (at least 120 days, half of them
// ahead); the window's items stay the same. KM_BENCH_PLANS prints the plans of the floors' queries
// and of every SELECT the store's connection keeps.
#include "BenchQueryPlans.h"
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "alarms/AlarmNotificationController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IAlarmRecords.h"
#include "store/KMCalCalendarStore.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using km::Date;
using km::bench::Clock;
using km::bench::columnList;
using km::bench::printPlan;
using km::bench::rawRows;
using km::bench::seconds;

constexpr double kGoal = 3.0;
constexpr int kEventsPerDay = 64, kTasksPerDay = 60;
constexpr double kDay = 86400;
// The longest stored event of the fixture.
constexpr double kLongest = 1800;

struct Size {
    int days, notes;
};

Size size()
{
    const double scale = km::bench::itemScale();
    return {std::max(int(730 * scale), 120), int(9500 * scale)};
}

struct Fixture {
    QString path;
    QStringList eventColumns, taskColumns, noteColumns, alarmColumns, recordColumns;
    QString eventTable, taskTable, noteTable, alarmTable, recordTable, ruleTable, eventAlarmJoin;
    QStringList ruleColumns;
    int eventEnt = 0;
    QString eventAlarmColumn, joinEventColumn, recordSql;
    qint64 records = 0;
};

QStringList storedColumns(const km::ostore::EntityDesc *entity)
{
    QStringList columns;
    for (const auto *a : entity->attributes())
        if (!a->transient)
            columns << a->name;
    return columns;
}

// The join table of events and alarms and its two columns, read from the schema.
void findJoin(sqlite3 *db, Fixture &f)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        if (qEnvironmentVariableIsSet("KM_BENCH_SCHEMA"))
            fprintf(stderr, "%s\n", qPrintable(sql));
        if (name.contains(QStringLiteral("alarms"), Qt::CaseInsensitive) && name.contains(QStringLiteral("events"), Qt::CaseInsensitive))
            f.eventAlarmJoin = name;
    }
    sqlite3_finalize(s);
}

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        SeriesServices::registerServices();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        static std::shared_ptr<AlarmNotificationController> controller = AlarmNotificationController::create(nullptr);
        km::store::IAlarmRecords::setRegistered(controller.get());
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        const auto model = context->coordinator()->model();
        auto calendar = context->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        calendar->setValue(u"generateAlarmsForThisDevice", true);
        const Size z = size();
        const int kDays = z.days, kNotes = z.notes;
        const double first = km::beginningOfDay(Date::now()).seconds() - (kDays / 2) * kDay;
        qint64 n = 0;
        auto alarm = [&](double relative) {
            auto a = context->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
            a->setRelativeTrigger(relative);
            return a;
        };
        for (int d = 0; d < kDays; ++d) {
            const double day = first + d * kDay;
            for (int k = 0; k < kEventsPerDay; ++k) {
                ++n;
                auto e = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
                e->setIsAllDay(false);
                e->setTitle(QStringLiteral("event %1").arg(n));
                e->setToOne(u"rootItem", e.get());
                e->setToOne(u"calendar", calendar.get());
                const double start = day + 6 * 3600 + k * 720;
                e->setStartTime(start);
                e->setEndTime(start + 1800);
                // A tenth repeat weekly, without end.
                if (k % 10 == 0) {
                    auto rule = context->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
                    rule->setRecurrenceType(1);
                    rule->setInterval(1);
                    rule->setRecurrenceEnd(std::nullopt);
                    e->setRecurrenceRuleFixRule(rule.get(), false);
                }
                if (n % 5 == 0)
                    e->setToMany(u"alarms", {km::ostore::ObjectRef<>(alarm(900).get())});
            }
            for (int k = 0; k < kTasksPerDay; ++k) {
                ++n;
                auto t = context->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
                t->setTitle(QStringLiteral("task %1").arg(n));
                t->setDueDateIncludesTime(true);
                t->setEndTime(day + 8 * 3600 + k * 600);
                if (n % 5 == 0)
                    alarm(600)->setToOne(u"task", t.get());
            }
            if (!context->save())
                abort();
        }
        for (int i = 0; i < kNotes; ++i) {
            ++n;
            auto note = context->insert(QStringLiteral("KMCalNote"));
            note->setValue(u"title", QStringLiteral("note %1").arg(i));
            note->setValue(u"isDateToPinForTask", true);
            note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(first + (i % kDays) * kDay + 12 * 3600)));
            if (n % 5 == 0) {
                auto a = alarm(0);
                a->setAbsoluteTriggerTime(first + (i % kDays) * kDay + 12 * 3600);
                a->setToOne(u"note", note.get());
            }
        }
        if (!context->save())
            abort();
        // The records of the window, as the first run makes them; later runs add nothing.
        controller->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(false, true, true);
        store->performBlockAndWait([](KMCalCalendarStore *) {});
        context->reset();
        x.path = context->coordinator()->storePath();
        auto tableOf = [&](const char16_t *entity) { return model->entity(entity)->root()->name(); };
        x.eventColumns = storedColumns(model->entity(u"KMCalEvent"));
        x.taskColumns = storedColumns(model->entity(u"KMCalTask"));
        x.noteColumns = storedColumns(model->entity(u"KMCalNote"));
        x.alarmColumns = storedColumns(model->entity(u"KMCalAlarm"));
        x.recordColumns = storedColumns(model->entity(u"KMAlarmNotification"));
        x.eventTable = tableOf(u"KMCalEvent");
        x.taskTable = tableOf(u"KMCalTask");
        x.noteTable = tableOf(u"KMCalNote");
        x.alarmTable = tableOf(u"KMCalAlarm");
        x.recordTable = tableOf(u"KMAlarmNotification");
        x.ruleTable = tableOf(u"KMCalRecurrenceRule");
        x.ruleColumns = storedColumns(model->entity(u"KMCalRecurrenceRule"));
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        findJoin(db, x);
        // The series are root events.
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("SELECT _ent FROM \"%1\" WHERE recurrenceRule IS NOT NULL LIMIT 1")
                                   .arg(x.eventTable).toUtf8().constData(), -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW)
            x.eventEnt = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return x;
    }();
    return f;
}

struct RawQuery {
    QString sql;
    QList<double> binds;
    int columns = 0;
};

// The items with alarms in the window (events and occurrence rows by their date, open tasks due,
// notes pinned as tasks), their alarms and their records. Bounded: every range closed on both
// sides of an index, the series with alarms that may repeat into the window read with their rules;
// by entity: the former floor.
QList<RawQuery> refreshQueries(const Fixture &f, bool bounded)
{
    const double now = Date::now().seconds();
    const double end = km::endOfDay(Date(now + AlarmNotificationController::kUpcomingWindow)).seconds();
    const QString cols = QStringLiteral("e.") + f.eventColumns.join(QStringLiteral(", e."));
    QList<RawQuery> queries;
    if (bounded) {
        const QString series = QStringLiteral("\"recurrenceRule\" > 0 AND +_ent = %1 AND +alarmCountInternal > 0 AND "
                                              "+startDateInternal <= ?1")
                                   .arg(f.eventEnt);
        queries << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" WHERE %3").arg(columnList(f.eventColumns), f.eventTable, series),
                            {end}, int(f.eventColumns.size())}
                << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" WHERE _pk IN (SELECT \"recurrenceRule\" FROM \"%3\" WHERE %4) "
                                           "AND (endDate IS NULL OR endDate >= ?2)")
                                .arg(columnList(f.ruleColumns), f.ruleTable, f.eventTable, series),
                            {end, now}, int(f.ruleColumns.size())}
                << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" e WHERE +e.alarmCountInternal > 0 AND "
                                           "e.occurrenceDateInternal >= ?1 AND e.occurrenceDateInternal <= ?2 AND "
                                           "e.endDateInternal >= ?3")
                                .arg(cols, f.eventTable),
                            {now - kLongest, end, now}, int(f.eventColumns.size())}
                << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" WHERE +alarmCountInternal > 0 AND +completedDate IS NULL "
                                           "AND endDateInternal >= ? AND endDateInternal <= ?")
                                .arg(columnList(f.taskColumns), f.taskTable),
                            {now, end}, int(f.taskColumns.size())};
    } else {
        queries << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" e WHERE e.alarmCountInternal > 0 AND e.endDateInternal >= ? "
                                           "AND e.occurrenceDateInternal <= ?")
                                .arg(cols, f.eventTable),
                            {now, end}, int(f.eventColumns.size())}
                << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" WHERE alarmCountInternal > 0 AND completedDate IS NULL AND "
                                           "endDateInternal >= ? AND endDateInternal <= ?")
                                .arg(columnList(f.taskColumns), f.taskTable),
                            {now, end}, int(f.taskColumns.size())};
    }
    queries << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" WHERE isDateToPinForTask = 1 AND dateToPinOnCalendar >= ? AND "
                                       "dateToPinOnCalendar <= ?")
                            .arg(columnList(f.noteColumns), f.noteTable),
                        {now, end}, int(f.noteColumns.size())}
            // Their alarms and records: every alarm and record of the window's firings.
            << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" WHERE dateToFire >= ? AND dateToFire <= ?")
                            .arg(columnList(f.recordColumns), f.recordTable),
                        {now - AlarmNotificationController::kPurgeAge, end}, int(f.recordColumns.size())}
            << RawQuery{QStringLiteral("SELECT %1 FROM \"%2\" a WHERE a._pk IN (SELECT parentAlarm FROM \"%3\" WHERE "
                                       "dateToFire >= ? AND dateToFire <= ?)")
                            .arg(QStringLiteral("a.") + f.alarmColumns.join(QStringLiteral(", a.")), f.alarmTable, f.recordTable),
                        {now, end}, int(f.alarmColumns.size())};
    return queries;
}

qsizetype rawRefresh(sqlite3 *db, const Fixture &f, bool bounded, double &sum)
{
    qsizetype rows = 0;
    for (const RawQuery &q : refreshQueries(f, bounded))
        rows += rawRows(db, q.sql, q.binds, q.columns, sum);
    return rows;
}

// KM_BENCH_PLANS: the plans of both floors and of every SELECT the store's connection keeps.
void printPlans(sqlite3 *raw, const Fixture &f)
{
    if (!qEnvironmentVariableIsSet("KM_BENCH_PLANS"))
        return;
    for (const RawQuery &q : refreshQueries(f, true))
        printPlan(raw, "floor", q.sql.toUtf8());
    for (const RawQuery &q : refreshQueries(f, false))
        printPlan(raw, "former floor", q.sql.toUtf8());
    km::bench::printStorePlans();
}

qint64 recordCount(sqlite3 *db, const Fixture &f)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(f.recordTable).toUtf8().constData(), -1, &s,
                       nullptr);
    const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

void BM_AlarmRecordRefresh(benchmark::State &state)
{
    Fixture &f = fixture();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    AlarmNotificationController *controller =
        dynamic_cast<AlarmNotificationController *>(km::store::IAlarmRecords::registered());
    const bool analyzed = state.range(0) != 0;
    if (analyzed)
        store->managedObjectContext()->coordinator()->connection()->exec(QStringLiteral("ANALYZE"));
    const std::string suffix = analyzed ? "_analyzed" : "";
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const qint64 before = recordCount(db, f);
    km::bench::Pairs pairs, byEntity;
    qsizetype raw = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        raw = rawRefresh(db, f, true, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        controller->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(false, true, true);
        store->performBlockAndWait([](KMCalCalendarStore *) {});
        const double oursTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        const qsizetype walked = rawRefresh(db, f, false, sum);
        const double walkTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw == 0 || walked == 0 || recordCount(db, f) != before) {
            state.SkipWithError(QStringLiteral("rows %1 (by entity %2), records %3 then %4")
                                    .arg(raw).arg(walked).arg(before).arg(recordCount(db, f))
                                    .toStdString().c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        byEntity.add(oursTime, walkTime);
        state.SetIterationTime(oursTime);
    }
    printPlans(db, f);
    sqlite3_close(db);
    state.counters["rows"] = double(raw);
    state.counters["records"] = double(before);
    byEntity.report(state, "alarm_record_refresh_former_floor" + suffix, km::bench::kNoGoal);
    pairs.report(state, "alarm_record_refresh" + suffix, kGoal);
}
BENCHMARK(BM_AlarmRecordRefresh)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
