// The optional panes on a real X server (EditorsUnderXvfb runs these; they skip elsewhere): the icon
// button opens the emoji keyboard, a click on an emoji sets the icon and closes it, Escape closes
// it; and each pane grabbed at 300 wide, kept as PNG and checked by its drawn controls.
#include "OnX.h"

#include "editors/ContextActionChooser.h"
#include "editors/IconChooserController.h"
#include "editors/PriorityPercentEditor.h"
#include "editors/SubtasksSubEditor.h"
#include "editors/TagChooserController.h"
#include "editors/URLEditorController.h"
#include "support/TestContainer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace km::test::onx;

namespace {

// Works the optional editor panes with real pointer and key input on an X server, and checks how
// they are drawn from PNG grabs. Input from xdotool arrives through the server, so the first test
// polls with waitUntil after each action until the pane or popover has reached the expected state
// or the time is up. The second test shows six panes one after another in a window 300 wide and
// counts colours where their controls should be. Both skip when not on X.
bool waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

// Tells a drawn control from a blank area: a plain fill gives 1, and text or a border gives more.
// The rectangle is cut to the image first, so one that lies wholly outside gives 0.
int coloursIn(const QImage &image, const QRect &rect)
{
    QSet<QRgb> colours;
    const QRect r = rect.intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// In screen coordinates, which is what xdotool's mousemove takes.
QPoint centreOf(const QWidget *w) { return w->mapToGlobal(w->rect().center()); }

class PanesOnXTest : public km::test::ContainerTest {};

TEST_F(PanesOnXTest, OnXTheIconButtonOpensTheEmojiKeyboardAndAClickOnAnEmojiSetsTheIcon)
{
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    IconChooserController pane;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(pane.view());
    window.setGeometry(100, 100, 380, 120);
    ASSERT_TRUE(activate(&window));

    ASSERT_TRUE(clickAt(centreOf(pane.iconButton())));
    ASSERT_TRUE(waitUntil([&] { return pane.emojiPickerPopover() && pane.emojiPickerPopover()->window()->isVisible(); }));
    // The window goes with the popover.
    QPointer<QWidget> popup = pane.emojiPickerPopover()->window();
    // Compares screen positions: the popup's top edge must not be above the button's lower edge.
    EXPECT_GE(popup->geometry().top(), pane.iconButton()->mapToGlobal(QPoint(0, pane.iconButton()->height())).y())
        << "below the button";
    auto *keyboard = qobject_cast<KMEmojiKeyboardView *>(pane.emojiPickerPopover()->contentViewController());
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(clickAt(centreOf(keyboard->segmentsBar()->button(3))));
    // The buttons of the page are read only after the category has changed, so that they belong to
    // the Nature page.
    ASSERT_TRUE(waitUntil([&] { return keyboard->category() == u"Nature"_s; }));
    QPushButton *emoji = keyboard->page()->buttons().at(4);
    // Read before the click, because the click closes the popover and its buttons may go with it.
    const QString chosen = emoji->text();
    ASSERT_TRUE(clickAt(centreOf(emoji)));
    EXPECT_TRUE(waitUntil([&] { return pane.icon() == chosen; }));
    // The QPointer turns null if the window is deleted, so a popup that is gone and one that is
    // only hidden both count as closed.
    EXPECT_TRUE(waitUntil([&] { return !pane.emojiPickerPopover() && (!popup || !popup->isVisible()); }));

    ASSERT_TRUE(clickAt(centreOf(pane.iconButton())));
    ASSERT_TRUE(waitUntil([&] { return pane.emojiPickerPopover() && pane.emojiPickerPopover()->window()->isVisible(); }));
    popup = pane.emojiPickerPopover()->window();
    popup->activateWindow();
    // xdotool sends the key to whichever window has the focus, so Escape must wait until the popup
    // is active.
    ASSERT_TRUE(waitUntil([&] { return popup->isActiveWindow(); }));
    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    EXPECT_TRUE(waitUntil([&] { return !pane.emojiPickerPopover(); }));
    // Closing with Escape keeps the icon chosen in the first round.
    EXPECT_EQ(pane.icon(), chosen);
}

TEST_F(PanesOnXTest, OnXGrabsOfTheOptionalPanesAreKept)
{
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    TagChooserController tags;
    tags.tagField()->setObjectValue({QVariantMap{{u"title"_s, u"Work"_s}}, QVariantMap{{u"title"_s, u"Home"_s}}});
    IconChooserController icon;
    icon.setIcon(u"\U0001F33B"_s);
    icon.setItemColor(Qt::darkCyan);
    ContextActionChooser context;
    context.setTaskAction(1);
    PriorityPercentEditor priority;
    SubtasksSubEditor subtasks;
    subtasks.setChildTasks(QStringList{u"Milk"_s, u"Eggs"_s});
    URLEditorController url;

    struct Pane {
        QString file;
        SubEditorViewController *pane;
        QList<QWidget *> drawn; // each drawn with more than one colour where the pane placed it
    };
    // Holds pointers to the panes above and to controls inside them, so the panes must outlive
    // this list. The URL pane names no control and gets only the check of the whole image.
    const QList<Pane> panes = {
        {u"tags-pane.png"_s, &tags, {tags.tagField()->tokenButtons().at(0), tags.tagField()->tokenButtons().at(1), tags.tagMenuButton()}},
        {u"icon-pane.png"_s, &icon, {icon.iconButton(), icon.colorWell()}},
        {u"context-action-pane.png"_s, &context, {context.contextPopup(), context.actionPopup()}},
        {u"priority-pane.png"_s, &priority, {priority.priorityPopup(), priority.percentSlider()}},
        {u"subtasks-pane.png"_s, &subtasks, {subtasks.tokenField()->tokenButtons().at(0)}},
        {u"url-pane.png"_s, &url, {}},
    };
    for (const Pane &p : panes) {
        SCOPED_TRACE(p.file.toStdString());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Without margins the view gets the full 300 of the window's width, which the image width
        // below relies on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(p.pane->view());
        window.setGeometry(100, 100, 300, std::max(40, p.pane->paneHeight()));
        ASSERT_TRUE(activate(&window));
        const QImage image = keptGrab(p.pane->view(), p.file);
        // The grab is in device pixels: at a ratio of 2 the image is 600 wide.
        ASSERT_EQ(image.width(), int(300 * p.pane->view()->devicePixelRatioF()));
        EXPECT_GT(coloursIn(image, image.rect()), 2);
        for (QWidget *w : p.drawn) {
            const qreal dpr = p.pane->view()->devicePixelRatioF();
            // Turns the control's place in the view into pixels of the grab. At a ratio of 2, a
            // control at (10, 5) sized 40 by 20 becomes (20, 10) sized 80 by 40.
            const QRect r(w->mapTo(p.pane->view(), QPoint()) * dpr, w->size() * dpr);
            // Checked on its own because coloursIn cuts the rectangle to the image and would still
            // count colours for a control that is partly outside.
            EXPECT_TRUE(image.rect().contains(r)) << w->objectName().toStdString();
            EXPECT_GT(coloursIn(image, r), 1) << w->objectName().toStdString();
        }
        layout->removeWidget(p.pane->view());
        // A widget deletes its children when it is destroyed. The view is taken out before the
        // window goes, so the pane keeps it and the tag buttons can still be read after the loop.
        p.pane->view()->setParent(nullptr);
    }
    // Tokens stand side by side on one row at this width, the menu button after them.
    EXPECT_EQ(tags.tagField()->tokenButtons().at(0)->y(), tags.tagField()->tokenButtons().at(1)->y());
}

} // namespace
