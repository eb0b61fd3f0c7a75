/*
 * Keeps the notes in m_notes and shows them in a text field, with changes flowing both ways.
 * Typing goes from the field's document into m_notes; setNotes() goes from m_notes into the field,
 * with m_showing holding back the echo. While the separate window is open it edits a copy, which
 * richTextEditorWillDisappear() brings back through setNotes(). Both paths drop the kept rich
 * text, so it never overrides newer notes.
 */
#include "noteviews/NotesEditorController.h"

#include "app/WindowFrameStore.h"
#include "platform/base/KMLocalizedString.h"
#include "richtext/LVRichTextEditorController.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

NotesEditorController::NotesEditorController(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_commentsField = new QTextEdit(view);
    m_commentsField->setObjectName(QStringLiteral("commentsField"));
    m_commentsField->setMinimumHeight(20);
    layout->addWidget(m_commentsField);
    view->resize(300, 120);
    setView(view);
    awakeFromNib();
    // Typed text arrives as the notes; the kept rich text goes with it.
    connect(m_commentsField->document(), &QTextDocument::contentsChanged, this, [this] {
        // showNotes() changes the document too; without this check its clear() would overwrite
        // m_notes with nothing before they are inserted.
        if (m_showing)
            return;
        m_notes = QTextDocumentFragment(m_commentsField->document());
        m_tempRichTextNotes.reset();
        emit notesChanged();
    });
    applyMode();
}

NotesEditorController::~NotesEditorController()
{
    // The window has no parent and deletes itself only when closed, and its editor was given this
    // controller, so it must not outlive it.
    if (m_window)
        delete m_window.data();
}

void NotesEditorController::setIsRichText(bool rich)
{
    // An unchanged value sends no signal, which ends the round trip of a two-way binding.
    if (m_isRichText == rich)
        return;
    m_isRichText = rich;
    emit isRichTextChanged();
    applyMode();
}

void NotesEditorController::setNotes(const QTextDocumentFragment &notes)
{
    // Copy before the reset: toggleRichTextOption() passes a reference into m_tempRichTextNotes
    // itself.
    m_notes = notes;
    m_tempRichTextNotes.reset();
    showNotes();
    emit notesChanged();
}

void NotesEditorController::applyMode()
{
    // The field is a QPointer and turns null when the view is destroyed.
    if (!m_commentsField)
        return;
    m_commentsField->setAcceptRichText(m_isRichText);
    if (m_isRichText || !m_notes.isEmpty())
        m_commentsField->setCurrentCharFormat(QTextCharFormat());
}

void NotesEditorController::showNotes()
{
    if (!m_commentsField)
        return;
    m_showing = true;
    m_commentsField->document()->clear();
    QTextCursor(m_commentsField->document()).insertFragment(m_notes);
    m_showing = false;
}

// Bold "Call" becomes plain "Call" with the bold version kept; toggling again brings the bold
// back. If a letter is typed in between, the kept version is gone and the typed text stays as it
// is.
void NotesEditorController::toggleRichTextOption()
{
    if (m_isRichText) {
        setIsRichText(false);
        if (!m_notes.isEmpty()) {
            const QTextDocumentFragment rich = m_notes;
            setNotes(QTextDocumentFragment::fromPlainText(rich.toPlainText()));
            // Has to follow setNotes(), which resets the kept text.
            m_tempRichTextNotes = rich;
        }
    } else {
        setIsRichText(true);
        if (m_tempRichTextNotes && !m_tempRichTextNotes->toPlainText().isEmpty())
            setNotes(*m_tempRichTextNotes); // clears the kept text
    }
}

void NotesEditorController::_clearUndoStack()
{
    if (m_commentsField)
        m_commentsField->document()->clearUndoRedoStacks();
}

void NotesEditorController::viewBecameActive()
{
    SubEditorViewController::viewBecameActive();
    if (!m_commentsField)
        return;
    m_commentsField->setPlaceholderText(KMLocalizedString(QStringLiteral("Add Note Placeholder")));
    applyMode();
}

QWidget *NotesEditorController::initialFirstResponder() const { return m_commentsField; }

namespace {
void setFieldOpacity(QWidget *field, double opacity)
{
    // Reuses the field's effect, since setting a new one would delete the old one.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(field->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(field);
        field->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Keeps its frame under "RTEWindow" and goes when closed.
class RichTextWindow : public QWidget {
public:
    RichTextWindow()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(KMLocalizedString(QStringLiteral("Note")));
        const QByteArray frame = km::app::WindowFrameStore::shared().frame(QStringLiteral("RTEWindow"));
        // restoreGeometry() refuses bytes it cannot read; the default size then applies, as on
        // first use.
        if (frame.isEmpty() || !restoreGeometry(frame))
            resize(520, 420);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        km::app::WindowFrameStore::shared().setFrame(QStringLiteral("RTEWindow"), saveGeometry());
        QWidget::closeEvent(event);
    }
};
} // namespace

void NotesEditorController::expandNotesEditor()
{
    // A second call acts as the close command; the pane is restored in
    // richTextEditorWillDisappear(), not here.
    if (m_window) {
        m_window->close();
        return;
    }
    if (SubEditorHeightConstraint *height = heightConstraint())
        height->setConstant(20);
    if (m_commentsField) {
        m_commentsField->setReadOnly(true);
        setFieldOpacity(m_commentsField, 0.5);
    }
    auto *window = new RichTextWindow;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the window the editor's parent, so the released pointer is deleted with the
    // window.
    layout->addWidget(LVRichTextEditorController::editorViewController(this).release());
    m_window = window;
    window->show();
}

std::unique_ptr<QTextDocument> NotesEditorController::richTextEditorInitializeWithAttributedString(LVRichTextEditor *)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor(document.get()).insertFragment(m_notes);
    return document;
}

void NotesEditorController::richTextEditorWillDisappear(LVRichTextEditor *editor)
{
    // Without a window there is nothing to take back. m_takingBack stops a second entry while the
    // signals sent below run other code.
    if (m_takingBack || !m_window)
        return;
    m_takingBack = true;
    if (SubEditorHeightConstraint *height = heightConstraint())
        height->setConstant(defaultHeight());
    if (m_commentsField) {
        m_commentsField->setReadOnly(false);
        setFieldOpacity(m_commentsField, 1.0);
    }
    // Without a text the notes stay as they were before the window opened.
    if (QTextDocument *text = editor ? editor->attributedText() : nullptr)
        setNotes(QTextDocumentFragment(text));
    m_window = nullptr;
    setIsRichText(true);
    if (editor && editor->textView())
        editor->textView()->document()->clearUndoRedoStacks();
    // Otherwise Undo in the pane could take out the notes that showNotes() has just inserted.
    _clearUndoStack();
    m_takingBack = false;
}

void NotesEditorController::viewWillDisappear()
{
    if (m_window)
        m_window->close();
    _clearUndoStack();
}
