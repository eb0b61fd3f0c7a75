/*
 * Fills a menu with the project or context groups and reports the user's pick as an item
 * identifier plus a calendar identifier. fillMenu drops the controller of the previous filling,
 * works out which entry counts as chosen, and hands both to a new MenuFilling, which the menu
 * owns. The pick comes back through Reporter, which turns the store's object ID into an identifier
 * and calls the caller's function.
 */
#include "filters/GroupMenuServices.h"

#include "filters/KMGroupManager.h"
#include "filters/KMGroupMenuItemController.h"
#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "store/KMCalCalendarStore.h"

#include <QMenu>

namespace {

// Reports a choice, with the chosen project's calendar as an item identifier.
class Reporter : public KMGroupSelectorDelegate {
public:
    explicit Reporter(IGroupMenus::Selected selected) : m_selected(std::move(selected)) {}
    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *,
                                                                  const AlmanderID &identifier,
                                                                  const km::ostore::ObjectID &calendarID) override
    {
        if (!m_selected)
            return;
        // Stays empty, and is reported empty, when the choice has no calendar or no default store
        // exists.
        AlmanderID calendar;
        if (!calendarID.isNull())
            if (KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore())
                calendar = AlmanderID::AlmanderIDFromObject(store->objectWithID(calendarID));
        m_selected(identifier, calendar);
    }

private:
    IGroupMenus::Selected m_selected;
};

// The controller of one filling, with its reporter; goes with the menu or the next filling.
class MenuFilling : public KMGroupMenuItemController {
public:
    MenuFilling(QMenu *menu, const AlmanderID &selectedID, const km::ostore::ObjectID &calendarID,
                IGroupMenus::Selected selected)
        : KMGroupMenuItemController(menu, selectedID, calendarID, menu), m_reporter(std::move(selected))
    {
        // Set in the body because members are built after the base class, so the reporter does not
        // exist while the base constructor runs.
        setDelegate(&m_reporter);
    }

private:
    Reporter m_reporter;
};

} // namespace

GroupMenuServices *GroupMenuServices::shared()
{
    // Created on first use and never deleted, so the pointer given to IGroupMenus stays valid
    // until the process ends.
    static GroupMenuServices *const services = new GroupMenuServices();
    return services;
}

void GroupMenuServices::registerServices() { IGroupMenus::setRegistered(shared()); }

void GroupMenuServices::fillMenu(QMenu *menu, Kind kind, const AlmanderID &selectedID, const AlmanderID &calendarID,
                                 Selected selected)
{
    if (!menu)
        return;
    // findChildren returns a list of its own, so deleting the children does not disturb the loop.
    for (KMGroupMenuItemController *earlier :
         menu->findChildren<KMGroupMenuItemController *>(Qt::FindDirectChildrenOnly))
        delete earlier;
    KMGroupManager *manager = KMGroupManager::sharedManager();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    AlmanderID selection = selectedID;
    km::ostore::ObjectID calendar = calendarID ? calendarID.managedObjectID() : km::ostore::ObjectID();
    KMGroupList list;
    if (kind == Kind::Projects) {
        list = manager->projectGroupsIncludingAllInboxesIncludingReminders(true, true);
        // No project, or one that is not listed: the Inbox of the built-in task calendar.
        bool listed = false;
        for (const KMGroupSection &section : list)
            for (const KMGroupPtr &g : section.items)
                listed = listed || KMGroupMenuItemController::groupMatches(*g, selection, calendar);
        if (!listed) {
            // Selection and calendar are replaced together, because groupMatches looks at the
            // pair.
            KMCalCalendar *builtIn = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store);
            selection = AlmanderID::AlmanderIDFromProject(KMProject::InboxUsingCalendarStore(store), builtIn);
            calendar = builtIn ? builtIn->objectID() : km::ostore::ObjectID();
        }
    } else {
        // Contexts are matched without a calendar, so the calendarID passed in is dropped.
        list = manager->contextGroups();
        calendar = km::ostore::ObjectID();
    }
    // Not deleted here: as a child of the menu it lives until the menu or the next filling removes
    // it.
    auto *controller = new MenuFilling(menu, selection, calendar, std::move(selected));
    controller->setIncludeNoneOption(kind == Kind::Contexts);
    // The list and the none option must be in place before updateMenu builds the entries.
    controller->setGroupList(list);
    controller->updateMenu();
}
