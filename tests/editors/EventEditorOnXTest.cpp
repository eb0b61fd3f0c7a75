// The event editor on a real X server (EditorsUnderXvfb runs these; they skip elsewhere), hosted as
// the Today popover hosts it: a double click on an event row opens it, a new title and start time
// typed from the keyboard and Return reach the store row, Escape with changes asks; and the
// editor's keys as a table: focus in the title, Tab order, Return, Ctrl+S, Escape, Back.
#include "OnX.h"

#include "editors/KMDEventEditorController.h"
#include "editors/KMDTextFieldWithAutocomplete.h"
#include "editors/QDDatePicker.h"
#include "editors/TimeChooserController.h"
#include "focus/FocusStoreTest.h"
#include "focus/IFocusItemEditors.h"
#include "focus/ItemEditorsRegistration.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/TodayNavigationController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace km::test::onx;

namespace {

QString nameOf(const QWidget *w)
{
    return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() : u"none"_s;
}

class EventEditorOnXTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        if (!onX())
            GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
        pin = std::make_unique<km::test::TimeZonePin>(u"Europe/Paris"_s);
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        ItemEditorsRegistration::registerServices();
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        window.reset();
        if (prompter) {
            km::test::ScriptedPrompter::uninstall();
            ItemEditorsRegistration::unregisterServices();
        }
        pin.reset();
        FocusStoreTest::TearDown();
    }
    // The Today view as the status item's popover shows it: 380 x 640, its own navigation stack.
    void showToday()
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 60, 380, 640);
        nav = new TodayNavigationController(window.get());
        nav->resize(380, 640);
        back = new QPushButton(u"Back"_s, nav);
        nav->setBackButton(back);
        list = new KMDCalendarFocusDayItemsController;
        nav->setRootViewController(list);
        ASSERT_TRUE(activate(window.get()));
        list->jumpToDate(day(0));
        waitFor([this] { return list->shownDate() && !list->loadingDate(); });
    }
    QModelIndex rowOf(const QString &title) const
    {
        return list->model()
            ->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    // A double click on the row from the X server's pointer; the editor's sheet is active with the
    // title field focused.
    KMDEventEditorController *doubleClickRow(const QString &title)
    {
        waitFor([&] { return rowOf(title).isValid(); }, 5000);
        const QModelIndex row = rowOf(title);
        EXPECT_TRUE(row.isValid()) << title.toStdString();
        if (!row.isValid())
            return nullptr;
        if (!window->isActiveWindow()) {
            EXPECT_TRUE(activate(window.get()));
        }
        auto *view = list->outlineView();
        view->scrollTo(row);
        const QPoint at = view->viewport()->mapToGlobal(view->visualRect(row).center());
        EXPECT_TRUE(clickAt(at, true));
        waitFor([&] { return nav->findChild<QDialog *>() && nav->findChild<QDialog *>()->isActiveWindow(); }, 3000);
        sheet = nav->findChild<QDialog *>();
        EXPECT_TRUE(sheet) << "no editor sheet";
        // Xvfb runs no window manager to give the new window the keyboard.
        if (sheet && !sheet->isActiveWindow()) {
            EXPECT_TRUE(activate(sheet));
        }
        auto *editor = sheet ? sheet->findChild<KMDEventEditorController *>() : nullptr;
        EXPECT_TRUE(editor);
        if (editor) {
            waitFor([&] { return QApplication::focusWidget() == editor->titleField(); }, 5000);
            EXPECT_EQ(QApplication::focusWidget(), editor->titleField()) << nameOf(QApplication::focusWidget()).toStdString();
        }
        return editor;
    }
    KMCalEvent *stored(const KMCalEvent *e)
    {
        return dynamic_cast<KMCalEvent *>(
            KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromObject(e)));
    }
    static std::string orderOf(KMDEventEditorController *e)
    {
        QStringList names;
        for (QWidget *w : e->keyboardOrder())
            names << nameOf(w) + (w->isVisible() ? u""_s : u" (hidden)"_s);
        return names.join(u", "_s).toStdString();
    }
    // The widgets Tab stops at, in the editor's order: shown, enabled, not handing the focus on
    // (a date field's own line edit).
    static QList<QWidget *> tabStops(KMDEventEditorController *e)
    {
        QList<QWidget *> out;
        for (QWidget *w : e->keyboardOrder())
            if (w->isVisible() && w->isEnabled() && !w->focusProxy())
                out << w;
        return out;
    }
    static TimeChooserController *timePane(KMDEventEditorController *e)
    {
        return dynamic_cast<TimeChooserController *>(e->timeChooserController());
    }
    // Tab from the keyboard until the focus leaves the widget it is in (a date field walks its
    // sections first); the widget that has it then.
    static QWidget *tabOnce()
    {
        QWidget *from = QApplication::focusWidget();
        for (int i = 0; i < 6 && QApplication::focusWidget() == from; ++i) {
            if (!xdotool({u"key"_s, u"Tab"_s}))
                return nullptr;
            QTest::qWait(60);
        }
        return QApplication::focusWidget();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    std::unique_ptr<QWidget> window;
    TodayNavigationController *nav = nullptr;
    QPushButton *back = nullptr;
    KMDCalendarFocusDayItemsController *list = nullptr;
    QPointer<QDialog> sheet;
};

