// Opening rows of the focus list: double click, the popover of an item, the weather detail and the
// summary (space bar).
#include "app/AppServices.h"
#include "app/LVWindowManager.h"
#include "editors/KMDCalendarItemEditorController.h"
#include "focus/IFocusItemEditors.h"
#include "focus/IFocusWeather.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCoreCalCalendarItemProtocol.h"
#include "platform/base/Log.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>

using Model = KMDCalendarFocusDayItemsControllerModel;
using Kind = Model::Kind;

namespace {
// Only the popover path tests for this source. Such items open neither an editor nor a summary
// there.
constexpr qint64 kBirthdaysSource = 5;

// Goes by the type in the identifier alone, looked up in the store's object model, so it also
// works for events that have no stored object. A missing model or an unknown type counts as no.
bool isSystemCalendarEvent(const AlmanderID &identifier)
{
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *entity = model ? model->entity(identifier.objectType()) : nullptr;
    return entity && entity->isKindOf(u"KMCalEventEK");
}

// Accepts null: the cast then gives null and the answer is false. Objects that do not implement
// the calendar item protocol count as not editable too.
bool isEditableItem(const km::ostore::ManagedObject *object)
{
    const auto *item = dynamic_cast<const KMCoreCalCalendarItemProtocol *>(object);
    return item && item->isEditable();
}
} // namespace

namespace {

// The sheet of a pushed editor closes as a popover does: Escape or Ctrl+. asks about unsaved
// changes first (Cancel keeps it), any other close saves, and a refused save keeps it open.
class PushedEditorSheetGuard : public QObject {
public:
    // Parented to the sheet, so the filter goes when the sheet does. The editor is passed as the
    // address of the controller's owning pointer and read afresh for each event, so once that
    // pointer is empty the guard lets everything through.
    PushedEditorSheetGuard(QObject *sheet, QObject *owner, const std::unique_ptr<IItemEditor> *editor)
        : QObject(sheet), m_owner(owner), m_editor(editor)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The list may go before its sheet, which then hides unguarded.
        IItemEditor *editor = m_owner ? m_editor->get() : nullptr;
        // The owner test has to come before m_editor is followed, because m_editor points at a
        // member of that owner.
        if (!editor || !editor->view())
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool cancel = key->key() == Qt::Key_Escape ||
                                ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_Period);
            // Swallowing the key is all that happens here. When the user agrees to cancel, or
            // changes are already being discarded, the key travels on to the sheet, and a close
            // that results comes back through the Close branch below.
            if (cancel && !editor->discardChanges() && !editor->confirmCancelChangesIfNecessary())
                return true;
        } else if (event->type() == QEvent::Close) {
            if (!editor->discardChanges() && !editor->saveEditorChanges()) {
                // Both steps are needed: a close event starts out accepted, so returning true
                // without ignoring it would still let the sheet close.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Cleared by Qt when the controller is destroyed, which is how the filter learns that m_editor
    // no longer points at anything.
    QPointer<QObject> m_owner;
    const std::unique_ptr<IItemEditor> *m_editor;
};

} // namespace

