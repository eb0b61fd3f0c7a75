// Character formatting and paragraph alignment.
#include "RichTextTestSupport.h"

#include "richtext/LVAttachments.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

namespace formatting_test {

// "a[picture]b[box]c": the picture carries a link, the text before it is bold.
void appendObjectsText(TestEditor &editor)
{
    // Each object takes one position, so the text is five characters long (a at 0, picture at 1, b
    // at 2, box at 3, c at 4) and select(0, 5) covers all of it.
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    editor.append(QStringLiteral("a"), bold());
    editor.appendObject(linked(makePicture(image), QStringLiteral("file:///tmp/p.png")));
    editor.append(QStringLiteral("b"));
    editor.appendObject(makeCheckbox(false));
    editor.append(QStringLiteral("c"));
    // Building the text leaves undo steps behind. With the stacks cleared, the command under test
    // supplies the only step, and a single undo leads back to this text.
    editor.doc()->clearUndoRedoStacks();
}

// The name also becomes the suffix of the generated test name, so it must be unique in the suite
// and made of ASCII letters and digits.
struct CommandCase {
    const char *name;
    std::function<void(LVRichTextEditor &)> command;
    const char *expected; // dump of "a[picture]b[box]c" after the command over all of it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture holds no state: the test body makes its own editor, so no command sees the
// formatting left by another.
class CharacterCommand : public ::testing::TestWithParam<CommandCase> {};

// Every command changes its own property run by run: the objects, the link and the other runs'
// attributes stay, and the command is one undo step.
TEST_P(CharacterCommand, KeepsObjectsAndLinksInOneUndoStep)
{
    TestEditor editor;
    appendObjectsText(editor);
    const QString before = dump(editor.doc());
    editor.select(0, 5);

    GetParam().command(editor);

    EXPECT_EQ(dump(editor.doc()), GetParam().expected);
    EXPECT_TRUE(editor.dirty());
    // undoSteps() undoes everything and then redoes it, so the command is in effect again when the
    // undo below takes it back.
    EXPECT_EQ(editor.undoSteps(), 1);
    editor.doc()->undo();
    EXPECT_EQ(dump(editor.doc()), before);
}

// The expected strings follow the order in which dump() writes properties, with b first and link
// last. Only "a" starts out bold, so b stays on that run alone in every case but BoldOff. There
// all text runs read {}, because dump() prints a weight only from bold upwards.
INSTANTIATE_TEST_SUITE_P(
    RichTextFormatting, CharacterCommand,
    ::testing::Values(
        CommandCase{"BoldOff", [](LVRichTextEditor &e) { e.setFontTrait(LVBoldFontMask, false); },
                    "[] a{} [picture]{link=file:///tmp/p.png} b{} [box:off]{} c{}"},
        CommandCase{"Italic", [](LVRichTextEditor &e) { e.setFontTrait(LVItalicFontMask, true); },
                    "[] a{b i} [picture]{i link=file:///tmp/p.png} b{i} [box:off]{i} c{i}"},
        CommandCase{"Underline", [](LVRichTextEditor &e) { e.setUnderline(true); },
                    "[] a{b u} [picture]{u link=file:///tmp/p.png} b{u} [box:off]{u} c{u}"},
        CommandCase{"Strikethrough", [](LVRichTextEditor &e) { e.setStrikethrough(true); },
                    "[] a{b s} [picture]{s link=file:///tmp/p.png} b{s} [box:off]{s} c{s}"},
        CommandCase{"TextColor", [](LVRichTextEditor &e) { e.setTextColor(QColor(Qt::blue)); },
                    "[] a{b fg=#0000ff} [picture]{fg=#0000ff link=file:///tmp/p.png} b{fg=#0000ff} "
                    "[box:off]{fg=#0000ff} c{fg=#0000ff}"},
        CommandCase{"Highlight", [](LVRichTextEditor &e) { e.setHighlightColor(QColor(Qt::yellow)); },
                    "[] a{b bg=#ffff00} [picture]{bg=#ffff00 link=file:///tmp/p.png} b{bg=#ffff00} "
                    "[box:off]{bg=#ffff00} c{bg=#ffff00}"},
        CommandCase{"FontFamily", [](LVRichTextEditor &e) { e.applyFontFamily(QStringLiteral("Serif")); },
                    "[] a{b family=Serif} [picture]{family=Serif link=file:///tmp/p.png} b{family=Serif} "
                    "[box:off]{family=Serif} c{family=Serif}"}),
    [](const auto &info) { return std::string(info.param.name); });

// Bold has to be merged into each run's own font. If the font of the first character were applied
// to the whole selection, "bcd" would come out italic with size 18 instead of upright with size
// 12.
TEST(RichTextFormatting, BoldOverMixedSizesKeepsEachSize)
{
    TestEditor editor;
    editor.append(QStringLiteral("A"), sized(18, true));
    editor.append(QStringLiteral("bcd"), sized(12));
    editor.select(0, 4);

    editor.setFontTrait(LVBoldFontMask, true);

    EXPECT_EQ(dump(editor.doc()), "[] A{b i size=18} bcd{b size=12}");
}

// A QFont carries an underline flag of its own, which is off here. Copying the whole font into the
// format would therefore remove the underline that the text already has.
TEST(RichTextFormatting, ApplyFontSetsTheFontAndKeepsUnderline)
{
    TestEditor editor;
    QTextCharFormat underlined;
    underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    editor.append(QStringLiteral("ab"), underlined);
    editor.select(0, 2);
    QFont font(QStringLiteral("Serif"));
    font.setPointSizeF(20);

    editor.applyFont(font);

    // Reads the first fragment of the first paragraph. Both characters were appended with one
    // format, so this fragment stands for the whole text.
    const QTextCharFormat f = editor.doc()->begin().begin().fragment().charFormat();
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Serif"});
    EXPECT_EQ(f.fontPointSize(), 20);
    EXPECT_EQ(f.underlineStyle(), QTextCharFormat::SingleUnderline);
}

// The selection spans a run that was never underlined and one that is. Size and colour must
// survive, and "a" must not gain a visible property. dump() prints u only for a style other than
// NoUnderline, so a removed property and one set to NoUnderline read the same.
TEST(RichTextFormatting, UnderlineOffClearsOnlyTheUnderline)
{
    TestEditor editor;
    editor.append(QStringLiteral("a"), sized(18));
    QTextCharFormat underlinedRed;
    underlinedRed.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    underlinedRed.setForeground(QColor(Qt::red));
    editor.append(QStringLiteral("bc"), underlinedRed);
    editor.select(0, 3);

    editor.setUnderline(false);

    EXPECT_EQ(dump(editor.doc()), "[] a{size=18} bc{fg=#ff0000}");
}

TEST(RichTextFormatting, HighlightWithoutColourRemovesOnlyTheBackground)
{
    TestEditor editor;
    QTextCharFormat marked;
    marked.setBackground(QColor(Qt::yellow));
    marked.setForeground(QColor(Qt::red));
    editor.append(QStringLiteral("ab"), marked);
    editor.select(0, 2);

    // A default-constructed QColor is invalid and means no highlight. dump() prints bg whenever
    // the background property exists, so the property itself has to go; a transparent brush left
    // in its place would fail.
    editor.setHighlightColor(QColor());

    EXPECT_EQ(dump(editor.doc()), "[] ab{fg=#ff0000}");
}

TEST(RichTextFormatting, ACaretAtTheEndChangesTheTypingFormatOnly)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab"));
    editor.doc()->clearUndoRedoStacks();
    // Position 2 is the end of "ab", so there is no character to format and the command can only
    // act on the format of what is typed next.
    editor.select(2);

