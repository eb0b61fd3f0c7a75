// The focus list's row actions over a store fixture with fake editors and row menus: what a double
// click and the space bar open, which menu a right click gets, the order of deletes, drops onto
// the day, and a double click in the Today view.
#include "app/AppServices.h"
#include "app/BXMenuControllerPasteboard.h"
#include "app/LVWindowManager.h"
#include "focus/FocusStoreTest.h"
#include "focus/IFocusItemEditors.h"
#include "focus/FocusItemCellRenderers.h"
#include "focus/IFocusRowActions.h"
#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMMenuItemTodayViewController.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalNote.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/ServiceSlot.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace kmd_calendar_focus_day_items_controller_actions_test {

using km::Date;
using Controller = KMDCalendarFocusDayItemsController;
using Model = KMDCalendarFocusDayItemsControllerModel;
using RowKind = IFocusRowActions::RowKind;

namespace {

// Seconds counted from 2001-01-01 UTC: 4014 days and 23 hours give 346892400. In Paris, which
// SetUp pins and which is one hour ahead in winter, the same instant is midnight at the start of
// 2011-12-30, so the local day differs from the UTC day.
constexpr double kNow = 346892400; // 2011-12-29 23:00 UTC

// An editor that never objects: it discards, saves and confirms without a prompt, so closing it is
// never held up by its answers. It drops the delegate it is given and therefore reports nothing
// back to the controller.
class FakeEditor : public IItemEditor {
public:
    QWidget *view() override { return &widget; }
    void setDelegate(KMDBaseCalendarViewController *) override {}
    bool discardChanges() const override { return true; }
    bool userCanceledEditor() const override { return false; }
    bool confirmCancelChangesIfNecessary() override { return true; }
    bool saveEditorChanges() override { return true; }
    // Held by value, so the pointer from view() is good only while this editor exists.
    QLabel widget{QStringLiteral("Editor")};
};

// Editors that refuse the identifiers in `refused`.
class FakeEditors : public IFocusItemEditors {
public:
    std::unique_ptr<IItemEditor> editorForItem(const AlmanderID &identifier) override
    {
        // Recorded before the refusal check, so a refused identifier still shows up in `asked`.
        // The system calendar test relies on this to prove that the editors were consulted before
        // the summary took over.
        asked << identifier.stringValue();
        if (refused.contains(identifier.stringValue()))
            return nullptr;
        return std::make_unique<FakeEditor>();
    }
    QStringList asked;
    QSet<QString> refused;
};

// Gives the words used both in the call log and as menu titles, so the expected strings in the
// tests must match them exactly. The empty result after the switch is reached only by a value
// outside the three kinds.
QString kindName(RowKind kind)
{
    switch (kind) {
    case RowKind::Event:
        return QStringLiteral("event");
    case RowKind::Task:
        return QStringLiteral("task");
    case RowKind::Note:
        return QStringLiteral("note");
    }
    return {};
}

// Writes each request to `calls` as text, for example "delete task 1", and leaves the store alone.
// Rows that were "deleted" or "moved" therefore stay in the list, and a test can go on using them.
// The Host arguments are ignored.
class FakeRowActions : public IFocusRowActions {
public:
    std::shared_ptr<QMenu> menuForRows(RowKind kind, const QList<AlmanderID> &rows, Host &) override
    {
        // The number is the count of rows passed in, so two selected tasks give "menu task 2". The
        // kind is also the menu's title, which lets a test tell which menu came back.
        calls << QStringLiteral("menu %1 %2").arg(kindName(kind)).arg(rows.size());
        return std::make_shared<QMenu>(kindName(kind));
    }
    std::shared_ptr<QMenu> emptyAreaMenu(QPoint, Date selectedTime, Host &) override
    {
        // The time goes in its own list because the log line carries no date; the right click test
        // compares it with the shown day.
        emptyTimes << selectedTime;
        calls << QStringLiteral("menu empty");
        return std::make_shared<QMenu>(QStringLiteral("empty"));
    }
    void deleteItems(RowKind kind, const QList<AlmanderID> &rows, Host &) override
    {
        calls << QStringLiteral("delete %1 %2").arg(kindName(kind)).arg(rows.size());
    }
    void duplicate(RowKind kind, const QList<AlmanderID> &rows) override
    {
        calls << QStringLiteral("duplicate %1 %2").arg(kindName(kind)).arg(rows.size());
    }
    // Reports success for whatever is dropped. The copy flag picks the first word of the log line,
    // so one item gives "move 1" or "copy 1", and the date is kept apart in `dropDates`.
    bool assignNewDates(const QList<AlmanderID> &items, Date droppedDate, bool copy) override
    {
        calls << QStringLiteral("%1 %2").arg(copy ? QStringLiteral("copy") : QStringLiteral("move")).arg(items.size());
        dropDates << droppedDate;
        return true;
    }
    QStringList calls;
    QList<Date> emptyTimes, dropDates;
};

// Fixture for the tests below. SetUp registers the fake row actions and a summary factory that
// records identifiers, but no item editors: a test that wants an editor must register `editors`
// itself, otherwise a double click falls back to the summary.
class FocusActionsTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        // Pinned before a controller is made, so that day boundaries do not depend on the zone of
        // the machine running the tests.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowCompletedTasks"));
        setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks")});
        // The factory is held statically and captures this fixture, so TearDown has to clear it.
        // Since it notes the identifier each time it builds a label, `summaries` shows how many
        // summaries were requested as well as for which items.
        KMDBaseCalendarViewController::setSummaryFactory([this](const AlmanderID &id) {
            summaries << id.stringValue();
            return std::make_unique<QLabel>(QStringLiteral("Summary"));
        });
        km::store::ServiceSlot<IFocusRowActions>::setRegistered(&actions);
    }
    void TearDown() override
    {
        // The views go first, while the fakes they may call are still registered. Leaving them to
        // the destructor would be too late: members are destroyed in reverse order, so `actions`
        // and `editors` would be gone before the controllers.
        controller.reset();
        today.reset();
        km::store::ServiceSlot<IFocusRowActions>::setRegistered(nullptr);
        // Cleared here for the whole fixture, so a test that registered editors and then stopped
        // at a failed ASSERT does not leave a pointer to a destroyed fake for the next one.
        km::store::ServiceSlot<IFocusItemEditors>::setRegistered(nullptr);
        KMDBaseCalendarViewController::setSummaryFactory(nullptr);
        pin.reset();
        StoreTest::TearDown();
    }

    // Builds the list, shows it on the given date and waits until it has settled. Rows must be in
    // the store before the call. A failed ASSERT_TRUE ends this helper only, not the test that
    // called it.
    void makeAndShow(Date date)
    {
        controller = std::make_unique<Controller>();
        controller->resize(300, 320);
        controller->show();
        controller->jumpToDate(date);
        // A condition that is never true turns waitFor into a fixed pause, here giving the jump
        // time to start its reload.
        waitFor([] { return false; }, 350);
        // All three parts are needed: no reload still queued, a day actually shown, and no other
        // day on its way in. Reading the model earlier could find it empty or half changed.
        waitFor([this] { return !controller->hasPendingReload() && controller->shownDate() && !controller->loadingDate(); });
        ASSERT_TRUE(controller->shownDate());
    }
    // Looks through the children as well as the top level, because items sit under group rows such
    // as "Events". It stops at the first exact match, so titles in a test should be distinct. A
    // title that is not found, or an empty model, gives an invalid index.
    QModelIndex find(const QString &title) const
    {
        return controller->model()
            ->match(controller->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    // Reads the identifier from the model, so it works only after makeAndShow. For an unknown
    // title it returns the string of a default AlmanderID rather than failing.
    QString idOf(const QString &title) const
    {
        return find(title).data(Model::AlmanderIDRole).value<AlmanderID>().stringValue();
    }
    // Replaces the selection: the old one is cleared, then whole rows are added one by one. An
    // empty list leaves nothing selected.
    void select(const QStringList &titles)
    {
        auto *selection = controller->outlineView()->selectionModel();
        selection->clearSelection();
        for (const QString &t : titles)
            selection->select(find(t), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Lets an open popover finish closing.
    void closePopovers()
    {
        controller->dismissSummaryView();
        controller->_closeEditorsIfNeeded();
        // Both popovers must be gone before the next case, or its checks would see the state left
        // by the previous one. The long limit is only a ceiling, as the wait ends once the
        // condition holds.
        waitFor([this] { return !controller->isSummaryPopoverShowing() && !controller->isEditorShowing(); }, 60000);
    }

    // A member, so the clock already stands at kNow when SetUp runs.
    km::test::TestClock clock{kNow};
    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<KMMenuItemTodayViewController> today;
    FakeRowActions actions;
    FakeEditors editors;
    QStringList summaries;
};

TEST_F(FocusActionsTest, DoubleClickOpensEditorOrSummary)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    event(QStringLiteral("Travel"), day(0).seconds() + kHour);
    auto *readOnlyCalendar = ctx()->insert(QStringLiteral("KMCalCalendar")).get();
    readOnlyCalendar->setValue(u"title", QStringLiteral("Holidays"));
    // The flag is on the calendar, not on the event; "Holiday" becomes read-only by belonging to
    // it.
    readOnlyCalendar->setValue(u"readOnly", true);
    event(QStringLiteral("Holiday"), day(0).seconds() + 2 * kHour)->setToOne(u"calendar", readOnlyCalendar);
    task(QStringLiteral("Report"), day(0).seconds());
    save();
    makeAndShow(day(0));

    // One double click with its expected outcome. Both flags are false when nothing may open, as
    // for a group row.
    struct Case {
        const char *name;
        bool withEditors;
        QString row;
        bool editor;   // an editor popover opens
        bool summary;  // the summary popover opens
    };
    const Case cases[] = {
        {"editable event", true, QStringLiteral("Standup"), true, false},
        {"editable task", true, QStringLiteral("Report"), true, false},
        {"read-only event", true, QStringLiteral("Holiday"), false, true},
        {"editable event the editor refuses", true, QStringLiteral("Travel"), false, false},
        {"no editors: event", false, QStringLiteral("Standup"), false, true},
        {"no editors: task", false, QStringLiteral("Report"), false, true},
        {"group row", true, QStringLiteral("Events"), false, false},
    };
    // Set after makeAndShow because the identifier is read from the shown row. "Travel" is refused
    // and expects neither popover: for an event in the store, a refusal does not fall back to the
    // summary.
    editors.refused = {idOf(QStringLiteral("Travel"))};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        km::store::ServiceSlot<IFocusItemEditors>::setRegistered(c.withEditors ? &editors : nullptr);
        summaries.clear();
        controller->doubleClickOutlineView(find(c.row));
        // Where nothing should open, this condition holds at once, so the short fixed pause after
        // it gives a wrongly opened popover time to appear before the checks.
        waitFor([&] { return controller->isEditorShowing() == c.editor && controller->isSummaryPopoverShowing() == c.summary; });
        waitFor([] { return false; }, 20);
        EXPECT_EQ(controller->isEditorShowing(), c.editor);
        EXPECT_EQ(controller->isSummaryPopoverShowing(), c.summary);
        // Compares the whole list, so a summary built twice, or built without being shown, fails
        // as well.
        EXPECT_EQ(summaries, c.summary ? QStringList{idOf(c.row)} : QStringList{});
        closePopovers();
    }
}

// A system calendar's event is not in the store: opening it asks the editors for it (they read it
// from its calendar), and shows its summary when there are none or they refuse it.
TEST_F(FocusActionsTest, OpeningASystemCalendarEventOpensItsEditorOrItsSummary)
{
    makeAndShow(day(0));
    km::store::EventKitEventKeys keys;
    keys.safeExternalCalendarIdentifier = QStringLiteral("khal-event-1");
    keys.calendarIdentifier = QStringLiteral("khal-calendar");
    keys.startDate = day(0);
    // The identifier is made from the calendar keys alone; no event is inserted, which is what
    // makes this a system calendar's event here.
    const AlmanderID systemEvent = AlmanderID::AlmanderIDFromEKEvent(keys);
    struct Case {
        const char *name;
        bool withEditors;
        bool refused;
        bool editor;
    };
    for (const Case &c : {Case{"without editors", false, false, false}, Case{"editors refusing it", true, true, false},
                          Case{"editors taking it", true, false, true}}) {
        SCOPED_TRACE(c.name);
        editors.refused = c.refused ? QSet<QString>{systemEvent.stringValue()} : QSet<QString>{};
        editors.asked.clear();
        km::store::ServiceSlot<IFocusItemEditors>::setRegistered(c.withEditors ? &editors : nullptr);
        summaries.clear();
        // Called directly with a made-up rectangle, since the list has no row for this event to
        // double click.
        controller->showPopoverForAlmanderIDForViewInRectPreferredEdge(systemEvent, controller->outlineView()->viewport(),
                                                                       QRect(0, 0, 100, 20), Popover::MinYEdge);
        // Each branch waits for the outcome that its case expects. The summary branch watches the
        // recorded identifiers, as the factory's call is what the checks below compare.
        if (c.editor)
            waitFor([this] { return controller->isEditorShowing(); }, 60000);
        else
            waitFor([this] { return !summaries.isEmpty(); }, 60000);
        EXPECT_EQ(controller->isEditorShowing(), c.editor);
        EXPECT_EQ(summaries, c.editor ? QStringList{} : QStringList{systemEvent.stringValue()});
        // One entry even when the editors refuse: they are asked once, and the summary follows
        // without a second try. With no editors registered the fake must not be reached at all.
        EXPECT_EQ(editors.asked, c.withEditors ? QStringList{systemEvent.stringValue()} : QStringList{});
        closePopovers();
    }
    editors.refused.clear();
    km::store::ServiceSlot<IFocusItemEditors>::setRegistered(nullptr);
}

TEST_F(FocusActionsTest, DoubleClickWhileSummaryIsOpenGivesOneEditorAfterTheClose)
{
    task(QStringLiteral("Report"), day(0).seconds());
    save();
    makeAndShow(day(0));
    km::store::ServiceSlot<IFocusItemEditors>::setRegistered(&editors);

    // Opens the summary first, so that the double click arrives while a popover is already
    // showing.
    controller->quickLookForRow(find(QStringLiteral("Report")));
    ASSERT_TRUE(controller->isSummaryPopoverShowing());
    controller->doubleClickOutlineView(find(QStringLiteral("Report")));
    // The editor appears only after the summary has closed, hence the wait. The checks then
    // require the summary to be gone and exactly one request in `asked`, so the delayed opening
    // must not ask the editors twice.
    waitFor([this] { return controller->isEditorShowing(); }, 60000);
    EXPECT_TRUE(controller->isEditorShowing());
    EXPECT_FALSE(controller->isSummaryPopoverShowing());
    EXPECT_EQ(editors.asked, QStringList{idOf(QStringLiteral("Report"))});
    closePopovers();
}

TEST_F(FocusActionsTest, SpaceBarShowsTheSelectedRowsSummary)
{
    task(QStringLiteral("Report"), day(0).seconds());
    save();
    makeAndShow(day(0));
    auto *view = controller->outlineView();
    view->setFocus();

    // With nothing selected, the key must neither open a popover nor ask the factory for a
    // summary.
    select({});
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(controller->isSummaryPopoverShowing());
    EXPECT_TRUE(summaries.isEmpty());

    select({QStringLiteral("Report")});
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(controller->isSummaryPopoverShowing());
    EXPECT_EQ(summaries, QStringList{idOf(QStringLiteral("Report"))});
    closePopovers();
}

// A task cell that notes the summaries it asks for.
class NotingTaskRenderer : public TaskRowCellRenderer {
public:
    // Puts a recording delegate between the cell and the real one, then runs the normal cell code.
    // The edge is noted and the call passed on unchanged, so the popover still opens. The recorder
    // is a local object, so it is usable only until this call returns.
    bool showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                     const FocusRowStyle &style, KMDSummaryViewDelegate &delegate) override
    {
        struct Noting : KMDSummaryViewDelegate {
            KMDSummaryViewDelegate *inner;
            QList<int> *edges;
            void showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(const AlmanderID &id, const QRect &rect,
                                                                                   QWidget *v, int edge) override
            {
                *edges << edge;
                inner->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(id, rect, v, edge);
            }
        } noting;
        noting.inner = &delegate;
        noting.edges = edges;
        cells << cell;
        return TaskRowCellRenderer::showQuickLookSummaryPoppver(item, cell, view, style, noting);
    }
    // Static because the renderers are created by the registered factory and the test never holds
    // one. `edges` must point to a live list before a summary is requested, since it is
    // dereferenced without a check.
    static inline QList<int> *edges = nullptr;
    static inline QList<QRect> cells;
};

