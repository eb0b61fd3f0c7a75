// The reminder cache update over a to-do folder: the first run, changes made by todoman between
// runs, tasks newer than the fetched results, cancellation, a closed database, a broken file and a
// failed save.
#include "ReminderFixture.h"

#include "eventkit/UpdateEKReminderCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoggedLines.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace km::eventkit::test {
namespace reminder_cache_test {

// Defaults key under which the update keeps the km::Date of its last fetch of completed reminders.
// The tests read, backdate or remove it, because it decides whether a run makes one fetch or two.
const QString kLastCompletedKey = EventKitController::kReminderLastCompletedFetchKey;

KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

// Builds the exact text of one fetch's summary, so a single match checks six counts at once. "0
// Imported" is fixed, so a run that reported an import would not match. summary(2, 2, 0, 1, 1, 0)
// reads 2 scanned, 2 in cache, 0 updated, 1 inserted, 1 deleted, 0 completed. The \r separators
// and the order of the counts must follow the logged line exactly.
QString summary(int scanned, int cached, int updated, int inserted, int deleted, int completed)
{
    return QStringLiteral("\r %1 EK Reminder Scanned\r %2 Reminder In Cache (prior to update)\r %3 KMCalTaskEK Objects "
                          "Updated\r 0 Imported\r %4 Inserted\r %5 Deleted\r %6 Total Completed")
        .arg(scanned).arg(cached).arg(updated).arg(inserted).arg(deleted).arg(completed);
}

// Drives UpdateEKReminderCache by hand and judges it by two things: the lines it logged and the
// reminder-backed tasks left in the default store. Log assertions depend on the EK topic being on,
// which SetUp arranges.
class ReminderCacheTest : public ReminderFixture {
protected:
    // The topic mask outlives a single test, so the old value is kept in m_topics before only the
    // EK topic is let through.
    void SetUp() override
    {
        ReminderFixture::SetUp();
        m_topics = km::log::topicMask();
        km::log::setTopicMask(km::log::EK);
    }
    // Puts the saved mask back before the base fixture is taken down, so later tests log as they
    // did before.
    void TearDown() override
    {
        km::log::setTopicMask(m_topics);
        ReminderFixture::TearDown();
    }
    // The controller's own updates (at start and on change notices) stay out of the way of the
    // updates these tests run themselves.
    void controllerMade(EventKitController &made) override { made.setSuspendEKCacheUpdates(true); }

    // Runs one update on the system-calendar queue and answers the lines it logged.
    QStringList update(const UpdateEKReminderCache::CachedTaskHook &hook = {})
    {
        // A new operation is made for every call, since an operation runs only once. The local
        // shared pointer keeps it alive until it has finished and the lines have been collected.
        auto op = std::make_shared<UpdateEKReminderCache>();
        op->setEventKitReminderStore(controller->eventKitReminderStore());
        op->setAfterCachedTaskForTesting(hook);
        // Set before the operation is queued, so that a hook can cancel the running update through
        // it. It owns nothing and is meant for use from inside the hook, while this call still
        // holds the operation.
        m_running = op.get();
        // The capture spans queueing, waiting and draining. The main queue is drained inside it,
        // so lines logged by work the operation left there count as part of the same run.
        return km::test::linesLoggedBy(m_dir.path(), QStringLiteral("km.remindercache.test"), [&] {
            controller->mainEventKitQueue().addOperation(op);
            EXPECT_TRUE(pumpUntil([&] { return op->isFinished(); }, 90));
            drainMainQueue();
        });
    }
    // Reminder-backed tasks of the default store by title.
    QHash<QString, KMCalTask *> tasks()
    {
        KMFetchRequest request = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders();
        QHash<QString, KMCalTask *> byTitle;
        // The request for all reminders can also match projects, because they use the same field
        // for their content type; they are filtered out by entity. Titles are the keys, so two
        // tasks with one title would count as one, and each test has to give its tasks different
        // titles. The hash holds plain pointers and does not own the rows.
        for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
            if (auto *t = dynamic_cast<KMCalTask *>(o.get()); t && !t->isKindOfEntity(u"KMProject"))
                byTitle.insert(t->title(), t);
        return byTitle;
    }
    static QString joined(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }
    static bool contains(const QStringList &lines, const QString &text) { return joined(lines).contains(text); }
    int todomanID(const QString &summaryText)
    {
        for (const auto &v : QJsonDocument::fromJson(todoman({QStringLiteral("--porcelain"), QStringLiteral("list"),
                                                              QStringLiteral("--status"), QStringLiteral("ANY")}))
                                 .array())
            if (v.toObject().value(QStringLiteral("summary")).toString() == summaryText)
                return v.toObject().value(QStringLiteral("id")).toInt();
        ADD_FAILURE() << "no to-do " << summaryText.toStdString();
        return -1;
    }
    void todomanOn(const QString &command, const QString &summaryText)
    {
        QStringList args{command};
        if (command == QLatin1String("delete"))
            args << QStringLiteral("--yes");
        todoman(args << QString::number(todomanID(summaryText)));
        controller->eventKitReminderStore()->refreshSourcesIfNecessary();
    }

