// The emoji page: cells, retitling or rebuilding, back-space in the last cell, even gaps.
#include "foundation/KMEmojiPageView.h"

#include <gtest/gtest.h>

namespace {

// Writes both kinds of callback into one list, so a test can check their order as well as their
// content.
struct Recorder : KMEmojiPageViewDelegate {
    QStringList events;
    void emojiPageViewDidUseEmoji(KMEmojiPageView *, const QString &emoji) override { events << emoji; }
    void emojiPageViewDidPressBackSpace(KMEmojiPageView *) override { events << QStringLiteral("<bs>"); }
};

// Returns n titles starting at offset in a fixed list of 22. The second half, emojis(11, 11),
// shares no title with the first, and entries 15 to 17 are made of several code points.
QStringList emojis(int n, int offset = 0)
{
    static const QStringList all = {
        QStringLiteral("😀"), QStringLiteral("😁"), QStringLiteral("😂"), QStringLiteral("🤣"), QStringLiteral("😃"),
        QStringLiteral("😄"), QStringLiteral("😅"), QStringLiteral("😆"), QStringLiteral("😉"), QStringLiteral("😊"),
        QStringLiteral("😋"), QStringLiteral("😎"), QStringLiteral("😍"), QStringLiteral("😘"), QStringLiteral("🥰"),
        QStringLiteral("👍🏽"), QStringLiteral("👨‍👩‍👧"), QStringLiteral("🇫🇷"), QStringLiteral("❤️"), QStringLiteral("⭐"),
        QStringLiteral("🎉"), QStringLiteral("🍕"),
    };
    return all.mid(offset, n);
}

class EmojiPageViewTest : public ::testing::Test {
protected:
    // 3 rows of 4 on a 200 x 150 page.
    KMEmojiPageView page{QRect(0, 0, 200, 150), QSize(45, 45), 3, 4};
    Recorder recorder;
    void SetUp() override { page.setDelegate(&recorder); }
    // The cell a button stands in, from its frame.
    int cellOf(const QPushButton *b) const
    {
        // Goes through the cells row by row, so i % 4 is the column and i / 4 the row: cell 11 is
        // column 3 in row 2. Origins are rounded as the page rounds its frames before comparing,
        // and a button in no cell gives -1.
        for (unsigned i = 0; i < page.rows() * page.columns(); ++i)
            if (b->geometry().topLeft() ==
                QRectF(page.XMarginForButtonInColumn(i % 4), page.YMarginForButtonInRow(i / 4), 45, 45).toAlignedRect().topLeft())
                return int(i);
        return -1;
    }
};

TEST_F(EmojiPageViewTest, ElevenEmojisFillCellsZeroToTenAndBackSpaceTakesEleven)
{
    EXPECT_TRUE(page.buttons().isEmpty());
    page.setButtonTexts(emojis(11));
    // Eleven titles make twelve buttons, as back-space is added behind them.
    ASSERT_EQ(page.buttons().size(), 12);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(cellOf(page.buttons()[i]), i);
        EXPECT_EQ(page.buttons()[i]->text(), emojis(11)[i]);
        EXPECT_EQ(KMEmojiPageView::tagOfButton(page.buttons()[i]), 0);
    }
    EXPECT_EQ(cellOf(page.buttons()[11]), 11);
    EXPECT_EQ(KMEmojiPageView::tagOfButton(page.buttons()[11]), KMEmojiPageView::kBackSpaceTag);
    EXPECT_EQ(page.buttons()[0]->font().family(), KMEmojiPageView::kEmojiFontFamily);
    EXPECT_EQ(page.buttons()[0]->font().pointSize(), 24);

    page.buttons()[4]->click();
    page.buttons()[11]->click();
    // An emoji reports its title and back-space reports only its press, in the order of the
    // clicks.
    EXPECT_EQ(recorder.events, (QStringList{emojis(11)[4], QStringLiteral("<bs>")}));
}

