// Where a window of a size goes beside its anchor within a free area: below it, above it when a
// bottom panel leaves no room, never past an edge; a shown window that grows stays on its screen.
#include "app/WindowPlacement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using km::app::WindowPlacement;

TEST(WindowPlacement, BesideTheAnchorInsideTheFreeArea)
{
    // A 1280 x 1024 screen with a 31-pixel panel at the top, or at the bottom.
    const QRect belowTopPanel(0, 31, 1280, 993);
    const QRect aboveBottomPanel(0, 0, 1280, 993);
    const struct {
        const char *name;
        QSize size;
        QRect anchor;
        QRect avail;
        QPoint expected;
    } cases[] = {
        {"a click inside a top panel opens below the panel", {392, 676}, {1200, 12, 1, 1}, belowTopPanel, {888, 31}},
        {"below an anchor with room", {300, 200}, {500, 400, 40, 20}, belowTopPanel, {369, 420}},
        // The click lies inside the panel: above it, the popover still ends where the panel begins.
        {"a bottom panel: above the item", {392, 676}, {1200, 1010, 1, 1}, aboveBottomPanel, {888, 317}},
        {"past the right edge: moved in", {500, 300}, {1250, 300, 20, 20}, belowTopPanel, {780, 320}},
        {"past the left edge: moved in", {500, 300}, {0, 300, 20, 20}, belowTopPanel, {0, 320}},
        {"taller than the room on both sides: as high as the area allows", {300, 990}, {600, 500, 10, 10},
         belowTopPanel, {454, 34}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = WindowPlacement::besideAnchor(c.size, c.anchor, c.avail);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(c.avail.contains(QRect(at, c.size)) || c.size.height() > c.avail.height());
    }
}

TEST(WindowPlacement, ClampedKeepsWhatFitsAndMovesTheRestIn)
{
    const QRect avail(0, 31, 1280, 993);
    EXPECT_EQ(WindowPlacement::clamped({0, 0}, {400, 300}, avail), QPoint(0, 31));
    EXPECT_EQ(WindowPlacement::clamped({100, 100}, {400, 300}, avail), QPoint(100, 100));
    EXPECT_EQ(WindowPlacement::clamped({1000, 900}, {400, 300}, avail), QPoint(880, 724));
    // Larger than the area: the top left stays at the area's top left.
    EXPECT_EQ(WindowPlacement::clamped({-50, -50}, {1400, 1100}, avail), QPoint(0, 31));
}

// A window shown near the right edge whose layout then makes it wider (the note window's does)
// is moved back inside the screen instead of reaching past its edge.
TEST(WindowPlacement, AShownWindowThatGrowsStaysInsideTheScreen)
{
    WindowPlacement::install();
    QWidget window;
    const QRect avail = window.screen()->availableGeometry();
    window.setGeometry(avail.right() - 250, avail.top() + 100, 200, 150);
    window.show();
    QCoreApplication::processEvents();
    window.resize(avail.width() / 2, 150);
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 10000 && window.frameGeometry().right() > avail.right())
        QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), avail.width() / 2);
    EXPECT_TRUE(avail.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.width() << " on "
        << avail.width() << "x" << avail.height();
}

} // namespace
