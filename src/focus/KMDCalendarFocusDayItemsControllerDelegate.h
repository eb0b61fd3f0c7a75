// Measures and paints the focus rows: group rows through one KMDFocusDayItemGroupRow per group
// (decorated by the controller when first shown, given the pointer for its button), the other
// kinds through the row renderers. Main thread.
#pragma once

#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDFocusDayItemGroupRow.h"
#include "focus/IFocusRowRenderer.h"
#include "focus/KMDFocusItem.h"

#include <QHash>
#include <QStyledItemDelegate>

#include <memory>

class KMDCalendarFocusDayItemsControllerOutlineView;

// What the delegate asks of the outline controller whose rows it draws.
class KMDFocusDayItemsRowHost {
public:
    virtual ~KMDFocusDayItemsRowHost() = default;
    virtual int outlineViewHeightOfRowByItem(const QModelIndex &index) const = 0;
    virtual void outlineViewDidAddGroupRow(KMDFocusDayItemGroupRow &row, const KMDFocusItem::Ptr &item) = 0;
    virtual KMDCalendarFocusDayItemsControllerOutlineView *outlineView() const = 0;
    virtual KMDCalendarFocusDayItemsControllerModel *model() const = 0;
    virtual QString cellIdentifierForIndex(const QModelIndex &index) const = 0;
    virtual FocusRowStyle rowStyleForKind(KMDCalendarFocusDayItemsControllerModel::Kind kind) const = 0;
    // The renderer identifiers of event and task rows.
    virtual QString eventRowCellIdentifier() const = 0;
    virtual QString taskRowCellIdentifier() const = 0;
};

class KMDCalendarFocusDayItemsControllerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    KMDCalendarFocusDayItemsControllerDelegate(KMDFocusDayItemsRowHost *controller, QObject *parent);
    ~KMDCalendarFocusDayItemsControllerDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The group row of a group item (made and decorated the first time), laid out for rect.
    KMDFocusDayItemGroupRow &groupRowForItem(const KMDFocusItem::Ptr &item, const QRect &rect) const;
    const KMDFocusDayItemGroupRow *existingGroupRow(const KMDFocusItem *item) const;
    // The model was reset: the rows go with their items.
    void forgetRows();
    // The pointer left the list.
    void pointerLeft();

private:
    // The prototype of the identifier, asked to repaint this list for animation frames.
    IFocusRowRenderer &rendererListening(const QString &identifier) const;
    // Pointer events of event and task rows go to their renderer; true when it took the event.
    bool rowEvent(QEvent *event, int kind, const QStyleOptionViewItem &option, const QModelIndex &index);

    KMDFocusDayItemsRowHost *m_controller;
    mutable QHash<const KMDFocusItem *, std::shared_ptr<KMDFocusDayItemGroupRow>> m_groupRows;
    const KMDFocusItem *m_hovered = nullptr;
};
