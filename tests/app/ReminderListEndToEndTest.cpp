// The helper on the test desktop (Xvfb, xfce4-panel, dunst, the accessibility bus) over a vdir tree
// whose to-do folder todoman also uses, new tasks set to go to the system reminder lists as the task
// preferences record it: a task typed into the Today popover's quick entry becomes a file of the
// list that todoman lists and the next start's Today list shows once; New Task from the list's menu
// and a title typed into its editor become a file due today; the check box of the list's
// to-do completes its file, PRIORITY and LF line endings as they were; a to-do alarm reaches dunst
// with "Complete", and choosing it in dunst's own menu completes the file.
#include "AppFixture.h"
#include "XfceDesktop.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "settings/SuiteFile.h"
#include "support/SpawnPeer.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace reminder_list_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 120000; // the sanitizer builds start slowly, the panel too

class ReminderListEndToEndTest : public km::test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString missing = km::test::XfceDesktop::missingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed (scripts/setup installs them): " << missing.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("todoman")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dunstctl")).isEmpty())
            GTEST_SKIP() << "not installed: todoman, dunst's dunstctl";
        if (!km::test::XfceDesktop::accessibilityInstalled())
            GTEST_SKIP() << "not installed (scripts/setup installs them): at-spi2-core, python3-pyatspi";
        ASSERT_TRUE(dir.isValid());
        // dunst logs the time (Unix seconds) and summary of every notification it shows, and its context menu
        // program records what dunst offers and chooses the "Complete" entry.
        const QString logger = dir.filePath(QStringLiteral("shown.sh"));
        const QString chooser = dir.filePath(QStringLiteral("choose.sh"));
        write(logger, QStringLiteral("#!/bin/sh\nprintf '%s %s\\n' \"$(date +%s)\" \"$2\" >> '%1'\n")
                          .arg(dir.filePath(QStringLiteral("shown")))
                          .toUtf8());
        write(chooser, QStringLiteral("#!/bin/sh\ntee '%1' | grep -m1 'Complete'\n")
                           .arg(dir.filePath(QStringLiteral("offered")))
                           .toUtf8());
        for (const QString &script : {logger, chooser})
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        desktop.setDunstConfig(
            QStringLiteral("[global]\n    dmenu = %1\n[shown]\n    summary = \"*\"\n    script = %2\n")
                .arg(chooser, logger)
                .toUtf8());
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startAccessibility(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();

        cals = containerDir() + QStringLiteral("/cals");
        tasks = cals + QStringLiteral("/tasks");
        ASSERT_TRUE(QDir().mkpath(cals + QStringLiteral("/personal")));
        ASSERT_TRUE(QDir().mkpath(tasks));
        write(tasks + QStringLiteral("/displayname"), "Tasks");
        // A to-do as vdirsyncer stores it from a server: LF line endings, a priority of 3, due today.
        write(tasks + QStringLiteral("/water.ics"),
              QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VTODO\nUID:water-1\n"
                             "DTSTAMP:20260101T000000Z\nDUE;VALUE=DATE:%1\nPRIORITY:3\nSUMMARY:Water plants\n"
                             "END:VTODO\nEND:VCALENDAR\n")
                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                  .toUtf8());
        write(dir.filePath(QStringLiteral("todoman.py")),
              QStringLiteral("path = \"%1\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                             "cache_path = \"%2/todoman.db\"\n")
                  .arg(tasks, dir.path())
                  .toUtf8());
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        ASSERT_TRUE(suite.update([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMSystemCalendarFolders"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), cals},
                                                   {QStringLiteral("kind"), 0},
                                                   {QStringLiteral("title"), QStringLiteral("Local")}}});
            // New tasks go to the reminder lists, as choosing a list in the task preferences records it.
            stored.insert(QStringLiteral("KMEKReminderSupportOn"), true);
            stored.insert(QStringLiteral("KMDefaultTaskCalendarID_URL"), QStringLiteral("reminders://"));
        }));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The list's file other than the given one whose summary is the title (empty when none).
    QString fileTitled(const QString &title) const
    {
        for (const QString &name : QDir(tasks).entryList({QStringLiteral("*.ics")}, QDir::Files))
            if (read(tasks + u'/' + name).contains(QStringLiteral("SUMMARY:%1\r\n").arg(title).toUtf8()) ||
                read(tasks + u'/' + name).contains(QStringLiteral("SUMMARY:%1\n").arg(title).toUtf8()))
                return tasks + u'/' + name;
        return {};
    }
    int filesTitled(const QString &title) const
    {
        int n = 0;
        for (const QString &name : QDir(tasks).entryList({QStringLiteral("*.ics")}, QDir::Files))
            n += read(tasks + u'/' + name).contains(QStringLiteral("SUMMARY:%1").arg(title).toUtf8()) ? 1 : 0;
        return n;
    }
    QString todoman(const QStringList &args) const
    {
        const km::test::PeerResult r = km::test::spawnPeer(
            QStringLiteral("todoman"),
            QStringList{QStringLiteral("--config"), dir.filePath(QStringLiteral("todoman.py")),
                        QStringLiteral("--porcelain")} +
                args,
            QProcessEnvironment::systemEnvironment(), 120000);
        EXPECT_TRUE(r.finished && r.status == 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }
    QProcessEnvironment helperEnvironment() const
    {
        QProcessEnvironment env = desktop.helperEnvironment(containerDir());
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        return env;
    }
    QJsonArray named(const QString &name) const { return desktop.accessibleNamed(QStringLiteral("AlmanderHelper"), name); }
    int rowsNamed(const QString &title) const { return desktop.rowsNamed(QStringLiteral("AlmanderHelper"), title); }
    // Starts the program, clicks its panel item and waits until the popover shows the title's row.
    void openToday(km::test::PeerProcess &helper, const QString &title)
    {
        ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
        QRect icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); },
                              kWaitMs))
            << "the panel draws no item: " << helper.errors().toStdString();
        ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
        ASSERT_TRUE(desktop.click(icon.center(), 1));
        ASSERT_TRUE(waitUntil([&] { return rowsNamed(title) > 0; }, kWaitMs))
            << "the popover reads no " << title.toStdString() << " row: "
            << QJsonDocument(desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
                   .toJson()
                   .toStdString()
            << helper.errors().right(3000).toStdString();
    }
    bool popoverHasTheKeyboard() const { return desktop.popoverHasTheKeyboard(); }

    km::test::XfceDesktop desktop;
    QTemporaryDir dir;
    QString cals;
    QString tasks;
};

