/*
 * Builds checkable menu actions from a list of group sections and keeps one choice in step between
 * menu, stored identifier and calendar. updateMenu gives each group a numeric tag, stored in its
 * action and as its key in m_map, and the other methods go through that map to get from an action
 * to a group or back. Lookups therefore answer for the last updateMenu, not for a list set since.
 * A click runs through menuItemSelected to the delegate, while selection from code does not notify
 * it.
 */
#include "filters/KMGroupMenuItemController.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

KMGroupMenuItemController::KMGroupMenuItemController(QMenu *menu, const AlmanderID &selectedID,
                                                     const km::ostore::ObjectID &calendarID, QObject *parent)
    : QObject(parent), m_menu(menu), m_selectedObjectID(selectedID), m_selectedCalendarID(calendarID),
      m_noneLabel(KMLocalizedString(QStringLiteral("None")))
{
}

qint64 KMGroupMenuItemController::tagOfAction(const QAction *action)
{
    // An action whose data was never set holds an invalid QVariant, which converts to 0, so it
    // cannot be taken for the None item or a group.
    return action ? action->data().toLongLong() : 0;
}

bool KMGroupMenuItemController::groupMatches(const KMGroup &group, const AlmanderID &identifier,
                                             const km::ostore::ObjectID &calendarID)
{
    // An empty identifier matches no group, not even one whose own identifier is empty; callers
    // handle the None case themselves.
    if (!identifier || !group.groupAlmanderID() || !identifier.isEqual(group.groupAlmanderID()))
        return false;
    return calendarID == group.projectCalendarID() || (calendarID.isNull() && group.projectCalendarID().isNull());
}

void KMGroupMenuItemController::updateMenu()
{
    // m_menu is a QPointer and turns null once the menu is destroyed.
    if (!m_menu)
        return;
    m_menu->clear();
    // The tags are handed out afresh below, so old entries would tie them to groups from the
    // previous list.
    m_map.clear();
    bool selected = false;
    if (m_includeNoneOption) {
        QAction *none = m_menu->addAction(m_noneLabel);
        none->setData(qlonglong(kNoneTag));
        none->setCheckable(true);
        connect(none, &QAction::triggered, this, [this, none] { menuItemSelected(none); });
        // None is tested first: once it is checked, no group is checked below, even if one
        // matches.
        if (!m_selectedObjectID || (m_noneID && m_selectedObjectID.isEqual(m_noneID))) {
            none->setChecked(true);
            selected = true;
        }
    }
    // Numbering runs on across sections: with sections of two and three groups, the first gets 100
    // and 101, the second 102 to 104.
    qint64 tag = kFirstGroupTag;
    bool firstSection = true;
    for (const KMGroupSection &section : m_groupList) {
        if (!firstSection || m_includeNoneOption)
            m_menu->addSeparator();
        firstSection = false;
        if (!section.title.isEmpty()) {
            QAction *heading = m_menu->addAction(section.title);
            heading->setEnabled(false);
        }
        for (const KMGroupPtr &group : section.items) {
            // The menu is the parent because addAction(QAction *) does not take ownership; this
            // lets clear() delete the item at the next refill.
            auto *item = new QAction(group->name(), m_menu);
            item->setData(qlonglong(tag));
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, item] { menuItemSelected(item); });
            m_map.insert(tag, group);
            QImage image = group->image();
            if (!image.isNull() && (image.width() > kIconSize || image.height() > kIconSize)) {
                // The smaller ratio makes both sides fit: a 30 by 20 image gives min(0.5, 0.75) =
                // 0.5 and becomes 15 by 10. Smaller images are not enlarged.
                const float scale = std::min(float(kIconSize) / float(image.width()),
                                             float(kIconSize) / float(image.height()));
                image = image.scaled(qRound(image.width() * scale), qRound(image.height() * scale),
                                     Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            if (m_showIconsInMenu && !image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(image)));
            if (!selected && groupMatches(*group, m_selectedObjectID, m_selectedCalendarID)) {
                for (QAction *earlier : m_menu->actions())
                    earlier->setChecked(false);
                item->setChecked(true);
                selected = true;
            }
            m_menu->addAction(item);
            ++tag;
        }
    }
    if (!selected)
        KM_LOG_WARN(QStringLiteral("<%1> couldn't find the item that you wanted me to select.")
                        .arg(QStringLiteral("-[KMGroupMenuItemController updateMenu]")));
}

void KMGroupMenuItemController::selectItemWithAlmanderIDInCalendarID(const AlmanderID &identifier,
                                                                     const km::ostore::ObjectID &calendarID)
{
    // The identifier held already, under the same calendar: nothing changes.
    const bool same = (!identifier && !m_selectedObjectID) ||
                      (identifier && m_selectedObjectID && identifier.isEqual(m_selectedObjectID));
    if (same && calendarID == m_selectedCalendarID)
        return;
    m_selectedObjectID = identifier;
    // Without a match this is kNoneTag, so the None item gets the check mark and the calendar
    // below becomes null, though the identifier stays stored.
    const qint64 tag = tagOfItemWithAlmanderIDInCalendarID(identifier, calendarID);
    // setChecked does not emit triggered, so this loop cannot re-enter menuItemSelected.
    if (m_menu)
        for (QAction *item : m_menu->actions())
            item->setChecked(tagOfAction(item) == tag);
    const KMGroupPtr group = m_map.value(tag);
    m_selectedCalendarID = group ? group->projectCalendarID() : km::ostore::ObjectID();
}

qint64 KMGroupMenuItemController::tagOfItemWithAlmanderIDInCalendarID(const AlmanderID &identifier,
                                                                      const km::ostore::ObjectID &calendarID) const
{
    if (!identifier)
        return kNoneTag;
    // QMap iterates in key order, so among several matches the one nearest the top of the menu
    // wins.
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        if (groupMatches(*it.value(), identifier, calendarID))
            return it.key();
    return kNoneTag;
}

qint64 KMGroupMenuItemController::tagOfSelectedItem() const
{
    if (!m_selectedObjectID)
        return kNoneTag;
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        if (groupMatches(*it.value(), m_selectedObjectID, m_selectedCalendarID))
            return it.key();
    return kNotFound;
}

AlmanderID KMGroupMenuItemController::almanderIDForTag(qint64 tag) const
{
    if (tag == kNoneTag)
        return m_noneID;
    // A tag not in the map, such as 0 or kNotFound, yields a null pointer and so an empty
    // identifier.
    const KMGroupPtr group = m_map.value(tag);
    return group ? group->groupAlmanderID() : AlmanderID();
}

void KMGroupMenuItemController::menuItemSelected(QAction *item)
{
    const qint64 tag = tagOfAction(item);
    // A pop-up shows its choice alone: the chosen item on (a checkable action toggles itself, so
    // choosing the checked item again would turn it off), every other item off.
    if (m_menu)
        for (QAction *other : m_menu->actions())
            if (other->isCheckable())
                other->setChecked(other == item);
    // Stored before the delegate is called, so a delegate that asks for selectedObjectID gets the
    // new choice.
    m_selectedObjectID = almanderIDForTag(tag);
    if (m_delegate) {
        const KMGroupPtr group = m_map.value(tag);
        m_delegate->groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(
            this, m_selectedObjectID, group ? group->projectCalendarID() : km::ostore::ObjectID());
    }
}
