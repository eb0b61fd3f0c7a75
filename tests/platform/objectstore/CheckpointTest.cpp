// The log checkpoints of the store: on the checkpointer's thread past the threshold, by the
// committing connection itself once the log has grown far past it.
#include "StoreTestSupport.h"

#include "platform/objectstore/WalCheckpointer.h"

#include <QFileInfo>
#include <chrono>
#include <thread>

using namespace km::ostore;
using namespace km::ostore::test;

namespace {

// Polls cond for up to 10 s.
bool eventually(const std::function<bool()> &cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

class ObjectStoreCheckpoint : public StoreTest {
protected:
    void TearDown() override
    {
        if (db)
            sqlite3_close(db);
        StoreTest::TearDown();
    }
    qint64 mainFileSize() const { return QFileInfo(path).size(); }
    qint64 logFileSize() const { return QFileInfo(path + QStringLiteral("-wal")).size(); }
    void openRaw()
    {
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const char *sql = "PRAGMA journal_mode=WAL; CREATE TABLE t (b BLOB);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // A 100 KB row is 26 or 27 frames of 4 KB.
    bool insert(int bytes)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (zeroblob(?))", -1, &s, nullptr);
        sqlite3_bind_int(s, 1, bytes);
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    }
    sqlite3 *db = nullptr;
};

// Threshold 10 frames, so the commit itself copies the log at 80.
TEST_F(ObjectStoreCheckpoint, TheThreadCopiesTheLogPastTheThresholdAndTheLogStaysBounded)
{
    openRaw();
    WalCheckpointer checkpointer(path, 1000, 10);
    checkpointer.attach(db);
    const qint64 empty = mainFileSize();

    ASSERT_TRUE(insert(10));   // a frame or two: no checkpoint
    EXPECT_EQ(checkpointer.checkpointsRun(), 0);
    EXPECT_EQ(mainFileSize(), empty);

    ASSERT_TRUE(insert(100000));
    ASSERT_TRUE(eventually([&] { return checkpointer.checkpointsRun() == 1; }));
    EXPECT_GT(mainFileSize(), empty + 100000);   // the row's pages are in the database file

    // Back-to-back commits may leave the thread no moment at which the log can begin again; the
    // commits at 80 frames copy it themselves, so the log file (never shortened) stays far below
    // the 1,000 frames of the rows.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(insert(100000));
    EXPECT_LT(logFileSize(), 400 * (4096 + 24));
}

TEST_F(ObjectStoreCheckpoint, ACommitCopiesTheLogItselfOnlyFarPastTheThreshold)
{
    openRaw();
    WalCheckpointer checkpointer(path, 1000, 10);
    checkpointer.attach(db);
    checkpointer.stop();   // requests go nowhere
    const qint64 empty = mainFileSize();
    ASSERT_TRUE(insert(100000));
    ASSERT_TRUE(insert(100000));   // 54 frames at the most: left in the log
    EXPECT_EQ(mainFileSize(), empty);
    ASSERT_TRUE(insert(100000));
    ASSERT_TRUE(insert(100000));   // the commit that reached 80 frames (the third or fourth) copied them
    EXPECT_GT(mainFileSize(), empty + 3 * 100000);
    EXPECT_EQ(checkpointer.checkpointsRun(), 0);
}

// The store's connections hand their checkpoints to the thread: past 1000 frames the saved rows
// reach the database file while the log stays far below the size at which a commit would copy it.
TEST_F(ObjectStoreCheckpoint, StoreSavesReachTheDatabaseFile)
{
    auto coordinator = open();
    Context ctx(coordinator);
    const qint64 before = mainFileSize();
    const QString text(2000, QChar(u'x'));
    for (int save = 0; save < 6; ++save) {
        for (int i = 0; i < 500; ++i)
            ctx.insert(QStringLiteral("Task"))->setValue(u"title", text);
        km::Error err;
        ASSERT_TRUE(ctx.save(&err)) << qPrintable(err.toString());
    }
    EXPECT_TRUE(eventually([&] { return mainFileSize() > before + 4 * 1000 * 1000; })) << mainFileSize();
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 3000);
}