TEST_F(FocusActionsTest, SpaceBarAsksTheTaskCellForItsSummary)
{
    QList<int> edges;
    NotingTaskRenderer::edges = &edges;
    // Static data outlasts a test, so the list is emptied first; the size check below expects
    // exactly one entry.
    NotingTaskRenderer::cells.clear();
    // Registered before makeAndShow creates the controller, so the list has this renderer
    // available from its first rows on.
    KMDFocusRowRenderers::registerRenderer(QStringLiteral("TaskRowCell"), [] { return std::make_unique<NotingTaskRenderer>(); });
    task(QStringLiteral("Report"), day(0).seconds());
    save();
    makeAndShow(day(0));
    auto *view = controller->outlineView();
    view->setFocus();
    select({QStringLiteral("Report")});
    QTest::keyClick(view, Qt::Key_Space);
    // A single entry means the cell asked once; the value is the edge argument it passed along.
    EXPECT_EQ(edges, QList<int>{2});
    ASSERT_EQ(NotingTaskRenderer::cells.size(), 1);
    // The rectangle handed to the cell must lie within the row as the view lays it out, so that
    // the popover is anchored to the right row.
    EXPECT_TRUE(view->visualRect(find(QStringLiteral("Report"))).contains(NotingTaskRenderer::cells.first()));
    EXPECT_TRUE(controller->isSummaryPopoverShowing());
    EXPECT_EQ(summaries, QStringList{idOf(QStringLiteral("Report"))});
    closePopovers();
    // Both are global to the process: the reset drops the test renderer, and the pointer is
    // cleared because the list it refers to ends with this test.
    KMDFocusRowRenderers::reset();
    NotingTaskRenderer::edges = nullptr;
}

