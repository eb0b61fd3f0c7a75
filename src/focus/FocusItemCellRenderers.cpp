/*
 * Measures, paints and hit-tests the event and task rows of a focus list and makes their drag
 * pictures. Each call takes the row out of the item, and an item holding something else gets a
 * fallback height, an empty result or no action. The event renderer keeps no state here, while the
 * task renderer remembers the hovered row, the pressed row and a check box state for each task ID.
 * A mouse move sets the hover that a press on the subtask button needs, and a release acts only on
 * what the press recorded. Painting also starts the check box animation when a row's state has
 * changed.
 */
#include "focus/FocusItemCellRenderers.h"

#include "calendarviews/CalendarItemDragView.h"
#include "calendarviews/EventTitleTableCell.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMDTaskFocusItem.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "taskviews/TaskTableCell.h"

#include <QCursor>
#include <QMenu>
#include <QPalette>

namespace {

const EventRow *eventRowOf(const KMDFocusItem &item)
{
    // The pointer form of any_cast gives null instead of throwing when the item holds another
    // type. The result points into the item's object, so use it only while the item is unchanged.
    return std::any_cast<EventRow>(&item.representedObject());
}

TaskRow::Ptr taskRowOf(const KMDFocusItem &item)
{
    // Tasks are held by shared pointer, so the copy returned keeps the row alive even if the item
    // goes away.
    if (const auto *row = std::any_cast<TaskRow::Ptr>(&item.representedObject()))
        return *row;
    return nullptr;
}

bool darkPalette(const QPalette &palette)
{
    // Lightness is the mean of the largest and smallest colour component: a window colour of 32,
    // 32, 32 gives about 0.13 and counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

EventCellStyle eventStyle(const FocusRowStyle &style, const QPalette &palette)
{
    EventCellStyle s;
    s.colorStyle = style.colorStyle;
    s.pastApppointmentStyle = style.pastApppointmentStyle;
    // Both flags are needed: a selected row in a list without emphasis is drawn plain.
    s.emphasized = style.selected && style.emphasized;
    s.fontSizeSetting = km::cells::fontSizeSetting();
    s.darkAppearance = darkPalette(palette);
    return s;
}

TaskCellStyle taskStyle(const FocusRowStyle &style, const QPalette &palette)
{
    TaskCellStyle s;
    s.colorStyle = style.colorStyle;
    s.fadeIfStartDateIsFuture = style.fadeIfStartDateIsFuture;
    s.taskMode = style.taskMode;
    s.emphasized = style.selected && style.emphasized;
    s.fontSizeSetting = km::cells::fontSizeSetting();
    s.darkAppearance = darkPalette(palette);
    return s;
}

// Heights are asked without the list's style: the task mode comes from the settings.
TaskCellStyle measuringTaskStyle()
{
    TaskCellStyle s;
    s.taskMode = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMTaskMode2"));
    s.fontSizeSetting = km::cells::fontSizeSetting();
    return s;
}

} // namespace

// ---- events ----

int EventRowCellRenderer::measure(const KMDFocusItem &item, int width, bool)
{
    const EventRow *row = eventRowOf(item);
    if (!row)
        return 40;
    FontCellTextMeasurer measurer;
    EventCellStyle style;
    style.fontSizeSetting = km::cells::fontSizeSetting();
    // Rounded up so that the last text line is not cut: 40.2 becomes 41.
    return int(std::ceil(EventTitleTableCell::heightForEvent(*row, width, style, measurer)));
}

void EventRowCellRenderer::paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
                                 const FocusRowStyle &style)
{
    if (const EventRow *row = eventRowOf(item))
        EventTitleTableCell::paint(painter, rect, *row,
                                   EventTitleTableCell::eventCellPresentation(*row, eventStyle(style, palette)));
}

CellTexts EventRowCellRenderer::textLayout(const KMDFocusItem &item, const QRect &cell, const QPalette &palette,
                                           const FocusRowStyle &style)
{
    const EventRow *row = eventRowOf(item);
    if (!row)
        return {};
    return EventTitleTableCell::textLayout(cell, *row, EventTitleTableCell::eventCellPresentation(*row, eventStyle(style, palette)));
}

