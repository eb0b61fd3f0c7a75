// The stored shortcut value (the archive both programs read) and the registry of hot keys kept in
// step with the shared settings.
#include "preferences/GlobalShortcut.h"

#include "FakeHotKeys.h"
#include "app/AppShortcuts.h"
#include "platform/base/KeyedArchiver.h"
#include "preferences/GlobalShortcutUserDefaultsHotKey.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/KMUserDefaultsController.h"
#include "support/TestContainer.h"

#include <QCborMap>
#include <QKeySequence>
#include <QCborValue>
#include <gtest/gtest.h>

using km::test::FakeHotKeys;

namespace {

// Qt's Control modifier is stored as the command flag and Meta as the control flag, so this one is
// stored as key code 0x11 with command and option.
const QKeyCombination kCtrlAltT(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);

// An archive written by hand: one object of the class with the given keys.
QByteArray archiveOf(const QString &className, const QCborMap &keys)
{
    // The given keys are copied because the class entry is added to the same map. Two fields
    // therefore make a map of three entries.
    QCborMap object = keys;
    object.insert(QStringLiteral("$c"), className);
    QCborMap root;
    root.insert(QStringLiteral("$archive"), 1);
    // The object carries tag 40101, the same tag the archiver's own output is checked for below.
    // Tag 55799 on the outside is the standard mark for self-described CBOR.
    root.insert(QStringLiteral("$root"), QCborValue(QCborTag(40101), object));
    return QCborValue(QCborTag(55799), root).toCbor();
}

class GlobalShortcutTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::resetForTesting();
        km::hotkeys::HotKeys::setSharedForTesting(&hotKeys);
    }
    void TearDown() override
    {
        // The registry outlives a single test, and its handlers capture locals of the test body by
        // reference, so it is emptied while the fake is still the shared instance. The pointer to
        // the fake is cleared next, because the fake dies with the fixture.
        GlobalShortcut::unregisterAll();
        km::hotkeys::HotKeys::setSharedForTesting(nullptr);
        KMDefaultKeys::resetForTesting();
        ContainerTest::TearDown();
    }
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    // Goes through the same setter as the program. The combination needs a modifier and a key from
    // the table: otherwise the conversion gives null, and a null shortcut clears the key instead
    // of storing one.
    static void store(const QString &key, QKeyCombination c)
    {
        GlobalShortcut::setGlobalShortcutForUserDefaultsKey(GlobalShortcut::shortcutWithKeyCombination(c), key);
    }
    FakeHotKeys hotKeys;
};

TEST_F(GlobalShortcutTest, CombinationsMapToTheStoredCodesAndBack)
{
    // Each row is checked in both directions: combination to code and flags, then through the
    // archive back to the same combination. The codes follow no order of letters or digits, so a
    // wrong table entry shows only in a row that names its key.
    struct Case {
        QKeyCombination combination;
        qint64 keyCode, flags;
    } const cases[] = {
        {kCtrlAltT, 0x11, GlobalShortcut::kCommandFlag | GlobalShortcut::kOptionFlag},
        {QKeyCombination(Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_N), 0x2D,
         GlobalShortcut::kShiftFlag | GlobalShortcut::kControlFlag},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_F5), 0x60, GlobalShortcut::kCommandFlag},
        {QKeyCombination(Qt::AltModifier, Qt::Key_Space), 0x31, GlobalShortcut::kOptionFlag},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_0), 0x1D, GlobalShortcut::kCommandFlag},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.combination).toString().toStdString());
        const auto shortcut = GlobalShortcut::shortcutWithKeyCombination(c.combination);
        ASSERT_TRUE(shortcut);
        EXPECT_EQ(shortcut->keyCode(), c.keyCode);
        EXPECT_EQ(shortcut->modifierFlags(), c.flags);
        const auto back = GlobalShortcut::shortcutFromData(shortcut->archivedData());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->keyCombination(), c.combination);
    }
    // No modifier, or a key outside the table: nothing to store.
    EXPECT_FALSE(GlobalShortcut::shortcutWithKeyCombination(QKeyCombination(Qt::Key_T)));
    EXPECT_FALSE(GlobalShortcut::shortcutWithKeyCombination(QKeyCombination(Qt::ControlModifier, Qt::Key_VolumeUp)));
}

