// The note rows' part of the focus list's row actions, made by the note views (an area above this
// one) and registered through ServiceSlot at start-up. Without one note rows have no menu, and
// their deletes and duplicates are only logged.
#pragma once

#include "focus/IFocusRowActions.h"

class IFocusNoteRowActions {
public:
    virtual ~IFocusNoteRowActions() = default;
    // The menu of the notes; null for none.
    virtual std::shared_ptr<QMenu> menuForNotes(const QList<AlmanderID> &notes, IFocusRowActions::Host &host) = 0;
    virtual void deleteNotes(const QList<AlmanderID> &notes, IFocusRowActions::Host &host) = 0;
    virtual void duplicateNotes(const QList<AlmanderID> &notes) = 0;
};
