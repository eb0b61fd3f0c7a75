// What the focus list needs of the row menus of events, tasks and notes, the empty-area menu and
// the drop-on-date handler. Registered through ServiceSlot; without one there are no menus,
// deletes and duplicates are only logged and drops are refused. The list showing a menu is its
// Host: the menus' questions go on its window, their commands come back to it.
#pragma once

#include "platform/base/Date.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QPoint>

#include <memory>

class QMenu;
class QObject;
class QWidget;

class IFocusRowActions {
public:
    enum class RowKind { Event, Task, Note };

    class Host {
    public:
        virtual ~Host() = default;
        // The host's lifetime: commands arriving after it is destroyed are dropped.
        virtual QObject *hostObject() = 0;
        // The window of the menus' sheets; null for application-modal alerts.
        virtual QWidget *delegateWindow() = 0;
        // Pastes the clipboard's items onto the shown day.
        virtual void pasteItems() = 0;
        // A new event or task at the menu point for the time.
        virtual void createNewEvent(QPoint menuPoint, km::Date selectedTime) = 0;
        virtual void createNewTask(QPoint menuPoint, km::Date selectedTime) = 0;
        // Colours the time's day, or removes its colour.
        virtual void colorDay(QPoint menuPoint, km::Date selectedTime) = 0;
        virtual void removeColorDay(km::Date selectedTime) = 0;
        // Rows a menu deleted (only those that went).
        virtual void rowsDeleted(RowKind kind, const QList<AlmanderID> &rows) = 0;
    };

    virtual ~IFocusRowActions() = default;
    // The menu of rows all of one kind; null for none.
    virtual std::shared_ptr<QMenu> menuForRows(RowKind kind, const QList<AlmanderID> &rows, Host &host) = 0;
    // The menu of the empty area at a point of the outline for the shown day's time.
    virtual std::shared_ptr<QMenu> emptyAreaMenu(QPoint menuPoint, km::Date selectedTime, Host &host) = 0;
    virtual void deleteItems(RowKind kind, const QList<AlmanderID> &rows, Host &host) = 0;
    // Called for every kind, also with no rows.
    virtual void duplicate(RowKind kind, const QList<AlmanderID> &rows) = 0;
    // Gives the dropped items the date; copy duplicates them onto it. False when nothing takes
    // the drop.
    virtual bool assignNewDates(const QList<AlmanderID> &items, km::Date droppedDate, bool copy) = 0;
};
