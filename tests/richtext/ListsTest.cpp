// List styles, their markers and the list commands.
#include "RichTextTestSupport.h"

#include "richtext/LVListStyles.h"
#include "richtext/LVTextList.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace lists_test {

// The block part of a dump line for a list paragraph. A left margin of 36 with a first-line indent
// of -36 puts the first line at 0 and wrapped lines at 36.
QString listBlock(const QString &raw)
{
    return QStringLiteral("[margin=36/-36 tabs=%1 list=%2]").arg(kListTabs, raw);
}

// raw is the text form of the style, which rawValue() returns and dump() prints after list=.
struct StyleCase {
    LVListStyles style;
    const char *raw;
    const char *markers[3]; // of items 1, 2 and 3
};

// The order is part of the test: listMenuStyles() must return the same styles in the same
// sequence. The index also names the generated tests, so inserting a row renames those after it.
// The styles none and octal are not in the menu and are checked apart from this table.
const StyleCase kStyles[] = {
    {LVListStyles::box, "{box}", {"\u25A1", "\u25A1", "\u25A1"}},
    {LVListStyles::check, "{check}", {"\u2713", "\u2713", "\u2713"}},
    {LVListStyles::circle, "{circle}", {"\u25E6", "\u25E6", "\u25E6"}},
    {LVListStyles::diamond, "{diamond}", {"\u25C6", "\u25C6", "\u25C6"}},
    {LVListStyles::disc, "{disc}", {"\u2022", "\u2022", "\u2022"}},
    {LVListStyles::hyphen, "{hyphen}", {"\u2043", "\u2043", "\u2043"}},
    {LVListStyles::square, "{square}", {"\u25AA", "\u25AA", "\u25AA"}},
    {LVListStyles::loweralphaPeriod, "{lower-alpha}.", {"a.", "b.", "c."}},
    {LVListStyles::loweralphaParenthesis, "{lower-alpha})", {"a)", "b)", "c)"}},
    {LVListStyles::upperalphaPeriod, "{upper-alpha}.", {"A.", "B.", "C."}},
    {LVListStyles::decimalPeriod, "{decimal}.", {"1.", "2.", "3."}},
    {LVListStyles::decimalParenthesis, "{decimal})", {"1)", "2)", "3)"}},
};

// Must stay in the namespace of StyleCase for GoogleTest to find it; failures then show the raw
// value of the style.
void PrintTo(const StyleCase &c, std::ostream *os)
{
    *os << c.raw;
}

class ListStyle : public ::testing::TestWithParam<StyleCase> {};

TEST(RichTextLists, RawValuesRoundTripAndOtherTextIsNoStyle)
{
    for (const StyleCase &c : kStyles) {
        EXPECT_EQ(rawValue(c.style), c.raw);
        EXPECT_EQ(listStyleFromRawValue(c.raw), c.style);
    }
    EXPECT_EQ(listStyleFromRawValue("none"), LVListStyles::none);
    EXPECT_EQ(listStyleFromRawValue("{octal}"), LVListStyles::octal);
    // Matching is exact: a missing suffix, other letter case, a trailing space or missing braces
    // all give nullopt. That differs from "none", which is a known value and gives the style none.
    for (const char *other : {"", "{decimal}", "{Decimal}.", "{disc} ", "disc"})
        EXPECT_EQ(listStyleFromRawValue(other), std::nullopt) << other;

    QList<LVListStyles> menu;
    for (const StyleCase &c : kStyles)
        menu << c.style;
    EXPECT_EQ(listMenuStyles(), menu);
}

// Letters count without a zero digit: 26 is z, 27 is aa, 53 = 2 * 26 + 1 is ba, and 703 = 26 * 26
// + 26 + 1 is the first with three letters. Octal writes 9 as 11 (8 + 1) and adds no period.
TEST(RichTextLists, MarkersCountOnPastTheAlphabetAndInOctal)
{
    const LVTextList lower = LVRichTextEditor::textList(LVListStyles::loweralphaPeriod);
    EXPECT_EQ(lower.marker(26), "z.");
    EXPECT_EQ(lower.marker(27), "aa.");
    EXPECT_EQ(lower.marker(28), "ab.");
    EXPECT_EQ(lower.marker(53), "ba.");
    EXPECT_EQ(lower.marker(703), "aaa.");
    EXPECT_EQ(LVRichTextEditor::textList(LVListStyles::upperalphaPeriod).marker(27), "AA.");
    EXPECT_EQ(LVRichTextEditor::textList(LVListStyles::octal).marker(9), "11");
    EXPECT_EQ(LVRichTextEditor::textList(LVListStyles::decimalParenthesis).marker(12), "12)");
}