TEST_F(EmojiPageViewTest, SameCountRetitlesOtherCountRebuilds)
{
    page.setButtonTexts(emojis(11));
    // Keeps the pointers, so that reuse can be told from new buttons that merely look alike.
    const QList<QPushButton *> first = page.buttons();
    const QRect backSpaceFrame = first.last()->geometry();

    page.setButtonTexts(emojis(11, 11));
    EXPECT_EQ(page.buttons(), first); // the same buttons, new titles
    EXPECT_EQ(page.buttons()[0]->text(), emojis(1, 11)[0]);
    EXPECT_EQ(page.buttons().last()->geometry(), backSpaceFrame);

    page.setButtonTexts(emojis(10));
    ASSERT_EQ(page.buttons().size(), 11);
    // Counts the widget's real children, which shows that the old buttons are gone by the time the
    // call returns, not merely dropped from the list.
    EXPECT_EQ(page.findChildren<QPushButton *>(Qt::FindDirectChildrenOnly).size(), 11); // old ones gone
    EXPECT_EQ(cellOf(page.buttons()[9]), 9);
    // Ten titles fill cells 0 to 9 and cell 10 stays empty, because back-space keeps to the last
    // cell however few titles there are.
    EXPECT_EQ(cellOf(page.buttons().last()), 11);
    EXPECT_EQ(KMEmojiPageView::tagOfButton(page.buttons().last()), KMEmojiPageView::kBackSpaceTag);
}

TEST_F(EmojiPageViewTest, EmptyListMakesOnlyBackSpaceThenChangesNothing)
{
    page.setButtonTexts({});
    ASSERT_EQ(page.buttons().size(), 1);
    QPushButton *backSpace = page.buttons()[0];
    EXPECT_EQ(cellOf(backSpace), 11);
    // The title count is again 0, so the second call takes the path that keeps the buttons, and
    // back-space remains the same object.
    page.setButtonTexts({});
    ASSERT_EQ(page.buttons().size(), 1);
    EXPECT_EQ(page.buttons()[0], backSpace);
}

TEST_F(EmojiPageViewTest, GapsAreEvenWithHalfAGapAtTheEdges)
{
    // W = 200, bw = 45, C = 4: gap 5; H = 150, bh = 45, R = 3: gap 5.
    const double xs[] = {2.5, 52.5, 102.5, 152.5};
    // The free width is 200 - 4 * 45 = 20, or 5 per column. Half a gap stands at the left edge and
    // a column starts every 45 + 5 = 50, so column 1 is at 2.5 + 50 = 52.5.
    for (unsigned c = 0; c < 4; ++c)
        EXPECT_DOUBLE_EQ(page.XMarginForButtonInColumn(c), xs[c]);
    EXPECT_DOUBLE_EQ(page.YMarginForButtonInRow(2), 102.5);
    page.setButtonTexts(emojis(3));
    // Integral frames: the origin rounded down, the far edge up.
    EXPECT_EQ(page.buttons()[1]->geometry(), QRect(52, 2, 46, 46));
}

TEST_F(EmojiPageViewTest, ReportsTheExactTitleOfSequences)
{
    const QStringList sequences = emojis(3, 15); // a skin tone, a family joined by ZWJ, a flag
    page.setButtonTexts(sequences);
    for (int i = 0; i < 3; ++i)
        page.buttons()[i]->click();
    // Titles of several code points have to come back whole, without losing a modifier or joiner.
    EXPECT_EQ(recorder.events, sequences);
}

TEST_F(EmojiPageViewTest, FullPageSharesTheLastCellWithBackSpace)
{
    page.setButtonTexts(emojis(12));
    ASSERT_EQ(page.buttons().size(), 13);
    // With 12 titles for 12 cells, the last emoji and back-space get the same frame, and both
    // buttons exist.
    EXPECT_EQ(page.buttons()[11]->geometry(), page.buttons()[12]->geometry());
}

} // namespace
