// The item editors as the program's start-up registers them: the Today list's double click opens
// the real event editor in its sheet and Return saves the store row and closes the sheet; the
// calendar views' factory makes editors for new events and tasks.
#include "focus/FocusStoreTest.h"

#include "app/TLNavigationController.h"
#include "calendarviews/IItemEditor.h"
#include "calendarviews/KMDBaseCalendarViewController.h"
#include "editors/KMDEventEditorController.h"
#include "editors/KMDTaskEditorController.h"
#include "editors/KMDTextFieldWithAutocomplete.h"
#include "focus/IFocusItemEditors.h"
#include "focus/ItemEditorsRegistration.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QDialog>
#include <QTest>

namespace item_editors_registration_test {

namespace {

using Controller = KMDCalendarFocusDayItemsController;
using Model = KMDCalendarFocusDayItemsControllerModel;

// The real event and task editors are reached by two routes. IFocusItemEditors makes an editor for
// a stored item from its identifier, and the list shows it in a dialog below the navigation
// controller on a double click; the calendar views' factory makes editors for new items from an
// entity name. The sheet tests build a window with a navigation controller and the list, wait
// until the day is loaded, open a row and type into the title field. A sheet is deleted from the
// event loop after it closes, so it is watched through a QPointer and waited for.
class ItemEditorsRegistrationTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks")});
        ItemEditorsRegistration::registerServices();
    }
    void TearDown() override
    {
        // The window takes the list and any open sheet with it, so it goes before the services
        // they were opened through. For tests that never made a window this does nothing.
        window.reset();
        ItemEditorsRegistration::unregisterServices();
        pin.reset();
        FocusStoreTest::TearDown();
    }
    // Looked up anew on each call, so it gives what the slot holds at that moment.
    IFocusItemEditors *editors() const { return km::store::ServiceSlot<IFocusItemEditors>::registered(); }
    std::unique_ptr<km::test::TimeZonePin> pin;
    // Only the window is owned here. The navigation controller is its Qt child and the list is
    // handed to that controller, so both go with the window.
    std::unique_ptr<QWidget> window;
    // Set only by the tests in which an editor may ask something.
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
};

TEST_F(ItemEditorsRegistrationTest, StartUpRegistersTheEventEditorForStoredAndNewEvents)
{
    km::ostore::ObjectRef<KMCalEvent> e = event(QStringLiteral("Standup"), day(0).seconds());
    km::ostore::ObjectRef<KMCalTask> t = task(QStringLiteral("Report"), day(0).seconds());
    // Saved first, because editorForItem() is given nothing but an identifier and has to find the
    // item by it.
    save();
    ASSERT_TRUE(editors());
    std::unique_ptr<IItemEditor> editor = editors()->editorForItem(AlmanderID::AlmanderIDFromObject(e.get()));
    ASSERT_TRUE(editor);
    // The view is borrowed from the editor, so the unique_ptr has to stay in scope as long as the
    // view is used.
    auto *eventEditor = qobject_cast<KMDEventEditorController *>(editor->view());
    ASSERT_TRUE(eventEditor);
    EXPECT_EQ(eventEditor->itemTitle(), QStringLiteral("Standup"));
    // What the Today navigation asks of the controller it pops.
    EXPECT_TRUE(dynamic_cast<IItemEditor *>(static_cast<TLViewController *>(eventEditor)));
    std::unique_ptr<IItemEditor> taskEditor = editors()->editorForItem(AlmanderID::AlmanderIDFromObject(t.get()));
    ASSERT_TRUE(taskEditor);
    auto *taskView = qobject_cast<KMDTaskEditorController *>(taskEditor->view());
    ASSERT_TRUE(taskView);
    EXPECT_EQ(taskView->itemTitle(), QStringLiteral("Report"));
    // The static type TLViewController says nothing about IItemEditor; the dynamic_cast succeeds
    // only if the same object is both.
    EXPECT_TRUE(dynamic_cast<IItemEditor *>(static_cast<TLViewController *>(taskView)));

    ASSERT_TRUE(KMDBaseCalendarViewController::hasEditorFactory());
    KMDBaseCalendarViewController view;
    view.resize(400, 300);
    view.show();
    view.showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalEvent"), &view, QRect(10, 10, 20, 20), 0, day(1), true);
    // The check for a missing controller turns a popover that failed to open into a failed
    // assertion instead of a crash.
    auto *fresh = qobject_cast<KMDEventEditorController *>(view.editorController() ? view.editorController()->view() : nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isNewItem());
    // With the exact-time flag set, the new event has to start at the very reference time, noon of
    // day 1. Both sides are compared in seconds, so it does not matter how the QDateTime expresses
    // its zone.
    EXPECT_EQ(km::Date::fromQDateTime(fresh->startDate()).seconds(), day(1).seconds());
    // The cast gives the null a type, which settles the call on the version taking an IItemEditor.
    view.cancelEditor(static_cast<IItemEditor *>(nullptr));
    // The event editor has to be gone before the view is asked for a task editor, or the next
    // lookup could find the old one.
    waitFor([&] { return !view.editorController(); }, 60000);

    view.showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalTask"), &view, QRect(10, 10, 20, 20), 0, day(1), true);
    auto *freshTask = qobject_cast<KMDTaskEditorController *>(view.editorController() ? view.editorController()->view() : nullptr);
    ASSERT_TRUE(freshTask);
    EXPECT_TRUE(freshTask->isNewItem());
}

