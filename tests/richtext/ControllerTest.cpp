// The editor controller: life cycle with its delegate, the toolbar, check boxes, links,
// attachments and printing.
#include "RichTextTestSupport.h"

#include "richtext/LVAttachments.h"
#include "richtext/LVCheckboxAttachmentCell.h"
#include "richtext/LVCustomDragTypesTextView.h"
#include "richtext/LVPreviewDialog.h"
#include "richtext/LVRichTextEditorController.h"
#include "richtext/LVRichTextEditorProtocol.h"

#include <QAbstractButton>
#include <QApplication>
#include <functional>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace controller_test {

class FakeDelegate : public LVRichTextEditorProtocol {
public:
    void richTextEditorWillDisappear(LVRichTextEditor *) override { ++disappeared; }
    // A null answer becomes a null document, meaning "the host has no text". An empty but non-null
    // string would still give a document, just an empty one, so the two cases stay distinct.
    std::unique_ptr<QTextDocument> richTextEditorInitializeWithAttributedString(LVRichTextEditor *) override
    {
        ++asked;
        if (answer.isNull())
            return nullptr;
        return std::make_unique<QTextDocument>(answer);
    }
    int asked = 0;
    int disappeared = 0;
    QString answer; // null: no text
};

// Gives each test a fresh controller wired to its own delegate. The controller is not shown here;
// tests that depend on visibility, focus or painting call show() themselves, which also sets off
// the request to the delegate.
class Controller : public ::testing::Test {
protected:
    Controller()
        : controller(LVRichTextEditorController::editorViewController(&delegate))
    {
        // A fixed size keeps the layout, and with it the caret rectangles some tests click on or
        // compare with pixels, independent of the platform's default window size.
        controller->resize(600, 400);
    }
    QTextDocument *doc() const { return controller->textView()->document(); }
    // Inserts through a separate cursor, so the editor's selection is not what decides the place.
    // The format is passed explicitly even when it is empty, so appended text does not inherit the
    // look of the text before it.
    void append(const QString &text, const QTextCharFormat &format = {})
    {
        QTextCursor cursor(doc());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text, format);
    }
    // Replaces the selection by a single range given as start and length in document characters;
    // length 0 is a plain caret. Each paragraph break and each inserted object counts as one
    // character.
    void select(int location, int length = 0) { controller->setSelectedTextRanges({{location, length}}); }
    // The request may arrive after show() has returned, so the count is polled while events run.
    // The 60 seconds are an upper bound for slow machines, not a fixed wait.
    void showAndWaitForTheDelegate(int asked)
    {
        controller->show();
        QTRY_COMPARE_WITH_TIMEOUT(delegate.asked, asked, 60000);
    }

    // Must stay declared before the controller: members are built in this order and destroyed in
    // reverse, so the pointer given to the factory refers to a live delegate for the controller's
    // whole life.
    FakeDelegate delegate;
    std::unique_ptr<LVRichTextEditorController> controller;
};

TEST_F(Controller, TwoControllersAreIndependent)
{
    // Both controllers share one delegate on purpose; what must differ is the text view and the
    // text, so an insertion into one leaves the other empty.
    auto other = LVRichTextEditorController::editorViewController(&delegate);
    EXPECT_EQ(other->delegate(), &delegate);
    EXPECT_NE(other->textView(), controller->textView());
    append(QStringLiteral("only here"));
    EXPECT_TRUE(other->attributedText()->isEmpty());
}

TEST_F(Controller, TheDelegateIsAskedOnceAndAgainOnlyWhenTheHostReloads)
{
    delegate.answer = QStringLiteral("from the host");
    showAndWaitForTheDelegate(1);
    EXPECT_EQ(doc()->toPlainText(), "from the host");
    EXPECT_FALSE(controller->dirty());

    // textCursor() returns a copy, but an edit through it still changes the document. Its position
    // is 0 after the host's text was installed, hence "typed " ends up in front.
    controller->textView()->textCursor().insertText(QStringLiteral("typed "));
    controller->hide();
    EXPECT_EQ(delegate.disappeared, 1);
    controller->show();
    // Runs pending events before counting, so that a request queued by the second show() would be
    // seen instead of slipping past the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(doc()->toPlainText(), "typed from the host");

    delegate.answer = QString(); // no text: what was typed stays
    controller->reloadFromDelegate();
    EXPECT_EQ(delegate.asked, 2);
    EXPECT_EQ(doc()->toPlainText(), "typed from the host");
    delegate.answer = QStringLiteral("fresh");
    // A reload with text replaces everything, typed words included, and the result counts as
    // unmodified because it is the host's own text again.
    controller->reloadFromDelegate();
    EXPECT_EQ(doc()->toPlainText(), "fresh");
    EXPECT_FALSE(controller->dirty());
}

TEST_F(Controller, NotEditableMeansReadOnlyWithoutToolbar)
{
    // isVisible() is false for a child of a hidden window whatever the child's own setting is.
    // Without this show() the toolbar would read as hidden in both states.
    controller->show();
    controller->setEditable(false);
    EXPECT_TRUE(controller->textView()->isReadOnly());
    EXPECT_FALSE(controller->toolbarStackView()->isVisible());
    controller->setEditable(true);
    EXPECT_FALSE(controller->textView()->isReadOnly());
    EXPECT_TRUE(controller->toolbarStackView()->isVisible());
}

