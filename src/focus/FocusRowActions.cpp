/*
 * Carries out menus, deletes, duplicates and date drops for the identifiers selected in the focus
 * list. Event and task identifiers are looked up in the default store and turned into rows for a
 * menu controller, while note identifiers go unresolved to the registered note actions. Each menu
 * class joins a controller to its delegate and forwards the controller's callbacks to the host
 * through HostBridge. A menu handed out shares ownership of that pair, whereas deletes and
 * duplicates use a controller that lives only for the call.
 */
#include "focus/FocusRowActions.h"

#include "calendarviews/EmptyMenuController.h"
#include "calendarviews/EventRow.h"
#include "calendarviews/EventRowMenuController.h"
#include "calendarviews/KMCalendarItemDropOnDateHandler.h"
#include "calendarviews/KMDBaseCalendarViewController.h"
#include "focus/IFocusNoteRowActions.h"
#include "model/KMCalEvent.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"
#include "taskviews/TaskRowMenuController.h"
#include "model/KMCalTask.h"

#include <QMenu>
#include <QPointer>

using RowKind = IFocusRowActions::RowKind;
using Command = EmptyMenuControllerDelegate::Command;

namespace {

// Used for log text only. The empty string after the switch covers a value outside the enum.
QString kindName(RowKind kind)
{
    switch (kind) {
    case RowKind::Event:
        return QStringLiteral("event");
    case RowKind::Task:
        return QStringLiteral("task");
    case RowKind::Note:
        return QStringLiteral("note");
    }
    return {};
}

// Asked again on each use, so note actions registered later are picked up without restarting
// anything here.
IFocusNoteRowActions *noteActions() { return km::store::ServiceSlot<IFocusNoteRowActions>::registered(); }

// The rows of the identifiers' events, in order; identifiers that find no event are left out.
QList<EventRow> eventRows(const QList<AlmanderID> &ids)
{
    QList<EventRow> rows;
    for (const AlmanderID &id : ids) {
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            KMCalCalendarStore::defaultCalendarStore(), id, [&](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                // The cast gives null both for a missing object and for one that is not an event,
                // so a single test drops both.
                if (const auto *event = dynamic_cast<const KMCalEvent *>(object)) {
                    EventRow row = EventRow::eventRowWithEvent(*event);
                    // The row keeps the identifier the list selected (an occurrence's, not its root's).
                    row.almanderID = id;
                    rows.append(row);
                }
            });
    }
    return rows;
}

// The rows of the identifiers' tasks, in order; identifiers that find no task are left out.
QList<TaskRow::Ptr> taskRows(const QList<AlmanderID> &ids)
{
    QList<TaskRow::Ptr> rows;
    for (const AlmanderID &id : ids) {
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            KMCalCalendarStore::defaultCalendarStore(), id, [&](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                // An identifier is also dropped when no row can be made from its task. The result
                // can thus be shorter than ids and must not be matched to it by index.
                if (auto *task = dynamic_cast<KMCalTask *>(object))
                    if (TaskRow::Ptr row = TaskRow::taskRowWithTask(task))
                        rows.append(row);
            });
    }
    return rows;
}

// The host as the menus' delegate, dropped once the host is gone.
class HostBridge {
public:
    // Two views of the same host: the raw pointer is for calling it, the QPointer for knowing
    // whether its object still exists. A host whose hostObject is null counts as gone from the
    // start.
    explicit HostBridge(IFocusRowActions::Host &host) : m_host(&host), m_lifetime(host.hostObject()) {}
    // The QPointer clears itself when the object is destroyed, so ask again before each use and do
    // not keep the result across anything that could end the host, such as a nested event loop.
    IFocusRowActions::Host *host() const { return m_lifetime ? m_host : nullptr; }
    QObject *lifetime() const { return m_lifetime; }

private:
    IFocusRowActions::Host *m_host;
    QPointer<QObject> m_lifetime;
};

