// What the notes area registers at start-up: the note HTML converter behind the editors' notes slot.
#pragma once

#include "editors/KMDCalendarItemEditorValues.h"

// Stored note HTML to rich text and back, for the editors' comments and the Today summary. Stored
// HTML is read with its to-do elements, rules and files shown (no attachment folder: pictures by
// name only), so that saving it again keeps them.
class NoteHTMLReader : public IEditorNotesHTMLConverter {
public:
    static NoteHTMLReader &shared();
    QTextDocumentFragment attributedStringForHTML(const QString &html) override;
    QString htmlFragment(const QTextDocumentFragment &text) override;
};

namespace NoteServices {
void registerServices();
} // namespace NoteServices