TEST_P(ListStyle, ThreeParagraphsBecomeAListWithTheCaretAfterTheFirstMarker)
{
    const StyleCase &c = GetParam();
    TestEditor editor;
    editor.append(QStringLiteral("a\nb\nc"));
    editor.doc()->clearUndoRedoStacks();
    editor.select(0, 5);

    editor.applyListStyle(c.style);

    const QString block = listBlock(c.raw);
    EXPECT_EQ(dump(editor.doc()), QStringLiteral("%1 \\t%2\\ta{}\n%1 \\t%3\\tb{}\n%1 \\t%4\\tc{}")
                                      .arg(block, c.markers[0], c.markers[1], c.markers[2]));
    // A marker stands between two tabs, hence the 2: a bullet of one character puts the caret at
    // 3, "a." puts it at 4. The former selection of the whole text collapses to this caret.
    const qint64 firstMarker = QString(c.markers[0]).size() + 2;
    EXPECT_EQ(editor.selectedTextRanges(), (QList<LVTextRange>{{firstMarker, 0}}));
    EXPECT_EQ(editor.currentListStyle(), c.style);
    EXPECT_EQ(editor.undoSteps(), 1);
    editor.doc()->undo();
    EXPECT_EQ(dump(editor.doc()), "[] a{}\n[] b{}\n[] c{}");
}

// The raw values contain braces and periods, which GoogleTest does not accept in test names, so
// the cases are named by index.
INSTANTIATE_TEST_SUITE_P(RichTextLists, ListStyle, ::testing::ValuesIn(kStyles),
                         [](const auto &info) { return "Style" + std::to_string(info.index); });

TEST(RichTextLists, DiscOverADecimalListReplacesTheNumbers)
{
    TestEditor editor;
    editor.append(QStringLiteral("a\nb"));
    editor.select(0, 3);
    editor.applyListStyle(LVListStyles::decimalPeriod);
    // characterCount() includes the final paragraph separator, which cannot be selected, hence the
    // -1. The length is read anew because the markers made the text longer: "\t1.\ta", a break and
    // "\t2.\tb" are 11 characters, not 3.
    editor.select(0, editor.doc()->characterCount() - 1);

    // The old markers must be taken out before the new ones go in, or the bullets would stand
    // beside the numbers.
    editor.applyListStyle(LVListStyles::disc);

    const QString block = listBlock("{disc}");
    EXPECT_EQ(dump(editor.doc()), block + " \\t\u2022\\ta{}\n" + block + " \\t\u2022\\tb{}");
}

TEST(RichTextLists, TheCaretInAnEmptyLastParagraphGetsAMarkerAndStandsAfterIt)
{
    TestEditor editor;
    editor.append(QStringLiteral("a\n"));
    editor.select(2);

    editor.applyListStyle(LVListStyles::hyphen);

    EXPECT_EQ(dump(editor.doc()), "[] a{}\n" + listBlock("{hyphen}") + " \\t\u2043\\t{}");
    // The empty paragraph starts at 2 and its marker is three characters long (tab, hyphen, tab),
    // so the caret ends at 2 + 3 = 5.
    EXPECT_EQ(editor.selectedTextRanges(), (QList<LVTextRange>{{5, 0}}));
}

// The tab inside "b\tx" keeps the marker out, yet the paragraph still gets the list's block
// format. Numbering goes by paragraph, so "c" gets 3 and not 2.
TEST(RichTextLists, AParagraphWithATabGetsNoMarkerButUsesUpItsNumber)
{
    TestEditor editor;
    editor.append(QStringLiteral("a\nb\tx\nc"));
    editor.select(0, 7);

    editor.applyListStyle(LVListStyles::decimalPeriod);

    const QString block = listBlock("{decimal}.");
    EXPECT_EQ(dump(editor.doc()), block + " \\t1.\\ta{}\n" + block + " b\\tx{}\n" + block + " \\t3.\\tc{}");
}

