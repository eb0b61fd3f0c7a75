// The event editor in its popover on a real X server (EditorsUnderXvfb runs these; they skip
// elsewhere), hosted as the status item's Today popover hosts the list: no navigation stack, so a
// double click opens the editor in a popover. The discard question is the real message box,
// answered with the pointer where a window manager would put it, beside the popover.
#include "TodayEditorOnX.h"

#include "app/Popover.h"
#include "editors/KMDEventEditorController.h"
#include "editors/TimeChooserController.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace km::test::onx;

namespace {

class EditorPopoverOnXTest : public TodayEditorOnX<KMDEventEditorController, KMCalEvent, TimeChooserController> {
protected:
    void SetUp() override
    {
        TodayEditorOnX::SetUp();
        if (IsSkipped())
            return;
        // The real question, not the script.
        km::test::ScriptedPrompter::uninstall();
    }
    // The list without a navigation stack, as the status item's popover holds it.
    void showTodayInPopoverHost()
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 60, 380, 640);
        list = new KMDCalendarFocusDayItemsController(window.get());
        list->setGeometry(0, 0, 380, 640);
        ASSERT_TRUE(activate(window.get()));
        list->jumpToDate(day(0));
        waitFor([this] { return list->shownDate() && !list->loadingDate(); });
    }
    KMDEventEditorController *shownEditor() const
    {
        IItemEditor *e = list->isEditorShowing() ? list->editorController() : nullptr;
        auto *editor = e ? qobject_cast<KMDEventEditorController *>(e->view()) : nullptr;
        return editor && editor->isVisible() ? editor : nullptr;
    }
    // A double click on the row opens the editor's popover; a click puts the caret in the location.
    KMDEventEditorController *openAndClickLocation(const QString &title)
    {
        waitFor([&] { return rowOf(title).isValid(); }, 60000);
        const QModelIndex row = rowOf(title);
        EXPECT_TRUE(row.isValid()) << title.toStdString();
        if (!row.isValid())
            return nullptr;
        if (!window->isActiveWindow()) {
            EXPECT_TRUE(activate(window.get()));
        }
        auto *view = list->outlineView();
        EXPECT_TRUE(clickAt(view->viewport()->mapToGlobal(view->visualRect(row).center()), true));
        waitFor([&] { return shownEditor() != nullptr; }, 60000);
        KMDEventEditorController *editor = shownEditor();
        EXPECT_TRUE(editor) << "no editor popover";
        if (!editor)
            return nullptr;
        popover = editor->window();
        EXPECT_NE(popover, window.get());
        // Xvfb runs no window manager to give the new window the keyboard.
        if (!popover->isActiveWindow()) {
            EXPECT_TRUE(activate(popover));
        }
        QWidget *location = editor->locationField();
        EXPECT_TRUE(clickAt(location->mapToGlobal(location->rect().center())));
        waitFor([&] { return location->hasFocus(); }, 60000);
        EXPECT_TRUE(location->hasFocus()) << nameOf(QApplication::focusWidget()).toStdString();
        return editor;
    }
    // Escape asks; the question's button with this title is clicked where it lies outside the
    // popover. The question runs its own loop, so the pointer moves from a timer inside it.
    void escapeAndClick(const QString &button)
    {
        const QRect around = popover->frameGeometry();
        QPointer<QMessageBox> asked;
        QString message;
        bool seen = false, found = true, onPopover = false, clicked = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (clicked || !box || !box->isVisible())
                return;
            if (!asked) {
                // Left of the popover, on the Today window, as a window manager may place it.
                asked = box;
                seen = true;
                message = box->text();
                box->move(qMax(0, around.left() - box->frameGeometry().width() - 8), around.top());
                box->activateWindow();
                return;
            }
            QAbstractButton *target = nullptr;
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    target = b;
            const QPoint at = target ? target->mapToGlobal(target->rect().center()) : QPoint();
            if (!target || around.contains(at)) {
                found = target != nullptr;
                onPopover = target != nullptr;
                box->reject();
                return;
            }
            // Xvfb runs no window manager to give the new window the keyboard and pointer.
            if (!box->isActiveWindow()) {
                box->activateWindow();
                return;
            }
            clicked = clickAt(at);
            poll.stop();
        });
        poll.start();
        ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
        // The box goes with the question.
        waitFor([&] { return seen && (!asked || !asked->isVisible()); }, 60000);
        poll.stop();
        ASSERT_TRUE(seen) << "no question";
        EXPECT_EQ(message, u"Discard Changes"_s);
        ASSERT_TRUE(found) << button.toStdString();
        ASSERT_FALSE(onPopover) << "the button lies on the popover";
        ASSERT_TRUE(clicked);
        ASSERT_FALSE(asked && asked->isVisible()) << "the question stayed";
    }
    QPointer<QWidget> popover;
};

TEST_F(EditorPopoverOnXTest, OnXTheDiscardQuestionAnsweredWithTheMouseAndAClickOutside)
{
    km::ostore::ObjectRef<KMCalEvent> t = event(u"Review"_s, day(0).seconds() + kHour);
    save();
    showTodayInPopoverHost();

    // OK discards: the popover closes, the store keeps the event as it was.
    KMDEventEditorController *editor = openAndClickLocation(u"Review"_s);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"Room 4"_s}));
    waitFor([&] { return editor->locationField()->text() == u"Room 4"_s; });
    ASSERT_EQ(editor->locationField()->text(), u"Room 4"_s);
    escapeAndClick(u"OK"_s);
    waitFor([&] { return !list->isEditorShowing(); }, 60000);
    EXPECT_FALSE(list->isEditorShowing());
    EXPECT_FALSE(popover && popover->isVisible());
    EXPECT_FALSE(stored(t.get())->hasLocation()) << stored(t.get())->locationsFullDescription().toStdString();
    EXPECT_FALSE(ctx()->hasChanges());

    // Cancel keeps editing: the same popover, the typed text, nothing saved.
    editor = openAndClickLocation(u"Review"_s);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"Room 5"_s}));
    waitFor([&] { return editor->locationField()->text() == u"Room 5"_s; });
    escapeAndClick(u"Cancel"_s);
    QTest::qWait(300);
    ASSERT_EQ(shownEditor(), editor);
    EXPECT_TRUE(popover && popover->isVisible());
    EXPECT_EQ(editor->locationField()->text(), u"Room 5"_s);
    EXPECT_FALSE(stored(t.get())->hasLocation());

    // A click truly outside, on the Today window, saves and closes.
    const QPoint outside = window->mapToGlobal(QPoint(20, window->height() - 20));
    ASSERT_FALSE(popover->frameGeometry().contains(outside));
    ASSERT_TRUE(clickAt(outside));
    waitFor([&] { return !list->isEditorShowing(); }, 60000);
    EXPECT_FALSE(list->isEditorShowing());
    EXPECT_FALSE(ctx()->hasChanges());
    EXPECT_TRUE(stored(t.get())->locationsFullDescription().contains(u"Room 5"_s))
        << stored(t.get())->locationsFullDescription().toStdString();
}

} // namespace
