// The context and action pane: the action list (filled twice, still eleven), the valid actions as a
// table, the not-set action item, the removed context row, the context menu through a fake in the
// group-menu slot (filled once, its None label, choices both ways), the Reminders rule, the factory.
#include "editors/ContextActionChooser.h"

#include "app/IGroupMenus.h"
#include "editors/StatusController.h"
#include "editors/SubEditorFactory.h"
#include "model/KMCalCalendar.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Lists None and the contexts it is given, tags 100 on, the selected one checked.
struct FakeGroupMenus : IGroupMenus {
    // Empties the menu before filling it, so a repeated fill replaces the items instead of adding
    // to them. The callback is kept for choose(), which therefore needs a fill to have happened
    // first.
    void fillMenu(QMenu *menu, Kind kind, const AlmanderID &selectedID, const AlmanderID &, Selected chosen) override
    {
        ++fills;
        kinds << kind;
        menu->clear();
        QAction *none = menu->addAction(u"None"_s);
        // None carries -1 and context i carries 100 + i, so with two contexts the tags are -1, 100
        // and 101 and None can't be mistaken for the first context.
        none->setData(-1);
        none->setCheckable(true);
        none->setChecked(!selectedID);
        for (int i = 0; i < contexts.size(); ++i) {
            QAction *item = menu->addAction(contexts[i].second);
            item->setData(100 + i);
            item->setCheckable(true);
            item->setChecked(selectedID == contexts[i].first);
        }
        selected = std::move(chosen);
    }
    // As a click on item i of the menu would do (-1: None).
    void choose(QMenu *menu, int i)
    {
        // No action is triggered here, so the check marks are moved by hand before the callback
        // runs. With i = 1 the item tagged 101 ends up checked and the others unchecked.
        for (QAction *a : menu->actions())
            a->setChecked(a->data().toInt() == (i < 0 ? -1 : 100 + i));
        // An empty ID tells the pane that None was picked. Any other i must be a valid index into
        // contexts.
        selected(i < 0 ? AlmanderID() : contexts[i].first, AlmanderID());
    }
    QList<QPair<AlmanderID, QString>> contexts;
    Selected selected;
    QList<Kind> kinds;
    int fills = 0;
};

// Hidden items stay in the menu but are left out here. The tags keep the menu's order, so a
// comparison checks the order too.
QList<int> visibleTags(const QToolButton *popup)
{
    QList<int> tags;
    for (const QAction *a : popup->menu()->actions())
        if (a->isVisible())
            tags << a->data().toInt();
    return tags;
}

class ContextActionChooserTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        for (const QString &title : {u"Home"_s, u"Office"_s}) {
            km::ostore::ManagedObject *context = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"KMContext"_s);
            context->setValue(u"title", title);
            objects << context;
        }
        // A true result from saveChanges means failure, and the fixture stops there. The IDs
        // handed to the fake below are read after the save.
        ASSERT_FALSE(store()->saveChanges());
        for (int i = 0; i < objects.size(); ++i)
            groups.contexts << qMakePair(AlmanderID::AlmanderIDFromObject(objects[i]), objects[i]->value(u"title").toString());
        // The slot gets a plain pointer to a fixture member, so it has to be emptied again before
        // the fixture goes.
        IGroupMenus::setRegistered(&groups);
    }
    void TearDown() override
    {
        // Done before the store is torn down and before groups is destroyed, so the slot never
        // points at a dead fake.
        IGroupMenus::setRegistered(nullptr);
        StoreTest::TearDown();
    }
    FakeGroupMenus groups;
    // Same order as groups.contexts: index 0 is Home and index 1 is Office in both.
    QList<km::ostore::ManagedObject *> objects;
};

