// What start-up registers of the note views: the note editor service of the application, the note
// row renderer, the "Comments" pane maker and the focus list's note row actions.
#pragma once

#include "app/AppServices.h"

class NoteEditorService : public km::app::INoteEditorService {
public:
    QWidget *makeNoteEditorController() override;
    QWidget *makeNoteEditorControllerWithReferenceDate(km::Date referenceDate) override;
    QWidget *makeNoteEditorControllerForNote(const AlmanderID &note) override;
};

namespace NoteViewServices {
void registerServices();
} // namespace NoteViewServices
