/*
 * Converts stored note HTML to rich text and back through one shared converter.
 */
#include "notes/NoteServices.h"

#include "notes/KMCalNoteAttributedNotes.h"
#include "notes/NSAttributedStringLarvickHTML.h"

#include <QTextCursor>
#include <QTextDocument>

NoteHTMLReader &NoteHTMLReader::shared()
{
    static NoteHTMLReader reader;
    return reader;
}

QTextDocumentFragment NoteHTMLReader::attributedStringForHTML(const QString &html)
{
    // A null or empty document gives an empty fragment. The fragment holds its own copy, so the
    // document can go on return.
    const std::unique_ptr<QTextDocument> doc = km::notehtml::attributedNotesForStoredHTML(html, QString());
    return doc && !doc->isEmpty() ? QTextDocumentFragment(doc.get()) : QTextDocumentFragment();
}

QString NoteHTMLReader::htmlFragment(const QTextDocumentFragment &text)
{
    QTextDocument doc;
    QTextCursor(&doc).insertFragment(text);
    // The leading :: picks the free function; the plain name would find this method.
    return ::htmlFragment(doc);
}

namespace NoteServices {

void registerServices()
{
    IEditorNotesHTMLConverter::setRegistered(&NoteHTMLReader::shared());
}

} // namespace NoteServices
