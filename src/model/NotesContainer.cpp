/*
 * Keeps the flag under "isHTMLInternal", the one key both accessors share.
 */
#include "model/NotesContainer.h"

bool NotesContainer::isHTML() const
{
    return value(u"isHTMLInternal").toBool();
}

void NotesContainer::setIsHTML(bool html)
{
    setValue(u"isHTMLInternal", html);
}
