/*
 * Tests how the default store opens, closes, takes over the files of an earlier database, gives up
 * on a file it cannot open and migrates an older model. Each test lays out files and defaults in
 * the container first and then triggers the opening by its first call to store() or by a direct
 * call to the static method under test. The store and the defaults are shared by the whole
 * process, so tests that go through several cases reset both between them. Work that the opening
 * leaves for the main queue is seen only after drainMainQueue.
 */
#include "SpineStoreTest.h"

#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/ProcessFacts.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/DatabaseFiles.h"
#include "store/VersionTracker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

namespace spine {
namespace store_opening_test {

using km::store::DatabaseFiles;

// A file that is missing or cannot be opened reads as no bytes, so a comparison with real contents
// fails instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList namesIn(const QString &dir)
{
    // Hidden files are listed too, so a leftover under a dotted name would show up in the
    // comparison.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// The data model's own versions and classes, as the program opens them.
class FirstOpenTest : public km::test::StoreTest {
protected:
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        // Appended to the list, so steps already in it are kept.
        steps.initialDataSteps << [this](KMCalCalendarStore *s) {
            ++initialDataRuns;
            // Judged inside the step itself, because only there can the running thread be known.
            // Each run overwrites the answer of the one before.
            initialDataOnMain =
                km::MainThreadWait::isMainThread() && s == KMCalCalendarStore::existingDefaultStore();
        };
    }
    int initialDataRuns = 0;
    bool initialDataOnMain = false;
};

TEST_F(FirstOpenTest, EmptyContainerGetsFilesMetadataAndOneInitialDataRun)
{
    KMCalCalendarStore *s = store();
    ASSERT_TRUE(s->managedObjectContext());
    EXPECT_EQ(s->name(), QStringLiteral("default store"));
    EXPECT_EQ(initialDataRuns, 0) << "initial data runs later, on the main queue";
    drainMainQueue();
    EXPECT_EQ(initialDataRuns, 1);
    EXPECT_TRUE(initialDataOnMain);

    EXPECT_EQ(KMCalCalendarStore::coreDataStoreURL(), containerPath(QStringLiteral("kmdb.almanderdata")));
    EXPECT_TRUE(KMCalCalendarStore::DatabaseFilePaths().contains(KMCalCalendarStore::coreDataStoreURL()));
    const auto onDisk = KMCalCalendarStore::_coreDataStoreMetadata();
    ASSERT_TRUE(onDisk);
    // Both sides pass through toFloat, so they are rounded alike and can be compared for equality.
    EXPECT_EQ(onDisk->value(KMCalCalendarStore::kMetadataLastVersionKey).toFloat(),
              QStringLiteral(ALMANDER_BUILD).toFloat());
    EXPECT_EQ(onDisk->value(KMCalCalendarStore::kMetadataLastSystemVersionKey).toString(),
              km::ProcessFacts::systemVersion());
    EXPECT_FALSE(KMCalCalendarStore::_databaseNeedsToBeAnalyzed())
        << "opening marks the database as analysed";
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->boolForKey(KMCalCalendarStore::kMigrationCheckDoneKey));
    EXPECT_FALSE(KMCalCalendarStore::modelRequiresMigrationOrDataUpdates());