TEST_F(Controller, TheToolbarFollowsTheSelection)
{
    // The second argument of sized() turns on italics, as the check of the italics button below
    // shows. Bold, underline and colour are added, while strikethrough is left out so that one
    // button has to stay off.
    QTextCharFormat styled = sized(18, true);
    styled.setFontWeight(QFont::Bold);
    styled.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    styled.setForeground(QColor(Qt::red));
    append(QStringLiteral("Head"), styled);
    // The text is now "Head" at 0..3, a break at 4, "plain" at 5..9, a break at 10 and "item" at
    // 11..14. The positions used below follow from this.
    append(QStringLiteral("\nplain\nitem"), QTextCharFormat());
    // A caret is enough to align its whole paragraph. The neighbouring "plain" has to stay
    // left-aligned, which is read back further down.
    select(0);
    controller->applyAlignment(LVTextAlignment::Center);
    select(11, 4);
    controller->applyListStyle(LVListStyles::decimalPeriod);
    // The controller is never shown in this test, so the list menu is set up by a direct call
    // before its current entry is read.
    controller->setupListOptions();

    select(1);
    controller->updateToolbarWithTextTraits();
    EXPECT_TRUE(controller->boldButton()->isChecked());
    EXPECT_TRUE(controller->italicsButton()->isChecked());
    EXPECT_TRUE(controller->underlineButton()->isChecked());
    EXPECT_FALSE(controller->strikethroughButton()->isChecked());
    EXPECT_EQ(controller->fontSizeButton()->currentText(), "18");
    EXPECT_EQ(controller->textColorWellColor(), QColor(Qt::red));
    EXPECT_EQ(controller->justificationSegment()->checkedId(), int(LVTextAlignment::Center));

    // Position 6 lies after the "p" of "plain", a paragraph without any of the traits above, so
    // the controls must be reset and not keep what "Head" had set.
    select(6);
    controller->updateToolbarWithTextTraits();
    EXPECT_FALSE(controller->boldButton()->isChecked());
    EXPECT_EQ(controller->textColorWellColor(), QColor(Qt::white)); // no colour reads white
    EXPECT_EQ(controller->justificationSegment()->checkedId(), int(LVTextAlignment::Left));

    // The list marker is stored as text: "\t1.\t" puts four characters before "item", which now
    // begins at 15. Position 16 is therefore behind its first letter, inside the item and not in
    // the marker.
    select(16);
    controller->updateToolbarWithTextTraits();
    EXPECT_EQ(controller->listMenuButton()->currentData().toString(), "{decimal}.");
    EXPECT_EQ(controller->lastListStyle(), LVListStyles::decimalPeriod);
}

TEST_F(Controller, SizeTextsAreAppliedOnlyWhenTheyArePlainNumbersAboveFour)
{
    struct Case {
        const char *text;
        qreal expected; // 0: unchanged
    };
    // The bound is strict: "4" is refused while "4.5" is taken. Units, a leading space, exponent
    // notation and an empty box are refused as a whole; "12pt" is not read as 12.
    const Case cases[] = {{"14", 14}, {"4", 0}, {"12pt", 0}, {" 12", 0}, {"4.5", 4.5}, {"1e9", 0}, {"", 0}};
    for (const Case &c : cases) {
        // Every case starts again from a 10-point word, so a refused text shows as 10 and cannot
        // pass on the size left by the case before it.
        doc()->clear();
        append(QStringLiteral("word"), sized(10));
        select(0, 4);
        controller->fontSizeButton()->setEditText(QString::fromLatin1(c.text));
        controller->controlTextDidEndEditing();
        const QTextCharFormat f = doc()->begin().begin().fragment().charFormat();
        // An expected 0 stands for "unchanged" and is turned into the starting size 10. The case
        // text is printed on failure because the loop shares one assertion.
        EXPECT_EQ(f.fontPointSize(), c.expected ? c.expected : 10) << c.text;
    }
}