    UpdateEKReminderCache *m_running = nullptr;

private:
    int m_topics = 0;
};

TEST_F(ReminderCacheTest, FirstRunMirrorsOpenAndCompletedRemindersOfEveryList)
{
    // One open reminder in Home, one open and one completed in Tasks: enough to show that both
    // fetches run and that every list is covered.
    const QString home = makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    writeItem(home, QStringLiteral("h"), {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:uid-h"),
                                          QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:Paint"),
                                          QStringLiteral("END:VTODO")});
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:Open")});
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Done"), QStringLiteral("STATUS:COMPLETED"),
                                    QStringLiteral("COMPLETED:20270102T100000Z")});
    startReminders();
    // With no stored date the update takes completed reminders as never fetched, so this run has
    // to make both fetches.
    ASSERT_FALSE(defaults()->objectForKey(kLastCompletedKey).isValid());

    const QStringList lines = update();
    EXPECT_TRUE(contains(lines, QStringLiteral("Starting UpdateEKReminderCache Main Operation")));
    // The completed fetch comes first and finds an empty cache: Done is scanned, inserted and
    // counted as completed.
    EXPECT_TRUE(contains(lines, summary(1, 0, 0, 1, 0, 1))) << joined(lines).toStdString(); // completed fetch
    // The open fetch scans Open and Paint and inserts both. It already sees 1 task in the cache,
    // the Done row that the completed fetch has just put there.
    EXPECT_TRUE(contains(lines, summary(2, 1, 0, 2, 0, 0))) << joined(lines).toStdString(); // open fetch
    // The date is stored once the completed fetch has been made, and it is what keeps a second run
    // on the same day from repeating that fetch.
    EXPECT_TRUE(defaults()->objectForKey(kLastCompletedKey).canConvert<km::Date>());

    const auto byTitle = tasks();
    ASSERT_EQ(byTitle.size(), 3);
    const struct {
        const char *title, *list;
        bool completed;
    } expected[] = {{"Open", "Tasks", false}, {"Done", "Tasks", true}, {"Paint", "Home", false}};
    for (const auto &c : expected) {
        KMCalTask *t = byTitle.value(QString::fromLatin1(c.title));
        ASSERT_TRUE(t) << c.title;
        EXPECT_TRUE(t->isEKReminder()) << c.title;
        EXPECT_EQ(t->isCompleted(), c.completed) << c.title;
        auto *calendar = dynamic_cast<KMCalCalendar *>(t->toOne(u"calendar"));
        ASSERT_TRUE(calendar) << c.title;
        EXPECT_TRUE(calendar->isBuiltInReminderCalendar()) << c.title;
        // The task must hang under the mirror of its own list, so both the entity and the title of
        // the project are checked.
        const KMProject *project = t->project();
        ASSERT_TRUE(project) << c.title;
        EXPECT_EQ(project->entity()->name(), QStringLiteral("KMProjectEK")) << c.title;
        EXPECT_EQ(project->title(), QString::fromLatin1(c.list)) << c.title;
    }
}

