// Text access and the selection primitives of the editor protocol.
#include "RichTextTestSupport.h"

#include "richtext/LVAttachments.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Only textView() answers null. doc() still reaches the view that the base class owns, so it must
// not be used to judge what this editor did.
class NoViewEditor : public TestEditor {
public:
    QTextEdit *textView() const override { return nullptr; }
};

std::unique_ptr<QTextDocument> sampleText()
{
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // A new document already has one empty paragraph, so the first one is formatted in place;
    // insertBlock() here would leave an empty line above the title.
    cursor.setBlockFormat(centred);
    cursor.insertText(QStringLiteral("Title"), bold());
    QTextBlockFormat list = LVRichTextEditor::listParagraphStyle(LVRichTextEditor::textList(LVListStyles::disc));
    // The plain character format keeps the bold of the title from carrying over into the list
    // paragraph.
    cursor.insertBlock(list, QTextCharFormat());
    // The marker is written by hand as tab, bullet, tab, the form in which the list commands
    // insert it.
    cursor.insertText(QStringLiteral("\t\u2022\titem "), QTextCharFormat());
    cursor.insertText(objectReplacementCharacter(), makeCheckbox(true));
    cursor.insertText(QStringLiteral(" see"), linked(QTextCharFormat(), QStringLiteral("https://example.org/")));
    return text;
}

} // namespace

TEST(RichTextAccess, SetAttributedStringInstallsTheTextWithoutUndoAndTypingMakesItDirty)
{
    TestEditor editor;
    editor.append(QStringLiteral("old text"));
    const auto text = sampleText();

    editor.setAttributedString(*text);

    EXPECT_EQ(dump(editor.doc()), dump(text.get()));
    // Spells the result out as well, since comparing two dumps alone would also pass if both
    // lacked something. The two spaces before "see" are the separator between runs and the space
    // that the linked text starts with.
    EXPECT_EQ(dump(editor.doc()),
              "[align=center] Title{b}\n"
              "[margin=36/-36 tabs=" + QString(kListTabs) + " list={disc}] \\t\u2022\\titem {} [box:on]{} "
              " see{link=https://example.org/}");
    EXPECT_FALSE(editor.dirty());
    EXPECT_FALSE(editor.doc()->isUndoAvailable());

    QTest::keyClick(editor.textView(), Qt::Key_X);
    EXPECT_TRUE(editor.dirty());
}

TEST(RichTextAccess, AttributedTextIsTheLiveDocument)
{
    TestEditor editor;
    QTextDocument *text = editor.attributedText();
    // ASSERT, because the pointer is used further down and must be the view's own document, not a
    // copy.
    ASSERT_EQ(text, editor.textView()->document());
    editor.append(QStringLiteral("later"));
    EXPECT_EQ(editor.attributedText(), text);
    EXPECT_EQ(text->toPlainText(), "later");
}

TEST(RichTextAccess, WithoutATextViewNothingIsSetAndTheLineIsLogged)
{
    NoViewEditor editor;
    // Has to be in place before the call, as it collects only what is logged during its lifetime.
    LogCapture log;
    QTextDocument text(QStringLiteral("x"));
    editor.setAttributedString(text);
    EXPECT_EQ(log.lines(), QStringList{"LVRichTextView could not set an attributed string"});
    EXPECT_EQ(editor.attributedText(), nullptr);
    EXPECT_FALSE(editor.dirty());
}

TEST(RichTextAccess, AttributeAtSelectionReadsTheDocumentExceptAtTheEnd)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab"));
    QTextCharFormat italicRed;
    italicRed.setFontItalic(true);
    italicRed.setForeground(QColor(Qt::red));
    editor.append(QStringLiteral("c"), italicRed);

    // Before the last character: that character.
    editor.select(2);
    EXPECT_TRUE(editor.attributeAtSelection(LVTextAttribute::Font).value<QFont>().italic());
    EXPECT_EQ(editor.attributeAtSelection(LVTextAttribute::ForegroundColor).value<QColor>(), QColor(Qt::red));

    // At the end: the typing format, here made bold and not italic.
    editor.select(3);
    QTextCharFormat typing;
    typing.setFontWeight(QFont::Bold);
    // Set after the caret, because moving the cursor makes QTextEdit take the format of the text
    // there and would overwrite this one. Bold appears nowhere in the document, so a bold answer
    // can only come from the typing format.
    editor.textView()->setCurrentCharFormat(typing);
    const QFont atEnd = editor.attributeAtSelection(LVTextAttribute::Font).value<QFont>();
    EXPECT_TRUE(atEnd.bold());
    EXPECT_FALSE(atEnd.italic());

    // Plain text: the view's font, and no colour.
    editor.select(0);
    // Font always has an answer, with the default font as fallback, whereas a colour that is not
    // set gives an invalid QVariant.
    EXPECT_EQ(editor.attributeAtSelection(LVTextAttribute::Font).value<QFont>(), editor.doc()->defaultFont());
    EXPECT_FALSE(editor.attributeAtSelection(LVTextAttribute::ForegroundColor).isValid());

    // The first range inside the text answers; one outside is passed over.
    EXPECT_EQ(editor.attributeAtRanges({{9, 1}, {2, 1}}, LVTextAttribute::ForegroundColor).value<QColor>(),
              QColor(Qt::red));
}

