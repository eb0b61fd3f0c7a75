// The task cell: what shows for checklist items, task mode 0 and numeric modes, dimming of future
// starts, the priority strip painted from the row, the check box values, and the height rule.
#include "taskviews/TaskTableCell.h"

#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

namespace {

class FakeMeasurer : public ICellTextMeasurer {
public:
    double fittingHeight(const QString &, const QFont &font, double width) override
    {
        widths.append(width);
        return font.pixelSize() + 2;
    }
    QList<double> widths;
};

TaskRow::Ptr taskRow()
{
    TaskRow::Ptr r = TaskRow::create();
    r->title = QStringLiteral("Send invoice");
    r->taskColor = km::Color::calibratedRGB(0, 0, 1);
    return r;
}

class TaskTableCellStoreTest : public km::test::StoreTest {};

TEST_F(TaskTableCellStoreTest, WhatShowsByKindAndTaskMode)
{
    TaskRow::Ptr r = taskRow();
    r->projectObjectID = store()->managedObjectContext()->insert(QStringLiteral("KMProject"))->objectID();
    r->contextObjectID = store()->managedObjectContext()->insert(QStringLiteral("KMContext"))->objectID();
    r->projectTitle = QStringLiteral("Inbox");
    r->contextTitle = QStringLiteral("Office");
    r->projectIsInbox = true;
    r->FCPriority = KMCalFCPriority(QStringLiteral("A"), 1);
    r->percentage = 50;
    TaskCellStyle mode0;
    TaskCellPresentation p = TaskTableCell::taskCellPresentation(*r, mode0);
    EXPECT_FALSE(p.showProject);
    EXPECT_FALSE(p.showContext);
    EXPECT_TRUE(p.showPriorityField);
    EXPECT_EQ(p.priorityText, QStringLiteral("A1"));
    EXPECT_EQ(p.boxShape, CheckBoxShape::circle);
    EXPECT_EQ(p.percentageFilled, 50);

    TaskCellStyle mode1;
    mode1.taskMode = 1;
    p = TaskTableCell::taskCellPresentation(*r, mode1);
    EXPECT_TRUE(p.showProject);
    EXPECT_TRUE(p.showContext);
    EXPECT_FALSE(p.showPriorityField);

    r->isChecklistChild = true;
    p = TaskTableCell::taskCellPresentation(*r, mode1);
    EXPECT_FALSE(p.showProject);
    EXPECT_FALSE(p.showContext);
    EXPECT_TRUE(p.dateText.isEmpty());
    EXPECT_TRUE(p.centreTitle);
    EXPECT_EQ(p.boxShape, CheckBoxShape::roundedRect);
}

TEST(TaskTableCellTest, FutureStartsDimOnlyWhenAsked)
{
    TaskRow::Ptr r = taskRow();
    const double now = km::Date::now().seconds();
    TaskCellStyle style;
    style.now = now;
    style.fadeIfStartDateIsFuture = true;
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*r, style).dimmed); // no start date
    r->setStartDate(km::Date(now + 86400));
    const TaskCellPresentation dimmed = TaskTableCell::taskCellPresentation(*r, style);
    EXPECT_TRUE(dimmed.dimmed);
    EXPECT_FLOAT_EQ(dimmed.titleColor.alphaF(), 0.4f);
    ASSERT_TRUE(dimmed.dateColor.has_value());
    style.fadeIfStartDateIsFuture = false;
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*r, style).dimmed);
}

TEST(TaskTableCellTest, PriorityStripComesFromTheRowEveryTime)
{
    TaskRow::Ptr withPriority = taskRow();
    withPriority->priority = 1;
    TaskCellStyle numeric;
    numeric.taskMode = 1;
    EXPECT_TRUE(TaskTableCell::taskCellPresentation(*withPriority, numeric).priorityStripColor.has_value());
    // Mode 0 and not a system reminder: clear, whatever the previous row showed.
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*withPriority, TaskCellStyle{}).priorityStripColor.has_value());
    TaskRow::Ptr none = taskRow();
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*none, numeric).priorityStripColor.has_value());
}

TEST(TaskTableCellTest, HeightRule)
{
    TaskRow::Ptr r = taskRow();
    struct Case { qint64 setting; double extra; } cases[] = {{0, 2}, {1, 1}, {5, 0}, {10, 0}, {15, 0}};
    for (const Case &c : cases) {
        FakeMeasurer measurer;
        TaskCellStyle style;
        style.fontSizeSetting = c.setting;
        const double title = TaskTableCell::titleFontSize(style) + 2;
        const double date = r->startDueDateString().isEmpty() ? 0 : TaskTableCell::otherLabelFontSize(style) + 2;
        EXPECT_DOUBLE_EQ(TaskTableCell::heightForTask(*r, 300, false, style, measurer), title + date + 12 + c.extra)
            << c.setting;
    }
    FakeMeasurer wide, narrow;
    TaskTableCell::heightForTask(*r, 300, false, {}, wide);
    TaskTableCell::heightForTask(*r, 300, true, {}, narrow);
    EXPECT_DOUBLE_EQ(narrow.widths.first() - wide.widths.first(), 4);
    // Printing: fixed fonts and no extra 12 points.
    TaskCellStyle printing;
    printing.doLayoutForPrinting = true;
    FakeMeasurer measurer;
    const double date = r->startDueDateString().isEmpty() ? 0 : 11;
    EXPECT_DOUBLE_EQ(TaskTableCell::heightForTask(*r, 300, false, printing, measurer), 13 + date);
}

} // namespace
