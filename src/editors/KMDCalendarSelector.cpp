/*
 * Fills a menu with calendars in sorted groups and turns a click into a selected identifier handed
 * to a delegate. Entries come from the store or from an injected source, pass through the sort,
 * and end up as a disabled header per group followed by checkable items. The selected identifier
 * is the state the methods share: a refill reads it to set the check marks, and the lookups
 * compare it with the identifier each item carries.
 */
#include "editors/KMDCalendarSelector.h"

#include "foundation/ImageHelpers.h"
#include "model/KMCalCalendar.h"
#include "platform/base/Log.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <algorithm>

namespace {
std::function<QList<KMDCalendarSelector::Group>()> &groupSource()
{
    // A function-local static is built on first use, so it does not depend on the initialisation
    // order of other globals.
    static std::function<QList<KMDCalendarSelector::Group>()> source;
    return source;
}
} // namespace

void KMDCalendarSelector::setGroupSourceForTesting(std::function<QList<Group>()> source)
{
    groupSource() = std::move(source);
}

KMDCalendarSelector::KMDCalendarSelector(QMenu *calendarMenu, const AlmanderID &selectingCalendarWithID)
    : m_calendarMenu(calendarMenu), m_selectedCalendarID(selectingCalendarWithID)
{
    updateCalendarMenu();
}

QList<KMDCalendarSelector::Group> KMDCalendarSelector::sortedGroups(QList<Group> groups)
{
    // The group kind decides before the title: system "Alpha", plain "Work" and plain "Home"
    // become Home, Work, Alpha. The title comparison is case-sensitive, so "Zoo" sorts before
    // "apple".
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        if (a.systemGroup != b.systemGroup)
            return !a.systemGroup;
        return a.title.compare(b.title) < 0;
    });
    return groups;
}

QList<KMDCalendarSelector::Group> KMDCalendarSelector::storeGroups()
{
    if (groupSource())
        return groupSource()();
    QList<Group> groups;
    const QHash<QString, km::ostore::ObjectList> byAccount = KMCalCalendar::AllCalendarsGroupedBySyncAccount();
    // QHash iterates in no defined order, so the result needs sortedGroups before it is shown.
    for (auto it = byAccount.begin(); it != byAccount.end(); ++it) {
        Group group;
        group.title = it.key();
        for (const km::ostore::ObjectRef<> &object : it.value()) {
            const auto *calendar = dynamic_cast<const KMCalCalendar *>(object.get());
            if (!calendar)
                continue;
            // The list is still empty only for the first object that passes the cast, so that
            // calendar alone decides the kind of the whole group.
            if (group.calendars.isEmpty())
                group.systemGroup = calendar->isKindOfEntity(u"KMCalCalendarEK");
            const std::optional<km::Color> color = calendar->color();
            group.calendars.append({AlmanderID::AlmanderIDFromObject(calendar), calendar->title(),
                                    color ? std::optional<QColor>(color->toQColor()) : std::nullopt,
                                    calendar->readOnly()});
        }
        groups.append(group);
    }
    return groups;
}

void KMDCalendarSelector::updateCalendarMenu()
{
    // The QPointer turns null when the menu is destroyed, so a late refill does nothing.
    if (!m_calendarMenu)
        return;
    // Clearing deletes the actions the menu owns, so a pointer obtained from selectedMenuItem must
    // not be kept across a refill.
    m_calendarMenu->clear();
    bool checked = false;
    bool first = true;
    for (const Group &group : sortedGroups(storeGroups())) {
        if (!first)
            m_calendarMenu->addSeparator();
        first = false;
        QAction *header = m_calendarMenu->addAction(group.title);
        header->setEnabled(false);
        for (const CalendarEntry &calendar : group.calendars) {
            QAction *item = m_calendarMenu->addAction(calendar.title);
            item->setData(QVariant::fromValue(calendar.identifier));
            item->setIcon(QIcon(QPixmap::fromImage(
                imageCircleWithColor(calendar.color.value_or(QColor(Qt::black)), kCircleHeight))));
            item->setCheckable(true);
            if (calendar.readOnly) {
                item->setEnabled(false);
            } else {
                connect(item, &QAction::triggered, this, [this, item] { calendarSelected(item); });
            }
            // The null test keeps an empty selection from matching an entry whose own identifier
            // is null.
            const bool on = !m_selectedCalendarID.isNull() && calendar.identifier == m_selectedCalendarID;
            item->setChecked(on);
            checked = checked || on;
        }
    }
    // An empty selection also ends here, since nothing could be checked.
    if (!checked)
        KM_LOG_WARN(QStringLiteral("<%1> couldn't find the calendar for this event!")
                        .arg(QStringLiteral("-[KMDCalendarSelector updateCalendarMenu]")));
}

QAction *KMDCalendarSelector::selectedMenuItem() const
{
    if (!m_calendarMenu || m_selectedCalendarID.isNull())
        return nullptr;
    for (QAction *item : m_calendarMenu->actions())
        if (item->data().canConvert<AlmanderID>() && item->data().value<AlmanderID>() == m_selectedCalendarID)
            return item;
    return nullptr;
}

void KMDCalendarSelector::selectFirstAvailableCalendar()
{
    if (!m_calendarMenu)
        return;
    for (QAction *item : m_calendarMenu->actions()) {
        if (item->data().canConvert<AlmanderID>()) {
            const AlmanderID identifier = item->data().value<AlmanderID>();
            if (!identifier.isNull()) {
                m_selectedCalendarID = identifier;
                return;
            }
        }
    }
}

bool KMDCalendarSelector::isSelectedCalendarAnEKCalendar() const
{
    return !m_selectedCalendarID.isNull() && m_selectedCalendarID.isIDForEKObject();
}

void KMDCalendarSelector::calendarSelected(QAction *item)
{
    if (!item || !item->data().canConvert<AlmanderID>())
        return;
    // Stored before the delegate is called, so a delegate that asks for the selected identifier
    // gets the new one. The delegate is a plain pointer and must be reset before it is destroyed.
    m_selectedCalendarID = item->data().value<AlmanderID>();
    if (m_delegate)
        m_delegate->calendarSelectorDidSelectCalendarWithID(this, m_selectedCalendarID);
}
