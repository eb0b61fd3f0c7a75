// An outline whose right-click menu is built by its delegate for a set of items: the selected rows
// when the clicked row is among them, else the clicked row alone, none outside the rows; a right
// click on a group row selects the group's whole child hierarchy and passes that instead.
#pragma once

#include "app/ForceTouchOutlineView.h"

#include <QModelIndexList>

#include <memory>
#include <optional>

class BXOutlineView;
class QMenu;

class BXOutlineViewDelegate {
public:
    virtual ~BXOutlineViewDelegate() = default;
    // The menu for the items (possibly none); null shows no menu.
    virtual std::shared_ptr<QMenu> outlineViewContextualMenuForItems(BXOutlineView *view,
                                                                     const QModelIndexList &items) = 0;
    virtual bool outlineViewIsGroupItem(BXOutlineView *, const QModelIndex &) const { return false; }
};

class BXOutlineView : public ForceTouchOutlineView {
public:
    using ForceTouchOutlineView::ForceTouchOutlineView;
    ~BXOutlineView() override;

    void setMenuDelegate(BXOutlineViewDelegate *delegate) { m_menuDelegate = delegate; }
    BXOutlineViewDelegate *menuDelegate() const { return m_menuDelegate; }

    // A right click at a viewport point: asks the delegate and answers the menu to show (null for
    // none). Without a delegate it answers the last stored menu.
    QMenu *menuForEvent(const QPoint &viewportPoint);
    // The delegate's last menu; a menu set through the widget's own properties is never used.
    QMenu *menu() const { return m_userSelectedMenu.get(); }

    QModelIndexList _itemsForContextualMenuWithClickedRow(const QModelIndex &clicked) const;
    // A group (by the delegate): its whole child hierarchy selected and answered; else nullopt.
    std::optional<QModelIndexList> _selectRowsIfItemIsGroup(const QModelIndex &item);
    // Every descendant in depth-first order; those with a displayed row are selected.
    QModelIndexList _selectEntireChildHiearchyForItemExtendSelection(const QModelIndex &item, bool extend);

    // Whether the item has a row on screen (every ancestor expanded).
    bool isItemDisplayed(const QModelIndex &item) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    BXOutlineViewDelegate *m_menuDelegate = nullptr;
    std::shared_ptr<QMenu> m_userSelectedMenu;
};
