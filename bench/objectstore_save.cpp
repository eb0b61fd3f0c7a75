// Object store against raw sqlite3 prepared statements doing the same work in the same run:
// insert and save 100,000 objects (with their teardown); fault in 10,000 distinct objects by ID. Each
// iteration times the raw work and then ours, back to back; the "ratio" counter is the median over
// the iterations of object store time / raw time (a shared machine changes speed now and then, which
// a pair timed across such a change would turn into an outlier).
#include "BenchFigures.h"

#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"

#include "platform/base/Date.h"

#include <QFile>
#include <QHash>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <vector>
#include <sqlite3.h>

using namespace km::ostore;

namespace {

const char *kModel = R"({"version":"Bench 1","entities":[
  {"name":"Event","attributes":[
    {"name":"title","type":"string"},{"name":"uid","type":"string"},
    {"name":"startDateInternal","type":"date"},{"name":"isAllDay","type":"bool"},
    {"name":"sequence","type":"int64"}]}]})";

std::shared_ptr<const Model> model()
{
    static auto m = Model::fromJson(kModel);
    return m;
}

using km::bench::Clock;
using km::bench::seconds;

// serialized: SQLite's default connection, which takes its mutex on every call; the store opens its
// connections without one (each is used by one thread at a time) and with a cache of their own.
sqlite3 *openRaw(const QString &path, bool serialized = true)
{
    sqlite3 *db = nullptr;
    if (serialized)
        sqlite3_open(QFile::encodeName(path).constData(), &db);
    else
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    return db;
}

