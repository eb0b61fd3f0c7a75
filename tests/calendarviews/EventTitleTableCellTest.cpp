// The event cell: colours, italics and image alphas by colour style x past style x selection,
// font sizes by "KMFontSize", and the height rule with a fake measurer (one real-font case).
#include "calendarviews/EventTitleTableCell.h"

#include "platform/base/Date.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Titles are 15 high, the location 12, anything else (the time block) 30; it records the widths asked for.
class FakeMeasurer : public ICellTextMeasurer {
public:
    // Fields are told apart by their text alone and the font is ignored. A test must therefore use
    // "Review" or "word" titles and the location "Room 4", or the text gets the time block's
    // height.
    double fittingHeight(const QString &text, const QFont &, double width) override
    {
        widths.append(width);
        if (text == QStringLiteral("Room 4"))
            return 12;
        if (text.startsWith(QStringLiteral("Review")) || text.startsWith(QStringLiteral("word")))
            return titleHeight;
        return timeHeight;
    }
    // Tests change these two between calls to decide which part sets the row's height.
    double titleHeight = 15, timeHeight = 30;
    QList<double> widths;
};

// These rows depend on the real clock. Three days ahead leaves room for a run that crosses
// midnight, where a reference of one day might become today.
EventRow row(bool past, qint64 pastStyle)
{
    EventRow r;
    r.title = QStringLiteral("Review");
    r.eventColor = km::Color::calibratedRGB(0, 0, 1);
    r.pastAppointmentStyle = pastStyle;
    // A row for another day than today is never past; the default end (2001) is.
    if (!past)
        r.referenceTime = km::Date::now().seconds() + 3 * 86400;
    return r;
}

// Runs 2 x 3 x 3 x 2 = 36 combinations, with the expected values built from the rules below rather
// than listed.
TEST(EventTitleTableCellTest, PresentationByColourStylePastStyleAndSelection)
{
    const QColor blue(0, 0, 255), fadedBlue = QColor::fromRgbF(0, 0, 1, 0.35f);
    for (const bool past : {false, true}) {
        for (const qint64 pastStyle : {0, 1, 3}) {
            for (const qint64 colorStyle : {0, 1, 2}) {
                for (const bool selected : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "past " << past << " pastStyle " << pastStyle << " colorStyle "
                                                    << colorStyle << " selected " << selected);
                    const EventRow r = row(past, pastStyle);
                    EventCellStyle style;
                    style.colorStyle = colorStyle;
                    style.pastApppointmentStyle = pastStyle;
                    style.emphasized = selected;
                    const EventCellPresentation p = EventTitleTableCell::eventCellPresentation(r, style);
                    // Only style 3 fades. A faded title takes the calendar's colour even on a
                    // coloured background: past, past style 3 and colour style 2 give blue at
                    // 0.35, not white. Colour style 0 stays black, and selection overrides
                    // everything with white.
                    const bool faded = past && pastStyle == 3;
                    QColor title = colorStyle == 0 ? QColor(Qt::black)
                                 : colorStyle == 1 ? (faded ? fadedBlue : blue)
                                                   : (faded ? fadedBlue : QColor(Qt::white));
                    if (selected)
                        title = Qt::white;
                    // Compared as 8-bit channels, so small float differences in the 0.35 alpha do
                    // not matter.
                    EXPECT_EQ(p.titleColor.rgba(), title.rgba());
                    EXPECT_EQ(p.isTitleItalics, past && pastStyle == 1);
                    // Selection also cancels the fading of the images.
                    EXPECT_DOUBLE_EQ(p.alphaForImageViews, faded && !selected ? 0.35 : 1.0);
                    EXPECT_EQ(p.hasColoredBackground, colorStyle == 2 || selected);
                    EXPECT_EQ(p.useColorForTimeZone, colorStyle == 2 || selected);
                    EXPECT_DOUBLE_EQ(p.strip.iconAlpha(), selected ? 0.8 : 0.45);
                }
            }
        }
    }
}

// In each case the other labels are two points smaller than the title.
TEST(EventTitleTableCellTest, FontSizesBySetting)
{
    struct Case { qint64 setting; double title, other; } cases[] = {
        {0, 10, 8}, {1, 11, 9}, {5, 13, 11}, {10, 15, 13}, {15, 17, 15},
    };
    for (const Case &c : cases) {
        EventCellStyle style;
        style.fontSizeSetting = c.setting;
        EXPECT_DOUBLE_EQ(EventTitleTableCell::titleFontSize(style), c.title) << c.setting;
        EXPECT_DOUBLE_EQ(EventTitleTableCell::otherLabelFontSize(style), c.other) << c.setting;
    }
}

TEST(EventTitleTableCellTest, HeightRule)
{
    FakeMeasurer measurer;
    EventRow r = row(false, 0);
    r.isAllDay = true;
    // A title of 15 plus 10 of padding makes 25, so the minimum of 40 applies.
    EXPECT_DOUBLE_EQ(EventTitleTableCell::heightForEvent(r, 300, {}, measurer), 40); // minimal
    // The text loses 59 on the left and 5 on the right, which leaves 236 of 300.
    EXPECT_DOUBLE_EQ(measurer.widths.first(), 300 - 59 - 5);
    r.location = QStringLiteral("Room 4");
    measurer.titleHeight = 23;
    // Title 23, location 12, a gap of 5 and padding of 10 make 50, which is above the minimum, so
    // the sum itself is tested.
    EXPECT_DOUBLE_EQ(EventTitleTableCell::heightForEvent(r, 300, {}, measurer), 23 + 12 + 5 + 10);
    // A timed row is at least as high as its time block.
    r.isAllDay = false;
    r.location.clear();
    measurer.titleHeight = 15;
    measurer.timeHeight = 44;
    // The time block's 44 plus 10 beats the title's 15 plus 10.
    EXPECT_DOUBLE_EQ(EventTitleTableCell::heightForEvent(r, 300, {}, measurer), 54);
    // Icons take width from the text.
    r.hasAlarm = r.hasNote = true;
    // Cleared so that first() is the title width of the next call. The two icons take 38, leaving
    // 198.
    measurer.widths.clear();
    EventTitleTableCell::heightForEvent(r, 300, {}, measurer);
    EXPECT_DOUBLE_EQ(measurer.widths.first(), 300 - 59 - 5 - 38);

    // Real fonts: a long title wraps and makes the row taller.
    FontCellTextMeasurer real;
    EventRow longRow = row(false, 0);
    longRow.isAllDay = true;
    longRow.title = QString(QStringLiteral("word ")).repeated(40);
    // Real font metrics differ between machines, so only a lower bound well above the minimum
    // height is checked.
    EXPECT_GT(EventTitleTableCell::heightForEvent(longRow, 200, {}, real), 60);
}

TEST(EventTitleTableCellTest, DeclinedEventIsStruckThrough)
{
    EventRow r = row(false, 0);
    r.isDeclinedEvent = true;
    r.isAllDay = true;
    const EventCellPresentation p = EventTitleTableCell::eventCellPresentation(r, {});
    EXPECT_TRUE(p.showStrikethrough);
    // The image has the minimum row height, so y = 20 is the middle of the row, where the line is
    // expected. x = 62 lies just inside the text area that begins at 59.
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    EventTitleTableCell::paint(&painter, image.rect(), r, p);
    painter.end();
    // The image was filled with white, so any other colour at this point was painted.
    EXPECT_NE(image.pixel(62, 20), QColor(Qt::white).rgb());
}

} // namespace