TEST_F(ItemEditorsRegistrationTest, ADoubleClickOpensTheEditorAndReturnSavesTheRow)
{
    km::ostore::ObjectRef<KMCalEvent> e = event(QStringLiteral("Standup"), day(0).seconds());
    save();
    window = std::make_unique<QWidget>();
    window->resize(380, 640);
    auto *nav = new TLNavigationController(window.get());
    nav->resize(380, 640);
    auto *controller = new Controller;
    nav->setRootViewController(controller);
    window->show();
    controller->jumpToDate(day(0));
    waitFor([controller] { return controller->shownDate() && !controller->loadingDate(); });
    const QModelIndex row = controller->model()->match(controller->model()->index(0, 0), Qt::DisplayRole,
                                                       QStringLiteral("Standup"), 1, Qt::MatchExactly | Qt::MatchRecursive)
                                .value(0);
    ASSERT_TRUE(row.isValid());
    controller->doubleClickOutlineView(row);
    // The sheet is looked up without a wait, so the double click has to create it at once and
    // within the navigation controller's object tree.
    auto *sheet = nav->findChild<QDialog *>();
    ASSERT_TRUE(sheet);
    auto *editor = sheet->findChild<KMDEventEditorController *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->itemTitle(), QStringLiteral("Standup"));
    // The plain sheet and editor pointers dangle once the sheet is deleted; only this one may be
    // looked at after the wait.
    QPointer<QDialog> watched(sheet);

    // With the old title selected, the typed text replaces it and is not added to it.
    editor->titleField()->selectAll();
    QTest::keyClicks(editor->titleField(), QStringLiteral("Budget review"));
    QTest::keyClick(editor->titleField(), Qt::Key_Return);
    waitFor([&] { return !watched; }, 60000);
    EXPECT_FALSE(watched);
    // The row is fetched again by its identifier, so the check goes through the store and not
    // through anything the editor held. The cast gives null if nothing was found or the object is
    // not an event.
    auto *stored = dynamic_cast<KMCalEvent *>(
        KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromObject(e.get())));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), QStringLiteral("Budget review"));
}

TEST_F(ItemEditorsRegistrationTest, ATaskOpensInItsEditorAndEscapeWithChangesAsks)
{
    km::ostore::ObjectRef<KMCalTask> t = task(QStringLiteral("Report"), day(0).seconds());
    save();
    // Installed before anything can ask, so that the question after Escape gets a prepared answer
    // and is recorded.
    prompter = km::test::ScriptedPrompter::install();
    window = std::make_unique<QWidget>();
    window->resize(380, 640);
    auto *nav = new TLNavigationController(window.get());
    nav->resize(380, 640);
    auto *controller = new Controller;
    nav->setRootViewController(controller);
    window->show();
    controller->jumpToDate(day(0));
    waitFor([controller] { return controller->shownDate() && !controller->loadingDate(); });
    // Holds a plain pointer to the list, so it may be called only while the window exists.
    const auto rowOf = [controller](const QString &title) {
        return controller->model()
            ->match(controller->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    };
    ASSERT_TRUE(rowOf(QStringLiteral("Report")).isValid());
    controller->doubleClickOutlineView(rowOf(QStringLiteral("Report")));
    auto *sheet = nav->findChild<QDialog *>();
    ASSERT_TRUE(sheet);
    auto *editor = sheet->findChild<KMDTaskEditorController *>();
    ASSERT_TRUE(editor);
    QPointer<QDialog> watched(sheet);

    // Nothing is selected first, so the text is added at the end: "Report" becomes "Report draft",
    // the title expected in the store below.
    QTest::keyClicks(editor->titleField(), QStringLiteral(" draft"));
    prompter->answer(1); // Cancel: keep editing
    QTest::keyClick(editor->titleField(), Qt::Key_Escape);
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions.first().message, QStringLiteral("Discard Changes"));
    // Cancel must leave the same sheet open; the Return that follows is typed into that very
    // editor.
    EXPECT_TRUE(watched);
    waitFor([] { return false; }, 20); // a later key press
    // Saving after the cancelled Escape shows that the edit survived the question.
    QTest::keyClick(editor->titleField(), Qt::Key_Return);
    waitFor([&] { return !watched; }, 60000);
    EXPECT_FALSE(watched);
    auto *stored = dynamic_cast<KMCalTask *>(
        KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromObject(t.get())));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), QStringLiteral("Report draft"));
    km::test::ScriptedPrompter::uninstall();
}

