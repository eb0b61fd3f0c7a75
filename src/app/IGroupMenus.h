// Fills a submenu with the project or context groups of the filters area (registered there) and
// reports the choice. Without one, the item menus' project and context submenus stay disabled.
#pragma once

#include "store/AlmanderID.h"
#include "store/ServiceSlot.h"

#include <QString>
#include <functional>

class QMenu;

class IGroupMenus : public km::store::ServiceSlot<IGroupMenus> {
public:
    enum class Kind { Projects, Contexts };
    // The chosen group (null for none) and, for projects, the calendar it lies under.
    using Selected = std::function<void(const AlmanderID &groupID, const AlmanderID &calendarID)>;

    virtual ~IGroupMenus() = default;
    // Empties the menu and fills it with the groups of the kind, the given one marked. Projects
    // list every inbox and reminder list and no "None" item; contexts keep "None". A project that
    // is not listed (or none) marks the Inbox of the built-in task calendar.
    virtual void fillMenu(QMenu *menu, Kind kind, const AlmanderID &selectedID, const AlmanderID &calendarID,
                          Selected selected) = 0;
};
