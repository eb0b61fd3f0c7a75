// A backup archive of a 100,000-task store (the new-tasks benchmark's rows), without the documents
// files, against sqlite3_backup of the same database file into a plain copy, in the same run. The
// archive holds a consistent snapshot (itself an online backup) deflated at level 1 and the settings
// export, and is read back before it counts. Each iteration times the floor and then ours, back to
// back; the archive is removed afterwards (not timed). Figure: the median ratio of ours to the floor.
#include "BenchStoreHome.h"

#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <sqlite3.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoal = 5.0;
constexpr int kTasks = 100000;
const km::Date kFirstDue(800000000);

// The rows of the new-tasks benchmark: tasks without a project, one a minute, saved in one save.
void fill(KMCalCalendarStore *store)
{
    for (int i = 0; i < kTasks; ++i) {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
        task->setTitle(QStringLiteral("Task %1").arg(i));
        task->setDueDateIncludesTime(true);
        task->setEndTime(kFirstDue.addingTimeInterval(i * 60.0).seconds());
    }
    if (!store->saveChanges().isNull())
        abort();
    store->managedObjectContext()->reset();
}

// The floor: what the sqlite3 shell's .backup does.
double sqliteBackup(const QString &from, const QString &to)
{
    QFile::remove(to);
    const auto t0 = Clock::now();
    sqlite3 *src = nullptr, *dst = nullptr;
    sqlite3_open_v2(QFile::encodeName(from).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(QFile::encodeName(to).constData(), &dst);
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        abort();
    sqlite3_backup_step(b, -1);
    if (sqlite3_backup_finish(b) != SQLITE_OK)
        abort();
    sqlite3_close(dst);
    sqlite3_close(src);
    return seconds(t0, Clock::now());
}

double archive(QString *path)
{
    km::Error error;
    const auto t0 = Clock::now();
    *path = KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(false, false, false, &error);
    const double taken = seconds(t0, Clock::now());
    if (path->isNull()) {
        std::fprintf(stderr, "archive failed: %s\n", qPrintable(error.toString()));
        abort();
    }
    return taken;
}

void BM_BackupArchive(benchmark::State &state)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QString live = store->managedObjectContext()->coordinator()->storePath();
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy.sqlite"));
    km::bench::Pairs pairs;
    qint64 archiveBytes = 0, copyBytes = 0;
    for (auto _ : state) {
        const double floor = sqliteBackup(live, copy);
        QString path;
        const double ours = archive(&path);
        pairs.add(ours, floor);
        state.SetIterationTime(ours);
        archiveBytes = QFileInfo(path).size();
        copyBytes = QFileInfo(copy).size();
        QFile::remove(path);
    }
    state.counters["tasks"] = kTasks;
    state.counters["archive_MB"] = double(archiveBytes) / 1e6;
    state.counters["database_MB"] = double(copyBytes) / 1e6;
    pairs.report(state, "backup_archive", kGoal);
}
BENCHMARK(BM_BackupArchive)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const int status = km::bench::runInTemporaryHome(argc, argv, [] { fill(KMCalCalendarStore::defaultCalendarStore()); });
    return status;
}
