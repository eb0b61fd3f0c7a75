// New tasks through the calendar store against raw sqlite3, in the same run: 10,000 and then
// 100,000 tasks without a project (each is filed into the Inbox as it is saved) inserted into the
// default store and saved in one save, against prepared INSERTs of the same rows (every column, read
// back from the store's file) into a database of the same table and indexes, in one transaction.
// Each iteration times the raw side and then ours, back to back; a figure is the median ratio of
// ours to raw. The store's ratio at 100,000 divided by its ratio at 10,000 is the linearity figure:
// a save that grows faster than its rows shows there.
#include "BenchFigures.h"

#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <variant>
#include <vector>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoal = 2.0, kLinearityGoal = 1.2;
const km::Date kFirstDue(800000000);

using Value = std::variant<std::monostate, qint64, double, QByteArray, QString>;

struct Raw {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    QString table;
    QStringList columns;
};

Raw &raw()
{
    static Raw r;
    return r;
}

sqlite3 *openReadOnly(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// The raw database: the store's task table with its indexes, empty, under the store's settings.
void prepareRaw(KMCalCalendarStore *store)
{
    Raw &r = raw();
    const auto coordinator = store->managedObjectContext()->coordinator();
    r.table = coordinator->model()->entity(u"KMCalTask")->root()->name();
    sqlite3 *ours = openReadOnly(coordinator->storePath());
    sqlite3_open(QFile::encodeName(r.dir.filePath(QStringLiteral("raw.sqlite"))).constData(), &r.db);
    sqlite3_exec(r.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(ours, "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL ORDER BY type DESC",
                       -1, &s, nullptr);
    const QByteArray table = r.table.toUtf8();
    sqlite3_bind_text(s, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW)
        sqlite3_exec(r.db, reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(ours, ("PRAGMA table_info(\"" + table + "\")").constData(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        r.columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    sqlite3_close(ours);
}

// The stored rows of the keys, every column, as read back from the store's file.
std::vector<std::vector<Value>> rowsOf(KMCalCalendarStore *store, const std::vector<qint64> &keys)
{
    Raw &r = raw();
    sqlite3 *ours = openReadOnly(store->managedObjectContext()->coordinator()->storePath());
    sqlite3_stmt *s = nullptr;
    const QString sql = QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE _pk = ?")
                            .arg(r.columns.join(QStringLiteral("\", \"")), r.table);
    sqlite3_prepare_v2(ours, sql.toUtf8().constData(), -1, &s, nullptr);
    std::vector<std::vector<Value>> rows;
    rows.reserve(keys.size());
    for (qint64 key : keys) {
        sqlite3_bind_int64(s, 1, key);
        if (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<Value> row;
            for (int c = 0; c < int(r.columns.size()); ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(qint64(sqlite3_column_int64(s, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(s, c));
                    break;
                case SQLITE_TEXT:
                    row.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                                       sqlite3_column_bytes(s, c)));
                    break;
                case SQLITE_BLOB:
                    row.emplace_back(QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)),
                                                sqlite3_column_bytes(s, c)));
                    break;
                default:
                    row.emplace_back(std::monostate());
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(ours);
    return rows;
}

// Raw: the same rows with prepared INSERTs in one transaction.
double rawInsert(const std::vector<std::vector<Value>> &rows)
{
    Raw &r = raw();
    QStringList marks;
    for (qsizetype i = 0; i < r.columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                            .arg(r.table, r.columns.join(QStringLiteral("\", \"")), marks.join(u','));
    const auto t0 = Clock::now();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(r.db, sql.toUtf8().constData(), -1, &s, nullptr);
    sqlite3_exec(r.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto &row : rows) {
        for (int c = 0; c < int(row.size()); ++c) {
            const Value &v = row[size_t(c)];
            if (const auto *i = std::get_if<qint64>(&v))
                sqlite3_bind_int64(s, c + 1, *i);
            else if (const auto *d = std::get_if<double>(&v))
                sqlite3_bind_double(s, c + 1, *d);
            else if (const auto *t = std::get_if<QString>(&v))
                sqlite3_bind_text16(s, c + 1, t->utf16(), int(t->size() * 2), SQLITE_TRANSIENT);
            else if (const auto *b = std::get_if<QByteArray>(&v))
                sqlite3_bind_blob(s, c + 1, b->constData(), int(b->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, c + 1);
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_exec(r.db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    return seconds(t0, Clock::now());
}

// Ours: n new tasks inserted into the default store and saved in one save; the keys they got.
double storeInsert(KMCalCalendarStore *store, int n, std::vector<qint64> *keys)
{
    std::vector<km::ostore::ObjectRef<>> made;
    made.reserve(size_t(n));
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
        task->setTitle(QStringLiteral("Task %1").arg(i));
        task->setDueDateIncludesTime(true);
        task->setEndTime(kFirstDue.addingTimeInterval(i * 60.0).seconds());
        made.emplace_back(task);
    }
    if (!store->saveChanges().isNull())
        abort();
    const double taken = seconds(t0, Clock::now());
    keys->clear();
    for (const auto &o : made)
        keys->push_back(o->objectID().primaryKey());
    return taken;
}

void BM_SaveNewTasks(benchmark::State &state)
{
    const int n = int(state.range(0));
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (raw().columns.isEmpty())
        prepareRaw(store);
    km::bench::Pairs pairs;
    std::vector<qint64> keys;
    for (auto _ : state) {
        const double ours = storeInsert(store, n, &keys);
        const double floor = rawInsert(rowsOf(store, keys));
        pairs.add(ours, floor);
        state.SetIterationTime(ours);
    }
    state.counters["tasks"] = n;
    pairs.report(state, "store_save_new_tasks_" + std::to_string(n), kGoal);
}
BENCHMARK(BM_SaveNewTasks)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveNewTasks)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(home.path() + QStringLiteral("/container")));
    QDir().mkpath(home.path() + QStringLiteral("/container"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto &figures = km::bench::figures();
    const auto small = figures.find("store_save_new_tasks_10000"), large = figures.find("store_save_new_tasks_100000");
    if (small != figures.end() && large != figures.end() && small->second.ratio > 0)
        figures["store_save_new_tasks_linearity"] = {large->second.ratio / small->second.ratio, kLinearityGoal};
    for (const auto &[name, f] : figures)
        std::printf("figure: %s ratio=%.2f goal=%.2f\n", name.c_str(), f.ratio, f.goal);
    KMCalCalendarStore::closePersistentStore();
    if (raw().db)
        sqlite3_close(raw().db);
    return 0;
}
