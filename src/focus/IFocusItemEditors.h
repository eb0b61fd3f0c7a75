// The editors of stored events and tasks, as the focus list opens them. Registered through
// ServiceSlot; without one a double click opens the item's summary.
#pragma once

#include "calendarviews/IItemEditor.h"
#include "store/AlmanderID.h"

#include <memory>

class IFocusItemEditors {
public:
    virtual ~IFocusItemEditors() = default;
    // An editor set up with the stored event or task; null when the editor refuses the item.
    virtual std::unique_ptr<IItemEditor> editorForItem(const AlmanderID &identifier) = 0;
};
