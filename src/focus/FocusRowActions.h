// The focus list's row actions, one part per row kind: the event and task rows' menus and the empty
// area's menu are here; note rows go to the registered IFocusNoteRowActions (without one they have
// no menu, and their deletes and duplicates are only logged). Each menu is made for one showing with
// the list as its delegate and lives as long as the list holds the menu.
#pragma once

#include "focus/IFocusRowActions.h"

class FocusRowActions final : public IFocusRowActions {
public:
    // The process's instance, registered in the row-actions slot (main thread, at start-up).
    static void registerShared();

    std::shared_ptr<QMenu> menuForRows(RowKind kind, const QList<AlmanderID> &rows, Host &host) override;
    std::shared_ptr<QMenu> emptyAreaMenu(QPoint menuPoint, km::Date selectedTime, Host &host) override;
    void deleteItems(RowKind kind, const QList<AlmanderID> &rows, Host &host) override;
    void duplicate(RowKind kind, const QList<AlmanderID> &rows) override;
    // One drop handler per drop, on the shown day; copy duplicates.
    bool assignNewDates(const QList<AlmanderID> &items, km::Date droppedDate, bool copy) override;
};