bool EventRowCellRenderer::showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                                       const FocusRowStyle &style, KMDSummaryViewDelegate &delegate)
{
    const EventRow *row = eventRowOf(item);
    if (!row || !view)
        return false;
    const EventCellPresentation p = EventTitleTableCell::eventCellPresentation(*row, eventStyle(style, view->palette()));
    // toAlignedRect gives the smallest whole-number rectangle that contains the title, so the
    // summary never points at less than the text.
    delegate.showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(
        row->almanderID, EventTitleTableCell::titleRect(cell, *row, p).toAlignedRect(), view, 0);
    return true;
}

// ---- tasks ----

TaskRowCellRenderer::~TaskRowCellRenderer() = default;

int TaskRowCellRenderer::measure(const KMDFocusItem &item, int width, bool narrow)
{
    const TaskRow::Ptr row = taskRowOf(item);
    if (!row)
        return 30;
    FontCellTextMeasurer measurer;
    return int(std::ceil(TaskTableCell::heightForTask(*row, width, narrow, measuringTaskStyle(), measurer)));
}

// Finds the check box state of a task, or makes one that already rests in the given state; a
// completed row seen for the first time therefore appears ticked without animating. The reference
// points into m_boxes, so do not keep it beyond the current call.
TaskRowCellRenderer::Box &TaskRowCellRenderer::boxFor(const AlmanderID &id, bool on)
{
    auto found = m_boxes.find(id);
    if (found == m_boxes.end()) {
        found = m_boxes.insert(id, Box{});
        found->shownOn = on;
        found->onLayers = on;
    }
    return *found;
}

// Moves a box to a new state. shownOn is the state aimed at and changes at once; onLayers says
// whether the ticked look is still drawn. Turning on sets both at the start, but turning off keeps
// onLayers true until the animation finishes, as there would otherwise be nothing left to fade.
void TaskRowCellRenderer::animate(const AlmanderID &id, Box &box, bool on, bool overdue, bool checklist)
{
    const CheckBoxShape shape = checklist ? CheckBoxShape::roundedRect : CheckBoxShape::circle;
    const CheckBoxAnimationManager manager(animationDuration);
    const CheckBoxAnimationPlan plan = on ? manager.onPlan(overdue ? 5 : 1, shape) : manager.offPlan(1, shape);
    // Set before any repaint is requested, so the next paint finds the states equal and does not
    // start the animation again.
    box.shownOn = on;
    if (on)
        box.onLayers = true;
    // With nothing to animate no finish will follow, so an earlier run is stopped and the final
    // look is set here.
    if (plan.animations.isEmpty()) {
        if (box.animator)
            box.animator->stop();
        box.onLayers = on;
        requestRepaint();
        return;
    }
    // The animator and its callbacks are made once for each box and reused by later changes.
    if (!box.animator) {
        box.animator = std::make_shared<CheckBoxAnimator>();
        box.animator->onFrame = [this] { requestRepaint(); };
        // Looks the box up again by ID, since a reference could be stale by then. The shownOn test
        // keeps the ticked look if the box was turned on again in the meantime.
        box.animator->onFinished = [this, id] {
            const auto found = m_boxes.find(id);
            if (found != m_boxes.end() && !found->shownOn)
                found->onLayers = false;
            requestRepaint();
        };
    }
    box.animator->start(plan);
    requestRepaint();
}

