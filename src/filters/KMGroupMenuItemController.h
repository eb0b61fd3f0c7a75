// Fills a pop-up menu with a group list, keeps track of which group is selected (by item identifier
// and calendar) and tells its delegate of the user's choice. Item tags live in each action's data:
// -1 the None item, 0 headings and separators, 100 onwards the groups in menu order. Main thread.
#pragma once

#include "filters/KMGroupManager.h"
#include "filters/KMGroupSelectorDelegate.h"

#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <limits>

class QAction;
class QMenu;

class KMGroupMenuItemController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    static constexpr qint64 kNoneTag = -1;
    static constexpr qint64 kFirstGroupTag = 100;
    static constexpr int kIconSize = 15;

    // The menu is not touched until updateMenu.
    KMGroupMenuItemController(QMenu *menu, const AlmanderID &selectedID, const km::ostore::ObjectID &calendarID,
                              QObject *parent = nullptr);

    QMenu *objectMenu() const { return m_menu; }
    AlmanderID selectedObjectID() const { return m_selectedObjectID; }
    km::ostore::ObjectID selectedCalendarID() const { return m_selectedCalendarID; }

    bool showIconsInMenu() const { return m_showIconsInMenu; }
    void setShowIconsInMenu(bool on) { m_showIconsInMenu = on; }
    bool includeNoneOption() const { return m_includeNoneOption; }
    void setIncludeNoneOption(bool on) { m_includeNoneOption = on; }
    KMGroupSelectorDelegate *delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(KMGroupSelectorDelegate *delegate) { m_delegate = delegate; }
    const KMGroupList &groupList() const { return m_groupList; }
    void setGroupList(const KMGroupList &list) { m_groupList = list; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    AlmanderID almanderIDOfNoneOption() const { return m_noneID; }
    void setAlmanderIDOfNoneOption(const AlmanderID &id) { m_noneID = id; }
    QString labelForNoneOption() const { return m_noneLabel; }
    void setLabelForNoneOption(const QString &label) { m_noneLabel = label; }

    // Empties and refills the menu, marking the selected item.
    void updateMenu();
    void selectItemWithAlmanderIDInCalendarID(const AlmanderID &identifier, const km::ostore::ObjectID &calendarID);

    // -1 without a selection; kNotFound when no listed group matches.
    qint64 tagOfSelectedItem() const;
    qint64 tagOfNoneItem() const { return kNoneTag; }
    // -1 without identifier or match.
    qint64 tagOfItemWithAlmanderIDInCalendarID(const AlmanderID &identifier, const km::ostore::ObjectID &calendarID) const;
    AlmanderID almanderIDForTag(qint64 tag) const;
    KMGroupPtr groupForTag(qint64 tag) const { return m_map.value(tag); }

    // The action of the None item and of every group item.
    void menuItemSelected(QAction *item);

    // The tag kept in an item's data (0 for none).
    static qint64 tagOfAction(const QAction *action);
    static bool groupMatches(const KMGroup &group, const AlmanderID &identifier, const km::ostore::ObjectID &calendarID);

private:
    QPointer<QMenu> m_menu;
    AlmanderID m_selectedObjectID;
    km::ostore::ObjectID m_selectedCalendarID;
    QMap<qint64, KMGroupPtr> m_map;
    bool m_showIconsInMenu = true;
    bool m_includeNoneOption = true;
    KMGroupSelectorDelegate *m_delegate = nullptr;
    KMGroupList m_groupList;
    QString m_identifier;
    AlmanderID m_noneID;
    QString m_noneLabel;
};