TEST_F(ReminderCacheTest, ChangesByTodomanBetweenRuns)
{
    startReminders();
    for (const char *title : {"Keep", "Finish", "Drop"})
        todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QString::fromLatin1(title)});
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();
    update();
    ASSERT_EQ(tasks().size(), 3);
    // The identifier is read now because the Drop row will be gone after the second update, and
    // the last check still needs the key.
    const QString dropKey = tasks().value(QStringLiteral("Drop"))->value(u"externalIdentifier").toString();
    ASSERT_FALSE(dropKey.isEmpty());
    // Extra data lives in a cache of its own, keyed by the reminder's identifier. An entry is
    // planted here to show that deleting the task clears it too.
    KMCache::eventKitExtraDataCache()->setObjectForKey(QVariantMap{{QStringLiteral("iconString"), QStringLiteral("x")}}, dropKey);

    todomanOn(QStringLiteral("done"), QStringLiteral("Finish"));
    todomanOn(QStringLiteral("delete"), QStringLiteral("Drop"));
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QStringLiteral("Fresh")});
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();

    // Same day: only open reminders are fetched; the finished one is read back by its identifier.
    const QStringList lines = update();
    // Keep and Fresh are the 2 open reminders scanned, Fresh is the 1 inserted and Drop the 1
    // deleted. Three tasks stood before the run, and the cached figure of 2 equals what is left of
    // them without Drop. Finish is completed through the lookup by identifier, which counts
    // neither as scanned nor as updated, and the completed total stays 0.
    EXPECT_TRUE(contains(lines, summary(2, 2, 0, 1, 1, 0))) << joined(lines).toStdString();
    // Each fetch that runs its pass logs one summary, so a single one proves that the completed
    // fetch was skipped.
    EXPECT_EQ(joined(lines).count(QStringLiteral("EK Reminder Cache Update Summary")), 1);
    const auto byTitle = tasks();
    EXPECT_EQ(QSet<QString>(byTitle.keyBegin(), byTitle.keyEnd()),
              (QSet<QString>{QStringLiteral("Keep"), QStringLiteral("Finish"), QStringLiteral("Fresh")}));
    ASSERT_TRUE(byTitle.value(QStringLiteral("Finish")));
    EXPECT_TRUE(byTitle.value(QStringLiteral("Finish"))->isCompleted());
    EXPECT_FALSE(byTitle.value(QStringLiteral("Keep"))->isCompleted());
    EXPECT_FALSE(KMCache::eventKitExtraDataCache()->objectForKey(dropKey).isValid());
}