    editor.setFontTrait(LVBoldFontMask, true);
    EXPECT_EQ(dump(editor.doc()), "[] ab{}");
    // Has to be checked before the key clicks below, since typing edits the document.
    EXPECT_FALSE(editor.dirty());

    QTest::keyClicks(editor.textView(), QStringLiteral("cd"));
    EXPECT_EQ(dump(editor.doc()), "[] ab{} cd{b}");
}

TEST(RichTextFormatting, TwoRangesAreBothChangedAndTheTextBetweenIsNot)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab"), bold());
    editor.append(QStringLiteral("cdef"));
    // Ranges are {location, length}: {0, 2} is "ab" and {4, 2} is "ef", with "cd" at 2 and 3
    // between them. The second range also lies inside one run, which has to be split at position
    // 4.
    editor.setSelectedTextRanges({{0, 2}, {4, 2}});

    editor.setTextColor(QColor(Qt::green));

    EXPECT_EQ(dump(editor.doc()), "[] ab{b fg=#00ff00} cd{} ef{fg=#00ff00}");
}

TEST(RichTextFormatting, FontQueriesReadTheFontAtTheSelection)
{
    TestEditor editor;
    QTextCharFormat f = sized(14, true);
    f.setFontFamilies(QStringList{"Serif"});
    f.setFontWeight(QFont::Bold);
    editor.append(QStringLiteral("ab"), f);
    editor.append(QStringLiteral("c"));

    editor.select(0, 1);
    EXPECT_EQ(editor.currentFontFamily(), "Serif");
    EXPECT_EQ(editor.currentFontTraits(), LVBoldFontMask | LVItalicFontMask);
    // The "c" at position 2 has no font properties of its own, so the family falls back to the
    // document's default font and no trait bit is set.
    editor.select(2, 1);
    EXPECT_EQ(editor.currentFontFamily(), editor.doc()->defaultFont().family());
    EXPECT_EQ(editor.currentFontTraits(), 0);
}

