// The editor base hosted by the Today list: an editor registered through the calendar views'
// editor factory opens in the list's popover for New Event, Return saves and closes it, a refused
// save keeps it, and Escape with changes asks before discarding (the suppression box included).
#include "calendarviews/KMDItemEditorAdapter.h"

#include "editors/MinimalItemEditor.h"
#include "focus/FocusStoreTest.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::test::MinimalItemEditor;

namespace {

// Key presses in the title field of a MinimalItemEditor decide whether the list's popover closes,
// stays or asks first. Opening a new event makes the controller call the factory set in SetUp,
// which notes the entity, keeps a watching pointer to the editor and hands the editor itself to a
// KMDItemEditorAdapter. The fixture therefore never owns the editor, and its QPointer turns null
// once the editor is destroyed. The refuseSave flag is copied when the editor is made, so a test
// has to set it before openNewEvent().
class ItemEditorHostTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("America/New_York"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        setWanted({QStringLiteral("KMTodayShowEvents")});
        KMDBaseCalendarViewController::setEditorFactory([this](const QString &entity) {
            auto e = std::make_unique<MinimalItemEditor>();
            e->refuseSave = refuseSave;
            // Taken before the move below, which leaves e empty.
            editor = e.get();
            entities << entity;
            return std::make_unique<KMDItemEditorAdapter>(std::move(e));
        });
        prompter = km::test::ScriptedPrompter::install();
        controller = std::make_unique<KMDCalendarFocusDayItemsController>();
        controller->resize(300, 400);
        controller->show();
        controller->jumpToDate(day(0));
        waitFor([this] { return controller->shownDate() && !controller->loadingDate(); });
    }
    void TearDown() override
    {
        // The list may still have its popover open, as after a refused save, so it goes while the
        // prompter and the factory are still there.
        controller.reset();
        km::test::ScriptedPrompter::uninstall();
        KMDBaseCalendarViewController::setEditorFactory(nullptr);
        pin.reset();
        FocusStoreTest::TearDown();
    }
    void openNewEvent()
    {
        controller->createNewEvent(QPoint(20, 20), day(0));
        waitFor([this] { return controller->isEditorShowing(); }, 60000);
        ASSERT_TRUE(controller->isEditorShowing());
        ASSERT_TRUE(editor);
    }

    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<KMDCalendarFocusDayItemsController> controller;
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    QPointer<MinimalItemEditor> editor;
    QStringList entities;
    bool refuseSave = false;
};

TEST_F(ItemEditorHostTest, ReturnInTheTitleSavesAndClosesThePopover)
{
    openNewEvent();
    EXPECT_EQ(entities, QStringList{u"KMCalEvent"_s});
    EXPECT_EQ(editor->newEventTimes.size(), 1);
    // The popover holds the editor itself, not the adapter wrapped around it.
    EXPECT_EQ(controller->editingPopover()->contentViewController(), editor.data());
    EXPECT_TRUE(editor->setupIsDone());
    QTest::keyClicks(editor->titleField(), u"Dentist"_s);
    QTest::keyClick(editor->titleField(), Qt::Key_Return);
    EXPECT_FALSE(controller->isEditorShowing());
    // The popover counts as closed right after the key press, but the editor is destroyed later
    // from the event loop, hence the wait.
    waitFor([this] { return editor.isNull(); }, 60000);
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(ItemEditorHostTest, ARefusedSaveKeepsTheEditor)
{
    refuseSave = true;
    openNewEvent();
    QTest::keyClick(editor->titleField(), Qt::Key_Return);
    EXPECT_TRUE(controller->isEditorShowing());
    // A refused save is signalled by a single beep and leaves the editor open for another try.
    EXPECT_EQ(prompter->beeps, 1);
    // Closing from outside asks the save as well, which is refused again.
    controller->_closeEditorsIfNeeded();
    EXPECT_TRUE(controller->isEditorShowing());
}

TEST_F(ItemEditorHostTest, EscapeWithChangesAsksAndTheBoxSuppressesLaterQuestions)
{
    openNewEvent();
    QTest::keyClicks(editor->titleField(), u"Draft"_s);
    prompter->press(u"Cancel"_s);
    QTest::keyClick(editor->titleField(), Qt::Key_Escape);
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, u"Discard Changes"_s);
    EXPECT_TRUE(controller->isEditorShowing());
    // Neither the Escape nor the cancelled question may save the draft on the side.
    EXPECT_EQ(editor->saves, 0);

    // Ticked, and Cancel again: still open, the setting stored.
    prompter->answer(1, true);
    QTest::keyClick(editor->titleField(), Qt::Key_Escape);
    EXPECT_TRUE(controller->isEditorShowing());
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->boolForKey(u"SuppressConfirmDiscardEditorChanges"_s));

    // No question now: Ctrl+. closes without saving.
    QTest::qWait(1);
    QTest::keyClick(editor->titleField(), Qt::Key_Period, Qt::ControlModifier);
    // Two questions in all, one for each Escape; the third attempt to close added none.
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_FALSE(controller->isEditorShowing());
}

} // namespace
