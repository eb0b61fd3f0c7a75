// Row menus, edit commands, new items from the empty area and drops onto the focus list.
#include "app/BXMenuController.h"
#include "app/BXMenuControllerPasteboard.h"
#include "calendarviews/KMDColorHandler.h"
#include "focus/IFocusRowActions.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "platform/base/Log.h"
#include "store/ServiceSlot.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>
#include <typeinfo>

using Model = KMDCalendarFocusDayItemsControllerModel;
using Kind = Model::Kind;
using RowKind = IFocusRowActions::RowKind;

namespace {
// Looked up on every call and not kept, so a service registered later is picked up. Null while
// there is none, which callers have to check.
IFocusRowActions *rowActions() { return km::store::ServiceSlot<IFocusRowActions>::registered(); }

// Names the kinds that row actions can work on. Groups, weather and attendees give nullopt, which
// callers read as "leave this row out".
std::optional<RowKind> rowKindOf(Kind kind)
{
    switch (kind) {
    case Kind::Event:
        return RowKind::Event;
    case Kind::Task:
        return RowKind::Task;
    case Kind::Note:
        return RowKind::Note;
    default:
        return std::nullopt;
    }
}
} // namespace

// No items means a click on the empty area, whose menu gets the first date in view. Otherwise the
// first item decides the kind and the others must match its class. Null means no menu.
std::shared_ptr<QMenu> KMDCalendarFocusDayItemsController::contextualMenuForItems(const KMDFocusItem::Items &items,
                                                                                QPoint menuPoint)
{
    IFocusRowActions *actions = rowActions();
    if (!actions)
        return nullptr;
    if (items.isEmpty())
        return actions->emptyAreaMenu(menuPoint, firstDateInView(), *this);
    // One menu for rows of exactly one item class; mixed rows, attendees and weather get none.
    const KMDFocusItem &first = *items.first();
    const bool sameClass = std::all_of(items.begin(), items.end(),
                                       [&first](const KMDFocusItem::Ptr &i) {
                                           // Bound to a reference so that typeid sees the item's
                                           // actual class; applied to the shared pointer it would
                                           // compare the pointer type, which is the same for every
                                           // row.
                                           const KMDFocusItem &item = *i;
                                           return typeid(item) == typeid(first);
                                       });
    // The kind depends on the item's place as well as its class, so the model is also told whether
    // the item sits directly below the root.
    const std::optional<RowKind> kind = rowKindOf(Model::kindOfItem(first, first.parentItem() == m_model->rootItem()));
    if (!sameClass || !kind)
        return nullptr;
    QList<AlmanderID> rows;
    for (const KMDFocusItem::Ptr &item : items) {
        // Items without an identifier are left out, so the list can be shorter than the selection.
        if (const std::optional<AlmanderID> id = Model::almanderIDOfItem(*item))
            rows << *id;
    }
    return actions->menuForRows(*kind, rows, *this);
}

// The selection model promises no display order, so rows are sorted by their top edge: tops of 80,
// 20 and 50 come out as 20, 50, 80.
QModelIndexList KMDCalendarFocusDayItemsController::selectedIndexesInRowOrder() const
{
    QModelIndexList selected = m_outlineView->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return m_outlineView->visualRect(a).top() < m_outlineView->visualRect(b).top();
    });
    return selected;
}

// Splits the selection by kind, with row order kept inside each list but not between them.
// Selecting event A, task B and event C gives events A, C and tasks B.
KMDCalendarFocusDayItemsController::SortedRows KMDCalendarFocusDayItemsController::selectedRows() const
{
    const QModelIndexList selected = selectedIndexesInRowOrder();
    SortedRows rows;
    for (const QModelIndex &index : std::as_const(selected)) {
        const KMDFocusItem::Ptr item = m_model->focusItem(index);
        const std::optional<AlmanderID> id = item ? Model::almanderIDOfItem(*item) : std::nullopt;
        if (!id)
            continue;
        switch (m_model->kindOfIndex(index)) {
        case Kind::Event:
            rows.events << *id;
            break;
        case Kind::Task:
            rows.tasks << *id;
            break;
        case Kind::Note:
            rows.notes << *id;
            break;
        default:
            break;
        }
    }
    return rows;
}

