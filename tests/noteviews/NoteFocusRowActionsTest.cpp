// The focus list's row actions for note rows as start-up registers them: the note row menu (also on
// a right click in the Today list), its delete with the confirmation and the list told on a later
// turn, duplicates; without the note part note rows have no menu again.
#include "app/AppServices.h"
#include "focus/FocusRowActions.h"
#include "focus/FocusStoreTest.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/IFocusNoteRowActions.h"
#include "focus/IFocusRowActions.h"
#include "model/KMCalNote.h"
#include "noteviews/NoteViewServices.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/ServiceSlot.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <gtest/gtest.h>

using km::ostore::ObjectRef;
using RowKind = IFocusRowActions::RowKind;

namespace {

// A list that notes down which rows it is told were deleted and ignores the other requests. It
// offers no window.
class ListHost final : public IFocusRowActions::Host {
public:
    QObject *hostObject() override { return &lifetime; }
    QWidget *delegateWindow() override { return nullptr; }
    void pasteItems() override {}
    void createNewEvent(QPoint, km::Date) override {}
    void createNewTask(QPoint, km::Date) override {}
    void colorDay(QPoint, km::Date) override {}
    void removeColorDay(km::Date) override {}
    void rowsDeleted(RowKind kind, const QList<AlmanderID> &rows) override { deleted.append({kind, rows}); }

    QObject lifetime;
    // One entry per report, so the size tells how often the list was told and not how many rows
    // went.
    QList<std::pair<RowKind, QList<AlmanderID>>> deleted;
};

class NoteFocusRowActionsTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // As start-up does.
        FocusRowActions::registerShared();
        NoteViewServices::registerServices();
        // Answers the delete confirmation from a script, so no dialog waits for a user.
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        km::test::ScriptedPrompter::uninstall();
        // The registrations are shared by the whole process and would reach into the next test, so
        // they are taken back before the store is torn down.
        km::store::ServiceSlot<IFocusNoteRowActions>::setRegistered(nullptr);
        km::store::ServiceSlot<IFocusRowActions>::setRegistered(nullptr);
        km::app::AppServices::shared().setNoteEditor(nullptr);
        StoreTest::TearDown();
    }
    // Saves the note before taking its identifier, so the identifier names a stored note. The
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    AlmanderID note(const QString &title)
    {
        ObjectRef<KMCalNote> n = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        EXPECT_TRUE(store()->saveChanges().isNull());
        return AlmanderID::AlmanderIDFromObject(n.get());
    }
    QStringList titles()
    {
        QStringList t;
        for (const ObjectRef<> &n : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalNote"))))
            t << n->value(u"title").toString();
        // The fetch asks for no order, so the titles are sorted to compare with fixed lists.
        t.sort();
        return t;
    }
    IFocusRowActions *actions() { return km::store::ServiceSlot<IFocusRowActions>::registered(); }

    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    ListHost host;
};

TEST_F(NoteFocusRowActionsTest, NoteRowsGetTheNoteMenu)
{
    const AlmanderID a = note(QStringLiteral("A"));
    ASSERT_NE(actions(), nullptr);
    std::shared_ptr<QMenu> menu = actions()->menuForRows(RowKind::Note, {a}, host);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("NoteRowMenuController"));
    // Qt sends this signal when a menu is about to open; sending it by hand lets the menu fill
    // itself without being put on the screen.
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->actions().isEmpty());

    // The row actions look up the note part at each call, so emptying its slot takes the menu away
    // at once.
    km::store::ServiceSlot<IFocusNoteRowActions>::setRegistered(nullptr);
    EXPECT_EQ(actions()->menuForRows(RowKind::Note, {a}, host), nullptr);
}

