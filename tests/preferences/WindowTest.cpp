// The Settings window: the registered panes in toolbar order with their labels and images, each
// pane shown by its toolbar item with every text whole (and grabbed as a PNG for review), and the General pane's
// recorders storing the shortcuts that the registry installs.
#include "PanesFixture.h"

#include "app/AppShortcuts.h"
#include "platform/hotkeys/HotKeys.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/GlobalShortcut.h"
#include "preferences/KMPreferencesWindow.h"
#include "settings/KMDefaultKeys.h"
#include "support/ClippedTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

// The check itself: a label, a check box and a wrapped label given less room than their text are
// named; the same widgets with room are not.
TEST(ClippedTexts, NamesWhatIsCutAndNothingElse)
{
    // The widgets are placed by hand with no layout, so the sizes given below stay in force and
    // the check sees exactly the room each text has.
    QWidget window;
    window.resize(300, 200);
    auto *label = new QLabel(QStringLiteral("A label far wider than its forty pixels"), &window);
    auto *box = new QCheckBox(QStringLiteral("Show everything there is"), &window);
    auto *wrapped = new QLabel(QStringLiteral("Words that wrap onto more lines than the label is high"), &window);
    // With word wrap on, the text can run to more lines instead of past the right edge. This label
    // is therefore caught by its height: 80 by 16 pixels is too small for the whole sentence.
    wrapped->setWordWrap(true);
    label->setGeometry(0, 0, 40, 20);
    box->setGeometry(0, 30, 40, 20);
    wrapped->setGeometry(0, 60, 80, 16);
    window.show();
    // All three must be found. The second call only builds the failure message, which lists what
    // was found.
    EXPECT_EQ(clippedTexts(&window).size(), 3) << clippedTexts(&window).join(QStringLiteral("; ")).toStdString();
    // The same widgets grow while the window is showing, so the empty result also shows that the
    // check reads current sizes and keeps nothing from the first call.
    label->setGeometry(0, 0, 300, 20);
    box->setGeometry(0, 30, 300, 24);
    wrapped->setGeometry(0, 60, 300, 60);
    EXPECT_EQ(clippedTexts(&window), QStringList());
}

TEST_F(PanesTest, WindowShowsEachPaneFromItsToolbarItem)
{
    KMPreferencesWindow *window = KMPreferencesWindow::sharedWindow();
    // The size matters to the clipping check in the loop: a smaller window could cut texts that
    // fit here.
    window->resize(640, 480);
    window->showWindow();
    // The rows stand in the expected toolbar order, since row i is compared with item i. The label
    // is expected twice, as the item's text and as the window title once its pane is current.
    struct Row {
        const char *identifier, *label;
    } const rows[] = {
        {"GeneralPreferences", "General"}, {"AppearancePreferences", "Appearance"},
        {"CalendarPreferences", "Calendar"}, {"FocusPreferences", "Focus"}, {"NotePreferences", "Notes"},
        {"TaskPreferences", "Task"},
    };
    const QList<QAction *> items = window->toolbar()->actions();
    // This has to stop the test, because the loop indexes the actions by row and a shorter toolbar
    // would be read past its end.
    ASSERT_EQ(items.size(), int(std::size(rows)));
    // No item has been triggered yet, so General is the pane the window opens with.
    EXPECT_EQ(window->currentPane()->preferenceIdentifier(), QStringLiteral("GeneralPreferences"));
    const QString review = QStringLiteral(KM_REVIEW_DIR);
    // Saving an image does not create missing directories, so the whole path is made first.
    QDir().mkpath(review);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].identifier);
        EXPECT_EQ(items[i]->data().toString(), QLatin1String(rows[i].identifier));
        EXPECT_EQ(items[i]->text(), QLatin1String(rows[i].label));
        EXPECT_FALSE(items[i]->icon().isNull());
        // An icon made from a file name is not null even when the file cannot be loaded. Asking
        // for a pixmap shows that there is an image to draw.
        EXPECT_FALSE(items[i]->icon().pixmap(32, 32).isNull());
        // Triggering the action runs what a click on its button would. The main queue is drained
        // before the checks so that work posted by the switch has run.
        items[i]->trigger();
        drainMainQueue();
        ASSERT_NE(window->currentPane(), nullptr);
        EXPECT_EQ(window->currentPane()->preferenceIdentifier(), QLatin1String(rows[i].identifier));
        EXPECT_TRUE(items[i]->isChecked());
        EXPECT_EQ(window->windowTitle(), QLatin1String(rows[i].label));
        // Every text of the pane shows whole in the window's size.
        EXPECT_EQ(clippedTexts(window), QStringList());
        EXPECT_TRUE(window->grab().save(review + QStringLiteral("/%1.png").arg(rows[i].identifier)));
    }
    // Shown again later: the same panes.
    PreferencePane *task = window->currentPane();
    // The loop ended on the Task pane, so that is the one expected back. The pointers are
    // compared, which means a newly built Task pane would fail.
    window->hide();
    window->showWindow();
    EXPECT_EQ(window->currentPane(), task);
}