// ---- alignment ----

TEST(RichTextAlignment, CentringTheCaretInAnEmptyLastLineCentresWhatIsTypedNext)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab\n"));
    editor.doc()->clearUndoRedoStacks();
    // The line break at position 2 starts a second paragraph, so position 3 is that empty
    // paragraph and also the end of the text.
    editor.select(3);

    editor.applyAlignment(LVTextAlignment::Center);
    QTest::keyClicks(editor.textView(), QStringLiteral("x"));

    EXPECT_EQ(dump(editor.doc()), "[] ab{}\n[align=center] x{}");
    EXPECT_EQ(editor.currentAlignment(), LVTextAlignment::Center);
    // One step for the alignment and one for the typed character: the two must not merge, or a
    // single undo would take back both.
    EXPECT_EQ(editor.undoSteps(), 2);
}

TEST(RichTextAlignment, ARangeAlignsTheParagraphsItTouchesAndOnlyTheFirstRangeCounts)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab\ncd\nef\ngh"));
    editor.doc()->clearUndoRedoStacks();
    // The paragraphs start at 0, 3, 6 and 9. {1, 3} covers "b", the break and "c", so it touches
    // the first two; {10, 1} is the "h" of the last one, which stays as it was.
    editor.setSelectedTextRanges({{1, 3}, {10, 1}});

    editor.applyAlignment(LVTextAlignment::Right);

    EXPECT_EQ(dump(editor.doc()), "[align=right] ab{}\n[align=right] cd{}\n[] ef{}\n[] gh{}");
    EXPECT_EQ(editor.undoSteps(), 1);
}

TEST(RichTextAlignment, NaturalAndNoAlignmentReadAsLeft)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab\ncd"));
    editor.select(0);
    EXPECT_EQ(editor.currentAlignment(), LVTextAlignment::Left);
    editor.applyAlignment(LVTextAlignment::Justified);
    EXPECT_EQ(editor.currentAlignment(), LVTextAlignment::Justified);
    // Natural has to remove the alignment property, not store left: dump() would print align=left
    // for a stored value, while the first paragraph is expected to read [].
    editor.applyAlignment(LVTextAlignment::Natural);
    EXPECT_EQ(dump(editor.doc()), "[] ab{}\n[] cd{}");
    EXPECT_EQ(editor.currentAlignment(), LVTextAlignment::Left);
}

} // namespace formatting_test
