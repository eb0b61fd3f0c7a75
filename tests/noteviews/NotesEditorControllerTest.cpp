// The "Comments" pane: switching rich notes to plain and back, typed text arriving as the notes,
// the placeholder, and the start-up registration of its maker.
#include "editors/SubEditorFactory.h"
#include "noteviews/NoteViewServices.h"
#include "noteviews/NotesEditorController.h"
#include "app/AppServices.h"
#include "focus/KMDFocusRowRenderers.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// The sample holds exactly one bold word, so its plain text is "Hello bold" with or without the
// format, and only the exported HTML shows whether the bold survived.
QTextDocumentFragment rich() { return QTextDocumentFragment::fromHtml(QStringLiteral("<p>Hello <b>bold</b></p>")); }
// Qt exports the weight as an inline style and not as a bold tag, so the search is for that exact
// style text.
bool hasBold(const QTextDocumentFragment &f) { return f.toHtml().contains(QStringLiteral("font-weight:700")); }

TEST(NotesEditorController, RichToPlainAndBack)
{
    const struct {
        const char *name;
        bool setInBetween;
        bool boldAfter;
        QString textAfter;
    } cases[] = {
        {"back without editing restores the rich text", false, true, QStringLiteral("Hello bold")},
        {"plain notes set in between stay", true, false, QStringLiteral("typed")},
    };
    for (const auto &c : cases) {
        NotesEditorController pane;
        pane.setIsRichText(true);
        pane.setNotes(rich());
        // The pane was set to rich first, so this toggle goes to plain: the words must stay and
        // the bold must go.
        pane.toggleRichTextOption();
        EXPECT_FALSE(pane.isRichText()) << c.name;
        EXPECT_EQ(pane.notes().toPlainText(), QStringLiteral("Hello bold")) << c.name;
        EXPECT_FALSE(hasBold(pane.notes())) << c.name;
        if (c.setInBetween)
            pane.setNotes(QTextDocumentFragment::fromPlainText(QStringLiteral("typed")));
        // With untouched notes the bold returns, so the pane has to remember the rich version
        // while it is plain. Notes set in between win over that memory: the result is "typed", not
        // "Hello bold".
        pane.toggleRichTextOption();
        EXPECT_TRUE(pane.isRichText()) << c.name;
        EXPECT_EQ(hasBold(pane.notes()), c.boldAfter) << c.name;
        EXPECT_EQ(pane.notes().toPlainText(), c.textAfter) << c.name;
    }
    // Plain mode without notes only changes the mode.
    NotesEditorController empty;
    // A new pane starts plain, so the two toggles go to rich and back. The spy watches both, and
    // neither may announce a change of notes.
    QSignalSpy notes(&empty, &NotesEditorController::notesChanged);
    empty.toggleRichTextOption();
    EXPECT_TRUE(empty.isRichText());
    empty.toggleRichTextOption();
    EXPECT_FALSE(empty.isRichText());
    EXPECT_EQ(notes.count(), 0);
}

TEST(NotesEditorController, TypedTextBecomesTheNotesAndThePlaceholderShows)
{
    NotesEditorController pane;
    pane.setNotes(QTextDocumentFragment::fromPlainText(QStringLiteral("a")));
    // Attached after setNotes, so that the count below covers the typing alone.
    QSignalSpy notes(&pane, &NotesEditorController::notesChanged);
    QTextEdit *field = pane.commentsField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("a"));
    EXPECT_FALSE(field->acceptRichText());
    // Without this the keys could land in front of the "a" and give "bca".
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("bc"));
    EXPECT_EQ(pane.notes().toPlainText(), QStringLiteral("abc"));
    // One signal for each key: "b" and "c" make 2.
    EXPECT_EQ(notes.count(), 2);
    pane.viewBecameActive();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add Note Placeholder"));
    // The field already exists here and refused rich text above, so the mode change has to reach a
    // live field.
    pane.setIsRichText(true);
    EXPECT_TRUE(field->acceptRichText());
}

TEST(NotesEditorController, StartUpRegistersTheCommentsMaker)
{
    // The makers are static state. Removing this one first proves that the registration below put
    // it there.
    SubEditorFactory::removeMaker(QStringLiteral("Comments"));
    NoteViewServices::registerServices();
    EXPECT_TRUE(SubEditorFactory::hasMaker(QStringLiteral("Comments")));
    SubEditorFactory factory;
    EXPECT_NE(qobject_cast<NotesEditorController *>(factory.notesEditor()), nullptr);
    // Puts process-wide state back, so that later tests in the same run don't start with this
    // test's registrations.
    SubEditorFactory::removeMaker(QStringLiteral("Comments"));
    KMDFocusRowRenderers::reset();
    km::app::AppServices::shared().setNoteEditor(nullptr);
}

} // namespace

namespace {

TEST(NotesEditorController, ExpandedWindowGivesItsTextBackAsRichNotes)
{
    NotesEditorController pane;
    pane.setNotes(QTextDocumentFragment::fromPlainText(QStringLiteral("plain")));
    EXPECT_FALSE(pane.isRichText());
    pane.expandNotesEditor();
    ASSERT_NE(pane.richTextEditorWindow(), nullptr);
    QCoreApplication::processEvents();
    // While the window is open the pane's own field is locked and its height constraint is at 20,
    // which leaves one place to edit the text.
    EXPECT_TRUE(pane.commentsField()->isReadOnly());
    EXPECT_EQ(pane.heightConstraint()->constant(), 20);
    auto *editor = pane.richTextEditorWindow()->findChild<QTextEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" more"));
    // Pressing expand again closes the window and brings the text back.
    pane.expandNotesEditor();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.richTextEditorWindow(), nullptr);
    // The pane was plain before the window opened; the text coming back switches it to rich.
    EXPECT_TRUE(pane.isRichText());
    EXPECT_EQ(pane.notes().toPlainText(), QStringLiteral("plain more"));
    EXPECT_FALSE(pane.commentsField()->isReadOnly());
    // The returned text replaces the document without an undo step, so undo can't bring back the
    // text from before the window opened.
    EXPECT_FALSE(pane.commentsField()->document()->isUndoAvailable());

    // Hiding the pane while the window is open keeps the text.
    pane.expandNotesEditor();
    QCoreApplication::processEvents();
    // Nobody presses expand a second time here, so the disappearing pane itself has to close the
    // window and take over its text.
    pane.viewWillDisappear();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.richTextEditorWindow(), nullptr);
    EXPECT_EQ(pane.notes().toPlainText(), QStringLiteral("plain more"));
}

} // namespace