TEST(RichTextAccess, ACaretInsideTheTextChangesNothing)
{
    TestEditor editor;
    editor.append(QStringLiteral("hello"));
    editor.doc()->clearUndoRedoStacks();
    editor.select(2);
    const QString before = dump(editor.doc());
    const QTextCharFormat typing = editor.textView()->currentCharFormat();

    // Position 2 is neither a range nor the end of the text, so there is nothing to format. A
    // caret at the end would change the typing format instead, which is why that is compared too.
    editor.changeSelectionAttributes([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });

    EXPECT_EQ(dump(editor.doc()), before);
    EXPECT_EQ(editor.textView()->currentCharFormat(), typing);
    EXPECT_FALSE(editor.dirty());
}

TEST(RichTextAccess, ReplaceWithReplacesLastRangeFirstInOneUndoStep)
{
    TestEditor editor;
    editor.append(QStringLiteral("0123456789"));
    editor.doc()->clearUndoRedoStacks();

    // Both ranges refer to the original text. Replacing from the back keeps them valid: {5, 2}
    // gives "01234y789", then {0, 1} gives "x1234y789". A first replacement of another length at
    // the front would shift the second range.
    editor.replaceWith({"x", "y"}, {{0, 1}, {5, 2}}, {{0, 0}});

    EXPECT_EQ(editor.text(), "x1234y789");
    EXPECT_EQ(editor.selectedTextRanges(), (QList<LVTextRange>{{0, 0}}));
    EXPECT_EQ(editor.undoSteps(), 1);
    editor.doc()->undo();
    EXPECT_EQ(editor.text(), "0123456789");
}

TEST(RichTextAccess, ReplaceWithChangesNothingForEmptyListsRangesOutsideOrAReadOnlyView)
{
    TestEditor editor;
    editor.append(QStringLiteral("0123456789"));
    editor.doc()->clearUndoRedoStacks();
    editor.select(3);

    editor.replaceWith({}, {{0, 1}}, {{0, 0}});
    editor.replaceWith({"x"}, {}, {{0, 0}});
    // With no strings or no ranges the call ends before it sets the new selection, so the caret
    // stays at 3 and does not go to 0.
    EXPECT_EQ(editor.selectedTextRanges(), (QList<LVTextRange>{{3, 0}}));
    // {8, 5} would end at 13 in a text of 10 characters. It is refused as a whole, not cut down to
    // the last two.
    editor.replaceWith({"x"}, {{8, 5}}, {{3, 0}});
    editor.setEditable(false);
    editor.replaceWith({"x"}, {{0, 1}}, {{0, 0}});

    EXPECT_EQ(editor.text(), "0123456789");
    EXPECT_FALSE(editor.dirty());
}

TEST(RichTextAccess, ParagraphRangeCoversTheTouchedParagraphsWithTheirBreaks)
{
    TestEditor editor;
    editor.append(QStringLiteral("ab\ncd\n"));
    struct Case {
        LVTextRange range;
        LVTextRange paragraphs;
    };
    // The paragraphs start at 0, 3 and 6, and each range includes the closing break. {0, 3} ends
    // at 3, where the second paragraph begins, but holds none of its characters and so does not
    // touch it. The last paragraph has neither text nor a break, which leaves length 0.
    const Case cases[] = {
        {{1, 0}, {0, 3}}, // caret inside the first
        {{2, 0}, {0, 3}}, // caret before its break
        {{1, 3}, {0, 6}}, // across the break
        {{0, 3}, {0, 3}}, // ending just after the break
        {{6, 0}, {6, 0}}, // the empty last paragraph
    };
    for (const Case &c : cases)
        EXPECT_EQ(editor.paragraphRange(c.range), c.paragraphs) << c.range.location << "," << c.range.length;
}
