// The synchronised scroll views: equal offsets, clamped plain and unclamped synchronised offsets,
// axis dependants and mutual ones, NaN offsets and negative sizes, animated moves, delegate calls
// and live scrolling, the paging snap table, wheel phases suspending paging (synthetic wheel
// events), bringing a view into sight, floating subviews and the one-direction scroll view.
#include "calendarviews/BXScrollView.h"
#include "calendarviews/BXScrollViewDelegate.h"
#include "calendarviews/UnidirectionalScrollView.h"

#include "support/LoggedLines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Counts the calls a view makes to its delegate. An empty destination leaves the choice of the
// paging target to the view; a set one replaces it.
struct RecordingDelegate : BXScrollViewDelegate {
    int didScroll = 0, willBegin = 0, didEnd = 0;
    std::optional<double> destination;
    void scrollViewDidScroll(BXScrollView *) override { ++didScroll; }
    void scrollViewWillBeginLiveScrolling(BXScrollView *) override { ++willBegin; }
    void scrollViewDidEndLiveScrolling(BXScrollView *) override { ++didEnd; }
    std::optional<double> scrollViewIsScrollingTowardProposedDestinationWithVelocityFromCurrentOrigin(BXScrollView *,
                                                                                                      double, double,
                                                                                                      double) override
    {
        return destination;
    }
};

// A view of 300 x 200 over 3000 x 2000 of content.
std::unique_ptr<BXScrollView> makeView(const char *name)
{
    // The indicators are hidden so that they take nothing from the 300 x 200 viewport, which is
    // also the page size. The largest plain offset is therefore 2700, 1800.
    auto v = std::make_unique<BXScrollView>();
    v->setDebugName(QString::fromLatin1(name));
    v->setShowsHorizontalScrollIndicator(false);
    v->setShowsVerticalScrollIndicator(false);
    v->resize(300, 200);
    v->show();
    v->setContentSize(QSizeF(3000, 2000));
    return v;
}

// Keeps the event loop turning for the whole time, so timers and animations advance as they would
// not during a sleep.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The angle delta is set to twice the pixel delta. A negative y moves the content offset down the
// document, a positive one back up.
QWheelEvent wheel(QPoint pixelDelta, Qt::ScrollPhase phase)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixelDelta, pixelDelta * 2, Qt::NoButton, Qt::NoModifier,
                       phase, false);
}

TEST(BXScrollViewTest, OffsetsClampedPlainAndUnclampedForSync)
{
    auto v = makeView("grid");
    RecordingDelegate delegate;
    v->setDelegate(&delegate);
    v->setContentOffset(QPointF(100, 50));
    EXPECT_EQ(v->contentOffset(), QPointF(100, 50));
    EXPECT_EQ(delegate.didScroll, 1);
    bool done = false;
    // The target is where the view already is, so completion comes inside the call despite the
    // duration of one second, and the delegate hears of no scroll.
    v->setContentOffsetAnimatedDurationCompletionHandler(QPointF(100, 50), true, 1.0, [&] { done = true; });
    EXPECT_TRUE(done) << "an equal offset completes at once";
    EXPECT_EQ(delegate.didScroll, 1);

    // Beyond the content: a plain offset is clamped, a synchronised one is taken as it is.
    v->setContentOffset(QPointF(5000, -40));
    // The largest x is 3000 - 300 = 2700, and y cannot go below 0.
    EXPECT_EQ(v->contentOffset(), QPointF(2700, 0));
    v->setContentOffsetForSync(QPointF(5000, -40), true);
    EXPECT_EQ(v->contentOffset(), QPointF(5000, -40));
    // The document view sits at the negated offset, so this shows that the content really moved
    // and not just the stored value.
    EXPECT_EQ(v->documentView()->pos(), QPoint(-5000, 40));

    // A NaN offset is logged and becomes 0, 0; a negative size is ignored.
    v->setContentOffset(QPointF(40, 30));
    QTemporaryDir dir;
    const QStringList lines = km::test::linesLoggedBy(dir.path(), QStringLiteral("test.scroll"), [&] {
        // Only x is NaN, yet the valid y of 3 is dropped with it.
        v->setContentOffset(QPointF(std::nan(""), 3));
    });
    EXPECT_EQ(v->contentOffset(), QPointF(0, 0));
    EXPECT_EQ(lines.filter(QStringLiteral("setContentOffset is nan")).size(), 1) << lines.join(u'\n').toStdString();
    // One negative side rejects the whole size, so the valid height of 500 is not taken either.
    v->setContentSize(QSizeF(-1, 500));
    EXPECT_EQ(v->contentSize(), QSizeF(3000, 2000));
    // The delegate is declared after the view and is destroyed first, so the view must let go of
    // it here.
    v->setDelegate(nullptr);
}

