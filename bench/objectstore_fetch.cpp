// A date-window fetch returning 1,000 of 100,000 events (timed and all-day branches, sorted), through
// a fetch request with its bounds on stored rows and through the same query written by hand in raw
// sqlite3 (the start between the window's start less the longest event and its end, so that the
// index bounds it on both sides), on the same file in the same run; once more after ANALYZE. The
// "ratio" counter is the median over the iterations of fetch request time / raw time.
#include "BenchFigures.h"

#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Model.h"

#include "platform/base/Date.h"

#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace km::ostore;

namespace {

const char *kModel = R"({"version":"Bench 1","entities":[
  {"name":"Event","attributes":[
    {"name":"title","type":"string"},
    {"name":"startDateInternal","type":"date"},{"name":"endDateInternal","type":"date"},
    {"name":"isAllDay","type":"bool"}],
   "indexes":[["startDateInternal","endDateInternal"]],
   "keptSpans":[{"start":"startDateInternal","end":"endDateInternal"}]}]})";

using km::bench::Clock;
using km::bench::seconds;

void BM_DateWindowFetch(benchmark::State &state)
{
    auto model = Model::fromJson(kModel);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.sqlite"));
    auto coord = std::make_shared<Coordinator>(model);
    coord->addSqliteStore(path);
    {
        // One event an hour; every 10th is all-day. The window below holds 1,000 of them.
        Context ctx(coord);
        for (int i = 0; i < 100000; ++i) {
            auto o = ctx.insert(model->entity(u"Event"));
            o->setValue(u"title", QStringLiteral("Event %1").arg(i));
            o->setValue(u"startDateInternal", QVariant::fromValue(km::Date(i * 3600.0)));
            o->setValue(u"endDateInternal", QVariant::fromValue(km::Date(i * 3600.0 + 1800.0)));
            o->setValue(u"isAllDay", i % 10 == 0);
        }
        ctx.save();
    }
    const double from = 50000 * 3600.0 - 1.0, to = 51000 * 3600.0 - 1.0;
    const QVariant f = QVariant::fromValue(km::Date(from)), t = QVariant::fromValue(km::Date(to));
    FetchRequest req(QStringLiteral("Event"));
    req.predicate = km::pred::Predicate::parse(
        u"(isAllDay == NO AND startDateInternal < %@ AND endDateInternal > %@) OR "
        u"(isAllDay == YES AND startDateInternal < %@ AND endDateInternal > %@)",
        {t, f, t, f});
    req.storedRowBounds = FetchRequest::StoredRowBounds{req.predicate, QStringLiteral("startDateInternal"), f, t, {}};
    req.sortDescriptors = {{QStringLiteral("startDateInternal"), true}};
    req.returnsObjectsAsFaults = false;

    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const bool analyzed = state.range(0) != 0;
    if (analyzed)
        sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    km::bench::Pairs pairs;
    size_t n1 = 0, n2 = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT _pk, _ent, _opt, title, startDateInternal, endDateInternal, isAllDay FROM Event WHERE "
                           "startDateInternal < ?1 AND endDateInternal > ?2 AND (isAllDay = 0 OR isAllDay = 1) "
                           "AND startDateInternal >= ?3 ORDER BY startDateInternal",
                           -1, &s, nullptr);
        sqlite3_bind_double(s, 1, to);
        sqlite3_bind_double(s, 2, from);
        sqlite3_bind_double(s, 3, from - 1800.0);
        QList<QVariantList> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            rows.append({qlonglong(sqlite3_column_int64(s, 0)),
                         QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(s, 3)), sqlite3_column_bytes16(s, 3) / 2),
                         QVariant::fromValue(km::Date(sqlite3_column_double(s, 4))),
                         QVariant::fromValue(km::Date(sqlite3_column_double(s, 5))), sqlite3_column_int(s, 6) != 0});
        }
        sqlite3_finalize(s);
        n1 = rows.size();
        const double r = seconds(t0, Clock::now());

        t0 = Clock::now();
        {
            Context ctx(coord);
            const ObjectList l = ctx.fetch(req);
            n2 = l.size();
            benchmark::DoNotOptimize(l.isEmpty() ? QVariant() : l.last()->value(u"title"));
        }
        const double o = seconds(t0, Clock::now());
        pairs.add(o, r);
        state.SetIterationTime(o);
    }
    sqlite3_close(db);
    if (n1 != n2 || n1 != 1000)
        state.SkipWithError("result sizes differ");
    state.counters["rows"] = double(n2);
    pairs.report(state, analyzed ? "objectstore_window_fetch_1k_of_100k_analyzed" : "objectstore_window_fetch_1k_of_100k",
                 2.0);
}
BENCHMARK(BM_DateWindowFetch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return km::bench::runAndPrintFigures(argc, argv); }
