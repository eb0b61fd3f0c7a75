// The "Comments" pane of the event and task editors: one text view over the item's notes, plain
// or rich. Switching rich notes to plain keeps their characters and remembers the rich text, which
// comes back on the next switch unless the notes were set in between. The item editor binds its
// "notes" and "notesAreRichText" to "notes" and "isRichText". Never touches the store. Main thread.
#pragma once

#include "editors/SubEditorViewController.h"
#include "richtext/LVRichTextEditorProtocol.h"

#include <QPointer>
#include <QTextDocumentFragment>

#include <optional>

#include <QTextEdit>

class LVRichTextEditorController;

// Expanding opens the notes in a window of the rich text editor (frame kept as "RTEWindow"); the pane
// shrinks to 20 points, half transparent and read-only, until the window closes and its text comes
// back as rich notes.
class NotesEditorController : public SubEditorViewController, public LVRichTextEditorProtocol {
    Q_OBJECT
    Q_PROPERTY(bool isRichText READ isRichText WRITE setIsRichText NOTIFY isRichTextChanged)
    Q_PROPERTY(QTextDocumentFragment notes READ notes WRITE setNotes NOTIFY notesChanged)
public:
    explicit NotesEditorController(QObject *parent = nullptr);
    ~NotesEditorController() override;

    bool isRichText() const { return m_isRichText; }
    void setIsRichText(bool rich);
    QTextDocumentFragment notes() const { return m_notes; }
    void setNotes(const QTextDocumentFragment &notes);
    QTextEdit *commentsField() const { return m_commentsField; }

    void toggleRichTextOption();
    // Opens the window, or closes it when open.
    void expandNotesEditor();
    QWidget *richTextEditorWindow() const { return m_window; }
    void viewWillDisappear();
    std::unique_ptr<QTextDocument> richTextEditorInitializeWithAttributedString(LVRichTextEditor *editor) override;
    void richTextEditorWillDisappear(LVRichTextEditor *editor) override;
    void _clearUndoStack();
    void viewBecameActive() override;

signals:
    void isRichTextChanged();
    void notesChanged();

protected:
    QWidget *initialFirstResponder() const override;

private:
    void applyMode();
    void showNotes();

    bool m_isRichText = false;
    QTextDocumentFragment m_notes;
    std::optional<QTextDocumentFragment> m_tempRichTextNotes;
    QPointer<QTextEdit> m_commentsField;
    bool m_showing = false;
    QPointer<QWidget> m_window;
    bool m_takingBack = false;
};