TEST_F(PanesTest, GeneralPaneRecordsWhatTheRegistryInstalls)
{
    int presses = 0;
    // The handler is registered before any shortcut is stored, so the later press can reach it
    // only if recording in the pane makes the registry install the combination.
    GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewEvent, [&] { ++presses; });
    const QKeyCombination ctrlAltE(Qt::ControlModifier | Qt::AltModifier, Qt::Key_E);
    // The first round records the shortcut. The second builds a new pane, which can show the
    // combination only by reading what was stored.
    for (int showing = 0; showing < 2; ++showing) { // closing and opening the window again
        SCOPED_TRACE(showing);
        GeneralPreferencesViewController pane;
        EXPECT_EQ(pane.shortcutViewForTask->userDefaultsKey(), AppShortcuts::kNewTask);
        EXPECT_EQ(pane.shortcutViewForEvent->userDefaultsKey(), AppShortcuts::kNewEvent);
        EXPECT_EQ(pane.shortcutViewForNote->userDefaultsKey(), AppShortcuts::kNewNote);
        if (showing == 0) {
            // Without a modifier nothing is stored.
            EXPECT_FALSE(pane.shortcutViewForEvent->recordCombination(QKeyCombination(Qt::Key_E)));
            EXPECT_TRUE(defaults()->dataForKey(AppShortcuts::kNewEvent).isEmpty());
            EXPECT_TRUE(pane.shortcutViewForEvent->recordCombination(ctrlAltE));
        }
        EXPECT_EQ(pane.shortcutViewForEvent->editor()->keySequence(), QKeySequence(ctrlAltE));
        // Recording for the event key must leave the task recorder empty.
        EXPECT_TRUE(pane.shortcutViewForTask->editor()->keySequence().isEmpty());
    }
    // Both panes of the loop are destroyed by now, so the installed key must not depend on a pane
    // being alive.
    ASSERT_TRUE(hotKeys.press(ctrlAltE));
    EXPECT_EQ(presses, 1);
    const auto stored = GlobalShortcut::shortcutFromData(defaults()->dataForKey(AppShortcuts::kNewEvent));
    ASSERT_TRUE(stored);
    // Control is stored as the command flag and Alt as the option flag, and the comparison is
    // exact, so an extra flag would fail too.
    EXPECT_EQ(stored->modifierFlags(), GlobalShortcut::kCommandFlag | GlobalShortcut::kOptionFlag);

    GeneralPreferencesViewController pane;
    pane.shortcutViewForEvent->clearButton()->click();
    // Clearing removes the value itself instead of storing an empty one, and the installed key
    // goes with it.
    EXPECT_FALSE(defaults()->valueForKey(AppShortcuts::kNewEvent).isValid());
    EXPECT_TRUE(hotKeys.installed.isEmpty());
}

TEST_F(PanesTest, GeneralPaneSaysSoWithoutSystemWideHotKeys)
{
    struct Case {
        km::hotkeys::HotKeys *facility;
        bool note;
    };
    km::hotkeys::NoHotKeys none;
    // The fixture's facility expects no note, while the one without hot keys expects the note with
    // a text.
    const Case cases[] = {{&hotKeys, false}, {&none, true}};
    for (const Case &c : cases) {
        km::hotkeys::HotKeys::setSharedForTesting(c.facility);
        GeneralPreferencesViewController pane;
        pane.viewWillAppear();
        // The pane is never shown, so isVisible() would be false in both cases. isVisibleTo()
        // tells whether the note would appear if the pane were shown.
        EXPECT_EQ(pane.platformNote()->isVisibleTo(&pane), c.note);
        EXPECT_EQ(pane.platformNote()->text().isEmpty(), !c.note);
    }
    // The last case left the shared pointer on a local object, so the fixture's facility is put
    // back before that object goes out of scope.
    km::hotkeys::HotKeys::setSharedForTesting(&hotKeys);
}

} // namespace
