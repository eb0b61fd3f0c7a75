// The task editor on a real X server (EditorsUnderXvfb runs these; they skip elsewhere), hosted as
// the Today popover hosts it: a double click on a task row opens it, a new title and due time
// typed from the keyboard and Return reach the store row, Escape with changes asks; and the
// editor's keys as a table: focus in the title, Tab order, Return, Ctrl+S, Escape, Back; a new task
// from the month grid's day menu.
#include "TodayEditorOnX.h"

#include "calendarviews/KMDMiniMonthView.h"
#include "editors/KMDTaskEditorController.h"
#include "editors/TaskTimeChooser.h"
#include "platform/predicate/Predicate.h"
#include "store/ServiceSlot.h"

#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace km::test::onx;

namespace {

class TaskEditorOnXTest : public TodayEditorOnX<KMDTaskEditorController, KMCalTask, TaskTimeChooser> {
protected:
    TaskEditorOnXTest() { sections = {QStringLiteral("KMTodayShowDueTasks")}; }
};

TEST_F(TaskEditorOnXTest, OnXADoubleClickedTaskTakesATypedTitleAndDueTimeAndEscapeWithChangesAsks)
{
    // Due at 13:00: the hour and minutes typed keep the afternoon.
    km::ostore::ObjectRef<KMCalTask> t = task(u"Report"_s, day(0).seconds() + kHour);
    save();
    showToday();
    KMDTaskEditorController *editor = doubleClickRow(u"Report"_s);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+a"_s}));
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"Quarterly report"_s}));
    waitFor([&] { return editor->titleField()->text() == u"Quarterly report"_s; });
    ASSERT_EQ(editor->titleField()->text(), u"Quarterly report"_s);

    // Tab through the order as it stands to the due time.
    QDDatePicker *due = timePane(editor)->endTimePicker();
    const QList<QWidget *> order = tabStops(editor);
    const qsizetype dueAt = order.indexOf(due);
    ASSERT_GT(dueAt, 0);
    for (qsizetype i = 1; i <= dueAt; ++i)
        ASSERT_EQ(tabOnce(), order[i]) << i << " " << nameOf(QApplication::focusWidget()).toStdString() << " in " << orderOf(editor);
    // The pickers show "h:mm AP"; Tab selected the hour.
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"80"_s, u"5:30"_s}));
    waitFor([&] { return due->time() == QTime(17, 30); });
    ASSERT_EQ(due->time(), QTime(17, 30)) << due->text().toStdString();
    ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));
    waitFor([&] { return !sheet; });
    ASSERT_FALSE(sheet) << "Return left the editor open";
    EXPECT_FALSE(ctx()->hasChanges());
    KMCalTask *row = stored(t.get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), u"Quarterly report"_s);
    EXPECT_TRUE(row->dueDateIncludesTime());
    EXPECT_EQ(row->dueTime(), day(0).seconds() + 5.5 * kHour);
    EXPECT_TRUE(prompter->questions.isEmpty());

    // Changed, Escape asks; Cancel keeps the editor, OK closes it unsaved.
    editor = doubleClickRow(u"Quarterly report"_s);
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
    EXPECT_EQ(stored(t.get())->title(), u"Quarterly report"_s);
    EXPECT_FALSE(ctx()->hasChanges());
}