TEST_F(FocusActionsTest, RightClickMenuFollowsTheKindsOfTheRows)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    task(QStringLiteral("Report"), day(0).seconds());
    task(QStringLiteral("Invoice"), day(0).seconds());
    save();
    makeAndShow(day(0));

    // An empty `menu` stands for no menu, and an empty `call` means the row actions must not be
    // reached. Mixed kinds expect both, while no rows at all leads to the empty area's menu.
    struct Case {
        const char *name;
        QStringList rows;
        QString menu; // the menu's title, empty for none
        QString call;
    };
    const Case cases[] = {
        {"group of tasks", {QStringLiteral("Report"), QStringLiteral("Invoice")}, QStringLiteral("task"),
         QStringLiteral("menu task 2")},
        {"one event", {QStringLiteral("Standup")}, QStringLiteral("event"), QStringLiteral("menu event 1")},
        {"mixed kinds", {QStringLiteral("Standup"), QStringLiteral("Report")}, QString(), QString()},
        {"empty space", {}, QStringLiteral("empty"), QStringLiteral("menu empty")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        actions.calls.clear();
        QModelIndexList items;
        for (const QString &t : c.rows)
            items << find(t);
        const std::shared_ptr<QMenu> menu =
            controller->outlineViewContextualMenuForItems(controller->outlineView(), items);
        // A null menu is turned into an empty title, so one comparison covers the cases with and
        // without a menu.
        EXPECT_EQ(menu ? menu->title() : QString(), c.menu);
        EXPECT_EQ(actions.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
    }
    // This list is not cleared between cases, so one entry proves that only the empty space case
    // asked for that menu.
    ASSERT_EQ(actions.emptyTimes.size(), 1);
    EXPECT_TRUE(::isSameDay(actions.emptyTimes.first().seconds(), day(0).seconds()));

    // Without row menus there are none.
    km::store::ServiceSlot<IFocusRowActions>::setRegistered(nullptr);
    EXPECT_EQ(controller->outlineViewContextualMenuForItems(controller->outlineView(), {find(QStringLiteral("Report"))}),
              nullptr);
}

TEST_F(FocusActionsTest, DeleteGoesTasksThenEventsThenNotesAndDuplicateAsksEveryKind)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    task(QStringLiteral("Report"), day(0).seconds());
    save();
    makeAndShow(day(0));

    // The event is selected first, yet the task must be deleted first, so the order comes from the
    // kind and not from the selection. No note is selected and no "delete note 0" is expected:
    // delete skips a kind without rows.
    select({QStringLiteral("Standup"), QStringLiteral("Report")});
    controller->deleteSelection();
    EXPECT_EQ(actions.calls, (QStringList{QStringLiteral("delete task 1"), QStringLiteral("delete event 1")}));

    actions.calls.clear();
    // The event can be selected again because the fake delete removed nothing.
    select({QStringLiteral("Standup")});
    controller->duplicateSelection();
    // Unlike delete, duplicate calls the row actions for all three kinds, with a count of 0 for
    // those that have no selected rows.
    EXPECT_EQ(actions.calls, (QStringList{QStringLiteral("duplicate task 0"), QStringLiteral("duplicate event 1"),
                                          QStringLiteral("duplicate note 0")}));
}