TEST_F(EventEditorOnXTest, OnXADoubleClickedEventTakesATypedTitleAndStartTimeAndEscapeWithChangesAsks)
{
    // 13:00 to 14:00: the hour and minutes typed keep the afternoon.
    km::ostore::ObjectRef<KMCalEvent> t = event(u"Review"_s, day(0).seconds() + kHour);
    save();
    showToday();
    KMDEventEditorController *editor = doubleClickRow(u"Review"_s);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+a"_s}));
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"Budget review"_s}));
    waitFor([&] { return editor->titleField()->text() == u"Budget review"_s; });
    ASSERT_EQ(editor->titleField()->text(), u"Budget review"_s);

    // Tab through the order as it stands to the start time.
    QDDatePicker *starts = timePane(editor)->startTimePicker();
    const QList<QWidget *> order = tabStops(editor);
    const qsizetype startsAt = order.indexOf(starts);
    ASSERT_GT(startsAt, 0);
    for (qsizetype i = 1; i <= startsAt; ++i)
        ASSERT_EQ(tabOnce(), order[i]) << i << " " << nameOf(QApplication::focusWidget()).toStdString() << " in " << orderOf(editor);
    // The pickers show "h:mm AP"; Tab selected the hour.
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"80"_s, u"3:30"_s}));
    waitFor([&] { return starts->time() == QTime(15, 30); });
    ASSERT_EQ(starts->time(), QTime(15, 30)) << starts->text().toStdString();
    ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));
    waitFor([&] { return !sheet; });
    ASSERT_FALSE(sheet) << "Return left the editor open";
    EXPECT_FALSE(ctx()->hasChanges());
    KMCalEvent *row = stored(t.get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), u"Budget review"_s);
    // The hour it lasted moves with its start.
    EXPECT_EQ(row->startTime(), day(0).seconds() + 3.5 * kHour);
    EXPECT_EQ(row->endTime(), day(0).seconds() + 4.5 * kHour);
    EXPECT_TRUE(prompter->questions.isEmpty());

    // Changed, Escape asks; Cancel keeps the editor, OK closes it unsaved.
    editor = doubleClickRow(u"Budget review"_s);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"40"_s, u" draft"_s}));
    waitFor([&] { return editor->titleField()->text().endsWith(u" draft"_s); });
    prompter->press(u"Cancel"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    waitFor([&] { return !prompter->questions.isEmpty(); });
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions.first().message, u"Discard Changes"_s);
    QTest::qWait(200);
    EXPECT_TRUE(sheet);
    prompter->answer(0);
    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    waitFor([&] { return !sheet; });
    EXPECT_FALSE(sheet);
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_EQ(stored(t.get())->title(), u"Budget review"_s);
    EXPECT_FALSE(ctx()->hasChanges());
}