TEST_F(ReminderCacheTest, CompletedRemindersAreFetchedSinceTheLastFetchAtMostOnceADay)
{
    // One hour ago, so it falls after a fetch stored as 24 hours ago. The quotes keep T and Z as
    // literal letters, and Z marks the time as UTC, which is why the current time is taken in UTC.
    const QString recently = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    writeTodo(QStringLiteral("old"), {QStringLiteral("SUMMARY:Long done"), QStringLiteral("STATUS:COMPLETED"),
                                      QStringLiteral("COMPLETED:20200101T100000Z")});
    writeTodo(QStringLiteral("new"), {QStringLiteral("SUMMARY:Just done"), QStringLiteral("STATUS:COMPLETED"),
                                      QStringLiteral("COMPLETED:") + recently});
    writeTodo(QStringLiteral("open"), {QStringLiteral("SUMMARY:Open")});
    startReminders();
    const km::Date now = km::Date::now();
    // The cases run in order against one store, and only the stored date is reset between them. A
    // date of today means no completed fetch. A date 86400 seconds back lets in Just done, 3600
    // seconds old, but not the one from 2020, so 1 is scanned. Without a date there is no lower
    // limit and both are scanned.
    const struct {
        const char *what;
        std::optional<km::Date> stored;
        int completedScanned; // -1: no completed fetch
    } cases[] = {
        {"fetched today", now, -1},
        {"fetched yesterday", km::Date(now.seconds() - 86400), 1},
        {"never fetched", std::nullopt, 2},
    };
    for (const auto &c : cases) {
        // The key is removed rather than set to an empty value, which gives the same state as
        // before the very first update.
        if (c.stored)
            defaults()->setObjectForKey(QVariant::fromValue(*c.stored), kLastCompletedKey);
        else
            defaults()->removeObjectForKey(kLastCompletedKey);
        QStringList summaries;
        for (const QString &line : update())
            if (line.contains(QStringLiteral("EK Reminder Cache Update Summary")))
                summaries << line;
        // A run that also fetches completed reminders logs two summaries, one that does not logs
        // one. The completed fetch comes first, so its figures are in the first summary.
        ASSERT_EQ(summaries.size(), c.completedScanned < 0 ? 1 : 2) << c.what;
        if (c.completedScanned >= 0) {
            EXPECT_TRUE(summaries.first().contains(QStringLiteral("\r %1 EK Reminder Scanned").arg(c.completedScanned)))
                << c.what << summaries.first().toStdString();
        }
        // Whichever way the case began, the key must hold a date of today afterwards: left as it
        // was in the first case, newly written in the other two.
        const QVariant stored = defaults()->objectForKey(kLastCompletedKey);
        ASSERT_TRUE(stored.canConvert<km::Date>()) << c.what;
        EXPECT_TRUE(isSameDayAs(stored.value<km::Date>(), now)) << c.what;
    }
    // Completed reminders that no fetch returns any more keep their tasks.
    const auto byTitle = tasks();
    // Long done enters the cache only in the last case, and the open fetch that follows in the
    // same run does not return it. Its survival shows that a task is not deleted just because one
    // fetch's results lack it.
    EXPECT_EQ(QSet<QString>(byTitle.keyBegin(), byTitle.keyEnd()),
              (QSet<QString>{QStringLiteral("Long done"), QStringLiteral("Just done"), QStringLiteral("Open")}));
}

TEST_F(ReminderCacheTest, TaskWithoutReminderGoesUnlessMadeAfterTheResultsArrivedOrNeverWritten)
{
    startReminders();
    // A task that never had a file is not gone from one: it stays for the start's repair.
    const struct {
        const char *title;
        std::optional<double> createdFromNow;
        bool kept;
        bool hadFile = true;
    } cases[] = {{"future", 3600.0, true}, {"past", -3600.0, false}, {"undated", std::nullopt, false},
                 {"never written", -3600.0, true, false}};
    for (const auto &c : cases) {
        auto *t = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
        ASSERT_TRUE(t);
        t->setIsEKReminder(true);
        t->setTitle(QString::fromLatin1(c.title));
        // No file carries such an identifier, so the update looks for the reminder and finds none.
        if (c.hadFile)
            t->ManagedObject::setValue(u"externalIdentifier", QStringLiteral("nowhere-%1").arg(QString::fromLatin1(c.title)));
        // The qualified call goes straight to ManagedObject's setter, whatever KMCalTask may
        // define under that name, so the creation date is exactly the one the case asks for.
        t->ManagedObject::setValue(u"createdDate", c.createdFromNow ? QVariant::fromValue(km::Date(km::Date::now().seconds() + *c.createdFromNow))
                                                                    : QVariant());
    }
    // A project keeps its content type in the same field: it is never a task of the cache.
    km::ostore::ManagedObject *project = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMProject"));
    ASSERT_TRUE(project);
    project->setValue(u"title", QStringLiteral("Project"));
    // The same field marks a task as reminder-backed. With an identifier that matches no file as
    // well, this project would be deleted if the update judged rows by those two fields alone.
    project->setValue(u"externalTypeInteger", qlonglong(1));
    project->setValue(u"externalIdentifier", QStringLiteral("nowhere-project"));
    // Saved as the controller's own rows: a save of the user's would give them reminders.
    ASSERT_TRUE(saveAsBridge().isNull());

    update();
    const auto byTitle = tasks();
    for (const auto &c : cases)
        EXPECT_EQ(byTitle.contains(QString::fromLatin1(c.title)), c.kept) << c.title;
    // Projects need a request of their own, because tasks() leaves them out on purpose.
    KMFetchRequest projects(QStringLiteral("KMProject"));
    QStringList titles;
    for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &projects))
        titles << o->value(u"title").toString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Project"))) << titles.join(u',').toStdString();
}

