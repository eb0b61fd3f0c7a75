// The empty-spot menu: its enabling rules as a table, the remove-colour item shown only on a day
// with a colour, commands forwarded to a delegate that takes only some, paste for a task or an
// event on the clipboard, and the new-note window with the day of the spot.
#include "calendarviews/EmptyMenuController.h"

#include "app/AppServices.h"
#include "app/BXMenuController.h"
#include "app/LVWindowManager.h"
#include "calendarviews/KMDColorHandler.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/Context.h"
#include "store/KMCache.h"
#include "support/StoreTest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using Command = EmptyMenuControllerDelegate::Command;
using State = EmptyMenuController::State;
using ItemState = EmptyMenuController::ItemState;

State state(bool hasTime, bool canPaste, bool dayHasColor, std::initializer_list<Command> implemented)
{
    State s;
    s.hasTime = hasTime;
    s.canPaste = canPaste;
    s.dayHasColor = dayHasColor;
    // The enum value is the index into the flags.
    for (Command c : implemented)
        s.implements[int(c)] = true;
    return s;
}

TEST(EmptyMenuRules, Table)
{
    const std::initializer_list<Command> all = {Command::Paste,    Command::CreateNewEvent, Command::CreateNewTask,
                                                Command::ColorDay, Command::RemoveColorDay, Command::AddNewNote};
    // The first flag is enabled, the second visible: off is shown greyed, hidden is not shown at
    // all.
    const ItemState on{true, true}, off{false, true}, hidden{false, false};
    struct Case {
        const char *name;
        State s;
        // newEvent, newTask, newNote, colorThisDay, removeColor, paste
        ItemState expected[6];
    };
    // Without a time everything but paste is off. New note stays on even if the delegate does not
    // take it, because the controller can open a window itself. Remove is hidden only when there
    // is a time, the delegate takes the command and the day has no colour; in the other cases
    // where it is unavailable it is shown disabled.
    const Case cases[] = {
        {"everything", state(true, true, true, all), {on, on, on, on, on, on}},
        {"no time: paste still follows its rule", state(false, true, true, all), {off, off, off, off, off, on}},
        {"no time, nothing to paste", state(false, false, false, all), {off, off, off, off, off, off}},
        {"a day without colour hides remove", state(true, false, false, all), {on, on, on, on, hidden, off}},
        {"only new event and colour", state(true, true, true, {Command::CreateNewEvent, Command::ColorDay}),
         {on, off, on, on, off, off}},
        {"remove not taken stays shown", state(true, true, false, {Command::Paste}), {off, off, on, off, off, on}},
    };
    // Must keep the order of expected, since both are read with the same index.
    const char *actions[] = {"newEvent:", "newTask:", "newNote:", "colorThisDay:", "removeColor:", "paste:"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(actions[i]);
            EXPECT_EQ(EmptyMenuController::ruleForAction(QString::fromLatin1(actions[i]), c.s), c.expected[i]);
        }
    }
}

// Takes just the commands it was given and records the calls in order, so a test can compare the
// whole sequence and notice a call too many.
class Delegate : public EmptyMenuControllerDelegate {
public:
    explicit Delegate(QSet<Command> taken) : taken(std::move(taken)) {}
    bool implementsCommand(Command c) const override { return taken.contains(c); }
    void paste(EmptyMenuController *) override { calls << QStringLiteral("paste"); }
    void createNewEvent(EmptyMenuController *c) override
    {
        // Reads time and point back from the controller during the call, which shows that they are
        // available to a delegate at that moment.
        calls << QStringLiteral("event %1 %2,%3").arg(c->selectedTime()).arg(c->menuPoint().x()).arg(c->menuPoint().y());
    }
    void createNewTask(EmptyMenuController *) override { calls << QStringLiteral("task"); }
    void colorDay(EmptyMenuController *) override { calls << QStringLiteral("color"); }
    void removeColorDay(EmptyMenuController *) override { calls << QStringLiteral("remove"); }
    void addNewNote(QAction *) override { calls << QStringLiteral("note"); }
    QSet<Command> taken;
    QStringList calls;
};

// Notes which of the two factories was asked and with what day. The label's text is how the test
// later recognises the windows that hold these editors.
struct NoteEditors : km::app::INoteEditorService {
    QWidget *makeNoteEditorController() override
    {
        made << QStringLiteral("plain");
        return new QLabel(QStringLiteral("note"));
    }
    QWidget *makeNoteEditorControllerWithReferenceDate(km::Date date) override
    {
        made << QString::number(date.seconds(), 'f', 0);
        return new QLabel(QStringLiteral("note"));
    }
    QStringList made;
};

class EmptyMenuTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMCache::resetForTesting();
        // The clipboard is shared by the whole process, so contents from an earlier test could
        // enable paste.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        // The cache must finish its pending work before it is reset, and both happen before the
        // store beneath is torn down.
        KMCache::sharedCache()->waitUntilIdle();
        KMCache::resetForTesting();
        // The services object is shared and outlives the test, so the editor set by a test must
        // not stay in it.
        km::app::AppServices::shared().setNoteEditor(nullptr);
        StoreTest::TearDown();
    }
    // Looks an item up by the action name in its data, not by its title. It answers null for an
    // unknown name, and the callers use the result unchecked.
    static QAction *item(EmptyMenuController &c, const char *action)
    {
        for (QAction *a : c.menu()->actions())
            if (a->data().toString() == QLatin1String(action))
                return a;
        return nullptr;
    }
    // Emits the signal that makes the controller refresh its items, without opening a popup.
    // Changes to time, colour or clipboard reach the items only after this.
    static void show(EmptyMenuController &c) { emit c.menu()->aboutToShow(); }
    static constexpr double kTime = 820000000;
};

