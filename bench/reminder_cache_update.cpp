// One reminder cache update over 1,000 open to-dos already mirrored as tasks (the steady state: a
// change elsewhere triggers an update that finds nothing to do), against the whole work done by
// hand in the same run: the system calendar layer's own fetch of the same open reminders, raw
// sqlite3 reading every stored column of the mirrored tasks, and each reminder compared with its
// row by identifier (nothing to write). Each iteration times both back to back; the figure is the
// median of the per-pair ratios.
#include "BenchSqliteRow.h"
#include "BenchStoreHome.h"

#include "eventkit/EventKitController.h"
#include "eventkit/UpdateEKReminderCache.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kTodos = 1000;

void writeTodos(const QString &folder)
{
    QDir().mkpath(folder);
    QFile name(folder + QStringLiteral("/displayname"));
    if (name.open(QIODevice::WriteOnly))
        name.write("Tasks");
    for (int i = 0; i < kTodos; ++i) {
        QFile f(folder + QStringLiteral("/todo-%1.ics").arg(i, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        f.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:todo-%1\r\n"
                               "DTSTAMP:20270101T000000Z\r\nSUMMARY:To-do %1\r\nDUE;VALUE=DATE:202702%2\r\n"
                               "PRIORITY:%3\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                    .arg(i)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 10)
                    .toUtf8());
    }
}

// Runs one update on the controller's queue; the main thread serves the store's hops meanwhile.
void runUpdate(EventKitController &controller)
{
    auto op = std::make_shared<UpdateEKReminderCache>();
    op->setEventKitReminderStore(controller.eventKitReminderStore());
    controller.mainEventKitQueue().addOperation(op);
    km::MainThreadWait::until([&op] { return op->isFinished(); });
    km::MainQueue::runPendingHops();
}

// The mirrored tasks as raw rows (identifier and title kept, every stored column read), then each
// reminder looked up and compared. Returns the reminders whose row holds the same title.
qsizetype rawCompare(sqlite3 *db, const QString &table, const QStringList &columns,
                     const QList<km::syscal::EKReminderPtr> &reminders, double &sum)
{
    QStringList all = {QStringLiteral("externalIdentifier"), QStringLiteral("title")};
    for (const QString &c : columns)
        if (!all.contains(c))
            all << c;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db,
                       QStringLiteral("SELECT %1 FROM \"%2\" WHERE \"externalIdentifier\" IS NOT NULL")
                           .arg(km::bench::columnList(all), table)
                           .toUtf8()
                           .constData(),
                       -1, &s, nullptr);
    QHash<QString, QString> titles;
    auto text = [s](int c) {
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(s, c)), sqlite3_column_bytes16(s, c) / 2);
    };
    while (sqlite3_step(s) == SQLITE_ROW) {
        sum += km::bench::readRow(s, int(all.size()));
        titles.insert(text(0), text(1));
    }
    sqlite3_finalize(s);
    qsizetype same = 0;
    for (const auto &r : reminders) {
        auto it = titles.constFind(r->calendarItemIdentifier());
        if (it == titles.constEnd())
            it = titles.constFind(r->calendarItemExternalIdentifier());
        same += it != titles.constEnd() && *it == r->title() ? 1 : 0;
    }
    return same;
}

qsizetype cachedTasks()
{
    const KMFetchRequest request = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders();
    return KMCalCalendarStoreFetching::objectsForFetchRequest(KMCalCalendarStore::defaultCalendarStore(), &request).size();
}

void BM_ReminderCacheUpdate(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/cals");
    writeTodos(root + QStringLiteral("/tasks"));
    km::syscal::setFolderConfigurationProvider([root] {
        return QVariantList{QVariantMap{{QStringLiteral("path"), root}, {QStringLiteral("kind"), 0}}};
    });
    km::syscal::setTimeZoneProvider([] { return QTimeZone("Europe/Berlin"); });
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->setBoolForKey(true, EventKitController::kSupportOnKey);
    defaults->setBoolForKey(true, EventKitController::kReminderSupportOnKey);
    KMCalCalendarStore::defaultCalendarStore();

    auto controller = std::make_unique<EventKitController>();
    EventKitController::registerWithStoreAndLink(controller.get(), nullptr);
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
    km::MainThreadWait::until([&] { return controller->ekEventAuthorizationCheckComplete(); }, 20);
    controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
    runUpdate(*controller); // mirrors the to-dos once
    if (cachedTasks() != kTodos)
        state.SkipWithError("the first update did not mirror every to-do");

    km::syscal::EKEventStore *reminders = controller->eventKitReminderStore();
    const auto open = reminders->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, std::nullopt);
    km::ostore::Context *context = KMCalCalendarStore::defaultCalendarStore()->managedObjectContext();
    const km::ostore::EntityDesc *task = context->coordinator()->model()->entity(u"KMCalTask");
    QStringList columns;
    for (const auto *a : task->attributes())
        if (!a->transient)
            columns << a->name;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(context->coordinator()->storePath()).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    km::bench::Pairs pairs;
    qsizetype fetched = 0, same = 0;
    double sum = 0;
    for (auto _ : state) {
        const auto a = km::bench::Clock::now();
        const auto found = reminders->remindersMatchingPredicate(open);
        fetched = found.size();
        same = rawCompare(db, task->root()->name(), columns, found, sum);
        const auto b = km::bench::Clock::now();
        runUpdate(*controller);
        const auto c = km::bench::Clock::now();
        pairs.add(km::bench::seconds(b, c), km::bench::seconds(a, b));
        state.SetIterationTime(km::bench::seconds(b, c));
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
    pairs.report(state, "reminder_cache_update_1k", 3.00);
    state.counters["fetched"] = double(fetched);
    state.counters["compared_same"] = double(same);
    state.counters["tasks"] = double(cachedTasks());

    EventKitController::unregister(controller.get());
    controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
    km::MainQueue::runPendingHops();
    controller.reset();
    km::syscal::setFolderConfigurationProvider(nullptr);
    km::syscal::setTimeZoneProvider(nullptr);
}
BENCHMARK(BM_ReminderCacheUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

// The controller shows its alerts as widgets.
int main(int argc, char **argv) { return km::bench::runInTemporaryHome<QApplication>(argc, argv); }