// A task due on a day without a time: its due time field is empty, and Return there saves and
// closes as in any other field.
TEST_F(TaskEditorOnXTest, OnXReturnInTheEmptyDueTimeSaves)
{
    km::ostore::ObjectRef<KMCalTask> t = task(u"Plan"_s, std::nullopt);
    t->setDueDateIncludesTime(false);
    t->setDueDate(km::Date(day(0).seconds() + 11 * kHour + 59 * 60 + 59)); // the end of the shown day
    save();
    showToday();
    KMDTaskEditorController *editor = doubleClickRow(u"Plan"_s);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({u"key"_s, u"End"_s}));
    ASSERT_TRUE(xdotool({u"type"_s, u"!"_s}));
    waitFor([&] { return editor->titleField()->text() == u"Plan!"_s; });
    QDDatePicker *due = timePane(editor)->endTimePicker();
    ASSERT_TRUE(due->isNoDate());
    const QList<QWidget *> order = tabStops(editor);
    for (qsizetype i = 1; i <= order.indexOf(due); ++i)
        ASSERT_EQ(tabOnce(), order[i]) << i;
    ASSERT_EQ(QApplication::focusWidget(), due);
    ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));
    waitFor([&] { return !sheet; });
    EXPECT_FALSE(sheet) << "Return in the empty due time left the editor open";
    EXPECT_EQ(stored(t.get())->title(), u"Plan!"_s);
    EXPECT_FALSE(stored(t.get())->dueDateIncludesTime());
}

// "New Task" from the day menu of the Today popover's month grid: the editor opens for a task due
// on the day clicked (date-only), with no start date and no placeholder date in its time pane, its
// due row named so; a title typed and Return in the due time field save it so.
TEST_F(TaskEditorOnXTest, OnXNewTaskFromAMonthDayIsDueThatDayAndReturnInTheDueTimeSaves)
{
    showToday();
    // The month grid above the list, its day menu opening editors through the list as in Today.
    QWidget monthWindow;
    monthWindow.setGeometry(100, 720, 380, 260);
    auto *month = new KMDMiniMonthView(&monthWindow);
    month->setGeometry(0, 0, 380, 260);
    month->setEditorDelegate(list);
    const QDate today = day(0).toQDateTime().toLocalTime().date();
    month->setFirstTimeInMonth(km::Date::fromQDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0))).seconds());
    month->setDisplayedDate(day(0));
    ASSERT_TRUE(activate(&monthWindow));
    const QDate clicked = today.addDays(today.day() <= 25 ? 2 : -2);
    const int cell = int(month->model().firstDayInView.daysTo(clicked));
    const QPoint at = month->mapToGlobal(month->currentLayout().cellRect(cell / 7, cell % 7).center().toPoint());
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"3"_s}));
    waitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 5000);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "no day menu";
    QAction *newTask = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().remove(u'&') == u"New Task"_s)
            newTask = a;
    ASSERT_TRUE(newTask && newTask->isEnabled());
    ASSERT_TRUE(clickAt(menu->mapToGlobal(menu->actionGeometry(newTask).center())));

    QPointer<KMDTaskEditorController> editor;
    waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = w->isVisible() ? w->findChild<KMDTaskEditorController *>() : nullptr)
                editor = e;
        return bool(editor);
    }, 5000);
    ASSERT_TRUE(editor) << "no task editor";
    if (!editor->window()->isActiveWindow()) {
        ASSERT_TRUE(activate(editor->window()));
    }
    waitFor([&] { return QApplication::focusWidget() == editor->titleField(); }, 5000);
    ASSERT_EQ(QApplication::focusWidget(), editor->titleField()) << nameOf(QApplication::focusWidget()).toStdString();

    TaskTimeChooser *pane = timePane(editor);
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->endDatePicker()->isNoDate());
    EXPECT_EQ(pane->endDatePicker()->dateValue().toLocalTime().date(), clicked);
    EXPECT_TRUE(pane->endTimePicker()->isNoDate());
    EXPECT_TRUE(pane->startDatePicker()->isNoDate());
    for (QDDatePicker *p : {pane->startDatePicker(), pane->endDatePicker(), pane->startTimePicker(), pane->endTimePicker()})
        EXPECT_FALSE(p->text().contains(u"1999"_s) || p->text().contains(u"2000"_s)) << p->text().toStdString();
    QStringList labels;
    for (QLabel *label : pane->endDatePicker()->parentWidget()->findChildren<QLabel *>())
        if (label->isVisible())
            labels << label->text();
    EXPECT_TRUE(labels.contains(u"due:"_s)) << labels.join(u", "_s).toStdString();
    EXPECT_FALSE(labels.contains(u"ends:"_s)) << labels.join(u", "_s).toStdString();

    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"Pick up parcel"_s}));
    waitFor([&] { return editor->titleField()->text() == u"Pick up parcel"_s; });
    QDDatePicker *due = pane->endTimePicker();
    const QList<QWidget *> order = tabStops(editor);
    ASSERT_GT(order.indexOf(due), 0) << orderOf(editor);
    for (qsizetype i = 1; i <= order.indexOf(due); ++i)
        ASSERT_EQ(tabOnce(), order[i]) << i << " " << nameOf(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));
    waitFor([&] { return !editor || !editor->isVisible(); });
    EXPECT_TRUE(!editor || !editor->isVisible()) << "Return in the due time left the editor open";

    km::ostore::FetchRequest request(u"KMCalTask"_s);
    request.predicate = km::pred::Predicate::parse(u"title == %@", {u"Pick up parcel"_s});
    const km::ostore::ObjectList saved = store()->objectsForFetchRequest(request);
    ASSERT_EQ(saved.size(), 1);
    auto *made = dynamic_cast<KMCalTask *>(saved.first().get());
    ASSERT_TRUE(made && made->dueDate());
    EXPECT_EQ(made->dueDate()->toQDateTime().toLocalTime().date(), clicked);
    EXPECT_FALSE(made->dueDateIncludesTime());
    EXPECT_FALSE(made->startDate());
}

