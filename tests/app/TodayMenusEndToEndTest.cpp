// The helper program on a real X server (Xvfb) over a database with a weekly event today: a right
// click on the event's row in the Today popover opens the event menu (taller than the empty
// area's), and its Delete asks which occurrences to delete in a dialog, which Escape cancels.
// Pointer and keys go through the XTEST extension of the Debian python-xlib.
#include "XvfbDisplay.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeTrayHost.h"
#include "peers/PeerProcess.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace today_menus_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 90000; // the sanitizer builds start slowly
constexpr int kListTop = 240;  // below the popover's header, mini month and quick entry field
constexpr int kBottomMargin = 20; // the empty area below the list's last row

// "windows": the mapped popover (utility), menus (override-redirect windows) and dialogs with
// their geometry; "all": every mapped window;
// "rightclick x y": a right click at a root point; "keys name...": key presses.
const char kDriver[] = R"(
import json, sys, time
from Xlib import X, XK, display
from Xlib.ext import xtest
d = display.Display()
root = d.screen().root
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
def typed(name):
    t = d.intern_atom(name) if name else None
    out = []
    for w in root.query_tree().children:
        try:
            a = w.get_attributes()
            if a.map_state != X.IsViewable:
                continue
            p = w.get_full_property(net_type, X.AnyPropertyType)
            if (t is None and a.override_redirect) or (t is not None and p and t in p.value):
                g = w.get_geometry()
                out.append({'x': g.x, 'y': g.y, 'width': g.width, 'height': g.height})
        except Exception:
            pass
    return out
cmd = sys.argv[1]
if cmd == 'all':
    out = []
    for w in root.query_tree().children:
        try:
            a = w.get_attributes()
            if a.map_state != X.IsViewable:
                continue
            p = w.get_full_property(net_type, X.AnyPropertyType)
            g = w.get_geometry()
            out.append({'types': [d.get_atom_name(v) for v in (p.value if p else [])], 'or': a.override_redirect,
                        'x': g.x, 'y': g.y, 'width': g.width, 'height': g.height})
        except Exception as e:
            out.append(str(e))
    print(json.dumps(out))
elif cmd == 'windows':
    print(json.dumps({'popover': typed('_NET_WM_WINDOW_TYPE_UTILITY'), 'menus': typed(None),
                      'dialogs': typed('_NET_WM_WINDOW_TYPE_DIALOG')}))
elif cmd == 'rightclick':
    xtest.fake_input(d, X.MotionNotify, x=int(sys.argv[2]), y=int(sys.argv[3]))
    d.sync(); time.sleep(0.1)
    xtest.fake_input(d, X.ButtonPress, 3); d.sync(); time.sleep(0.05)
    xtest.fake_input(d, X.ButtonRelease, 3); d.sync()
    print('{}')
elif cmd == 'keys':
    for name in sys.argv[2:]:
        code = d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(d, X.KeyPress, code); d.sync(); time.sleep(0.05)
        xtest.fake_input(d, X.KeyRelease, code); d.sync(); time.sleep(0.15)
    print('{}')
)";

class TodayMenusEndToEndTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (!km::test::XvfbDisplay::installed())
            GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        QString why;
        ASSERT_TRUE(x.start(&why)) << why.toStdString();
        const km::test::PeerResult first = x.runPython(QString::fromLatin1(kDriver), {QStringLiteral("windows")});
        ASSERT_TRUE(first.finished && first.status == 0) << "the driver needs python3-xlib: " << first.err.toStdString();
    }
    void TearDown() override
    {
        x.stop();
        StoreTest::TearDown();
    }
    void writeWeeklyEventToday()
    {
        auto *ctx = store()->managedObjectContext();
        auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        const QDateTime noon(QDate::currentDate(), QTime(12, 0));
        auto event = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        event->setTitle(QStringLiteral("Standup"));
        event->setToOne(u"calendar", calendar.get());
        event->setStartTime(km::Date::fromQDateTime(noon).seconds());
        event->setEndTime(km::Date::fromQDateTime(noon.addSecs(3600)).seconds());
        auto rule = ctx->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(1);
        rule->setInterval(1);
        event->setRecurrenceRuleFixRule(rule.get(), false);
        EXPECT_TRUE(store()->saveChanges().isNull());
        KMCalCalendarStore::closePersistentStore();
    }
    QJsonObject windows() const
    {
        return QJsonDocument::fromJson(x.runPython(QString::fromLatin1(kDriver), {QStringLiteral("windows")}).out).object();
    }
    void run(const QStringList &args) const { x.runPython(QString::fromLatin1(kDriver), args); }
    // The height of the menu a right click at the popover point opens (0 for none); the menu is
    // closed again.
    int menuHeightAt(const QJsonObject &popover, int y)
    {
        const int rx = popover[QStringLiteral("x")].toInt() + popover[QStringLiteral("width")].toInt() / 2;
        const int ry = popover[QStringLiteral("y")].toInt() + y;
        run({QStringLiteral("rightclick"), QString::number(rx), QString::number(ry)});
        int height = 0;
        waitUntil([&] {
            const QJsonArray menus = windows()[QStringLiteral("menus")].toArray();
            if (!menus.isEmpty())
                height = menus.first().toObject()[QStringLiteral("height")].toInt();
            return height > 0;
        }, 5000);
        return height;
    }

    km::test::XvfbDisplay x;
};

TEST_F(TodayMenusEndToEndTest, RightClickOnAnEventRowShowsItsMenuAndDeleteAsksTheSpan)
{
    writeWeeklyEventToday();
    km::test::FakeTrayHost host;
    ASSERT_TRUE(host.start()) << "the status area name is owned already";
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, x.helperEnvironment(containerDir())));
    ASSERT_TRUE(waitUntil([&] { return !host.items().isEmpty() || !helper.running(); }, kWaitMs))
        << "no status item registered: " << helper.errors().toStdString();
    ASSERT_TRUE(host.activate(host.items().first()));
    QJsonObject popover;
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray p = windows()[QStringLiteral("popover")].toArray();
        popover = p.isEmpty() ? QJsonObject() : p.first().toObject();
        return !popover.isEmpty();
    }, kWaitMs)) << "no popover appeared";
    // Let the day's list load.
    waitUntil([] { return false; }, 3000);

    // The empty area's menu at the bottom of the list, then the rows upwards from there: the mini
    // month above the list has a day menu of its own.
    const int empty = menuHeightAt(popover, popover[QStringLiteral("height")].toInt() - 10);
    ASSERT_GT(empty, 0) << "no menu for the empty area: " << helper.errors().right(2000).toStdString()
                        << x.runPython(QString::fromLatin1(kDriver), {QStringLiteral("all")}).out.toStdString()
                        << QJsonDocument(popover).toJson().toStdString();
    run({QStringLiteral("keys"), QStringLiteral("Escape")});
    int rowY = -1;
    for (int y = popover[QStringLiteral("height")].toInt() - kBottomMargin; y >= kListTop && rowY < 0; y -= 10) {
        const int h = menuHeightAt(popover, y);
        run({QStringLiteral("keys"), QStringLiteral("Escape")});
        waitUntil([&] { return windows()[QStringLiteral("menus")].toArray().isEmpty(); }, 60000);
        if (h > empty)
            rowY = y;
    }
    ASSERT_GE(rowY, 0) << "no row gave the event menu";

    // Delete is the second enabled item (Paste is disabled with nothing copied): the span dialog.
    // (Other dialogs of the start, such as the system-calendar notice, may be open already.)
    const auto dialogs = [&] { return windows()[QStringLiteral("dialogs")].toArray().size(); };
    const qsizetype before = dialogs();
    ASSERT_GT(menuHeightAt(popover, rowY), empty);
    run({QStringLiteral("keys"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return dialogs() > before; }, 60000))
        << "no span question: " << helper.errors().right(2000).toStdString()
        << x.runPython(QString::fromLatin1(kDriver), {QStringLiteral("all")}).out.toStdString();
    run({QStringLiteral("keys"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return dialogs() == before; }, 60000));
    EXPECT_TRUE(helper.running()) << helper.errors().toStdString();
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

} // namespace today_menus_end_to_end_test
