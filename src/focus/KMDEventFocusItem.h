// An event or occurrence row of the events section.
#pragma once

#include "focus/KMDFocusItem.h"
#include "calendarviews/EventRow.h"

class KMDEventFocusItem : public KMDFocusItem {
public:
    EventRow eventRow() const { return std::any_cast<EventRow>(representedObject()); }
};
