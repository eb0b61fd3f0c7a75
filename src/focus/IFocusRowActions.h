// What the focus list needs of the row menus of events, tasks and notes, the empty-area menu and
// the drop-on-date handler. Registered through ServiceSlot; without one there are no menus,
// deletes and duplicates are only logged and drops are refused.
#pragma once

#include "platform/base/Date.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QPoint>

#include <memory>

class QMenu;

class IFocusRowActions {
public:
    enum class RowKind { Event, Task, Note };

    virtual ~IFocusRowActions() = default;
    // The menu of rows all of one kind; null for none.
    virtual std::shared_ptr<QMenu> menuForRows(RowKind kind, const QList<AlmanderID> &rows) = 0;
    // The menu of the empty area at a point of the outline for the shown day's time.
    virtual std::shared_ptr<QMenu> emptyAreaMenu(QPoint menuPoint, km::Date selectedTime) = 0;
    virtual void deleteItems(RowKind kind, const QList<AlmanderID> &rows) = 0;
    // Called for every kind, also with no rows.
    virtual void duplicate(RowKind kind, const QList<AlmanderID> &rows) = 0;
    // Gives the dropped items the date; copy duplicates them onto it.
    virtual void assignNewDates(const QList<AlmanderID> &items, km::Date droppedDate, bool copy) = 0;
};
