// The group menus behind the item menus' project and context submenus (IGroupMenus): the shared
// manager's lists shown through a KMGroupMenuItemController kept with the menu.
#pragma once

#include "app/IGroupMenus.h"

class GroupMenuServices : public IGroupMenus {
public:
    static GroupMenuServices *shared();
    // Registers the shared instance behind IGroupMenus (start-up).
    static void registerServices();

    void fillMenu(QMenu *menu, Kind kind, const AlmanderID &selectedID, const AlmanderID &calendarID,
                  Selected selected) override;
};
