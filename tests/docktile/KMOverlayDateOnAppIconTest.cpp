/*
 * Checks the view that writes the current month and day over an app icon, both through its text
 * fields and through the pixels it paints. The tests set a date with an explicit locale, render
 * the view to an image and count near-white pixels inside each field's rotated frame. The refit
 * tests swap the text measurer for a scripted one, so the choice of day size can be followed
 * without real font metrics. The fixture fixes the application font first, because a view is built
 * with measurements of that font.
 */
#include "docktile/KMOverlayDateOnAppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QTimeZone>
#include <QTransform>

#include <gtest/gtest.h>

using km::docktile::KMOverlayDateOnAppIcon;
using km::docktile::OverlayTextField;

namespace km_overlay_date_on_app_icon_test {

// The application font is global state, so it is saved and put back around each test. A view must
// be created after SetUp to get the chosen font.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = QGuiApplication::font();
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    }
    void TearDown() override { QGuiApplication::setFont(saved); }
    QFont saved;
};

// Noon exists on every local day, whereas midnight can be skipped by a clock change in some zones.
QDateTime localNoon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// The text is slightly transparent, so it never reaches full white everywhere. At 0.9 opacity over
// a channel of 100 it gives 0.9 * 255 + 0.1 * 100 = 239.5, which passes, while most blended glyph
// edges fall below 235 and are not counted.
bool isTextWhite(QRgb p) { return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235 && qAlpha(p) > 235; }

// White pixels inside a field's rotated frame, at 128 px (the view's own size).
int whitePixelsIn(const QImage &image, const OverlayTextField &field)
{
    QTransform t;
    // The translation comes first, so the rotation turns the frame around its own top-left corner.
    // In the other order the offset itself would be rotated and the area would land elsewhere.
    t.translate(field.frame.left(), field.frame.top());
    t.rotate(field.rotationDegrees);
    const QPolygonF area = t.map(QPolygonF(QRectF(QPointF(0, 0), field.frame.size())));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (area.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill) && isTextWhite(image.pixel(x, y)))
                ++n;
    return n;
}

