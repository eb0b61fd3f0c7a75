/*
 * Puts store files into difficult states and checks what opening them does: foreign or damaged
 * content, another model, a dropped index, wide permissions, and processes killed in the middle of
 * a write. The tests work on the fixture's path, mostly through a Coordinator and a Context, and
 * go around them with direct SQLite calls to prepare a file or to inspect it. Where a test changes
 * or examines a file as a later opening would find it, the first coordinator is let go beforehand,
 * which is why many steps sit in their own block.
 */
#include "StoreTestSupport.h"

#include "platform/base/Date.h"
#include "platform/objectstore/Schema.h"
#include "platform/predicate/Predicate.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace km::ostore;
using namespace km::ostore::test;

class ObjectStoreFile : public StoreTest {};

TEST_F(ObjectStoreFile, RefusesForeignAndCorruptFiles)
{
    // Each case pairs a function that writes a file at the given path with the error code that
    // opening this file must give.
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
        long long code;
    } cases[] = {
        {"random bytes",
         [](const QString &p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             QByteArray junk(8192, 0);
             for (auto &c : junk)
                 c = char(QRandomGenerator::global()->bounded(256));
             f.write(junk);
         },
         FileCorrupt},
        {"text file",
         [](const QString &p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
         },
         FileCorrupt},
        {"foreign SQLite database",
         [](const QString &p) {
             // This is a valid database that SQLite opens without complaint, so the refusal has to
             // come from looking at what is in it.
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(id INTEGER, body TEXT); INSERT INTO notes VALUES (1, 'x');", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         FileCorrupt},
        {"metadata table with junk",
         [](const QString &p) {
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             // Here the table and its layout entry exist but the metadata blob is just three
             // bytes, so a check for the table alone would accept the file.
             sqlite3_exec(db, "CREATE TABLE _Metadata(k TEXT PRIMARY KEY, v BLOB); INSERT INTO _Metadata VALUES ('layout', 'km-ostore-1'), ('metadata', x'ff00ff');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         FileCorrupt},
    };
    for (const Case &c : cases) {
        // The SQLite makers open whatever is at the path, so the previous case's file must go
        // first or they would start from its content.
        QFile::remove(path);
        c.make(path);
        // The bytes are taken before any coordinator sees the file, and the lambda closes its
        // QFile on return, so no handle of the test is open during the attempt.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        Coordinator coord(testModel());
        km::Error err;
        EXPECT_FALSE(coord.addSqliteStore(path, {}, &err)) << c.what;
        EXPECT_EQ(err.code(), c.code) << c.what << " " << qPrintable(err.toString());
        EXPECT_FALSE(coord.hasStore());
        EXPECT_FALSE(Coordinator::metadataForStore(path)) << c.what;
        // The file is left as it was.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), before) << c.what;
        // A context on a coordinator without a store fails cleanly.
        Context ctx(std::make_shared<Coordinator>(testModel()));
        ctx.insert(QStringLiteral("Tag"));
        EXPECT_FALSE(ctx.save(&err));
    }
}

TEST_F(ObjectStoreFile, ModelMismatchAndMetadata)
{
    {
        auto coord = open();
        QVariantMap md = coord->metadata();
        EXPECT_FALSE(md.value(kStoreUUIDKey).toString().isEmpty());
        md.insert(QStringLiteral("AlmanderMDLastVersion"), 50420.0f);
        md.insert(QStringLiteral("AlmanderMDEKCacheDate"), QVariant::fromValue(km::Date(12345.5)));
        // The store's UUID is not the caller's to change: this entry must be dropped while the two
        // above it are kept, as the checks after the block show.
        md.insert(kStoreUUIDKey, QStringLiteral("not allowed"));
        coord->setMetadata(md);
        // Staged until the next save; an empty save writes it.
        EXPECT_FALSE(Coordinator::metadataForStore(path)->contains(QStringLiteral("AlmanderMDLastVersion")));
        Context ctx(coord);
        ASSERT_TRUE(ctx.save());
    }
    const auto md = Coordinator::metadataForStore(path);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->value(QStringLiteral("AlmanderMDLastVersion")).toFloat(), 50420.0f);
    EXPECT_EQ(md->value(QStringLiteral("AlmanderMDEKCacheDate")).value<km::Date>(), km::Date(12345.5));
    EXPECT_NE(md->value(kStoreUUIDKey).toString(), QStringLiteral("not allowed"));
    EXPECT_TRUE(testModel()->isCompatibleWithMetadata(*md));

    // The same file with another model: a clear error, the file untouched.
    QByteArray json = R"({"version":"Other 1","entities":[{"name":"Tag","attributes":[{"name":"title","type":"int64"}]}]})";
    // This model knows only a Tag whose title is an int64, so it does not match the metadata just
    // read.
    auto other = Model::fromJson(json);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isCompatibleWithMetadata(*md));
    // The same file and model are tried twice. With migration turned off the mismatch itself is
    // reported, as IncompatibleModel; with the default options the missing source model is
    // reported instead.
    StoreOptions noMigration;
    noMigration.migrateAutomatically = false;
    Coordinator c1(other);
    km::Error err;
    EXPECT_FALSE(c1.addSqliteStore(path, noMigration, &err));
    EXPECT_EQ(err.code(), IncompatibleModel);
    Coordinator c2(other);
    EXPECT_FALSE(c2.addSqliteStore(path, {}, &err));
    EXPECT_EQ(err.code(), MigrationMissingSource);
    // Neither refused opening may have rewritten the metadata, so the file still fits the model
    // that made it.
    EXPECT_TRUE(testModel()->isCompatibleWithMetadata(*Coordinator::metadataForStore(path)));
}

// A file made before the model declared an index gets it on opening; its rows stay, and a fetch
// by that attribute finds them.
TEST_F(ObjectStoreFile, OpeningMakesTheModelsMissingIndexes)
{
    {
        auto coord = open();
        Context ctx(coord);
        auto task = ctx.insert(QStringLiteral("Task"));
        task->setValue(u"title", QStringLiteral("kept"));
        task->setValue(u"uid", QStringLiteral("u-1"));
        ASSERT_TRUE(ctx.save());
    }
    // The name is looked up by its ending instead of being written out, so the test does not
    // depend on the rest of it. In LIKE each underscore matches any one character.
    const QString name = rawText(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%__i_uid'"));
    ASSERT_FALSE(name.isEmpty());
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, QStringLiteral("DROP INDEX \"%1\"").arg(name).toUtf8().constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Proves that the index is really gone; without this, the count of 1 after opening would say
    // nothing.
    ASSERT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'").arg(name)), 0);
    auto coord = open();
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'").arg(name)), 1);
    Context ctx(coord);
    FetchRequest request(QStringLiteral("Task"));
    request.predicate = pred::Predicate::parse(u"uid == 'u-1'");
    EXPECT_EQ(titles(ctx.fetch(request)), QStringList{QStringLiteral("kept")});
    // Every index the model declares is there.
    for (const auto &[index, statement] : Schema(testModel(), {}).indexStatements())
        EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(index)), 1)
            << qPrintable(statement);
}

// The database and its journals are the user's alone, whatever the umask: a new store, and one an
// earlier version left readable by others (narrowed on opening, journals too).
TEST_F(ObjectStoreFile, DatabaseAndJournalsArePrivate)
{
    // Under umask 022 a file created with mode 0644 keeps it, so the 0600 expected below has to
    // come from the store and not from a strict umask of the test run.
    const mode_t saved = ::umask(022);
    // The umask belongs to the whole process, and a failed ASSERT returns early, so a destructor
    // puts the old value back on every way out of the test.
    struct Restore {
        mode_t m;
        ~Restore() { ::umask(m); }
    } restore{saved};
    // Gives only the permission bits, or -1 when the file cannot be examined, which no expected
    // mode equals.
    auto modeOf = [](const QString &p) {
        struct stat st;
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier file" : "new file");
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        if (earlier) {
            {
                auto coord = open();
                Context ctx(coord);
                ctx.insert(QStringLiteral("Tag"));
                ASSERT_TRUE(ctx.save());
            }
            // SQLite normally deletes the -wal and -shm files when the last connection closes;
            // chmod then fails for them, and only the database is widened.
            for (const char *suffix : {"", "-wal", "-shm"})
                ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0644);
        }
        auto coord = open();
        Context ctx(coord);
        ctx.insert(QStringLiteral("Tag"));
        ASSERT_TRUE(ctx.save());
        for (const char *suffix : {"", "-wal", "-shm"}) {
            // A journal need not exist, so it is checked only if present. The database must exist,
            // and the check after the loop fails with -1 if it does not.
            if (QFileInfo::exists(path + QLatin1String(suffix))) {
                EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600) << suffix;
            }
        }
        EXPECT_EQ(modeOf(path), 0600);
    }
}