    // Closing and reopening runs the opening again, initial data included; the store keeps its name.
    KMCalCalendarStore::closePersistentStore();
    EXPECT_FALSE(KMCalCalendarStore::persistentStoreIsOpen());
    // The store object outlives the close and merely loses its context. The reopening gives the
    // same object a new one, so pointers to the store stay good while pointers to its context do
    // not.
    EXPECT_FALSE(s->managedObjectContext());
    KMCalCalendarStore::reopenPersistentStore();
    EXPECT_TRUE(s->managedObjectContext());
    EXPECT_EQ(s, KMCalCalendarStore::defaultCalendarStore());
    drainMainQueue();
    EXPECT_EQ(initialDataRuns, 2);
    // The message may come some time after the reopening, so the loop gives it up to 300 rounds of
    // 10 ms, about 3 seconds. If it never comes, the comparison below fails rather than the test
    // hanging.
    for (int i = 0; i < 300 && !remoteLink.messages().contains(QStringLiteral("refreshed")); ++i) {
        drainMainQueue();
        QThread::msleep(10);
    }
    EXPECT_EQ(remoteLink.messages(), (QStringList{"willClose", "refreshed"}))
        << "the main application hears of the close and of the reopened database";
}

TEST_F(FirstOpenTest, AnalysisIsDueAfterFiveDays)
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    // No value means the key is removed, as in a database never analysed. Otherwise the age is in
    // seconds: 4 * 86400 is four days and not yet due, one second past the interval is.
    const std::pair<std::optional<double>, bool> cases[] = {
        {std::nullopt, true},
        {KMCalCalendarStore::kAnalysisIntervalSeconds + 1, true},
        {4 * 86400.0, false},
        {0.0, false},
    };
    for (const auto &[age, due] : cases) {
        if (age)
            defaults->setObjectForKey(QVariant::fromValue(km::Date::now().addingTimeInterval(-*age)),
                                      KMCalCalendarStore::kLastAnalyzedKey);
        else
            defaults->removeObjectForKey(KMCalCalendarStore::kLastAnalyzedKey);
        EXPECT_EQ(KMCalCalendarStore::_databaseNeedsToBeAnalyzed(), due) << (age ? *age : -1);
    }
    // The last row left an analysis dated now, which is not due, so a true answer after this call
    // can only come from the marking.
    KMCalCalendarStore::MarkDatabaseAsNeedingAnalyze();
    EXPECT_TRUE(KMCalCalendarStore::_databaseNeedsToBeAnalyzed());
}

TEST_F(FirstOpenTest, FileSetIsChosenByTextPrefix)
{
    // Three names begin with the whole prefix. The others differ by a character in front, by case,
    // by another character where the dot belongs, which a pattern's wildcard would accept, and by
    // a missing last letter.
    for (const char *name :
         {"kmdb.almanderdata", "kmdb.almanderdata-wal", "kmdb.almanderdata-shm", "xkmdb.almanderdata",
          "KMDB.almanderdata", "kmdbXalmanderdata", "kmdb.almanderdat"})
        writeFile(containerPath(QString::fromLatin1(name)), "x");
    QStringList names;
    for (const QString &p : KMCalCalendarStore::DatabaseFilePaths())
        names << QFileInfo(p).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{"kmdb.almanderdata", "kmdb.almanderdata-shm", "kmdb.almanderdata-wal"}));
    // A prefix with quote or pattern characters is text, never a predicate.
    writeFile(containerPath(QStringLiteral("a' OR 1==1 OR 'x")), "x");
    // The file just written contains this text but does not begin with it, so nothing may be
    // found. The next check uses the real beginning of its name and finds that one file.
    EXPECT_TRUE(KMCalCalendarStore::_DatabaseFilePathsWithPrefix(QStringLiteral("' OR 1==1 OR '")).isEmpty());
    EXPECT_EQ(KMCalCalendarStore::_DatabaseFilePathsWithPrefix(QStringLiteral("a' OR")).size(), 1);
}

// The close's waits run the main thread's hops, and a hop may queue background work: the close
// returns only once that work has run too (at quit it would otherwise outlive the statics).
using CloseTest = km::test::StoreTest;

