// System-wide hot keys on a private X server: presses sent with xdotool reach the registered
// handlers, a combination another client holds is refused, and the main application's
// "DNC_HotkeyPref" reinstalls only the key it names.
#include "platform/hotkeys/X11HotKeys.h"

#include "app/AppShortcuts.h"
#include "app/XvfbDisplay.h"
#include "peers/FakeMainApp.h"
#include "preferences/GlobalShortcut.h"
#include "preferences/GlobalShortcutUserDefaultsHotKey.h"
#include "preferences/HotkeyPrefNotices.h"
#include "settings/KMDefaultKeys.h"
#include "support/LoggedLines.h"
#include "support/TestContainer.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace x11_hot_keys_test {

using km::hotkeys::X11HotKeys;
using km::test::waitUntil;

namespace {

// The three combinations must differ, since tests install several at once: T is the shortcut under
// test, B the barrier and E a second shortcut.
const QKeyCombination kCtrlAltT(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
const QKeyCombination kCtrlAltB(Qt::ControlModifier | Qt::AltModifier, Qt::Key_B);
const QKeyCombination kCtrlAltE(Qt::ControlModifier | Qt::AltModifier, Qt::Key_E);

class X11HotKeysTest : public km::test::ContainerTest {
protected:
    // The order is fixed: the server must run before the hot keys connect to its display, and they
    // must be shared before a test registers a shortcut. A skip or a failed assertion leaves
    // early, yet TearDown still runs, so TearDown has to cope with hot keys that were never
    // created.
    void SetUp() override
    {
        ContainerTest::SetUp();
        if (!km::test::XvfbDisplay::installed() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        QString why;
        ASSERT_TRUE(xvfb.start(&why)) << why.toStdString();
        KMDefaultKeys::resetForTesting();
        hotKeys = std::make_unique<X11HotKeys>(xvfb.display());
        ASSERT_TRUE(hotKeys->available());
        km::hotkeys::HotKeys::setSharedForTesting(hotKeys.get());
    }
    // Shortcuts are unregistered while the facility that installed them is still shared. The
    // shared pointer is then cleared before the object it points to is destroyed; the other way
    // round it would dangle for a moment.
    void TearDown() override
    {
        GlobalShortcut::unregisterAll();
        km::hotkeys::HotKeys::setSharedForTesting(nullptr);
        hotKeys.reset();
        // An empty provider replaces the one that the notice test sets, so it does not carry over
        // to later tests.
        HotkeyPrefNotices::setExpectedExecutableProvider({});
        KMDefaultKeys::resetForTesting();
        ContainerTest::TearDown();
    }
    // xdotool on the private display, e.g. key("ctrl+alt+t").
    void key(const QStringList &keys)
    {
        QProcess p;
        // The child keeps the whole environment and only DISPLAY is replaced, so the presses go to
        // the private server and not to the desktop of whoever runs the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        p.setProcessEnvironment(env);
        // Several keys given in one call are pressed in the order of the list, which the barrier
        // relies on.
        p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
        // An assertion in this helper returns from the helper only. The calling test goes on and
        // usually fails next while waiting for its barrier.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    static void store(const QString &key, QKeyCombination c)
    {
        GlobalShortcut::setGlobalShortcutForUserDefaultsKey(GlobalShortcut::shortcutWithKeyCombination(c), key);
    }
    // A barrier: a shortcut pressed last, so earlier presses have been read when it fires.
    void registerBarrier()
    {
        store(AppShortcuts::kNewNote, kCtrlAltB);
        // The handler captures the fixture, so it must not outlive it; TearDown unregisters it
        // first.
        GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewNote, [this] { ++barrier; });
    }

    // The display is declared before the hot keys, so it is also destroyed after them and the
    // server outlasts its client.
    km::test::XvfbDisplay xvfb;
    std::unique_ptr<X11HotKeys> hotKeys;
    // The count adds up over a test: the first round waits for 1, the next for 2, and so on.
    int barrier = 0;
};

TEST_F(X11HotKeysTest, ARegisteredShortcutFiresOncePerPressWhateverTheLocks)
{
    int presses = 0;
    store(AppShortcuts::kNewTask, kCtrlAltT);
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [&] { ++presses; });
    registerBarrier();
    key({QStringLiteral("ctrl+alt+t"), QStringLiteral("ctrl+alt+b")});
    // T was pressed before B, so once the barrier has fired the T press has been dealt with. A
    // shortcut that fired twice would show as 2 below, with no need for a fixed delay.
    ASSERT_TRUE(waitUntil([&] { return barrier == 1; }));
    EXPECT_EQ(presses, 1);

    // NumLock on: the grab without the lock would miss this press.
    key({QStringLiteral("Num_Lock"), QStringLiteral("ctrl+alt+t"), QStringLiteral("ctrl+alt+b"), QStringLiteral("Num_Lock")});
    // The second Num_Lock press turns the lock off again, so the next step starts without it.
    ASSERT_TRUE(waitUntil([&] { return barrier == 2; }));
    EXPECT_EQ(presses, 2);

    // Another combination and the bare key do nothing.
    key({QStringLiteral("ctrl+t"), QStringLiteral("t"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(waitUntil([&] { return barrier == 3; }));
    // That nothing happened can be checked at once, because the barrier fired after both presses.
    EXPECT_EQ(presses, 2);
}

TEST_F(X11HotKeysTest, RegisteringTwiceLeavesOneGrab)
{
    int first = 0, second = 0;
    store(AppShortcuts::kNewTask, kCtrlAltT);
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [&] { ++first; });
    // The same defaults key is registered again with another handler. The second registration must
    // replace the first, leaving one grab and one handler to call.
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [&] { ++second; });
    EXPECT_EQ(hotKeys->installedCount(), 1);
    registerBarrier();
    key({QStringLiteral("ctrl+alt+t"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(waitUntil([&] { return barrier == 1; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Cleared: the grab goes, so the press reaches no one.
    GlobalShortcut::setGlobalShortcutForUserDefaultsKey(nullptr, AppShortcuts::kNewTask);
    EXPECT_EQ(hotKeys->installedCount(), 1); // the barrier's
    key({QStringLiteral("ctrl+alt+t"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(waitUntil([&] { return barrier == 2; }));
    // The count stays at 1 from the earlier press, while the barrier shows that the new press was
    // already past.
    EXPECT_EQ(second, 1);
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsInstallsNothingAndIsLoggedOnce)
{
    // Another X client takes ctrl+alt+t first.
    const QByteArray display = xvfb.display().toLocal8Bit();
    xcb_connection_t *other = xcb_connect(display.constData(), nullptr);
    // xcb_connect() returns a connection object even on failure, so the error state has to be
    // asked for and a null check would not do.
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    X11HotKeys probe(xvfb.display());
    // A non-zero id shows that the combination can be grabbed on this server. The later refusal is
    // then due to the other client and not to an unusable key.
    const quint64 probeId = probe.install(kCtrlAltT, QStringLiteral("probe"), [] {});
    ASSERT_NE(probeId, 0u);
    // The probe's keycode and mask, taken again by the other client after the probe lets go.
    probe.uninstall(probeId);
    // The request takes a first keycode and a count, and both ends are included, hence the + 1: a
    // range of 8 to 255 gives 248 keycodes.
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        other, xcb_get_keyboard_mapping(other, xcb_get_setup(other)->min_keycode,
                                        xcb_get_setup(other)->max_keycode - xcb_get_setup(other)->min_keycode + 1),
        nullptr);
    ASSERT_TRUE(map);
    xcb_keycode_t keycode = 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    // The reply is one flat table with keysyms_per_keycode entries for each keycode, the unshifted
    // symbol first. With 7 entries per keycode, k = 20 reads index 140 and stands for keycode 28
    // when the minimum is 8. The loop ends at the first match.
    for (int k = 0; !keycode && k <= xcb_get_setup(other)->max_keycode - xcb_get_setup(other)->min_keycode; ++k)
        if (syms[k * map->keysyms_per_keycode] == 't')
            keycode = xcb_keycode_t(xcb_get_setup(other)->min_keycode + k);
    // The caller owns the reply. The symbols point into it, so they must not be read after this.
    free(map);
    ASSERT_NE(keycode, 0);
    const uint16_t mask = X11HotKeys::modifierMaskForQtModifiers(kCtrlAltT.keyboardModifiers());
    // The probe's ungrab is flushed, not waited for: the server may still hold it for a moment.
    ASSERT_TRUE(waitUntil([&] {
        // The checked request waits for the server's answer: null means the grab was granted,
        // anything else is an error that the caller must free. Each refused attempt is simply
        // tried again.
        xcb_generic_error_t *refused = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(refused);
        return refused == nullptr;
    }));

    const QStringList lines = km::test::linesLoggedBy(containerPath(QStringLiteral("Logs")), QStringLiteral("x11"), [&] {
        // Both calls must return 0, the id for nothing installed, but only the first may log.
        // Repeated attempts would otherwise fill the log.
        EXPECT_EQ(hotKeys->install(kCtrlAltT, QStringLiteral("task"), [] {}), 0u);
        EXPECT_EQ(hotKeys->install(kCtrlAltT, QStringLiteral("task"), [] {}), 0u);
    });
    EXPECT_EQ(lines.filter(QStringLiteral("is held by another program")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(hotKeys->installedCount(), 0);

    // Once the other client is gone, the combination is free.
    xcb_disconnect(other);
    // The server drops a client's grabs when its connection closes, but in its own time, so the
    // install is retried for up to a minute. The wait ends at the first non-zero id, so the
    // combination is installed once.
    EXPECT_TRUE(waitUntil([&] { return hotKeys->install(kCtrlAltT, QStringLiteral("task"), [] {}) != 0; }, 60000));
}

TEST_F(X11HotKeysTest, TheMainApplicationsNoticeReinstallsOnlyItsKey)
{
    // The notices are accepted by the sender's executable, so the test names the fake main
    // application's as the expected one.
    HotkeyPrefNotices::setExpectedExecutableProvider([] { return km::test::FakeMainApp::mainAppExecutable(); });
    store(AppShortcuts::kNewTask, kCtrlAltT);
    store(AppShortcuts::kNewEvent, kCtrlAltE);
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [] {});
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewEvent, [] {});
    const auto &registry = GlobalShortcut::registeredUserDefaultsHotKeys();
    // These pointers are borrowed from the registry, which owns the objects. They hold only while
    // both keys stay registered.
    GlobalShortcutUserDefaultsHotKey *task = registry.at(AppShortcuts::kNewTask).get();
    GlobalShortcutUserDefaultsHotKey *event = registry.at(AppShortcuts::kNewEvent).get();
    // One install each is the baseline; every later count is read against it.
    ASSERT_EQ(task->installCount(), 1);
    ASSERT_EQ(event->installCount(), 1);

    {
        // A program that is not the main application is not heard, even holding its name.
        km::test::FakeMainApp impostor(km::test::FakeMainApp::otherAppExecutable());
        ASSERT_TRUE(impostor.start());
        ASSERT_TRUE(impostor.emitSignalWithKey(HotkeyPrefNotices::kSignalName, AppShortcuts::kNewEvent));
        // The impostor gives up the name before the real one starts and needs it.
        impostor.quit();
    }
    km::test::FakeMainApp main;
    ASSERT_TRUE(main.start());
    ASSERT_TRUE(main.emitSignalWithKey(HotkeyPrefNotices::kSignalName, AppShortcuts::kNewEvent));
    // Waiting for at least 2 lets a surplus install end the wait too. It then fails the exact
    // comparison below instead of running into a timeout.
    ASSERT_TRUE(waitUntil([&] { return event->installCount() >= 2; }));
    EXPECT_EQ(event->installCount(), 2); // the impostor's notice did nothing
    EXPECT_EQ(task->installCount(), 1);
    // Still two grabs: the reinstalled key replaced its old grab and did not add a third.
    EXPECT_EQ(hotKeys->installedCount(), 2);
}

} // namespace

} // namespace x11_hot_keys_test