// Sends a double click by row kind: weather opens its detail, events and tasks go to a pushed
// sheet when there is a navigation controller and an editor service, and the rest, notes included,
// go through the popover path. Groups and attendees do nothing.
void KMDCalendarFocusDayItemsController::doubleClickOutlineView(const QModelIndex &clicked)
{
    const KMDFocusItem::Ptr item = m_model->focusItem(clicked);
    if (!item)
        return;
    const Kind kind = m_model->kindOfIndex(clicked);
    if (kind == Kind::Weather) {
        openWeatherDetailForReferenceTime(firstDateInView());
        return;
    }
    if (kind != Kind::Event && kind != Kind::Task && kind != Kind::Note)
        return;
    const std::optional<AlmanderID> identifier = Model::almanderIDOfItem(*item);
    if (!identifier)
        return;
    IFocusItemEditors *editors = km::store::ServiceSlot<IFocusItemEditors>::registered();
    // Notes are left out because the popover path gives them a window of their own.
    if (kind != Kind::Note && navigationController() && editors) {
        // Pushed in place of a popover; nothing when the item is gone or its editor refuses it.
        km::ostore::ManagedObject *object =
            KMCalCalendarStoreLookups::fetchObjectWithID(KMCalCalendarStore::defaultCalendarStore(), *identifier);
        // Only tasks are tested for editability here; for an event the decision is left to the
        // editor service, which may return no editor.
        if (!object || (kind == Kind::Task && !isEditableItem(object)))
            return;
        std::unique_ptr<IItemEditor> editor = editors->editorForItem(*identifier);
        // Only an editor whose view is a TLViewController can be pushed. For any other the
        // function returns, and the unique_ptr destroys the unused editor.
        auto *pushed = editor ? qobject_cast<TLViewController *>(editor->view()) : nullptr;
        if (!pushed)
            return;
        editor->setDelegate(this);
        // Stored before the push because the guard reads the editor through this member. The move
        // changes only the owner, so the pointer taken from the editor above still holds.
        m_pushedEditor = std::move(editor);
        m_pushedEditorSheet = navigationController()->pushViewControllerAnimated(pushed, true);
        // The push may give back no sheet; the editor is then kept without a guard.
        if (m_pushedEditorSheet)
            m_pushedEditorSheet->installEventFilter(new PushedEditorSheetGuard(m_pushedEditorSheet, this, &m_pushedEditor));
        return;
    }
    if (kind == Kind::Task)
        m_rowBeingEdited = true;
    // With several openings possible, the row's rectangle is only an anchor; the MinYEdge given
    // here is used for tasks and summaries, while event editors choose their own edge.
    showPopoverForAlmanderIDForViewInRectPreferredEdge(*identifier, m_outlineView->viewport(),
                                                       m_outlineView->visualRect(clicked), Popover::MinYEdge);
}

// Tells the pushed editor from one in a popover by comparing widgets. The pushed one is closed
// through its sheet, so the guard still saves or discards its changes; others go to the base
// class.
void KMDCalendarFocusDayItemsController::cancelEditor(KMDCalendarItemEditorController *editor)
{
    if (m_pushedEditor && m_pushedEditorSheet && editor && m_pushedEditor->view() == static_cast<QWidget *>(editor)) {
        // The sheet deletes itself and the editor's widget on a later turn.
        m_pushedEditorSheet->close();
        return;
    }
    KMDBaseCalendarViewController::cancelEditor(editor);
}