// The controller is given this object's address as its delegate, so an EventMenu must stay where
// it was built. That is why it is created in place, by make_shared or as a local, and never
// copied.
class EventMenu final : public EventRowMenuControllerDelegate {
public:
    explicit EventMenu(IFocusRowActions::Host &host) : bridge(host) { controller.setDelegate(this, bridge.lifetime()); }
    QWidget *delegateWindow() override { return bridge.host() ? bridge.host()->delegateWindow() : nullptr; }
    void paste(QAction *) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->pasteItems();
    }
    void eventRowMenuControllerDidDeleteEventsWithSpan(EventRowMenuController *, const QList<AlmanderID> &ids,
                                                       qint64) override
    {
        // The host learns only which events went; the span the delete was made with is not passed
        // on.
        if (IFocusRowActions::Host *h = bridge.host())
            h->rowsDeleted(RowKind::Event, ids);
    }

    // Declared before the controller, so it is destroyed after it and is already set up when the
    // constructor body hands over the lifetime object.
    HostBridge bridge;
    EventRowMenuController controller;
};

// The task counterpart of EventMenu, under the same rules: it stays at its address, and callbacks
// are dropped once the host is gone.
class TaskMenu final : public TaskRowMenuControllerDelegate {
public:
    explicit TaskMenu(IFocusRowActions::Host &host) : bridge(host) { controller.setDelegate(this, bridge.lifetime()); }
    QWidget *delegateWindow() override { return bridge.host() ? bridge.host()->delegateWindow() : nullptr; }
    void paste(QAction *) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->pasteItems();
    }
    void taskRowMenuControllerDidDeleteTaskRows(TaskRowMenuController *, const QList<AlmanderID> &ids) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->rowsDeleted(RowKind::Task, ids);
    }

    HostBridge bridge;
    TaskRowMenuController controller;
};

// Unlike the row menus this one carries no rows. Its context is the point and time stored in the
// controller, which each command reads back from there when it is chosen.
class EmptyMenu final : public EmptyMenuControllerDelegate {
public:
    explicit EmptyMenu(IFocusRowActions::Host &host) : bridge(host) { controller.setDelegate(this, bridge.lifetime()); }
    bool implementsCommand(Command c) const override
    {
        switch (c) {
        case Command::CreateNewEvent:
        case Command::CreateNewTask:
            // Without editors a new item could not be shown: the items stay disabled.
            return KMDBaseCalendarViewController::hasEditorFactory();
        case Command::AddNewNote:
            // No host command: the controller's own new-note window serves it.
            return false;
        // Commands without a case above are reported as implemented, so a newly added Command
        // needs its own case if the host cannot serve it.
        default:
            return true;
        }
    }
    void paste(EmptyMenuController *) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->pasteItems();
    }
    void createNewEvent(EmptyMenuController *c) override
    {
        // The controller holds the point in floating point and the time as plain seconds;
        // emptyAreaMenu supplied a QPoint and a km::Date, and this turns them back.
        if (IFocusRowActions::Host *h = bridge.host())
            h->createNewEvent(c->menuPoint().toPoint(), km::Date(c->selectedTime()));
    }
    void createNewTask(EmptyMenuController *c) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->createNewTask(c->menuPoint().toPoint(), km::Date(c->selectedTime()));
    }
    void colorDay(EmptyMenuController *c) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->colorDay(c->menuPoint().toPoint(), km::Date(c->selectedTime()));
    }
    void removeColorDay(EmptyMenuController *c) override
    {
        if (IFocusRowActions::Host *h = bridge.host())
            h->removeColorDay(km::Date(c->selectedTime()));
    }

    HostBridge bridge;
    EmptyMenuController controller;
};

} // namespace

void FocusRowActions::registerShared()
{
    // The slot is given a bare pointer, so the instance has static storage. It is built on the
    // first call, and further calls register the same one again.
    static FocusRowActions actions;
    km::store::ServiceSlot<IFocusRowActions>::setRegistered(&actions);
}