TEST_F(FocusActionsTest, EditKeysReachTheCommands)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    makeAndShow(day(0));
    auto *view = controller->outlineView();
    controller->activateWindow();
    // Key shortcuts depend on the active window, so without this wait the keys could be sent
    // before the window can act on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
    view->setFocus();
    select({QStringLiteral("Standup")});

    struct Case {
        const char *name;
        QKeySequence keys;
        QStringList calls;
    };
    const Case cases[] = {
        {"Delete", QKeySequence(Qt::Key_Delete), {QStringLiteral("delete event 1")}},
        {"Ctrl+D", QKeySequence(Qt::CTRL | Qt::Key_D),
         {QStringLiteral("duplicate task 0"), QStringLiteral("duplicate event 1"), QStringLiteral("duplicate note 0")}},
        {"Ctrl+X cuts nothing", QKeySequence(Qt::CTRL | Qt::Key_X), {}},
    };
    // All cases share the one selection made above. It lasts through the Delete case because the
    // fake leaves the row in place. Ctrl+X expects an empty log, so cutting must not delete the
    // event.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        actions.calls.clear();
        QTest::keySequence(view, c.keys);
        EXPECT_EQ(actions.calls, c.calls);
    }

    // Ctrl+C puts the row's item on the clipboard.
    QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_C));
    // Reads back through the pasteboard class instead of the raw clipboard data, so the copied
    // identifier must also resolve to an item.
    const QList<BXCalendarItemPtr> copied = BXMenuControllerPasteboard::currentItems();
    ASSERT_EQ(copied.size(), 1);
}