// The tests run in a fixed order: an opening already in progress, birthdays, items not in the
// store, notes, editable events and tasks, and last the summary. Every branch that handles the
// request returns, so at most one thing opens per call.
void KMDCalendarFocusDayItemsController::showPopoverForAlmanderIDForViewInRectPreferredEdge(
    const AlmanderID &identifier, QWidget *view, const QRect &rect, int edge)
{
    // A handler still waiting counts as busy too. If B is requested while A is open and C before A
    // has closed, C's handler takes the place of B's and only C opens.
    if (isEditorShowing() || isSummaryPopoverShowing() || hasEditorClosedHandler()) {
        // Asked again once the open (or closing) popover has closed; stored first, as a popover
        // may close at once. The last request wins.
        QPointer<KMDCalendarFocusDayItemsController> self(this);
        QPointer<QWidget> anchor(view);
        // Captures the identifier and not the object, so the repeated call looks the item up again
        // and copes with its having been deleted meanwhile. The anchor is weak because the view
        // may be gone by then.
        setEditorClosedHandler([self, identifier, anchor, rect, edge] {
            if (self && anchor)
                self->showPopoverForAlmanderIDForViewInRectPreferredEdge(identifier, anchor, rect, edge);
        });
        _closeEditorsIfNeeded();
        dismissSummaryView();
        return;
    }
    if (identifier.calendarSource() == kBirthdaysSource) {
        KM_LOG_INFO(QStringLiteral("No contact source for birthday event %1").arg(identifier.stringValue()));
        return;
    }
    km::ostore::ManagedObject *object =
        KMCalCalendarStoreLookups::fetchObjectWithID(KMCalCalendarStore::defaultCalendarStore(), identifier);
    if (!object) {
        // A system calendar's event lives outside the store: its editor reads it from there, and
        // the summary shows what the editor refuses.
        if (isSystemCalendarEvent(identifier)) {
            IFocusItemEditors *editors = km::store::ServiceSlot<IFocusItemEditors>::registered();
            // Null both when no editor service is registered and when the service refuses the
            // item; either way the summary follows.
            if (std::unique_ptr<IItemEditor> editor = editors ? editors->editorForItem(identifier) : nullptr) {
                showEditorInPopover(std::move(editor), rect, view, Popover::MaxXEdge);
                return;
            }
            showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(identifier, rect, view, edge);
        }
        return;
    }
    const bool event = object->isKindOfEntity(u"KMCalEvent");
    const bool task = !event && object->isKindOfEntity(u"KMCalTask");
    IFocusItemEditors *editors = km::store::ServiceSlot<IFocusItemEditors>::registered();
    // A note opens its own window, named by its identifier; the summary while no editor is registered.
    if (!event && !task && object->isKindOfEntity(u"KMCalNote") &&
        !km::app::AppServices::shared().unregisteredNames().contains(QStringLiteral("INoteEditorService"))) {
        // The identifier is copied into the creation callback, so the callback does not depend on
        // this function's arguments still being alive.
        LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(
            identifier.stringValue(), false,
            [identifier] { return km::app::AppServices::shared().noteEditor().makeNoteEditorControllerForNote(identifier); });
        return;
    }
    if ((event || task) && editors) {
        // Items that cannot be changed show their summary.
        const bool editable = isEditableItem(object);
        // Null has two meanings below: for an item that cannot be edited it leads on to the
        // summary, for an editable one it ends the call.
        std::unique_ptr<IItemEditor> editor = editable ? editors->editorForItem(identifier) : nullptr;
        if (editor) {
            // Events always open at MaxXEdge and tasks at the caller's edge, so a double-clicked
            // task gets MinYEdge.
            showEditorInPopover(std::move(editor), rect, view, event ? Popover::MaxXEdge : edge);
            return;
        }
        // An editable item its editor refuses opens nothing.
        if (editable)
            return;
    }
    // Reached by events and tasks that cannot be edited, by both when no editor service is
    // registered, by notes without a note editor, and by objects of other entities.
    showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(identifier, rect, view, edge);
}

// Asks the weather service for a detail widget and shows it beside the first row. The widget is
// made before the previous popover is touched, so when there is no detail an open one stays as it
// is.
void KMDCalendarFocusDayItemsController::openWeatherDetailForReferenceTime(km::Date referenceTime)
{
    const IFocusWeather *weather = km::store::ServiceSlot<IFocusWeather>::registered();
    // The popover is anchored to row 0, so an empty list has nowhere to show it.
    if (!weather || m_model->rowCount() == 0)
        return;
    const std::int64_t days = daysBetweenInTimeZone(cachedDefaultTimeZone(), referenceTime.seconds(), km::Date::now().seconds());
    // Clamped before the cast: a count of -2 would otherwise turn into 4294967294 as a 32-bit
    // unsigned day number.
    std::unique_ptr<QWidget> detail = weather->viewControllerAtDayFromNow(unsigned(std::max<std::int64_t>(0, days)));
    if (!detail) {
        KM_LOG_DEBUG(QStringLiteral("No weather detail"));
        return;
    }
    // A popover still open goes first, later: it may be reporting its close.
    if (m_weatherPopover) {
        m_weatherPopover->close();
        m_weatherPopover.release()->deleteLater();
    }
    if (m_weatherDetail)
        m_weatherDetail.release()->deleteLater();
    m_weatherDetail = std::move(detail);
    m_weatherPopover = std::make_unique<Popover>();
    m_weatherPopover->setBehavior(Popover::Semitransient);
    // The popover gets a plain pointer; m_weatherDetail stays the owner, which is why the close
    // handler disposes of the two separately.
    m_weatherPopover->setContentViewController(m_weatherDetail.get());
    Popover *popover = m_weatherPopover.get();
    connect(popover, &Popover::closed, this, [this, popover] {
        // A late close from an earlier popover must not tear down the one that replaced it. The
        // captured pointer is only compared, never followed.
        if (m_weatherPopover.get() != popover)
            return;
        // Deleted on a later turn because this runs inside the popover's own signal; destroying
        // the sender here would pull it away while it is still emitting.
        m_weatherPopover.release()->deleteLater();
        if (m_weatherDetail)
            m_weatherDetail.release()->deleteLater();
    });
    const QRect firstRow = m_outlineView->visualRect(m_model->index(0, 0));
    popover->showRelativeToRectOfViewPreferredEdge(firstRow, m_outlineView->viewport(), Popover::MaxXEdge);
}

