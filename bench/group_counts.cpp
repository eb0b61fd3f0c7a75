// The counts of every built-in task group (task mode 1, the group list built anew each time, as a
// sidebar refresh does) over 30,000 tasks in 200 projects, against the same counts written by hand
// as COUNT queries in raw sqlite3, in the same run. Each iteration times both sides back to back;
// the figure is the median ratio.
#include "BenchStoreHome.h"
#include "filters/KMGroupManager.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{

using km::Date;
using km::bench::Clock;
using km::bench::seconds;

// Upper bound for the figure, passed to report: the groups may take up to twice as long as the
// hand-written queries.
constexpr double kGoal = 2.0;
// The modulus picks below depend on these sizes. As 200 is a multiple of 8, each task whose index
// would pick project 0, 8, 16 and so on goes to the inbox instead, so 25 of the projects stay
// empty.
constexpr int kTasks = 30000, kProjects = 200, kContexts = 10, kTags = 20;

// What the raw queries need to know about the store, kept as plain names and keys so that it stays
// usable after the context that made the rows is reset.
struct Fixture {
    QString path, table, tagJoin, tagTaskColumn;
    int taskEnt = 0;
    qint64 inboxPK = 0;
};

// Reads the entity number from the stored row itself; 0 means no such row. The table name is
// spliced in because SQLite can bind values but not identifiers.
int entityOf(sqlite3 *db, const QString &table, qint64 pk)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("SELECT _ent FROM \"%1\" WHERE _pk = ?").arg(table).toUtf8().constData(), -1,
                       &s, nullptr);
    sqlite3_bind_int64(s, 1, pk);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    return n;
}

bool tableExists(sqlite3 *db, const QString &name)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &s, nullptr);
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(s, 1, n.constData(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
}

// Built on the first call and shared by later ones. A failed save aborts, since counts over a
// partial data set would mean nothing.
Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(1, QStringLiteral("KMTaskMode2"));
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *context = store->managedObjectContext();
        KMProject *inbox = KMProject::InboxUsingCalendarStore(store);
        km::ostore::ObjectList projects, contexts, tags;
        for (int i = 0; i < kProjects; ++i) {
            auto p = context->insertAs<KMProject>(QStringLiteral("KMProject"));
            p->setTitle(QStringLiteral("project %1").arg(i));
            projects << p;
        }
        for (int i = 0; i < kContexts; ++i) {
            auto c = context->insert(QStringLiteral("KMContext"));
            c->setValue(u"title", QStringLiteral("context %1").arg(i));
            contexts << c;
        }
        for (int i = 0; i < kTags; ++i) {
            auto t = context->insert(QStringLiteral("KMTag"));
            t->setValue(u"title", QStringLiteral("tag %1").arg(i));
            tags << t;
        }
        if (!context->save())
            abort();
        const double today = km::beginningOfDay(Date::now()).seconds();
        km::ostore::ObjectRef<> first;
        for (int i = 0; i < kTasks; ++i) {
            auto t = context->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            t->setValue(u"title", QStringLiteral("task %1").arg(i));
            t->setValue(u"uid", QStringLiteral("uid-%1").arg(i));
            t->setToOne(u"project", i % 8 == 0 ? static_cast<km::ostore::ManagedObject *>(inbox)
                                                : projects[i % kProjects].get());
            // Multiples of 5 taken modulo 10 give only 0 or 5, so two of the ten contexts share
            // the 6,000 tasks that have one.
            if (i % 5 == 0)
                t->setToOne(u"context", contexts[i % kContexts].get());
            if (i % 13 == 0)
                t->setToMany(u"tags", {tags[i % kTags]});
            t->setValue(u"flaggedInteger", i % 7 == 0 ? 1 : 0);
            t->setValue(u"actionInteger", i % 11 == 0 ? 1 : 0);
            // Every third task has neither date, which feeds the query for undated tasks. Of those
            // 10,000, the 1,000 whose index is also a multiple of 10 are completed, leaving 9,000
            // open.
            if (i % 3 != 0) {
                // Due days run from 20 days ago to 19 days ahead, at 09:00 plus up to 96 minutes.
                // Task 25 gets 25 - 20 = 5 days ahead at 09:25 and, as 25 % 6 is 1, a start two
                // days earlier.
                const double due = today + (i % 40 - 20) * 86400.0 + 9 * 3600 + (i % 97) * 60;
                t->setValue(u"endDateInternal", QVariant::fromValue(Date(due)));
                if (i % 6 == 1) {
                    t->setValue(u"startDateInternal", QVariant::fromValue(Date(due - 2 * 86400.0)));
                    t->setValue(u"startDateIncludesTimeInteger", 1);
                }
            }
            // Completion falls at 13:00 yesterday, 01:00 today or 13:00 today, for tasks 0, 10 and
            // 20 in turn, so there are rows on both sides of the midnight bound in rawCounts.
            if (i % 10 == 0)
                t->setValue(u"completedDate", QVariant::fromValue(Date(today + (i % 3 - 1) * 43200.0 + 3600)));
            if (!first)
                first = t;
            // Saves after each 1,000 tasks (index 999, 1999 and so on); the save after the loop
            // catches a remainder if kTasks stops being a multiple of 1,000.
            if (i % 1000 == 999 && !context->save())
                abort();
        }
        if (!context->save())
            abort();
        x.path = context->coordinator()->storePath();
        // The table carries the name of the root entity, not necessarily that of KMCalTask, which
        // is why the raw queries also filter on _ent.
        x.table = context->coordinator()->model()->entity(u"KMCalTask")->root()->name();
        x.inboxPK = inbox->objectID().primaryKey();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(x.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // Must follow the saves: the separate connection finds the row only once it has been
        // committed.
        x.taskEnt = entityOf(db, x.table, first->objectID().primaryKey());
        // The join table may be named from either side of the relation, and the column holding the
        // task key changes with it: a in the first form, b in the second.
        if (tableExists(db, QStringLiteral("_J_KMCalTask_tags"))) {
            x.tagJoin = QStringLiteral("_J_KMCalTask_tags");
            x.tagTaskColumn = QStringLiteral("a");
        } else {
            x.tagJoin = QStringLiteral("_J_KMTag_tasks");
            x.tagTaskColumn = QStringLiteral("b");
        }
        sqlite3_close(db);
        context->reset();
        return x;
    }();
    return f;
}

