/*
 * Sizes, paints and routes pointer events for the rows of the focus list, asking the controller
 * for heights, styles and renderer identifiers. Group rows are kept as objects in a cache keyed by
 * item address, filled on demand by painting and by pointer events, while event and task rows go
 * to renderers looked up by identifier. Painting and event handling derive a row's cell rectangle
 * in the same way, so a click lands on what was drawn. Because the cache and the hover state hold
 * bare item addresses, forgetRows has to run whenever the items are replaced.
 */
#include "focus/KMDCalendarFocusDayItemsControllerDelegate.h"

#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMDFocusRowRenderers.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPainter>

using Model = KMDCalendarFocusDayItemsControllerModel;

KMDCalendarFocusDayItemsControllerDelegate::KMDCalendarFocusDayItemsControllerDelegate(
    KMDFocusDayItemsRowHost *controller, QObject *parent)
    : QStyledItemDelegate(parent), m_controller(controller)
{
}

KMDCalendarFocusDayItemsControllerDelegate::~KMDCalendarFocusDayItemsControllerDelegate() = default;

// Only the height is the controller's decision; the width is whatever the view offers.
QSize KMDCalendarFocusDayItemsControllerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), m_controller->outlineViewHeightOfRowByItem(index));
}

// Returns the cached row, making it on first use. The key is the item's address and does not keep
// the item alive, so a stale entry could be taken for a new item that lands at the same address.
KMDFocusDayItemGroupRow &KMDCalendarFocusDayItemsControllerDelegate::groupRowForItem(const KMDFocusItem::Ptr &item,
                                                                                     const QRect &rect) const
{
    // A reference into the hash, which an insertion can invalidate: the controller's callback
    // below must not cause another group row to be made.
    std::shared_ptr<KMDFocusDayItemGroupRow> &row = m_groupRows[item.get()];
    if (!row) {
        row = std::make_shared<KMDFocusDayItemGroupRow>(QRectF(0, 0, 0, 0));
        m_controller->outlineViewDidAddGroupRow(*row, item);
    }
    // Runs for every paint and pointer event, so layout and tracking areas are redone only when
    // the rectangle changed, for instance when scrolling moves a row from y 40 to y 10.
    if (row->frame() != QRectF(rect)) {
        row->setFrame(rect);
        row->updateTrackingAreas();
    }
    return *row;
}

// Looks up without creating, and gives null for a group not yet drawn or pointed at. The pointer
// holds only until forgetRows.
const KMDFocusDayItemGroupRow *KMDCalendarFocusDayItemsControllerDelegate::existingGroupRow(const KMDFocusItem *item) const
{
    const auto found = m_groupRows.constFind(item);
    return found == m_groupRows.constEnd() ? nullptr : found->get();
}

void KMDCalendarFocusDayItemsControllerDelegate::forgetRows()
{
    m_groupRows.clear();
    // Cleared along with the rows, since the address may soon belong to another item. No exit is
    // reported because the row it would go to is gone.
    m_hovered = nullptr;
    for (const QString &identifier : {m_controller->eventRowCellIdentifier(), m_controller->taskRowCellIdentifier()})
        KMDFocusRowRenderers::prototype(identifier).forgetRows();
}

IFocusRowRenderer &KMDCalendarFocusDayItemsControllerDelegate::rendererListening(const QString &identifier) const
{
    IFocusRowRenderer &renderer = KMDFocusRowRenderers::prototype(identifier);
    // Animation frames redraw the list that drew or handled the row last.
    QPointer<QWidget> viewport = m_controller->outlineView()->viewport();
    renderer.setRepaintRequest([viewport] {
        if (viewport)
            viewport->update();
    });
    return renderer;
}

// Also called when the pointer moves from one group row to another, to end the old hover before
// the new one begins.
void KMDCalendarFocusDayItemsControllerDelegate::pointerLeft()
{
    KMDFocusRowRenderers::prototype(m_controller->taskRowCellIdentifier()).mouseLeave();
    if (m_hovered) {
        // m_hovered is used as a key and never followed, so a group without a cached row is simply
        // skipped.
        if (const auto found = m_groupRows.constFind(m_hovered); found != m_groupRows.constEnd())
            (*found)->mouseExited();
    }
    m_hovered = nullptr;
}

void KMDCalendarFocusDayItemsControllerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    const Model *model = m_controller->model();
    const KMDFocusItem::Ptr item = model->focusItem(index);
    if (!item)
        return;
    const Model::Kind kind = model->kindOfIndex(index);
    const bool selected = option.state & QStyle::State_Selected;
    if (kind == Model::Kind::Group) {
        KMDFocusDayItemGroupRow &row = groupRowForItem(item, option.rect);
        row.setSelected(selected);
        painter->save();
        // The group row paints from its own origin, so the painter is moved to the row's corner
        // first and restored afterwards.
        painter->translate(option.rect.topLeft());
        row.paint(painter);
        painter->restore();
        return;
    }
    if (kind == Model::Kind::Attendee) {
        painter->save();
        QFont font = option.font;
        font.setPointSize(12);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, Model::displayTextOfItem(*item));
        painter->restore();
        return;
    }
    const QString identifier = m_controller->cellIdentifierForIndex(index);
    // No identifier means no renderer for this kind, and the row stays blank.
    if (identifier.isEmpty())
        return;
    FocusRowStyle style = m_controller->rowStyleForKind(kind);
    style.selected = selected;
    // Taken from the list's keyboard focus, so a selected row can look different while the focus
    // is elsewhere.
    style.emphasized = m_controller->outlineView()->hasFocus();
    const QRect cell = m_controller->outlineView()->frameOfCellAtColumnRow(index, option.rect);
    rendererListening(identifier).paint(painter, cell, option.palette, *item, style);
}

bool KMDCalendarFocusDayItemsControllerDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Model *focusModel = m_controller->model();
    const Model::Kind kind = focusModel->kindOfIndex(index);
    if (kind == Model::Kind::Event || kind == Model::Kind::Task) {
        // True stops here; anything the renderer did not take still gets the standard handling.
        if (rowEvent(event, int(kind), option, index))
            return true;
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (kind != Model::Kind::Group)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const KMDFocusItem::Ptr item = focusModel->focusItem(index);
    if (!item)
        return false;
    KMDFocusDayItemGroupRow &row = groupRowForItem(item, option.rect);
    switch (event->type()) {
    case QEvent::MouseMove: {
        if (m_hovered != item.get()) {
            // Has to come before the assignment, because pointerLeft resets m_hovered to null.
            pointerLeft();
            m_hovered = item.get();
            row.mouseEntered();
        }
        // Given in the row's own coordinates: with the row's corner at (0, 120), a pointer at (30,
        // 128) becomes (30, 8).
        row.mouseMovedTo(static_cast<QMouseEvent *>(event)->position() - QPointF(option.rect.topLeft()));
        m_controller->outlineView()->viewport()->update(option.rect);
        return false;
    }
    case QEvent::MouseButtonPress:
        return row.mousePressAt(static_cast<QMouseEvent *>(event)->position() - QPointF(option.rect.topLeft()));
    default:
        return false;
    }
}

// Offers the event to the row's renderer in cell coordinates. Only a left press or release can be
// taken; moves are passed on but reported as not handled, so the view goes on with them.
bool KMDCalendarFocusDayItemsControllerDelegate::rowEvent(QEvent *event, int kind, const QStyleOptionViewItem &option,
                                                          const QModelIndex &index)
{
    const KMDFocusItem::Ptr item = m_controller->model()->focusItem(index);
    const QString identifier = m_controller->cellIdentifierForIndex(index);
    if (!item || identifier.isEmpty())
        return false;
    // Connected before the event is delivered, so an animation started by the click repaints this
    // list and not the one that used the renderer before.
    IFocusRowRenderer &renderer = rendererListening(identifier);
    const QRect cell = m_controller->outlineView()->frameOfCellAtColumnRow(index, option.rect);
    FocusRowStyle style = m_controller->rowStyleForKind(Model::Kind(kind));
    style.selected = option.state & QStyle::State_Selected;
    style.emphasized = m_controller->outlineView()->hasFocus();
    // Key events come here too (the view's edit triggers): only mouse events are the renderer's.
    const auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mouse->button() == Qt::LeftButton && renderer.mousePress(*item, mouse->position() - QPointF(cell.topLeft()), cell, style);
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton && renderer.mouseRelease(*item, mouse->position() - QPointF(cell.topLeft()), cell, style)) {
            // Repaints the full row and not just the cell, since the release may have changed how
            // the item looks.
            m_controller->outlineView()->viewport()->update(option.rect);
            return true;
        }
        return false;
    case QEvent::MouseMove:
        renderer.mouseMove(*item, mouse->position() - QPointF(cell.topLeft()), cell);
        return false;
    default:
        return false;
    }
}
