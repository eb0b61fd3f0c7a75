/*
 * A tree view that passes the space bar, row painting, the pointer's leaving, drag images and
 * drops to handlers set from outside. Each handler may be absent, and is checked before it is
 * called. Hovering and dropping both take their action from dropActionFor, so the action shown
 * during a drag is the one the drop gets. A change of width lays the rows out again.
 */
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"

#include "focus/KMDCalendarFocusDayItemsControllerModel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>

KMDCalendarFocusDayItemsControllerOutlineView::KMDCalendarFocusDayItemsControllerOutlineView(QWidget *parent)
    : BXOutlineView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

KMDCalendarFocusDayItemsControllerOutlineView::~KMDCalendarFocusDayItemsControllerOutlineView() = default;

// Moving the left edge widens the cell: a standard cell from x = 20 to 219 becomes 5 to 219.
QRect KMDCalendarFocusDayItemsControllerOutlineView::frameOfCellAtColumnRow(const QModelIndex &index,
                                                                          const QRect &standard) const
{
    if (index.data(KMDCalendarFocusDayItemsControllerModel::KindRole).toInt() !=
        int(KMDCalendarFocusDayItemsControllerModel::Kind::Event))
        return standard;
    QRect cell = standard;
    cell.setLeft(kEventCellLeft);
    return cell;
}

void KMDCalendarFocusDayItemsControllerOutlineView::keyPressEvent(QKeyEvent *event)
{
    // Only the bare space bar is taken; with Shift, for example, the key goes to the base class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (m_spaceKeyHandler)
            m_spaceKeyHandler();
        else
            event->ignore();
        return;
    }
    BXOutlineView::keyPressEvent(event);
}

void KMDCalendarFocusDayItemsControllerOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                                            const QModelIndex &index) const
{
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    // Must run before the base class draws, or the row view would cover the cell. Its rectangle
    // starts at 0 and spans the viewport, so it also lies under the indentation.
    if (m_rowViewPainter)
        m_rowViewPainter(*painter, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), index,
                         selected);
    // The row view drew the selection; the tree draws only the cell and the disclosure triangle.
    QStyleOptionViewItem cell = option;
    cell.palette.setBrush(QPalette::Highlight, Qt::transparent);
    BXOutlineView::drawRow(painter, cell, index);
}

void KMDCalendarFocusDayItemsControllerOutlineView::resizeEvent(QResizeEvent *event)
{
    BXOutlineView::resizeEvent(event);
    // A change of height alone leaves the measured rows valid, so no layout is scheduled.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

bool KMDCalendarFocusDayItemsControllerOutlineView::viewportEvent(QEvent *event)
{
    // Rows are measured at the viewport's width: a scroll bar that shows or hides measures them again.
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->oldSize().width() != resize->size().width())
            scheduleDelayedItemsLayout();
    }
    return BXOutlineView::viewportEvent(event);
}

void KMDCalendarFocusDayItemsControllerOutlineView::leaveEvent(QEvent *event)
{
    BXOutlineView::leaveEvent(event);
    if (m_pointerLeft)
        m_pointerLeft();
}

// The source is tested first, so holding Ctrl does not turn a drag within this list into a copy.
Qt::DropAction KMDCalendarFocusDayItemsControllerOutlineView::dropActionFor(bool fromThisList,
                                                                           Qt::KeyboardModifiers modifiers)
{
    if (fromThisList)
        return Qt::IgnoreAction;
    return modifiers.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

void KMDCalendarFocusDayItemsControllerOutlineView::startDrag(Qt::DropActions supportedActions)
{
    // Runs before the selection is read, so a selection changed by the handler is the one dragged.
    if (m_dragWillBegin)
        m_dragWillBegin();
    QModelIndexList indexes;
    for (const QModelIndex &index : selectedIndexes())
        if (index.flags() & Qt::ItemIsDragEnabled)
            indexes << index;
    const QPixmap pixmap = m_dragPixmap && !indexes.isEmpty() ? m_dragPixmap(indexes) : QPixmap();
    // Without a provider, draggable rows or an image, the base class carries out the whole drag.
    if (pixmap.isNull()) {
        BXOutlineView::startDrag(supportedActions);
        return;
    }
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    // The drag takes ownership of the data, and exec returns only when the drag has ended.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(pixmap);
    // The hot spot is the pointer's place within the image, so (-5, 5) puts the image's left edge
    // 5 pixels right of the pointer and its top 5 pixels above it.
    drag->setHotSpot(QPoint(-5, 5));
    drag->exec(supportedActions, defaultDropAction());
}

// Entering is judged like moving, because Qt sends no move events to a widget that refused the
// enter event.
void KMDCalendarFocusDayItemsControllerOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void KMDCalendarFocusDayItemsControllerOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    // The whole list is the target: no drop indicator between rows.
    const Qt::DropAction action = dropActionFor(event->source() == this, event->modifiers());
    if (action == Qt::IgnoreAction || !event->mimeData()->hasFormat(AlmanderID::kPasteboardType)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void KMDCalendarFocusDayItemsControllerOutlineView::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action = dropActionFor(event->source() == this, event->modifiers());
    // The handler's return value decides: false refuses the drop. On success the action is set
    // before accepting, so the drag's source learns whether it was a move or a copy.
    if (action == Qt::IgnoreAction || !m_dropHandler || !m_dropHandler(event->mimeData(), action == Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}
