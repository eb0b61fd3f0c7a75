// The circle views by pixel probes: a 21 x 21 disc and a capsule, rebuilt only for a new non-empty
// size, the mask, the label, and the calendar swatch's colour at 90 % with its light border.
#include "calendarviews/CircleDateView.h"
#include "calendarviews/KMCalendarCircleView.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage render(QWidget &w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing only DrawChildren leaves out the window background, so a pixel the widget does not
    // paint keeps the alpha of 0 from the fill above.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(CircleDateView, DiscGeometry)
{
    struct Case {
        QSizeF size;
        double rx, ry;
        QRectF rect;
    };
    // Each radius in these cases is half the side, rounded down, less one, and the disc is
    // centred. For 21: 10.5 becomes 10, then 9; the diameter is 18 and the margin (21 - 18) / 2 =
    // 1.5. A side of 2 leaves a radius of 0.
    const Case cases[] = {
        {QSizeF(21, 21), 9, 9, QRectF(1.5, 1.5, 18, 18)},
        {QSizeF(20, 20), 9, 9, QRectF(1, 1, 18, 18)},
        {QSizeF(41, 21), 19, 9, QRectF(1.5, 1.5, 38, 18)},
        {QSizeF(2, 2), 0, 0, QRectF(1, 1, 0, 0)},
    };
    for (const Case &c : cases) {
        const CircleDateView::Disc d = CircleDateView::discForBounds(c.size);
        EXPECT_EQ(d.rx, c.rx);
        EXPECT_EQ(d.ry, c.ry);
        EXPECT_EQ(d.rect, c.rect);
    }
}

TEST(CircleDateView, PixelsAndRebuilds)
{
    CircleDateView view;
    // Qt holds back the resize event of a hidden widget until it is shown, so the build counts
    // below need a visible view.
    view.show();
    view.resize(21, 21);
    const int built = view.discBuildCount();
    EXPECT_GE(built, 1);
    view.resize(21, 21);
    view.resize(0, 0);
    EXPECT_EQ(view.discBuildCount(), built) << "the same or an empty size keeps the disc";
    view.resize(21, 21);
    // Coming back from the empty size counts as a new size, although the disc kept meanwhile had
    // these very measurements.
    EXPECT_EQ(view.discBuildCount(), built + 1);

    QImage image = render(view);
    EXPECT_EQ(image.pixelColor(10, 10).rgb(), view.discColor().rgb()) << "the centre";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the inset bounds";
    // The pixel's centre is 8 away from the disc's centre on both axes, about 11.3 in all, beyond
    // the radius of 9.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << "a corner of the inset square lies outside the disc";
    EXPECT_GT(image.pixelColor(10, 2).alpha(), 0) << "the top of the disc";

    view.setDarkTheme(true);
    EXPECT_EQ(view.discColor(), QColor::fromRgbF(1.0f, 0.43f, 0.43f));
    // The mask keeps the left half.
    view.setMaskRect(QRectF(0, 0, 10, 21));
    image = render(view);
    EXPECT_GT(image.pixelColor(5, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(15, 10).alpha(), 0);
    // A null rectangle lifts the mask. Otherwise it would hide everything from x = 10 on, which is
    // where the label is looked for.
    view.setMaskRect(QRectF());

    // The label: white on the disc.
    view.resize(40, 40);
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    view.setFont(font);
    view.setTitle(QStringLiteral("8"));
    image = render(view);
    // The disc's red channel is full too, so green is what tells the label from the disc.
    int white = 0;
    for (int x = 10; x < 30; ++x)
        for (int y = 4; y < 36; ++y)
            white += image.pixelColor(x, y).red() > 240 && image.pixelColor(x, y).green() > 240;
    EXPECT_GT(white, 10);
}

TEST(KMCalendarCircleView, SwatchColourAndBorder)
{
    KMCalendarCircleView swatch;
    swatch.resize(20, 20);
    EXPECT_EQ(swatch.cornerRadius(), 10);
    QImage image = render(swatch);
    EXPECT_NEAR(image.pixelColor(10, 10).alphaF(), 0.9, 0.01) << "white at 90 % without a colour";
    EXPECT_EQ(image.pixelColor(10, 10).red(), 255);

    swatch.setCalendarColor(QColor(0, 128, 255));
    image = render(swatch);
    const QColor centre = image.pixelColor(10, 10);
    // The tolerances allow for rounding, as the image stores colours as 8-bit values multiplied by
    // alpha.
    EXPECT_NEAR(centre.alphaF(), 0.9, 0.01);
    EXPECT_NEAR(centre.blue(), 255, 2);
    EXPECT_NEAR(centre.green(), 128, 2);
    EXPECT_LT(centre.red(), 5);
    // The border is lighter than the swatch beside it.
    EXPECT_GT(image.pixelColor(10, 0).red(), 5);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "round";
    swatch.resize(0, 0);
    // Half the side would be 0 here; an empty view answers 4 instead.
    EXPECT_EQ(swatch.cornerRadius(), 4);
}

} // namespace
