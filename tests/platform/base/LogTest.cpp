/*
 * Checks the file logging functions, the formatter and the log file manager against real files in
 * a test container. Messages pass the level and topic filters, are formatted with a tag and a
 * local time, and land in the container's Logs folder, errors at once and the rest through a
 * queue. The tests then read the folder back, directly or through a manager built on the same
 * folder and prefixes. Logging state belongs to the whole process, so the fixture resets it. File
 * logging has to be started before lines can be expected in a file, and queued lines need a flush
 * before they are read.
 */
#include "platform/base/Log.h"
#include "platform/base/TornelLogFileManagerDefault.h"
#include "platform/base/TornelLoggingFormatter.h"
#include "support/TestContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

namespace log_test {

// Reads an ISO instant down to the millisecond; the trailing Z makes it UTC, so the result does
// not depend on the machine's own zone.
std::chrono::system_clock::time_point at(const char *iso)
{
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(dt.toMSecsSinceEpoch()));
}

// Prefix of the files the program may roll and delete. A longer id that merely starts with it does
// not qualify.
const QString kId = QStringLiteral("com.example.helper");
const QString kGroup = QStringLiteral("TEAM.com.example");

class LogFilesTest : public km::test::ContainerTest {
protected:
    // A test that left logging running, or left a filter or zone behind, would change the next
    // one. The topic mask is not reset here, so a test that sets it has to clear it itself.
    void TearDown() override
    {
        km::log::stopFileLogging();
        km::log::setTimeZoneProvider({});
        km::log::setLevelFilter(-1);
        km::test::ContainerTest::TearDown();
    }
    QString logs() const { return containerPath(QStringLiteral("Logs")); }
    // A failed ASSERT in this helper ends the helper alone, not the test that called it.
    void touch(const QString &name) const
    {
        QDir().mkpath(logs());
        QFile f(logs() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }
    QStringList names() const { return QDir(logs()).entryList(QDir::Files, QDir::Name); }
    static QString read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

TEST(LogFormatter, TagFollowsTheLevelMaskNotTheFlag)
{
    // The tag comes from the whole cumulative mask: 1 is an error, 3 adds the warning bit and 7
    // the info bit. The single bits 2 and 4 are no such masks and fall to VER, as do 15, 31 and
    // -1.
    const std::pair<int, const char *> cases[] = {{1, "ERR: "}, {3, "WRN: "}, {7, "INF: "}, {15, "VER: "},
                                                  {31, "VER: "}, {-1, "VER: "}, {2, "VER: "}, {4, "VER: "}};
    for (const auto &[mask, tag] : cases)
        EXPECT_EQ(TornelLoggingFormatter::tagForLevel(mask), QLatin1String(tag)) << mask;
}

TEST(LogFormatter, TimeStampInEnUsAndTheGivenZone)
{
    // Tenths are cut, not rounded: .678 gives .6 and .999 gives .9, so a second never carries
    // over. Hours run on a twelve-hour clock, which makes midnight 12 AM. The zone can change the
    // date too: 00:30 UTC on 1 July is 20:30 on 30 June in New York. Lord Howe has no letter
    // abbreviation, so its summer offset of +11 is printed instead.
    struct Case {
        const char *instant;
        const char *zone;
        const char *expected;
    } cases[] = {
        {"2024-03-05T15:04:05.678Z", "Europe/Paris", "Tue 2024-Mar-05 04:04:05.6 PM CET"},
        {"2024-07-01T00:30:00.050Z", "America/New_York", "Sun 2024-Jun-30 08:30:00.0 PM EDT"},
        {"2024-01-01T00:00:00.999Z", "UTC", "Mon 2024-Jan-01 12:00:00.9 AM UTC"},
        {"2023-10-01T02:45:00.000Z", "Australia/Lord_Howe", "Sun 2023-Oct-01 01:45:00.0 PM +11"},
    };
    for (const auto &c : cases) {
        const QTimeZone zone(QByteArray(c.zone));
        ASSERT_TRUE(zone.isValid()) << c.zone;
        EXPECT_EQ(TornelLoggingFormatter::timestamp(at(c.instant), zone).toStdString(), c.expected) << c.zone;
    }
    // The number 0x1a2b appears in lower-case hexadecimal without a prefix.
    const QString line = TornelLoggingFormatter::formatLogMessage(7, at("2024-03-05T15:04:05.678Z"), 0x1a2b,
                                                                  QStringLiteral("[A b] c"), QTimeZone("Europe/Paris"));
    EXPECT_EQ(line, QStringLiteral("INF: [Tue 2024-Mar-05 04:04:05.6 PM CET][1a2b] [A b] c"));
}

TEST_F(LogFilesTest, SortsByPrefixThenNameDate)
{
    touch(kId + QStringLiteral(" 2024-01-02 08-00.log"));
    touch(kId + QStringLiteral(" 2024-01-01 22-00.archived.log")); // the evening before
    touch(kId + QStringLiteral(" garbled.log"));                   // no date: counts as now
    touch(kId + QStringLiteral(" 2024-01-02 08-00 3.log"));         // later files of one minute
    touch(kId + QStringLiteral(" 2024-01-02 08-00 2.archived.log"));
    touch(kGroup + QStringLiteral(" 2020-01-01 00-00.log"));
    touch(QStringLiteral("com.other.app 2019-01-01 00-00.log"));
    touch(kId + QStringLiteral(" 2023-01-01 00-00.txt"));
    TornelLogFileManagerDefault m(logs(), kId, kGroup);
    QStringList sorted;
    for (const QString &p : m.allSortedLogFilePaths())
        sorted << QFileInfo(p).fileName();
    // Files of one minute are ordered by their counter: none, then 2, then 3, archived or not. The
    // garbled name sorts last because now is later than the other dates. The other program's file
    // and the .txt are left out, since both prefix and extension have to fit.
    EXPECT_EQ(sorted, (QStringList{kGroup + QStringLiteral(" 2020-01-01 00-00.log"),
                                   kId + QStringLiteral(" 2024-01-01 22-00.archived.log"),
                                   kId + QStringLiteral(" 2024-01-02 08-00.log"),
                                   kId + QStringLiteral(" 2024-01-02 08-00 2.archived.log"),
                                   kId + QStringLiteral(" 2024-01-02 08-00 3.log"), kId + QStringLiteral(" garbled.log")}))
        << sorted.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m.ownLogFilePaths().size(), 5); // the app-group file is listed but never ours to roll
    EXPECT_TRUE(m.isRelatedLogFile(kGroup + QStringLiteral(" x.log")));
    EXPECT_FALSE(m.isRelatedLogFile(QStringLiteral("com.other.app x.log")));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(TornelLogFileManagerDefault(containerPath(QStringLiteral("none")), kId, kGroup).unsortedRelatedLogFilePaths().isEmpty());
}

TEST_F(LogFilesTest, StartingKeepsAtMostEightOwnFilesAndNoOneElses)
{
    // The old dates lie in the names alone; on disk these files were all made just now. Ten
    // archived files and the newly opened one make eleven, so the three oldest by name go, and
    // days 4 to 10 stay beside the current file.
    for (int day = 1; day <= 10; ++day)
        touch(kId + QStringLiteral(" 2020-01-%1 10-00.archived.log").arg(day, 2, 10, QLatin1Char('0')));
    touch(kId + QStringLiteral("x 2000-01-01 00-00.log")); // another program whose id merely begins with ours
    touch(kGroup + QStringLiteral(" 2000-01-01 00-00.log"));
    touch(QStringLiteral("com.other.app 2000-01-01 00-00.log"));
    ASSERT_TRUE(km::log::startFileLogging(containerDir(), kId));
    const QStringList n = names();
    EXPECT_FALSE(n.contains(kId + QStringLiteral(" 2020-01-01 10-00.archived.log")));
    EXPECT_FALSE(n.contains(kId + QStringLiteral(" 2020-01-02 10-00.archived.log")));
    EXPECT_FALSE(n.contains(kId + QStringLiteral(" 2020-01-03 10-00.archived.log")));
    EXPECT_TRUE(n.contains(kId + QStringLiteral(" 2020-01-04 10-00.archived.log")));
    EXPECT_TRUE(n.contains(kId + QStringLiteral("x 2000-01-01 00-00.log")));
    EXPECT_TRUE(n.contains(kGroup + QStringLiteral(" 2000-01-01 00-00.log")));
    EXPECT_TRUE(n.contains(QStringLiteral("com.other.app 2000-01-01 00-00.log")));
    const QString current = QFileInfo(km::log::currentLogFilePath()).fileName();
    // The first file of its minute carries neither a counter nor the archived mark.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^com\\.example\\.helper \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d\\.log$"))
                    .match(current)
                    .hasMatch())
        << current.toStdString();
    EXPECT_EQ(TornelLogFileManagerDefault(logs(), kId, kGroup).ownLogFilePaths().size(), 8);
    const QFileDevice::Permissions perms = QFileInfo(logs()).permissions();
    // This check and the next together demand mode 0700: nothing for group and others, everything
    // for the owner.
    EXPECT_EQ(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                       | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Names carry the creation minute in GMT whatever the zone of the time handed in.
    const QDateTime evening(QDate(2024, 3, 5), QTime(23, 30, 59), QTimeZone("America/New_York"));
    // New York is five hours behind GMT on this day, so 23:30:59 on the 5th becomes 04:30:59 on
    // the 6th. The name drops the seconds, which is why reading the date back gives an instant 59
    // seconds earlier.
    EXPECT_EQ(TornelLogFileManagerDefault::fileNameDate(evening), QStringLiteral("2024-03-06 04-30"));
    EXPECT_EQ(TornelLogFileManagerDefault::creationDateOf(kId + QStringLiteral(" 2024-03-06 04-30.archived.log")),
              evening.toUTC().addSecs(-59));
}

TEST_F(LogFilesTest, RollingBySizeArchivesAndStillKeepsEight)
{
    km::log::FileLoggingOptions small;
    // A line here takes roughly 90 bytes, so a file of this size holds only a few, and 80 lines
    // fill far more than eight files. One run thus covers both rolling and the deletion of the
    // oldest.
    small.maximumFileSize = 300;
    ASSERT_TRUE(km::log::startFileLogging(containerDir(), kId, small));
    for (int i = 0; i < 80; ++i)
        KM_LOG_WARN(QStringLiteral("[Roller roll] line %1 with some padding text").arg(i));
    // Warnings go through the queue, so the files can be counted only once it has been written
    // out.
    km::log::flush();
    const QStringList own = TornelLogFileManagerDefault(logs(), kId, kGroup).ownLogFilePaths();
    EXPECT_EQ(own.size(), 8);
    int archived = 0;
    for (const QString &p : own)
        archived += TornelLogFileManagerDefault::isArchived(p);
    EXPECT_EQ(archived, 7);
    EXPECT_EQ(own.last(), km::log::currentLogFilePath()) << own.join(QLatin1Char('|')).toStdString();
    QString all;
    for (const QString &p : own)
        all += read(p);
    // The newest lines are kept, in order across the files; the oldest files went.
    EXPECT_TRUE(all.contains(QStringLiteral("line 79 ")));
    EXPECT_FALSE(all.contains(QStringLiteral("line 0 ")));
    EXPECT_LT(all.indexOf(QStringLiteral("line 70 ")), all.indexOf(QStringLiteral("line 79 ")));
}

TEST_F(LogFilesTest, ErrorsAreWrittenAtOnceTheRestThroughTheQueue)
{
    // A fixed zone lets the pattern below name it; the abbreviation is CET or CEST by the season
    // in which the test runs.
    km::log::setTimeZoneProvider([] { return QTimeZone("Europe/Paris"); });
    ASSERT_TRUE(km::log::startFileLogging(containerDir(), kId));
    const QString path = km::log::currentLogFilePath();
    KM_LOG_ERROR(QStringLiteral("[KMTest run] failed: %1").arg(42));
    EXPECT_TRUE(read(path).contains(QStringLiteral("] [KMTest run] failed: 42\n"))); // no flush needed
    std::thread t([] { KM_LOG_INFO(QStringLiteral("from a thread")); });
    t.join();
    KM_LOG_VERBOSE(QStringLiteral("verbose"));
    km::log::setLevelFilter(km::log::Error | km::log::Warning);
    KM_LOG_INFO(QStringLiteral("filtered out")); // its flag is info, though its mask holds the error bit
    KM_LOG_DEBUG(QStringLiteral("filtered out too"));
    int formatted = 0;
    // The comma expression counts how often the message argument is evaluated. The macro has to
    // test the filter first, so side effects in the argument do not happen for a dropped message.
    KM_LOG_VERBOSE((++formatted, QStringLiteral("never formatted")));
    EXPECT_EQ(formatted, 0) << "a filtered-out message was formatted";
    km::log::setLevelFilter(-1);
    // With Sync alone in the mask, the Sync line is written and the EK line is dropped, though
    // both have the same level.
    km::log::setTopicMask(km::log::Sync);
    KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask, QStringLiteral("sync topic"));
    KM_LOG_TOPIC(km::log::EK, km::log::InfoMask, QStringLiteral("ek topic"));
    km::log::setTopicMask(0);
    km::log::flush();
    const QStringList lines = read(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Of eight messages four are left: the error, the info from the thread, the first verbose one
    // and the Sync one. Three fail the level filter and one the topic mask.
    ASSERT_EQ(lines.size(), 4) << read(path).toStdString();
    const QRegularExpression shape(QStringLiteral(
        "^(ERR|WRN|INF|VER): \\[\\w{3} \\d{4}-\\w{3}-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d [AP]M CES?T\\]\\[[0-9a-f]+\\] .+$"));
    for (const QString &l : lines)
        EXPECT_TRUE(shape.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("ERR: ")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("INF: ")) && lines.at(1).endsWith(QStringLiteral("from a thread")));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("VER: ")));
    EXPECT_TRUE(lines.at(3).endsWith(QStringLiteral("sync topic")));
}

