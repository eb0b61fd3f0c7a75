// The helper program on a private X server with a new-task shortcut stored the way the main
// application stores it: start-up grabs the combination on the root window (an X client of the
// test is refused it, read with python-xlib) and a press sent with xdotool opens quick entry.
#include "AppFixture.h"
#include "XvfbDisplay.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "settings/SuiteFile.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace global_shortcut_end_to_end_test {

namespace {

using km::test::waitUntil;

constexpr int kWaitMs = 90000; // the sanitizer builds start slowly

// Prints "taken" when another client holds Ctrl+Alt+T on the root window, else "free".
const char kProbeGrab[] = R"(
from Xlib import X, XK, display, error
d = display.Display()
root = d.screen().root
code = d.keysym_to_keycode(XK.string_to_keysym('t'))
ec = error.CatchError(error.BadAccess)
root.grab_key(code, X.ControlMask | X.Mod1Mask, True, X.GrabModeAsync, X.GrabModeAsync, onerror=ec)
d.sync()
if ec.get_error():
    print('taken')
else:
    root.ungrab_key(code, X.ControlMask | X.Mod1Mask)
    d.sync()
    print('free')
)";

// The mapped top-level windows that are not popups.
const char kCountWindows[] = R"(
from Xlib import X, display
d = display.Display()
n = 0
for w in d.screen().root.query_tree().children:
    a = w.get_attributes()
    if a.map_state == X.IsViewable and not a.override_redirect:
        n += 1
print(n)
)";

class GlobalShortcutEndToEndTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!km::test::XvfbDisplay::installed() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        QString why;
        ASSERT_TRUE(x.start(&why)) << why.toStdString();
        ASSERT_EQ(probe(), QStringLiteral("free")) << "python3-xlib is needed to read the grabs";
    }
    void TearDown() override
    {
        x.stop();
        AppFixture::TearDown();
    }
    QString probe() const { return QString::fromUtf8(x.runPython(QString::fromLatin1(kProbeGrab)).out).trimmed(); }
    int windows() const { return QString::fromUtf8(x.runPython(QString::fromLatin1(kCountWindows)).out).trimmed().toInt(); }

    km::test::XvfbDisplay x;
};

TEST_F(GlobalShortcutEndToEndTest, StoredShortcutIsGrabbedAtStartAndOpensQuickEntry)
{
    // Ctrl+Alt+T as the main application writes it: Command (0x100000) + Option (0x80000), key code 0x11.
    QCborMap object;
    object.insert(QStringLiteral("$c"), QStringLiteral("GlobalShortcut"));
    object.insert(QStringLiteral("KeyCode"), 0x11);
    object.insert(QStringLiteral("ModifierFlags"), 0x180000);
    QCborMap root;
    root.insert(QStringLiteral("$archive"), 1);
    root.insert(QStringLiteral("$root"), QCborValue(QCborTag(40101), object));
    const QByteArray archive = QCborValue(QCborTag(55799), root).toCbor();
    km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
    ASSERT_TRUE(suite.update([&](QVariantMap &stored) { stored.insert(QStringLiteral("ADGlobalShortcutForNewTask"), archive); }));

    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, x.helperEnvironment(containerDir())));
    ASSERT_TRUE(waitUntil([&] { return probe() == QLatin1String("taken") || !helper.running(); }, kWaitMs))
        << "the shortcut was not grabbed: " << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();

    const int before = windows();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    QProcess press;
    press.setProcessEnvironment(env);
    press.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+t")});
    ASSERT_TRUE(press.waitForFinished(60000));
    EXPECT_TRUE(waitUntil([&] { return windows() > before; }, kWaitMs)) << "no quick entry window appeared";
}

} // namespace

} // namespace global_shortcut_end_to_end_test
