// The event and task cells of the focus list ("EventRowCell", "TaskRowCell") as row renderers.
// The task renderer keeps one check box animator per task identifier: a click on the check box
// ticks the row at once (the task is written 0.9 s later) and animates; a row that comes back in
// another state animates too. Main thread.
#pragma once

#include "focus/IFocusRowRenderer.h"
#include "store/AlmanderID.h"
#include "taskviews/AnimatedCheckBox.h"

#include <QHash>
#include <QPixmap>

#include <memory>

class EventRowCellRenderer : public IFocusRowRenderer {
public:
    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
};

class TaskRowCellRenderer : public IFocusRowRenderer {
public:
    ~TaskRowCellRenderer() override;
    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
    bool mousePress(const KMDFocusItem &item, const QPointF &point, const QRect &cell, const FocusRowStyle &style) override;
    bool mouseRelease(const KMDFocusItem &item, const QPointF &point, const QRect &cell, const FocusRowStyle &style) override;
    void forgetRows() override;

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
    AlmanderID m_pressed;
    bool m_hasPressed = false;
};

// The drag card of an event or task row; a null pixmap for other kinds.
QPixmap focusItemDragPixmap(const KMDFocusItem &item);

// Registers both renderers with KMDFocusRowRenderers (start-up).
void registerFocusItemCellRenderers();
