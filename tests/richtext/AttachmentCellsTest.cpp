// The three attachment cells: sizes, images and what they draw.
#include "richtext/LVAttachmentCells.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVCheckboxAttachmentCell.h"
#include "richtext/LVFrameworkImage.h"
#include "richtext/LVHorizontalRuleAttachmentCell.h"
#include "richtext/LVTextAttachmentCell.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Tests the picture, check box and rule cells from bare geometry up to painted pixels. The early
// tests ask a cell for its frame on a given line; the last one puts attachments into a document as
// formats on placeholder characters and lets the layout size and draw them. The cells have to be
// registered with the document before it draws, and registration is refused off the GUI thread.
// Test pictures are filled with one solid colour, so they can be found on the canvas by colour
// alone.
QImage filled(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

// A picture wider than its line shrinks to 90% of the line with its proportions kept: 1000 x 500
// on a line of 500 gives 450 x 225. One exactly as wide as the line is left alone.
TEST(RichTextCells, PictureSizes)
{
    struct Case {
        const char *what;
        QImage image;
        // Matters for square images: the 512 square with three sizes shrinks to 115.2 despite
        // ample room, while the 300 square with two sizes keeps its size.
        int iconSizes;
        qreal lineWidth;
        QSizeF expected;
    };
    const Case cases[] = {
        {"wider than the line", filled(1000, 500), 1, 500, {450, 225}},
        {"as wide as the line", filled(500, 250), 1, 500, {500, 250}},
        {"square icon of three sizes", filled(512, 512), 3, 2000, {115.2, 115.2}},
        {"small square icon", filled(100, 100), 3, 2000, {100, 100}},
        {"square of two sizes", filled(300, 300), 2, 400, {300, 300}},
        {"no image", QImage(), 1, 500, {0, 0}},
    };
    LVTextAttachmentCell cell;
    for (const Case &c : cases) {
        const QRectF frame = cell.cellFrame(makePicture(c.image, {}, {}, c.iconSizes), QRectF(0, 0, c.lineWidth, 14));
        EXPECT_EQ(frame.topLeft(), QPointF(0, 0)) << c.what;
        // Compared with a tolerance because values such as 115.2 have no exact binary form.
        EXPECT_NEAR(frame.width(), c.expected.width(), 1e-9) << c.what;
        EXPECT_NEAR(frame.height(), c.expected.height(), 1e-9) << c.what;
    }
}

TEST(RichTextCells, ThePictureIsSizedToTheDocumentsLine)
{
    QTextDocument doc;
    // Without a margin the text width of 500 is the whole line, which gives the same 450 x 225 as
    // the first case above.
    doc.setDocumentMargin(0);
    doc.setTextWidth(500);
    LVTextAttachmentCell cell;
    // The format is passed in directly, so the document can stay empty; it supplies the line
    // width.
    EXPECT_EQ(cell.intrinsicSize(&doc, 0, makePicture(filled(1000, 500))), QSizeF(450, 225));
}

TEST(RichTextCells, CheckBoxAndRuleFrames)
{
    LVCheckboxAttachmentCell box;
    const QTextCharFormat checkbox = makeCheckbox(true);
    // The box stands on the bottom of the line: 14 - 20 = -6, so it rises above a low line.
    EXPECT_EQ(box.cellFrame(checkbox, QRectF(0, 0, 300, 14)), QRectF(0, -6, 20, 20));
    // On a taller line the same sum gives 30 - 20 = 10.
    EXPECT_EQ(box.cellFrame(checkbox, QRectF(0, 0, 300, 30)), QRectF(0, 10, 20, 20));
    // The box keeps its 20 x 20 even when the maximum width is just 5.
    EXPECT_EQ(box.scaleImageSizeToMaximumWidth(checkbox, 5), QRectF(0, 0, 20, 20));

    LVHorizontalRuleAttachmentCell rule;
    // The rule takes the full line width but a height of 8, not the line's 14.
    EXPECT_EQ(rule.cellFrame(makeRule(), QRectF(0, 0, 300, 14)), QRectF(0, 0, 300, 8));
}

TEST(RichTextCells, KindsAndImages)
{
    const QImage picture = filled(4, 4);
    EXPECT_EQ(attachmentKind(makePicture(picture)), LVAttachmentKind::Picture);
    EXPECT_EQ(attachmentKind(makeCheckbox(false)), LVAttachmentKind::Checkbox);
    EXPECT_EQ(attachmentKind(makeRule()), LVAttachmentKind::Rule);
    EXPECT_EQ(attachmentKind(QTextCharFormat()), LVAttachmentKind::None);
    EXPECT_TRUE(isTextAttachmentCell(makePicture(picture)));
    EXPECT_TRUE(isTextAttachmentCell(makeCheckbox(true)));
    // A rule is an attachment by kind, yet it does not count as a text attachment cell.
    EXPECT_FALSE(isTextAttachmentCell(makeRule()));
    EXPECT_FALSE(isTextAttachmentCell(QTextCharFormat()));

    EXPECT_EQ(cellImage(makePicture(picture)), picture);
    EXPECT_TRUE(cellImage(makeRule()).isNull());

    const QImage checked = frameworkImage(QStringLiteral("completionButton_checked"));
    const QImage unchecked = frameworkImage(QStringLiteral("completionButton_unchecked"));
    // Two null images would make the comparisons below meaningless, so the test stops here if
    // loading failed.
    ASSERT_FALSE(checked.isNull());
    ASSERT_FALSE(unchecked.isNull());
    // Measured in device-independent units, so the check holds for images stored at a higher pixel
    // ratio.
    EXPECT_EQ(checked.deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_NE(checked, unchecked);
    QTextCharFormat box = makeCheckbox(true);
    EXPECT_EQ(cellImage(box), checked);
    // Changes the state inside the format itself; the image is then looked up from that state.
    LVCheckboxAttachmentCell::setChecked(box, false);
    EXPECT_EQ(cellImage(box), unchecked);
    EXPECT_FALSE(LVCheckboxAttachmentCell::checked(box));

    EXPECT_TRUE(frameworkImage(QStringLiteral("nothing")).isNull());
    // The name leads to an existing image by way of a path, but the lookup takes bare names and
    // returns a null image.
    EXPECT_TRUE(frameworkImage(QStringLiteral("../LVRichText/completionButton_checked")).isNull());
}

TEST(RichTextCells, OnlyDocumentsOfTheGuiThreadGetTheCells)
{
    QTextDocument doc;
    EXPECT_TRUE(registerAttachmentCells(&doc));
    EXPECT_NE(doc.documentLayout()->handlerForObject(LVObjectType::Rule), nullptr);
    EXPECT_TRUE(registerAttachmentCells(&doc)); // again: the same cells stay

    // Starts as true so that the final false can come only from the worker's own call.
    bool onWorker = true;
    std::thread worker([&] {
        // Created inside the worker so that the document belongs to that thread.
        QTextDocument workerDoc;
        onWorker = registerAttachmentCells(&workerDoc);
    });
    // Joining first makes the worker's write to onWorker visible here.
    worker.join();
    EXPECT_FALSE(onWorker);
}

// A rule, a check box and a picture, each in a paragraph of its own, painted on white.
TEST(RichTextCells, TheCellsDrawWhereTheDocumentLaysThemOut)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setTextWidth(300);
    ASSERT_TRUE(registerAttachmentCells(&doc));
    QTextCursor cursor(&doc);
    // The placeholder character reserves the spot and its format selects the cell that draws
    // there.
    cursor.insertText(objectReplacementCharacter(), makeRule());
    cursor.insertBlock();
    cursor.insertText(objectReplacementCharacter(), makeCheckbox(true));
    cursor.insertBlock();
    cursor.insertText(objectReplacementCharacter(), makePicture(filled(40, 20)));

    QImage canvas(300, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        doc.drawContents(&painter);
    }
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    const QRectF ruleBlock = layout->blockBoundingRect(doc.findBlockByNumber(0));
    const QRectF boxBlock = layout->blockBoundingRect(doc.findBlockByNumber(1));
    const QRectF pictureBlock = layout->blockBoundingRect(doc.findBlockByNumber(2));
    // Lower bounds, because a block's height may also include the line's own font metrics.
    EXPECT_GE(ruleBlock.height(), 8);
    EXPECT_GE(boxBlock.height(), 20);
    EXPECT_GE(pictureBlock.height(), 20);

    // The rule: one light grey row from x = 2 to 22 before the end.
    const QRgb grey = QColor(Qt::lightGray).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    QList<int> rows;
    // Scans one column through the middle of the rule to find the row it was drawn on.
    for (int y = int(ruleBlock.top()); y < int(ruleBlock.bottom()); ++y) {
        if (canvas.pixel(150, y) == grey)
            rows << y;
    }
    // Has to stop the test on failure, since rows.first() needs a non-empty list.
    ASSERT_EQ(rows.size(), 1);
    const int y = rows.first();
    EXPECT_EQ(canvas.pixel(1, y), white);
    EXPECT_EQ(canvas.pixel(2, y), grey);
    // The width of 300 less 22 makes 278 the first white column, so 277 is the last grey one.
    EXPECT_EQ(canvas.pixel(277, y), grey);
    EXPECT_EQ(canvas.pixel(278, y), white);

    // The box: the ticked image's blue inside the first 20 points, nothing beyond.
    auto isBlue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 120 && qGreen(p) < 170; };
    int blue = 0;
    int blueBeyond = 0;
    for (int py = int(boxBlock.top()); py < int(boxBlock.bottom()); ++py) {
        for (int px = 0; px < 300; ++px) {
            // Splits the blue pixels at the box's right edge, x = 20.
            if (isBlue(canvas.pixel(px, py)))
                ++(px < 20 ? blue : blueBeyond);
        }
    }
    // Asks for a good part of the box's 20 x 20 = 400 points, not an exact count, as the tick and
    // the edges have other colours.
    EXPECT_GT(blue, 150);
    EXPECT_EQ(blueBeyond, 0);

    // The picture: its 40 x 20 red at the start of its line.
    int red = 0;
    // The extra row makes up for int() cutting off a fractional block bottom.
    for (int py = int(pictureBlock.top()); py < int(pictureBlock.bottom()) + 1; ++py) {
        for (int px = 0; px < 300; ++px) {
            if (canvas.pixel(px, py) == QColor(Qt::red).rgb()) {
                ++red;
                EXPECT_LT(px, 40);
            }
        }
    }
    // The picture has 40 x 20 = 800 red pixels; one row of 40 may be lost when it lands on a
    // fractional position.
    EXPECT_GE(red, 40 * 19);
}
