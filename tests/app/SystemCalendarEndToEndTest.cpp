// The helper program on a real X server (Xvfb) over a vdir tree that khal reads, its default
// calendar the first folder ("Personal") as on a fresh container: a sentence typed into the Today
// popover's quick entry field and Return become a file of that folder, which khal lists, and the
// next start's Today list shows the event; a double click on the folder's event opens its editor,
// and a title typed there and Return reach the file.
#include "XvfbDisplay.h"
#include "peers/FakeTrayHost.h"
#include "peers/PeerProcess.h"
#include "store/KMCalCalendarStore.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace system_calendar_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 90000; // the sanitizer builds start slowly

// "popover": the mapped utility window's geometry; "mapped": how many top-level windows are mapped;
// "dclick x y": a double click at a root point; "focus": the geometry of the top-level window that
// has the keyboard ({} when none); "selectall": Ctrl+A; "keys name...": key presses, "ctrl+d" with
// its modifier held; "type text": the text's characters and then Return as key presses (XTEST of
// the Debian python-xlib).
const char kDriver[] = R"(
import json, sys, time
from Xlib import X, XK, display
from Xlib.ext import xtest
d = display.Display()
root = d.screen().root
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
utility = d.intern_atom('_NET_WM_WINDOW_TYPE_UTILITY')
def press(keysym, shift=False):
    code = d.keysym_to_keycode(keysym)
    shift_code = d.keysym_to_keycode(XK.XK_Shift_L)
    if shift:
        xtest.fake_input(d, X.KeyPress, shift_code)
    xtest.fake_input(d, X.KeyPress, code); d.sync(); time.sleep(0.04)
    xtest.fake_input(d, X.KeyRelease, code)
    if shift:
        xtest.fake_input(d, X.KeyRelease, shift_code)
    d.sync(); time.sleep(0.06)
cmd = sys.argv[1]
if cmd == 'popover':
    out = {}
    for w in root.query_tree().children:
        a = w.get_attributes()
        p = w.get_full_property(net_type, X.AnyPropertyType)
        if a.map_state == X.IsViewable and p and utility in p.value:
            g = w.get_geometry()
            out = {'x': g.x, 'y': g.y, 'width': g.width, 'height': g.height}
    print(json.dumps(out))
elif cmd == 'mapped':
    n = 0
    for w in root.query_tree().children:
        try:
            if w.get_attributes().map_state == X.IsViewable:
                n += 1
        except Exception:
            pass
    print(json.dumps({'mapped': n}))
elif cmd == 'windows':
    out = []
    for w in root.query_tree().children:
        try:
            a = w.get_attributes()
            if a.map_state != X.IsViewable:
                continue
            p = w.get_full_property(net_type, X.AnyPropertyType)
            g = w.get_geometry()
            out.append({'types': [d.get_atom_name(v) for v in (p.value if p else [])], 'or': a.override_redirect,
                        'x': g.x, 'y': g.y, 'width': g.width, 'height': g.height, 'name': w.get_wm_name() or ''})
        except Exception as e:
            out.append(str(e))
    print(json.dumps(out))
elif cmd == 'click':
    xtest.fake_input(d, X.MotionNotify, x=int(sys.argv[2]), y=int(sys.argv[3]))
    d.sync(); time.sleep(0.1)
    xtest.fake_input(d, X.ButtonPress, 1); d.sync(); time.sleep(0.05)
    xtest.fake_input(d, X.ButtonRelease, 1); d.sync()
    print('{}')
elif cmd == 'dclick':
    xtest.fake_input(d, X.MotionNotify, x=int(sys.argv[2]), y=int(sys.argv[3]))
    d.sync(); time.sleep(0.1)
    for i in range(2):
        xtest.fake_input(d, X.ButtonPress, 1); d.sync(); time.sleep(0.03)
        xtest.fake_input(d, X.ButtonRelease, 1); d.sync(); time.sleep(0.06)
    print('{}')
elif cmd == 'selectall':
    ctrl = d.keysym_to_keycode(XK.XK_Control_L)
    xtest.fake_input(d, X.KeyPress, ctrl); d.sync()
    press(XK.string_to_keysym('a'))
    xtest.fake_input(d, X.KeyRelease, ctrl); d.sync(); time.sleep(0.1)
    print('{}')
elif cmd == 'keys':
    for name in sys.argv[2:]:
        mods = name.split('+')[:-1]
        codes = [d.keysym_to_keycode(XK.string_to_keysym({'ctrl': 'Control_L', 'shift': 'Shift_L'}[m])) for m in mods]
        for c in codes:
            xtest.fake_input(d, X.KeyPress, c)
        d.sync()
        press(XK.string_to_keysym(name.split('+')[-1]))
        for c in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, c)
        d.sync(); time.sleep(0.15)
    print('{}')
