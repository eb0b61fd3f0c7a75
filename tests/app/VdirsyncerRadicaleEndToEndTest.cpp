// The README's vdirsyncer set-up against a real CalDAV server: Debian's radicale on 127.0.0.1 holds
// a calendar and a task list, vdirsyncer is configured with the README's own example (only the
// server's address replaced; the password stored and fetched as the README says) and its
// discover and sync commands bring them into ~/.local/share/calendars, and the helper on the test
// desktop (Xvfb, xfce4-panel, dunst, the accessibility bus) works on those folders through its
// windows: a quick entry event, a title typed into the event editor, a checked to-do and a deleted
// event reach the server with the next sync, and nothing else does; an event edited on the server
// shows in the Today list after the sync after that.
#include "AppFixture.h"
#include "XfceDesktop.h"
#include "peers/FakeMainApp.h"
#include "peers/ListeningPeer.h"
#include "peers/PeerProcess.h"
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
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vdirsyncer_radicale_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 120000; // the sanitizer builds start slowly, the panel too
const char kPassword[] = "right-horse-battery";

// A PUT with Basic authentication through Python's urllib: argv url user password file; prints the status.
const char kPut[] = R"(
import base64, sys, urllib.request
url, user, password, path = sys.argv[1:5]
body = open(path, 'rb').read()
req = urllib.request.Request(url, data=body, method='PUT')
req.add_header('Content-Type', 'text/calendar; charset=utf-8')
req.add_header('Authorization', 'Basic ' + base64.b64encode((user + ':' + password).encode()).decode())
with urllib.request.urlopen(req) as r:
    print(r.status)
)";

QString utc(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// An event of today at the local hour, as a server keeps it (CRLF).
QByteArray event(const QString &uid, const QString &title, int hour)
{
    const QDateTime start(QDate::currentDate(), QTime(hour, 0));
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                          "DTSTAMP:20260101T000000Z\r\nDTSTART:%2\r\nDTEND:%3\r\nSUMMARY:%4\r\nEND:VEVENT\r\n"
                          "END:VCALENDAR\r\n")
        .arg(uid, utc(start), utc(start.addSecs(3600)), title)
        .toUtf8();
}

// The event the editor renames: at 09:00 in Berlin's zone with its VTIMEZONE, and the properties a
// server keeps that the program has no field for (a folded description, categories, a class, an
// extension property with a parameter, non-ASCII text).
QByteArray zonedEvent()
{
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/"
               "Berlin\r\n"
               "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
               "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
               "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\n"
               "TZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:"
               "planning-1\r\n"
               "DTSTAMP:20260101T000000Z\r\nCREATED:20251201T080000Z\r\nLAST-MODIFIED:20251201T080000Z\r\n"
               "SEQUENCE:2\r\nDTSTART;TZID=Europe/Berlin:%1T090000\r\nDTEND;TZID=Europe/Berlin:%1T100000\r\n"
               "SUMMARY:Planning\r\nLOCATION:Room 4 – Ærø\r\nDESCRIPTION:Agenda: budget\\, hiring\\, and the "
               "long list of "
               "things that makes this\r\n  line fold at seventy-five "
               "octets\r\nCATEGORIES:Work,Q1\r\nCLASS:PRIVATE\r\n"
               "X-ORG-ROOM;X-FLOOR=3:North wing\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(day)
        .toUtf8();
}

QByteArray todo(const QString &uid, const QString &title, int priority, const QString &more = {})
{
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:%1\r\n"
                          "DTSTAMP:20260101T000000Z\r\nDUE;VALUE=DATE:%2\r\nPRIORITY:%3\r\nSUMMARY:%4\r\n%5"
                          "END:VTODO\r\nEND:VCALENDAR\r\n")
        .arg(uid, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), QString::number(priority), title,
             more)
        .toUtf8();
}

