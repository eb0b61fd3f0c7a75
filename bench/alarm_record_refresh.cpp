// The four-hourly alarm record refresh over a 100,000-item store (events over two years, a tenth of
// them weekly series, tasks and notes; a fifth of the items with an alarm, their records already
// there, so the run adds nothing): killAllFuture NO, PurgeOldAlarm YES, recreate YES to the end of
// its save, against raw sqlite3 reading the same rows (the items with alarms in the 56-day window,
// their alarms and their records) in the same run. The figure is the median ratio.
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

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using km::Date;
using km::bench::Clock;
using km::bench::columnList;
using km::bench::rawRows;
using km::bench::seconds;

constexpr double kGoal = 3.0;
constexpr int kDays = 730, kEventsPerDay = 64, kTasksPerDay = 60, kNotes = 9500;
constexpr double kDay = 86400;

struct Fixture {
    QString path;
    QStringList eventColumns, taskColumns, noteColumns, alarmColumns, recordColumns;
    QString eventTable, taskTable, noteTable, alarmTable, recordTable, eventAlarmJoin;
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
        const double first = km::beginningOfDay(Date::now()).seconds() - 365 * kDay;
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
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        findJoin(db, x);
        sqlite3_close(db);
        return x;
    }();
    return f;
}

// The items with alarms in the window (events and occurrence rows by their date, open tasks due,
// notes pinned as tasks), their alarms and their records.
qsizetype rawRefresh(sqlite3 *db, const Fixture &f, double &sum)
{
    const double now = Date::now().seconds();
    const double end = km::endOfDay(Date(now + AlarmNotificationController::kUpcomingWindow)).seconds();
    const QString cols = QStringLiteral("e.") + f.eventColumns.join(QStringLiteral(", e."));
    qsizetype rows = 0;
    rows += rawRows(db,
                    QStringLiteral("SELECT %1 FROM \"%2\" e WHERE e.alarmCountInternal > 0 AND e.endDateInternal >= ? "
                                   "AND e.occurrenceDateInternal <= ?")
                        .arg(cols, f.eventTable),
                    {now, end}, int(f.eventColumns.size()), sum);
    rows += rawRows(db,
                    QStringLiteral("SELECT %1 FROM \"%2\" WHERE alarmCountInternal > 0 AND completedDate IS NULL AND "
                                   "endDateInternal >= ? AND endDateInternal <= ?")
                        .arg(columnList(f.taskColumns), f.taskTable),
                    {now, end}, int(f.taskColumns.size()), sum);
    rows += rawRows(db,
                    QStringLiteral("SELECT %1 FROM \"%2\" WHERE isDateToPinForTask = 1 AND dateToPinOnCalendar >= ? AND "
                                   "dateToPinOnCalendar <= ?")
                        .arg(columnList(f.noteColumns), f.noteTable),
                    {now, end}, int(f.noteColumns.size()), sum);
    // Their alarms and records: every alarm and record of the window's firings.
    rows += rawRows(db, QStringLiteral("SELECT %1 FROM \"%2\" WHERE dateToFire >= ? AND dateToFire <= ?")
                            .arg(columnList(f.recordColumns), f.recordTable),
                    {now - AlarmNotificationController::kPurgeAge, end}, int(f.recordColumns.size()), sum);
    rows += rawRows(db,
                    QStringLiteral("SELECT %1 FROM \"%2\" a WHERE a._pk IN (SELECT parentAlarm FROM \"%3\" WHERE "
                                   "dateToFire >= ? AND dateToFire <= ?)")
                        .arg(QStringLiteral("a.") + f.alarmColumns.join(QStringLiteral(", a.")), f.alarmTable, f.recordTable),
                    {now, end}, int(f.alarmColumns.size()), sum);
    return rows;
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
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const qint64 before = recordCount(db, f);
    km::bench::Pairs pairs;
    qsizetype raw = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        raw = rawRefresh(db, f, sum);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        controller->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(false, true, true);
        store->performBlockAndWait([](KMCalCalendarStore *) {});
        const double oursTime = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw == 0 || recordCount(db, f) != before) {
            state.SkipWithError(QStringLiteral("rows %1, records %2 then %3").arg(raw).arg(before).arg(recordCount(db, f))
                                    .toStdString().c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        state.SetIterationTime(oursTime);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(raw);
    state.counters["records"] = double(before);
    pairs.report(state, "alarm_record_refresh", kGoal);
}
BENCHMARK(BM_AlarmRecordRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
