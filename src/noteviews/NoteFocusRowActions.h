// The focus list's note rows' actions: the note row menu for the selected notes with the list as its
// delegate, and its delete (with the menu's questions) and duplicate. Registered at start-up.
#pragma once

#include "focus/IFocusNoteRowActions.h"

class NoteFocusRowActions final : public IFocusNoteRowActions {
public:
    // The process's instance, registered in the note row actions' slot (main thread).
    static void registerShared();

    std::shared_ptr<QMenu> menuForNotes(const QList<AlmanderID> &notes, IFocusRowActions::Host &host) override;
    void deleteNotes(const QList<AlmanderID> &notes, IFocusRowActions::Host &host) override;
    void duplicateNotes(const QList<AlmanderID> &notes) override;
};