TEST_F(NoteFocusRowActionsTest, DuplicateAndDeleteGoToTheNotes)
{
    const AlmanderID a = note(QStringLiteral("A"));
    const AlmanderID b = note(QStringLiteral("B"));
    actions()->duplicate(RowKind::Note, {a});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("A"), QStringLiteral("A (Copy)"), QStringLiteral("B")}));

    // The order matters: the cancelled delete must leave all three notes for the confirmed one,
    // which removes A and B and leaves only the copy. Answer 0 confirms and 1 cancels.
    const struct {
        const char *name;
        int answer;
        QStringList left;
    } cases[] = {
        {"cancelled", 1, {QStringLiteral("A"), QStringLiteral("A (Copy)"), QStringLiteral("B")}},
        {"confirmed", 0, {QStringLiteral("A (Copy)")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.deleted.clear();
        // The answer has to be in place before the delete, which asks during the call.
        prompter->answer(c.answer);
        actions()->deleteItems(RowKind::Note, {a, b}, host);
        EXPECT_EQ(titles(), c.left);
        EXPECT_TRUE(host.deleted.isEmpty()); // told on a later turn
        // Runs the postponed report; after a cancelled delete there must still be none.
        drainMainQueue();
        if (c.answer == 0) {
            ASSERT_EQ(host.deleted.size(), 1);
            EXPECT_EQ(host.deleted[0].first, RowKind::Note);
            // Both rows come in a single report, in the order they were passed.
            EXPECT_EQ(host.deleted[0].second, (QList<AlmanderID>{a, b}));
        } else {
            EXPECT_TRUE(host.deleted.isEmpty());
        }
    }
    // An answer left over would mean that a delete went ahead without asking.
    EXPECT_EQ(prompter->pendingAnswers(), 0);
}

class NoteFocusListTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // Only pinned notes are switched on, so the note in the test gets its row through its pin
        // date.
        setWanted({QStringLiteral("KMTodayShowPinnedNotes")});
        FocusRowActions::registerShared();
        NoteViewServices::registerServices();
    }
    void TearDown() override
    {
        // A failed ASSERT can leave the test with the menu still open, so it is closed before the
        // list is destroyed.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // The list goes while the services and the store it works with still exist.
        controller.reset();
        km::store::ServiceSlot<IFocusNoteRowActions>::setRegistered(nullptr);
        km::store::ServiceSlot<IFocusRowActions>::setRegistered(nullptr);
        km::app::AppServices::shared().setNoteEditor(nullptr);
        FocusStoreTest::TearDown();
    }
    std::unique_ptr<KMDCalendarFocusDayItemsController> controller;
};

TEST_F(NoteFocusListTest, ARightClickOnANoteRowShowsTheNoteMenu)
{
    ObjectRef<KMCalNote> memo = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    memo->setTitle(QStringLiteral("Memo"));
    // One hour into the day, so the pin falls inside the day and not on its edge.
    memo->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(day(0).seconds() + 3600)));
    save();
    controller = std::make_unique<KMDCalendarFocusDayItemsController>();
    controller->resize(300, 400);
    controller->show();
    controller->jumpToDate(day(0));
    // This condition never holds, so the full 350 ms pass. The next wait could otherwise be
    // satisfied before a reload has been scheduled.
    waitFor([] { return false; }, 350);
    waitFor([this] { return !controller->hasPendingReload() && controller->shownDate() && !controller->loadingDate(); });
    // The note's row may sit below a parent row, hence the recursive search. With no match,
    // value(0) gives an invalid index, which the check below catches.
    const QModelIndex row = controller->model()
                                ->match(controller->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Memo"), 1,
                                        Qt::MatchExactly | Qt::MatchRecursive)
                                .value(0);
    ASSERT_TRUE(row.isValid());
    QWidget *viewport = controller->outlineView()->viewport();
    const QPoint at = controller->outlineView()->visualRect(row).center();
    // Item views take context menu events on their viewport, so the position is in viewport
    // coordinates, with the matching screen position beside it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 60000);
    // The cast gives null both when no pop-up is open and when it is not a menu, so one check
    // covers the two.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("NoteRowMenuController"));
    menu->close();
}

} // namespace