TEST_F(Controller, AListChoiceOfSizeKeepsTheFocusInTheBoxAndReturnMovesItToTheText)
{
    controller->show();
    controller->activateWindow();
    // Keyboard focus belongs to the active window. Activating it explicitly keeps the hasFocus()
    // checks below from depending on whether the window manager grants the request in time.
    QApplication::setActiveWindow(controller.get());
    append(QStringLiteral("word"), sized(10));
    select(0, 4);
    controller->fontSizeButton()->setFocus();
    // Looked up by text and not by a fixed index, so the test depends on 18 being listed but not
    // on its place in the list.
    const int eighteen = controller->fontSizeButton()->findText(QStringLiteral("18"));
    controller->comboBoxSelectionDidChange(eighteen);
    EXPECT_EQ(doc()->begin().begin().fragment().charFormat().fontPointSize(), 18);
    EXPECT_TRUE(controller->fontSizeButton()->hasFocus());

    // Return ends the editing of the box: the size is applied to the selection, which must have
    // survived the focus change, and the focus goes back to the text. A choice from the list
    // leaves it in the box.
    controller->fontSizeButton()->setEditText(QStringLiteral("24"));
    QTest::keyClick(controller->fontSizeButton()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(doc()->begin().begin().fragment().charFormat().fontPointSize(), 24);
    EXPECT_TRUE(controller->textView()->hasFocus());
}

TEST_F(Controller, FontFamiliesSortByCodePoint)
{
    // The accented names come in two spellings: one composed letter, and E followed by a combining
    // accent. Compared raw, the second would start with U+0045 and land between "Abc" and "Zapf".
    // The expected order treats both as U+00C9, after all the unaccented names, so "c" before "m"
    // decides. The returned strings keep their own spelling.
    const QStringList sorted =
        LVRichTextEditorController::sortedFontFamilies({"\u00C9mile", "abc", "Zapf", "E\u0301clair", "Abc"});
    EXPECT_EQ(sorted, (QStringList{"Abc", "Zapf", "abc", "E\u0301clair", "\u00C9mile"}));
}

TEST_F(Controller, TheListMenuHasTwelveTitledItemsAddedOnce)
{
    // Several appearances in a row, because a menu filled on each show would reach 24 and then 36
    // entries.
    for (int i = 0; i < 3; ++i) {
        controller->show();
        controller->hide();
    }
    QComboBox *list = controller->listMenuButton();
    ASSERT_EQ(list->count(), 12);
    // The visible title and the stored data differ: the title is a sample of the marker, the data
    // is the marker format in braces. Bullets show their sign, numbered styles their first three
    // markers.
    EXPECT_EQ(list->itemText(1), "\u2713");
    EXPECT_EQ(list->itemData(1).toString(), "{check}");
    EXPECT_EQ(list->itemText(6), "\u25AA");
    EXPECT_EQ(list->itemText(7), "a. b. c.");
    EXPECT_EQ(list->itemText(10), "1. 2. 3.");
    EXPECT_EQ(list->itemText(11), "1) 2) 3)");
}

TEST_F(Controller, AlignmentSegmentsCarryTheAlignmentTags)
{
    const QList<QAbstractButton *> segments = controller->justificationSegment()->buttons();
    ASSERT_EQ(segments.size(), 4);
    QList<int> tags;
    for (QAbstractButton *b : segments)
        tags << controller->justificationSegment()->id(b);
    // The ids are alignment values, not positions: the second button has id 2 and the third id 1.
    // Code that used the button's index as the alignment would swap these two.
    EXPECT_EQ(tags, (QList<int>{0, 2, 1, 3}));
    append(QStringLiteral("ab"));
    select(0);
    // Clicks the button at index 1, whose id is 2, and expects centring. This ties the order on
    // screen to the enum value and to the paragraph under the caret.
    segments.at(1)->click();
    EXPECT_EQ(controller->currentAlignment(), LVTextAlignment::Center);
}

TEST_F(Controller, TheContextMenuEndsWithTheSwatchRowBetweenSeparators)
{
    QMenu *menu = controller->menuForContextMenu(controller->textView()->createStandardContextMenu());
    const QList<QAction *> actions = menu->actions();
    // The last three actions are the separator, the swatch row and the closing separator. Asking
    // for a fourth makes sure that ordinary entries stand before them, and it keeps the index
    // arithmetic below in range.
    ASSERT_GE(actions.size(), 4);
    EXPECT_TRUE(actions.at(actions.size() - 3)->isSeparator());
    EXPECT_NE(qobject_cast<QWidgetAction *>(actions.at(actions.size() - 2)), nullptr);
    EXPECT_TRUE(actions.last()->isSeparator());
    // The menu is not shown or handed on here, so the test itself has to delete it.
    delete menu;
}

TEST_F(Controller, OutdentRemovesOneLeadingTabPerParagraph)
{
    append(QStringLiteral("\t\ta\nb\n\tc"));
    // Tabs are at 0, 1 and 6. The range 0..6 ends just behind the third paragraph's tab, so all
    // three paragraphs are touched: the first loses one of its two tabs, the second has none and
    // stays, the third loses its only one.
    select(0, 7);
    controller->outdentButton();
    EXPECT_EQ(doc()->toPlainText(), "\ta\nb\nc");
}

TEST_F(Controller, ClickingACheckBoxTogglesItWithUndo)
{
    QTextCharFormat box = linked(makeCheckbox(false), QStringLiteral("checkbox://false"));
    box.setForeground(QColor(Qt::blue));
    append(QStringLiteral("x"));
    {
        QTextCursor c(doc());
        c.movePosition(QTextCursor::End);
        c.insertText(objectReplacementCharacter(), box);
    }
    // Drops the steps made by the setup, so that later isUndoAvailable() tells only of the
    // toggles.
    doc()->clearUndoRedoStacks();
    // Reads the format of the box at index 1. charFormat() describes the character before the
    // cursor's position, so the position must be 2; at 1 it would describe the "x".
    auto boxFormat = [this] {
        QTextCursor c(doc());
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);
        return c.charFormat();
    };

    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    QTextCursor at(doc());
    at.setPosition(1);
    const QRect caret = controller->textView()->cursorRect(at);
    // The caret rectangle before the box marks the box's left edge. Six points to the right, at
    // mid-height, is a point inside the box. The click goes to the viewport, since that is the
    // widget that receives mouse events in a text view.
    QTest::mouseClick(controller->textView()->viewport(), Qt::LeftButton, {}, QPoint(caret.x() + 6, caret.center().y()));
    EXPECT_TRUE(LVCheckboxAttachmentCell::checked(boxFormat()));
    EXPECT_EQ(boxFormat().anchorHref(), "checkbox://true");
    EXPECT_EQ(boxFormat().foreground().color(), QColor(Qt::blue));

    doc()->undo();
    EXPECT_FALSE(LVCheckboxAttachmentCell::checked(boxFormat()));
    EXPECT_EQ(boxFormat().anchorHref(), "checkbox://false");
    doc()->redo();
    EXPECT_TRUE(LVCheckboxAttachmentCell::checked(boxFormat()));

    // A second toggle without the mouse. The undo stack now holds the click (off to on) and this
    // one (on to off).
    controller->updateCheckboxAtIndex(1);
    EXPECT_FALSE(LVCheckboxAttachmentCell::checked(boxFormat()));
    doc()->undo();
    doc()->undo();
    EXPECT_FALSE(LVCheckboxAttachmentCell::checked(boxFormat()));
    // Two undos empty the stack, so each toggle is exactly one step although it changes both the
    // cell and the link.
    EXPECT_FALSE(doc()->isUndoAvailable());

    // Index 0 is the "x". A call for a character that is not a box must not leave even an empty
    // undo step.
    controller->updateCheckboxAtIndex(0); // plain text: nothing
    EXPECT_FALSE(doc()->isUndoAvailable());
}