TEST_F(FocusActionsTest, DropsLandOnTheShownDayCopyingWithCtrl)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    makeAndShow(day(0));
    const AlmanderID id = find(QStringLiteral("Standup")).data(Model::AlmanderIDRole).value<AlmanderID>();
    QWidget *viewport = controller->outlineView()->viewport();

    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool withIdentifier;
        QString call;
    };
    const Case cases[] = {
        {"plain drop moves", Qt::NoModifier, true, QStringLiteral("move 1")},
        {"Ctrl copies", Qt::ControlModifier, true, QStringLiteral("copy 1")},
        {"no identifiers", Qt::NoModifier, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        actions.calls.clear();
        // Owned here for the whole case: the two events only point to the data and do not delete
        // it, so it must outlive both.
        std::unique_ptr<QMimeData> data(c.withIdentifier ? BXMenuControllerPasteboard::mimeDataForIdentifiers({id})
                                                          : new QMimeData);
        // The drag enter is sent before the drop, as in a real drag, with the same data and
        // modifiers.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(viewport, &drop);
        // A drop without identifiers must be left unaccepted and must not reach the row actions.
        EXPECT_EQ(drop.isAccepted(), !c.call.isEmpty());
        EXPECT_EQ(actions.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
    }
    // The dates build up over the cases. The guard keeps first() from running on an empty list,
    // and the first entry comes from the plain move.
    ASSERT_FALSE(actions.dropDates.isEmpty());
    EXPECT_TRUE(::isSameDay(actions.dropDates.first().seconds(), day(0).seconds()));
    // Rows dragged within the list itself are refused.
    EXPECT_EQ(KMDCalendarFocusDayItemsControllerOutlineView::dropActionFor(true, Qt::ControlModifier), Qt::IgnoreAction);

    // Rows drag out as their identifiers.
    std::unique_ptr<QMimeData> dragged(controller->model()->mimeData({find(QStringLiteral("Standup"))}));
    // The caller owns what mimeData returns, hence the unique_ptr.
    ASSERT_TRUE(dragged);
    EXPECT_EQ(BXMenuControllerPasteboard::identifiersFromMimeData(dragged.get()).value(0).stringValue(), id.stringValue());
}

// A note dragged out of the list carries its identifier and its text as a file named after it.
TEST_F(FocusActionsTest, ANoteDragsOutAsItsTextFile)
{
    // Needed because the sections chosen in SetUp cover events and due tasks but not pinned notes.
    setWanted({QStringLiteral("KMTodayShowPinnedNotes")});
    km::ostore::ObjectRef<KMCalNote> memo = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    memo->setTitle(QStringLiteral("Memo/Plan"));
    memo->setNotes(QStringLiteral("<p>call <b>Ann</b></p>"));
    // A note has no start of its own here; the pin date, one hour into the day, is what places it
    // on the shown day.
    memo->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(day(0).seconds() + 3600)));
    save();
    makeAndShow(day(0));
    const QModelIndex row = find(QStringLiteral("Memo/Plan"));
    ASSERT_TRUE(row.isValid());
    std::unique_ptr<QMimeData> dragged(controller->model()->mimeData({row}));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(BXMenuControllerPasteboard::identifiersFromMimeData(dragged.get()).value(0).stringValue(),
              AlmanderID::AlmanderIDFromObject(memo.get()).stringValue());
    const QList<QUrl> urls = dragged->urls();
    ASSERT_EQ(urls.size(), 1);
    // The slash in "Memo/Plan" would read as a folder separator in a path, so the file name
    // carries a dash instead.
    EXPECT_EQ(QFileInfo(urls.first().toLocalFile()).fileName(), QStringLiteral("Memo-Plan.txt"));
    QFile file(urls.first().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The tags are gone: "<p>call <b>Ann</b></p>" becomes the plain text "call Ann", with no line
    // break at the end.
    EXPECT_EQ(file.readAll(), QByteArray("call Ann"));
}

