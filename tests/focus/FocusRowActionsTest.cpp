// The Today list with the program's own row actions (registered as at start-up) over a store with
// a weekly series: a right click on an event row shows the event menu, Delete on the repeating
// event asks the span and the row goes, New Event in the empty area's menu opens the new-item
// popover and Color This Day the colour dialog for the shown day.
#include "focus/FocusRowActions.h"

#include "calendarviews/KMDColorHandler.h"

#include "focus/FocusStoreTest.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "focus/IFocusRowActions.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "model/KMCalRecurrenceRule.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/IOccurrenceExpander.h"
#include "store/ServiceSlot.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

using km::Date;
using Controller = KMDCalendarFocusDayItemsController;
using Model = KMDCalendarFocusDayItemsControllerModel;

namespace {

// Context menu events are sent to the day list's viewport, actions are picked from the menu by
// their data, and the effects are checked in the store, the popover and the colour dialog. The
// fixture sets up the series services, the row actions, a scripted prompter that records questions
// and gives prepared answers, and an editor factory that logs the requested entity and returns the
// small editor below. These registrations are made through static functions, so TearDown withdraws
// them for the next test. Showing a day takes turns of the event loop, so tests that use the list
// wait for it before they look for rows.
class NewItemEditor : public IItemEditor {
public:
    // The label is a member, so it lives exactly as long as the editor; whoever shows it must not
    // delete it.
    QWidget *view() override { return &widget; }
    void setDelegate(KMDBaseCalendarViewController *) override {}
    // The answers are fixed whatever happens in the widget, so this editor never holds up a close
    // or asks anything itself.
    bool discardChanges() const override { return true; }
    bool userCanceledEditor() const override { return false; }
    bool confirmCancelChangesIfNecessary() override { return true; }
    bool saveEditorChanges() override { return true; }
    QLabel widget{QStringLiteral("New item")};
};

class FocusRowActionsTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        // Pinned before any date is worked out: day() counts from the start of the day in the
        // default zone, so the list and the expected times have to share one zone.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("America/New_York"));
        SeriesServices::registerServices();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        setWanted({QStringLiteral("KMTodayShowEvents")});
        // The factory captures the fixture, which is why TearDown has to clear it before the
        // fixture is destroyed.
        KMDBaseCalendarViewController::setEditorFactory([this](const QString &entity) {
            newItems << entity;
            return std::make_unique<NewItemEditor>();
        });
        FocusRowActions::registerShared();
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave its menu open. It would still be the
        // active popup, and the next rightClick() would take it for its own.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // The list goes first, while the services, the pinned zone and the store it was working
        // with are still in place.
        controller.reset();
        km::test::ScriptedPrompter::uninstall();
        km::store::ServiceSlot<IFocusRowActions>::setRegistered(nullptr);
        KMDBaseCalendarViewController::setEditorFactory(nullptr);
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        km::store::IOccurrenceExpander::setRegistered(nullptr);
        pin.reset();
        FocusStoreTest::TearDown();
    }
    void makeAndShow(Date date)
    {
        controller = std::make_unique<Controller>();
        controller->resize(300, 400);
        controller->show();
        controller->jumpToDate(date);
        // The condition is never true, so this spends the full 350 ms. That gives reloads caused
        // by showing the list and jumping to the date time to start; otherwise the next wait could
        // be satisfied before they are under way.
        waitFor([] { return false; }, 350);
        waitFor([this] { return !controller->hasPendingReload() && controller->shownDate() && !controller->loadingDate(); });
        // A failed ASSERT leaves only this helper and the test body runs on, so the tests check
        // the row or menu they get before using it.
        ASSERT_TRUE(controller->shownDate());
    }
    // The search is recursive because rows can sit below a section row. It stops at the first hit,
    // and value(0) turns an empty result into an invalid index instead of reading past the list.
    QModelIndex find(const QString &title) const
    {
        return controller->model()
            ->match(controller->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    // Right-clicks the outline's viewport at the point; the menu that pops up, or null.
    QMenu *rightClick(QPoint at)
    {
        // The event goes to the viewport, whose coordinates are also those of visualRect(), so
        // callers can pass a row's centre unchanged.
        QWidget *viewport = controller->outlineView()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 60000);
        // The cast also gives null when the wait ran out without a popup or when the popup is not
        // a menu.
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    // Actions are told apart by their data and not by their visible text; null means the menu has
    // no such action.
    static QAction *action(QMenu *menu, const QString &data)
    {
        for (QAction *a : menu->actions())
            if (a->data().toString() == data)
                return a;
        return nullptr;
    }

    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<Controller> controller;
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    QStringList newItems;
};

TEST_F(FocusRowActionsTest, RightClickDeleteOnARepeatingEventAsksTheSpan)
{
    // The stored event lies on day 0 and the list is shown on day 7, so the row clicked below is a
    // later occurrence of the series and not the day the event was stored with.
    auto standup = event(QStringLiteral("Standup"), day(0).seconds());
    auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    rule->setRecurrenceType(1);
    rule->setInterval(1);
    standup->setRecurrenceRuleFixRule(rule.get(), false);
    event(QStringLiteral("Lunch"), day(0).seconds() + 2 * kHour);
    save();
    makeAndShow(day(7));
    const QModelIndex row = find(QStringLiteral("Standup"));
    ASSERT_TRUE(row.isValid());

    QMenu *menu = rightClick(controller->outlineView()->visualRect(row).center());
    ASSERT_NE(menu, nullptr);
    QAction *remove = action(menu, QStringLiteral("delete:"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_NE(action(menu, QStringLiteral("convertToTask:")), nullptr);
    // Closing only hides the menu. Its actions are used afterwards, here and in the other menu
    // tests, so the menu has to outlive the close.
    menu->close();

    // The answer is prepared before the trigger because the question is asked during trigger()
    // itself: the recorded questions are counted straight after it, with no wait.
    prompter->press(QStringLiteral("Delete This Occurrence"));
    remove->trigger();
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Delete Recurring Event"));
    // Comparing whole lists checks the order of the buttons as well as their titles.
    EXPECT_EQ(prompter->questions[0].buttons,
              (QStringList{QStringLiteral("Delete This Occurrence"), QStringLiteral("Delete Future Occurrences"),
                           QStringLiteral("Delete All Occurrences"), QStringLiteral("Cancel")}));
    // A list in the middle of a reload may lack the row too, so the wait also requires that no
    // date is loading. Otherwise the test could pass before the deletion shows.
    waitFor([this] { return !find(QStringLiteral("Standup")).isValid() && !controller->loadingDate(); }, 60000);
    EXPECT_FALSE(find(QStringLiteral("Standup")).isValid());
    // The series itself stays: a week later it is there.
    controller->jumpToDate(day(14));
    waitFor([this] { return find(QStringLiteral("Standup")).isValid(); }, 60000);
    EXPECT_TRUE(find(QStringLiteral("Standup")).isValid());
}

TEST_F(FocusRowActionsTest, NewEventInTheEmptyAreaOpensTheNewItemPopover)
{
    event(QStringLiteral("Lunch"), day(0).seconds());
    save();
    makeAndShow(day(0));
    QWidget *viewport = controller->outlineView()->viewport();
    // Five pixels above the bottom edge, in a list 400 high with a single event, the point lies
    // below the rows and hits the empty area.
    QMenu *menu = rightClick(QPoint(viewport->width() / 2, viewport->height() - 5));
    ASSERT_NE(menu, nullptr);
    QAction *newEvent = action(menu, QStringLiteral("newEvent:"));
    ASSERT_NE(newEvent, nullptr);
    EXPECT_TRUE(newEvent->isEnabled());
    // The day has been given no colour, so the action is in the menu but hidden; it must exist for
    // this line to work.
    EXPECT_FALSE(action(menu, QStringLiteral("removeColor:"))->isVisible());
    menu->close();
    newEvent->trigger();
    waitFor([this] { return controller->isEditorShowing(); }, 60000);
    EXPECT_TRUE(controller->isEditorShowing());
    // Comparing the whole list also shows that the factory was called just once.
    EXPECT_EQ(newItems, QStringList{QStringLiteral("KMCalEvent")});
    EXPECT_TRUE(prompter->questions.isEmpty());

    // Without editors there is no new item to show: the items are disabled.
    KMDBaseCalendarViewController::setEditorFactory(nullptr);
    // The signal is sent by hand to make the menu refresh its items without popping up again; the
    // enabled states below come from this second pass.
    emit menu->aboutToShow();
    EXPECT_FALSE(newEvent->isEnabled());
    EXPECT_FALSE(action(menu, QStringLiteral("newTask:"))->isEnabled());
    EXPECT_TRUE(action(menu, QStringLiteral("colorThisDay:"))->isEnabled());

    // Colouring the day opens the colour dialog for the shown day.
    action(menu, QStringLiteral("colorThisDay:"))->trigger();
    KMDColorHandler *colors = KMDColorHandler::sharedInstance();
    EXPECT_TRUE(colors->colorPanel()->isVisible());
    ASSERT_TRUE(colors->panelDate());
    // Only the day is compared, since day(0) stands for noon and the panel may hold another time
    // of the same day.
    EXPECT_TRUE(::isSameDay(colors->panelDate()->seconds(), day(0).seconds()));
    // The colour handler is a shared instance that outlives the test, so its panel is closed here
    // and does not stay on screen for later ones.
    colors->colorPanel()->close();
}

TEST_F(FocusRowActionsTest, RightClickOnATaskRowShowsTheTaskMenu)
{
    // This replaces the whole list written in SetUp, so events are named again. It has to come
    // before makeAndShow(), which builds the list.
    setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks")});
    auto report = task(QStringLiteral("Report"), day(0).seconds());
    save();
    makeAndShow(day(0));
    const QModelIndex row = find(QStringLiteral("Report"));
    ASSERT_TRUE(row.isValid());

    QMenu *menu = rightClick(controller->outlineView()->visualRect(row).center());
    ASSERT_NE(menu, nullptr);
    QAction *completion = nullptr;
    // This action carries the int 100 as data and not a string like those found with action(). The
    // type is checked as well because toInt() would also accept the string "100".
    for (QAction *a : menu->actions())
        if (a->data().typeId() == QMetaType::Int && a->data().toInt() == 100)
            completion = a;
    ASSERT_NE(completion, nullptr);
    EXPECT_TRUE(completion->isEnabled());
    EXPECT_EQ(completion->text(), QStringLiteral("Mark as Complete"));
    EXPECT_NE(action(menu, QStringLiteral("delete:")), nullptr);
    menu->close();
    completion->trigger();
    // Checked without a wait: completing the task has to take effect within trigger().
    EXPECT_TRUE(report->isCompleted());
}

// Items dropped on the list go to the drop handler on the shown day: a move keeps the time of day,
// a copy leaves the original.
TEST_F(FocusRowActionsTest, DropsMoveOrCopyOntoTheShownDay)
{
    auto lunch = event(QStringLiteral("Lunch"), day(0).seconds() + kHour);
    save();
    // The handler is taken straight from its service slot, so this test needs no list on screen.
    IFocusRowActions *actions = km::store::ServiceSlot<IFocusRowActions>::registered();
    ASSERT_NE(actions, nullptr);
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(lunch.get());
    // The last argument chooses between moving (false) and copying (true). Lunch starts at 13:00,
    // one hour after the noon that day() gives; dropped on day(3), which is itself noon, it ends
    // up at 13:00 there, so only the day is taken from the target.
    ASSERT_TRUE(actions->assignNewDates({id}, day(3), false));
    EXPECT_EQ(lunch->occurrenceTime(), day(3).seconds() + kHour);
    ASSERT_TRUE(actions->assignNewDates({id}, day(5), true));
    EXPECT_EQ(lunch->occurrenceTime(), day(3).seconds() + kHour);
    km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
    request.predicate = km::pred::Predicate::parse(u"title == %@", {QStringLiteral("Lunch")});
    QList<double> starts;
    for (const auto &o : ctx()->fetch(request))
        starts << dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime();
    // The request sets no sort order, so the two start times are sorted before they are compared.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (QList<double>{day(3).seconds() + kHour, day(5).seconds() + kHour}));
    // With nothing to move, the call reports false.
    EXPECT_FALSE(actions->assignNewDates({}, day(5), false));
    EXPECT_TRUE(prompter->questions.isEmpty());
}

} // namespace
