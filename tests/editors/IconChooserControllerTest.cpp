// The emoji keyboard and the icon pane: the recents (moved to the front, cut to 50, bad stored
// entries dropped), a fresh keyboard on Recent, the page's rows, segment choices, the "EmojisList"
// categories and their font coverage, and the icon pane's popover and colour rules.
#include "editors/IconChooserController.h"

#include "editors/SubEditorFactory.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/SettingsTestSupport.h"
#include "support/TestContainer.h"

#include <QColorDialog>
#include <QFontMetrics>
#include <QRawFont>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace icon_chooser_controller_test {

using namespace Qt::StringLiterals;

namespace {

class EmojiTest : public km::test::ContainerTest {
protected:
    // The first n emojis of one category, in list order. The tests need real list entries, because
    // recentEmojis() drops texts that are not in the list.
    static QStringList some(int n)
    {
        return KMEmojiKeyboardView::emojis().value(u"Nature"_s).toStringList().mid(0, n);
    }
    // Writes the raw value under the recents key, past setRecentEmojis(), so that a test can plant
    // entries of a wrong type or length.
    static void store(const QVariant &value)
    {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(value, KMEmojiKeyboardView::kRecentEmojisKey);
    }
};

// Keeps the calls in one list, so a test can check their order as well as their number.
struct RecordingDelegate : KMEmojiViewDelegate {
    void emojiKeyDidUseEmoji(const QString &emoji) override { calls << u"use "_s + emoji; }
    void emojiKeyBoardViewDidPressBackSpace() override { calls << u"back"_s; }
    void emojiKeyDidClose() override { calls << u"close"_s; }
    QStringList calls;
};

TEST_F(EmojiTest, TheListHoldsSixCategoriesOfEmojisTheFontDraws)
{
    const QVariantMap &list = KMEmojiKeyboardView::emojis();
    const QMap<QString, int> counts = {{u"People"_s, 529}, {u"Nature"_s, 285}, {u"Objects"_s, 346},
                                       {u"Places"_s, 218}, {u"Symbols"_s, 223}, {u"Flags"_s, 269}};
    // Both maps keep their keys sorted, so this compares the category names whatever order they
    // are written in above.
    EXPECT_EQ(list.keys(), counts.keys());
    // Debian 12's unicode-data (15.0); a newer list only grows.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_GE(list.value(it.key()).toList().size(), it.value()) << it.key().toStdString();

    const QRawFont font = QRawFont::fromFont(QFont(KMEmojiPageView::kEmojiFontFamily));
    // Font matching may put another family in place of a missing one, and the coverage check below
    // would then measure the wrong font. Hence the look at the family actually found.
    ASSERT_TRUE(font.isValid());
    ASSERT_TRUE(font.familyName().contains(u"Emoji"_s)) << font.familyName().toStdString();
    const QFontMetrics metrics{QFont(KMEmojiPageView::kEmojiFontFamily)};
    QStringList missing;
    for (const QVariant &category : list)
        for (const QVariant &emoji : category.toList()) {
            const QString text = emoji.toString();
            // size() counts UTF-16 units, not visible characters: an emoji outside the basic plane
            // takes two, and a joined sequence many more.
            EXPECT_LE(text.size(), KMEmojiKeyboardView::kMaximumEmojiLength);
            // Every code point but the joiner and the emoji presentation selector.
            for (const char32_t point : text.toUcs4())
                if (point != 0x200D && point != 0xFE0F && !metrics.inFontUcs4(point)) {
                    missing << text;
                    // One missing code point is enough; the break lists each emoji once at most.
                    break;
                }
        }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

TEST_F(EmojiTest, RecentsMoveToTheFrontAndKeepFifty)
{
    struct Case {
        const char *name;
        QStringList before;
        int used; // index into the 60 emojis
        QStringList after;
    };
    const QStringList e = some(60);
    const QList<Case> cases = {
        {"new to an empty list", {}, 0, {e[0]}},
        {"the third to the front, the length kept", {e[0], e[1], e[2], e[3]}, 2, {e[2], e[0], e[1], e[3]}},
        {"the first stays", {e[0], e[1]}, 0, {e[0], e[1]}},
        {"fifty stored: the oldest goes", e.mid(0, 50), 55, QStringList{e[55]} + e.mid(0, 49)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMEmojiKeyboardView::setRecentEmojis(c.before);
        KMEmojiKeyboardView::setInRecentsEmoji(e[c.used]);
        EXPECT_EQ(KMEmojiKeyboardView::recentEmojis(), c.after);
    }
    // From the shared settings file: only texts of our list, at most 16 UTF-16 units.
    store(QVariantList{e[1], 7, QString(20, u'a'), u"x"_s, e[2]});
    // 7 is not a text, the twenty letters exceed 16 units and "x" is not in the emoji list; the
    // two left keep their stored order.
    EXPECT_EQ(KMEmojiKeyboardView::recentEmojis(), (QStringList{e[1], e[2]}));
}

TEST_F(EmojiTest, AFreshKeyboardShowsRecentAndTheSegmentsSwitchPages)
{
    RecordingDelegate delegate;
    KMEmojiKeyboardView keyboard;
    keyboard.setDelegate(&delegate);
    EXPECT_EQ(keyboard.category(), u"Recent"_s);
    ASSERT_NE(keyboard.page(), nullptr);
    // With no recents stored, the page still has its back-space button, so a page holds one button
    // more than its emojis.
    ASSERT_EQ(keyboard.page()->buttons().size(), 1);
    EXPECT_EQ(KMEmojiPageView::tagOfButton(keyboard.page()->buttons().first()), KMEmojiPageView::kBackSpaceTag);
    // The button ids must equal the segment indexes, since a segment is chosen by number: 0 is
    // Recent and 6 is Flags.
    for (int i = 0; i < KMEmojiKeyboardView::kSegmentCount; ++i)
        EXPECT_EQ(keyboard.segmentsBar()->id(keyboard.segmentsBar()->button(i)), i);
    EXPECT_TRUE(keyboard.segmentsBar()->button(0)->isChecked());

    keyboard.segmentsBar()->button(6)->click();
    EXPECT_EQ(keyboard.category(), u"Flags"_s);
    // The column count comes from the viewport, the width left for the page, so the test does not
    // depend on a fixed keyboard size.
    const unsigned columns = KMEmojiKeyboardView::numberOfColumnsForFrameSize(keyboard.scrollView()->viewport()->size());
    EXPECT_EQ(keyboard.page()->columns(), columns);
    // The added row makes room for back-space even when the emojis fill their rows: with 8
    // columns, 269 flags give 33 + 1 = 34 rows.
    EXPECT_EQ(keyboard.page()->rows(), unsigned(KMEmojiKeyboardView::emojis().value(u"Flags"_s).toList().size()) / columns + 1);

    // A used emoji goes to the recents before the delegate hears it; the page stays.
    KMEmojiPageView *page = keyboard.page();
    page->buttons().at(2)->click();
    const QString flag = page->buttons().at(2)->text();
    EXPECT_EQ(KMEmojiKeyboardView::recentEmojis(), QStringList{flag});
    // The same page object must survive the click, as the test goes on using its buttons.
    EXPECT_EQ(keyboard.page(), page);
    page->buttons().last()->click();
    keyboard.popoverDidClose(nullptr);
    EXPECT_EQ(delegate.calls, (QStringList{u"use "_s + flag, u"back"_s, u"close"_s}));

    // Choosing Recent again builds its page from the stored list: the flag just used and
    // back-space.
    keyboard.categoryChangedViaSegmentsBar(0);
    EXPECT_EQ(keyboard.page()->buttons().size(), 2);
}

// A column takes 45 points: 360 gives 8 columns, 359 only 7, and a width of 10 still gives 1,
// which keeps the row division from dividing by zero. The 15 texts on 8 columns leave the
// sixteenth cell to back-space, so two rows do.
TEST_F(EmojiTest, PageRowsAndColumns)
{
    struct Case {
        int width;
        int texts;
        unsigned columns, rows;
    };
    // 16 texts on 8 columns: two full rows and a third whose last cell is back-space.
    const QList<Case> cases = {{360, 16, 8, 3}, {359, 16, 7, 3}, {360, 15, 8, 2}, {45, 3, 1, 4}, {10, 0, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const unsigned columns = KMEmojiKeyboardView::numberOfColumnsForFrameSize(QSize(c.width, 100));
        EXPECT_EQ(columns, c.columns);
        // The rows are worked out here by the formula that the segments test compares with a real
        // page.
        EXPECT_EQ(unsigned(c.texts) / columns + 1, c.rows);
    }
}

TEST_F(EmojiTest, TheIconPaneOpensOneKeyboardAndKeepsItsColour)
{
    IconChooserController pane;
    QWidget window;
    pane.view()->setParent(&window);
    window.show();
    QSignalSpy icons(&pane, &IconChooserController::iconChanged);
    EXPECT_EQ(pane.iconFontSize(), 12);

    pane.iconButton()->click();
    Popover *popover = pane.emojiPickerPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->behavior(), Popover::Semitransient);
    pane.iconButton()->click();
    EXPECT_EQ(pane.emojiPickerPopover(), popover) << "no second keyboard";

    auto *keyboard = qobject_cast<KMEmojiKeyboardView *>(popover->contentViewController());
    ASSERT_NE(keyboard, nullptr);
    // A fresh keyboard opens on Recent, which holds nothing but back-space here, so the test moves
    // to a page whose first button is an emoji.
    keyboard->categoryChangedViaSegmentsBar(1);
    // Copied before the click, because the click closes the popover and the keyboard in it is not
    // to be used afterwards.
    const QString face = keyboard->page()->buttons().first()->text();
    keyboard->page()->buttons().first()->click();
    EXPECT_EQ(pane.icon(), face);
    // The size follows the icon: 12 while there is none, 16 once an emoji is set.
    EXPECT_EQ(pane.iconFontSize(), 16);
    EXPECT_EQ(pane.emojiPickerPopover(), nullptr) << "an emoji closes the keyboard";

    pane.openIconPicker(pane.iconButton());
    // The keyboard is fetched again, since the first one went with its popover.
    keyboard = qobject_cast<KMEmojiKeyboardView *>(pane.emojiPickerPopover()->contentViewController());
    keyboard->page()->buttons().last()->click();
    // Back-space clears the icon to a null string, the state of a pane without one.
    EXPECT_TRUE(pane.icon().isNull());
    EXPECT_NE(pane.emojiPickerPopover(), nullptr) << "back-space keeps it open";
    pane.emojiPickerPopover()->performClose();
    EXPECT_EQ(pane.emojiPickerPopover(), nullptr);
    // One change for the emoji and one for back-space; opening and closing the keyboard add none.
    EXPECT_EQ(icons.count(), 2);

    // Colour: none shows the add button; adding gives an opaque colour and opens the picker on it.
    EXPECT_FALSE(pane.itemColor().isValid());
    // isHidden() reads the widget's own flag, so the result does not depend on whether its parents
    // are shown.
    EXPECT_TRUE(pane.colorWell()->isHidden());
    EXPECT_FALSE(pane.noColorText()->isHidden());
    pane.addColor();
    const QColor added = pane.itemColor();
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(added.alpha(), 255);
    ASSERT_NE(pane.colorPicker(), nullptr);
    EXPECT_EQ(pane.colorPicker()->currentColor().rgb(), added.rgb());
    // A modal picker would block the pane, while this one stays open beside it and passes on each
    // change.
    EXPECT_FALSE(pane.colorPicker()->isModal());
    EXPECT_FALSE(pane.colorWell()->isHidden());
    EXPECT_FALSE(pane.removeColorButton()->isHidden());
    pane.colorPicker()->setCurrentColor(Qt::red);
    EXPECT_EQ(pane.itemColor().rgb(), QColor(Qt::red).rgb()) << "each change is written";
    // A second add must not put the default colour over the red just chosen.
    pane.addColor();
    EXPECT_EQ(pane.itemColor().rgb(), QColor(Qt::red).rgb()) << "a colour already there is kept";
    pane.removeColor();
    EXPECT_FALSE(pane.itemColor().isValid());
    EXPECT_TRUE(pane.colorWell()->isHidden());
    EXPECT_FALSE(pane.noColorText()->isHidden());

    SubEditorFactory factory;
    EXPECT_NE(qobject_cast<IconChooserController *>(factory.iconChooser()), nullptr);
    // Repeated calls hand out the same pane, so a caller gets it with whatever state it was left
    // in.
    EXPECT_EQ(factory.iconChooser(), factory.iconChooser());
}

} // namespace

} // namespace icon_chooser_controller_test