void TaskRowCellRenderer::paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
                                const FocusRowStyle &style)
{
    const TaskRow::Ptr row = taskRowOf(item);
    if (!row)
        return;
    const TaskCellPresentation p = TaskTableCell::taskCellPresentation(*row, taskStyle(style, palette));
    Box &box = boxFor(row->almanderID, p.on);
    // A row refilled in another state (completed elsewhere) animates to it.
    if (box.shownOn != p.on)
        animate(row->almanderID, box, p.on, p.overdue, row->isChecklistChild);
    CheckBoxPathManager paths(p.checkBoxLineWidth, p.boxShape);
    paths.size = TaskTableCell::kCheckBoxSide;
    // The resting frame is the same call for both states; box.onLayers tells the cell whether to
    // draw the tick.
    const CheckBoxFrame frame = box.animator && box.animator->isRunning() ? box.animator->frame(paths)
                                                                          : restingCheckBoxFrame(paths);
    // m_hovered counts only while m_hasHover is set, and the row is asked again because it may
    // have stopped offering the button since the last mouse move.
    const bool hovered = m_hasHover && m_hovered == row->almanderID
                      && TaskTableCell::hoverShowsSubtaskButton(*row, subtaskDelegate);
    TaskTableCell::paint(painter, rect, style.narrow, *row, p, frame, box.onLayers, hovered ? 1 : 0);
}

CellTexts TaskRowCellRenderer::textLayout(const KMDFocusItem &item, const QRect &cell, const QPalette &palette,
                                          const FocusRowStyle &style)
{
    const TaskRow::Ptr row = taskRowOf(item);
    if (!row)
        return {};
    return TaskTableCell::textLayout(cell, style.narrow, *row, TaskTableCell::taskCellPresentation(*row, taskStyle(style, palette)));
}

// Claims a press on the subtask button or the check box and records it for mouseRelease; anywhere
// else it returns false with no press recorded.
bool TaskRowCellRenderer::mousePress(const KMDFocusItem &item, const QPointF &point, const QRect &cell,
                                     const FocusRowStyle &style)
{
    const TaskRow::Ptr row = taskRowOf(item);
    // Cleared first, so a press whose release never arrived cannot pair with a later one.
    m_hasPressed = false;
    m_pressedButton = false;
    // The point is relative to the cell: for a cell at 0, 120 the rectangle still starts at 0, 0.
    const QRect local(QPoint(0, 0), cell.size());
    // Tested before the check box, so the button wins where they overlap, and only on the hovered
    // row, where it is drawn.
    if (row && m_hasHover && m_hovered == row->almanderID && TaskTableCell::hoverShowsSubtaskButton(*row, subtaskDelegate)
        && TaskTableCell::subtaskButtonRect(local).contains(point.toPoint())) {
        m_pressed = row->almanderID;
        m_hasPressed = m_pressedButton = true;
        return true;
    }
    if (!row || !TaskTableCell::checkBoxRect(QRect(QPoint(0, 0), cell.size()), style.narrow).contains(point.toPoint()))
        return false;
    // The ID is kept rather than the row, so a row refilled before the release still matches.
    m_pressed = row->almanderID;
    m_hasPressed = true;
    return true;
}

bool TaskRowCellRenderer::mouseRelease(const KMDFocusItem &item, const QPointF &point, const QRect &cell,
                                       const FocusRowStyle &style)
{
    const TaskRow::Ptr row = taskRowOf(item);
    // Both facts are read before the next lines clear the press.
    const bool pressedHere = m_hasPressed && row && row->almanderID == m_pressed;
    const bool pressedButton = m_pressedButton;
    m_hasPressed = m_pressedButton = false;
    if (pressedButton) {
        // Letting go off the button cancels the click. The release still counts as handled on the
        // pressed row, but not on another row.
        if (!pressedHere || !TaskTableCell::hoverShowsSubtaskButton(*row, subtaskDelegate)
            || !TaskTableCell::subtaskButtonRect(QRect(QPoint(0, 0), cell.size())).contains(point.toPoint()))
            return pressedHere;
        if (TaskTableCell::subtaskChecklistButtonClicked(*row, subtaskDelegate) == TaskTableCell::SubtaskClick::popUpMenu) {
            // A popUpSubtaskMenu callback, when set, replaces the built-in menu.
            if (popUpSubtaskMenu) {
                popUpSubtaskMenu(row);
            } else {
                auto *menu = new QMenu;
                // popup returns at once and the menu has no parent, so it deletes itself on
                // closing; the actions hold the row through their own shared pointer.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addAction(QObject::tr("New Subtask"), [this, row] { TaskTableCell::makeNewSubtask(*row, subtaskDelegate); });
                menu->addAction(QObject::tr("New Checklist Item"),
                                [this, row] { TaskTableCell::makeNewChecklistItem(*row, subtaskDelegate); });
                menu->popup(QCursor::pos());
            }
        }
        return true;
    }
    // Press and release must both fall on the check box of the same task, so dragging away leaves
    // the task as it was.
    if (!pressedHere || !TaskTableCell::checkBoxRect(QRect(QPoint(0, 0), cell.size()), style.narrow).contains(point.toPoint()))
        return false;
    const bool on = !row->isCompleted();
    // The row ticks at once; the task itself is written after the row's delay.
    row->setIsCompleted(on);
    // A box made here starts in the old state: for an open task on is true, the box begins
    // unticked, and animate then turns it on.
    Box &box = boxFor(row->almanderID, !on);
    animate(row->almanderID, box, on, row->isOverdue, row->isChecklistChild);
    return true;
}