TEST_F(CloseTest, WorkQueuedByAHopTheCloseRunsHasRunWhenItReturns)
{
    KMCalCalendarStore *s = store();
    // Atomic because they are written and read on different threads.
    std::atomic<bool> hopRan{false}, blockRan{false};
    // This block keeps the queue busy for up to 5 seconds (500 times 10 ms) until its hop has run.
    // The main thread is inside the close by then, so the hop can run only if the close's wait
    // lets it, and the hop in turn queues one more block.
    s->mainCoreDataQueue().async([&] {
        km::MainQueue::async([&, s] {
            hopRan = true;
            s->performBlock([&](KMCalCalendarStore *) {
                // Long enough that a close which did not wait for this block would return while
                // blockRan is still false.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                blockRan = true;
            });
        });
        // The fetch queue is drained only after the hop ran on the waiting main thread.
        for (int i = 0; i < 500 && !hopRan; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    KMCalCalendarStore::closePersistentStoreQuietly();
    EXPECT_TRUE(hopRan.load());
    EXPECT_TRUE(blockRan.load());
}

class TakeoverTest : public km::test::StoreTest {
protected:
    void TearDown() override
    {
        // The index is static and would make copies fail in later tests. TearDown also runs after
        // a fatal assertion, so it is put back to -1, no failure, in that case too.
        DatabaseFiles::setFailingCopyIndexForTesting(-1);
        StoreTest::TearDown();
    }
};

TEST_F(TakeoverTest, CopiesCheckedAndRenamedOrNoneLeftBehind)
{
    struct Case {
        const char *what;
        bool currentExists;
        bool launchedBefore;
        // Counted from zero: 0 fails the first copy, 1 the second, and -1 none.
        int failingCopy;
        QStringList expected; // file names afterwards
    };
    const QStringList previous{"kmm.almanderdata", "kmm.almanderdata-shm", "kmm.almanderdata-wal"};
    const QStringList both =
        QStringList{"kmdb.almanderdata", "kmdb.almanderdata-shm", "kmdb.almanderdata-wal"} + previous;
    // In the second row one copy has already been made when the next one fails, yet only the old
    // names are expected: the finished copy has to be removed again.
    const Case cases[] = {
        {"takeover", false, false, -1, both},
        {"second copy fails", false, false, 1, previous},
        {"first copy fails", false, false, 0, previous},
        {"current database exists", true, false, -1, QStringList{"kmdb.almanderdata"} + previous},
        {"not the first launch of this version", false, true, -1, previous},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty container, or files copied in the row before would count
        // as an existing database.
        for (const QString &name : namesIn(containerDir()))
            QFile::remove(containerPath(name));
        KMCalCalendarStore::resetForTesting();
        KMDefaultKeys::resetForTesting();
        // A flag still true from the row before would hide a call that sets nothing, so it is
        // removed along with the list of launched versions.
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(KMCalCalendarStore::kMigrationCheckDoneKey);
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(
            km::store::VersionTracker::kLaunchedVersionsKey);
        // With the current version already in the list this is not its first launch, and neither
        // copies nor the flag are expected.
        if (c.launchedBefore)
            KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(
                QVariantList{km::store::VersionTracker::currentVersion()},
                km::store::VersionTracker::kLaunchedVersionsKey);
        // Each file is filled with its own name, so a copy that ended up under the wrong suffix is
        // recognised by its bytes.
        for (const QString &name : previous)
            writeFile(containerPath(name), name.toLatin1().repeated(100));
        if (c.currentExists)
            writeFile(containerPath(QStringLiteral("kmdb.almanderdata")), "current");
        // Set in every row, so a failure asked for by one row does not carry over to the next.
        DatabaseFiles::setFailingCopyIndexForTesting(c.failingCopy);

        KMCalCalendarStore::HandleFirstLaunchAlmander4DatabaseMigration();

        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(namesIn(containerDir()), expected);
        for (const QString &name : previous)
            EXPECT_EQ(readAll(containerPath(name)), name.toLatin1().repeated(100)) << "originals stay";
        if (c.expected == both) {
            EXPECT_EQ(readAll(containerPath(QStringLiteral("kmdb.almanderdata-wal"))),
                      QByteArray("kmm.almanderdata-wal").repeated(100));
        }
        // The flag says that the check was made, not that it succeeded: the rows with a failing
        // copy expect it to be true as well.
        EXPECT_EQ(
            KMDefaultKeys::sharedGroupDefaults()->boolForKey(KMCalCalendarStore::kMigrationCheckDoneKey),
            !c.launchedBefore);
    }
}

// A store that cannot be opened: logged, retried, never moved; the fourth failure ends the process.
class FailedOpenTest : public SpineStoreTest {
protected:
    void prepare(const QByteArray &contents)
    {
        // The file has to be in place before the first call to store(), which is what tries to
        // open it.
        writeFile(containerPath(QStringLiteral("kmdb.almanderdata")), contents);
        KMCalCalendarStore::setOpenRetryDelayForTesting(0.01);
    }
    // Builds a real store with a single entity, takes its bytes and removes the file again, so the
    // container is left without it.
    QByteArray foreignStore()
    {
        // A healthy store of another model.
        const QString path = containerPath(QStringLiteral("other.sqlite"));
        {
            auto model =
                km::ostore::Model::fromJson(R"({"version":"Other 1","entities":[{"name":"Thing"}]})");
            km::ostore::Coordinator c(model);
            EXPECT_TRUE(c.addSqliteStore(path));
            // The stores are removed and the coordinator ends with this scope before the bytes are
            // read, so the file is taken when it is complete and closed.
            c.removeStores();
        }
        const QByteArray bytes = readAll(path);
        QFile::remove(path);
        return bytes;
    }
};

TEST_F(FailedOpenTest, DamagedOrForeignFileIsRetriedThenTheProcessExits)
{
    // The first row is no database at all. The second is a readable one whose model is not the
    // program's, so the opening has to fail for another reason.
    const std::pair<const char *, QByteArray> cases[] = {
        {"damaged", QByteArray("not a database at all").repeated(200)},
        {"foreign model", foreignStore()},
    };
    for (const auto &[what, contents] : cases) {
        SCOPED_TRACE(what);
        KMCalCalendarStore::resetForTesting();
        prepare(contents);
        int exitStatus = -1, exits = 0;
        // Takes the place of ending the process, so store() returns and the test can look at the
        // result. It refers to locals of this round and is therefore taken out again at the end of
        // it.
        KMCalCalendarStore::setExitHandlerForTesting([&](int status) {
            exitStatus = status;
            ++exits;
        });
        // The counter may hold failures from before, so only the difference is checked: one first
        // attempt and three retries make 4.
        const int failuresBefore = KMCalCalendarStore::openFailureCount();
        store();
        EXPECT_EQ(KMCalCalendarStore::openFailureCount() - failuresBefore, 4)
            << "three retries, then the end";
        EXPECT_EQ(exits, 1);
        EXPECT_NE(exitStatus, 0);
        EXPECT_FALSE(KMCalCalendarStore::persistentStoreIsOpen());
        EXPECT_EQ(readAll(containerPath(QStringLiteral("kmdb.almanderdata"))), contents)
            << "the file is never moved or changed";
        KMCalCalendarStore::setExitHandlerForTesting(nullptr);
    }
}

using FailedOpenDeathTest = FailedOpenTest;

TEST_F(FailedOpenDeathTest, ChildWhoseStoreCannotOpenExitsNonZero)
{
    // The child is started by running the test program anew rather than by a bare fork, which
    // would carry over only the calling thread. It goes through this test from its beginning, so
    // prepare runs in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    prepare(QByteArray("garbage").repeated(500));
    // No exit handler is installed here, so the child really ends and its status can be compared.
    EXPECT_EXIT(store(), ::testing::ExitedWithCode(KMCalCalendarStore::kOpenFailureExitStatus), "");
    EXPECT_EQ(namesIn(containerDir()).filter(QStringLiteral("kmdb")), QStringList{"kmdb.almanderdata"});
}

TEST_F(SpineStoreTest, StoreOfAnOlderModelVersionMigrates)
{
    // Must come before the first insert, which opens the store with the versions up to this
    // number.
    m_version = 1;
    ManagedObject *event = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Kept"));
    ASSERT_FALSE(store()->saveChanges());
    // Only the number is kept. The object and its ID belong to the store that the reset below
    // ends.
    const qint64 pk = event->objectID().primaryKey();
    KMCalCalendarStore::resetForTesting();

    m_version = 2;
    // Starts from the default steps and puts the fixture's models and entity classes in their
    // place. The model step calls modelVersions when it runs, so it sees m_version as 2.
    KMCalCalendarStore::setOpeningSteps([this] {
        auto steps = KMCalCalendarStore::defaultOpeningSteps();
        steps.modelVersions = [this] { return modelVersions(); };
        steps.registerEntityClasses = [this] { registerEntityClasses(); };
        return steps;
    }());
    ASSERT_TRUE(store()->managedObjectContext());
    auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    // The ID is put together from the entity of the new model and the old key, so finding the row
    // shows that migration kept its primary key.
    auto *migrated =
        store()->objectWithID(coordinator->objectID(coordinator->model()->entity(u"KMCalEvent"), pk));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->value(u"title").toString(), QStringLiteral("Kept"));
    migrated->setValue(u"location", QStringLiteral("Room 2"));
    EXPECT_FALSE(store()->saveChanges());
    // Migration belongs to a normal opening and must succeed at the first attempt, not by way of a
    // retry.
    EXPECT_EQ(KMCalCalendarStore::openFailureCount(), 0);
}

} // namespace store_opening_test
} // namespace spine