// Builds a new menu on each call. The result is null for a kind nobody serves, so callers must
// test it before showing.
std::shared_ptr<QMenu> FocusRowActions::menuForRows(RowKind kind, const QList<AlmanderID> &rows, Host &host)
{
    if (kind == RowKind::Task) {
        auto menu = std::make_shared<TaskMenu>(host);
        menu->controller.setTaskRows(taskRows(rows));
        QMenu *shown = menu->controller.menu();
        // This shared_ptr form points at the QMenu but counts references on the TaskMenu. Dropping
        // the last copy destroys the TaskMenu with its controller; the QMenu is not deleted
        // through this pointer.
        return std::shared_ptr<QMenu>(menu, shown);
    }
    // Without registered note actions a note request is not answered here but falls through to the
    // kind check below, which logs it and returns null.
    if (kind == RowKind::Note)
        if (IFocusNoteRowActions *notes = noteActions())
            return notes->menuForNotes(rows, host);
    if (kind != RowKind::Event) {
        KM_LOG_DEBUG(QStringLiteral("No menu for %1 rows yet").arg(kindName(kind)));
        return nullptr;
    }
    auto menu = std::make_shared<EventMenu>(host);
    menu->controller.setEventRows(eventRows(rows));
    QMenu *shown = menu->controller.menu();
    // The menu keeps its controller (and the controller's delegate) alive.
    return std::shared_ptr<QMenu>(menu, shown);
}

std::shared_ptr<QMenu> FocusRowActions::emptyAreaMenu(QPoint menuPoint, km::Date selectedTime, Host &host)
{
    auto menu = std::make_shared<EmptyMenu>(host);
    // Point and time have to be in the controller before the menu is shown, because the commands
    // take them from there.
    menu->controller.setMenuPoint(menuPoint);
    menu->controller.setSelectedTime(selectedTime.seconds());
    QMenu *shown = menu->controller.menu();
    return std::shared_ptr<QMenu>(menu, shown);
}

void FocusRowActions::deleteItems(RowKind kind, const QList<AlmanderID> &rows, Host &host)
{
    if (kind == RowKind::Task) {
        // No menu is shown, yet the full TaskMenu is needed: as delegate it supplies the window
        // and reports the deleted rows to the host. It ends with this block, so the delete has to
        // finish within the call.
        TaskMenu menu(host);
        menu.controller.setTaskRows(taskRows(rows));
        menu.controller.deleteItems();
        return;
    }
    if (kind == RowKind::Note)
        if (IFocusNoteRowActions *notes = noteActions()) {
            notes->deleteNotes(rows, host);
            return;
        }
    if (kind != RowKind::Event) {
        KM_LOG_INFO(QStringLiteral("delete: no %1 menu yet").arg(kindName(kind)));
        return;
    }
    // Kept alive across the questions by this frame.
    EventMenu menu(host);
    menu.controller.setEventRows(eventRows(rows));
    menu.controller.deleteItems();
}

void FocusRowActions::duplicate(RowKind kind, const QList<AlmanderID> &rows)
{
    // An empty selection stops here for every kind, before the note actions are asked; menuForRows
    // and deleteItems pass an empty list on instead.
    if (rows.isEmpty())
        return;
    if (kind == RowKind::Task) {
        // There is no host in this call, so a bare controller without a delegate does the work and
        // no callback reaches the list.
        TaskRowMenuController controller;
        controller.setTaskRows(taskRows(rows));
        controller.duplicateAndApplyAction({});
        return;
    }
    if (kind == RowKind::Note)
        if (IFocusNoteRowActions *notes = noteActions()) {
            notes->duplicateNotes(rows);
            return;
        }
    if (kind != RowKind::Event) {
        KM_LOG_INFO(QStringLiteral("duplicate: no %1 menu yet").arg(kindName(kind)));
        return;
    }
    EventRowMenuController controller;
    controller.setEventRows(eventRows(rows));
    controller.duplicateAndApplyAction({});
}

// Takes no row kind: the identifiers go to the handler as they are, without being turned into
// event or task rows first. The result is the handler's own.
bool FocusRowActions::assignNewDates(const QList<AlmanderID> &items, km::Date droppedDate, bool copy)
{
    // No drag origin and no delegate: long items start on the shown day, copies go through the
    // handler's own menus.
    KMCalendarItemDropOnDateHandler handler(items);
    // Date and operation must both be set before assignNewDates runs; copy true selects
    // kDragOperationCopy, false kDragOperationMove.
    handler.setDroppedDate(droppedDate);
    handler.setDragOperation(copy ? KMCalendarItemDropOnDateHandler::kDragOperationCopy
                                  : KMCalendarItemDropOnDateHandler::kDragOperationMove);
    return handler.assignNewDates();
}
