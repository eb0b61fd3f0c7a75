// The Focus pane's sections table: no selection; a row is dragged by its cell and dropped in the
// gap between rows. What a row drags and whether a drop is taken its data source says.
#pragma once

#include <QPoint>
#include <QTableView>
#include <functional>

class QFrame;
class QMimeData;

class FocusSectionsTableView : public QTableView {
    Q_OBJECT
public:
    struct DataSource {
        // The drag data of a row (owned by the caller), null when it drags nothing.
        std::function<QMimeData *(int row)> pasteboardWriterForRow;
        // A drop in the gap above row (the row count: after the last).
        std::function<bool(const QMimeData *, int row)> validateDrop;
        std::function<bool(const QMimeData *, int row)> acceptDrop;
        // The view shown under the pointer while a row is dragged.
        std::function<QWidget *(int row)> viewForRow;
    };

    explicit FocusSectionsTableView(DataSource source, QWidget *parent = nullptr);
    // The gap that a point of the viewport proposes (row r: above row r; the row count: after the
    // last), or -1 where no drop lands.
    int dropRowAt(const QPoint &viewportPoint) const;
    int shownDropRow() const { return m_dropRow; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showDropRow(int row);
    DataSource m_source;
    QFrame *m_indicator;
    int m_pressedRow = -1;
    QPoint m_pressedAt;
    int m_dropRow = -1;
};

