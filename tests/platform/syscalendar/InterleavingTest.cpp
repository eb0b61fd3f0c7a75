// khal, todoman and this layer editing one tree in turns and at once, the layer's writer killed now
// and then: every round's outside edit is still in the files, every file parses with libical and
// python3-icalendar, and the modes the peers gave the files stay. The 200 rounds run on four trees
// of 50 rounds each, one test process a tree, so that they run side by side.
#include "SysCalFixture.h"

#include "platform/syscalendar/ItemReader.h"
#include "support/SpawnPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

class InterleavingTest : public SysCalFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SysCalFixture::SetUp();
        writeFile(m_dir.path() + QStringLiteral("/khal.conf"),
                  QStringLiteral("[calendars]\n[[local]]\npath = %1/*\ntype = discover\n[locale]\ntimeformat = %H:%M\n"
                                 "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                                 "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = Europe/Berlin\n"
                                 "default_timezone = Europe/Berlin\n[sqlite]\npath = %2/khal.db\n")
                      .arg(root(), m_dir.path())
                      .toUtf8());
        writeFile(m_dir.path() + QStringLiteral("/todoman.py"),
                  QStringLiteral("path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\ncache_path = \"%2/todoman.db\"\ndefault_due = 0\n")
                      .arg(root(), m_dir.path())
                      .toUtf8());
    }
    QStringList icsFiles() const
    {
        QStringList out;
        for (const QString &f : {QStringLiteral("cal"), QStringLiteral("tasks")})
            for (const QString &name : QDir(folder(f)).entryList({QStringLiteral("*.ics")}, QDir::Files))
                out << folder(f) + QLatin1Char('/') + name;
        return out;
    }
    // The file holding the line, or empty.
    QString fileWith(const QByteArray &line) const
    {
        for (const QString &path : icsFiles()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray text = f.readAll().replace("\r\n ", "");
            if (text.contains("\n" + line + "\r\n") || text.contains("\n" + line + "\n"))
                return path;
        }
        return {};
    }
    // A writer of ours in a child process: a new store, one edit of the event or to-do, commit.
    pid_t startWriter(bool event, const QString &mark)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(150000)));
        EKEventStore store;
        km::Error error;
        bool ok = false;
        if (event) {
            const auto events = store.eventsMatchingPredicate(store.predicateForEventsWithStartDateEndDateCalendars(
                km::Date(at("UTC", 2027, 1, 1)), km::Date(at("UTC", 2027, 2, 1)), {}));
            if (!events.isEmpty()) {
                const auto &e = events[int(QRandomGenerator::global()->bounded(events.size()))];
                e->setLocation(mark);
                ok = store.saveEventSpanCommit(e, EKSpanThisEvent, true, &error);
            }
        } else {
            const auto todos = store.remindersMatchingPredicate(
                store.predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {}));
            if (!todos.isEmpty()) {
                const auto &t = todos[int(QRandomGenerator::global()->bounded(todos.size()))];
                t->setTitle(mark);
                ok = store.saveReminderCommit(t, true, &error);
            }
        }
        ::_exit(ok ? 0 : 3); // 3: refused (another program wrote meanwhile)
    }
};

constexpr int kTrees = 4, kRounds = 50;