TEST_F(GlobalShortcutTest, StoredArchivesAreCheckedBeforeUse)
{
    const QString keyCode = GlobalShortcut::kKeyCodeKey, flags = GlobalShortcut::kModifierFlagsKey;
    // Two levels of result. An archive with the right class, two integers and permitted flags
    // gives a shortcut, even when its code has no Qt key, as with -1 or 0x7F; then only the
    // combination is absent. Everything else gives no shortcut at all.
    struct Case {
        const char *name;
        QByteArray data;
        bool shortcut, combination;
    } const cases[] = {
        {"the two integers", archiveOf("GlobalShortcut", {{keyCode, 0x11}, {flags, 0x180000}}), true, true},
        {"no key", archiveOf("GlobalShortcut", {{keyCode, -1}, {flags, 0x100000}}), true, false},
        {"a code outside the table", archiveOf("GlobalShortcut", {{keyCode, 0x7F}, {flags, 0x100000}}), true, false},
        {"another class", archiveOf("NSDictionary", {{keyCode, 0x11}, {flags, 0x100000}}), false, false},
        {"modifier bits outside the mask", archiveOf("GlobalShortcut", {{keyCode, 0x11}, {flags, 0x900000}}), false, false},
        {"a missing field", archiveOf("GlobalShortcut", {{keyCode, 0x11}}), false, false},
        {"a text in place of a number", archiveOf("GlobalShortcut", {{keyCode, QStringLiteral("t")}, {flags, 0x100000}}),
         false, false},
        {"not an archive", QByteArray("KeyCode=17"), false, false},
        {"nothing", QByteArray(), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto shortcut = GlobalShortcut::shortcutFromData(c.data);
        EXPECT_EQ(bool(shortcut), c.shortcut);
        // The null test comes first because rejected data yields no object to ask; such rows
        // expect false here too.
        EXPECT_EQ(shortcut && shortcut->keyCombination().has_value(), c.combination);
    }
    // What we write, read as plain CBOR: the class and the two integers.
    const QCborValue written = QCborValue::fromCbor(GlobalShortcut(0x11, 0x180000).archivedData());
    const QCborValue root = written.taggedValue().toMap().value(QStringLiteral("$root"));
    EXPECT_EQ(root.tag(), QCborTag(40101));
    const QCborMap object = root.taggedValue().toMap();
    EXPECT_EQ(object.value(QStringLiteral("$c")).toString(), QStringLiteral("GlobalShortcut"));
    EXPECT_EQ(object.value(keyCode).toInteger(), 0x11);
    EXPECT_EQ(object.value(flags).toInteger(), 0x180000);
    // The class name and the two integers, nothing more: a field added to the archive fails here.
    EXPECT_EQ(object.size(), 3);
}

TEST_F(GlobalShortcutTest, RegistryFollowsTheSetting)
{
    int presses = 0;
    // Registering with nothing stored still creates the registry entry. That entry is what lets
    // the later write install a hot key with this same handler.
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [&] { ++presses; });
    EXPECT_TRUE(hotKeys.installed.isEmpty()); // nothing stored yet

    // A recording through the bindings controller installs it without another registration.
    KMUserDefaultsController::sharedUserDefaultsController()->setValueForKeyPath(
        GlobalShortcut::shortcutWithKeyCombination(kCtrlAltT)->archivedData(),
        QStringLiteral("values.") + AppShortcuts::kNewTask);
    ASSERT_TRUE(hotKeys.press(kCtrlAltT));
    EXPECT_EQ(presses, 1);

    // A change replaces the hot key: one monitor at a time.
    const QKeyCombination other(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Y);
    // Storing the new combination has to uninstall the old one first or last, but not leave both:
    // the old press must find nothing and one installation must remain.
    store(AppShortcuts::kNewTask, other);
    EXPECT_FALSE(hotKeys.press(kCtrlAltT));
    EXPECT_TRUE(hotKeys.press(other));
    EXPECT_EQ(hotKeys.installed.size(), 1);

    // No shortcut removes the key and leaves no hot key.
    GlobalShortcut::setGlobalShortcutForUserDefaultsKey(nullptr, AppShortcuts::kNewTask);
    EXPECT_FALSE(defaults()->valueForKey(AppShortcuts::kNewTask).isValid());
    EXPECT_TRUE(hotKeys.installed.isEmpty());
    // Clearing the setting keeps the registration: at() would throw if the entry were gone. A
    // monitor of 0 means that no hot key is held.
    EXPECT_EQ(GlobalShortcut::registeredUserDefaultsHotKeys().at(AppShortcuts::kNewTask)->monitor(), 0u);
}