TEST(ContextActionChooserActions, ElevenActionsHoweverOftenFilledAndTheValidOnesShown)
{
    QMenu menu;
    ContextActionChooser::FillMenuWithActionList(&menu);
    // Filling the same menu again must replace the items; appending would give 22.
    ContextActionChooser::FillMenuWithActionList(&menu);
    ASSERT_EQ(menu.actions().size(), 11);
    const QStringList titles = {u"None"_s,   u"Next Action"_s, u"Active"_s,  u"Planning"_s,  u"Delegated"_s, u"Waiting"_s,
                                u"Hold"_s,   u"Postponed"_s,   u"Someday"_s, u"Cancelled"_s, u"Reference"_s};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(menu.actions()[i]->text(), titles[i]);
        EXPECT_EQ(menu.actions()[i]->data().toInt(), i);
    }

    struct Case {
        // No value means no restriction, which differs from a list that names the allowed actions.
        std::optional<QList<int>> valid;
        bool nilOption;
        QList<int> visible;
    };
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The third row is the subtle one: a list without -1 hides the not-set item even though the
    // option is on. With no list, the option puts -1 in front of the eleven.
    const QList<Case> cases = {
        {QList<int>{0, 1, 3}, false, {0, 1, 3}},
        {std::nullopt, false, all},
        {QList<int>{0, 1, 3}, true, {0, 1, 3}},
        {std::nullopt, true, QList<int>{-1} + all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.visible.size());
        ContextActionChooser pane;
        // The option is set before the menu is built, and the visible items are read after
        // viewWillAppear has run.
        pane.setShowNilActionOption(c.nilOption);
        pane._setupActionMenu();
        pane.setValidActionIntegers(c.valid);
        pane.viewWillAppear();
        EXPECT_EQ(visibleTags(pane.actionPopup()), c.visible);
    }
}

TEST(ContextActionChooserActions, ThePopUpAndTheActionFollowEachOther)
{
    ContextActionChooser pane;
    QSignalSpy changes(&pane, &ContextActionChooser::taskActionChanged);
    pane.setTaskAction(3);
    EXPECT_EQ(ContextActionChooser::selectedTagOfPopup(pane.actionPopup()), 3);
    EXPECT_EQ(pane.actionPopup()->text(), u"Planning"_s);
    // Without the not-set item, position and tag agree, so item 5 is action 5. Triggering it takes
    // the same path as a user's pick.
    pane.actionPopup()->menu()->actions().at(5)->trigger();
    EXPECT_EQ(pane.taskAction(), 5);
    // One signal came from setTaskAction(3) and one from the triggered item.
    EXPECT_EQ(changes.count(), 2);

    // The not-set item stands for None; the selected index is kept over the refill.
    pane.setTaskAction(0);
    pane.setShowNilActionOption(true);
    pane._setupActionMenu();
    EXPECT_EQ(ContextActionChooser::selectedTagOfPopup(pane.actionPopup()), ContextActionChooser::kNotSetActionTag);
    EXPECT_EQ(pane.actionPopup()->text(), StatusController::notSetTitle());
    pane.setTaskAction(7);
    // The not-set item now comes first, so action 7 sits at index 8. The refill must neither shift
    // the selection by one nor add a second not-set item: 1 + 11 = 12.
    pane._setupActionMenu();
    EXPECT_EQ(pane.actionPopup()->menu()->actions().size(), 12);
    EXPECT_EQ(pane.actionPopup()->text(), u"Postponed"_s);

    // Without the context row the pane is shorter by the row and the stack's spacing.
    ContextActionChooser shorter;
    // Both heights are taken while the row is still showing, to compare with the height after it
    // is hidden.
    const int full = shorter.paneHeight();
    const int row = shorter.contextStackView()->sizeHint().height();
    shorter.setHideContextRow(true);
    EXPECT_TRUE(shorter.contextStackView()->isHidden());
    EXPECT_EQ(shorter.paneHeight(), full - row - 6);
    EXPECT_EQ(shorter.heightConstraint()->constant(), shorter.paneHeight());
}

