// The event and task cells of the focus list ("EventRowCell", "TaskRowCell") as row renderers.
// The task renderer keeps one check box animator per task identifier: a click on the check box
// ticks the row at once (the task is written 0.9 s later) and animates; a row that comes back in
// another state animates too. Main thread.
#pragma once

#include "focus/IFocusRowRenderer.h"
#include "store/AlmanderID.h"
#include "taskviews/AnimatedCheckBox.h"
#include "taskviews/TaskTableCell.h"

#include <QHash>
#include <QPixmap>

#include <functional>
#include <memory>

class EventRowCellRenderer : public IFocusRowRenderer {
public:
    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
    CellTexts textLayout(const KMDFocusItem &item, const QRect &cell, const QPalette &palette,
                         const FocusRowStyle &style) override;
    // Edge 0 (minimum x).
    bool showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                     const FocusRowStyle &style, KMDSummaryViewDelegate &delegate) override;
};

class TaskRowCellRenderer : public IFocusRowRenderer {
public:
    ~TaskRowCellRenderer() override;
    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
    CellTexts textLayout(const KMDFocusItem &item, const QRect &cell, const QPalette &palette,
                         const FocusRowStyle &style) override;
    bool mousePress(const KMDFocusItem &item, const QPointF &point, const QRect &cell, const FocusRowStyle &style) override;
    bool mouseRelease(const KMDFocusItem &item, const QPointF &point, const QRect &cell, const FocusRowStyle &style) override;
    void mouseMove(const KMDFocusItem &item, const QPointF &point, const QRect &cell) override;
    void mouseLeave() override;
    void forgetRows() override;
    // Edge 2 (maximum x).
    bool showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                     const FocusRowStyle &style, KMDSummaryViewDelegate &delegate) override;

    // Takes the hover button's new subtasks; without one the button never shows. Not owned.
    TaskTableCellSubtaskDelegate *subtaskDelegate = nullptr;
    // The task under the pointer whose hover button shows, if any.
    const AlmanderID *hoveredTask() const { return m_hasHover ? &m_hovered : nullptr; }
    // Tests: the menu offered by a click on the button of a row without subtasks or parent.
    std::function<void(const TaskRow::Ptr &)> popUpSubtaskMenu;

    // Tests and benchmarks: the animator of a task, or null.
    CheckBoxAnimator *animatorFor(const AlmanderID &id) const;
    double animationDuration = 0.5;

private:
    struct Box {
        std::shared_ptr<CheckBoxAnimator> animator;
        bool shownOn = false; // the state the box last showed
        bool onLayers = false;
    };
    Box &boxFor(const AlmanderID &id, bool on);
    void animate(const AlmanderID &id, Box &box, bool on, bool overdue, bool checklist);

    QHash<AlmanderID, Box> m_boxes;
    void setHover(const AlmanderID *id);
    AlmanderID m_pressed;
    bool m_hasPressed = false;
    bool m_pressedButton = false;
    AlmanderID m_hovered;
    bool m_hasHover = false;
};

// The drag card of an event or task row; a null pixmap for other kinds.
QPixmap focusItemDragPixmap(const KMDFocusItem &item);

// Registers both renderers with KMDFocusRowRenderers (start-up).
void registerFocusItemCellRenderers();