TEST_F(OverlayTest, FieldsAtCreationKeepTheirFramesAndLooks)
{
    KMOverlayDateOnAppIcon view(QRect(0, 0, 15, 15));
    EXPECT_TRUE(view.hasAppIcon());
    const auto &month = view.monthField();
    const auto &day = view.dateField();
    EXPECT_EQ(month.text, QStringLiteral("MAR"));
    EXPECT_EQ(day.text, QStringLiteral("20"));
    EXPECT_EQ(month.frame.topLeft(), QPointF(29, 40));
    EXPECT_EQ(day.frame.topLeft(), QPointF(26, 56));
    EXPECT_EQ(month.font.pixelSize(), 24);
    EXPECT_EQ(day.font.pixelSize(), 54);
    EXPECT_TRUE(month.font.bold());
    EXPECT_TRUE(day.font.bold());
    // The frame is exactly as large as the initial text measured in the initial font.
    EXPECT_EQ(month.frame.size(), KMOverlayDateOnAppIcon::measureText(QStringLiteral("MAR"), month.font));
    // The alpha is stored as a rounded integer, so it is compared within a tolerance.
    EXPECT_NEAR(month.textColor.alphaF(), 0.95, 0.005);
    EXPECT_NEAR(day.textColor.alphaF(), 0.9, 0.005);
    EXPECT_EQ(month.textColor.red(), 255);
    EXPECT_EQ(month.rotationDegrees, -9);
    EXPECT_EQ(day.rotationDegrees, -9);

    // Frames never follow the text.
    const QRectF monthFrame = month.frame, dayFrame = day.frame;
    // Both texts change their length here, MAR to DEZ. and 20 to 1, so a frame that was measured
    // again would show a difference.
    view.updateDate(localNoon(2026, 12, 1), QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(view.monthField().frame, monthFrame);
    EXPECT_EQ(view.dateField().frame, dayFrame);
}

// The locale name is plain Latin-1, while the expected texts are read as UTF-8 because of the
// umlaut in MÄRZ.
struct DateCase {
    const char *locale;
    int month, day;
    const char *monthText, *dayText;
};

class OverlayDateTest : public OverlayTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(OverlayDateTest, WritesTheLocaleMonthInCapitalsAndTheDayAndDrawsBoth)
{
    const DateCase c = GetParam();
    KMOverlayDateOnAppIcon view(QRect(0, 0, 128, 128));
    view.updateDate(localNoon(2026, c.month, c.day), QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(view.monthField().text, QString::fromUtf8(c.monthText));
    EXPECT_EQ(view.dateField().text, QString::fromUtf8(c.dayText));
    const int daySize = view.dateField().font.pixelSize();
    // The refit tries sizes from 42 up to 53 and settles one below the first that fails, so 41 is
    // the least it can give and 53 the most. The 54 set at creation is not kept after a date
    // update.
    EXPECT_GE(daySize, 41);
    EXPECT_LE(daySize, 53);

    // At 128 pixels the image and the field frames share one scale, so the frames can be used on
    // it unchanged.
    const QImage image = view.renderImage(128);
    EXPECT_GT(whitePixelsIn(image, view.monthField()), 40);
    EXPECT_GT(whitePixelsIn(image, view.dateField()), 80);
    // Outside the artwork nothing is painted; below the fields no text falls.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    int whiteBelow = 0;
    for (int y = 118; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            whiteBelow += isTextWhite(image.pixel(x, y));
    EXPECT_EQ(whiteBelow, 0);
}

// The cases cover one and two digits, a month with a letter outside ASCII, and an abbreviation
// whose full stop must survive the capitals.
INSTANTIATE_TEST_SUITE_P(Days, OverlayDateTest,
                         ::testing::Values(DateCase{"en_US", 3, 20, "MAR", "20"},
                                           DateCase{"en_US", 12, 1, "DEC", "1"},
                                           DateCase{"de_DE", 3, 20, "MÄRZ", "20"},
                                           DateCase{"de_DE", 12, 1, "DEZ.", "1"}));

TEST_F(OverlayTest, TheDayDiffersBetweenTwoDates)
{
    KMOverlayDateOnAppIcon view(QRect(0, 0, 128, 128));
    view.updateDate(localNoon(2026, 3, 20), QLocale(QStringLiteral("en_US")));
    const QImage march = view.renderImage(128);
    view.updateDate(localNoon(2026, 12, 1), QLocale(QStringLiteral("en_US")));
    const QImage december = view.renderImage(128);
    // Both images come from the same view, so the difference can only come from the date update.
    EXPECT_NE(march, december);
    // A single digit leaves more of the day frame free.
    view.updateDate(localNoon(2026, 3, 20), QLocale(QStringLiteral("en_US")));
    const int twenty = whitePixelsIn(view.renderImage(128), view.dateField());
    view.updateDate(localNoon(2026, 12, 1), QLocale(QStringLiteral("en_US")));
    const int one = whitePixelsIn(view.renderImage(128), view.dateField());
    EXPECT_GT(twenty, one);
}

TEST_F(OverlayTest, RendersAtEveryTileSize)
{
    KMOverlayDateOnAppIcon view(QRect(0, 0, 128, 128));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage image = view.renderImage(size);
        EXPECT_EQ(image.size(), QSize(size, size));
        // The centre must be nearly opaque at each size, which catches an icon that fails to load
        // or scale and leaves the image empty.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200) << size;
    }
}

// Scripts at which pixel size the measured text stops fitting in either direction. With {48, 0,
// 47} the sizes 42 to 47 fit, 48 is too wide, and 47 is chosen.
struct RefitCase {
    int firstTooWide;  // measured wider than the frame from this size on (0: never)
    int firstTooTall;  // measured taller than the frame from this size on (0: never)
    int expected;
};

class RefitTest : public OverlayTest, public ::testing::WithParamInterface<RefitCase> {};

TEST_P(RefitTest, PicksOnePointBelowTheFirstSizeThatDoesNotFit)
{
    const RefitCase c = GetParam();
    KMOverlayDateOnAppIcon view(QRect(0, 0, 128, 128));
    const QSizeF frame = view.dateField().frame.size();
    QList<qreal> asked;
    // Replaces the real measurement and records each size asked for. The lambda refers to locals
    // of this test, so it serves only calls made within it.
    view.setTextMeasurer([&](const QString &text, const QFont &font) {
        EXPECT_EQ(text, view.dateField().text);
        EXPECT_TRUE(font.bold());
        const int size = font.pixelSize();
        asked << size;
        const bool wide = c.firstTooWide && size >= c.firstTooWide;
        const bool tall = c.firstTooTall && size >= c.firstTooTall;
        // Exactly the frame still fits.
        return QSizeF(wide ? frame.width() + 0.5 : frame.width(), tall ? frame.height() + 0.5 : frame.height());
    });
    view.calcDateFontSizeToFit();
    // When both limits apply the smaller one decides: {50, 45, 44} stops at 45 for its height. A
    // failure at the very first size, 42, still steps down to 41, and with no failure the search
    // ends at 53.
    EXPECT_EQ(view.dateField().font.pixelSize(), c.expected);
    EXPECT_TRUE(view.dateField().font.bold());
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first(), 42);
    EXPECT_LE(asked.last(), 53);
}

INSTANTIATE_TEST_SUITE_P(Table, RefitTest,
                         ::testing::Values(RefitCase{0, 0, 53}, RefitCase{42, 0, 41}, RefitCase{0, 42, 41},
                                           RefitCase{48, 0, 47}, RefitCase{0, 53, 52}, RefitCase{50, 45, 44}));

} // namespace km_overlay_date_on_app_icon_test