TEST_F(TaskEditorOnXTest, OnXTheEditorsKeysHoldForTheTaskEditor)
{
    enum class Field { Title, DueTime };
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
        {"return in the due time", Field::DueTime, true, {u"Return"_s}, {}, true, true, 0},
        {"ctrl+s in the title", Field::Title, true, {u"ctrl+s"_s}, {}, true, true, 0},
        {"ctrl+s in the due time", Field::DueTime, true, {u"ctrl+s"_s}, {}, true, true, 0},
        {"escape unchanged", Field::Title, false, {u"Escape"_s}, {}, true, false, 0},
        {"escape changed, cancel", Field::Title, true, {u"Escape"_s}, {u"Cancel"_s}, false, false, 1},
        {"escape changed, ok", Field::DueTime, true, {u"Escape"_s}, {u"OK"_s}, true, false, 1},
        {"ctrl+period changed, ok", Field::Title, true, {u"ctrl+period"_s}, {u"OK"_s}, true, false, 1},
        {"back saves", Field::Title, true, {}, {}, true, true, 0},
    };
    km::ostore::ObjectRef<KMCalTask> t = task(u"Report"_s, day(0).seconds() - 3 * kHour);
    save();
    showToday();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter->questions.clear();
        const QString before = stored(t.get())->title();
        const QString changed = before + QString::number(++n);
        KMDTaskEditorController *editor = nullptr;
        std::unique_ptr<IItemEditor> made;
        if (c.keys.isEmpty()) {
            // Pushed on the Today stack, as the sidebar pushes it; Back pops it.
            made = km::store::ServiceSlot<IFocusItemEditors>::registered()->editorForItem(AlmanderID::AlmanderIDFromObject(t.get()));
            ASSERT_TRUE(made);
            editor = qobject_cast<KMDTaskEditorController *>(made->view());
            ASSERT_TRUE(editor);
            if (!window->isActiveWindow()) {
                ASSERT_TRUE(activate(window.get()));
            }
            nav->reallyPushViewControllerAnimated(editor, false);
            back->show();
            back->raise();
            waitFor([&] { return QApplication::focusWidget() == editor->titleField(); }, 60000);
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
        if (c.field == Field::DueTime) {
            QDDatePicker *due = timePane(editor)->endTimePicker();
            const QList<QWidget *> order = tabStops(editor);
            for (qsizetype i = 1; i <= order.indexOf(due); ++i)
                ASSERT_EQ(tabOnce(), order[i]) << i;
            ASSERT_EQ(QApplication::focusWidget(), due);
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
