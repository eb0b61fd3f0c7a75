// An item editor (KMDCalendarItemEditorController) as the calendar views' IItemEditor: the view's
// host becomes the editor's delegate. The adapter owns the editor; the editor's widget goes on the
// next main-queue turn, since the editor may be closing from inside one of its own handlers.
#pragma once

#include "calendarviews/IItemEditor.h"
#include "editors/KMDCalendarItemEditorController.h"

#include <QPointer>
#include <memory>

class KMDItemEditorAdapter : public IItemEditor {
public:
    // Loads the editor's view (its one-time set-up) when not done yet.
    explicit KMDItemEditorAdapter(std::unique_ptr<KMDCalendarItemEditorController> editor);
    ~KMDItemEditorAdapter() override;

    KMDCalendarItemEditorController *editor() const { return m_editor.data(); }

    QWidget *view() override { return m_editor.data(); }
    void setDelegate(KMDBaseCalendarViewController *delegate) override;
    void allowFirstResponder() override;
    bool discardChanges() const override;
    bool userCanceledEditor() const override;
    bool confirmCancelChangesIfNecessary() override;
    bool saveEditorChanges() override;
    void removeAllSubEditors() override;
    void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date referenceTime, bool useExactTime) override;
    void setupEditorWithNewTaskWithReferenceTime(km::Date referenceTime) override;

private:
    QPointer<KMDCalendarItemEditorController> m_editor;
};
