// The helper program on a real X server (Xvfb) with a stand-in status area host on the test's bus:
// its StatusNotifierItem registers with today's day, a click opens the Today popover, a right click
// the status menu, and the main application's messages start the spinner and take the item away.
#include "AppFixture.h"
#include "XvfbDisplay.h"
#include "app/StatusIcon.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeTrayHost.h"
#include "peers/PeerProcess.h"
#include "platform/ipc/WireNames.h"
#include "settings/SuiteFile.h"
#include "support/SpawnPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>

namespace tray_end_to_end_test {

namespace {

using km::test::waitUntil;

// The mapped top-level windows of the display, read by the Debian python-xlib, as a JSON array of
// {"types", "override", "width", "height"} ("override": an override-redirect window, as popup menus are).
const char kListWindows[] = R"(
import json
from Xlib import X, display
d = display.Display()
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
out = []
for w in d.screen().root.query_tree().children:
    a = w.get_attributes()
    if a.map_state != X.IsViewable:
        continue
    g = w.get_geometry()
    t = w.get_full_property(net_type, X.AnyPropertyType)
    types = [d.get_atom_name(a) for a in t.value] if t else []
    out.append({'types': types, 'override': bool(a.override_redirect), 'width': g.width, 'height': g.height})
print(json.dumps(out))
)";

constexpr int kWaitMs = 90000;   // the sanitizer builds start slowly

class TrayEndToEndTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!km::test::XvfbDisplay::installed())
            GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the status item cannot be shown on a display";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the tests run on a private session bus";
        ASSERT_TRUE(QFileInfo(QString::fromLatin1(km::test::systemPython())).isExecutable());
        QString why;
        ASSERT_TRUE(x.start(&why)) << why.toStdString();
        const km::test::PeerResult listing = listWindows();
        ASSERT_TRUE(listing.finished && listing.status == 0)
            << "the window listing needs python3-xlib: " << listing.err.toStdString();
        // One calendar folder with an event: without any, the helper raises its calendar-access
        // alert at a moment of its own, a second window the close would reach.
        const QString folder = containerDir() + QStringLiteral("/cals/personal");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile event(folder + QStringLiteral("/past.ics"));
        ASSERT_TRUE(event.open(QIODevice::WriteOnly));
        event.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:past\r\n"
                    "DTSTAMP:20200101T000000Z\r\nDTSTART:20200106T100000Z\r\nSUMMARY:Past\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        event.close();
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        ASSERT_TRUE(suite.update([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMSystemCalendarFolders"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), containerDir() + QStringLiteral("/cals")},
                                                   {QStringLiteral("kind"), 0},
                                                   {QStringLiteral("title"), QStringLiteral("Local")}}});
        }));
    }
    void TearDown() override
    {
        x.stop();
        AppFixture::TearDown();
    }

    QProcessEnvironment helperEnvironment() const { return x.helperEnvironment(containerDir()); }

    km::test::PeerResult listWindows() const { return x.runPython(QString::fromLatin1(kListWindows)); }
    QJsonArray windows() const { return QJsonDocument::fromJson(listWindows().out).array(); }
    // The first mapped window with the type, or an empty object.
    QJsonObject windowOfType(const QString &type) const
    {
        for (const QJsonValue &w : windows())
            if (w[QStringLiteral("types")].toArray().contains(type))
                return w.toObject();
        return {};
    }
    bool popupShown() const
    {
        const QJsonArray all = windows();
        return std::any_of(all.begin(), all.end(), [](const QJsonValue &w) { return w[QStringLiteral("override")].toBool(); });
    }

    km::test::XvfbDisplay x;
};

// How far two icons are apart: the summed difference of their coverage and their grey levels.
qint64 distance(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return std::numeric_limits<qint64>::max();
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += qAbs(qAlpha(p[col]) - qAlpha(q[col])) + qAbs(qGray(p[col]) - qGray(q[col]));
    }
    return sum;
}

