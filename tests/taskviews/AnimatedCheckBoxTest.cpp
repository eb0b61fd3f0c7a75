// The completion check box: its geometry, the animation plans (one reporter per transition, the
// reporter ends the plan), overdue choosing the fade, clicks, the on layers after an off
// animation, and pixels of the pie and of a finished on box.
#include "taskviews/AnimatedCheckBox.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the two callbacks separately, so a test can tell a click that was accepted from a
// transition that ran to its end.
struct RecordingDelegate : AnimatedCheckBoxDelegate {
    int taps = 0, stops = 0;
    void didTapCheckBox(AnimatedCheckBox *) override { ++taps; }
    void animationDidStopForCheckBox(AnimatedCheckBox *) override { ++stops; }
};

TEST(CheckBoxPathManagerTest, BoxGeometryAtTwentyPoints)
{
    CheckBoxPathManager paths(2.0, CheckBoxShape::circle);
    paths.size = 20;
    // At size 20 the box is 12 wide and centred on 10, so it runs from 4 to 16 on both axes. The
    // circle is compared with a tolerance because its bounds come from curves, the rectangle
    // exactly.
    const QRectF circle = paths.pathForBox().boundingRect();
    EXPECT_NEAR(circle.center().x(), 10, 1e-6);
    EXPECT_NEAR(circle.center().y(), 10, 1e-6);
    EXPECT_NEAR(circle.width(), 12, 1e-6);
    paths.boxType = CheckBoxShape::roundedRect;
    EXPECT_EQ(paths.pathForBox().boundingRect(), QRectF(4, 4, 12, 12));
    // The shape is roundedRect by now, and for it a share of 50 percent gives no pie path.
    EXPECT_TRUE(paths.pathForPercentageCircle(50).isEmpty());
    // The flat mark is one horizontal line through the middle.
    for (const QPointF &p : paths.flatCheckMarkPoints())
        EXPECT_DOUBLE_EQ(p.y(), 10);
}