// A double click on a note opens the registered note editor in a window named by the note; the
// summary while none is registered.
TEST_F(FocusActionsTest, DoubleClickOnANoteOpensItsWindowOrTheSummary)
{
    // Hands out a new label for each note and records which note was asked for. The variant
    // without a note returns null, as this test opens an existing note only.
    struct NoteEditors : km::app::INoteEditorService {
        QWidget *makeNoteEditorController() override { return nullptr; }
        QWidget *makeNoteEditorControllerForNote(const AlmanderID &note) override
        {
            asked << note.stringValue();
            return new QLabel(QStringLiteral("Note editor"));
        }
        QStringList asked;
    };
    setWanted({QStringLiteral("KMTodayShowPinnedNotes")});
    km::ostore::ObjectRef<KMCalNote> memo = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    memo->setTitle(QStringLiteral("Memo"));
    memo->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(day(0).seconds() + 3600)));
    save();
    const QString id = AlmanderID::AlmanderIDFromObject(memo.get()).stringValue();
    makeAndShow(day(0));

    // No note editor is set yet, so this first double click takes the summary path.
    controller->doubleClickOutlineView(find(QStringLiteral("Memo")));
    waitFor([this] { return controller->isSummaryPopoverShowing(); }, 60000);
    EXPECT_EQ(summaries, QStringList{id});
    closePopovers();

    // This local hides the fixture's `editors`, which is for events and tasks; notes go through
    // the separate service in AppServices.
    auto editors = std::make_shared<NoteEditors>();
    km::app::AppServices::shared().setNoteEditor(editors);
    summaries.clear();
    controller->doubleClickOutlineView(find(QStringLiteral("Memo")));
    // Checked without a wait, so the note's window has to be requested within the double click
    // call itself.
    EXPECT_EQ(editors->asked, QStringList{id});
    EXPECT_TRUE(summaries.isEmpty());
    // Windows are looked up by the note's identifier string, and the same key closes this one
    // again below.
    QWidget *window = LVWindowManager::sharedManager()->windowController(id);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(LVWindowManager::sharedManager()->isKeptAlive(id));
    // The window manager and the services are shared by the process, so the window is closed and
    // the editor service removed before the test ends.
    LVWindowManager::sharedManager()->closeWindow(id);
    km::app::AppServices::shared().setNoteEditor(nullptr);
}

