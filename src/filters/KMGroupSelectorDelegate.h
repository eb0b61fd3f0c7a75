// Told by a group menu when the user picks an item.
#pragma once

#include "platform/objectstore/ObjectID.h"
#include "store/AlmanderID.h"

class KMGroupMenuItemController;

class KMGroupSelectorDelegate {
public:
    virtual ~KMGroupSelectorDelegate() = default;
    // The chosen group's identifier (the None item's identifier for None) and its calendar.
    virtual void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *controller,
                                                                          const AlmanderID &identifier,
                                                                          const km::ostore::ObjectID &calendarID)
    {
        (void)controller;
        (void)identifier;
        (void)calendarID;
    }
};