// A process that leaves through exit() with lines still queued (the display server went away):
// the lines are written while the zone code they are stamped with still stands. Run in a child.
TEST_F(LogFilesTest, LinesQueuedAtExitAreWrittenBeforeTheStaticsGo)
{
    // The child runs this body again: it writes where the parent looks.
    if (!qEnvironmentVariableIsSet("KM_LOG_EXIT_DIR"))
        qputenv("KM_LOG_EXIT_DIR", QFile::encodeName(containerDir()));
    const QString dir = qEnvironmentVariable("KM_LOG_EXIT_DIR");
    // Enough lines that the queue is most likely still long when the child calls exit.
    constexpr int kLines = 20000;
    // In this style the child starts the program anew and runs the test from the top with a
    // fixture of its own; the environment variable is what hands it the parent's folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(km::log::startFileLogging(dir, kId));
            km::log::stopFileLoggingAtExit();
            // A zone made per line, as the program's provider may: its cache is built after start.
            km::log::setTimeZoneProvider([] { return QTimeZone("America/New_York"); });
            for (int i = 0; i < kLines; ++i)
                KM_LOG_INFO(QStringLiteral("queued %1").arg(i));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const QStringList files = QDir(dir + QStringLiteral("/Logs")).entryList(QDir::Files);
    // The default size limit has to leave all lines in one file, as the count below reads only the
    // first.
    ASSERT_EQ(files.size(), 1);
    const QString text = read(dir + QStringLiteral("/Logs/") + files.first());
    EXPECT_EQ(text.count(QLatin1Char('\n')), kLines);
    EXPECT_TRUE(text.endsWith(QStringLiteral("queued %1\n").arg(kLines - 1)));
    // The variable is set only when absent, so leaving it would point a repeated run at this run's
    // folder.
    qunsetenv("KM_LOG_EXIT_DIR");
}

TEST_F(LogFilesTest, RestartAppendsToTheYoungFile)
{
    ASSERT_TRUE(km::log::startFileLogging(containerDir(), kId));
    const QString first = km::log::currentLogFilePath();
    KM_LOG_ERROR(QStringLiteral("one"));
    km::log::stopFileLogging();
    ASSERT_TRUE(km::log::startFileLogging(containerDir(), kId));
    // A restart goes on with the last file while it is young. Both errors are written at once, so
    // the two line ends are there without a flush.
    EXPECT_EQ(km::log::currentLogFilePath(), first);
    KM_LOG_ERROR(QStringLiteral("two"));
    EXPECT_EQ(read(first).count(QLatin1Char('\n')), 2);
}

TEST_F(LogFilesTest, UnwritableFolderIsReported)
{
    QFile blocker(containerPath(QStringLiteral("Logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // A failed start leaves nothing half open: it returns false, the current path stays empty, and
    // a later error message has to get by without a file.
    EXPECT_FALSE(km::log::startFileLogging(containerDir(), kId));
    EXPECT_TRUE(km::log::currentLogFilePath().isEmpty());
    KM_LOG_ERROR(QStringLiteral("still goes to stderr"));
}

} // namespace log_test