TEST_F(EmptyMenuTest, CommandsGoToTheDelegateAndRemoveColourShowsOnceTheDayHasOne)
{
    Delegate delegate({Command::CreateNewEvent, Command::ColorDay, Command::RemoveColorDay});
    EmptyMenuController controller;
    controller.setDelegate(&delegate);
    controller.setSelectedTime(kTime);
    controller.setMenuPoint(QPointF(12, 34));
    show(controller);
    EXPECT_FALSE(item(controller, "removeColor:")->isVisible());
    EXPECT_FALSE(item(controller, "newTask:")->isEnabled());
    EXPECT_TRUE(item(controller, "newNote:")->isEnabled());
    EXPECT_FALSE(item(controller, "paste:")->isEnabled());

    item(controller, "newEvent:")->trigger();
    item(controller, "colorThisDay:")->trigger();
    item(controller, "newTask:")->trigger(); // not taken: nothing
    // The exact list also proves that the disabled item added nothing, as a disabled QAction
    // ignores trigger().
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("event %1 12,34").arg(kTime), QStringLiteral("color")}));

    // Stores the colour under the key of the selected time's day; the item appears once the menu
    // is about to show again.
    KMCache::sharedCache()->setObjectForKey(KMDColorHandler::storedFormOfColor(Qt::red),
                                            KMDColorHandler::colorKeyForTime(kTime));
    show(controller);
    EXPECT_TRUE(item(controller, "removeColor:")->isVisible());
    EXPECT_TRUE(item(controller, "removeColor:")->isEnabled());
    item(controller, "removeColor:")->trigger();
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("remove"));

    // A delegate that went away takes nothing.
    auto gone = std::make_unique<QObject>();
    // The second argument stands for the delegate's lifetime. Only this object is destroyed; the
    // delegate itself still exists, so the disabled item below comes from the guard alone.
    controller.setDelegate(&delegate, gone.get());
    gone.reset();
    show(controller);
    EXPECT_FALSE(item(controller, "newEvent:")->isEnabled());
}

TEST_F(EmptyMenuTest, PasteFollowsTheClipboardForTasksAndEvents)
{
    auto *ctx = store()->managedObjectContext();
    auto task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("Call"));
    auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Home"));
    auto event = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    event->setTitle(QStringLiteral("Lunch"));
    event->setToOne(u"calendar", calendar.get());
    event->setStartTime(kTime);
    event->setEndTime(kTime + 3600);
    // The event is its own root item.
    event->setToOne(u"rootItem", event.get());
    ASSERT_TRUE(store()->saveChanges().isNull());

    Delegate delegate({Command::Paste});
    EmptyMenuController controller;
    controller.setDelegate(&delegate);
    // Paste has to work without a time, so none is set for the whole test.
    controller.setSelectedTime(EmptyMenuController::kNoTime);
    for (km::ostore::ManagedObject *copied : {static_cast<km::ostore::ManagedObject *>(task.get()),
                                              static_cast<km::ostore::ManagedObject *>(event.get())}) {
        // Cleared in each round, so the event cannot pass on the strength of the task copied
        // before it.
        QGuiApplication::clipboard()->clear();
        show(controller);
        EXPECT_FALSE(item(controller, "paste:")->isEnabled());
        BXMenuController::copyItemRows({AlmanderID::AlmanderIDFromObject(copied)});
        show(controller);
        EXPECT_TRUE(item(controller, "paste:")->isEnabled());
        EXPECT_FALSE(item(controller, "newEvent:")->isEnabled());
    }
    // The item is still enabled from the last round, with the event on the clipboard.
    item(controller, "paste:")->trigger();
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("paste")});
}

TEST_F(EmptyMenuTest, NewNoteOpensAWindowOfItsOwnForTheDayUnlessTheDelegateTakesIt)
{
    auto notes = std::make_shared<NoteEditors>();
    km::app::AppServices::shared().setNoteEditor(notes);
    Delegate none({});
    EmptyMenuController controller;
    controller.setDelegate(&none);
    controller.setSelectedTime(kTime);
    show(controller);
    ASSERT_TRUE(item(controller, "newNote:")->isEnabled());
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    // Triggered twice for the same day: each time a new window opens, and none is reused.
    item(controller, "newNote:")->trigger();
    item(controller, "newNote:")->trigger();
    // The menu is not shown again, so the item keeps its enabled state from before. With no time
    // the controller asks for the plain editor instead of one with a date.
    controller.setSelectedTime(EmptyMenuController::kNoTime);
    item(controller, "newNote:")->trigger();
    EXPECT_EQ(notes->made, (QStringList{QString::number(kTime, 'f', 0), QString::number(kTime, 'f', 0), QStringLiteral("plain")}));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore + 3);
    // Picks the windows by the label's text and so leaves other top-level widgets alone.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->findChild<QLabel *>() && w->findChild<QLabel *>()->text() == QStringLiteral("note"))
            w->close();

    Delegate takesNotes({Command::AddNewNote});
    // Again without showing the menu: the delegate is consulted when the item is triggered, so the
    // new one gets the note and the count of editors stays at 3.
    controller.setDelegate(&takesNotes);
    item(controller, "newNote:")->trigger();
    EXPECT_EQ(takesNotes.calls, QStringList{QStringLiteral("note")});
    EXPECT_EQ(notes->made.size(), 3);
}

} // namespace
