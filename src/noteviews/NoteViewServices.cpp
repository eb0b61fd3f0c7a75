/*
 * Makes the note editor widgets for the application and enters the note views in the registries
 * where other modules find them by name. Call registerServices() before a view asks for one of
 * these names.
 */
#include "noteviews/NoteViewServices.h"

#include "editors/SubEditorFactory.h"
#include "focus/KMDFocusRowRenderers.h"
#include "noteviews/KMDNotesEditorController.h"
#include "noteviews/NoteFocusRowActions.h"
#include "noteviews/NoteTableCell.h"
#include "noteviews/NotesEditorController.h"

QWidget *NoteEditorService::makeNoteEditorController() { return new KMDNotesEditorController; }

QWidget *NoteEditorService::makeNoteEditorControllerWithReferenceDate(km::Date referenceDate)
{
    // Made without a parent, so the caller has to put the widget into a parent or delete it.
    auto *controller = new KMDNotesEditorController;
    controller->setReferenceDate(referenceDate);
    return controller;
}

QWidget *NoteEditorService::makeNoteEditorControllerForNote(const AlmanderID &note)
{
    auto *controller = new KMDNotesEditorController;
    controller->setNoteAlmanderID(note);
    return controller;
}

namespace NoteViewServices {

void registerServices()
{
    km::app::AppServices::shared().setNoteEditor(std::make_shared<NoteEditorService>());
    // What is handed over is a maker, not an object: no renderer exists until the registry calls
    // it.
    KMDFocusRowRenderers::registerRenderer(QStringLiteral("NoteRowCell"),
                                           [] { return std::make_unique<NoteRowCellRenderer>(); });
    SubEditorFactory::registerMaker(QStringLiteral("Comments"), [] { return std::make_unique<NotesEditorController>(); });
    NoteFocusRowActions::registerShared();
}

} // namespace NoteViewServices
