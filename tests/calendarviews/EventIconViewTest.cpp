// The item icon strip: natural sizes, the exclusive recurrence flags, the action icon, and where
// icons land (a second row stays inside the strip).
#include "calendarviews/EventIconView.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace {

void setFlags(EventIconView &strip, int count)
{
    // The order decides what a count turns on: 7 leaves out only the location, 8 includes it. The
    // broken recurrence has no entry because it and the plain one switch each other off, which
    // would make the icon count differ from the flag count.
    const std::function<void(bool)> setters[] = {
        [&](bool on) { strip.setIsFlagged(on); }, [&](bool on) { strip.setHasAlarm(on); },
        [&](bool on) { strip.setHasNote(on); }, [&](bool on) { strip.setHasRecurrence(on); },
        [&](bool on) { strip.setIsMeeting(on); }, [&](bool on) { strip.setIsInTree(on); },
        [&](bool on) { strip.setIsParent(on); }, [&](bool on) { strip.setHasLocation(on); },
    };
    // The cap keeps a larger count from reading past the eight setters.
    for (int i = 0; i < std::min(count, 8); ++i)
        setters[i](true);
}

bool hasOpaquePixel(const QImage &image, const QRect &rect)
{
    // QRect::bottom() and right() are the last row and column inside the rect, hence <=. For a
    // rect at (98, 19) of 16 by 16, y runs from 19 to 34.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST(EventIconViewTest, NaturalSizeByIconCount)
{
    struct Case { int flags; qint64 action; QSize size; };
    // A lone icon takes its bare 16 by 16. From two on, each takes a 19 point cell, six to a row:
    // 2 give 38 by 19, 7 give 6 * 19 = 114 by 2 * 19 = 38. Actions -3, 0 and 11 add no icon.
    const Case cases[] = {
        {0, 0, {0, 0}}, {0, -3, {0, 0}}, {1, 0, {16, 16}}, {0, 1, {16, 16}}, {2, 0, {38, 19}},
        {6, 0, {114, 19}}, {7, 0, {114, 38}}, {8, 10, {114, 38}}, {0, 11, {0, 0}},
    };
    for (const Case &c : cases) {
        EventIconView strip;
        setFlags(strip, c.flags);
        strip.setTaskAction(c.action);
        EXPECT_EQ(strip.intrinsicContentSize(), c.size) << c.flags << " flags, action " << c.action;
        // The offered size has no say: even 1 by 1 gets the natural size back.
        EXPECT_EQ(strip.sizeThatFits(QSize(1, 1)), c.size);
    }
}

TEST(EventIconViewTest, RecurrenceFlagsExcludeEachOther)
{
    EventIconView strip;
    strip.setHasRecurrence(true);
    strip.setHasBrokenRecurrence(true);
    EXPECT_FALSE(strip.hasRecurrence());
    EXPECT_EQ(strip.countIcons(), 1);
    ASSERT_EQ(strip.layoutIcons(QSize(16, 16)).size(), 1);
    EXPECT_EQ(EventIconView::imageNames()[strip.layoutIcons(QSize(16, 16))[0].index],
              QStringLiteral("recurrence_exception_icon"));
    // The exclusion must hold in the other direction too.
    strip.setHasRecurrence(true);
    EXPECT_FALSE(strip.hasBrokenRecurrence());
}

TEST(EventIconViewTest, ActionIconComesLastAndEveryImageIsBundled)
{
    for (int i = 0; i < EventIconView::imageNames().size(); ++i)
        EXPECT_FALSE(EventIconView::iconImage(i).isNull()) << EventIconView::imageNames()[i].toStdString();
    EventIconView strip;
    strip.setHasAlarm(true);
    strip.setTaskAction(1);
    const QList<EventIconView::PlacedIcon> icons = strip.layoutIcons(strip.intrinsicContentSize());
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(EventIconView::imageNames()[icons[1].index], QStringLiteral("NextAction"));
    // The first icon is at the right edge, the next 19 points further left.
    EXPECT_EQ(icons[0].rect, QRect(22, 0, 16, 16));
    EXPECT_EQ(icons[1].rect, QRect(3, 0, 16, 16));
}

TEST(EventIconViewTest, SeventhIconStartsASecondRowThatIsDrawn)
{
    EventIconView strip;
    setFlags(strip, 7);
    strip.setIconAlpha(1.0);
    const QSize size = strip.intrinsicContentSize();
    const QList<EventIconView::PlacedIcon> icons = strip.layoutIcons(size);
    ASSERT_EQ(icons.size(), 7);
    // The seventh icon starts again at the right edge, at x = 114 - 16 = 98, one 19 point row
    // down.
    EXPECT_EQ(icons[6].rect, QRect(size.width() - 16, 19, 16, 16));
    const QImage image = strip.composedImage(size);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(hasOpaquePixel(image, icons[6].rect));
    EXPECT_TRUE(hasOpaquePixel(image, icons[0].rect));
    // Centred rows (alignment 0) in a taller strip.
    strip.setImageAlignment(0);
    // Two rows take 38 of the 50 points, and half of the remaining 12 lies above them.
    EXPECT_EQ(strip.layoutIcons(QSize(114, 50))[0].rect.top(), 6);
}

TEST(EventIconViewTest, ZeroSizeOrNoIconsShowNothing)
{
    EventIconView strip;
    // A usable size but no icon gives a null image; the next two checks have an icon but no width
    // or no height.
    EXPECT_TRUE(strip.composedImage(QSize(40, 20)).isNull());
    strip.setHasNote(true);
    EXPECT_TRUE(strip.composedImage(QSize(0, 16)).isNull());
    EXPECT_TRUE(strip.layoutIcons(QSize(16, 0)).isEmpty());
}

TEST(EventIconViewTest, TintColoursEveryIcon)
{
    EventIconView strip;
    strip.setHasAlarm(true);
    strip.setIconAlpha(1.0);
    strip.setTint(QColor(Qt::white));
    const QImage image = strip.composedImage(QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Soft edge pixels are only partly opaque and may lose colour precision, so just the
            // full ones are compared.
            if (c.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(c.rgb(), QColor(Qt::white).rgb());
            }
        }
    // Without this an empty image would pass, since no pixel would have been compared.
    EXPECT_GT(opaque, 0);
}

} // namespace
