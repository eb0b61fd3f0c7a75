/*
 * Turns a right click into a set of items, asks the delegate for their menu and pops it up.
 * contextMenuEvent calls menuForEvent, which finds the clicked or selected rows, swaps a lone
 * group for its descendants and stores the delegate's answer. The row lookup and the selection
 * code both rely on isItemDisplayed to leave out rows inside collapsed parents.
 */
#include "app/BXOutlineView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

BXOutlineView::~BXOutlineView() = default;

bool BXOutlineView::isItemDisplayed(const QModelIndex &item) const
{
    if (!item.isValid() || item.model() != model())
        return false;
    for (QModelIndex p = item.parent(); p.isValid(); p = p.parent()) {
        if (!isExpanded(p))
            return false;
    }
    return true;
}

QModelIndexList BXOutlineView::_itemsForContextualMenuWithClickedRow(const QModelIndex &clicked) const
{
    QModelIndexList rows;
    const QItemSelectionModel *selection = selectionModel();
    // Selected rows are reported below by their first column, so a click in another column is
    // brought there.
    const QModelIndex clickedRow = clicked.isValid() ? clicked.siblingAtColumn(0) : QModelIndex();
    if (clickedRow.isValid() && selection && selection->isRowSelected(clickedRow.row(), clickedRow.parent())) {
        for (const QModelIndex &index : selection->selectedRows(0)) {
            if (isItemDisplayed(index))
                rows << index;
        }
        // Row order: top to bottom on screen.
        std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
            // Screen position orders rows under different parents, which row numbers cannot: row 0
            // of one parent may lie below row 3 of another.
            return visualRect(a).top() < visualRect(b).top();
        });
    } else if (clickedRow.isValid()) {
        rows << clickedRow;
    }
    return rows;
}

std::optional<QModelIndexList> BXOutlineView::_selectRowsIfItemIsGroup(const QModelIndex &item)
{
    if (!model() || !m_menuDelegate || !m_menuDelegate->outlineViewIsGroupItem(this, item))
        return std::nullopt;
    // A group without children gives an empty list, not nullopt, and the old selection is cleared
    // all the same.
    return _selectEntireChildHiearchyForItemExtendSelection(item, false);
}

QModelIndexList BXOutlineView::_selectEntireChildHiearchyForItemExtendSelection(const QModelIndex &item, bool extend)
{
    QItemSelectionModel *selection = selectionModel();
    // The recursion passes extend as true, so deeper levels add to the selection instead of
    // clearing it. For children A (with its own child A1) and B, the result is A, A1, B.
    if (!extend && selection)
        selection->clearSelection();
    QModelIndexList result;
    QItemSelection rows;
    const int count = model()->rowCount(item);
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = model()->index(i, 0, item);
        if (!child.isValid())
            continue;
        result << child;
        if (isItemDisplayed(child))
            rows.select(child, child);
        result << _selectEntireChildHiearchyForItemExtendSelection(child, true);
    }
    if (selection)
        selection->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return result;
}

QMenu *BXOutlineView::menuForEvent(const QPoint &viewportPoint)
{
    if (!m_menuDelegate)
        return menu();
    QModelIndexList items = _itemsForContextualMenuWithClickedRow(indexAt(viewportPoint));
    // A group among several selected rows is passed on as a plain item.
    if (items.size() == 1) {
        if (std::optional<QModelIndexList> group = _selectRowsIfItemIsGroup(items.first()))
            items = *group;
    }
    // popup returns while the menu is still open, so the view has to hold the menu beyond this
    // call.
    m_userSelectedMenu = m_menuDelegate->outlineViewContextualMenuForItems(this, items);
    return menu();
}

void BXOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *shown = menuForEvent(event->pos()))
        shown->popup(event->globalPos());
    // Accepted without a menu too, so the click does not go on to the parent widget.
    event->accept();
}
