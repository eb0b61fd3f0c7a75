// One attendee of one of the day's events.
#pragma once

#include "focus/KMDFocusItem.h"
#include "editors/AttendeeRow.h"

class KMDAttendeeFocusItem : public KMDFocusItem {
public:
    AttendeeRow attendeeRow() const { return std::any_cast<AttendeeRow>(representedObject()); }
};