TEST_F(Controller, LinksAreDispatchedByScheme)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString inside = folder.filePath(QStringLiteral("-LV-note.txt"));
    QFile f(inside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("attached");
    f.close();
    controller->setResourceBasePath(QUrl::fromLocalFile(folder.path()));
    QList<QUrl> opened;
    // Replaces the real opening of links, so nothing is launched, and records what would have been
    // opened.
    controller->setLinkOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    append(QStringLiteral("ab"));
    doc()->clearUndoRedoStacks();

    // The result says whether the link was dealt with, not whether something was opened: the
    // rule's own link, and below a file outside the folder, return true without opening anything.
    EXPECT_TRUE(controller->clickedOnLink(QUrl(QStringLiteral("lvtag://hr")), 0));
    EXPECT_TRUE(controller->clickedOnLink(QUrl::fromLocalFile(inside), 0));
    // Files inside the resource folder go to the preview and are listed as being viewed; they do
    // not pass through the link opener.
    EXPECT_EQ(controller->attachmentURLsBeingViewed(), QList<QUrl>{QUrl::fromLocalFile(inside)});
    auto *preview = controller->findChild<LVPreviewDialog *>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->file(), QUrl::fromLocalFile(inside));
    preview->close();

    LogCapture log;
    EXPECT_TRUE(controller->clickedOnLink(QUrl(QStringLiteral("file:/etc/passwd")), 0));
    // The list is unchanged: the file outside the folder was neither previewed nor added, although
    // the click counted as handled.
    EXPECT_EQ(controller->attachmentURLsBeingViewed(), QList<QUrl>{QUrl::fromLocalFile(inside)});
    EXPECT_TRUE(controller->clickedOnLink(QUrl(QStringLiteral("https://example.org/a")), 0));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
    // Without a scheme there is nothing to dispatch on, and the click is reported as not handled.
    EXPECT_FALSE(controller->clickedOnLink(QUrl(QStringLiteral("no-scheme")), 0));
    // None of the clicks above may edit the text, not even the one on the rule's link.
    EXPECT_FALSE(doc()->isUndoAvailable());

    controller->setLinkOpener(nullptr); // the default opener refuses other schemes
    EXPECT_TRUE(controller->clickedOnLink(QUrl(QStringLiteral("javascript:alert(1)")), 0));
    EXPECT_TRUE(log.lines().join('\n').contains("javascript"));
}

TEST_F(Controller, ARuleInAnEmptyTextTakesTheTypingFormatAndUndoesToNothing)
{
    controller->textView()->setCurrentCharFormat(bold());
    doc()->clearUndoRedoStacks(); // the empty paragraph took the typing format
    controller->insertLine();
    // characterCount() includes the final paragraph separator that every document has, so an empty
    // text counts 1. Subtracting it leaves the rule as the single character inserted.
    ASSERT_EQ(doc()->characterCount() - 1, 1);
    QTextCursor c(doc());
    c.setPosition(1);
    const QTextCharFormat rule = c.charFormat();
    EXPECT_EQ(attachmentKind(rule), LVAttachmentKind::Rule);
    EXPECT_EQ(rule.anchorHref(), "lvtag://hr");
    EXPECT_EQ(rule.fontWeight(), QFont::Bold);
    // Inserting the object, its link and the typing format has to be grouped into one step;
    // otherwise a single undo would leave a half-formatted object behind.
    EXPECT_EQ(undoSteps(doc()), 1);
    doc()->undo();
    EXPECT_TRUE(doc()->isEmpty());
}

TEST_F(Controller, UndoOfAPictureOverASelectionBringsTheTextBack)
{
    append(QStringLiteral("abcdef"));
    doc()->clearUndoRedoStacks();
    select(1, 3);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // The chooser reports through a callback, and a null path means that the user cancelled. The
    // fake calls back at once, so the result can be checked right after insertImage().
    controller->setPictureChooser([](QWidget *, std::function<void(const QString &)> chosen) { chosen(QString()); });
    controller->insertImage(); // nothing chosen: nothing inserted
    EXPECT_FALSE(doc()->isUndoAvailable());
    // Characters 1..3, "bcd", are replaced by one object character. Deleting and inserting form
    // one undo step, which is why a single undo restores the whole word.
    controller->insertPicture(image);
    EXPECT_EQ(doc()->toPlainText(), "a" + objectReplacementCharacter() + "ef");
    doc()->undo();
    EXPECT_EQ(doc()->toPlainText(), "abcdef");
}