TEST_F(ReminderCacheTest, CancelledDuringThePassesSavesNothingButKeepsExtraDataRemovals)
{
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:First")});
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Second")});
    writeTodo(QStringLiteral("c"), {QStringLiteral("SUMMARY:Third")});
    startReminders();
    update();
    ASSERT_EQ(tasks().size(), 3);
    // The key is plain "a" because a reminder's identifier here is the stem of its file name, not
    // the UID inside the file.
    KMCache::eventKitExtraDataCache()->setObjectForKey(QVariantMap{{QStringLiteral("iconString"), QStringLiteral("x")}},
                                                       QStringLiteral("a"));

    // a vanishes (its task deleted, its extra data removed), b is renamed, and the update is
    // cancelled right after b: neither change is saved, nor is d inserted.
    QFile::remove(folder() + QStringLiteral("/a.ics"));
    // writeTodo re-reads the tree after writing, so this call also makes the event store notice
    // that a.ics is gone. The removal has to come first for that.
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Second renamed")});
    writeTodo(QStringLiteral("d"), {QStringLiteral("SUMMARY:Fourth")});
    QStringList seen;
    // The hook runs on the operation's side after each cached task has been dealt with. The
    // identifier is recorded before the cancel, so b is still listed, and the pass has to stop
    // before it reaches c.
    const QStringList lines = update([&](KMCalCalendarStore *, KMCalTask *t) {
        seen << t->value(u"externalIdentifier").toString();
        if (seen.size() == 2)
            m_running->cancel();
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(contains(lines, QStringLiteral("EK Reminder Cache Update was cancelled.  Abandoning this update process.")));
    EXPECT_TRUE(contains(lines, QStringLiteral("rolling back updateEKCacheData changes since the update was cancelled")));
    EXPECT_FALSE(contains(lines, QStringLiteral("EK Reminder Cache Update Summary")));
    // The store is as it was before the run: First is back because its deletion was rolled back,
    // Second has its old title, Third was never reached and Fourth was never added.
    const auto byTitle = tasks();
    EXPECT_EQ(QSet<QString>(byTitle.keyBegin(), byTitle.keyEnd()),
              (QSet<QString>{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
    // The extra data cache is not part of the store's changes, so the rollback does not bring the
    // entry back.
    EXPECT_FALSE(KMCache::eventKitExtraDataCache()->objectForKey(QStringLiteral("a")).isValid());
}

TEST_F(ReminderCacheTest, ClosedDatabaseCancelledOrRefusedBeforeStartFetchesNothing)
{
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:Open")});
    startReminders();
    // The database is closed only for this one update. It is opened again at once because the
    // later runs and the closing checks read the store.
    KMCalCalendarStore::closePersistentStore();
    const QStringList closed = update();
    KMCalCalendarStore::reopenPersistentStore();
    EXPECT_TRUE(contains(closed, QStringLiteral("UpdateEKReminderCache: Call made to updateEKReminderCacheData but the "
                                                "Persistent Store is closed.  No update will occur.")))
        << joined(closed).toStdString();

    // A queue never starts a cancelled operation; called anyway, it stops at once.
    UpdateEKReminderCache cancelled;
    // The store is handed over although nothing should be fetched, so that only the cancellation
    // can be what stops the call. It runs directly on the test's thread, without the queue.
    cancelled.setEventKitReminderStore(controller->eventKitReminderStore());
    cancelled.cancel();
    const QStringList lines = km::test::linesLoggedBy(m_dir.path(), QStringLiteral("km.remindercache.test"),
                                                      [&] { cancelled.updateEKReminderCacheData(); });
    EXPECT_TRUE(contains(lines, QStringLiteral("UpdateEKReminderCacheData was cancelled")));

    // Access refused after the update was queued: no list or task is mirrored.
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusDenied);
    const QStringList refused = update();
    EXPECT_TRUE(contains(refused, QStringLiteral("UpdateEKReminderCache: reminders are not enabled.  No update will occur.")))
        << joined(refused).toStdString();

    for (const QStringList &run : {closed, lines, refused})
        EXPECT_FALSE(contains(run, QStringLiteral("Starting UpdateEKReminderCache")));
    // A date stored by a run that fetched nothing would make the next update of the day skip the
    // completed reminders.
    EXPECT_FALSE(defaults()->objectForKey(kLastCompletedKey).isValid());
    EXPECT_TRUE(tasks().isEmpty());
    // Tasks alone would not show it all: the mirrors of the lists are rows of their own and must
    // not appear either.
    KMFetchRequest lists(QStringLiteral("KMProjectEK"));
    EXPECT_EQ(KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store(), &lists), 0);
}

TEST_F(ReminderCacheTest, AFetchAnsweringWhileTheDatabaseClosesFindsNoStoreAndReturns)
{
    const QString recently = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:First")});
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Second")});
    writeTodo(QStringLiteral("c"), {QStringLiteral("SUMMARY:Done"), QStringLiteral("STATUS:COMPLETED"),
                                    QStringLiteral("COMPLETED:") + recently});
    startReminders();
    // A complete run first, so that the interrupted one has cached tasks for its hook to be called
    // on.
    update();
    ASSERT_EQ(tasks().size(), 3);
    // The next update fetches the completed reminders, then the open ones. The quit comes during
    // the first fetch's pass, so the second fetch answers while the database closes.
    defaults()->removeObjectForKey(kLastCompletedKey);
    auto op = std::make_shared<UpdateEKReminderCache>();
    op->setEventKitReminderStore(controller->eventKitReminderStore());
    // Both values are shared between the thread of the operation, which runs the hook, and the
    // test's thread, which waits for them; hence the atomics.
    std::atomic<bool> quitAsked{false};
    std::atomic<int> passes{0};
    op->setAfterCachedTaskForTesting([&](KMCalCalendarStore *, KMCalTask *) {
        // Only the very first call holds the pass up. Later ones return at once, otherwise every
        // cached task would wait for the close again.
        if (passes++ != 0)
            return;
        quitAsked = true;
        // Keeps the pass open until the close has really begun. The wait ends after 20000 steps of
        // at least 1 ms, about 20 seconds or more, so a close that never begins fails the test
        // instead of hanging it.
        for (int i = 0; i < 20000 && !KMCalCalendarStore::isClosing(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const QStringList lines = km::test::linesLoggedBy(m_dir.path(), QStringLiteral("km.remindercache.test"), [&] {
        controller->mainEventKitQueue().addOperation(op);
        // The close may be asked for only once the hook is inside the first pass. Earlier, the
        // update would find a closed database at its start and take a different path.
        ASSERT_TRUE(pumpUntil([&] { return quitAsked.load(); }, 60));
        KMCalCalendarStore::closePersistentStore();
        EXPECT_TRUE(pumpUntil([&] { return op->isFinished(); }, 60)) << "the late fetch waited for the store";
        drainMainQueue();
    });
    // This has to be checked before the test reopens the store itself, or a reopening by the late
    // fetch could not be told apart.
    EXPECT_FALSE(KMCalCalendarStore::persistentStoreIsOpen()) << "the late fetch reopened the database";
    KMCalCalendarStore::reopenPersistentStore();
    EXPECT_GE(passes.load(), 1);
    // The pass under way when the close began ends; the late fetch runs none.
    EXPECT_EQ(joined(lines).count(QStringLiteral("EK Reminder Cache Update Summary")), 1) << joined(lines).toStdString();
    // Three is also the count before the interrupted run, so this shows that no task was lost or
    // added by it.
    EXPECT_EQ(tasks().size(), 3) << "nothing of the interrupted update was saved";
}

TEST_F(ReminderCacheTest, FileOverwrittenWithGarbageKeepsItsTask)
{
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:Sturdy")});
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Other")});
    startReminders();
    update();
    ASSERT_EQ(tasks().size(), 2);

    // The whole file is replaced, so neither the VTODO nor its UID is left to read. Only the file
    // name still ties it to the task.
    writeFile(folder() + QStringLiteral("/a.ics"), QByteArray("BEGIN:VCALENDAR\r\nthis is not iCalendar\x01\x02"));
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();
    const QStringList lines = update();
    // Both reminders are still scanned, the broken one included, and nothing is updated or
    // deleted. An unreadable file is therefore not treated like a removed one.
    EXPECT_TRUE(contains(lines, summary(2, 2, 0, 0, 0, 0))) << joined(lines).toStdString();
    EXPECT_TRUE(tasks().contains(QStringLiteral("Sturdy")));
}

TEST_F(ReminderCacheTest, FailedSaveOrFailingPassTakesTheErrorPath)
{
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:First")});
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Second")});
    startReminders();

    // Each case breaks the run through the hook and names the log text to expect. The text of the
    // failed save ends at the colon, so any message may follow; the thrown one must carry its own
    // words.
    const struct {
        const char *what;
        UpdateEKReminderCache::CachedTaskHook hook;
        const char *line;
    } cases[] = {
        // A value no save can store makes the pass's one save fail.
        {"failed save",
         [](KMCalCalendarStore *, KMCalTask *t) { t->ManagedObject::setValue(u"FCPriority", QVariant(QPoint(1, 2))); },
         "exception occurred during updateEKReminderCacheData: "},
        // The first pass stops, the second never runs.
        {"throwing pass", [](KMCalCalendarStore *, KMCalTask *) { throw std::runtime_error("pass broke"); },
         "exception occurred during updateEKReminderCacheData: pass broke"},
    };
    for (const auto &c : cases) {
        // An undisturbed update first, because the hook needs cached tasks to be called on and the
        // case before has ended with the mirrors thrown away.
        update();
        ASSERT_EQ(tasks().size(), 2) << c.what;
        const QStringList lines = update(c.hook);
        EXPECT_TRUE(contains(lines, QString::fromLatin1(c.line))) << c.what << joined(lines).toStdString();
        EXPECT_TRUE(contains(lines, QStringLiteral("Exception userInfo: "))) << c.what;
        EXPECT_TRUE(contains(lines, QStringLiteral("kicked off refresh of EK Reminder cache after hitting exception during update")))
            << c.what;
        // The refresh throws the reminder mirrors away; with updates suspended here no rebuild follows.
        EXPECT_TRUE(pumpUntil([&] {
            // Both conditions are needed: the reset must be over and no operation may be left in
            // the queue, or the tasks could be counted while rows are still changing.
            return !controller->isResettingCacheReminders() && controller->mainEventKitQueue().operations().isEmpty();
        })) << c.what;
        EXPECT_TRUE(tasks().isEmpty()) << c.what;
    }
}

} // namespace reminder_cache_test
} // namespace km::eventkit::test
