// A process erasing an account's events, killed with SIGKILL at varying points: the database stays
// sound and holds either all of the erase's deletions or none of them.
#include "ResetFlowTestSupport.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "peers/PeerProcess.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace reset_flow_kill_test {

using namespace km::test;

namespace {

// Does two jobs: its presence makes this process the child, and its value is the parent's
// container directory.
const char *kChildContainer = "KM_RESET_KILL_CHILD_CONTAINER";
const QString kKilledTitle = QStringLiteral("Killed");
// Events of the account alone, beside the one it shares with another account: 201 events before an
// erase, 1 after it.
constexpr int kSeeded = 200;

bool inChild() { return qEnvironmentVariableIsSet(kChildContainer); }

// Runs SQLite's own check over a separate read-only connection. A sound file yields the single row
// "ok"; otherwise the reported problems, or the error from opening, become the text that the
// failing comparison prints.
QString integrityCheck(const QString &path)
{
    sqlite3 *db = nullptr;
    QString out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    } else {
        out = QString::fromUtf8(sqlite3_errmsg(db));
    }
    // Also needed after a failed open, which usually hands out a handle too; closing a null handle
    // does nothing.
    sqlite3_close(db);
    return out;
}

class ResetFlowKill : public ResetFlowTest {
protected:
    // The child erases the parent's account in the parent's container.
    void runChild()
    {
        // The store is reset before the variable changes, so that the next store() call opens the
        // one in the parent's container.
        KMCalCalendarStore::resetForTesting();
        qputenv("ALMANDER_CONTAINER_DIR", qgetenv(kChildContainer));
        runCacheResets();
        // The child is not given the account's ID and finds it by title, so exactly one account
        // may carry that title.
        km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
        request.predicate = km::pred::Predicate::parse(u"title == %@", {kKilledTitle});
        const km::ostore::ObjectList found = store()->managedObjectContext()->fetch(request);
        ASSERT_EQ(found.size(), 1);
        std::fputs("KM-ERASE-START\n", stdout);
        // Output to a pipe is buffered; without the flush the parent would start its clock late or
        // wait in vain.
        std::fflush(stdout);
        EXPECT_EQ(run(Erase, found.first()->objectID()), Finished);
        std::fputs("KM-ERASE-DONE\n", stdout);
        std::fflush(stdout);
    }

    // Events of the account until it holds kSeeded of its own, in one save.
    void seed(const ObjectID &account, const ObjectID &calendarID)
    {
        // The child changed the database from another process, so objects still held in memory may
        // be out of date.
        store()->reset();
        km::ostore::ManagedObject *cal = store()->objectWithID(calendarID);
        ASSERT_TRUE(cal);
        for (int i = 0; i < kSeeded; ++i) {
            km::ostore::ManagedObject *e = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEvent"));
            e->setValue(u"title", QStringLiteral("seeded %1").arg(i));
            e->setToOne(u"calendar", cal);
            e->setToOne(u"rootItem", e);
            // A record for this account and no other: that is what lets the erase take the event.
            auto r = accountOnMain(account)->addSyncInfoForObjectNeedsSync(e, 0);
            r->setValue(u"uid", QStringLiteral("uid %1").arg(i));
        }
        save();
    }
};

TEST_F(ResetFlowKill, AKilledEraseLeavesAllOrNoneOfItsDeletions)
{
    // Parent and child run the same test: the parent starts its own binary with a filter for this
    // test, and the variable leads the child into this branch.
    if (inChild()) {
        runChild();
        return;
    }
    const ObjectID A = newAccount(QStringLiteral("KMSyncAccountGoogleCalendar"), kKilledTitle);
    const ObjectID B = newAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("Other"));
    const ObjectID cal = calendar(QStringLiteral("Kill"), {A});
    // The second account's record must keep this event through every erase, so it is the one event
    // expected in each outcome.
    const ObjectID shared = item(QStringLiteral("KMCalEvent"), cal, {{A, QStringLiteral("s")}, {B, QStringLiteral("b")}});
    const QString database = KMCalCalendarStore::coreDataStoreURL();

    // Starts the child; returns once it announced the erase (false when it never did).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildContainer), containerDir());
    auto startChild = [&](PeerProcess &child) {
        if (!child.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=ResetFlowKill.AKilledEraseLeavesAllOrNoneOfItsDeletions")}, env))
            return false;
        const bool started = child.waitForOutput("KM-ERASE-START", 600000);
        EXPECT_TRUE(started) << child.output().toStdString() << child.errors().toStdString();
        return started;
    };

    // A first child runs to its end: the length of its erase bounds the kill points.
    seed(A, cal);
    qint64 eraseMs = 0;
    {
        PeerProcess child;
        ASSERT_TRUE(startChild(child));
        // Started once the child's announcement has been read, so process start and store opening
        // are not counted.
        QElapsedTimer timer;
        timer.start();
        const bool done = child.waitForOutput("KM-ERASE-DONE", 600000);
        eraseMs = timer.elapsed();
        ASSERT_TRUE(child.waitForExit(60000));
        ASSERT_TRUE(done) << child.output().toStdString() << child.errors().toStdString();
    }
    EXPECT_EQ(countOf(QStringLiteral("KMCalEvent")), 1);
    EXPECT_TRUE(alive(shared));

    // The seed goes into the trace: together with the erase time it gives the same kill points
    // again.
    const quint32 seedValue = QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("seed %1, erase %2 ms").arg(seedValue).arg(eraseMs).toStdString());
    QRandomGenerator random(seedValue);
    int untouched = 0, erased = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Seeds again only after a completed erase. An untouched round still holds its 200 events,
        // and seeding on top would make 401.
        if (countOf(QStringLiteral("KMCalEvent")) == 1)
            seed(A, cal);
        PeerProcess child;
        ASSERT_TRUE(startChild(child));
        // From 0 up to 1.2 times the measured time: an erase of 500 ms is killed somewhere below
        // 600 ms, so some children may get to finish.
        const qint64 killAt = qint64(random.bounded(1.2) * double(eraseMs));
        // A kill point past this child's own end finds it finished.
        child.waitForExit(int(killAt));
        child.kill();

        EXPECT_EQ(integrityCheck(database), QStringLiteral("ok"));
        const qint64 events = countOf(QStringLiteral("KMCalEvent"));
        // A count in between, such as 120, would mean that part of the deletions had been saved.
        EXPECT_TRUE(events == kSeeded + 1 || events == 1) << events << " events after a kill at " << killAt << " ms";
        EXPECT_TRUE(alive(shared));
        (events == 1 ? erased : untouched)++;
    }
    // How the six rounds divide depends on timing, so the counts are recorded and not checked.
    RecordProperty("untouched", untouched);
    RecordProperty("erased", erased);
}

} // namespace

} // namespace reset_flow_kill_test