// Gives -1 when the statement fails to prepare or yields no row. COUNT never returns that, so a
// broken query shows up as differing counts rather than as a fast time. Preparing is part of the
// timed work.
qint64 rawCount(sqlite3 *db, const QString &sql, const QList<double> &binds)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
        return -1;
    for (int i = 0; i < binds.size(); ++i)
        sqlite3_bind_double(s, i + 1, binds[i]);
    const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

// The counts by hand, in the order of the group list.
QList<qint64> rawCounts(sqlite3 *db, const Fixture &f)
{
    const Date now = Date::now();
    const double start = km::beginningOfDay(now).seconds(), end = km::endOfDay(now).seconds();
    const double endTomorrow = km::endOfDay(km::dateByAddingDays(now, 1)).seconds();
    // Bounds for all-day tasks go through this adjustment, while tasks with a time are compared
    // with the plain bounds.
    const auto gmt = [](double t) { return km::adjustedToGMT(Date(t)).seconds(); };
    // The NULL test is needed: for a task with a parent but no type, NOT (NULL AND true) is NULL,
    // and WHERE would drop the row.
    const QString checklist = QStringLiteral("(typeInteger IS NULL OR NOT (typeInteger = 1 AND parentTask IS NOT NULL))");
    // Ends in AND, so every use must append a condition, and one containing OR needs its own outer
    // brackets or it would escape the filters before it.
    const QString base = QStringLiteral("SELECT COUNT(*) FROM \"%1\" t WHERE _ent = %2 AND %3 AND ")
                             .arg(f.table)
                             .arg(f.taskEnt)
                             .arg(checklist);
    const QString open = QStringLiteral(" AND completedDate IS NULL");
    QList<qint64> n;
    // Of the fixture's 3,750 inbox tasks, those at multiples of 40 are completed, which leaves
    // 3,000 open.
    n << rawCount(db, base + QStringLiteral("project = %1").arg(f.inboxPK) + open, {});
    n << rawCount(db, base + QStringLiteral("project IS NOT NULL AND project != %1").arg(f.inboxPK) + open, {});
    n << rawCount(db, base + QStringLiteral("context IS NOT NULL") + open, {});
    // Tags: checklist items are not left out.
    n << rawCount(db,
                  QStringLiteral("SELECT COUNT(*) FROM \"%1\" t WHERE _ent = %2 AND EXISTS (SELECT 1 FROM \"%3\" j "
                                 "WHERE j.%4 = t._pk) AND completedDate IS NULL")
                      .arg(f.table)
                      .arg(f.taskEnt)
                      .arg(f.tagJoin, f.tagTaskColumn),
                  {});
    n << rawCount(db, base + QStringLiteral("flaggedInteger = 1") + open, {});
    n << rawCount(db, base + QStringLiteral("actionInteger = 1") + open, {});
    // The constant 1 stands for "no further condition", completing the trailing AND of base.
    n << rawCount(db, base + QStringLiteral("1") + open, {});
    // ?1 and ?2 are the end and start of today, ?3 and ?4 their all-day counterparts. A missing
    // start lets any later due date match: task 26, due in six days without a start, counts, while
    // task 25, starting in three days, does not.
    n << rawCount(db,
                  base + QStringLiteral("(((startDateInternal <= ?1 AND endDateInternal >= ?2 AND isAllDay = 0) OR "
                                        "(startDateInternal <= ?3 AND endDateInternal >= ?4 AND isAllDay = 1)) OR "
                                        "(((endDateInternal <= ?2 AND isAllDay = 0) OR (endDateInternal <= ?4 AND isAllDay = 1)) "
                                        "AND completedDate IS NULL) OR "
                                        "(endDateInternal IS NULL AND startDateInternal <= ?1 AND startDateIncludesTimeInteger = 1) OR "
                                        "(endDateInternal IS NULL AND startDateInternal <= ?3 AND startDateIncludesTimeInteger = 0) OR "
                                        "(startDateInternal IS NULL AND ((endDateInternal >= ?2 AND isAllDay = 0) OR "
                                        "(endDateInternal >= ?4 AND isAllDay = 1))))") + open,
                  {end, start, gmt(end), gmt(start)});
    n << rawCount(db, base + QStringLiteral("((endDateInternal < ?1 AND isAllDay = 0) OR (endDateInternal < ?2 AND isAllDay = 1))") + open,
                  {now.seconds(), gmt(now.seconds())});
    // Starts at the beginning of today, not at the present moment, so a task due earlier today is
    // counted both here and as overdue above.
    n << rawCount(db,
                  base + QStringLiteral("((endDateInternal >= ?1 AND endDateInternal <= ?2 AND isAllDay = 0) OR "
                                        "(endDateInternal >= ?3 AND endDateInternal <= ?4 AND isAllDay = 1))") + open,
                  {start, endTomorrow, gmt(start), gmt(endTomorrow)});
    n << rawCount(db, base + QStringLiteral("endDateInternal IS NULL AND startDateInternal IS NULL") + open, {});
    // Leaves out the open condition, which would contradict this one. Tasks 10 and 20 match, task
    // 0 (yesterday) does not: 2,000 of the 3,000 completed tasks.
    n << rawCount(db, base + QStringLiteral("completedDate >= ?1"), {start});
    n << rawCount(db, base + QStringLiteral("notesInfo IS NOT NULL") + open, {});
    n << rawCount(db, base + QStringLiteral("completedDate IS NOT NULL"), {});
    return n;
}

