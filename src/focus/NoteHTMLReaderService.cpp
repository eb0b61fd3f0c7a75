/*
 * Puts the shared note HTML reader behind the focus area's interface.
 */
#include "focus/NoteHTMLReaderService.h"

#include "focus/INoteHTMLReader.h"
#include "notes/NoteServices.h"

#include <QTextDocumentFragment>

namespace {

class FocusNoteHTMLReader : public INoteHTMLReader {
public:
    QTextDocumentFragment attributedStringForHTML(const QString &html) override
    {
        return NoteHTMLReader::shared().attributedStringForHTML(html);
    }
};

} // namespace

namespace NoteHTMLReaderService {

void registerShared()
{
    // The static object keeps the registered pointer valid after this function returns; a second
    // call registers the same object.
    static FocusNoteHTMLReader reader;
    INoteHTMLReader::setRegistered(&reader);
}

} // namespace NoteHTMLReaderService
