// The event editor on a real X server (EditorsUnderXvfb runs these; they skip elsewhere), hosted as
// the Today popover hosts it: a double click on an event row opens it, a new title and start time
// typed from the keyboard and Return reach the store row, Escape with changes asks; and the
// editor's keys as a table: focus in the title, Tab order, Return, Ctrl+S, Escape, Back.
#include "TodayEditorOnX.h"

#include "editors/KMDEventEditorController.h"
#include "editors/TimeChooserController.h"
#include "store/ServiceSlot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace km::test::onx;

namespace {

class EventEditorOnXTest : public TodayEditorOnX<KMDEventEditorController, KMCalEvent, TimeChooserController> {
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