// Flattens the sections into one list. Position is the only link to rawCounts, so adding, removing
// or moving a group requires the same change there.
QList<qint64> groupCounts()
{
    QList<qint64> n;
    for (const KMGroupSection &section : KMGroupManager::sharedManager()->allTaskViewGroups())
        for (const KMGroupPtr &g : section.items)
            n << g->count();
    return n;
}

void BM_GroupCounts(benchmark::State &state)
{
    // Fetched before the loop, so that building the data is not timed.
    Fixture &f = fixture();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    km::bench::Pairs pairs;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const QList<qint64> raw = rawCounts(db, f);
        const double rawTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        const QList<qint64> ours = groupCounts();
        const double oursTime = seconds(t0, Clock::now());
        // Compares length, order and values on each iteration, outside both timed spans; a pair is
        // recorded only when the two sides agree.
        if (raw != ours) {
            QStringList a, b;
            for (qint64 v : raw)
                a << QString::number(v);
            for (qint64 v : ours)
                b << QString::number(v);
            state.SkipWithError(QStringLiteral("different counts: raw %1, groups %2")
                                    .arg(a.join(','), b.join(','))
                                    .toStdString()
                                    .c_str());
            break;
        }
        pairs.add(oursTime, rawTime);
        // Required by UseManualTime below. The time shown is that of the groups alone; the ratio
        // comes from pairs.
        state.SetIterationTime(oursTime);
    }
    sqlite3_close(db);
    pairs.report(state, "group_counts", kGoal);
}
BENCHMARK(BM_GroupCounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome<QApplication>(argc, argv); }
