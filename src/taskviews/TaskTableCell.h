// The cell of one task in the day's item lists, as a painter over its row: the completion check
// box, the title, the icon character, the letter-and-number priority, the start and due date line,
// project and context, a priority colour strip and the icon strip. taskCellPresentation() derives
// every colour, alpha, font size and visibility from the row and the list's style; heightForTask()
// measures with an injected measurer; paint() draws a presentation. Main thread.
#pragma once

#include "calendarviews/EventIconView.h"
#include "calendarviews/ItemCellText.h"
#include "calendarviews/StyledText.h"
#include "taskviews/AnimatedCheckBox.h"
#include "taskviews/TaskRow.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <optional>

struct TaskCellStyle {
    qint64 colorStyle = 0; // 0 plain, 1 coloured text, 2 coloured background
    bool fadeIfStartDateIsFuture = false;
    qint64 taskMode = 0;   // 0 letter-and-number priorities, 1 and 2 numeric
    bool doLayoutForPrinting = false;
    bool emphasized = false; // selected in a focused list
    qint64 fontSizeSetting = 5; // "KMFontSize"
    bool darkAppearance = false;
    double now = 0; // seconds since 2001; 0 reads the clock
};

struct TaskCellPresentation {
    bool hasColoredBackground = false;
    bool dimmed = false;
    double titleFontSize = 13, otherLabelFontSize = 11;
    QColor titleColor;
    QColor labelColor;
    bool showIcon = false;
    int iconToTitleSpacing = 0;
    bool showProject = false, showContext = false;
    double projectImageAlpha = 0.4;
    QImage projectImage, contextImage; // tinted when etchImages; null when hidden or missing
    bool showPriorityField = false;
    QString priorityText;
    bool centreTitle = false;
    std::optional<QColor> priorityStripColor; // none: the strip is clear
    bool etchImages = false;
    km::StyledText dateText; // empty for a checklist item
    std::optional<QColor> dateColor; // over the whole date text
    // The check box.
    CheckBoxShape boxShape = CheckBoxShape::circle;
    qint64 percentageFilled = 100;
    bool on = false;
    bool overdue = false;
    QColor checkBoxTint;
    double checkBoxLineWidth = 2;
    // The icon strip.
    EventIconView strip;
};

// Takes the new subtask or checklist item of the hover button's row.
class TaskTableCellSubtaskDelegate {
public:
    virtual ~TaskTableCellSubtaskDelegate() = default;
    virtual void makeSubtaskForTaskRow(TaskRow &row) = 0;
    virtual void makeChecklistItemForTaskRow(TaskRow &row) = 0;
};

class TaskTableCell {
public:
    static constexpr int kCheckBoxSide = 20;

    static TaskCellPresentation taskCellPresentation(TaskRow &row, const TaskCellStyle &style);
    static double titleFontSize(const TaskCellStyle &style);
    static double otherLabelFontSize(const TaskCellStyle &style);
    // The row height at the maximum width.
    static double heightForTask(TaskRow &row, double maxWidth, bool narrow, const TaskCellStyle &style,
                                ICellTextMeasurer &measurer);
    // Where the check box sits in a cell.
    static QRect checkBoxRect(const QRect &cell, bool narrow);
    // hoverAlpha: 0 shows the date line and icon strip, 1 the subtask button in their place.
    static void paint(QPainter *painter, const QRect &cell, bool narrow, TaskRow &row, const TaskCellPresentation &p,
                      const CheckBoxFrame &checkBoxFrame, bool checkBoxOnLayers, double hoverAlpha = 0);
    // Where paint() puts the title; the summary popover points at it.
    static QRectF titleRect(const QRect &cell, bool narrow, const TaskRow &row, const TaskCellPresentation &p);
    // The texts paint() draws and where: "priority", "icon", "title", "date", "project", "context".
    static CellTexts textLayout(const QRect &cell, bool narrow, const TaskRow &row, const TaskCellPresentation &p);
    // The project or context image of a name at the label height, etched white when asked.
    static QImage tintedImage(const QString &name, bool etch);
    static constexpr int kImageSide = 12;

    // The hover button: shown only for a row that takes subtasks, is open and has a delegate.
    static bool hoverShowsSubtaskButton(const TaskRow &row, const TaskTableCellSubtaskDelegate *delegate);
    static QRect subtaskButtonRect(const QRect &cell);
    enum class SubtaskClick { none, popUpMenu, checklistItem, subtask };
    // What a click on the button does; checklistItem and subtask have been sent to the delegate.
    static SubtaskClick subtaskChecklistButtonClicked(TaskRow &row, TaskTableCellSubtaskDelegate *delegate);
    // Sends nothing while the title is empty or the row's identifier is temporary.
    static bool makeNewSubtask(TaskRow &row, TaskTableCellSubtaskDelegate *delegate);
    static bool makeNewChecklistItem(TaskRow &row, TaskTableCellSubtaskDelegate *delegate);
};
