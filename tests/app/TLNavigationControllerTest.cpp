/*
 * Drives a navigation controller through setting a root, an animated push and a pop by the back
 * button, checking geometry, stack, window title, button state and the order of appearance
 * callbacks. The fixture supplies a shown 320 by 400 controller with a bar and back button, and
 * recording view controllers append their callbacks to one shared log. Animated changes finish in
 * the event loop, so a test waits for idle before it looks at the result.
 */
#include "app/TLNavigationController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Entries use the window title at the time of the call, so a renamed controller logs under its new
// name. The log is held by reference, which lets several controllers write one ordered sequence.
struct Recording : TLViewController {
    Recording(const QString &title, QStringList &log) : log(log)
    {
        setWindowTitle(title);
    }
    void viewWillAppear(bool) override { log << windowTitle() + ".willAppear"; }
    void viewDidAppear(bool) override { log << windowTitle() + ".didAppear"; }
    void viewDidDisappear(bool) override { log << windowTitle() + ".didDisappear"; }
    QStringList &log;
};

class TLNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nav.resize(320, 400);
        auto *bar = new QWidget;
        bar->resize(320, 30);
        nav.setNavigationBar(bar);
        back = new QPushButton(QStringLiteral("Back"), &nav);
        nav.setBackButton(back);
        nav.show();
    }
    // Runs the event loop until the transition ends, since its animation can't advance without it,
    // and fails after 60 seconds.
    void waitIdle()
    {
        QElapsedTimer t;
        t.start();
        while (nav.isTransitioning() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(nav.isTransitioning());
    }
    // The cast is unchecked: it needs an opacity effect on the button, which the fixture does not
    // install itself, so call this only after setBackButton.
    double backOpacity() const { return static_cast<QGraphicsOpacityEffect *>(back->graphicsEffect())->opacity(); }

    TLNavigationController nav;
    QPushButton *back = nullptr;
    QStringList log;
};

TEST_F(TLNavigationTest, RootFillsTheAreaBelowTheBarAndTheBackButtonFollowsTheStack)
{
    EXPECT_TRUE(back->isHidden());
    EXPECT_EQ(backOpacity(), 0.0);
    auto *root = new Recording(QStringLiteral("Root"), log);
    nav.setRootViewController(root);
    // The bar takes the top 30 of 400 pixels, leaving 370 from y = 30.
    EXPECT_EQ(root->geometry(), QRect(0, 30, 320, 370));
    EXPECT_EQ(log, (QStringList{"Root.willAppear", "Root.didAppear"}));
    EXPECT_EQ(nav.window()->windowTitle(), QStringLiteral("Root"));

    log.clear();
    auto *detail = new Recording(QStringLiteral("Detail"), log);
    nav.reallyPushViewControllerAnimated(detail, true);
    waitIdle();
    EXPECT_EQ(nav.viewControllers(), (QList<TLViewController *>{root, detail}));
    EXPECT_EQ(detail->navigationController(), &nav);
    EXPECT_FALSE(back->isHidden());
    EXPECT_EQ(backOpacity(), 1.0);
    // The whole list is compared, so order counts and an extra willAppear entry would fail here.
    EXPECT_EQ(log, (QStringList{"Detail.didAppear", "Root.didDisappear"}));
    EXPECT_EQ(nav.window()->windowTitle(), QStringLiteral("Detail"));

    // A title change below the top still shows the top's title.
    root->setWindowTitle(QStringLiteral("Root 2"));
    EXPECT_EQ(nav.window()->windowTitle(), QStringLiteral("Detail"));

    log.clear();
    back->click();
    waitIdle();
    EXPECT_EQ(nav.viewControllers(), QList<TLViewController *>{root});
    EXPECT_EQ(detail->navigationController(), nullptr);
    EXPECT_TRUE(back->isHidden());
    EXPECT_EQ(backOpacity(), 0.0);
    EXPECT_EQ(log, (QStringList{"Root 2.didAppear", "Detail.didDisappear"}));
    EXPECT_EQ(nav.window()->windowTitle(), QStringLiteral("Root 2"));
}

TEST_F(TLNavigationTest, PoppingTheLastControllerDoesNothing)
{
    auto *root = new Recording(QStringLiteral("Root"), log);
    nav.setRootViewController(root);
    nav.popViewControllerAnimated(true);   // logged, no exception
    nav.backButtonAction();
    EXPECT_FALSE(nav.isTransitioning());
    EXPECT_EQ(nav.viewControllers(), QList<TLViewController *>{root});
}

TEST_F(TLNavigationTest, LabelWidthIsTextPlus20CappedAt98)
{
    const QFontMetrics fm(back->font());
    EXPECT_EQ(TLNavigationController::widthForStringInControl(QStringLiteral("Day"), back), fm.horizontalAdvance("Day") + 20);
    // The cap covers the padding too, so at most 78 pixels are left for text.
    EXPECT_EQ(TLNavigationController::widthForStringInControl(QStringLiteral("A rather long calendar title"), back), 98);
    EXPECT_EQ(TLNavigationController::widthForStringInControl(QString(), back), 20);
    // Without a control there is no font to measure with, and only the padding of 20 remains.
    EXPECT_EQ(TLNavigationController::widthForStringInControl(QStringLiteral("Day"), nullptr), 20);
}

} // namespace
