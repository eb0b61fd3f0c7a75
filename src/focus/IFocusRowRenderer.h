// A cell of the focus list, registered by the view that owns the row kind under its cell
// identifier ("EventRowCell", "TaskRowCell", "NoteRowCell", "weatherCell", "weatherCellNarrow").
// One prototype per identifier serves the whole process for measuring and painting. Main thread.
#pragma once

#include "calendarviews/ItemCellText.h"

#include <QPointF>
#include <QRect>

#include <functional>

class AlmanderID;
class KMDFocusItem;
class QPainter;
class QPalette;
class QWidget;

struct FocusRowStyle {
    qint64 colorStyle = 0;
    qint64 pastApppointmentStyle = 0;
    bool fadeIfStartDateIsFuture = false;
    qint64 taskMode = 0;
    bool narrow = false;
    bool selected = false;
    // The list has the keyboard focus (selected rows are drawn emphasized).
    bool emphasized = false;
};

// Shows an item's summary popover at a rectangle of a view (the focus controller).
class KMDSummaryViewDelegate {
public:
    virtual ~KMDSummaryViewDelegate() = default;
    virtual void showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(const AlmanderID &identifier,
                                                                                   const QRect &rect, QWidget *view,
                                                                                   int edge) = 0;
};

class IFocusRowRenderer {
public:
    virtual ~IFocusRowRenderer() = default;
    // The row height at the width.
    virtual int measure(const KMDFocusItem &item, int width, bool narrow) = 0;
    virtual void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
                       const FocusRowStyle &style) = 0;
    // The texts paint() draws in the cell and where; empty for a renderer that draws none.
    virtual CellTexts textLayout(const KMDFocusItem & /*item*/, const QRect & /*cell*/, const QPalette & /*palette*/,
                                 const FocusRowStyle & /*style*/)
    {
        return {};
    }
    // The in-place title editor; null where the title cannot be edited.
    virtual QWidget *createTitleEditor(QWidget * /*parent*/, const KMDFocusItem & /*item*/) { return nullptr; }

    // Pointer events in the cell's coordinates (cell: its size and place in the list); true when
    // the renderer took the event.
    virtual bool mousePress(const KMDFocusItem & /*item*/, const QPointF & /*point*/, const QRect & /*cell*/,
                            const FocusRowStyle & /*style*/) { return false; }
    virtual bool mouseRelease(const KMDFocusItem & /*item*/, const QPointF & /*point*/, const QRect & /*cell*/,
                              const FocusRowStyle & /*style*/) { return false; }
    virtual void mouseMove(const KMDFocusItem & /*item*/, const QPointF & /*point*/, const QRect & /*cell*/) {}
    virtual void mouseLeave() {}
    // The list's rows were made again: state kept for rows (animations) that are over goes.
    virtual void forgetRows() {}
    // Asks the delegate for the row's summary, pointing at the row's title (cell in view's
    // coordinates); false when the renderer has no summary of its own.
    virtual bool showQuickLookSummaryPoppver(const KMDFocusItem & /*item*/, const QRect & /*cell*/, QWidget * /*view*/,
                                             const FocusRowStyle & /*style*/, KMDSummaryViewDelegate & /*delegate*/)
    {
        return false;
    }
    // The list that shows the rows asks to be told when a row must be drawn again (animation frames).
    void setRepaintRequest(std::function<void()> request) { m_repaintRequest = std::move(request); }

protected:
    void requestRepaint() const
    {
        if (m_repaintRequest)
            m_repaintRequest();
    }

private:
    std::function<void()> m_repaintRequest;
};