TEST_P(InterleavingTest, FiftyRoundsWithKhalTodomanAndKilledWritersLoseNoOutsideEdit)
{
    makeFolder(QStringLiteral("cal"), QStringLiteral("Cal"));
    makeFolder(QStringLiteral("tasks"), QStringLiteral("Tasks"));
    constexpr int kEvents = 4, kTodos = 2;
    // Tree t runs rounds 50t to 50t+49 of the 200: the same killed and todoman rounds as one run.
    const int firstRound = GetParam() * kRounds;
    for (int i = 0; i < kEvents; ++i)
        khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Cal"), QStringLiteral("2027-01-%1").arg(4 + i, 2, 10, QLatin1Char('0')),
              QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("Event-%1-").arg(i)});
    // todoman numbers its to-dos anew when their files change: a to-do is known by its place.
    for (int i = 0; i < kTodos; ++i)
        todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QStringLiteral("--location"),
                 QStringLiteral("Start%1").arg(i), QStringLiteral("Todo%1").arg(i)});
    const auto todomanID = [&](const QString &location) {
        for (const QJsonValue v : QJsonDocument::fromJson(todoman({QStringLiteral("--porcelain"), QStringLiteral("list")})).array())
            if (v.toObject().value(QStringLiteral("location")).toString() == location)
                return v.toObject().value(QStringLiteral("id")).toInt();
        return -1;
    };

    // The outside value each item must still hold: event i's title, to-do i's location.
    QStringList eventTitles, todoLocations;
    for (int i = 0; i < kEvents; ++i)
        eventTitles << QStringLiteral("Event-%1-").arg(i);
    for (int i = 0; i < kTodos; ++i)
        todoLocations << QStringLiteral("Start%1").arg(i);
    int killed = 0, refused = 0, written = 0, khalRefused = 0;
    for (int round = firstRound; round < firstRound + kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool kill = round % 10 == 7;
        const bool ourEvent = QRandomGenerator::global()->bounded(2) == 0;
        const pid_t writer = startWriter(ourEvent, QStringLiteral("Ours%1").arg(round));
        ASSERT_GT(writer, 0);
        if (kill) {
            QThread::usleep(QRandomGenerator::global()->bounded(160000));
            ::kill(writer, SIGKILL);
            ++killed;
        }
        int status = 0;
        bool waited = false;
        if (round % 5 == 4) {
            // todoman numbers its to-dos anew when a file changes between its list and its edit:
            // its rounds come after our writer.
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            waited = true;
            const int i = int(QRandomGenerator::global()->bounded(kTodos));
            const int id = todomanID(todoLocations[i]);
            ASSERT_GT(id, 0) << todoLocations[i].toStdString();
            todoLocations[i] = QStringLiteral("Place%1").arg(round);
            todoman({QStringLiteral("edit"), QString::number(id), QStringLiteral("--location"), todoLocations[i]});
        } else {
            const int i = int(QRandomGenerator::global()->bounded(kEvents));
            // Fixed width, so that no title is a part of another (khal edits what its search finds).
            const QString title = QStringLiteral("Khal-%1-").arg(round, 3, 10, QLatin1Char('0'));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
            const km::test::PeerResult r = km::test::spawnPeer(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf 's\\n%s\\nn\\n' \"$1\" | khal -c \"$2\" edit --show-past \"$3\" >/dev/null"),
                 QStringLiteral("sh"), title, m_dir.path() + QStringLiteral("/khal.conf"), eventTitles[i]},
                env);
            ASSERT_TRUE(r.finished);
            if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) {
                eventTitles[i] = title;
            } else {
                // khal checks too: our writer changed the file after khal read it, so khal wrote nothing.
                ASSERT_TRUE(r.err.contains("WrongEtagError")) << r.err.toStdString();
                ++khalRefused;
            }
        }
        if (!waited) {
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        }
        if (WIFEXITED(status))
            (WEXITSTATUS(status) == 0 ? written : refused) += 1;

        for (const QString &title : eventTitles)
            EXPECT_FALSE(fileWith("SUMMARY:" + title.toUtf8()).isEmpty()) << "lost: " << title.toStdString();
        for (const QString &place : todoLocations)
            EXPECT_FALSE(fileWith("LOCATION:" + place.toUtf8()).isEmpty()) << "lost: " << place.toStdString();
        if (HasFailure())
            break;
    }
    EXPECT_EQ(killed, kRounds / 10);
    EXPECT_GT(written, 0);
    RecordProperty("written", written);
    RecordProperty("refused", refused);
    RecordProperty("khalRefused", khalRefused);

    const QStringList files = icsFiles();
    EXPECT_EQ(files.size(), kEvents + kTodos);
    for (const QString &path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const ReadResult r = readItem(f.readAll(), path);
        EXPECT_TRUE(r.file) << path.toStdString() << ": " << r.error.toStdString();
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path.toStdString();
    }
    const QByteArray parsed = python(QStringLiteral("import sys, icalendar\n"
                                                    "for p in sys.argv[1:]:\n"
                                                    "    icalendar.Calendar.from_ical(open(p, 'rb').read())\n"
                                                    "print(len(sys.argv) - 1)\n"),
                                     files);
    EXPECT_EQ(parsed.trimmed(), QByteArray::number(files.size()));
}

INSTANTIATE_TEST_SUITE_P(FourTrees, InterleavingTest, ::testing::Range(0, kTrees));

} // namespace
