// The focus outline: the space bar goes to the controller (the next responder) instead of the
// tree, and an event row's cell starts at x = 5, keeping its right edge.
#pragma once

#include <QPixmap>

#include "app/BXOutlineView.h"

#include <functional>

class KMDCalendarFocusDayItemsControllerOutlineView : public BXOutlineView {
    Q_OBJECT
public:
    static constexpr int kEventCellLeft = 5;

    explicit KMDCalendarFocusDayItemsControllerOutlineView(QWidget *parent = nullptr);
    ~KMDCalendarFocusDayItemsControllerOutlineView() override;

    // The cell rectangle of a row: the standard one, except event rows, which start at x = 5.
    QRect frameOfCellAtColumnRow(const QModelIndex &index, const QRect &standard) const;

    // The space bar's receiver; without one the key goes up the widget chain.
    void setSpaceKeyHandler(std::function<void()> handler) { m_spaceKeyHandler = std::move(handler); }
    // Draws a row's view (background, separator, selection) under its cell.
    using RowViewPainter = std::function<void(QPainter &, const QRect &row, const QModelIndex &, bool selected)>;
    void setRowViewPainter(RowViewPainter painter) { m_rowViewPainter = std::move(painter); }
    bool isEditing() const { return state() == EditingState; }
    void setPointerLeftHandler(std::function<void()> handler) { m_pointerLeft = std::move(handler); }
    // Drops from elsewhere go to the handler (copy when Ctrl is held); drags from this list are refused.
    using DropHandler = std::function<bool(const QMimeData *data, bool copy)>;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }
    void setDragWillBeginHandler(std::function<void()> handler) { m_dragWillBegin = std::move(handler); }
    // The drag image of the dragged rows; a null pixmap keeps the default image.
    void setDragPixmapProvider(std::function<QPixmap(const QModelIndexList &)> provider) { m_dragPixmap = std::move(provider); }
    // The operation a drop would get: none from this list itself, else copy with Ctrl, else move.
    static Qt::DropAction dropActionFor(bool fromThisList, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Row heights follow the width.
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::function<void()> m_spaceKeyHandler;
    RowViewPainter m_rowViewPainter;
    std::function<void()> m_pointerLeft;
    DropHandler m_dropHandler;
    std::function<void()> m_dragWillBegin;
    std::function<QPixmap(const QModelIndexList &)> m_dragPixmap;
};