TEST_F(Controller, PastedPicturesBecomeFilesInTheResourceFolder)
{
    QImage image(12, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QMimeData data;
    data.setImageData(image);

    // Without a folder the data stays with the object.
    ASSERT_TRUE(controller->insertAttachmentsFromMimeData(&data));
    QTextCursor c(doc());
    c.setPosition(1);
    EXPECT_EQ(attachmentKind(c.charFormat()), LVAttachmentKind::Picture);
    // With no folder to write to, the picture travels as bytes in the character format and has no
    // file URL. Once a folder is set, as below, the object refers to a file instead.
    EXPECT_FALSE(c.charFormat().property(LVTextProperty::FileData).toByteArray().isEmpty());
    EXPECT_FALSE(c.charFormat().property(LVTextProperty::FileURL).toUrl().isValid());

    QTemporaryDir folder;
    controller->setResourceBasePath(QUrl::fromLocalFile(folder.path()));
    // Empties the text so that the next picture is again the first character and is read from
    // position 1.
    doc()->clear();
    ASSERT_TRUE(controller->insertAttachmentsFromMimeData(&data));
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The file name is generated: the prefix, 36 characters of upper-case hexadecimal digits and
    // hyphens, then the extension. The pattern is anchored at both ends so nothing may be added
    // around it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-LV-[0-9A-F-]{36}\\.png$")).match(files.first()).hasMatch())
        << files.first().toStdString();
    c = QTextCursor(doc());
    c.setPosition(1);
    const QTextCharFormat picture = c.charFormat();
    EXPECT_EQ(picture.property(LVTextProperty::FileURL).toUrl(), QUrl::fromLocalFile(folder.filePath(files.first())));
    EXPECT_EQ(cellImage(picture).size(), QSize(12, 6));

    // A double click opens that file, and only files of the folder.
    QList<QUrl> opened;
    controller->setFileOpener([&opened](const QUrl &url) { opened << url; });
    controller->doubleClickedOnCell(picture, 0);
    EXPECT_EQ(opened.size(), 1);
    // A picture that names a file outside the folder, and then a rule, which has no file. Neither
    // may reach the opener, so the count stays at 1.
    controller->doubleClickedOnCell(makePicture(image, QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))), 0);
    controller->doubleClickedOnCell(makeRule(), 0);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Controller, DroppedFilesAreCopiedUnderASafeName)
{
    QTemporaryDir source;
    QTemporaryDir folder;
    controller->setResourceBasePath(QUrl::fromLocalFile(folder.path()));
    // What follows the dot, "t;x t", contains a semicolon and a space. It is not accepted as an
    // extension, and the copy gets the fallback "dat".
    const QString hostile = source.filePath(QStringLiteral("notes.t;x t"));
    QFile f(hostile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain words");
    f.close();
    const QString link = source.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(hostile, link));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(hostile), QUrl::fromLocalFile(link)});

    ASSERT_TRUE(controller->insertAttachmentsFromMimeData(&data));

    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1); // the symbolic link is not copied
    EXPECT_TRUE(files.first().endsWith(".dat")) << files.first().toStdString();
    // One object in the text for two URLs: the skipped link leaves no placeholder behind.
    EXPECT_EQ(doc()->characterCount() - 1, 1);

    // An accepted extension keeps its case. Empty text, a path separator, dots and a 17-character
    // extension each give the second argument instead.
    for (auto [extension, expected] : {std::pair{"png", "png"}, {"JPEG", "JPEG"}, {"", "dat"}, {"a/b", "dat"},
                                       {"12345678901234567", "dat"}, {"..", "dat"}})
        EXPECT_EQ(LVRichTextEditorController::safeExtension(extension, "dat"), expected) << extension;
}

TEST_F(Controller, PrintingWritesTheTextAndLeavesTheEditorAlone)
{
    append(QStringLiteral("A line long enough to wrap on a page, and a second paragraph\nafter it"), bold());
    select(3, 2);
    // Text, formats, undo state and selection are recorded first, because printing needs a layout
    // for the page and must not leave traces of it in the document being edited.
    const QString before = dump(doc());
    const bool undo = doc()->isUndoAvailable();
    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(QStringLiteral("note.pdf")));

    controller->KMDCustomPrintHandler(&printer);

    QFile pdf(out.filePath(QStringLiteral("note.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Checks the signature at the start of the file, enough to show that a PDF was really written
    // and not just an empty file created.
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    EXPECT_EQ(dump(doc()), before);
    EXPECT_EQ(doc()->isUndoAvailable(), undo);
    EXPECT_EQ(controller->selectedTextRanges(), (QList<LVTextRange>{{3, 2}}));
}

TEST_F(Controller, InstalledPicturesBecomeObjectsOnlyFromTheResourceFolder)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString inside = folder.filePath(QStringLiteral("pic.png"));
    const QString outside = elsewhere.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(image.save(inside));
    ASSERT_TRUE(image.save(outside));
    controller->setResourceBasePath(QUrl::fromLocalFile(folder.path()));
    QTextDocument text;
    // Three sources in one paragraph: a file in the folder, a file of the same name elsewhere, and
    // a network address. Equal file names make sure that the decision rests on the folder.
    text.setHtml(QStringLiteral("<p>a<img src=\"%1\">b<img src=\"%2\">c<img src=\"http://127.0.0.1:9/x.png\"></p>")
                     .arg(QUrl::fromLocalFile(inside).toString(), QUrl::fromLocalFile(outside).toString()));

    controller->setAttributedString(text);

    // Pictures that are not taken stay as plain object characters, so the text keeps its length
    // and the letters keep their positions.
    EXPECT_EQ(dump(doc()), "[] a{} [picture]{} b{} [object]{} c{} [object]{}");
    QTextCursor c(doc());
    // The letter "a" is at 0 and the picture at 1, so position 2 is the one whose charFormat()
    // describes the picture.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().property(LVTextProperty::FileURL).toUrl(), QUrl::fromLocalFile(inside));
    EXPECT_FALSE(controller->dirty());
    // The view reads no file outside the folder, not even through the document's own fallback.
    EXPECT_TRUE(qvariant_cast<QImage>(doc()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(outside))).isNull());
}

