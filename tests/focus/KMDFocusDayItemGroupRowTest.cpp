/*
 * Feeds a group row frames, pointer positions and presses, then reads back its geometry, button
 * title, colour and painted pixels. The tests share a fixture whose action callback counts into a
 * member, and gtest builds a new fixture for each test. The title test makes its own rows, so no
 * hover or collapse state passes from one case to the next. A new row has no clickable button, so
 * tests that click call setCanBeCollapsed(true) first.
 */
#include "focus/KMDFocusDayItemGroupRow.h"

#include <QImage>
#include <QObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct GroupRowFixture : ::testing::Test {
    GroupRowFixture() : row(QRectF(0, 0, 300, KMDFocusDayItemGroupRow::rowHeight()))
    {
        row.layout();
        row.setCollapseActionTarget([this](KMDFocusDayItemGroupRow *sender) {
            ++actions;
            EXPECT_EQ(sender, &row);
        }, target.get());
    }
    KMDFocusDayItemGroupRow row;
    std::unique_ptr<QObject> target = std::make_unique<QObject>();
    int actions = 0;
};

TEST_F(GroupRowFixture, GeometryAt300By23)
{
    EXPECT_EQ(row.labelFrame(), QRectF(9, 0, 282, 23));
    EXPECT_EQ(row.imageFrame(), QRectF(277, 0, 23, 22));
    EXPECT_EQ(row.buttonFrame(), QRectF(215, 2.5, 80, 18));

    // The image square takes its side from the row height and sits at the right edge: 120 - 30 =
    // 90, with a height one less than the row. The button keeps 80 x 18, ends 5 before the right
    // edge (120 - 5 - 80 = 35) and is centred, (30 - 18) / 2 = 6. No layout() follows, so
    // setFrame() itself must refresh the frames.
    row.setFrame(QRectF(0, 0, 120, 30));
    EXPECT_EQ(row.imageFrame(), QRectF(90, 0, 30, 29));
    EXPECT_EQ(row.buttonFrame(), QRectF(35, 6, 80, 18));
}

TEST_F(GroupRowFixture, FreshRowHasHiddenButtonAndDefaultTexts)
{
    EXPECT_FALSE(row.canBeCollapsed());
    EXPECT_FALSE(row.isCollapsed());
    EXPECT_EQ(row.collapseShowText(), QStringLiteral("Show"));
    EXPECT_EQ(row.collapseHideText(), QStringLiteral("Hide"));
    EXPECT_FALSE(row.buttonHitTest(QPointF(250, 11)));
    EXPECT_FALSE(row.mousePressAt(QPointF(250, 11)));
    EXPECT_FALSE(row.isCollapsed());
}

// Each step is a pointer or click event; the title after it is what the button shows.
enum class Step { Enter, Leave, Click };

struct ButtonCase {
    const char *name;
    bool showAlways;
    QString showText, hideText;
    std::vector<std::pair<Step, QString>> steps;
};

TEST_F(GroupRowFixture, ButtonTitleFollowsHoverAndClicks)
{
    // An expanded row shows its hide text only under the pointer, while a collapsed row keeps its
    // show text after the pointer leaves. In the second case the first click collapses, so Leave
    // still reads "Show"; the second click expands, so the last Leave reads empty. The first case
    // clicks before any Enter, so a press must work without hover.
    const std::vector<ButtonCase> cases = {
        {"filter button always shown", true, "Filter >", "Filter >",
         {{Step::Click, "Filter >"}, {Step::Enter, "Filter >"}, {Step::Leave, "Filter >"},
          {Step::Click, "Filter >"}, {Step::Leave, "Filter >"}}},
        {"fold button shown under the pointer", false, "Show", "Hide",
         {{Step::Leave, ""}, {Step::Enter, "Hide"}, {Step::Leave, ""}, {Step::Enter, "Hide"},
          {Step::Click, "Show"}, {Step::Leave, "Show"}, {Step::Enter, "Show"}, {Step::Click, "Hide"},
          {Step::Leave, ""}}},
    };
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.name);
        KMDFocusDayItemGroupRow r(QRectF(0, 0, 300, 23));
        r.layout();
        r.setShowCollapseAlways(c.showAlways);
        r.setCollapseShowText(c.showText);
        r.setCollapseHideText(c.hideText);
        r.setCanBeCollapsed(true);
        bool collapsed = false;
        for (const auto &[step, title] : c.steps) {
            switch (step) {
            case Step::Enter: r.mouseMovedTo(QPointF(20, 10)); break;
            case Step::Leave: r.mouseMovedTo(std::nullopt); break;
            case Step::Click:
                ASSERT_TRUE(r.mousePressAt(r.buttonFrame().center()));
                collapsed = !collapsed;
                break;
            }
            EXPECT_EQ(r.buttonTitle().trimmed(), title);
            EXPECT_EQ(r.isCollapsed(), collapsed);
        }
    }
}

TEST_F(GroupRowFixture, ClickSendsActionOnlyWhileTargetLives)
{
    row.setCanBeCollapsed(true);
    // The button covers x 215 to 295 and y 2.5 to 20.5. The two hits lie just inside opposite
    // corners; the misses lie left of it, above it and right of it.
    struct { QPointF point; bool hit; } clicks[] = {
        {QPointF(216, 3), true}, {QPointF(294.9, 20.4), true}, {QPointF(214, 11), false},
        {QPointF(250, 2), false}, {QPointF(296, 11), false},
    };
    int expected = 0;
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.point.x());
        EXPECT_EQ(row.mousePressAt(c.point), c.hit);
        expected += c.hit;
        EXPECT_EQ(actions, expected);
    }
    // The row must still flip its state without a target, but the callback no longer runs, so the
    // count stays at 2.
    target.reset();
    const bool before = row.isCollapsed();
    row.collapseButtonClicked();
    EXPECT_NE(row.isCollapsed(), before);
    EXPECT_EQ(actions, expected);
}

TEST_F(GroupRowFixture, SelectionChangesLabelColour)
{
    row.setSelected(true);
    EXPECT_EQ(row.labelTextColor(), QColor(Qt::white));
    row.setSelected(false);
    EXPECT_NE(row.labelTextColor(), QColor(Qt::white));
    EXPECT_EQ(row.labelTextColor().alphaF(), 1.0f);
}

TEST_F(GroupRowFixture, PaintsIconInItsSquareOnly)
{
    QImage icon(46, 46, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    row.setImage(icon);
    QImage canvas(300, 23, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas pixels are read.
        QPainter p(&canvas);
        row.paint(&p);
    }
    // The icon is scaled into 22 x 22 centred in the 23 x 22 square at the right end, at 70 %.
    const QColor inside = canvas.pixelColor(288, 11);
    EXPECT_GT(inside.red(), 150);
    EXPECT_NEAR(inside.alphaF(), 0.7, 0.02);
    // Row 22 is the first below the 22 high square, and column 276 is the last before its left
    // edge at 277.
    EXPECT_EQ(canvas.pixelColor(288, 22).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(276, 11).alpha(), 0);
}

} // namespace