TEST_F(ContextActionChooserTest, TheContextMenuComesFromTheSlotOnceAndFollowsTheContext)
{
    ContextActionChooser pane;
    QSignalSpy changes(&pane, &ContextActionChooser::contextChanged);
    pane.viewWillAppear();
    pane.viewWillAppear();
    // The second appearance reuses the menu filled by the first.
    EXPECT_EQ(groups.fills, 1);
    EXPECT_EQ(groups.kinds, QList<IGroupMenus::Kind>{IGroupMenus::Kind::Contexts});
    EXPECT_EQ(pane.contextPopup()->text(), u"None"_s);
    // The title for a missing context follows the option at once, without another viewWillAppear.
    pane.setShowNilContextOption(true);
    EXPECT_EQ(pane.contextPopup()->text(), StatusController::notSetTitle());
    pane.setShowNilContextOption(false);

    groups.choose(pane.contextPopup()->menu(), 1);
    // An assertion, because the next lines dereference the context.
    ASSERT_NE(pane.context(), nullptr);
    EXPECT_EQ(pane.context()->almanderID(), groups.contexts[1].first);
    EXPECT_EQ(pane.context()->title(), u"Office"_s);
    EXPECT_EQ(pane.contextPopup()->text(), u"Office"_s);
    groups.choose(pane.contextPopup()->menu(), 1);
    EXPECT_EQ(changes.count(), 1) << "the same context again changes nothing";

    pane.setContext(BXContext::initWithContext(objects[0]));
    // A context set from code moves the check mark in the menu as well: Home is index 0, so its
    // tag is 100.
    EXPECT_EQ(ContextActionChooser::selectedTagOfPopup(pane.contextPopup()), 100);
    EXPECT_EQ(pane.contextPopup()->text(), u"Home"_s);
    groups.choose(pane.contextPopup()->menu(), -1);
    EXPECT_EQ(pane.context(), nullptr);
    // Office from the menu, Home from the setter and None from the menu make three; the repeated
    // Office added none.
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(ContextActionChooserTest, RemindersListsTakeNoContextButKeepIt)
{
    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store());
    KMCalCalendar *tasks = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store());
    ASSERT_NE(reminders, nullptr);
    ASSERT_NE(tasks, nullptr);
    ASSERT_FALSE(store()->saveChanges());

    ContextActionChooser pane;
    pane.viewWillAppear();
    pane.setContext(BXContext::initWithContext(objects[1]));
    struct Step {
        KMCalCalendar *calendar;
        bool enabled;
        QString shown, toolTip;
    };
    // Going to Reminders, away and back shows that the kept context reappears and that the pop-up
    // can be disabled again. The empty tool tip in the middle step proves that the notice is taken
    // away.
    const QList<Step> steps = {
        {reminders, false, u"None"_s, u"Not available for Reminders"_s},
        {tasks, true, u"Office"_s, QString()},
        {reminders, false, u"None"_s, u"Not available for Reminders"_s},
    };
    for (const Step &s : steps) {
        pane.setProjectCalendarID(s.calendar->objectID());
        EXPECT_EQ(pane.contextPopup()->isEnabled(), s.enabled);
        EXPECT_EQ(pane.contextPopup()->text(), s.shown);
        EXPECT_EQ(pane.contextPopup()->toolTip(), s.toolTip);
        ASSERT_NE(pane.context(), nullptr);
        EXPECT_EQ(pane.context()->title(), u"Office"_s) << "the context itself is kept";
    }
}

TEST_F(ContextActionChooserTest, TheFactoryRemovesTheContextRowUnlessTheTaskModeIsOne)
{
    for (const int mode : {1, 0, 2}) {
        SCOPED_TRACE(mode);
        // The mode is stored before the factory is made, and each mode gets a new factory, so no
        // pane built under another mode is reused.
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(mode, u"KMTaskMode2"_s);
        SubEditorFactory factory;
        auto *pane = qobject_cast<ContextActionChooser *>(factory.contextActionChooser());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->hideContextRow(), mode != 1);
        // Asking again, directly or by section title, gives the same pane and not a second one.
        EXPECT_EQ(factory.contextActionChooser(), pane);
        EXPECT_EQ(factory.paneForSectionType(u"Project & Context"_s), pane);
    }
}

} // namespace