TEST_F(GlobalShortcutTest, RegisteringAgainReleasesTheEarlierObject)
{
    // Stored before registering, so here the registration itself installs the hot key, unlike the
    // test above.
    store(AppShortcuts::kNewEvent, kCtrlAltT);
    int first = 0, second = 0;
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewEvent, [&] { ++first; });
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewEvent, [&] { ++second; });
    EXPECT_EQ(hotKeys.installed.size(), 1);
    // The single uninstall belongs to the first object. Without it the first handler would still
    // hold the combination and count the press.
    EXPECT_EQ(hotKeys.uninstalls, 1);
    hotKeys.press(kCtrlAltT);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    GlobalShortcut::unregisterGlobalShortcutWithUserDefaultsKey(AppShortcuts::kNewEvent);
    EXPECT_TRUE(hotKeys.installed.isEmpty());
    // Unregistering drops the entry itself, whereas clearing the stored shortcut leaves it in
    // place.
    EXPECT_TRUE(GlobalShortcut::registeredUserDefaultsHotKeys().empty());
}

TEST_F(GlobalShortcutTest, OneCombinationForTwoKeysInstallsOnce)
{
    store(AppShortcuts::kNewTask, kCtrlAltT);
    store(AppShortcuts::kNewNote, kCtrlAltT);
    int task = 0, note = 0;
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [&] { ++task; });
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewNote, [&] { ++note; });
    // The first key registered holds the combination. The second stays registered without a hot
    // key, so one press runs one handler and note stays 0.
    EXPECT_EQ(hotKeys.installed.size(), 1);
    hotKeys.press(kCtrlAltT);
    EXPECT_EQ(task, 1);
    EXPECT_EQ(note, 0);
    // Once the first key lets go, a change of the second installs it.
    GlobalShortcut::setGlobalShortcutForUserDefaultsKey(nullptr, AppShortcuts::kNewTask);
    // The value written equals the one already stored, so this passes only if writing an unchanged
    // value still leaves the second key installed.
    store(AppShortcuts::kNewNote, kCtrlAltT);
    hotKeys.press(kCtrlAltT);
    EXPECT_EQ(note, 1);
}

TEST_F(GlobalShortcutTest, AStoredValueOfAnotherKindInstallsNothing)
{
    // The main application shares the file: what it wrote is read with the same checks.
    defaults()->setObjectForKey(archiveOf("GlobalShortcut", {{GlobalShortcut::kKeyCodeKey, 0x11},
                                                            {GlobalShortcut::kModifierFlagsKey, 0x1000000}}),
                                AppShortcuts::kNewTask);
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [] {});
    EXPECT_TRUE(hotKeys.installed.isEmpty());
    // The count tells a value refused from the start apart from one installed and then removed,
    // which an empty list alone would not show.
    EXPECT_EQ(GlobalShortcut::registeredUserDefaultsHotKeys().at(AppShortcuts::kNewTask)->installCount(), 0);
}

} // namespace