TEST(BXScrollViewTest, AxisDependantsFollowWithoutLoops)
{
    auto grid = makeView("grid"), hours = makeView("hours"), header = makeView("header"), still = makeView("still");
    // Offsets on the axis each dependant does not share, to show that following the grid leaves
    // them alone.
    hours->setContentOffset(QPointF(7, 0));
    header->setContentOffset(QPointF(0, 9));
    grid->addScrollViewToSynchronizeOnAxis(hours.get(), BXSyncScrollViewData::Vertical);
    grid->addScrollViewToSynchronizeOnAxis(header.get(), BXSyncScrollViewData::Horizontal);
    // A dependant on no axis is still registered and counted but does not move; a null view is not
    // added. That makes three entries.
    grid->addScrollViewToSynchronizeOnAxis(still.get(), BXSyncScrollViewData::None);
    grid->addScrollViewToSynchronizeOnAxis(nullptr, BXSyncScrollViewData::Vertical);
    EXPECT_EQ(grid->synchronizedScrollViewDatas().size(), 3);

    grid->setContentOffset(QPointF(600, 400));
    EXPECT_EQ(hours->contentOffset(), QPointF(7, 400));
    EXPECT_EQ(header->contentOffset(), QPointF(600, 9));
    EXPECT_EQ(still->contentOffset(), QPointF(0, 0));
    EXPECT_TRUE(grid->isSynchronizingScrollView(hours.get()));

    // Each the other's dependant: one move, no recursion, both end equal.
    auto a = makeView("a"), b = makeView("b");
    RecordingDelegate da, db;
    a->setDelegate(&da);
    b->setDelegate(&db);
    a->addScrollViewToSynchronizeOnAxis(b.get(), BXSyncScrollViewData::Vertical);
    b->addScrollViewToSynchronizeOnAxis(a.get(), BXSyncScrollViewData::Vertical);
    // Counting starts with the move below, whatever the linking above reported.
    da.didScroll = db.didScroll = 0;
    b->setContentOffset(QPointF(0, 321));
    EXPECT_EQ(a->contentOffset().y(), 321);
    // b moves a, and a's own link back to b must not cause a second move: one report from each
    // view.
    EXPECT_EQ(da.didScroll, 1);
    EXPECT_EQ(db.didScroll, 1);
    // A dependant takes a synchronised offset unclamped.
    a->setContentOffsetForSync(QPointF(0, 9000), true);
    EXPECT_EQ(b->contentOffset().y(), 9000);

    // Once unlinked, hours keeps the 400 from the earlier move while the grid goes to 10.
    grid->removeScrollViewToSynchronizeOnAxis(hours.get(), BXSyncScrollViewData::Vertical);
    EXPECT_FALSE(grid->isSynchronizingScrollView(hours.get()));
    grid->setContentOffset(QPointF(0, 10));
    EXPECT_EQ(hours->contentOffset(), QPointF(7, 400));
    a->setDelegate(nullptr);
    b->setDelegate(nullptr);
}

