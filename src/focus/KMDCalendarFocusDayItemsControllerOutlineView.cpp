#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"

#include "focus/KMDCalendarFocusDayItemsControllerModel.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

KMDCalendarFocusDayItemsControllerOutlineView::KMDCalendarFocusDayItemsControllerOutlineView(QWidget *parent)
    : BXOutlineView(parent)
{
}

KMDCalendarFocusDayItemsControllerOutlineView::~KMDCalendarFocusDayItemsControllerOutlineView() = default;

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
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

void KMDCalendarFocusDayItemsControllerOutlineView::leaveEvent(QEvent *event)
{
    BXOutlineView::leaveEvent(event);
    if (m_pointerLeft)
        m_pointerLeft();
}
