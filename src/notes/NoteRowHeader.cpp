#include "notes/NoteRowHeader.h"

bool NoteRowHeader::isEqual(const NoteRowHeader &other) const
{
    if (title != other.title || noteRows.has_value() != other.noteRows.has_value())
        return false;
    if (!noteRows)
        return true;
    if (noteRows->size() != other.noteRows->size())
        return false;
    for (qsizetype i = 0; i < noteRows->size(); ++i)
        if (!(*noteRows)[i].isEqual((*other.noteRows)[i]))
            return false;
    return true;
}
