// Fills a menu with the store's calendars grouped by sync account (the system calendars' groups
// last), read-only calendars shown but not selectable, and tells its delegate which calendar the
// user picked. Each calendar item carries the calendar's AlmanderID in QAction::data(); header and
// separator items carry none. Main thread (the default store's calendars).
#pragma once

#include "store/AlmanderID.h"

#include <QColor>
#include <QHash>
#include <QMenu>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class KMDCalendarSelector;

class CalendarSelectorDelegate {
public:
    virtual ~CalendarSelectorDelegate() = default;
    virtual void calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *, const AlmanderID &) {}
};

class KMDCalendarSelector : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kCircleHeight = 15;

    // Fills the menu at once. The menu is not owned.
    KMDCalendarSelector(QMenu *calendarMenu, const AlmanderID &selectingCalendarWithID);

    // One calendar of a group: what an item needs.
    struct CalendarEntry {
        AlmanderID identifier;
        QString title;
        std::optional<QColor> color;
        bool readOnly = false;
    };
    struct Group {
        QString title;
        bool systemGroup = false; // its first calendar is a system calendar
        QList<CalendarEntry> calendars;
    };
    // The groups in menu order: titles sorted, system groups after the others.
    static QList<Group> sortedGroups(QList<Group> groups);
    // The groups of the default store.
    static QList<Group> storeGroups();

    // Empties and refills the menu, checking the selected calendar.
    void updateCalendarMenu();
    // Stores the identifier only; the check mark follows at the next updateCalendarMenu.
    void selectCalendarWithAlmanderID(const AlmanderID &identifier) { m_selectedCalendarID = identifier; }
    // The first item carrying the selected identifier, or null.
    QAction *selectedMenuItem() const;
    // The first item, in menu order, that carries an identifier; with none nothing changes.
    void selectFirstAvailableCalendar();
    bool isSelectedCalendarAnEKCalendar() const;
    // The calendar items' action.
    void calendarSelected(QAction *item);

    QMenu *calendarMenu() const { return m_calendarMenu; }
    CalendarSelectorDelegate *delegate() const { return m_delegate; }
    void setDelegate(CalendarSelectorDelegate *delegate) { m_delegate = delegate; }
    const AlmanderID &selectedCalendarID() const { return m_selectedCalendarID; }
    void setSelectedCalendarID(const AlmanderID &identifier) { m_selectedCalendarID = identifier; }
    // Where the groups come from (tests); the default store's by default.
    static void setGroupSourceForTesting(std::function<QList<Group>()> source);

private:
    QPointer<QMenu> m_calendarMenu;
    CalendarSelectorDelegate *m_delegate = nullptr;
    AlmanderID m_selectedCalendarID;
};