TEST(BXScrollViewTest, AnimatedMovesTakeTheDistanceOverSixHundredPointsASecond)
{
    auto v = makeView("grid");
    bool done = false;
    // 60 points at 600 points a second take 0.1 s. The duration is passed in by the caller.
    v->setContentOffsetAnimatedDurationCompletionHandler(QPointF(60, 0), true, 60 / 600.0, [&] { done = true; });
    // An animated move must not complete before the event loop has run.
    EXPECT_FALSE(done);
    EXPECT_TRUE(v->contentView()->isAnimating());
    QElapsedTimer t;
    t.start();
    // The limit of 60 seconds only stops a completion that never comes from hanging the test; a
    // slow machine still passes.
    while (!done && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(done);
    EXPECT_EQ(v->contentOffset(), QPointF(60, 0));
    v->setContentOffsetAnimated(QPointF(0, 0), false);
    EXPECT_EQ(v->contentOffset(), QPointF(0, 0));
}

TEST(BXScrollViewTest, PagingSnapTargets)
{
    auto v = makeView("pages");
    v->setHorizontalPagingEnabled(true);
    // Only one axis can page at a time: turning one on turns the other off, checked here both
    // ways.
    v->setVerticalPagingEnabled(true);
    EXPECT_FALSE(v->horizontalPagingEnabled());
    v->setHorizontalPagingEnabled(true);
    EXPECT_FALSE(v->verticalPagingEnabled());
    // The view is its scroller's momentum delegate while paging is on and withdraws when it is
    // switched off, as checked further down.
    EXPECT_EQ(v->scrollView()->momentumDelegate(), v.get());
    // Page one and a half of 300-point pages, so rounding, going forward and going back can be
    // told apart.
    v->setContentOffset(QPointF(450, 0));
    // Slow releases, up to -399 here, round 1.5 pages to page 2 at 600. At 800 the next page is
    // also 600, while -800 goes back to page 1 at 300.
    struct Case {
        double velocity, target;
    } cases[] = {{200, 600}, {800, 600}, {-800, 300}, {0, 600}, {-399, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.velocity);
        // Both values are arbitrary: x must be replaced by the snap target, and y, the axis
        // without paging, must come back as 77.
        QPointF target(1234, 77);
        v->scrollViewBeganMomentumWithVelocityTargetContentOffset(v->scrollView(), QPointF(c.velocity, 0), &target);
        EXPECT_EQ(target, QPointF(c.target, 77));
    }
    RecordingDelegate delegate;
    // The delegate's answer wins: from 450 the view's own snap would give 600.
    delegate.destination = 900;
    v->setDelegate(&delegate);
    QPointF target(0, 0);
    v->scrollViewBeganMomentumWithVelocityTargetContentOffset(v->scrollView(), QPointF(800, 0), &target);
    EXPECT_EQ(target.x(), 900);
    v->setDelegate(nullptr);
    v->setHorizontalPagingEnabled(false);
    EXPECT_EQ(v->scrollView()->momentumDelegate(), nullptr);
    // With paging off, the proposed target must come back unchanged on both axes.
    target = QPointF(1, 2);
    v->scrollViewBeganMomentumWithVelocityTargetContentOffset(v->scrollView(), QPointF(800, 0), &target);
    EXPECT_EQ(target, QPointF(1, 2));
}

TEST(BXScrollViewTest, WheelPhasesSuspendPagingAndReportLiveScrolling)
{
    auto v = makeView("pages");
    RecordingDelegate delegate;
    v->setDelegate(&delegate);
    v->setVerticalPagingEnabled(true);
    auto hours = makeView("hours");
    v->addScrollViewToSynchronizeOnAxis(hours.get(), BXSyncScrollViewData::Vertical);
    // Events go straight to the inner scroller's handler, so the result does not depend on focus
    // or on where the pointer is.
    BXScrollViewInternal *internal = v->scrollView();

    // No phase means no gesture and so no end at which to snap; paging is suspended instead.
    QWheelEvent mouse = wheel(QPoint(0, -40), Qt::NoScrollPhase);
    internal->scrollWheel(&mouse);
    EXPECT_FALSE(v->verticalPagingEnabled()) << "a classic wheel scrolls freely";
    EXPECT_GT(v->contentOffset().y(), 0);

    QWheelEvent begin = wheel(QPoint(0, 0), Qt::ScrollBegin);
    internal->scrollWheel(&begin);
    EXPECT_TRUE(v->verticalPagingEnabled()) << "the next gesture restores paging";
    EXPECT_TRUE(v->isLiveScrolling());
    EXPECT_TRUE(hours->dependantIsLiveScrolling()) << "the live-scroll state reaches the dependants";
    EXPECT_EQ(delegate.willBegin, 1);
    // Moves the content 30 points on, so the end of the gesture leaves an offset that needs a
    // snap.
    QWheelEvent update = wheel(QPoint(0, -30), Qt::ScrollUpdate);
    internal->scrollWheel(&update);
    QWheelEvent end = wheel(QPoint(0, 0), Qt::ScrollEnd);
    internal->scrollWheel(&end);
    EXPECT_FALSE(v->isLiveScrolling());
    EXPECT_FALSE(hours->dependantIsLiveScrolling());
    // The live state ends with the event itself, but the snap and the delegate's end call are
    // checked only after the event loop has had time to run.
    spin(400);
    EXPECT_EQ(delegate.didEnd, 1);
    // The gesture's end snapped to a page of the view's height.
    EXPECT_EQ(std::fmod(v->contentOffset().y(), 200.0), 0.0);
    EXPECT_EQ(hours->contentOffset().y(), v->contentOffset().y());
    v->setDelegate(nullptr);
}

TEST(BXScrollViewTest, ScrollToViewAndFloatingSubviews)
{
    auto v = makeView("grid");
    ASSERT_EQ(v->pageSize(), QSizeF(300, 200));
    auto *near = new QWidget(v->documentView());
    // Spans 250 to 350 by 150 to 250, so only a 50 x 50 corner lies inside the viewport.
    near->setGeometry(250, 150, 100, 100); // partly visible
    auto *far = new QWidget(v->documentView());
    far->setGeometry(1000, 800, 50, 50);
    v->documentView()->resize(3000, 2000);
    EXPECT_EQ(BXScrollView::enclosingBXScrollView(near), v.get());
    // The search starts above the given widget, so a scroll view is not its own enclosing one.
    EXPECT_EQ(BXScrollView::enclosingBXScrollView(v.get()), nullptr);

    int done = 0;
    // A partly visible view counts as in sight: nothing scrolls, but the completion still runs.
    v->scrollToViewAnimatedCompletionHandler(near, false, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(v->contentOffset(), QPointF(0, 0));
    v->scrollToViewAnimatedCompletionHandler(far, false, [&] { ++done; });
    EXPECT_EQ(done, 2);
    // The view's top left corner, not its middle, goes to the centre of the page: 1000 - 150 = 850
    // and 800 - 100 = 700.
    EXPECT_EQ(v->contentOffset(), QPointF(1000 - 150, 800 - 100));

    // Fixed along the vertical axis: it keeps its y and scrolls with x.
    auto *label = new QWidget;
    label->setGeometry(20, 5, 40, 10);
    // Back to the origin before adding, so the label's 20, 5 is its place with no scroll applied.
    // At offset 100, 300 its x becomes 20 - 100 = -80.
    v->setContentOffset(QPointF(0, 0));
    v->addFloatingSubviewOnAxis(label, BXSyncScrollViewData::Vertical);
    v->setContentOffset(QPointF(100, 300));
    EXPECT_EQ(label->pos(), QPoint(-80, 5));
}

TEST(BXScrollViewTest, UnidirectionalViewLeavesTheOtherDirectionToItsParent)
{
    UnidirectionalScrollView view;
    EXPECT_EQ(view.scrollDirection(), UnidirectionalScrollView::vertical);
    view.setScrollDirection(UnidirectionalScrollView::horizontal);
    // An event left unaccepted is the one Qt offers to the parent, so accepted tells which view
    // gets the step.
    struct Step {
        QPoint delta;
        Qt::ScrollPhase phase;
        bool accepted;
    };
    // The first movement settles a gesture's direction: the updates of 5, 1 and 1, 5 lean the
    // other way and still follow the earlier choice. A begin without movement leaves it open. All
    // cases share one view, so the end of each gesture must clear the choice before the next.
    struct Case {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"a mostly vertical gesture goes to the parent",
         {{{2, 10}, Qt::ScrollBegin, false}, {{5, 1}, Qt::ScrollUpdate, false}, {{0, 0}, Qt::ScrollEnd, false}}},
        {"a horizontal gesture is this view's",
         {{{10, 2}, Qt::ScrollBegin, true}, {{1, 5}, Qt::ScrollUpdate, true}, {{0, 0}, Qt::ScrollEnd, true}}},
        {"a still begin decides on the first movement",
         {{{0, 0}, Qt::ScrollBegin, false}, {{9, 1}, Qt::ScrollUpdate, true}, {{0, 0}, Qt::ScrollEnd, true}}},
        {"a classic wheel goes to the parent of a horizontal view", {{{0, 40}, Qt::NoScrollPhase, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step &s : c.steps) {
            QWheelEvent e = wheel(s.delta, s.phase);
            view.scrollWheel(&e);
            EXPECT_EQ(e.isAccepted(), s.accepted) << int(s.phase);
        }
    }
    view.setScrollDirection(UnidirectionalScrollView::vertical);
    // The same wheel step that a horizontal view passed on is kept by a vertical one.
    QWheelEvent classic = wheel(QPoint(0, 40), Qt::NoScrollPhase);
    view.scrollWheel(&classic);
    EXPECT_TRUE(classic.isAccepted());
}

} // namespace
