// What the calendar views need of an item editor shown in their popover. The editors register a
// factory with KMDBaseCalendarViewController; without one no editor opens.
#pragma once

#include "platform/base/Date.h"

class QWidget;
class KMDBaseCalendarViewController;

class IItemEditor {
public:
    virtual ~IItemEditor() = default;

    // The editor's widget; the editor keeps owning it.
    virtual QWidget *view() = 0;
    virtual void setDelegate(KMDBaseCalendarViewController *delegate) = 0;
    virtual void allowFirstResponder() {}
    virtual bool discardChanges() const = 0;
    // Escape or Ctrl+. was pressed.
    virtual bool userCanceledEditor() const = 0;
    // Asks about unsaved changes; false keeps the editor open.
    virtual bool confirmCancelChangesIfNecessary() = 0;
    // False when the save failed (the editor stays open).
    virtual bool saveEditorChanges() = 0;
    virtual void removeAllSubEditors() {}
    virtual void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date, bool) {}
    virtual void setupEditorWithNewTaskWithReferenceTime(km::Date) {}
};
