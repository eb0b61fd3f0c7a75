/*
 * Turns mouse gestures on rows into drags and shows where a dragged row would land. A left press
 * notes the row and point, and moving far enough from there starts a QDrag with the data source's
 * mime data. While something is dragged over the table, dropRowAt turns the pointer into a gap,
 * validateDrop judges it and showDropRow draws or hides the line. The drop works out its gap
 * afresh and hands it to acceptDrop; the table itself moves no rows.
 */
#include "preferences/FocusSectionsTableView.h"

#include "preferences/FocusPrefsObject.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

FocusSectionsTableView::FocusSectionsTableView(DataSource source, QWidget *parent)
    : QTableView(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("tableView"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(26);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // A child of the viewport, so its geometry uses the same coordinates as rowViewportPosition
    // and the drop points.
    m_indicator = new QFrame(viewport());
    m_indicator->setObjectName(QStringLiteral("dropIndicator"));
    m_indicator->setFrameShape(QFrame::HLine);
    m_indicator->setAutoFillBackground(true);
    QPalette palette = m_indicator->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    m_indicator->setPalette(palette);
    m_indicator->hide();
}

int FocusSectionsTableView::dropRowAt(const QPoint &point) const
{
    const int count = model() ? model()->rowCount() : 0;
    if (!viewport()->rect().contains(point))
        return -1;
    const int row = rowAt(point.y());
    if (row < 0)
        return count; // below the last row: after it
    // The upper half of a row means the gap above it, the rest the gap below. With unscrolled 26
    // pixel rows, row 2 covers y 52 to 77 and its centre is 64: y 63 gives 2, y 64 gives 3.
    const QRect rect = visualRect(model()->index(row, 0));
    return point.y() < rect.center().y() ? row : row + 1;
}

void FocusSectionsTableView::showDropRow(int row)
{
    // Recorded before the checks below, so on an empty table a proposed gap 0 is remembered
    // although no line is drawn.
    m_dropRow = row;
    const int count = model() ? model()->rowCount() : 0;
    if (row < 0 || count == 0) {
        m_indicator->hide();
        return;
    }
    // The gap after the last row has no row of its own, so it is placed at that row's bottom edge:
    // with three unscrolled 26 pixel rows, gap 3 is at 52 + 26 = 78. The line starts one pixel
    // higher to straddle the edge, and max keeps it in view for gap 0.
    const int y = row < count ? rowViewportPosition(row) : rowViewportPosition(count - 1) + rowHeight(count - 1);
    m_indicator->setGeometry(0, std::max(0, y - 1), viewport()->width(), 2);
    m_indicator->show();
    m_indicator->raise();
}

void FocusSectionsTableView::mousePressEvent(QMouseEvent *event)
{
    // Only y is looked at, so a press anywhere across the row counts. Another button, or a press
    // below the rows, leaves -1 and no drag can start.
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void FocusSectionsTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedRow < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const int row = m_pressedRow;
    // Cleared before the drag runs, so one press starts at most one drag, even when the source
    // gives no data for the row.
    m_pressedRow = -1;
    QMimeData *data = m_source.pasteboardWriterForRow ? m_source.pasteboardWriterForRow(row) : nullptr;
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag owns the mime data from here on, so it must not be deleted in this method.
    drag->setMimeData(data);
    if (QWidget *view = m_source.viewForRow ? m_source.viewForRow(row) : nullptr)
        drag->setPixmap(view->grab());
    // Blocks until the drag ends. The resulting action is not looked at, so any reordering has to
    // come from acceptDrop.
    drag->exec(Qt::MoveAction);
}

void FocusSectionsTableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedRow = -1;
    event->accept();
}

void FocusSectionsTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the format is checked on entry; whether the position suits is decided at each move.
    if (event->mimeData()->hasFormat(FocusPrefsObject::kPasteboardType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FocusSectionsTableView::dragMoveEvent(QDragMoveEvent *event)
{
    const int row = dropRowAt(event->position().toPoint());
    if (row >= 0 && m_source.validateDrop && m_source.validateDrop(event->mimeData(), row)) {
        showDropRow(row);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        showDropRow(-1);
        event->ignore();
    }
}

void FocusSectionsTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    showDropRow(-1);
    event->accept();
}

void FocusSectionsTableView::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the line has to be hidden here, whether or not
    // the drop is taken.
    showDropRow(-1);
    const int row = dropRowAt(event->position().toPoint());
    if (row >= 0 && m_source.acceptDrop && m_source.acceptDrop(event->mimeData(), row)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