// The floor: the store's table (it has no index for this model), the same rows in one
// transaction. As the store's connection does, it keeps the whole transaction in its page cache,
// binds its text as UTF-8 (the database's encoding), encoded into a buffer per parameter that the
// rows reuse (as the store's statements keep theirs), and opens its connection without SQLite's
// per-call mutex. Kept as extra figures: utf16, the first floor, which binds UTF-16 (converted by
// SQLite) with the default cache; serialized, the next one, on SQLite's default connection;
// allocating, the one before this, which allocates each row's UTF-8 anew.
enum class RawFloor { Honest, Serialized, Utf16, Allocating };
double rawInsert(const QString &path, int n, RawFloor floor = RawFloor::Honest)
{
    const bool utf16 = floor == RawFloor::Utf16;
    const bool reuse = floor == RawFloor::Honest;
    sqlite3 *db = openRaw(path, floor == RawFloor::Serialized || utf16);
    if (!utf16)
        sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE Event (_pk INTEGER PRIMARY KEY, _ent INTEGER NOT NULL, _opt INTEGER NOT NULL, title TEXT, uid TEXT, "
                     "startDateInternal REAL, isAllDay INTEGER, sequence INTEGER)",
                 nullptr, nullptr, nullptr);
    const auto t0 = Clock::now();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Event (_pk, _ent, _opt, title, uid, startDateInternal, isAllDay, sequence) VALUES (?,?,?,?,?,?,?,?)", -1,
                       &s, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    std::vector<char> titleBuffer, uidBuffer;
    // The UTF-8 of text in buffer (grown when too small), bound without a copy.
    const auto bindReused = [&utf8](sqlite3_stmt *st, int i, std::vector<char> &buffer, const QString &text) {
        const size_t need = size_t(utf8.requiredSpace(text.size()));
        if (buffer.size() < need)
            buffer.resize(need);
        const char *end = utf8.appendToBuffer(buffer.data(), text);
        sqlite3_bind_text(st, i, buffer.data(), int(end - buffer.data()), SQLITE_STATIC);
    };
    for (int i = 0; i < n; ++i) {
        const QString title = QStringLiteral("Event %1").arg(i);
        const QString uid = QString::number(i);
        sqlite3_bind_int64(s, 1, i + 1);
        sqlite3_bind_int(s, 2, 1);
        sqlite3_bind_int(s, 3, 1);
        QByteArray title8, uid8;
        if (utf16) {
            sqlite3_bind_text16(s, 4, title.utf16(), int(title.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text16(s, 5, uid.utf16(), int(uid.size() * 2), SQLITE_TRANSIENT);
        } else if (reuse) {
            bindReused(s, 4, titleBuffer, title);
            bindReused(s, 5, uidBuffer, uid);
        } else {
            title8 = title.toUtf8();
            uid8 = uid.toUtf8();
            sqlite3_bind_text(s, 4, title8.constData(), int(title8.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 5, uid8.constData(), int(uid8.size()), SQLITE_STATIC);
        }
        sqlite3_bind_double(s, 6, 700000000.0 + i * 60.0);
        sqlite3_bind_int(s, 7, i % 7 == 0);
        sqlite3_bind_int64(s, 8, i);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return seconds(t0, Clock::now());
}

double ostoreInsert(const QString &path, int n)
{
    auto coord = std::make_shared<Coordinator>(model());
    coord->addSqliteStore(path);
    // Timed: inserting, saving, and freeing the objects and the store (the raw side closes its
    // database too).
    const auto t0 = Clock::now();
    {
        Context ctx(coord);
        const EntityDesc *e = model()->entity(u"Event");
        for (int i = 0; i < n; ++i) {
            auto o = ctx.insert(e);
            o->setValue(u"title", QStringLiteral("Event %1").arg(i));
            o->setValue(u"uid", QString::number(i));
            o->setValue(u"startDateInternal", QVariant::fromValue(km::Date(700000000.0 + i * 60.0)));
            o->setValue(u"isAllDay", i % 7 == 0);
            o->setValue(u"sequence", qlonglong(i));
        }
        if (!ctx.save())
            abort();
    }
    coord.reset();
    return seconds(t0, Clock::now());
}

void BM_InsertSave100k(benchmark::State &state)
{
    const int n = 100000;
    km::bench::Pairs pairs, serializedPairs, utf16Pairs, allocatingPairs;
    for (auto _ : state) {
        QTemporaryDir dir;
        const double ra = rawInsert(dir.filePath(QStringLiteral("rawa.sqlite")), n, RawFloor::Allocating);
        const double r16 = rawInsert(dir.filePath(QStringLiteral("raw16.sqlite")), n, RawFloor::Utf16);
        const double rs = rawInsert(dir.filePath(QStringLiteral("raws.sqlite")), n, RawFloor::Serialized);
        const double r = rawInsert(dir.filePath(QStringLiteral("raw.sqlite")), n);
        const double o = ostoreInsert(dir.filePath(QStringLiteral("ostore.sqlite")), n);
        pairs.add(o, r);
        serializedPairs.add(o, rs);
        utf16Pairs.add(o, r16);
        allocatingPairs.add(o, ra);
        state.SetIterationTime(o);
    }
    allocatingPairs.report(state, "objectstore_save_100k_allocating_floor", km::bench::kNoGoal);
    utf16Pairs.report(state, "objectstore_save_100k_utf16_floor", km::bench::kNoGoal);
    serializedPairs.report(state, "objectstore_save_100k_serialized_floor", km::bench::kNoGoal);
    pairs.report(state, "objectstore_save_100k", 1.5);
}
BENCHMARK(BM_InsertSave100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_FaultById10k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ostore.sqlite"));
    ostoreInsert(path, 100000);
    auto coord = std::make_shared<Coordinator>(model());
    coord->addSqliteStore(path);
    // 10,000 distinct keys in random order.
    std::vector<qint64> pks(100000);
    for (size_t i = 0; i < pks.size(); ++i)
        pks[i] = qint64(i) + 1;
    std::shuffle(pks.begin(), pks.end(), std::mt19937(42));
    pks.resize(10000);
    const EntityDesc *e = model()->entity(u"Event");
    // The floor's connection as the store opens its own (no per-call mutex, its 32 MiB cache); the
    // former floor, SQLite's default connection and cache, kept as an extra figure.
    sqlite3 *db = openRaw(path, false);
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    sqlite3 *serializedDb = openRaw(path);
    // Raw: one prepared SELECT by key, values read into Qt types as a caller would, and kept: the
    // rows read stay in memory until the end (as the context keeps the objects it faulted in), then
    // are freed inside the time (as the context's teardown frees its objects). Each key is looked up
    // among the rows read before it is read (a key asked for again gives the row already read, as
    // existingObject gives the object already registered: that the keys are distinct is the
    // workload's, not something the caller can count on). The text is read as UTF-8, the database's
    // encoding, and converted once by Qt (as the store reads it). Kept as extra figures: unkeyed,
    // the former floor, which reads every key without looking it up; discarding, the one before,
    // which also drops each row's values as soon as they are summed; utf16, the one before that,
    // which also has SQLite translate the text into a buffer of its own that QString then copies.
    struct Row {
        qint64 ent = 0, opt = 0;
        QString title, uid;
        double start = 0;
        bool isAllDay = false;
        qint64 sequence = 0;
    };
    enum class Keep { KeyedRows, Rows, Discard };
    const auto rawFetch = [&pks](sqlite3 *on, Keep keep, bool utf16 = false) {
        const auto t0 = Clock::now();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(on, "SELECT _ent, _opt, title, uid, startDateInternal, isAllDay, sequence FROM Event WHERE _pk=?", -1, &s, nullptr);
        double sum = 0;
        {
            std::vector<Row> rows;
            if (keep != Keep::Discard)
                rows.reserve(pks.size());
            // One probe a key: the slot holds the row's place + 1, 0 for a key not read (or not found).
            QHash<qint64, size_t> read;
            for (qint64 pk : pks) {
                size_t *at = nullptr;
                if (keep == Keep::KeyedRows) {
                    at = &read[pk];
                    if (*at) {
                        sum += rows[*at - 1].start + rows[*at - 1].title.size();
                        continue;
                    }
                }
                sqlite3_bind_int64(s, 1, pk);
                if (sqlite3_step(s) == SQLITE_ROW) {
                    const auto text = [s, utf16](int i) {
                        if (utf16)
                            return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(s, i)), sqlite3_column_bytes16(s, i) / 2);
                        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                        return QString::fromUtf8(p, sqlite3_column_bytes(s, i));
                    };
                    Row row{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), text(2), text(3),
                            sqlite3_column_double(s, 4), sqlite3_column_int(s, 5) != 0, sqlite3_column_int64(s, 6)};
                    sum += row.start + row.title.size();
                    if (keep != Keep::Discard)
                        rows.push_back(std::move(row));
                    if (at)
                        *at = rows.size();
                }
                sqlite3_reset(s);
            }
            benchmark::DoNotOptimize(rows.data());
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
        return seconds(t0, Clock::now());
    };
    km::bench::Pairs pairs, serializedPairs, utf16Pairs, discardingPairs, unkeyedPairs;
    for (auto _ : state) {
        const double rs = rawFetch(serializedDb, Keep::Discard, true);
        const double r16 = rawFetch(db, Keep::Discard, true);
        const double rd = rawFetch(db, Keep::Discard);
        const double ru = rawFetch(db, Keep::Rows);
        const double r = rawFetch(db, Keep::KeyedRows);

        const auto t0 = Clock::now();
        double sum2 = 0;
        {
            Context ctx(coord);
            for (qint64 pk : pks) {
                auto o = ctx.existingObject(coord->objectID(e, pk));
                sum2 += o->value(u"startDateInternal").value<km::Date>().seconds() + o->value(u"title").toString().size();
            }
        }
        benchmark::DoNotOptimize(sum2);
        const double o = seconds(t0, Clock::now());
        pairs.add(o, r);
        serializedPairs.add(o, rs);
        utf16Pairs.add(o, r16);
        discardingPairs.add(o, rd);
        unkeyedPairs.add(o, ru);
        state.SetIterationTime(o);
    }
    sqlite3_close(db);
    sqlite3_close(serializedDb);
    utf16Pairs.report(state, "objectstore_fault_10k_utf16_floor", km::bench::kNoGoal);
    discardingPairs.report(state, "objectstore_fault_10k_discarding_floor", km::bench::kNoGoal);
    unkeyedPairs.report(state, "objectstore_fault_10k_unkeyed_floor", km::bench::kNoGoal);
    serializedPairs.report(state, "objectstore_fault_10k_serialized_floor", km::bench::kNoGoal);
    pairs.report(state, "objectstore_fault_10k", 1.2);
}
BENCHMARK(BM_FaultById10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return km::bench::runAndPrintFigures(argc, argv); }