elif cmd == 'focus':
    w = d.get_input_focus().focus
    out = {}
    try:
        while w.query_tree().parent.id != root.id:
            w = w.query_tree().parent
        g = w.get_geometry()
        out = {'x': g.x, 'y': g.y, 'width': g.width, 'height': g.height}
    except Exception:
        pass
    print(json.dumps(out))
elif cmd == 'type':
    for ch in sys.argv[2]:
        name = 'space' if ch == ' ' else ch
        press(XK.string_to_keysym(name), ch.isupper())
    press(XK.XK_Return)
    print('{}')
)";

class SystemCalendarEndToEndTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (!km::test::XvfbDisplay::installed())
            GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        QString why;
        ASSERT_TRUE(x.start(&why)) << why.toStdString();
        const km::test::PeerResult first = run({QStringLiteral("popover")});
        ASSERT_TRUE(first.finished && first.status == 0) << "the driver needs python3-xlib: " << first.err.toStdString();
        ASSERT_TRUE(data.isValid());
        personal = data.filePath(QStringLiteral("calendars/personal"));
        ASSERT_TRUE(QDir().mkpath(personal));
        write(personal + QStringLiteral("/displayname"), "Personal");
        // Today's meeting at 09:00 local time.
        const QDateTime nine(QDate::currentDate(), QTime(9, 0));
        write(personal + QStringLiteral("/planning.ics"),
              QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:planning-1\r\n"
                             "DTSTAMP:20260101T000000Z\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Planning\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n")
                  .arg(nine.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
                       nine.addSecs(3600).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                  .toUtf8());
        write(data.filePath(QStringLiteral("khal.conf")),
              QStringLiteral("[calendars]\n[[personal]]\npath = %1\n[locale]\ntimeformat = %H:%M\n"
                             "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                             "longdatetimeformat = %Y-%m-%d %H:%M\n[sqlite]\npath = %2/khal.db\n")
                  .arg(personal, data.path())
                  .toUtf8());
        // The helper opens the database itself.
        KMCalCalendarStore::closePersistentStore();
    }
    void TearDown() override
    {
        x.stop();
        StoreTest::TearDown();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    km::test::PeerResult run(const QStringList &args) const { return x.runPython(QString::fromLatin1(kDriver), args); }
    QJsonObject popover() const { return QJsonDocument::fromJson(run({QStringLiteral("popover")}).out).object(); }
    QJsonObject focused() const { return QJsonDocument::fromJson(run({QStringLiteral("focus")}).out).object(); }
    QProcessEnvironment environment(const QString &exitWhenTodayShows = {}) const
    {
        QProcessEnvironment env = x.helperEnvironment(containerDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        if (!exitWhenTodayShows.isEmpty())
            env.insert(QStringLiteral("ALMANDER_EXIT_WHEN_TODAY_SHOWS"), exitWhenTodayShows);
        return env;
    }
    // The text of the folder's file other than the meeting's that names the title ({} when none).
    QString fileNaming(const QString &title) const
    {
        for (const QString &name : QDir(personal).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(personal + u'/' + name);
            if (name != QLatin1String("planning.ics") && f.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(f.readAll());
                if (text.contains(QStringLiteral("SUMMARY:") + title))
                    return text;
            }
        }
        return {};
    }
    // How many of the folder's files name the title.
    int filesNaming(const QString &title) const
    {
        int n = 0;
        for (const QString &name : QDir(personal).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(personal + u'/' + name);
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(QStringLiteral("SUMMARY:") + title))
                ++n;
        }
        return n;
    }
    // Today events the next start's Today list shows (its own count line).
    int eventsTheNextStartShows(int wanted)
    {
        km::test::PeerProcess again;
        EXPECT_TRUE(again.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, environment(QString::number(wanted))));
        EXPECT_TRUE(again.waitForExit(kWaitMs * 2)) << again.output().toStdString() << again.errors().right(3000).toStdString();
        const QRegularExpressionMatch shown = QRegularExpression(QStringLiteral("today shown: \\d+ ms, (\\d+) events\\n$"))
                                                  .match(QString::fromUtf8(again.output()));
        EXPECT_TRUE(shown.hasMatch()) << again.output().toStdString();
        return shown.hasMatch() ? shown.captured(1).toInt() : -1;
    }
    QString khal(const QStringList &args) const
    {
        const km::test::PeerResult r = km::test::spawnPeer(
            QStringLiteral("khal"), QStringList{QStringLiteral("-c"), data.filePath(QStringLiteral("khal.conf"))} + args,
            QProcessEnvironment::systemEnvironment(), 120000);
        EXPECT_TRUE(r.finished && r.status == 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    km::test::XvfbDisplay x;
    QTemporaryDir data;
    QString personal;
};


TEST_F(SystemCalendarEndToEndTest, QuickEntryOnTheDefaultVdirCalendarBecomesAFileKhalListsAndTheNextStartShows)
{
    km::test::FakeTrayHost host;
    ASSERT_TRUE(host.start()) << "the status area name is owned already";
    {
        km::test::PeerProcess helper;
        ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, environment()));
        ASSERT_TRUE(waitUntil([&] { return !host.items().isEmpty() || !helper.running(); }, kWaitMs))
            << "no status item registered: " << helper.errors().toStdString();
        ASSERT_FALSE(host.items().isEmpty()) << "the helper ended: " << helper.errors().toStdString();
        ASSERT_TRUE(host.activate(host.items().first()));
        ASSERT_TRUE(waitUntil([&] { return !popover().isEmpty(); }, kWaitMs)) << "no popover appeared";
        // The quick entry field has the keyboard once the popover has it.
        ASSERT_TRUE(waitUntil([&] { return focused() == popover(); }, kWaitMs)) << "the popover has no keyboard";
        ASSERT_EQ(run({QStringLiteral("type"), QStringLiteral("Dentist")}).status, 0);

        ASSERT_TRUE(waitUntil([&] { return !fileNaming(QStringLiteral("Dentist")).isEmpty(); }, kWaitMs))
            << "no file for the typed event: " << QDir(personal).entryList().join(u' ').toStdString()
            << helper.errors().right(4000).toStdString();
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    const QString listed = khal({QStringLiteral("list"), QStringLiteral("today"), QStringLiteral("2d")});
    EXPECT_TRUE(listed.contains(QStringLiteral("Dentist"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("Planning"))) << listed.toStdString();

    // The next start's Today list: the meeting and, when it fell on today, the typed event.
    const bool today = khal({QStringLiteral("list"), QStringLiteral("today"), QStringLiteral("today")})
                           .contains(QStringLiteral("Dentist"));
    const int wanted = today ? 2 : 1;
    km::test::PeerProcess again;
    ASSERT_TRUE(again.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, environment(QString::number(wanted))));
    ASSERT_TRUE(again.waitForExit(kWaitMs * 2)) << again.output().toStdString() << again.errors().right(3000).toStdString();
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("today shown: \\d+ ms, (\\d+) events\\n$")).match(QString::fromUtf8(again.output()));
    ASSERT_TRUE(shown.hasMatch()) << again.output().toStdString();
    EXPECT_EQ(shown.captured(1).toInt(), wanted) << again.output().toStdString();
}