TEST_F(EventEditorOnXTest, OnXTheEditorsKeysHoldForTheEventEditor)
{
    enum class Field { Title, StartTime };
    struct Case {
        const char *name;
        Field field;      // where the keys go
        bool change;      // a letter typed into the title first
        QStringList keys; // xdotool key names; empty: the Back button clicked
        QStringList answers;
        bool closes, saves;
        int questions;
    };
    const Case cases[] = {
        {"return in the title", Field::Title, true, {u"Return"_s}, {}, true, true, 0},
        {"return in the start time", Field::StartTime, true, {u"Return"_s}, {}, true, true, 0},
        {"ctrl+s in the title", Field::Title, true, {u"ctrl+s"_s}, {}, true, true, 0},
        {"ctrl+s in the start time", Field::StartTime, true, {u"ctrl+s"_s}, {}, true, true, 0},
        {"escape unchanged", Field::Title, false, {u"Escape"_s}, {}, true, false, 0},
        {"escape changed, cancel", Field::Title, true, {u"Escape"_s}, {u"Cancel"_s}, false, false, 1},
        {"escape changed, ok", Field::StartTime, true, {u"Escape"_s}, {u"OK"_s}, true, false, 1},
        {"ctrl+period changed, ok", Field::Title, true, {u"ctrl+period"_s}, {u"OK"_s}, true, false, 1},
        {"back saves", Field::Title, true, {}, {}, true, true, 0},
    };
    km::ostore::ObjectRef<KMCalEvent> t = event(u"Review"_s, day(0).seconds() - 3 * kHour);
    save();
    showToday();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter->questions.clear();
        const QString before = stored(t.get())->title();
        const QString changed = before + QString::number(++n);
        KMDEventEditorController *editor = nullptr;
        std::unique_ptr<IItemEditor> made;
        if (c.keys.isEmpty()) {
            // Pushed on the Today stack, as the sidebar pushes it; Back pops it.
            made = km::store::ServiceSlot<IFocusItemEditors>::registered()->editorForItem(AlmanderID::AlmanderIDFromObject(t.get()));
            ASSERT_TRUE(made);
            editor = qobject_cast<KMDEventEditorController *>(made->view());
            ASSERT_TRUE(editor);
            if (!window->isActiveWindow()) {
                ASSERT_TRUE(activate(window.get()));
            }
            nav->reallyPushViewControllerAnimated(editor, false);
            back->show();
            back->raise();
            waitFor([&] { return QApplication::focusWidget() == editor->titleField(); }, 5000);
            EXPECT_EQ(QApplication::focusWidget(), editor->titleField());
        } else {
            editor = doubleClickRow(before);
            ASSERT_TRUE(editor);
        }
        // The order Tab follows from the title, to the end of the order (once, on the first row).
        if (n == 1) {
            const QList<QWidget *> order = tabStops(editor);
            ASSERT_GE(order.size(), 8);
            for (qsizetype i = 1; i < order.size(); ++i)
                ASSERT_EQ(tabOnce(), order[i]) << i << " " << nameOf(QApplication::focusWidget()).toStdString() << " in " << orderOf(editor);
            editor->titleField()->setFocus();
            waitFor([&] { return editor->titleField()->hasFocus(); });
        }
        if (c.change) {
            ASSERT_TRUE(xdotool({u"key"_s, u"End"_s}));
            ASSERT_TRUE(xdotool({u"type"_s, QString::number(n)}));
            waitFor([&] { return editor->titleField()->text() == changed; });
            ASSERT_EQ(editor->titleField()->text(), changed);
        }
        if (c.field == Field::StartTime) {
            QDDatePicker *starts = timePane(editor)->startTimePicker();
            const QList<QWidget *> order = tabStops(editor);
            for (qsizetype i = 1; i <= order.indexOf(starts); ++i)
                ASSERT_EQ(tabOnce(), order[i]) << i;
            ASSERT_EQ(QApplication::focusWidget(), starts);
        }
        for (const QString &a : c.answers)
            prompter->press(a);
        if (c.keys.isEmpty()) {
            ASSERT_TRUE(clickAt(back->mapToGlobal(back->rect().center())));
            waitFor([&] { return nav->viewControllers().size() == 1; });
        } else {
            for (const QString &k : c.keys)
                ASSERT_TRUE(xdotool({u"key"_s, k}));
            if (c.closes)
                waitFor([&] { return !sheet; });
            else
                QTest::qWait(300);
        }
        const bool open = c.keys.isEmpty() ? nav->viewControllers().size() > 1 : bool(sheet);
        EXPECT_EQ(open, !c.closes);
        EXPECT_EQ(prompter->questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(prompter->questions.first().message, u"Discard Changes"_s);
        }
        EXPECT_EQ(stored(t.get())->title(), c.saves ? changed : before);
        if (open) {
            // Left as it was found: unchanged and closed.
            prompter->press(u"OK"_s);
            ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
            waitFor([&] { return !sheet; });
            ASSERT_FALSE(sheet);
        }
        made.reset();
        EXPECT_FALSE(ctx()->hasChanges());
        QTest::qWait(50);
    }
}

} // namespace