TEST_F(ReminderListEndToEndTest,
       AQuickEntryTaskAndACheckedToDoOfAVdirListReachTheirFilesTodomanAndTheNextStart)
{
    const QByteArray waterBefore = read(tasks + QStringLiteral("/water.ics"));
    {
        km::test::PeerProcess helper;
        ASSERT_NO_FATAL_FAILURE(openToday(helper, QStringLiteral("Water plants")));
        ASSERT_TRUE(waitUntil([&] { return popoverHasTheKeyboard(); }, kWaitMs))
            << "the popover has no keyboard";
        ASSERT_TRUE(desktop.type(QStringLiteral("todo Buy milk today")));
        ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
        ASSERT_TRUE(waitUntil([&] { return !fileTitled(QStringLiteral("Buy milk")).isEmpty(); }, kWaitMs))
            << "no file for the typed task: " << QDir(tasks).entryList().join(u' ').toStdString()
            << helper.errors().right(4000).toStdString();
        const QByteArray milk = read(fileTitled(QStringLiteral("Buy milk")));
        EXPECT_TRUE(milk.contains("BEGIN:VTODO")) << milk.toStdString();
        EXPECT_TRUE(todoman({QStringLiteral("list")}).contains(QStringLiteral("Buy milk")));
        EXPECT_TRUE(waitUntil([&] { return rowsNamed(QStringLiteral("Buy milk")) == 1; }, kWaitMs))
            << "the Today list shows the typed task " << rowsNamed(QStringLiteral("Buy milk")) << " times";

        // The check box at the head of the to-do's row.
        const QJsonObject row = named(QStringLiteral("Water plants")).first().toObject();
        const QPoint box(row[QStringLiteral("x")].toInt() + 13, row[QStringLiteral("y")].toInt() + 13);
        ASSERT_TRUE(desktop.click(box, 1));
        const QString water = tasks + QStringLiteral("/water.ics");
        ASSERT_TRUE(waitUntil([&] { return read(water).contains("STATUS:COMPLETED"); }, kWaitMs))
            << "the checked to-do's file: " << read(water).toStdString()
            << QJsonDocument(row).toJson().toStdString() << helper.errors().right(4000).toStdString();
        const QByteArray done = read(water);
        EXPECT_TRUE(done.contains("\nCOMPLETED:")) << done.toStdString();
        EXPECT_TRUE(done.contains("\nPRIORITY:3\n")) << done.toStdString();
        EXPECT_FALSE(done.contains('\r')) << "CR in an LF file: " << done.toStdString();
        EXPECT_TRUE(done.contains("\nUID:water-1\n")) << done.toStdString();
        EXPECT_NE(done, waterBefore);
        EXPECT_TRUE(todoman({QStringLiteral("list"), QStringLiteral("--status"), QStringLiteral("COMPLETED")})
                        .contains(QStringLiteral("Water plants")));
        EXPECT_FALSE(todoman({QStringLiteral("list")}).contains(QStringLiteral("Water plants")));
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    EXPECT_EQ(filesTitled(QStringLiteral("Buy milk")), 1);

    // The next start reads the list again: the typed task once, one file.
    km::test::PeerProcess again;
    ASSERT_NO_FATAL_FAILURE(openToday(again, QStringLiteral("Buy milk")));
    EXPECT_EQ(rowsNamed(QStringLiteral("Buy milk")), 1);
    EXPECT_EQ(filesTitled(QStringLiteral("Buy milk")), 1);
    EXPECT_TRUE(todoman({QStringLiteral("list")}).contains(QStringLiteral("Buy milk")));
    EXPECT_EQ(again.terminate(), 0) << again.errors().right(2000).toStdString();
}

// The alarm fires a minute and a half after the program starts; dunst shows it, its menu offers
// Complete, and the choice reaches the program as dunst's ActionInvoked.
TEST_F(ReminderListEndToEndTest, AToDoAlarmOfAVdirListReachesDunstWithCompleteAndChoosingItCompletesTheFile)
{
    const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(600 + 90);
    const QString rent = tasks + QStringLiteral("/rent.ics");
    write(rent,
          QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VTODO\nUID:rent-1\n"
                         "DTSTAMP:20260101T000000Z\nDUE:%1\nPRIORITY:2\nSUMMARY:Pay rent\nBEGIN:VALARM\n"
                         "ACTION:DISPLAY\nDESCRIPTION:Pay rent\nTRIGGER:-PT10M\nEND:VALARM\nEND:VTODO\n"
                         "END:VCALENDAR\n")
              .arg(due.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
              .toUtf8());
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    const QString shown = dir.filePath(QStringLiteral("shown"));
    ASSERT_TRUE(waitUntil([&] { return read(shown).contains("Pay rent") || !helper.running(); }, 200000))
        << "dunst showed: " << read(shown).toStdString() << helper.errors().right(4000).toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().right(4000).toStdString();
    // Not before its time (a late one is the machine's load; the log has whole seconds).
    const QList<QByteArray> line = read(shown).split(' ');
    EXPECT_GE(line.first().toLongLong(), due.addSecs(-600).toSecsSinceEpoch() - 1)
        << read(shown).toStdString();

    // dunst's context menu, as its shortcut opens it: the chooser picks Complete.
    const km::test::PeerResult menu = km::test::spawnPeer(
        QStringLiteral("dunstctl"), {QStringLiteral("context")}, desktop.environment(), 60000);
    ASSERT_TRUE(menu.finished && menu.status == 0) << menu.err.toStdString();
    ASSERT_TRUE(waitUntil([&] { return read(rent).contains("STATUS:COMPLETED"); }, kWaitMs))
        << "dunst offered: " << read(dir.filePath(QStringLiteral("offered"))).toStdString()
        << "\nthe file: " << read(rent).toStdString() << helper.errors().right(4000).toStdString();
    EXPECT_TRUE(read(dir.filePath(QStringLiteral("offered"))).contains("Complete"));
    const QByteArray done = read(rent);
    EXPECT_TRUE(done.contains("\nPRIORITY:2\n")) << done.toStdString();
    // The due time keeps its UTC form: no zone of the machine's, no VTIMEZONE.
    EXPECT_TRUE(
        done.contains("\nDUE:" + due.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8() + '\n'))
        << done.toStdString();
    EXPECT_FALSE(done.contains("VTIMEZONE")) << done.toStdString();
    EXPECT_FALSE(done.contains('\r')) << "CR in an LF file: " << done.toStdString();
    EXPECT_TRUE(todoman({QStringLiteral("list"), QStringLiteral("--status"), QStringLiteral("COMPLETED")})
                    .contains(QStringLiteral("Pay rent")));
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
}

// The Today list's menu on its empty area: New Task opens the task editor for the day shown; a
// title typed and Return make a file of the list, due today, that todoman lists.
TEST_F(ReminderListEndToEndTest, ANewTaskFromTheTodayListsMenuBecomesAFileOfTheListDueToday)
{
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(openToday(helper, QStringLiteral("Water plants")));
    QJsonObject list;
    for (const QJsonValue &o : desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
        if (o[QStringLiteral("role")].toString() == QLatin1String("tree"))
            list = o.toObject();
    ASSERT_FALSE(list.isEmpty());
    const auto popovers = [&] {
        QJsonArray out;
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("types")].toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")))
                out.append(w);
        return out;
    };
    const int before = int(popovers().size());
    // Below the last row; the menu takes the keyboard: its second entry is New Task.
    const QPoint empty(list[QStringLiteral("x")].toInt() + list[QStringLiteral("width")].toInt() / 2,
                       list[QStringLiteral("y")].toInt() + list[QStringLiteral("height")].toInt() - 30);
    ASSERT_TRUE(desktop.click(empty, 3));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonValue &w : desktop.windows())
                if (w[QStringLiteral("override")].toBool() && w[QStringLiteral("x")].toInt() == empty.x())
                    return true;
            return false;
        },
        kWaitMs))
        << "no menu: " << QJsonDocument(desktop.windows()).toJson().toStdString();
    ASSERT_TRUE(desktop.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    QJsonObject editor;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray now = popovers();
            for (const QJsonValue &w : now)
                if (now.size() > before &&
                    w[QStringLiteral("x")].toInt() != list[QStringLiteral("x")].toInt() - 4)
                    editor = w.toObject();
            return !editor.isEmpty();
        },
        kWaitMs))
        << "no editor: " << QJsonDocument(desktop.windows()).toJson().toStdString()
        << helper.errors().right(3000).toStdString();
    // No window manager gives the editor the keyboard: a click into its title field at its top.
    ASSERT_TRUE(desktop.click(
        QPoint(editor[QStringLiteral("x")].toInt() + editor[QStringLiteral("width")].toInt() / 2,
               editor[QStringLiteral("y")].toInt() + 24),
        1));
    ASSERT_TRUE(desktop.type(QStringLiteral("Call Ann")));
    ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return !fileTitled(QStringLiteral("Call Ann")).isEmpty(); }, kWaitMs))
        << "no file for the new task: " << QDir(tasks).entryList().join(u' ').toStdString()
        << QJsonDocument(desktop.windows()).toJson().toStdString()
        << helper.errors().right(4000).toStdString();
    const QByteArray text = read(fileTitled(QStringLiteral("Call Ann")));
    // Due on the day shown, in whichever form the program writes it.
    const QRegularExpression dueToday(QStringLiteral("\\nDUE[^:\\r\\n]*:%1")
                                          .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    EXPECT_TRUE(dueToday.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
    EXPECT_FALSE(text.contains("19991231")) << text.toStdString();
    EXPECT_TRUE(todoman({QStringLiteral("list")}).contains(QStringLiteral("Call Ann")));
    // The popover closed as the editor took the pointer: the panel item opens it again.
    if (rowsNamed(QStringLiteral("Water plants")) == 0) {
        ASSERT_TRUE(desktop.click(desktop.itemOnPanel().center(), 1));
    }
    EXPECT_TRUE(waitUntil([&] { return rowsNamed(QStringLiteral("Call Ann")) == 1; }, kWaitMs))
        << "the Today list shows the new task " << rowsNamed(QStringLiteral("Call Ann")) << " times: "
        << QJsonDocument(desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
               .toJson(QJsonDocument::Compact)
               .toStdString()
        << QJsonDocument(desktop.windows()).toJson(QJsonDocument::Compact).toStdString() << "\n"
        << text.toStdString();
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
}

} // namespace reminder_list_end_to_end_test