TEST_F(Controller, TheEditorGrabShowsTheBoxesAndTheRuleWhereTheLayoutPutsThem)
{
    append(QStringLiteral("Title"), bold());
    append(QStringLiteral("\none\ntwo\n"), QTextCharFormat());
    // "Title" and its break take 0..5, so 6 with length 7 covers "one\ntwo". The list markers are
    // added as text, which shifts everything behind them; later positions are therefore read from
    // the cursor and not counted by hand.
    select(6, 7);
    controller->applyListStyle(LVListStyles::disc);
    QTextCursor end(doc());
    end.movePosition(QTextCursor::End); // the empty paragraph after the list
    end.insertText(objectReplacementCharacter(), linked(makeCheckbox(false), QStringLiteral("checkbox://false")));
    end.insertText(QStringLiteral(" "), QTextCharFormat());
    // Taken before the insertion: it is the caret position in front of the ticked box, where its
    // drawing starts.
    const int checkedBox = end.position();
    end.insertText(objectReplacementCharacter(), linked(makeCheckbox(true), QStringLiteral("checkbox://true")));
    end.insertText(QStringLiteral("\n"), QTextCharFormat());
    const int rule = end.position();
    end.insertText(objectReplacementCharacter(), linked(makeRule(), QStringLiteral("lvtag://hr")));
    end.insertText(QStringLiteral("\n"), QTextCharFormat());
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    end.insertText(objectReplacementCharacter(), makePicture(red));
    select(1);

    controller->resize(600, 400);
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    // Lets pending layout and paint events finish, so the picture taken next shows the final
    // state.
    QCoreApplication::processEvents();
    const QImage grab = controller->grab().toImage();
    grab.save(QStringLiteral("richtext_editor_grab.png")); // kept next to the test for a look

    EXPECT_TRUE(controller->boldButton()->isChecked());
    const QString block = QStringLiteral("[margin=36/-36 tabs=%1 list={disc}]").arg(kListTabs);
    EXPECT_EQ(dump(doc()), "[] Title{b}\n" + block + " \\t\u2022\\tone{}\n" + block + " \\t\u2022\\ttwo{}\n"
                               "[] [box:off]{link=checkbox://false}  {} [box:on]{link=checkbox://true}\n"
                               "[] [rule]{link=lvtag://hr}\n[] [picture]{}");

    // cursorRect() is relative to the viewport while the grab covers the whole controller with its
    // toolbar, so the corner is mapped from one to the other.
    auto rectOf = [this](int position) {
        QTextCursor c(doc());
        c.setPosition(position);
        const QRect caret = controller->textView()->cursorRect(c);
        return QRect(controller->textView()->viewport()->mapTo(controller.get(), caret.topLeft()), caret.size());
    };
    const qreal dpr = grab.devicePixelRatio();
    // The grab is stored in device pixels. At a ratio of 2, the point (10, 5) is read at pixel
    // (20, 10).
    auto pixel = [&](int x, int y) { return QColor(grab.pixel(int(x * dpr), int(y * dpr))); };
    // The ticked box: its blue inside a 20-point square that starts at the caret before it.
    const QRect box = rectOf(checkedBox);
    int blue = 0;
    // The scan reaches 12 points above and below the caret because the box may be taller than the
    // line's text. Strong blue with little red leaves out white, grey and black pixels.
    for (int y = box.top() - 12; y < box.bottom() + 12; ++y)
        for (int x = box.left(); x < box.left() + 20; ++x)
            if (pixel(x, y).blue() > 200 && pixel(x, y).red() < 120)
                ++blue;
    EXPECT_GT(blue, 150);
    // The rule: a light grey line across its line.
    const QRect line = rectOf(rule);
    int greyRows = 0;
    // A row counts when two points 200 apart are both exactly light grey, so it must be a line
    // running across and not a stray pixel. One matching row means a rule one point thick.
    for (int y = line.top() - 4; y < line.bottom() + 4; ++y)
        if (pixel(line.left() + 100, y) == QColor(Qt::lightGray) && pixel(line.left() + 300, y) == QColor(Qt::lightGray))
            ++greyRows;
    EXPECT_EQ(greyRows, 1);
}

TEST_F(Controller, TheBackgroundFollowsTheLightnessOfTheApplicationPalette)
{
    QWidget host; // as hosts hold it: inside a window
    controller->setParent(&host);
    EXPECT_EQ(controller->palette().color(QPalette::Window), QColor(Qt::white));
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // 0.196 of 255 is about 50, so the dark background is the editor's own grey and not the
    // palette's 30.
    EXPECT_EQ(controller->palette().color(QPalette::Window), QColor::fromRgbF(0.196f, 0.196f, 0.196f));
    // The application palette is shared by the whole process; left dark, it would reach the tests
    // that run afterwards.
    QApplication::setPalette(original);
    EXPECT_EQ(controller->palette().color(QPalette::Window), QColor(Qt::white));
    // The host is a local object and would delete its children at the end of the test, while the
    // fixture's unique_ptr deletes the controller too. Detaching it leaves one owner.
    controller->setParent(nullptr);
}

TEST_F(Controller, ArrowKeysStepOverListMarkers)
{
    append(QStringLiteral("one\ntwo"));
    select(0, 7);
    controller->applyListStyle(LVListStyles::decimalPeriod);
    // "\t1.\tone" 0..6, break 7, "\t2.\ttwo" from 8: the caret after the second marker.
    select(12);
    QTest::keyClick(controller->textView(), Qt::Key_Left);
    // From 12, one key press passes the four marker characters 8..11 and the break, and stops at
    // 7, the end of "one". The caret never rests inside the marker.
    EXPECT_EQ(controller->textView()->textCursor().position(), 7);
    QTest::keyClick(controller->textView(), Qt::Key_Right);
    EXPECT_EQ(controller->textView()->textCursor().position(), 12);
}