// An item's content lines, unfolded, whichever line ending it has.
QStringList contentLines(const QByteArray &text)
{
    QString t = QString::fromUtf8(text);
    t.replace(QRegularExpression(QStringLiteral("\\r?\\n[ \\t]")), QString());
    QStringList lines = t.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// The names of the properties whose lines differ between two versions of an item.
QStringList changedProperties(const QByteArray &before, const QByteArray &after)
{
    const QStringList a = contentLines(before), b = contentLines(after);
    QStringList names;
    for (const QString &l : a + b)
        if (a.contains(l) != b.contains(l)) {
            const QString name = l.left(l.indexOf(QRegularExpression(QStringLiteral("[;:]"))));
            if (!names.contains(name))
                names << name;
        }
    names.sort();
    return names;
}

class VdirsyncerRadicaleEndToEndTest : public km::test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString missing = km::test::XfceDesktop::missingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed (scripts/setup installs them): " << missing.toStdString();
        for (const char *program : {"radicale", "vdirsyncer", "secret-tool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << "not installed (scripts/setup installs it): " << program;
        if (!km::test::XfceDesktop::accessibilityInstalled())
            GTEST_SKIP() << "not installed (scripts/setup installs them): at-spi2-core, python3-pyatspi";
        ASSERT_TRUE(dir.isValid());
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startAccessibility(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
        home = desktop.environment().value(QStringLiteral("HOME"));
        calendars = home + QStringLiteral("/.local/share/calendars");

        // The README's example, its account name and the commands it gives.
        QFile readmeFile(QStringLiteral(KM_PROJECT_README));
        ASSERT_TRUE(readmeFile.open(QIODevice::ReadOnly)) << KM_PROJECT_README;
        readme = QString::fromUtf8(readmeFile.readAll());
        const QRegularExpressionMatch block =
            QRegularExpression(QStringLiteral("```ini\\n(# ~/\\.config/vdirsyncer/config\\n.*?)```"),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(readme);
        ASSERT_TRUE(block.hasMatch()) << "README.md has no vdirsyncer example block";
        config = block.captured(1);
        const QRegularExpressionMatch user =
            QRegularExpression(QStringLiteral("\\nusername = \"([^\"]+)\"")).match(config);
        ASSERT_TRUE(user.hasMatch()) << config.toStdString();
        account = user.captured(1);

        // Radicale with the account, a calendar of three events and a task list of two to-dos.
        storage = dir.filePath(QStringLiteral("storage"));
        personal = storage + QStringLiteral("/collection-root/") + account + QStringLiteral("/personal");
        tasks = storage + QStringLiteral("/collection-root/") + account + QStringLiteral("/tasks");
        ASSERT_TRUE(QDir().mkpath(personal) && QDir().mkpath(tasks));
        write(personal + QStringLiteral("/.Radicale.props"),
              R"({"tag": "VCALENDAR", "C:supported-calendar-component-set": "VEVENT"})");
        write(tasks + QStringLiteral("/.Radicale.props"),
              R"({"tag": "VCALENDAR", "C:supported-calendar-component-set": "VTODO"})");
        serverBefore = {
            {QStringLiteral("personal/planning.ics"), zonedEvent()},
            {QStringLiteral("personal/standup.ics"),
             event(QStringLiteral("standup-1"), QStringLiteral("Standup"), 10)},
            {QStringLiteral("personal/lunch.ics"),
             event(QStringLiteral("lunch-1"), QStringLiteral("Lunch"), 12)},
            {QStringLiteral("tasks/water.ics"),
             todo(QStringLiteral("water-1"), QStringLiteral("Water plants"), 3,
                  QStringLiteral("DESCRIPTION:Ficus and ferns – 200 ml each\r\nCATEGORIES:Home\r\n"
                                 "X-ORG-SPOT;X-SIDE=south:balcony\r\n"))},
            {QStringLiteral("tasks/bills.ics"),
             todo(QStringLiteral("bills-1"), QStringLiteral("Pay bills"), 7)}};
        for (auto it = serverBefore.begin(); it != serverBefore.end(); ++it)
            write(storage + QStringLiteral("/collection-root/") + account + u'/' + it.key(), it.value());
        write(dir.filePath(QStringLiteral("users")),
              QStringLiteral("%1:%2\n").arg(account, QLatin1String(kPassword)).toUtf8());
        write(
            dir.filePath(QStringLiteral("radicale.conf")),
            QStringLiteral("[server]\nhosts = 127.0.0.1:0\n[auth]\ntype = htpasswd\nhtpasswd_filename = %1\n"
                           "htpasswd_encryption = plain\n[rights]\ntype = owner_only\n[storage]\n"
                           "filesystem_folder = %2\n[logging]\nlevel = info\n")
                .arg(dir.filePath(QStringLiteral("users")), storage)
                .toUtf8());
        ASSERT_TRUE(
            radicale.start(QStringLiteral("/usr/bin/radicale"),
                           {QStringLiteral("--config"), dir.filePath(QStringLiteral("radicale.conf"))},
                           QRegularExpression(QStringLiteral("Listening on '?[^:]+:(\\d+)"))))
            << radicale.output().toStdString();
        base = QStringLiteral("http://127.0.0.1:%1").arg(radicale.port);

        // The example with the server's address, where the README puts it.
        const QRegularExpression url(QStringLiteral("\\nurl = \"[^\"]*\""));
        ASSERT_EQ(config.count(url), 1) << config.toStdString();
        config.replace(url, QStringLiteral("\nurl = \"%1/\"").arg(base));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/vdirsyncer")));
        write(home + QStringLiteral("/.config/vdirsyncer/config"), config.toUtf8());
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The user's shell: the desktop's home, the test's session bus with its unlocked Secret Service.
    QProcessEnvironment shellEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.remove(QStringLiteral("VDIRSYNCER_CONFIG"));
        return env;
    }
    km::test::PeerResult shell(const QString &command) const
    {
        return km::test::spawnPeer(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                   shellEnvironment(), 240000);
    }
    // `vdirsyncer sync`: what it did, one line an item ("Copying (updating) item water-1 to ...").
    QStringList sync() const
    {
        const km::test::PeerResult r = shell(QStringLiteral("vdirsyncer sync"));
        EXPECT_TRUE(r.finished && r.status == 0) << r.out.toStdString() << r.err.toStdString();
        QStringList done;
        for (const QString &line : QString::fromUtf8(r.out + r.err).split(u'\n'))
            if (line.startsWith(QLatin1String("Copying")) || line.startsWith(QLatin1String("Deleting")))
                done << line.trimmed();
        done.sort();
        return done;
    }

    // The server's items of one collection as Radicale stores them: file name -> text.
    QMap<QString, QByteArray> serverItems(const QString &collection) const
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(collection).entryList(QDir::Files)) // dot files are Radicale's own
            out.insert(name, read(collection + u'/' + name));
        return out;
    }
    // The one local file of the folder whose summary is the title (empty when none or several).
    QString localFileTitled(const QString &folder, const QString &title) const
    {
        QStringList found;
        for (const QString &name :
             QDir(calendars + u'/' + folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            const QString path = calendars + u'/' + folder + u'/' + name;
            if (QRegularExpression(
                    QStringLiteral("\\nSUMMARY:%1\\r?\\n").arg(QRegularExpression::escape(title)))
                    .match(QString::fromUtf8(read(path)))
                    .hasMatch())
                found << path;
        }
        return found.size() == 1 ? found.first() : QString();
    }

    QProcessEnvironment helperEnvironment() const
    {
        QProcessEnvironment env = desktop.helperEnvironment(containerDir());
        // The folders vdirsyncer writes are the program's default root, $XDG_DATA_HOME/calendars.
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        return env;
    }
    QJsonArray named(const QString &name) const
    {
        return desktop.accessibleNamed(QStringLiteral("AlmanderHelper"), name);
    }
    int rowsNamed(const QString &title) const
    {
        return desktop.rowsNamed(QStringLiteral("AlmanderHelper"), title);
    }
    // Opens the popover from the panel item unless it shows already (the untouched to-do's row).
    void showToday(km::test::PeerProcess &helper)
    {
        if (rowsNamed(QStringLiteral("Pay bills")) > 0)
            return;
        QRect icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); },
                              kWaitMs))
            << "the panel draws no item: " << helper.errors().toStdString();
        ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
        // The click toggles the popover: a list read empty while it reloads gets time to come
        // back before a click, and a click that closed the popover is followed by another.
        ASSERT_TRUE(waitUntil([&] {
            if (waitUntil([&] { return rowsNamed(QStringLiteral("Pay bills")) > 0; }, 5000))
                return true;
            desktop.click(icon.center(), 1);
            return waitUntil([&] { return rowsNamed(QStringLiteral("Pay bills")) > 0; }, 10000);
        }, kWaitMs))
            << "the popover reads no row of the synced list: "
            << QJsonDocument(desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
                   .toJson(QJsonDocument::Compact)
                   .toStdString()
            << helper.errors().right(3000).toStdString();
    }
    // What the program shows, for a failure's message.
    std::string shown() const
    {
        return QJsonDocument(desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
                   .toJson(QJsonDocument::Compact)
                   .toStdString() +
               "\n" + QJsonDocument(desktop.windows()).toJson(QJsonDocument::Compact).toStdString();
    }
    // The row of the title once the Today list shows it (a list being read again shows none for a
    // moment); empty when it never does.
    QJsonObject rowOf(const QString &title) const
    {
        QJsonArray rows;
        waitUntil([&] { return !(rows = named(title)).isEmpty(); }, kWaitMs);
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    QPoint centerOf(const QJsonObject &o) const
    {
        return {o[QStringLiteral("x")].toInt() + o[QStringLiteral("width")].toInt() / 2,
                o[QStringLiteral("y")].toInt() + o[QStringLiteral("height")].toInt() / 2};
    }
    QJsonArray windowsOfType(const QString &type) const
    {
        QJsonArray out;
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("types")].toArray().contains(type))
                out.append(w);
        return out;
    }
    QJsonArray utilityWindows() const { return windowsOfType(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")); }

    km::test::XfceDesktop desktop;
    km::test::ListeningPeer radicale;
    QTemporaryDir dir;
    QString home, calendars, readme, config, account, storage, personal, tasks, base;
    QMap<QString, QByteArray> serverBefore; // "collection/file" -> bytes
};


TEST_F(VdirsyncerRadicaleEndToEndTest, TheReadmesExampleSyncsWhatTheWindowsChangeBothWays)
{
    // The README's commands as a user types them: the password into the keyring, then discover
    // (answering yes to each folder it offers to create) and sync.
    const QRegularExpressionMatch store =
        QRegularExpression(QStringLiteral("`(secret-tool store [^`]+)`")).match(readme);
    ASSERT_TRUE(store.hasMatch()) << "README.md gives no secret-tool command for vdirsyncer's password";
    const QRegularExpressionMatch commands =
        QRegularExpression(QStringLiteral("`(vdirsyncer discover[^`]*)`")).match(readme);
    ASSERT_TRUE(commands.hasMatch()) << "README.md gives no vdirsyncer commands";
    km::test::PeerResult r =
        shell(QStringLiteral("printf '%s' '%1' | %2").arg(QLatin1String(kPassword), store.captured(1)));
    ASSERT_TRUE(r.finished && r.status == 0)
        << store.captured(1).toStdString() << ": " << r.err.toStdString();
    r = shell(QStringLiteral("yes y | { %1; }").arg(commands.captured(1)));
    ASSERT_TRUE(r.finished && r.status == 0)
        << commands.captured(1).toStdString() << ": " << r.out.toStdString() << r.err.toStdString()
        << radicale.output().right(3000).toStdString();
    const QString planning = localFileTitled(QStringLiteral("personal"), QStringLiteral("Planning"));
    const QString water = localFileTitled(QStringLiteral("tasks"), QStringLiteral("Water plants"));
    ASSERT_FALSE(planning.isEmpty() || water.isEmpty())
        << r.err.toStdString() << QDir(calendars).entryList().join(u' ').toStdString();
    // vdirsyncer stores what the server sends with LF line endings.
    ASSERT_FALSE(read(water).contains('\r')) << read(water).toStdString();
    ASSERT_TRUE(read(water).contains("\nPRIORITY:3\n")) << read(water).toStdString();
    const QByteArray planningSynced = read(planning), waterSynced = read(water);

    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    ASSERT_NO_FATAL_FAILURE(showToday(helper));
    ASSERT_TRUE(waitUntil(
        [&] {
            return rowsNamed(QStringLiteral("Planning")) == 1 &&
                   rowsNamed(QStringLiteral("Water plants")) == 1;
        },
        kWaitMs))
        << QJsonDocument(desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
               .toJson(QJsonDocument::Compact)
               .toStdString();

    // Quick entry, on the default calendar (the first folder).
    ASSERT_TRUE(waitUntil([&] { return desktop.popoverHasTheKeyboard(); }, kWaitMs))
        << "the popover has no keyboard";
    ASSERT_TRUE(desktop.type(QStringLiteral("Dentist tomorrow at 3pm")));
    ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil(
        [&] { return !localFileTitled(QStringLiteral("personal"), QStringLiteral("Dentist")).isEmpty(); },
        kWaitMs))
        << "no file for the typed event: "
        << QDir(calendars + QStringLiteral("/personal")).entryList().join(u' ').toStdString()
        << helper.errors().right(4000).toStdString();

    // The check box at the head of the to-do's row.
    const QJsonObject waterRow = rowOf(QStringLiteral("Water plants"));
    ASSERT_FALSE(waterRow.isEmpty()) << shown() << helper.errors().right(3000).toStdString();
    ASSERT_TRUE(desktop.click(
        QPoint(waterRow[QStringLiteral("x")].toInt() + 13, waterRow[QStringLiteral("y")].toInt() + 13), 1));
    ASSERT_TRUE(waitUntil([&] { return read(water).contains("STATUS:COMPLETED"); }, kWaitMs))
        << "the checked to-do's file: " << read(water).toStdString()
        << helper.errors().right(4000).toStdString();

    // A click selects the event's row, Delete removes it (Return answers a question, if one comes).
    const QString standup = localFileTitled(QStringLiteral("personal"), QStringLiteral("Standup"));
    ASSERT_FALSE(standup.isEmpty());
    ASSERT_NO_FATAL_FAILURE(showToday(helper));
    const QJsonObject standupRow = rowOf(QStringLiteral("Standup"));
    ASSERT_FALSE(standupRow.isEmpty()) << shown() << helper.errors().right(3000).toStdString();
    ASSERT_TRUE(desktop.click(centerOf(standupRow), 1));
    waitUntil([] { return false; }, 500);
    const int dialogs = int(windowsOfType(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")).size());
    ASSERT_TRUE(desktop.keys({QStringLiteral("Delete")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !QFile::exists(standup) ||
                   windowsOfType(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")).size() > dialogs;
        },
        kWaitMs));
    if (QFile::exists(standup)) {
        ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
    }
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(standup); }, kWaitMs))
        << "the deleted event kept its file: " << helper.errors().right(4000).toStdString();

    // A double click on the event's row opens its editor; a title typed there and Return save it.
    // The list first drops the deleted row (the rows below it move up), then the double click,
    // again on the row's place read anew while a click lands where the list was still moving.
    ASSERT_NO_FATAL_FAILURE(showToday(helper));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("Standup")).isEmpty(); }, kWaitMs))
        << "the deleted event's row stays: " << shown();
    const QJsonArray before = utilityWindows();
    QJsonObject editor;
    const auto editorShown = [&] {
        for (const QJsonValue &w : utilityWindows())
            if (!before.contains(w))
                editor = w.toObject();
        return !editor.isEmpty();
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            if (editorShown())
                return true;
            const QJsonObject planningRow = rowOf(QStringLiteral("Planning"));
            if (!planningRow.isEmpty())
                desktop.click(centerOf(planningRow), 1, 2);
            return waitUntil(editorShown, 10000);
        },
        kWaitMs))
        << "no editor: " << QJsonDocument(desktop.windows()).toJson(QJsonDocument::Compact).toStdString()
        << helper.errors().right(3000).toStdString();
    // The editor, not the summary: it is as tall as its panes.
    EXPECT_GT(editor[QStringLiteral("height")].toInt(), 300) << QJsonDocument(editor).toJson().toStdString();
    // No window manager gives the editor the keyboard: a click into its title field at its top.
    ASSERT_TRUE(desktop.click(
        QPoint(editor[QStringLiteral("x")].toInt() + editor[QStringLiteral("width")].toInt() / 2,
               editor[QStringLiteral("y")].toInt() + 24),
        1));
    ASSERT_TRUE(desktop.keys({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(desktop.type(QStringLiteral("Budget review")));
    ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return read(planning).contains("\nSUMMARY:Budget review"); }, kWaitMs))
        << read(planning).toStdString() << helper.errors().right(4000).toStdString();
    // The changed files keep vdirsyncer's LF line endings, the to-do its priority, and each its
    // other lines as they were.
    for (const QString &path : {planning, water})
        EXPECT_FALSE(read(path).contains('\r')) << "CR in an LF file: " << read(path).toStdString();
    EXPECT_TRUE(read(water).contains("\nPRIORITY:3\n")) << read(water).toStdString();
    const auto beyond = [](QStringList changed, const QStringList &allowed) {
        for (const QString &name : allowed)
            changed.removeAll(name);
        return changed;
    };
    const QStringList stamps{QStringLiteral("DTSTAMP"), QStringLiteral("LAST-MODIFIED"),
                             QStringLiteral("SEQUENCE")};
    const QStringList completion = stamps + QStringList{QStringLiteral("STATUS"), QStringLiteral("COMPLETED"),
                                                        QStringLiteral("PERCENT-COMPLETE")};
    EXPECT_EQ(beyond(changedProperties(planningSynced, read(planning)), stamps),
              QStringList{QStringLiteral("SUMMARY")})
        << planningSynced.toStdString() << "\n->\n"
        << read(planning).toStdString();
    EXPECT_EQ(beyond(changedProperties(waterSynced, read(water)), completion), QStringList())
        << waterSynced.toStdString() << "\n->\n"
        << read(water).toStdString();

    // The next sync takes exactly the four changes to the server.
    const QString dentistFile = localFileTitled(QStringLiteral("personal"), QStringLiteral("Dentist"));
    const QRegularExpressionMatch dentistUid =
        QRegularExpression(QStringLiteral("\\nUID:([^\\r\\n]+)")).match(QString::fromUtf8(read(dentistFile)));
    ASSERT_TRUE(dentistUid.hasMatch()) << read(dentistFile).toStdString();
    QStringList expected{
        QStringLiteral("Copying (uploading) item %1 to personal_remote/personal").arg(dentistUid.captured(1)),
        QStringLiteral("Copying (updating) item planning-1 to personal_remote/personal"),
        QStringLiteral("Copying (updating) item water-1 to personal_remote/tasks"),
        QStringLiteral("Deleting item standup-1 from personal_remote/personal")};
    expected.sort();
    EXPECT_EQ(sync(), expected);

    // What the server holds: the untouched items as they were, each change once.
    const QMap<QString, QByteArray> events = serverItems(personal);
    const QMap<QString, QByteArray> todos = serverItems(tasks);
    EXPECT_EQ(events.size(), 3) << QStringList(events.keys()).join(u' ').toStdString();
    EXPECT_EQ(todos.size(), 2) << QStringList(todos.keys()).join(u' ').toStdString();
    EXPECT_EQ(events.value(QStringLiteral("lunch.ics")),
              serverBefore.value(QStringLiteral("personal/lunch.ics")));
    EXPECT_EQ(todos.value(QStringLiteral("bills.ics")),
              serverBefore.value(QStringLiteral("tasks/bills.ics")));
    EXPECT_FALSE(events.contains(QStringLiteral("standup.ics")));
    const QString budget = QString::fromUtf8(events.value(QStringLiteral("planning.ics")));
    EXPECT_TRUE(budget.contains(QStringLiteral("SUMMARY:Budget review\r\n"))) << budget.toStdString();
    EXPECT_TRUE(budget.contains(QStringLiteral("UID:planning-1\r\n"))) << budget.toStdString();
    EXPECT_EQ(beyond(changedProperties(serverBefore.value(QStringLiteral("personal/planning.ics")),
                                       budget.toUtf8()),
                     stamps),
              QStringList{QStringLiteral("SUMMARY")})
        << budget.toStdString();
    int dentists = 0;
    for (const QByteArray &text : events)
        dentists += text.count("SUMMARY:Dentist\r\n");
    EXPECT_EQ(dentists, 1);
    const QString done = QString::fromUtf8(todos.value(QStringLiteral("water.ics")));
    for (const QString &line :
         {QStringLiteral("UID:water-1\r\n"), QStringLiteral("PRIORITY:3\r\n"),
          QStringLiteral("STATUS:COMPLETED\r\n"), QStringLiteral("SUMMARY:Water plants\r\n"),
          QStringLiteral("DUE;VALUE=DATE:%1\r\n")
              .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))})
        EXPECT_TRUE(done.contains(line)) << line.toStdString() << " not in " << done.toStdString();
    EXPECT_TRUE(done.contains(QStringLiteral("\r\nCOMPLETED:"))) << done.toStdString();
    EXPECT_EQ(beyond(changedProperties(serverBefore.value(QStringLiteral("tasks/water.ics")), done.toUtf8()),
                     completion),
              QStringList())
        << done.toStdString();

    // An edit made on the server reaches the Today list with the sync after that, and nothing goes back.
    const QString edited = dir.filePath(QStringLiteral("lunch.ics"));
    write(edited,
          QString::fromUtf8(serverBefore.value(QStringLiteral("personal/lunch.ics")))
              .replace(QStringLiteral("SUMMARY:Lunch"), QStringLiteral("SUMMARY:Team lunch"))
              .replace(QStringLiteral("DTSTAMP:20260101T000000Z"), QStringLiteral("DTSTAMP:20260102T000000Z"))
              .toUtf8());
    r = km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()),
                            {QStringLiteral("-c"), QString::fromLatin1(kPut),
                             base + QStringLiteral("/%1/personal/lunch.ics").arg(account), account,
                             QLatin1String(kPassword), edited});
    ASSERT_TRUE(r.finished && r.status == 0) << r.err.toStdString();
    EXPECT_EQ(sync(),
              QStringList{QStringLiteral("Copying (updating) item lunch-1 to personal_local/personal")});
    ASSERT_NO_FATAL_FAILURE(showToday(helper));
    EXPECT_TRUE(waitUntil(
        [&] {
            return rowsNamed(QStringLiteral("Team lunch")) == 1 && rowsNamed(QStringLiteral("Lunch")) == 0;
        },
        kWaitMs))
        << QJsonDocument(desktop.accessibleObjects(QStringLiteral("AlmanderHelper")))
               .toJson(QJsonDocument::Compact)
               .toStdString();
    EXPECT_EQ(rowsNamed(QStringLiteral("Budget review")), 1);
    EXPECT_EQ(rowsNamed(QStringLiteral("Standup")), 0);
    EXPECT_EQ(sync(), QStringList());
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
}

} // namespace vdirsyncer_radicale_end_to_end_test