TEST_F(SystemCalendarEndToEndTest, ADoubleClickedVdirEventOpensItsEditorAndATypedTitleReachesTheFile)
{
    km::test::FakeTrayHost host;
    ASSERT_TRUE(host.start()) << "the status area name is owned already";
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, environment()));
    ASSERT_TRUE(waitUntil([&] { return !host.items().isEmpty() || !helper.running(); }, kWaitMs))
        << "no status item registered: " << helper.errors().toStdString();
    ASSERT_FALSE(host.items().isEmpty()) << "the helper ended: " << helper.errors().toStdString();
    ASSERT_TRUE(host.activate(host.items().first()));
    QJsonObject shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = popover()).isEmpty(); }, kWaitMs)) << "no popover appeared";
    waitUntil([] { return false; }, 3000);
    const auto mapped = [&] { return QJsonDocument::fromJson(run({QStringLiteral("mapped")}).out).object()[QStringLiteral("mapped")].toInt(); };
    const int before = mapped();

    // Down the list from below the quick entry field: the day's only item row opens a window of its
    // own (the editor; a refused editor would show the summary in place of it).
    const int x = shown[QStringLiteral("x")].toInt() + shown[QStringLiteral("width")].toInt() / 2;
    bool opened = false;
    for (int y = 240; y < shown[QStringLiteral("height")].toInt() - 20 && !opened; y += 14) {
        run({QStringLiteral("dclick"), QString::number(x), QString::number(shown[QStringLiteral("y")].toInt() + y)});
        opened = waitUntil([&] { return mapped() > before; }, 2500);
    }
    ASSERT_TRUE(opened) << "no row opened a window: " << helper.errors().right(3000).toStdString();
    waitUntil([] { return false; }, 1500);
    // Xvfb runs no window manager to give the new window the keyboard: a click into its title
    // field, at the top of the editor beside the popover.
    QJsonObject editor;
    for (const QJsonValue &w : QJsonDocument::fromJson(run({QStringLiteral("windows")}).out).array())
        if (w.toObject()[QStringLiteral("x")].toInt() != shown[QStringLiteral("x")].toInt() &&
            w.toObject()[QStringLiteral("types")].toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")))
            editor = w.toObject();
    ASSERT_FALSE(editor.isEmpty()) << run({QStringLiteral("windows")}).out.toStdString();
    // The editor, not the summary: it is as tall as its panes.
    EXPECT_GT(editor[QStringLiteral("height")].toInt(), 300) << QJsonDocument(editor).toJson().toStdString();
    run({QStringLiteral("click"), QString::number(editor[QStringLiteral("x")].toInt() + editor[QStringLiteral("width")].toInt() / 2),
         QString::number(editor[QStringLiteral("y")].toInt() + 24)});
    waitUntil([] { return false; }, 500);
    ASSERT_EQ(run({QStringLiteral("selectall")}).status, 0);
    ASSERT_EQ(run({QStringLiteral("type"), QStringLiteral("Budget review")}).status, 0);

    const auto planning = [&] {
        QFile f(personal + QStringLiteral("/planning.ics"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return planning().contains(QStringLiteral("SUMMARY:Budget review")); }, kWaitMs))
        << planning().toStdString() << helper.errors().left(6000).toStdString();
    EXPECT_TRUE(planning().contains(QStringLiteral("UID:planning-1"))) << planning().toStdString();
    const QString listed = khal({QStringLiteral("list"), QStringLiteral("today"), QStringLiteral("1d")});
    EXPECT_TRUE(listed.contains(QStringLiteral("Budget review"))) << listed.toStdString();
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
}