TEST_F(Controller, TheBoldButtonAtTheEndOfTheTextMakesWhatIsTypedNextBold)
{
    append(QStringLiteral("ab"));
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    // A caret behind the last character has no text to format, so the button can only set the
    // format for what is typed next. That format must outlast the click and still be in force when
    // the key arrives.
    select(2);
    controller->textView()->setFocus();
    QTest::mouseClick(controller->boldButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->boldButton()->isChecked());
    QTest::keyClicks(controller->textView(), QStringLiteral("c"));
    EXPECT_EQ(dump(doc()), "[] ab{} c{b}");
    EXPECT_TRUE(controller->boldButton()->isChecked());
}

TEST_F(Controller, OversizeFilesAreRefusedWithAMessage)
{
    QTemporaryDir source;
    QFile big(source.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused. Resizing sets the length
    // without writing the content.
    ASSERT_TRUE(big.resize(LVRichTextEditorController::kMaximumAttachmentBytes + 1)); // sparse
    big.close();
    QStringList messages;
    controller->setMessagePresenter([&messages](const QString &m) { messages << m; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(big.fileName())});

    // True although nothing is inserted: the data was recognised and refused with a message, which
    // is different from data the editor has no use for.
    EXPECT_TRUE(controller->insertAttachmentsFromMimeData(&data));

    EXPECT_TRUE(doc()->isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("big.bin"));
}

TEST_F(Controller, PastedHtmlKeepsTextFormatsAndLinksButFetchesNoPictures)
{
    // Not deleted here, because the clipboard takes ownership of the object in setMimeData().
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>bold</b> <a href=\"https://example.org/\">link</a>"
                                 "<img src=\"http://127.0.0.1:9/x.png\"><img src=\"file:///etc/hostname\">"));
    QApplication::clipboard()->setMimeData(mime);
    controller->textView()->paste();
    QCoreApplication::processEvents(); // the queued picture pass

    const QString text = dump(doc());
    EXPECT_TRUE(text.contains("bold{b}")) << text.toStdString();
    EXPECT_TRUE(text.contains("link=https://example.org/}")) << text.toStdString();
    EXPECT_FALSE(text.contains("[picture]")) << text.toStdString();
}