// Keeps the kinds mixed in one list in row order, unlike selectedRows: event A, task B and event C
// stay A, B, C. Rows of other kinds or without an identifier are skipped.
QList<AlmanderID> KMDCalendarFocusDayItemsController::selectedItems() const
{
    const QModelIndexList selected = selectedIndexesInRowOrder();
    QList<AlmanderID> items;
    for (const QModelIndex &index : std::as_const(selected)) {
        const KMDFocusItem::Ptr item = m_model->focusItem(index);
        if (!item || !rowKindOf(m_model->kindOfIndex(index)))
            continue;
        if (const std::optional<AlmanderID> id = Model::almanderIDOfItem(*item))
            items << *id;
    }
    return items;
}

// A set, so three selected event rows of one class add a single entry. The names are whatever the
// compiler gives its types; compare them only with names made the same way, and do not store or
// show them.
QSet<QString> KMDCalendarFocusDayItemsController::typesOfSelectedRows() const
{
    QSet<QString> types;
    for (const QModelIndex &index : m_outlineView->selectionModel()->selectedRows()) {
        if (const KMDFocusItem::Ptr item = m_model->focusItem(index)) {
            const KMDFocusItem &focusItem = *item;
            types << QString::fromLatin1(typeid(focusItem).name());
        }
    }
    return types;
}

// The identifiers are collected once, before the first deletion. They stay usable if rowsDeleted
// reloads the list between the calls, where row indexes would not.
void KMDCalendarFocusDayItemsController::deleteSelection()
{
    IFocusRowActions *actions = rowActions();
    if (!actions) {
        KM_LOG_INFO(QStringLiteral("delete: no row menus"));
        return;
    }
    const SortedRows rows = selectedRows();
    // Each kind is a separate request, and kinds with nothing selected are skipped so that no
    // deletion starts for an empty list.
    if (!rows.tasks.isEmpty())
        actions->deleteItems(RowKind::Task, rows.tasks, *this);
    if (!rows.events.isEmpty())
        actions->deleteItems(RowKind::Event, rows.events, *this);
    if (!rows.notes.isEmpty())
        actions->deleteItems(RowKind::Note, rows.notes, *this);
}

void KMDCalendarFocusDayItemsController::duplicateSelection()
{
    IFocusRowActions *actions = rowActions();
    if (!actions) {
        KM_LOG_INFO(QStringLiteral("duplicate: no row menus"));
        return;
    }
    const SortedRows rows = selectedRows();
    // Unlike deletion, this passes empty lists on too, so the service has to accept them.
    actions->duplicate(RowKind::Task, rows.tasks);
    actions->duplicate(RowKind::Event, rows.events);
    actions->duplicate(RowKind::Note, rows.notes);
}

void KMDCalendarFocusDayItemsController::cutSelection()
{
    KM_LOG_INFO(QStringLiteral("cut:"));
}

void KMDCalendarFocusDayItemsController::copySelection()
{
    // Uses the mixed list so that copied items keep the order seen on screen.
    BXMenuController::copyItemRows(selectedItems());
}

void KMDCalendarFocusDayItemsController::pasteItems()
{
    // Pasted items are given the first date in view, whichever row is selected.
    BXMenuController::pasteBXItemsWithSelectedTime(firstDateInView().seconds());
}