TEST(RichTextLists, RemovalLeavesPlainTextAndItsSelectionAlone)
{
    TestEditor editor;
    // The first paragraph has the shape of a list item, text between two tabs, but no list
    // property. Removal has to go by the property, or it would cut "keep" as if it were a marker.
    editor.append(QStringLiteral("\tkeep\tthis\nb"));
    editor.doc()->clearUndoRedoStacks();
    editor.select(1, 2);
    const QString before = dump(editor.doc());

    editor.removeListFormatting();

    EXPECT_EQ(dump(editor.doc()), before);
    EXPECT_EQ(editor.selectedTextRanges(), (QList<LVTextRange>{{1, 2}}));
    EXPECT_FALSE(editor.dirty());
}

TEST(RichTextLists, RemovalTakesMarkersOnlyFromListParagraphs)
{
    TestEditor editor;
    editor.append(QStringLiteral("a\n\tplain\ttext"));
    editor.select(0, 1);
    editor.applyListStyle(LVListStyles::disc);
    // Selects both paragraphs, although only the first was made a list.
    editor.select(0, editor.doc()->characterCount() - 1);

    editor.removeListFormatting();

    // The list paragraph keeps its tab stops and indents, only the list goes.
    EXPECT_EQ(dump(editor.doc()), QStringLiteral("[margin=36/-36 tabs=%1] a{}\n[] \\tplain\\ttext{}").arg(kListTabs));
    // Removal takes three characters (tab, bullet, tab) out of the 16 selected, and the selection
    // shrinks with them to 13, still the whole text.
    EXPECT_EQ(editor.selectedTextRanges(), (QList<LVTextRange>{{0, 13}}));
}

TEST(RichTextLists, CurrentListStyleReadsTheParagraphAtTheSelection)
{
    TestEditor editor;
    editor.append(QStringLiteral("plain\nlisted"));
    editor.select(0);
    EXPECT_EQ(editor.currentListStyle(), LVListStyles::none);
    // Position 7 lies in the second paragraph, which starts at 6, so "plain" stays without a list
    // and the last query finds none there.
    editor.select(7);
    editor.applyListStyle(LVListStyles::loweralphaParenthesis);
    EXPECT_EQ(editor.currentListStyle(), LVListStyles::loweralphaParenthesis);
    editor.select(2);
    EXPECT_EQ(editor.currentListStyle(), LVListStyles::none);
}

