// The highlight colour swatch.
#include "RichTextTestSupport.h"

#include "richtext/LVColorPickView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

// Drives the swatch widget with synthetic pointer events and checks its border, action, geometry
// and snapshot. A click hands the swatch itself to the action, and inside a menu it closes the
// menu as well. Calls from another thread are refused and leave a log line, which the last test
// captures.
TEST(RichTextColorPickView, ANewSwatchIsWhiteWithAWhiteBorderThatDarkensWhileThePointerIsIn)
{
    LVColorPickView swatch(QRect(0, 0, 16, 16));
    EXPECT_EQ(swatch.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(swatch.borderColor(), QColor(Qt::white));
    EXPECT_FALSE(swatch.isActiveWindow());

    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    // sendEvent delivers the event before it returns, so the border can be read on the next line
    // without an event loop or a visible window.
    QApplication::sendEvent(&swatch, &enter);
    EXPECT_EQ(swatch.borderColor(), QColor(Qt::darkGray));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&swatch, &leave);
    EXPECT_EQ(swatch.borderColor(), QColor(Qt::white));
}

TEST(RichTextColorPickView, AClickInAMenuSendsTheActionOnceAndClosesTheMenu)
{
    QMenu menu;
    // Allocated on the heap because the widget action takes ownership of its default widget and
    // deletes it.
    auto *swatch = new LVColorPickView(QRect(0, 0, 16, 16));
    swatch->setBackgroundColor(Qt::yellow);
    QList<LVColorPickView *> senders;
    swatch->setAction([&senders](LVColorPickView *sender) { senders << sender; });
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(swatch);
    menu.addAction(action);
    // popup() returns at once, unlike exec(), which would block before the click could be sent.
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(menu.isVisible());
    ASSERT_TRUE(swatch->isVisible());

    QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());

    // A list of one shows that the action ran once and received this swatch as its sender.
    EXPECT_EQ(senders, QList<LVColorPickView *>{swatch});
    EXPECT_FALSE(menu.isVisible());
}

TEST(RichTextColorPickView, AClickOutsideAnyMenuOnlySendsTheAction)
{
    LVColorPickView swatch(QRect(0, 0, 16, 16));
    int sent = 0;
    swatch.setAction([&sent](LVColorPickView *) { ++sent; });
    swatch.show();
    // The click is sent once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&swatch));
    QTest::mouseClick(&swatch, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(swatch.isVisible());
}

TEST(RichTextColorPickView, SetCenterMovesTheFrameByItsMidpoint)
{
    LVColorPickView swatch(QRect(0, 0, 16, 16));
    swatch.setCenter(QPointF(50, 20));
    // Half of the 16 x 16 size is taken off the centre: 50 - 8 = 42 and 20 - 8 = 12.
    EXPECT_EQ(swatch.geometry(), QRect(42, 12, 16, 16));
    EXPECT_EQ(swatch.center(), QPointF(50, 20));
    // A NaN coordinate counts as 0, so x becomes 0 - 8 = -8 while y is placed as usual.
    swatch.setCenter(QPointF(std::nan(""), 20));
    EXPECT_EQ(swatch.pos(), QPoint(-8, 12));
}

TEST(RichTextColorPickView, TheSnapshotShowsTheColourWithinTheRoundedBorder)
{
    LVColorPickView swatch(QRect(0, 0, 16, 16));
    swatch.setBackgroundColor(QColor(0, 128, 255));
    swatch.setCornerRadius(4);
    EXPECT_EQ(swatch.cornerRadius(), 4);
    const QImage image = swatch.snapshot().toImage();
    ASSERT_FALSE(image.isNull());
    // The middle is computed from the image's own size, so it is right at any device pixel ratio.
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(0, 128, 255));
    EXPECT_NE(QColor(image.pixel(0, 0)), QColor(0, 128, 255)); // the rounded corner
}

TEST(RichTextColorPickView, UseOffTheGuiThreadIsLoggedAndRefused)
{
    LVColorPickView swatch(QRect(0, 0, 16, 16));
    // The swatch has to start hidden, otherwise the refused setHidden(false) would leave nothing
    // to observe.
    ASSERT_TRUE(swatch.isHidden());
    // Set up before the worker starts so that none of its lines are missed.
    LogCapture log;
    bool snapshotNull = false;
    std::thread worker([&] {
        snapshotNull = swatch.snapshot().isNull();
        swatch.setHidden(false);
        swatch.removeFromSuperview();
    });
    // The results and the log are read after the worker has finished.
    worker.join();
    EXPECT_TRUE(snapshotNull);
    // Still hidden, so the call from the worker had no effect beyond its log line.
    EXPECT_TRUE(swatch.isHidden());
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("-[LVColorPickView snapshot] called from background thread")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("-[LVColorPickView setHidden:] called from background thread"));
    EXPECT_TRUE(lines.contains("-[LVColorPickView removeFromSuperview] called from background thread"));
}
