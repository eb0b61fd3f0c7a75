#include "noteviews/NotesEditorController.h"

#include "platform/base/KMLocalizedString.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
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
        if (m_showing)
            return;
        m_notes = QTextDocumentFragment(m_commentsField->document());
        m_tempRichTextNotes.reset();
        emit notesChanged();
    });
    applyMode();
}

NotesEditorController::~NotesEditorController() = default;

void NotesEditorController::setIsRichText(bool rich)
{
    if (m_isRichText == rich)
        return;
    m_isRichText = rich;
    emit isRichTextChanged();
    applyMode();
}

void NotesEditorController::setNotes(const QTextDocumentFragment &notes)
{
    m_notes = notes;
    m_tempRichTextNotes.reset();
    showNotes();
    emit notesChanged();
}

void NotesEditorController::applyMode()
{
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

void NotesEditorController::toggleRichTextOption()
{
    if (m_isRichText) {
        setIsRichText(false);
        if (!m_notes.isEmpty()) {
            const QTextDocumentFragment rich = m_notes;
            setNotes(QTextDocumentFragment::fromPlainText(rich.toPlainText()));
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