void TaskRowCellRenderer::setHover(const AlmanderID *id)
{
    // Compared before the members are overwritten; moving within one row changes nothing and costs
    // no repaint.
    const bool changed = bool(id) != m_hasHover || (id && *id != m_hovered);
    m_hasHover = id != nullptr;
    m_hovered = id ? *id : AlmanderID();
    if (changed)
        requestRepaint();
}

void TaskRowCellRenderer::mouseMove(const KMDFocusItem &item, const QPointF &, const QRect &)
{
    const TaskRow::Ptr row = taskRowOf(item);
    // A row that offers no subtask button clears the hover, just as leaving the list does.
    setHover(row && TaskTableCell::hoverShowsSubtaskButton(*row, subtaskDelegate) ? &row->almanderID : nullptr);
}

void TaskRowCellRenderer::mouseLeave()
{
    setHover(nullptr);
}

bool TaskRowCellRenderer::showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                                      const FocusRowStyle &style, KMDSummaryViewDelegate &delegate)
{
    const TaskRow::Ptr row = taskRowOf(item);
    if (!row || !view)
        return false;
    const TaskCellPresentation p = TaskTableCell::taskCellPresentation(*row, taskStyle(style, view->palette()));
    delegate.showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(
        row->almanderID, TaskTableCell::titleRect(cell, style.narrow, *row, p).toAlignedRect(), view, 2);
    return true;
}

// Frees idle animators only. The boxes stay, so a row that returns in another state still
// animates, and running animators stay to finish their change.
void TaskRowCellRenderer::forgetRows()
{
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        if (it->animator && !it->animator->isRunning())
            it->animator.reset();
    }
}

// Null for a task without a box or one without an animator. The renderer keeps ownership, and
// forgetRows can free the animator.
CheckBoxAnimator *TaskRowCellRenderer::animatorFor(const AlmanderID &id) const
{
    const auto found = m_boxes.constFind(id);
    return found == m_boxes.constEnd() ? nullptr : found->animator.get();
}

void registerFocusItemCellRenderers()
{
    // Makers are registered, not objects, so hover, press and box states belong to each renderer
    // made.
    KMDFocusRowRenderers::registerRenderer(QStringLiteral("EventRowCell"), [] { return std::make_unique<EventRowCellRenderer>(); });
    KMDFocusRowRenderers::registerRenderer(QStringLiteral("TaskRowCell"), [] { return std::make_unique<TaskRowCellRenderer>(); });
}

// Events show their start date and tasks their due date; an item that is neither gives a null
// pixmap.
QPixmap focusItemDragPixmap(const KMDFocusItem &item)
{
    if (const EventRow *row = eventRowOf(item)) {
        CalendarItemDragView view = CalendarItemDragView::DragViewWithTitle(row->title, row->startDate);
        view.isAllDay = row->isAllDay;
        return view.render();
    }
    if (const TaskRow::Ptr row = taskRowOf(item)) {
        CalendarItemDragView view = CalendarItemDragView::DragViewWithTitle(row->title, row->dueDate());
        view.itemType = CalendarItemDragView::CalendarItemType::task;
        view.isOverdue = row->isOverdue;
        return view.render();
    }
    return QPixmap();
}
