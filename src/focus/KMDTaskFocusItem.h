// A task row of a section; its subtask rows are its children.
#pragma once

#include "focus/KMDFocusItem.h"
#include "taskviews/TaskRow.h"

class KMDTaskFocusItem : public KMDFocusItem {
public:
    TaskRow::Ptr taskRow() const { return std::any_cast<TaskRow::Ptr>(representedObject()); }
};