// Meant to run once per outline view. A second run would add another action for each key, and Qt
// triggers neither of two actions that share a shortcut in the same place.
void KMDCalendarFocusDayItemsController::installEditShortcuts()
{
    // Copy, paste and cut take every key binding the platform defines for them; duplicate and
    // delete have fixed keys, with Delete and Backspace both deleting.
    const std::pair<QList<QKeySequence>, void (KMDCalendarFocusDayItemsController::*)()> commands[] = {
        {QKeySequence::keyBindings(QKeySequence::Copy), &KMDCalendarFocusDayItemsController::copySelection},
        {QKeySequence::keyBindings(QKeySequence::Paste), &KMDCalendarFocusDayItemsController::pasteItems},
        {QKeySequence::keyBindings(QKeySequence::Cut), &KMDCalendarFocusDayItemsController::cutSelection},
        {{QKeySequence(Qt::CTRL | Qt::Key_D)}, &KMDCalendarFocusDayItemsController::duplicateSelection},
        {{QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)},
         &KMDCalendarFocusDayItemsController::deleteSelection},
    };
    for (const auto &[keys, command] : commands) {
        auto *action = new QAction(m_outlineView);
        action->setShortcuts(keys);
        // Limits the keys to when the list or one of its children has the focus. With a
        // window-wide shortcut, Backspace typed in another field could delete the selected rows.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, command);
        // An action's shortcut works only once the action has been added to a widget; being its
        // child is not enough.
        m_outlineView->addAction(action);
    }
}

void KMDCalendarFocusDayItemsController::taskRowMenuControllerDidDeleteTaskRows()
{
    // Reloads the day already shown, so the list stays on the same date.
    _reloadDataWithDateShowIndicator(shownDate(), false);
}

void KMDCalendarFocusDayItemsController::createNewEvent(QPoint menuPoint, km::Date selectedTime)
{
    // The popover is anchored to a one-pixel rectangle at the point where the menu was opened. The
    // last argument is false here and true in createNewTask, so only tasks ask for the exact time.
    showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalEvent"), m_outlineView->viewport(), QRect(menuPoint, QSize(1, 1)), Popover::MaxXEdge,
        selectedTime, false);
}

void KMDCalendarFocusDayItemsController::createNewTask(QPoint menuPoint, km::Date selectedTime)
{
    showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalTask"), m_outlineView->viewport(), QRect(menuPoint, QSize(1, 1)), Popover::MaxXEdge,
        selectedTime, true);
}

QObject *KMDCalendarFocusDayItemsController::hostObject() { return this; }

// Null while there is no outline view, so callers have to allow for having no window.
QWidget *KMDCalendarFocusDayItemsController::delegateWindow() { return m_outlineView ? m_outlineView->window() : nullptr; }

void KMDCalendarFocusDayItemsController::colorDay(QPoint menuPoint, km::Date selectedTime)
{
    // The picker starts from the colour the day has now.
    KMDColorHandler::pickNewColorFromViewRelativeToRectCurrentColorForDate(
        m_outlineView->viewport(), QRect(menuPoint, QSize(1, 1)), KMDColorHandler::colorForTime(selectedTime.seconds()),
        selectedTime);
}

void KMDCalendarFocusDayItemsController::removeColorDay(km::Date selectedTime)
{
    KMDColorHandler::removeColorForTime(selectedTime.seconds());
}

// The kind does not matter, since any deletion reloads the whole day. An empty list means nothing
// was removed, and the reload is skipped.
void KMDCalendarFocusDayItemsController::rowsDeleted(IFocusRowActions::RowKind, const QList<AlmanderID> &rows)
{
    if (!rows.isEmpty())
        _reloadDataWithDateShowIndicator(shownDate(), false);
}

// False refuses the drop: no action service, no data, or no item identifiers in it. Otherwise the
// result is the service's own answer.
bool KMDCalendarFocusDayItemsController::acceptDrop(const QMimeData *data, bool copy)
{
    IFocusRowActions *actions = rowActions();
    if (!actions || !data)
        return false;
    const QList<AlmanderID> identifiers = BXMenuControllerPasteboard::identifiersFromMimeData(data);
    if (identifiers.isEmpty())
        return false;
    // The new date is the first one in view, not that of the row under the pointer, as the drop
    // position is not passed in.
    return actions->assignNewDates(identifiers, firstDateInView(), copy);
}