TEST_F(FocusActionsTest, DoubleClickInTheTodayViewOpensTheSummaryBesideTheRow)
{
    // The Today view reads its sections from a different key than the list used in the other
    // tests, so the choice from SetUp does not cover it.
    setWanted({QStringLiteral("KMTodayShowEvents")}, QStringLiteral("KMTodaySidebarViewSections"));
    event(QStringLiteral("Standup"), Date::now().seconds());
    save();
    today = std::make_unique<KMMenuItemTodayViewController>();
    today->resize(380, 640);
    today->show();
    Controller *focus = today->focusDayItemsController();
    QModelIndex row;
    // The row is looked up afresh on each pass, because an index found earlier may no longer be
    // good after a reload. A valid visual rectangle is required too, since the clicks below need a
    // place on screen.
    waitFor([&] {
        row = focus->model()->match(focus->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Standup"), 1,
                                    Qt::MatchExactly | Qt::MatchRecursive)
                  .value(0);
        return row.isValid() && focus->outlineView()->visualRect(row).isValid();
    });
    ASSERT_TRUE(row.isValid());

    QWidget *viewport = focus->outlineView()->viewport();
    const QRect rowRect = focus->outlineView()->visualRect(row);
    // A double click's first click selects the row.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rowRect.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, rowRect.center());
    waitFor([&] { return focus->isSummaryPopoverShowing(); }, 60000);
    ASSERT_TRUE(focus->isSummaryPopoverShowing());
    // The click and the double click together must build one summary, not one each.
    EXPECT_EQ(summaries.size(), 1);
    // The popover sits to the right of the row.
    QWidget *content = focus->editingPopover()->contentViewController();
    ASSERT_TRUE(content);
    const QRect anchor(viewport->mapToGlobal(rowRect.topLeft()), rowRect.size());
    // Both sides are in global coordinates, as the popover and the list need not share a parent.
    // QRect::right() is left + width - 1, so a row 300 wide starting at x = 40 has its right edge
    // at 339.
    EXPECT_GE(content->mapToGlobal(QPoint(0, 0)).x(), anchor.right());
    // After a fixed pause the Today view must still be visible, so opening the popover beside it
    // must not have hidden it.
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(today->isVisible());
    focus->dismissSummaryView();
    waitFor([&] { return !focus->isSummaryPopoverShowing(); }, 60000);
}

} // namespace

} // namespace kmd_calendar_focus_day_items_controller_actions_test