TEST_F(ItemEditorsRegistrationTest, EscapeClosesTheSheetSilentlyWhenUnchangedAndUnsavedAfterOK)
{
    km::ostore::ObjectRef<KMCalEvent> e = event(QStringLiteral("Standup"), day(0).seconds());
    save();
    prompter = km::test::ScriptedPrompter::install();
    window = std::make_unique<QWidget>();
    auto *nav = new TLNavigationController(window.get());
    nav->resize(380, 640);
    auto *controller = new Controller;
    nav->setRootViewController(controller);
    window->show();
    controller->jumpToDate(day(0));
    waitFor([controller] { return controller->shownDate() && !controller->loadingDate(); });
    // Both passes open the same event. The first has to end with its sheet destroyed, or
    // findChild() in the second could return the old one.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        // Cleared for each pass, so the count below covers this pass alone: none when unchanged,
        // one when changed.
        prompter->questions.clear();
        controller->doubleClickOutlineView(controller->model()
                                               ->match(controller->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Standup"),
                                                       1, Qt::MatchExactly | Qt::MatchRecursive)
                                               .value(0));
        QPointer<QDialog> sheet(nav->findChild<QDialog *>());
        ASSERT_TRUE(sheet);
        auto *editor = sheet->findChild<KMDEventEditorController *>();
        ASSERT_TRUE(editor);
        if (changed) {
            QTest::keyClicks(editor->titleField(), QStringLiteral("x"));
            prompter->answer(0); // OK: discard
        }
        QTest::keyClick(editor->titleField(), Qt::Key_Escape);
        waitFor([&] { return !sheet; }, 60000);
        EXPECT_FALSE(sheet);
        EXPECT_EQ(prompter->questions.size(), changed ? 1 : 0);
        // The typed "x" would have made the title "Standupx"; the object in the context must never
        // have received it.
        EXPECT_EQ(e->title(), QStringLiteral("Standup"));
        // Discarding must leave nothing pending either, as the next save of this context would
        // write it.
        EXPECT_FALSE(ctx()->hasChanges());
    }
    km::test::ScriptedPrompter::uninstall();
}

} // namespace

namespace {

TEST_F(ItemEditorsRegistrationTest, TheListCanGoBeforeItsOpenEditorSheet)
{
    km::ostore::ObjectRef<KMCalTask> t = task(QStringLiteral("Report"), day(0).seconds());
    save();
    window = std::make_unique<QWidget>();
    auto *nav = new TLNavigationController(window.get());
    nav->resize(380, 640);
    auto *controller = new Controller;
    nav->setRootViewController(controller);
    window->show();
    controller->jumpToDate(day(0));
    waitFor([controller] { return controller->shownDate() && !controller->loadingDate(); });
    controller->doubleClickOutlineView(controller->model()
                                           ->match(controller->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Report"), 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive)
                                           .value(0));
    QPointer<QDialog> sheet(nav->findChild<QDialog *>());
    ASSERT_TRUE(sheet);
    // The sheet is made the active window so that tearing it down also deactivates it, which is
    // the moment this test is about.
    sheet->activateWindow();
    waitFor([&] { return sheet->isActiveWindow(); }, 60000);
    // The list goes first, then its sheet hides and is deactivated.
    delete controller;
    // Deleting the list has already taken it out of its parent, so it is not deleted twice here.
    // The window takes the navigation controller and the sheet below it along, which turns the
    // QPointer null without a wait.
    window.reset();
    EXPECT_FALSE(sheet);
}

} // namespace

} // namespace item_editors_registration_test
