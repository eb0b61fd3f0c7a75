// The zone indicator: its size and text follow the abbreviation in force on the test clock; its
// border and text take dark grey, or white on an emphasized background.
#include "editors/TimeZoneIndicator.h"

#include "platform/base/Date.h"
#include "support/TestClock.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Checks the time zone indicator at three levels: its reported size and text, the pixels it draws,
// and what it paints as a widget. A fixed test clock decides which abbreviation is in force, so
// summer and winter give different texts for the same zone. Drawing goes into transparent images,
// where a pixel with any alpha must have come from the indicator.
double utc(int y, int mo, int d) { return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(12, 0), Qt::UTC)).seconds(); }

// The image is at least 30 by 20 pixels because an indicator without a zone reports a size of 0 by
// 0, which would leave nothing to draw into or to sample.
QImage drawn(const TimeZoneIndicator &indicator)
{
    QImage image(indicator.intrinsicContentSize().expandedTo(QSize(30, 20)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    indicator.drawInRect(&painter, QRectF(QPointF(), QSizeF(image.size())));
    return image;
}

TEST(TimeZoneIndicatorTest, SizeAndTextFollowTheAbbreviationNow)
{
    struct Row {
        const char *zone; // none: no zone
        double now;
        QString text;
    };
    for (const Row &row : {Row{nullptr, utc(2024, 1, 15), QString()}, Row{"Europe/Paris", utc(2024, 1, 15), "CET"},
                           Row{"Europe/Paris", utc(2024, 7, 15), "CEST"}, Row{"America/New_York", utc(2024, 7, 15), "EDT"}}) {
        SCOPED_TRACE(row.text.toStdString());
        km::test::TestClock clock(row.now);
        TimeZoneIndicator indicator;
        indicator.setTimeZoneToDisplay(row.zone ? km::TimeZone::named(QString::fromLatin1(row.zone)) : std::nullopt);
        EXPECT_EQ(indicator.displayedText(), row.text);
        // Without a zone the size is zero in both directions, padding included, so the font-based
        // formula below does not apply.
        if (row.text.isEmpty()) {
            EXPECT_EQ(indicator.intrinsicContentSize(), QSize(0, 0));
            EXPECT_EQ(indicator.sizeHint(), QSize(0, 0));
            continue;
        }
        const QSizeF text = QFontMetricsF(indicator.textFont()).size(Qt::TextSingleLine, row.text);
        // The 11 points of width are the 5.5-point inset on both sides, and the height gets 4
        // more. The sums are rounded up, so a text 20.3 wide gives 31.3 and then 32.
        EXPECT_EQ(indicator.intrinsicContentSize(), QSize(int(std::ceil(text.width() + 11)), int(std::ceil(text.height() + 4))));
        EXPECT_EQ(indicator.textFont().pointSizeF(), 11);
        EXPECT_EQ(indicator.textFont().weight(), QFont::Thin);
    }
}

TEST(TimeZoneIndicatorTest, BorderAndTextAreDarkGreyOrWhiteOnAnEmphasizedBackground)
{
    km::test::TestClock clock(utc(2024, 1, 15));
    for (const auto style : {TimeZoneIndicator::BackgroundStyle::Normal, TimeZoneIndicator::BackgroundStyle::Emphasized}) {
        const bool emphasized = style == TimeZoneIndicator::BackgroundStyle::Emphasized;
        SCOPED_TRACE(emphasized);
        // One third per channel is 85 of 255. The pixel checks below compare rgb(), which leaves
        // alpha out.
        const QColor expected = emphasized ? QColor(Qt::white) : QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
        for (const bool withZone : {true, false}) {
            TimeZoneIndicator indicator;
            indicator.setBackgroundStyle(style);
            if (withZone)
                indicator.setTimeZoneToDisplay(km::TimeZone::named(QStringLiteral("Europe/Paris")));
            EXPECT_EQ(indicator.styleColor(), expected);
            EXPECT_EQ(indicator.borderColor(), expected);
            EXPECT_EQ(indicator.borderWidth(), 1);
            EXPECT_EQ(indicator.cornerRadius(), 4);
            EXPECT_EQ(indicator.backgroundColor().alpha(), 0);
            const QImage image = drawn(indicator);
            // The border's straight edges; the clear inside.
            EXPECT_EQ(image.pixelColor(image.width() / 2, 0).rgb(), expected.rgb());
            EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(), expected.rgb());
            EXPECT_EQ(image.pixelColor(image.width() - 1, 0).alpha(), 0) << "corner outside the rounding";
            // Text in the style colour only with a zone, and only right of the 5.5-point inset.
            int textPixels = 0, leftOfInset = 0;
            // Rows 0 to 3 and the last four are skipped, as are the outer columns that hold the
            // border. Whatever has alpha in the remaining area is text.
            for (int y = 4; y < image.height() - 4; ++y) // clear of the rounded corners
                for (int x = 1; x < image.width() - 1; ++x)
                    if (image.pixelColor(x, y).alpha() > 0) {
                        ++textPixels;
                        // The comparison adds 1 for columns 0 to 4, which lie wholly left of the
                        // inset. Column 5 is let through because the inset ends in its middle.
                        leftOfInset += x < 5;
                    }
            // Without a zone the count must be zero, which also shows that the background is left
            // unpainted.
            EXPECT_EQ(textPixels > 0, withZone);
            EXPECT_EQ(leftOfInset, 0);
        }
    }
}

TEST(TimeZoneIndicatorTest, TheWidgetPaintsWhatItDraws)
{
    km::test::TestClock clock(utc(2024, 7, 15));
    TimeZoneIndicator indicator;
    indicator.setTimeZoneToDisplay(km::TimeZone::named(QStringLiteral("Europe/Paris")));
    indicator.resize(indicator.sizeHint());
    QImage painted(indicator.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    // Empty render flags leave out the window background that render() draws by default; with it
    // the two images would differ behind the text.
    indicator.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage direct(indicator.size(), QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&direct);
        indicator.drawInRect(&painter, QRectF(indicator.rect()));
    }
    EXPECT_EQ(painted, direct);
}

} // namespace
