/*
 * Compares two groups by title and rows; the drop action takes no part.
 */
#include "notes/NoteRowHeader.h"

#include "calendarviews/RowListEquality.h"

bool NoteRowHeader::isEqual(const NoteRowHeader &other) const
{
    return title == other.title &&
           rowListsEqual(noteRows, other.noteRows, [](const NoteRow &a, const NoteRow &b) { return a.isEqual(b); });
}