// The fraction is a share of the line's length, not of its number of points.
TEST(CheckBoxPathManagerTest, PartialPolylineFollowsLength)
{
    const QList<QPointF> line{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_TRUE(CheckBoxPathManager::partialPolyline(line, 0).isEmpty());
    EXPECT_EQ(CheckBoxPathManager::partialPolyline(line, 1), line);
    // The line is 10 + 10 = 20 long, so 0.75 of it is 15: the whole first segment and 5 down the
    // second. That keeps the two first points and adds a cut point at (10, 5).
    const QList<QPointF> half = CheckBoxPathManager::partialPolyline(line, 0.75);
    ASSERT_EQ(half.size(), 3);
    EXPECT_EQ(half.last(), QPointF(10, 5));
}

// Goes through types 0 to 7 for both shapes in both directions, 32 plans. With no reporter the end
// of a transition would go unnoticed, and with two it would be reported twice.
TEST(CheckBoxAnimationManagerTest, EveryPlanHasOneReporterThatEndsIt)
{
    const CheckBoxAnimationManager manager(0.5);
    for (const CheckBoxShape shape : {CheckBoxShape::circle, CheckBoxShape::roundedRect}) {
        for (int type = 0; type <= 7; ++type) {
            for (const bool on : {true, false}) {
                const CheckBoxAnimationPlan plan = on ? manager.onPlan(type, shape) : manager.offPlan(type, shape);
                EXPECT_EQ(plan.reporterCount(), 1) << type << on;
                EXPECT_NEAR(plan.totalDuration(), 0.5, 1e-9) << type << on;
                for (const CheckBoxAnimation &a : plan.animations)
                    if (a.reports) {
                        // The reporter must finish exactly when the plan does. Ending sooner would
                        // announce the stop while other parts were still moving.
                        EXPECT_NEAR(a.beginTime + a.duration, 0.5, 1e-9) << type << on;
                    }
            }
        }
    }
    // With a duration of zero there is nothing to play, so the plan comes back empty and holds no
    // reporter either.
    EXPECT_TRUE(CheckBoxAnimationManager(0).onPlan(1, CheckBoxShape::circle).animations.isEmpty());
}

TEST(CheckBoxAnimationManagerTest, PlansAsTheirTypesDescribe)
{
    const CheckBoxAnimationManager manager(0.6);
    // Two bounces of size 0.3 give four key frames: the start, 0.3 above full size, then 0.15
    // below it, and the end.
    const CheckBoxAnimation bounce = manager.fillAnimationWithBounces(2, 0.3, false);
    ASSERT_EQ(bounce.keyFrames.size(), 4);
    EXPECT_DOUBLE_EQ(bounce.keyFrames[1].second, 1.3);
    EXPECT_DOUBLE_EQ(bounce.keyFrames[2].second, 0.85);
    // The reversed run shrinks to 0.0001, just above zero, and not to zero itself.
    EXPECT_DOUBLE_EQ(manager.fillAnimationWithBounces(1, 0.18, true).keyFrames.last().second, 0.0001);

    const CheckBoxAnimationPlan on4 = manager.onPlan(4, CheckBoxShape::circle);
    EXPECT_EQ(on4.markLayerPath, CheckBoxMarkPath::longMark);
    ASSERT_EQ(on4.animations.size(), 3);
    // Starts halfway through the 0.6 seconds. Filling backwards makes it show its first value
    // during the wait, so the layer does not appear in its final state before its turn.
    EXPECT_NEAR(on4.animations[1].beginTime, 0.3, 1e-9);
    EXPECT_TRUE(on4.animations[1].fillBackwards);
    EXPECT_EQ(on4.animations[2].keyPath, QStringLiteral("path"));
    const CheckBoxAnimationPlan off4 = manager.offPlan(4, CheckBoxShape::circle);
    ASSERT_TRUE(off4.buttLineCapAt.has_value());
    EXPECT_NEAR(*off4.buttLineCapAt, 0.3, 1e-9);
    const CheckBoxAnimationPlan on2 = manager.onPlan(2, CheckBoxShape::roundedRect);
    EXPECT_DOUBLE_EQ(on2.animations[0].keyFrames[1].second, 1.2);
    // This part is shorter than the plan: 0.6 / 1.4 is about 0.43 seconds.
    EXPECT_NEAR(on2.animations[1].duration, 0.6 / 1.4, 1e-9);
}

TEST(AnimatedCheckBoxTest, OverdueSelectsTheFade)
{
    AnimatedCheckBox box;
    EXPECT_EQ(box.onAnimationType(), 1);
    box.setOnAnimationType(3);
    box.setOverdue(true);
    EXPECT_EQ(box.onAnimationType(), 5);
    box.setOverdue(false);
    // Clearing overdue goes back to type 1, not to the 3 chosen before. A caller that wants
    // another type has to set it again afterwards.
    EXPECT_EQ(box.onAnimationType(), 1);
}

TEST(AnimatedCheckBoxTest, ClicksToggleAndReportOnceEach)
{
    AnimatedCheckBox box;
    box.resize(20, 20);
    RecordingDelegate delegate;
    box.setDelegate(&delegate);
    box.setEnabled(false);
    // Called directly, not through a mouse event, so it is the handler itself that must refuse
    // while the box is disabled.
    box.handleTapCheckBox();
    EXPECT_FALSE(box.on());
    EXPECT_EQ(delegate.taps, 0);

    box.setEnabled(true);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(box.on());
    EXPECT_EQ(delegate.taps, 1);
    // The next step needs a running animation to interrupt, so the test stops here if there is
    // none.
    ASSERT_TRUE(box.animator().isRunning());
    // A second click mid-animation replaces it: only the second transition reports.
    box.animator().pause();
    // The animator was paused just before, so the first transition cannot finish by itself in the
    // meantime and add a stop to the count.
    box.handleTapCheckBox();
    EXPECT_FALSE(box.on());
    // The state is already off, but the on layers stay until the off animation has run, since they
    // are what it animates.
    EXPECT_TRUE(box.look().onLayers);
    box.animator().pause();
    // Jumps to the end of the default 0.5 seconds instead of waiting. The stop count is 1 after
    // two clicks, because the replaced transition never reported.
    box.animator().setCurrentTime(0.5);
    EXPECT_EQ(delegate.stops, 1);
    EXPECT_FALSE(box.look().onLayers);

    // The same state again rebuilds without notification.
    QSignalSpy changes(&box, &AnimatedCheckBox::onChanged);
    box.setOn(false, true);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(box.animator().isRunning());
}

TEST(AnimatedCheckBoxTest, ZeroDurationSwitchesAtOnceAndDestroyedBoxReportsNothing)
{
    // Declared outside both blocks, so it outlives the boxes and can still be read after they are
    // destroyed.
    RecordingDelegate delegate;
    {
        AnimatedCheckBox box;
        box.setAnimationDuration(0);
        box.setDelegate(&delegate);
        // Animation is asked for, but with a duration of zero the layers must change within the
        // call itself.
        box.setOn(true, true);
        EXPECT_TRUE(box.look().onLayers);
        EXPECT_FALSE(box.animator().isRunning());
        box.setOn(false, true);
        EXPECT_FALSE(box.look().onLayers);
    }
    {
        auto *box = new AnimatedCheckBox;
        box->setDelegate(&delegate);
        box->setOn(true, true);
        ASSERT_TRUE(box->animator().isRunning());
        // Deleted while its animation is running, which is the moment a late report could reach
        // the delegate.
        delete box;
    }
    // Covers both blocks: neither the instant switches nor the destroyed box count as a finished
    // animation.
    EXPECT_EQ(delegate.stops, 0);
}

// Paints without a widget. The image starts out transparent, so an alpha of 0 at a pixel means
// nothing was drawn there.
QImage render(const CheckBoxLook &look, const CheckBoxFrame &frame, int side = 40)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCheckBox(&painter, QRectF(0, 0, side, side), look, frame);
    return image;
}