TEST(RichTextLists, ACaretMovedWithinAListStepsOverTheMarkers)
{
    TestEditor editor;
    editor.append(QStringLiteral("one\ntwo\nthree"));
    editor.select(0, 13);
    editor.applyListStyle(LVListStyles::decimalPeriod);
    // "\t1.\tone" 0..6, break 7, "\t2.\ttwo" 8..14
    const qint64 endOfFirst = 7;
    // The second paragraph starts at 8 and its marker "\t2.\t" takes four characters, so its own
    // text begins at 12.
    const qint64 afterSecondMarker = 12;
    struct Case {
        const char *what;
        LVTextRange current;
        LVTextRange proposed;
        LVTextRange expected;
    };
    // The direction of the move decides the side: going left from 12 to 11 enters the marker and
    // ends at 7, before the break, and going right from 7 to 8 ends at 12. A proposal with a
    // length, or one beyond the marker, comes back unchanged. So does 1 in the first paragraph,
    // which has no line before it to step back to.
    const Case cases[] = {
        {"left from after the second marker", {afterSecondMarker, 0}, {afterSecondMarker - 1, 0}, {endOfFirst, 0}},
        {"right from the end of the first", {endOfFirst, 0}, {endOfFirst + 1, 0}, {afterSecondMarker, 0}},
        {"a selection is left alone", {endOfFirst, 0}, {endOfFirst + 1, 2}, {endOfFirst + 1, 2}},
        {"text after the marker", {afterSecondMarker, 0}, {afterSecondMarker + 1, 0}, {afterSecondMarker + 1, 0}},
        {"the first paragraph starts the text", {4, 0}, {1, 0}, {1, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editor.selectionAvoidingListMarker(c.current, c.proposed), c.expected) << c.what;
}

TEST(RichTextLists, ACaretComingFromOutsideAListIsNotMoved)
{
    TestEditor editor;
    editor.append(QStringLiteral("plain\nitem"));
    editor.select(6, 4);
    editor.applyListStyle(LVListStyles::disc);
    // Position 5 is the end of "plain", outside the list. The proposed 7 lies inside the marker,
    // which takes 6 to 8, and is still returned as it is.
    EXPECT_EQ(editor.selectionAvoidingListMarker({5, 0}, {7, 0}), (LVTextRange{7, 0}));
}

TEST(RichTextLists, TheListParagraphStyleHasTheTabStopsAndIndents)
{
    const QTextBlockFormat f = LVRichTextEditor::listParagraphStyle(LVRichTextEditor::textList(LVListStyles::decimalPeriod));
    // ASSERT stops the test here, because first() and last() below must not be called on an empty
    // list.
    ASSERT_EQ(f.tabPositions().size(), 13);
    EXPECT_EQ(f.tabPositions().first().position, 11);
    EXPECT_EQ(f.tabPositions().last().position, 336);
    EXPECT_EQ(f.leftMargin(), 36);
    EXPECT_EQ(f.textIndent(), -36);
    EXPECT_EQ(f.topMargin(), 0);
    EXPECT_EQ(f.bottomMargin(), 0);
    EXPECT_EQ(LVRichTextEditor::listStyleOfBlockFormat(f), LVListStyles::decimalPeriod);
    EXPECT_EQ(LVRichTextEditor::textList(LVListStyles::decimalPeriod).startingItemNumber, 1);
}

// A line end typed in a list: the new line takes the next marker, the items below are numbered on,
// an empty item ends the list; each Return is one undo step.
TEST(RichTextLists, ReturnInAListParagraphStartsTheNextItem)
{
    // caret and expectedCaret are positions in the text with its markers, since the list style is
    // applied before the caret is set.
    struct Case {
        const char *name;
        const char *text;
        LVListStyles style;
        int caret;
        int returns;
        const char *expected;
        int expectedCaret;
        LVListStyles lastParagraphStyle;
    };
    // A new item puts the caret behind the break and the new marker: 7 + 1 + 4 = 12 for "\t2.\t",
    // 4 + 1 + 3 = 8 for a bullet. In the case with two returns, the first makes an empty item 2,
    // and the second takes its marker away and ends the list, leaving the caret at 8, the start of
    // the plain paragraph.
    const Case cases[] = {
        {"at the end of a numbered item", "one\ntwo", LVListStyles::decimalPeriod, 7, 1,
         "\t1.\tone\n\t2.\t\n\t3.\ttwo", 12, LVListStyles::decimalPeriod},
        {"inside a bullet item", "ab", LVListStyles::disc, 4, 1, "\t\u2022\ta\n\t\u2022\tb", 8, LVListStyles::disc},
        {"in the empty item that follows", "one", LVListStyles::decimalPeriod, 7, 2, "\t1.\tone\n", 8, LVListStyles::none},
        {"after a lettered item with one below", "a\nb", LVListStyles::loweralphaPeriod, 5, 1,
         "\ta.\ta\n\tb.\t\n\tc.\tb", 10, LVListStyles::loweralphaPeriod},
        {"of the box style", "x", LVListStyles::box, 4, 1, "\t\u25A1\tx\n\t\u25A1\t", 8, LVListStyles::box},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEditor editor;
        editor.append(QString::fromUtf8(c.text));
        editor.select(0, editor.doc()->characterCount() - 1);
        editor.applyListStyle(c.style);
        // The steps of applying the style must not remain, so that undo can only take back a
        // Return.
        editor.doc()->clearUndoRedoStacks();
        editor.select(c.caret);
        const QString before = editor.doc()->toPlainText();
        QString last = before;
        for (int i = 0; i < c.returns; ++i) {
            // Remembers the text before each Return. After the loop it holds the state before the
            // last one, which is what a single undo must restore: with two returns, that is the
            // text with the empty item 2 still in it.
            last = editor.doc()->toPlainText();
            ASSERT_TRUE(editor.insertLineBreakInList());
        }
        EXPECT_EQ(editor.doc()->toPlainText(), QString::fromUtf8(c.expected));
        EXPECT_EQ(editor.textView()->textCursor().position(), c.expectedCaret);
        EXPECT_EQ(LVRichTextEditor::listStyleOfBlockFormat(editor.doc()->lastBlock().blockFormat()), c.lastParagraphStyle);
        editor.doc()->undo();
        EXPECT_EQ(editor.doc()->toPlainText(), last);
    }
    // Outside a list the call reports false and inserts nothing, not even a plain line break.
    TestEditor plain;
    plain.append(QStringLiteral("text"));
    plain.select(2);
    EXPECT_FALSE(plain.insertLineBreakInList());
    EXPECT_EQ(plain.doc()->toPlainText(), QStringLiteral("text"));
}

} // namespace lists_test
