// One week out of a 100,000-item store (timed and all-day events over two years, occurrence and
// exception rows, tasks, notes): the week request through the store, every stored attribute of the
// events read, against raw sqlite3 selecting and reading the same columns of the same rows with the
// bounded query a careful SQLite user writes (the start between the week's start less the longest
// event and its end, on the same indexes), in the same run; once more after ANALYZE. Each iteration times both sides back to back, teardown included (the store side
// drops its objects, the raw side finalizes its statement); the figure is the median ratio.
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "model/KMDataModel.h"
#include "platform/base/Date.h"
#include "platform/objectstore/SqliteConnection.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace
{

using km::bench::readRow;

using Clock = std::chrono::steady_clock;
using km::Date;
using km::ostore::ManagedObject;

// Highest ratio of store time to raw sqlite3 time the run aims for; it is reported beside the
// measured median and does not stop the run.
constexpr double kGoal = 3.0;
constexpr int kDays = 730;
constexpr int kTimedPerDay = 70, kAllDayEvery = 3; // about 51,000 timed and 250 all-day events
// Must not be shorter than any event the fixture makes. rawWeek() reaches back this far before the
// week, so a longer event could overlap the week and still be left out.
constexpr double kLongest = 86399; // the all-day events
constexpr int kOccurrences = 10000, kExceptions = 4000, kTasks = 20000, kNotes = 14000;
const Date kFirstDay(757382400); // 2025-01-01 00:00 UTC
// Day 400 of 730, so the week has events on both sides of it and the date bounds have rows to
// exclude.
const Date kWeekStart = kFirstDay.addingTimeInterval(400 * 86400.0);
// The last second of the seventh day, because the queries compare with <= and an event starting at
// the next midnight must stay out.
const Date kWeekEnd = kWeekStart.addingTimeInterval(7 * 86400.0 - 1);

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

using km::bench::median;

// What both sides share: the same column list drives the raw SELECT and the attribute reads, so
// each reads the same fields.
struct Store {
    QStringList columns; // stored attributes of KMCalEvent, entity order
    int eventEntityNumber = 0;
    QString path;
};

Store &fixture()
{
    // Built on the first call and kept, so both benchmark runs measure the same rows, and the
    // store is not opened before main() has started.
    static Store s = [] {
        Store f;
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        const km::ostore::EntityDesc *event = context->coordinator()->model()->entity(u"KMCalEvent");
        // Transient attributes are not stored, so the raw SELECT could not name them.
        for (const auto *a : event->attributes())
            if (!a->transient)
                f.columns << a->name;
        // Sets values by attribute name and asks the entity first where an attribute may be
        // absent; for an entity without startDateInternal, start and length are ignored.
        auto insert = [&](const char *entity, int i, Date start, double length, bool allDay) {
            auto o = context->insert(context->coordinator()->model()->entity(QString::fromLatin1(entity)));
            o->setValue(u"title", QStringLiteral("%1 %2").arg(QString::fromLatin1(entity)).arg(i));
            o->setValue(u"uid", QStringLiteral("uid-%1-%2").arg(QString::fromLatin1(entity)).arg(i));
            if (o->entity()->attribute(u"isAllDay"))
                o->setValue(u"isAllDay", allDay);
            if (o->entity()->attribute(u"startDateInternal")) {
                o->setValue(u"startDateInternal", QVariant::fromValue(start));
                o->setValue(u"endDateInternal", QVariant::fromValue(start.addingTimeInterval(length)));
            }
            return o;
        };
        int n = 0;
        ManagedObject *firstEvent = nullptr;
        for (int d = 0; d < kDays; ++d) {
            const Date day = kFirstDay.addingTimeInterval(d * 86400.0);
            for (int k = 0; k < kTimedPerDay; ++k) {
                // Starts run every ten minutes from 06:00. The last, k = 69, starts at 17:30 and
                // ends at 18:00, so no timed event crosses midnight.
                auto o = insert("KMCalEvent", n++, day.addingTimeInterval(6 * 3600 + k * 600), 1800, false);
                if (!firstEvent)
                    firstEvent = o.get();
            }
            if (d % kAllDayEvery == 0)
                insert("KMCalEvent", n++, day, 86399, true);
        }
        // The steps spread each kind over the same two years: 10,000 occurrences at 6,300 s cover
        // about 729 days, 4,000 exceptions at 15,700 s about 727.
        for (int i = 0; i < kOccurrences; ++i)
            insert("KMCalEventOccurrence", i, kFirstDay.addingTimeInterval(i * 6300.0), 3600, false);
        for (int i = 0; i < kExceptions; ++i)
            insert("KMCalEventException", i, kFirstDay.addingTimeInterval(i * 15700.0), 3600, false);
        for (int i = 0; i < kTasks; ++i)
            insert("KMCalTask", i, kFirstDay.addingTimeInterval(i * 3150.0), 0, i % 5 == 0);
        for (int i = 0; i < kNotes; ++i)
            insert("KMCalNote", i, kFirstDay, 0, false);
        if (!context->save())
            abort();
        // Read after the save, when the row is in the file for the lookup below, and before
        // reset() drops the objects.
        const qint64 firstPk = firstEvent->objectID().primaryKey();
        context->reset();
        f.path = context->coordinator()->storePath();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *s = nullptr;
        // The number is read from the file, since rawWeek() needs it to keep rows of other
        // entities out of its count.
        sqlite3_prepare_v2(db, "SELECT _ent FROM KMCalEvent WHERE _pk = ?", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, firstPk);
        if (sqlite3_step(s) == SQLITE_ROW)
            f.eventEntityNumber = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return f;
    }();
    return s;
}

// Runs one bounded SELECT and reads every column of each row. Preparing and finalizing stay
// inside, so the caller's timing includes them.
qsizetype rawWeek(sqlite3 *db, const Store &f, double &sum)
{
    const Date startG = KMCalCalendarStoreFetchRequests::gmt(kWeekStart),
               endG = KMCalCalendarStoreFetchRequests::gmt(kWeekEnd);
    QStringList quoted;
    for (const QString &c : f.columns)
        quoted << QStringLiteral("\"%1\"").arg(c);
    // An event belongs to the week if it ends at or after the start and begins at or before the
    // end. Timed and all-day events are compared with different bounds, hence the two branches.
    // The closing range on startDateInternal drops no matching row but gives an index search two
    // ends. The unary plus on _ent keeps SQLite from choosing an index for that term.
    const QByteArray sql =
        QStringLiteral(
            "SELECT %1 FROM KMCalEvent WHERE +_ent = ? AND ((endDateInternal >= ? AND startDateInternal <= ? "
            "AND isAllDay = 0) OR (endDateInternal >= ? AND startDateInternal <= ? AND isAllDay = 1)) "
            "AND startDateInternal >= ? AND startDateInternal <= ?")
            .arg(quoted.join(QStringLiteral(", ")))
            .toUtf8();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    sqlite3_bind_int(s, 1, f.eventEntityNumber);
    sqlite3_bind_double(s, 2, kWeekStart.seconds());
    sqlite3_bind_double(s, 3, kWeekEnd.seconds());
    sqlite3_bind_double(s, 4, startG.seconds());
    sqlite3_bind_double(s, 5, endG.seconds());
    // One range has to cover both branches, so it takes the earlier start and the later end. If
    // gmt() leaves the dates unchanged, the lower bound is 791942400 - 86399 = 791856001. The
    // all-day event of day 399 starts at 791856000 and ends at 791942399, one second before the
    // week, so it is rightly outside.
    sqlite3_bind_double(s, 6, std::min(kWeekStart, startG).seconds() - kLongest);
    sqlite3_bind_double(s, 7, std::max(kWeekEnd, endG).seconds());
    qsizetype rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        sum += readRow(s, int(f.columns.size()));
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

// Fetches the week as store objects and reads the same columns by name, so the cost of getting at
// the values is timed as well as the fetch.
qsizetype storeWeek(const Store &f, double &sum)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const KMFetchRequest request =
        KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(kWeekStart, kWeekEnd);
    // The inner block releases the object list before reset() runs. The reset keeps the next
    // iteration from starting with this one's objects, and its cost counts as the store's.
    qsizetype rows = 0;
    {
        const km::ostore::ObjectList events =
            KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
        for (const auto &event : events)
            for (const QString &c : f.columns) {
                const QVariant v = event->value(c);
                sum += v.isValid() ? 1 : 0;
            }
        rows = events.size();
    }
    store->managedObjectContext()->reset();
    return rows;
}

double g_ratio = 0;

void BM_WeekWindow(benchmark::State &state)
{
    const Store &f = fixture();
    const bool analyzed = state.range(0) != 0;
    // ANALYZE leaves its statistics in the database file, so the run without them has to come
    // first. The raw connection is opened afterwards and sees the same statistics.
    if (analyzed)
        KMCalCalendarStore::defaultCalendarStore()->managedObjectContext()->coordinator()->connection()->exec(
            QStringLiteral("ANALYZE"));
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> ratios;
    double rawTotal = 0;
    qsizetype rawRows = 0, storeRows = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        rawRows = rawWeek(db, f, sum);
        const double raw = seconds(t0, Clock::now());
        t0 = Clock::now();
        storeRows = storeWeek(f, sum);
        const double ours = seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        // Checked before anything is recorded: a ratio means nothing if the sides found different
        // rows, or none. The timed events alone give 7 * 70 = 490. SkipWithError() does not leave
        // the loop, so the break is needed.
        if (rawRows != storeRows || rawRows == 0) {
            state.SkipWithError("the store and raw sqlite3 found different rows");
            break;
        }
        rawTotal += raw;
        // Each ratio pairs two timings taken back to back, so a slow spell of the machine tends to
        // hit both, and the median damps single outliers.
        ratios.push_back(ours / raw);
        state.SetIterationTime(ours);
    }
    sqlite3_close(db);
    g_ratio = median(ratios);
    state.counters["rows"] = double(storeRows);
    state.counters["raw_ms"] = rawTotal / double(std::max<qint64>(1, state.iterations())) * 1e3;
    state.counters["ratio"] = g_ratio;
    // Separate names keep the second run from overwriting the first run's figure.
    km::bench::figures()[analyzed ? "store_week_window_analyzed" : "store_week_window"] = {g_ratio, kGoal};
}
// The order of the arguments matters: 0 runs before 1, which changes the store with ANALYZE.
// Manual time makes the reported time the store side only.
BENCHMARK(BM_WeekWindow)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