// What the largest offered image draws: the day (1 to 31) it is closest to, or 0 when a spinner
// frame is closer than every day.
int shownDay(const QList<QImage> &icons)
{
    if (icons.isEmpty())
        return -1;
    const QImage icon = *std::max_element(icons.begin(), icons.end(),
                                          [](const QImage &a, const QImage &b) { return a.width() < b.width(); });
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (bool dark : {false, true}) {
        for (int day = 1; day <= 31; ++day) {
            const qint64 d = distance(icon, km::app::StatusIcon::dayImage(day, dark, icon.width()));
            if (d < bestDistance)
                bestDistance = d, best = day;
        }
        for (int frame = 0; frame < km::app::StatusIcon::kSpinnerFrames; ++frame) {
            const qint64 d = distance(icon, km::app::StatusIcon::spinnerImage(frame, dark, icon.width()));
            if (d < bestDistance)
                bestDistance = d, best = 0;
        }
    }
    return best;
}

TEST_F(TrayEndToEndTest, ItemShowsTodayOpensPopoverAndMenuAndFollowsTheMainApplication)
{
    km::test::FakeTrayHost host;
    ASSERT_TRUE(host.start()) << "the status area name is owned already";
    const int dayBefore = km::app::StatusIcon::today();

    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    ASSERT_TRUE(waitUntil([&] { return !host.items().isEmpty() || !helper.running(); }, kWaitMs))
        << "no status item registered: " << helper.errors().toStdString();
    ASSERT_FALSE(host.items().isEmpty()) << "the helper ended: " << helper.errors().toStdString();
    const QString item = host.items().first();

    // Today's number, in the light or dark variant.
    const int shown = shownDay(host.iconPixmaps(item));
    EXPECT_TRUE(shown == dayBefore || shown == km::app::StatusIcon::today()) << "the icon shows day " << shown;

    // A click opens the frameless Today popover at its content size.
    ASSERT_TRUE(host.activate(item));
    const QString utility = QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY");
    ASSERT_TRUE(waitUntil([&] { return !windowOfType(utility).isEmpty(); }, kWaitMs)) << "no popover appeared";
    const QJsonObject popover = windowOfType(utility);
    EXPECT_GE(popover[QStringLiteral("width")].toInt(), 380);
    EXPECT_GE(popover[QStringLiteral("height")].toInt(), 640);

    // A right click pops the status menu up.
    ASSERT_FALSE(popupShown());
    ASSERT_TRUE(host.contextMenu(item));
    EXPECT_TRUE(waitUntil([&] { return popupShown(); }, kWaitMs))
        << "no menu appeared: " << QJsonDocument(windows()).toJson().toStdString();

    // The main application's sync turns the day into the spinner, and back.
    km::test::FakeMainApp main;
    ASSERT_TRUE(main.start());
    using namespace km::ipc;
    auto send = [&](const QString &interface, const char *member, const QVariantList &args = {}) {
        const auto r = main.callHelper(interface, QString::fromLatin1(member), args);
        EXPECT_EQ(r.error, QString()) << member << ": " << r.message.toStdString();
    };
    send(basicInterface(), member::SyncStartedNotification, {QStringLiteral("x-coredata://S1/KMSyncAccount/p1")});
    EXPECT_TRUE(waitUntil([&] { return shownDay(host.iconPixmaps(item)) == 0; }, kWaitMs)) << "no spinner";
    send(basicInterface(), member::SyncEndedNotification);
    EXPECT_TRUE(waitUntil([&] { return shownDay(host.iconPixmaps(item)) > 0; }, kWaitMs)) << "the day did not come back";

    // Two syncs back to back whose first end comes after the second start: the spinner turns
    // until the second end.
    send(basicInterface(), member::SyncStartedNotification, {QStringLiteral("x-coredata://S1/KMSyncAccount/p1")});
    send(basicInterface(), member::SyncStartedNotification, {QStringLiteral("x-coredata://S1/KMSyncAccount/p2")});
    EXPECT_TRUE(waitUntil([&] { return shownDay(host.iconPixmaps(item)) == 0; }, kWaitMs)) << "no spinner";
    send(basicInterface(), member::SyncEndedNotification);
    EXPECT_FALSE(waitUntil([&] { return shownDay(host.iconPixmaps(item)) > 0; }, 1500))
        << "the first end stopped the spinner of the second sync";
    send(basicInterface(), member::SyncEndedNotification);
    EXPECT_TRUE(waitUntil([&] { return shownDay(host.iconPixmaps(item)) > 0; }, kWaitMs)) << "the day did not come back";

    // The main application switches the item off in the shared suite and asks for a refresh: the
    // item leaves the status area, and its popover closes.
    km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
    ASSERT_TRUE(suite.update([](QVariantMap &m) { m.insert(QStringLiteral("KMDShowMenuStatusItem"), false); }));
    send(helperInterface(), member::RefreshHelperPreferences);
    EXPECT_TRUE(waitUntil([&] { return host.items().isEmpty(); }, kWaitMs)) << "the item stayed";
    EXPECT_TRUE(waitUntil([&] { return windowOfType(utility).isEmpty(); }, kWaitMs)) << "the popover stayed open";

    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// Asks every mapped normal window to close, as a window manager's close button does.
const char kCloseNormalWindows[] = R"(
from Xlib import X, display, protocol
d = display.Display()
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
normal = d.intern_atom('_NET_WM_WINDOW_TYPE_NORMAL')
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
for w in d.screen().root.query_tree().children:
    if w.get_attributes().map_state != X.IsViewable:
        continue
    t = w.get_full_property(net_type, X.AnyPropertyType)
    if not t or normal not in t.value:
        continue
    ev = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(ev)
d.flush()
)";