TEST(AnimatedCheckBoxTest, HalfPieFillsTheRightHalfOnly)
{
    CheckBoxLook look;
    look.percentageFilled = 50;
    // A transparent tint keeps the outline out of the picture, leaving only the pie to colour the
    // sampled pixels.
    look.tintColor = Qt::transparent;
    CheckBoxPathManager paths;
    paths.size = 40;
    // The centre is at 20, so x = 26 lies right of it and x = 14 left, while y = 16 and y = 24
    // sample the upper and lower quarter on each side.
    const QImage image = render(look, restingCheckBoxFrame(paths));
    const QColor blue = look.onFillColor;
    EXPECT_EQ(image.pixelColor(26, 16).rgb(), blue.rgb());
    EXPECT_EQ(image.pixelColor(26, 24).rgb(), blue.rgb());
    EXPECT_EQ(qAlpha(image.pixel(14, 16)), 0);
    EXPECT_EQ(qAlpha(image.pixel(14, 24)), 0);
    look.percentageFilled = 100;
    // At 100 percent no pie is drawn: a pixel that was blue at 50 is empty.
    EXPECT_EQ(qAlpha(render(look, restingCheckBoxFrame(paths)).pixel(26, 16)), 0);
}

TEST(AnimatedCheckBoxTest, OnBoxSteppedToItsEndIsBlueWithAWhiteMark)
{
    AnimatedCheckBox box;
    box.resize(40, 40);
    box.setOn(true, true);
    box.animator().pause();
    // The animator is paused and stepped by hand, so the picture at half time does not depend on
    // how fast the test runs.
    box.animator().setCurrentTime(0.25);
    const QImage midway = box.grab().toImage();
    box.animator().setCurrentTime(0.5);
    EXPECT_FALSE(box.animator().isRunning());
    const QImage image = box.grab().toImage();
    const CheckBoxPathManager &paths = box.pathManager();
    const QPointF corner = paths.checkMarkPoints()[1];
    // The middle point of the mark is its corner, where both strokes meet, so the pixel is fully
    // white and not blended at an edge.
    EXPECT_EQ(image.pixelColor(corner.toPoint()).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixelColor(20, 12).rgb(), box.onFillColor().rgb());
    // Without this check an animation that jumped straight to its final look would pass as well.
    EXPECT_NE(midway, image);

    // The overdue dot takes the setting's colour.
    AnimatedCheckBox overdue;
    overdue.resize(40, 40);
    overdue.setOverdue(true);
    const QColor dot = overdue.grab().toImage().pixelColor(20, 20);
    // Loose bounds, mostly red with little green, so the test does not depend on the exact shade.
    EXPECT_GT(dot.red(), 200);
    EXPECT_LT(dot.green(), 40);
}

} // namespace