// Lets the row's renderer place the summary first and falls back to the whole row when it does
// not. Groups, weather, attendees and items without an identifier show nothing.
void KMDCalendarFocusDayItemsController::_showQuickLookSummaryForRow(const QModelIndex &row)
{
    const Kind kind = m_model->kindOfIndex(row);
    if (kind != Kind::Event && kind != Kind::Task && kind != Kind::Note)
        return;
    const KMDFocusItem::Ptr item = m_model->focusItem(row);
    const std::optional<AlmanderID> identifier = item ? Model::almanderIDOfItem(*item) : std::nullopt;
    if (!identifier)
        return;
    // Event and task cells point the summary at their title.
    struct Summary : KMDSummaryViewDelegate {
        // A small adapter that forwards the renderer's request to the controller. It lives on this
        // stack frame, so a renderer may use it only during the call and must not keep it.
        KMDCalendarFocusDayItemsController *controller;
        explicit Summary(KMDCalendarFocusDayItemsController *c) : controller(c) {}
        void showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(const AlmanderID &id, const QRect &rect,
                                                                               QWidget *view, int edge) override
        {
            controller->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(id, rect, view, edge);
        }
    } summary(this);
    const QString cellIdentifier = cellIdentifierForIndex(row);
    if (!cellIdentifier.isEmpty()) {
        FocusRowStyle style = rowStyleForKind(kind);
        style.narrow = m_narrowView;
        const QRect cell = m_outlineView->frameOfCellAtColumnRow(row, m_outlineView->visualRect(row));
        // True means the renderer dealt with the summary; going on after that would ask for a
        // second one for the same row.
        if (KMDFocusRowRenderers::prototype(cellIdentifier)
                .showQuickLookSummaryPoppver(*item, cell, m_outlineView->viewport(), style, summary))
            return;
    }
    showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(*identifier, m_outlineView->visualRect(row),
                                                                      m_outlineView->viewport(), Popover::MaxXEdge);
}

// With a summary already open, the new one waits until that has closed. The handler is set before
// the dismissal, which may run it at once.
void KMDCalendarFocusDayItemsController::quickLookForRow(const QModelIndex &row)
{
    if (!isSummaryPopoverShowing()) {
        _showQuickLookSummaryForRow(row);
        return;
    }
    QPointer<KMDCalendarFocusDayItemsController> self(this);
    // A plain index could point at another row once the list changes. The persistent one follows
    // its row and turns invalid when the row is removed, and then nothing is shown.
    const QPersistentModelIndex persistent(row);
    setEditorClosedHandler([self, persistent] {
        if (self && persistent.isValid())
            self->_showQuickLookSummaryForRow(persistent);
    });
    dismissSummaryView();
}

void KMDCalendarFocusDayItemsController::spaceKeyPressed()
{
    // These indexes come in no promised display order, so with several rows selected the one
    // summarised need not be the topmost.
    const QModelIndexList selected = m_outlineView->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        _showQuickLookSummaryForRow(selected.first());
}