// Without a status area host the Today window is the program: a second start brings it forward
// and leaves with 0, and closing the window ends the program with 0.
TEST_F(TrayEndToEndTest, WithoutStatusHostTheTodayWindowIsTheProgram)
{
    const QString normal = QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL");
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    ASSERT_TRUE(waitUntil([&] { return !windowOfType(normal).isEmpty() || !helper.running(); }, kWaitMs))
        << "no Today window: " << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();

    km::test::PeerProcess second;
    ASSERT_TRUE(second.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    ASSERT_TRUE(waitUntil([&] { return !second.running(); }, kWaitMs));
    // 0 only once the running one answered its request.
    EXPECT_EQ(second.terminate(), 0) << second.errors().toStdString();
    EXPECT_TRUE(helper.running());
    EXPECT_FALSE(windowOfType(normal).isEmpty());
    // The close goes to the Today window alone: no alert stands over it.
    const QJsonArray all = windows();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const QJsonValue &w) { return w[QStringLiteral("types")].toArray().contains(normal); }), 1)
        << QJsonDocument(all).toJson().toStdString();

    // Under load Xvfb now and then never hands the close to the program (its X connection gets no
    // event, while later ones arrive): a window still shown 5 s after the close is asked again, as a
    // user clicks the close button again. The program must end on a close it gets.
    int closes = 0;
    QElapsedTimer sinceClose;
    const auto close = [&] {
        const km::test::PeerResult closed = x.runPython(QString::fromLatin1(kCloseNormalWindows));
        EXPECT_TRUE(closed.finished && closed.status == 0) << closed.err.toStdString();
        sinceClose.start();
        ++closes;
    };
    close();
    EXPECT_TRUE(waitUntil([&] {
        if (!helper.running())
            return true;
        if (sinceClose.elapsed() > 5000 && !windowOfType(normal).isEmpty())
            close();
        return false;
    }, kWaitMs)) << "the program stayed after its window closed (" << closes << " closes sent)";
    RecordProperty("closesSent", closes);
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

} // namespace

} // namespace tray_end_to_end_test
