// A notes list of 10,000 notes in 100 tags, grouped by tag: a NotesLoaderOperation run (fetch,
// stable sort, grouping, one row per note, and freeing the list) against a raw sqlite3 read of the
// notes' stored columns and of the note-tag links, in the same run. The figure is the median ratio
// of paired runs; each pair starts once the store's queue has torn down the previous loader's
// per-thread store (it frees the notes after the list is made, on another thread).
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"
#include "model/KMCalNote.h"
#include "notes/NotesLoaderOperation.h"
#include "platform/base/Date.h"
#include "platform/base/OperationQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoal = 5.0;
constexpr int kNotes = 10000, kTags = 100;

struct Fixture {
    QStringList columns;
    QString table, joinTable, path;
    int noteEnt = 0;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        const auto model = context->coordinator()->model();
        const auto *entity = model->entity(u"KMCalNote");
        for (const auto *a : entity->attributes())
            if (!a->transient)
                x.columns << a->name;
        x.table = entity->root()->name();
        // The join table of the tags, named as the schema names it.
        const auto *r = entity->relationship(u"tags");
        const auto *primary = r;
        if (r->inverse && r->inverse->entity->name() + QLatin1Char('.') + r->inverse->name
                              < r->entity->name() + QLatin1Char('.') + r->name)
            primary = r->inverse;
        x.joinTable = QStringLiteral("_J_%1_%2").arg(primary->entity->name(), primary->name);
        km::ostore::ObjectList tags;
        for (int t = 0; t < kTags; ++t) {
            auto tag = context->insert(QStringLiteral("KMTag"));
            tag->setValue(u"title", QStringLiteral("tag %1").arg(t, 3, 10, QLatin1Char('0')));
            tags << tag;
        }
        km::ostore::ObjectRef<> first;
        const double now = km::Date::now().seconds();
        for (int i = 0; i < kNotes; ++i) {
            auto n = context->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
            n->setTitle(QStringLiteral("note %1").arg(i));
            n->setValue(u"lastModifiedDate", QVariant::fromValue(km::Date(now - (i % 400) * 3600.0)));
            km::ostore::ObjectList mine{tags[i % kTags]};
            if (i % 3 == 0)
                mine << tags[(i * 7 + 1) % kTags];
            n->setToMany(u"tags", mine);
            if (!first)
                first = n;
            if (i % 1000 == 999 && !context->save())
                abort();
        }
        if (!context->save())
            abort();
        x.path = context->coordinator()->storePath();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        x.noteEnt = km::bench::entityNumber(db, x.table, first->objectID().primaryKey());
        sqlite3_close(db);
        context->reset();
        return x;
    }();
    return f;
}

qsizetype rawRead(sqlite3 *db, const Fixture &f, double &sum)
{
    const qsizetype notes = km::bench::rawRows(
        db, QStringLiteral("SELECT %1 FROM \"%2\" WHERE _ent = %3").arg(km::bench::columnList(f.columns), f.table).arg(f.noteEnt),
        {}, int(f.columns.size()), sum);
    km::bench::rawRows(db, QStringLiteral("SELECT * FROM \"%1\"").arg(f.joinTable), {}, 4, sum);
    return notes;
}

qsizetype load(km::OperationQueue &queue, std::shared_ptr<NotesLoaderOperation> &op)
{
    op = std::make_shared<NotesLoaderOperation>(KMFetchRequest(QStringLiteral("KMCalNote")));
    op->groupingMode = NotesListGroupingModeTag;
    op->sortAscending = true;
    queue.addOperation(op);
    op->waitUntilFinished();
    qsizetype rows = 0;
    if (const auto list = op->updatedList())
        if (const auto *headers = std::get_if<QList<NoteRowHeader>>(&*list))
            for (const NoteRowHeader &h : *headers)
                rows += h.noteRows ? h.noteRows->size() : 0;
    return rows;
}

void BM_NotesLoaderByTag(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    km::OperationQueue queue(QStringLiteral("notes loader bench"), 1);
    km::bench::Pairs pairs;
    qsizetype raw = 0, rows = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = Clock::now();
        raw = rawRead(db, f, sum);
        const double rawTime = seconds(t0, Clock::now());
        std::shared_ptr<NotesLoaderOperation> op;
        t0 = Clock::now();
        rows = load(queue, op);
        double oursTime = seconds(t0, Clock::now());
        // The store's queue tears down the loader's per-thread store after the list is made: done
        // before the list is freed (its freeing counts) and before the next pair starts.
        KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([](KMCalCalendarStore *) {});
        t0 = Clock::now();
        op.reset();
        oursTime += seconds(t0, Clock::now());
        benchmark::DoNotOptimize(sum);
        if (raw != kNotes || rows < kNotes) {
            state.SkipWithError(QStringLiteral("raw %1 notes, %2 rows").arg(raw).arg(rows).toStdString().c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        state.SetIterationTime(oursTime);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
    pairs.report(state, "notes_loader", kGoal);
}
BENCHMARK(BM_NotesLoaderByTag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