// The event row menu's keys on the folder's event in the Today list: Ctrl+D makes a second file of
// the same event, which khal lists, Delete removes one file again; each shows in the next start's
// Today list.
TEST_F(SystemCalendarEndToEndTest, DuplicateAndDeleteOfAVdirEventReachTheFolderKhalAndTheNextStart)
{
    km::test::FakeTrayHost host;
    ASSERT_TRUE(host.start()) << "the status area name is owned already";
    const auto planningListed = [&] {
        return int(khal({QStringLiteral("list"), QStringLiteral("today"), QStringLiteral("1d")}).count(QStringLiteral("Planning")));
    };
    {
        km::test::PeerProcess helper;
        ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, environment()));
        ASSERT_TRUE(waitUntil([&] { return !host.items().isEmpty() || !helper.running(); }, kWaitMs))
            << "no status item registered: " << helper.errors().toStdString();
        ASSERT_FALSE(host.items().isEmpty()) << "the helper ended: " << helper.errors().toStdString();
        ASSERT_TRUE(host.activate(host.items().first()));
        QJsonObject shown;
        ASSERT_TRUE(waitUntil([&] { return !(shown = popover()).isEmpty(); }, kWaitMs)) << "no popover appeared";
        waitUntil([] { return false; }, 3000);
        // Down the list from below the quick entry field: a click selects a row, and Ctrl+D on the
        // event's row (not on a section's) copies it.
        ASSERT_EQ(filesNaming(QStringLiteral("Planning")), 1);
        const int x = shown[QStringLiteral("x")].toInt() + shown[QStringLiteral("width")].toInt() / 2;
        int rowY = -1;
        for (int y = 240; y < shown[QStringLiteral("height")].toInt() - 20 && rowY < 0; y += 14) {
            run({QStringLiteral("click"), QString::number(x), QString::number(shown[QStringLiteral("y")].toInt() + y)});
            waitUntil([] { return false; }, 300);
            run({QStringLiteral("keys"), QStringLiteral("ctrl+d")});
            if (waitUntil([&] { return filesNaming(QStringLiteral("Planning")) == 2; }, 2500))
                rowY = shown[QStringLiteral("y")].toInt() + y;
        }
        ASSERT_GE(rowY, 0) << "no row was copied: " << QDir(personal).entryList().join(u' ').toStdString()
                           << helper.errors().right(4000).toStdString();
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(filesNaming(QStringLiteral("Planning")), 2);
        EXPECT_EQ(planningListed(), 2);

        run({QStringLiteral("click"), QString::number(x), QString::number(rowY)});
        waitUntil([] { return false; }, 500);
        run({QStringLiteral("keys"), QStringLiteral("Delete")});
        // A question first, when the program asks: Return takes its default.
        if (!waitUntil([&] { return filesNaming(QStringLiteral("Planning")) == 1; }, 4000))
            run({QStringLiteral("keys"), QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] { return filesNaming(QStringLiteral("Planning")) == 1; }, kWaitMs))
            << "the deleted copy kept its file: " << helper.errors().right(4000).toStdString();
        EXPECT_EQ(planningListed(), 1);
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    EXPECT_EQ(filesNaming(QStringLiteral("Planning")), 1);
    EXPECT_EQ(eventsTheNextStartShows(1), 1);
}

} // namespace system_calendar_end_to_end_test
