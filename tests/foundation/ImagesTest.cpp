// The image helpers (fitting to a height, black tint, coloured dot) and the read-only text view's
// keys.
#include "foundation/ImageHelpers.h"
#include "foundation/NoQuickLookTextView.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(ImageHelpers, SizeToFitHeight)
{
    // The width follows the height by one factor: 64x128 at height 32 is scaled by 32/128, so 64
    // becomes 16. A height of 17.4 comes out as 17 for both sides of the square.
    const struct {
        QSize size;
        qreal height;
        QSize expected;
    } cases[] = {{{64, 128}, 32, {16, 32}},  {{30, 20}, 10, {15, 10}}, {{5, 2}, 1, {3, 1}} /* 2.5 rounds up */,
                 {{16, 16}, 17.4, {17, 17}}, {{40, 10}, 5, {20, 5}}};
    for (const auto &c : cases) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_EQ(sizeToFitHeight(image, c.height).size(), c.expected) << c.size.width() << "x" << c.size.height();
    }
    // A null image gives a null image back, although it has no height to scale from.
    EXPECT_TRUE(sizeToFitHeight(QImage(), 10).isNull());
}

TEST(ImageHelpers, TintKeepsTransparencyAndColoursTheRest)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(0, 255, 0, 255));
    image.setPixel(3, 0, qRgba(0, 0, 255, 255));
    // ARGB32 is not premultiplied, so the pixels compare exactly whatever format the helper
    // returns.
    const QImage tinted = imageTintedWithColor(image, Qt::black).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tinted.pixel(0, 0), qRgba(0, 0, 0, 255));
    // A fully transparent pixel shows no colour, so its alpha alone is compared.
    EXPECT_EQ(qAlpha(tinted.pixel(1, 0)), 0);
    EXPECT_EQ(tinted.pixel(2, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(tinted.pixel(3, 0), qRgba(0, 0, 0, 255));
}

TEST(ImageHelpers, CircleIsFilledInsideAndClearAtTheCorners)
{
    // An odd size has one exact middle pixel: 17 runs from 0 to 16, with 8 at the centre.
    const QImage dot = imageCircleWithColor(QColor(10, 200, 30), 17).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(dot.size(), QSize(17, 17));
    EXPECT_EQ(dot.pixel(8, 8), qRgba(10, 200, 30, 255));
    for (const QPoint corner : {QPoint(0, 0), QPoint(16, 0), QPoint(0, 16), QPoint(16, 16)})
        EXPECT_EQ(qAlpha(dot.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

TEST(NoQuickLookTextView, LettersChangeNothingSpaceAndEscapeCloseTheWindow)
{
    const struct {
        Qt::Key key;
        bool closes;
    } cases[] = {{Qt::Key_A, false}, {Qt::Key_Backspace, false}, {Qt::Key_Return, false},
                 {Qt::Key_Space, true}, {Qt::Key_Escape, true}};
    for (const auto &c : cases) {
        // Each key gets its own window, because a closing key hides it for good. The window owns
        // the view and deletes it at the end of the pass.
        QWidget window;
        auto *view = new NoQuickLookTextView(&window);
        view->setPlainText(QStringLiteral("text"));
        window.show();
        view->setFocus();
        QTest::keyClick(view, c.key);
        EXPECT_EQ(view->toPlainText(), QStringLiteral("text")) << c.key;
        EXPECT_EQ(!window.isVisible(), c.closes) << c.key;
    }
}

TEST(NoQuickLookTextView, ReportsTheClickedLinkWithoutOpeningIt)
{
    struct Recorder : NoQuickLookTextView::Delegate {
        QVariant link;
        // Starts outside the accepted range of 0 to 1, so a callback that never ran fails the
        // index checks below.
        int index = -2;
        void textViewClickedOnLinkAtIndex(NoQuickLookTextView *, const QVariant &l, int i) override
        {
            link = l;
            index = i;
        }
        QMenu *textViewMenuForEventAtIndex(NoQuickLookTextView *, QMenu *menu, int) override { return menu; }
    } recorder;
    QWidget window;
    window.resize(300, 100);
    auto *view = new NoQuickLookTextView(&window);
    view->resize(300, 100);
    view->setHtml(QStringLiteral("<a href=\"star://\">STAR</a> plain"));
    view->setDelegate(&recorder);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTextCursor cursor(view->document());
    // Position 1 lies between S and T, so the click may count for either letter; hence index 0 or
    // 1.
    cursor.setPosition(1);
    const QPoint point = view->cursorRect(cursor).center();
    // The viewport takes the mouse events, and cursorRect() is given in its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(recorder.link, QVariant(QStringLiteral("star://")));
    EXPECT_GE(recorder.index, 0);
    EXPECT_LE(recorder.index, 1);
    EXPECT_TRUE(view->source().isEmpty()) << "the view does not follow the link";
}