TEST_F(Controller, PicturesOverTheReaderLimitAreRefused)
{
    QTemporaryDir source;
    // 1200 x 1200 pixels at 4 bytes are 5,760,000 bytes, well over the limit of one megabyte set
    // below.
    QImage large(1200, 1200, QImage::Format_ARGB32);
    large.fill(Qt::gray);
    const QString path = source.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(large.save(path));
    QStringList messages;
    controller->setMessagePresenter([&messages](const QString &m) { messages << m; });
    // The limit is global to the process, so it is saved and put back. Up to that point only
    // EXPECT checks are used: a failing ASSERT would return early and leave the low limit in
    // place.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1); // megabytes

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(controller->insertAttachmentsFromMimeData(&file));
    QMimeData pasted;
    // This picture is already decoded and does not need the reader, yet the same limit applies to
    // it. Each of the two routes gives its own message.
    pasted.setImageData(large);
    EXPECT_TRUE(controller->insertAttachmentsFromMimeData(&pasted));
    QImageReader::setAllocationLimit(limit);

    EXPECT_TRUE(doc()->isEmpty());
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(Controller, TheChosenFontFamilyStaysChosenAcrossAppearances)
{
    append(QStringLiteral("ab"));
    select(0, 2);
    controller->show();
    QComboBox *fonts = controller->fontButton();
    ASSERT_GT(fonts->count(), 0);
    const QString chosen = fonts->itemText(fonts->count() - 1);
    // Setting the index in code does not send the signal a user's choice would, so the handler is
    // called directly afterwards.
    fonts->setCurrentIndex(fonts->count() - 1);
    controller->fontFamilySelected(); // the choice applies to the selection
    controller->hide();
    controller->show();
    EXPECT_EQ(fonts->currentText(), chosen);
    QStringList items;
    for (int i = 0; i < fonts->count(); ++i)
        items << fonts->itemText(i);
    // Sorting the entries again must change nothing, which shows that the list is in sorted order
    // after the second appearance.
    EXPECT_EQ(items, LVRichTextEditorController::sortedFontFamilies(items));
}

// A size typed into the size box is applied when the box is left, not only on Return.
TEST_F(Controller, ASizeTypedIntoTheBoxIsAppliedWhenTheBoxIsLeft)
{
    controller->show();
    controller->activateWindow();
    QApplication::setActiveWindow(controller.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
    struct Case {
        const char *name;
        const char *typed;
        // The way of leaving the box differs by case, so it is stored as a function: Tab is sent
        // to the box, while the click is imitated by giving the text the focus with the mouse
        // reason.
        std::function<void(QLineEdit *)> leave;
        qreal expected;
    };
    const Case cases[] = {
        {"Tab", "15", [](QLineEdit *box) { QTest::keyClick(box, Qt::Key_Tab); }, 15},
        {"a click into the text", "17", [this](QLineEdit *) { controller->textView()->setFocus(Qt::MouseFocusReason); }, 17},
        {"a size that is not listed, by Tab", "31", [](QLineEdit *box) { QTest::keyClick(box, Qt::Key_Tab); }, 31},
        {"Tab after a unit", "12pt", [](QLineEdit *box) { QTest::keyClick(box, Qt::Key_Tab); }, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc()->clear();
        append(QStringLiteral("word"), sized(10));
        select(0, 4);
        QLineEdit *box = controller->fontSizeButton()->lineEdit();
        controller->fontSizeButton()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(box->hasFocus());
        // The typed characters replace the old size. Without selecting it first, "15" would be
        // added to the "10" already there.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // Makes sure that the box holds exactly what was typed, without completion or filtering,
        // so a wrong size later is due to the leaving and not to the typing.
        ASSERT_EQ(box->text(), QString::fromLatin1(c.typed));
        c.leave(box);
        EXPECT_FALSE(box->hasFocus());
        EXPECT_EQ(doc()->begin().begin().fragment().charFormat().fontPointSize(), c.expected);
        // After an applied size the focus has to return to the text, possibly a few events later,
        // hence the polling. For the refused "12pt" only the loss of focus and the unchanged size
        // are checked.
        if (c.expected != 10) {
            QTRY_VERIFY_WITH_TIMEOUT(controller->textView()->hasFocus(), 60000);
        }
    }
}

// The editor's own keys in the text view, as its toolbar controls act.
TEST_F(Controller, FormattingShortcutsActAsTheirButtons)
{
    controller->show();
    controller->activateWindow();
    QApplication::setActiveWindow(controller.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
    struct Case {
        const char *name;
        const char *text;
        int selectFrom, selectLength;
        // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier, not as Key_Tab, so
        // the table names that key.
        QKeyCombination key;
        const char *typed;
        const char *expected; // dump() of the text afterwards
    };
    const Case cases[] = {
        {"Ctrl+B at the end makes what is typed next bold", "ab", 2, 0, Qt::CTRL | Qt::Key_B, "c", "[] ab{} c{b}"},
        {"Ctrl+I over a selection", "ab", 0, 2, Qt::CTRL | Qt::Key_I, "", "[] ab{i}"},
        {"Ctrl+U over a selection", "ab", 0, 1, Qt::CTRL | Qt::Key_U, "", "[] a{u} b{}"},
        {"Shift+Tab takes a leading tab away", "\tab", 1, 0, Qt::SHIFT | Qt::Key_Backtab, "", "[] ab{}"},
        {"Tab indents", "ab", 0, 0, QKeyCombination(Qt::Key_Tab), "", "[] \\tab{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc()->clear();
        append(QString::fromUtf8(c.text));
        controller->textView()->setFocus();
        // The selection is set after the text is rebuilt, since clear() has moved the caret. In
        // the Shift+Tab case it stands at 1, right behind the tab that is to go.
        select(c.selectFrom, c.selectLength);
        QTest::keyClick(controller->textView(), c.key.key(), c.key.keyboardModifiers());
        // An empty string means that the shortcut alone is the test; only the Ctrl+B case types
        // something to see the pending format take effect.
        if (*c.typed)
            QTest::keyClicks(controller->textView(), QString::fromUtf8(c.typed));
        EXPECT_EQ(dump(doc()), QString::fromUtf8(c.expected));
    }
    // Bold again over the bold text takes it away, as the button does.
    doc()->clear();
    append(QStringLiteral("ab"), bold());
    select(0, 2);
    QTest::keyClick(controller->textView(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(dump(doc()), "[] ab{}");
    EXPECT_FALSE(controller->boldButton()->isChecked());
}

// The font and size boxes name what the selection has, also for a family that is not installed
// and for a size given in pixels (the note font's).
TEST_F(Controller, TheFontAndSizeBoxesShowTheSelectionsFamilyAndSize)
{
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    struct Case {
        const char *name;
        std::function<void(QTextCharFormat &)> format;
        QString family;
        QString size;
    };
    // The first entry of the box serves as an installed family, so the test does not rely on a
    // particular font on the machine.
    const QString installed = controller->fontButton()->itemText(0);
    ASSERT_FALSE(installed.isEmpty());
    const Case cases[] = {
        {"an installed family in points", [&](QTextCharFormat &f) { f.setFontFamilies({installed}); f.setFontPointSize(15); }, installed, "15"},
        {"a family that is not installed", [](QTextCharFormat &f) { f.setFontFamilies({QStringLiteral("No Such Family 139")}); f.setFontPointSize(11); },
         QStringLiteral("No Such Family 139"), "11"},
        {"a size in pixels", [&](QTextCharFormat &f) { f.setFontFamilies({installed}); f.setProperty(QTextFormat::FontPixelSize, 17); }, installed, "17"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc()->clear();
        QTextCharFormat format;
        c.format(format);
        append(QStringLiteral("word"), format);
        select(0, 4);
        controller->updateToolbarWithTextTraits();
        QComboBox *box = controller->fontButton();
        // An installed family is the current entry. One that is not installed has no entry to
        // select, so the index is -1 and the name appears as placeholder text; the check reads
        // whichever of the two is in use.
        EXPECT_EQ(box->currentIndex() >= 0 ? box->currentText() : box->placeholderText(), c.family);
        // A pixel size is shown as its plain number, 17 for 17 pixels, without conversion to
        // points.
        EXPECT_EQ(controller->fontSizeButton()->currentText(), c.size);
    }
    // The last selection is not in a list, so no entry is chosen and the box shows its title
    // instead of a marker.
    EXPECT_EQ(controller->listMenuButton()->currentIndex(), -1);
    EXPECT_EQ(controller->listMenuButton()->placeholderText(), QStringLiteral("List"));
}

} // namespace controller_test
