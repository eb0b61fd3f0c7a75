// The "Comments" pane of the event and task editors: one text view over the item's notes, plain
// or rich. Switching rich notes to plain keeps their characters and remembers the rich text, which
// comes back on the next switch unless the notes were set in between. The item editor binds its
// "notes" and "notesAreRichText" to "notes" and "isRichText". Never touches the store. Main thread.
#pragma once

#include "editors/SubEditorViewController.h"

#include <QPointer>
#include <QTextDocumentFragment>

#include <optional>

#include <QTextEdit>

class NotesEditorController : public SubEditorViewController {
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
};