// A child process saves in a loop and reports each save that returned; it is killed at a random point.
// After every kill the file must open, pass integrity_check and hold every reported save. Before
// that, children that create the store file are killed in the first milliseconds: whatever they
// leave, the next open gets a working store.
TEST_F(ObjectStoreFile, SurvivesKillDuringSaves)
{
    int killedWhileCreating = 0;
    for (int round = 0; round < 100; ++round) {
        // Every round starts with no store at all, so the kill can fall anywhere in its creation;
        // the rollback journal is removed too, as SQLite would apply a leftover one to the new
        // file.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Coordinator coord(testModel());
            // _exit ends the child without running the exit handlers and static destructors it
            // inherited from the test process.
            _exit(coord.addSqliteStore(path) ? 0 : 3);
        }
        usleep(useconds_t(QRandomGenerator::global()->bounded(0, 6000)));
        // The child may have finished already. Until waitpid collects it, its process ID stays
        // taken, so the signal cannot reach another process.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Both endings are fine, killed or finished with 0; an exit with 3 means the opening
        // itself failed. The count checked after the loop makes sure that some kills did come in
        // time.
        if (WIFSIGNALED(status))
            ++killedWhileCreating;
        else
            ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
        auto coord = std::make_shared<Coordinator>(testModel());
        km::Error err;
        ASSERT_TRUE(coord->addSqliteStore(path, {}, &err)) << "round " << round << ": " << qPrintable(err.toString());
        coord.reset();
        ASSERT_EQ(rawText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok")) << "round " << round;
        ASSERT_TRUE(testModel()->isCompatibleWithMetadata(*Coordinator::metadataForStore(path))) << "round " << round;
    }
    EXPECT_GT(killedWhileCreating, 0);

    QSet<int> reported;
    int next = 1;
    // Unlike above, the file is kept between rounds, so each child goes on from what the killed
    // ones left and the final check covers all rounds.
    for (int round = 0; round < 200; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child counts on from the highest reported number. A save may have been committed
        // without its report: if 5 was stored but only 4 reported, the next child uses 5 again.
        // Two rows with uid 5 do no harm, as the numbers are compared as sets.
        const int first = next;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            auto coord = std::make_shared<Coordinator>(testModel());
            if (!coord->addSqliteStore(path))
                _exit(3);
            Context ctx(coord);
            ObjectRef<> cal = ctx.insert(QStringLiteral("Calendar"));
            cal->setValue(u"title", QStringLiteral("round"));
            for (int n = first;; ++n) {
                // One save spans an event, a tag and the link between them, so a save kept only in
                // part would leave a link without its tag, which the last query looks for.
                auto ev = ctx.insert(QStringLiteral("Event"));
                ev->setValue(u"uid", QString::number(n));
                ev->setValue(u"title", QString(200, QLatin1Char('x')));
                ev->setToOne(u"calendar", cal.get());
                auto tag = ctx.insert(QStringLiteral("Tag"));
                ev->addToMany(u"tags", tag.get());
                if (!ctx.save())
                    _exit(4);
                // The number is sent only after save() returned, so whatever the parent reads must
                // be in the file. A pipe write this small is atomic, so the parent never gets half
                // a number.
                const int32_t v = n;
                if (write(fds[1], &v, sizeof v) != sizeof v)
                    _exit(5);
            }
        }
        // While the parent held its own copy of the write end, the reading loop below would never
        // see the end of the pipe and would hang.
        close(fds[1]);
        // Every tenth round first waits for one save to return, so a slow child (under a sanitizer,
        // on a loaded machine) still has saves that must survive; the kill then comes at a random point.
        if (round % 10 == 0) {
            pollfd pf{fds[0], POLLIN, 0};
            int32_t v;
            if (poll(&pf, 1, 30000) == 1 && read(fds[0], &v, sizeof v) == sizeof v) {
                reported.insert(v);
                next = std::max(next, v + 1);
            }
        }
        usleep(useconds_t(QRandomGenerator::global()->bounded(2000, 25000)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child's loop has no normal end, so an exit means that opening (3), saving (4) or
        // reporting (5) failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
        int32_t v;
        // What the child wrote before it died is still in the pipe; read returns 0 once that is
        // used up, which ends the loop.
        while (read(fds[0], &v, sizeof v) == sizeof v) {
            reported.insert(v);
            next = std::max(next, v + 1);
        }
        close(fds[0]);

        ASSERT_EQ(rawText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok")) << "round " << round;
        auto coord = std::make_shared<Coordinator>(testModel());
        km::Error err;
        ASSERT_TRUE(coord->addSqliteStore(path, {}, &err)) << qPrintable(err.toString());
    }
    // Every save that returned success is in the file (checked once at the end, by raw SQL).
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT uid FROM Item", -1, &s, nullptr);
    QSet<int> stored;
    // The text uid is converted to an integer; a NULL would give 0, which is never reported since
    // the numbers start at 1.
    while (sqlite3_step(s) == SQLITE_ROW)
        stored.insert(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_FALSE(reported.isEmpty());   // saves did return between the kills
    // Checked in this direction only: the file may hold more than was reported, when a kill fell
    // between the save and its report.
    for (int n : reported)
        ASSERT_TRUE(stored.contains(n)) << "lost save " << n;
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\" j LEFT JOIN Tag t ON t._pk = j.b WHERE t._pk IS NULL")), 0);
}
