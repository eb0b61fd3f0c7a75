// The task cell: what shows for checklist items, task mode 0 and numeric modes, dimming of future
// starts, the priority strip painted from the row, the check box values, the height rule, the
// project and context images, and the hover subtask button with its delegate.
#include "taskviews/TaskTableCell.h"

#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "support/StoreTest.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Stands in for real text layout: height depends on the font size alone, so a 13 pixel font gives
// 15 whatever the text or width. That lets the height test work out its expected sums.
class FakeMeasurer : public ICellTextMeasurer {
public:
    double fittingHeight(const QString &, const QFont &font, double width) override
    {
        // Widths are kept in the order of the calls, so a test can read the first one measured.
        widths.append(width);
        // QFont::pixelSize() is -1 for a font sized in points, so the sums work only with fonts
        // sized in pixels.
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

// For tests that need real object identifiers; the plain TEST cases run without a store.
class TaskTableCellStoreTest : public km::test::StoreTest {};

TEST_F(TaskTableCellStoreTest, WhatShowsByKindAndTaskMode)
{
    TaskRow::Ptr r = taskRow();
    // The object is inserted but not saved; its identifier is enough for the row to have a
    // project.
    r->projectObjectID = store()->managedObjectContext()->insert(QStringLiteral("KMProject"))->objectID();
    r->contextObjectID = store()->managedObjectContext()->insert(QStringLiteral("KMContext"))->objectID();
    r->projectTitle = QStringLiteral("Inbox");
    r->contextTitle = QStringLiteral("Office");
    r->projectIsInbox = true;
    r->FCPriority = KMCalFCPriority(QStringLiteral("A"), 1);
    r->percentage = 50;
    TaskCellStyle mode0;
    // The presentation is worked out from the row and the style passed in. The same row is used
    // with both modes below, so differences come from the style.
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
    // The row's project is flagged as the inbox, and mode 1 shows it all the same.
    EXPECT_TRUE(p.showProject);
    EXPECT_TRUE(p.showContext);
    EXPECT_FALSE(p.showPriorityField);

    // Being a checklist item outweighs the mode: the project and context are still set on the row
    // and mode 1 showed them a moment ago, yet both disappear.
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
    // The time is read once and used for both the style and the start date, so "a day ahead" is
    // exact although the clock isn't pinned.
    const double now = km::Date::now().seconds();
    TaskCellStyle style;
    // A start counts as future when measured against this value.
    style.now = now;
    style.fadeIfStartDateIsFuture = true;
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*r, style).dimmed); // no start date
    r->setStartDate(km::Date(now + 86400));
    const TaskCellPresentation dimmed = TaskTableCell::taskCellPresentation(*r, style);
    EXPECT_TRUE(dimmed.dimmed);
    // The float comparison allows for the rounding that QColor applies when it stores the alpha.
    EXPECT_FLOAT_EQ(dimmed.titleColor.alphaF(), 0.4f);
    ASSERT_TRUE(dimmed.dateColor.has_value());
    // The start date stays in the future; only the option changes, so it alone decides the
    // dimming.
    style.fadeIfStartDateIsFuture = false;
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*r, style).dimmed);
}

TEST(TaskTableCellTest, PriorityStripComesFromTheRowEveryTime)
{
    TaskRow::Ptr withPriority = taskRow();
    withPriority->priority = 1;
    TaskCellStyle numeric;
    numeric.taskMode = 1;
    // The check is for a colour being there and not for which one, because this test registers no
    // colour settings.
    EXPECT_TRUE(TaskTableCell::taskCellPresentation(*withPriority, numeric).priorityStripColor.has_value());
    // Mode 0 and not a system reminder: clear, whatever the previous row showed.
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*withPriority, TaskCellStyle{}).priorityStripColor.has_value());
    // Numeric mode alone isn't enough: a row without a priority has no strip.
    TaskRow::Ptr none = taskRow();
    EXPECT_FALSE(TaskTableCell::taskCellPresentation(*none, numeric).priorityStripColor.has_value());
}

TEST(TaskTableCellTest, HeightRule)
{
    TaskRow::Ptr r = taskRow();
    // The extra height applies to the two lowest settings only: 2 points for 0 and 1 point for 1.
    struct Case { qint64 setting; double extra; } cases[] = {{0, 2}, {1, 1}, {5, 0}, {10, 0}, {15, 0}};
    for (const Case &c : cases) {
        FakeMeasurer measurer;
        TaskCellStyle style;
        style.fontSizeSetting = c.setting;
        // The 2 added to each font size mirrors FakeMeasurer and has to change together with it.
        const double title = TaskTableCell::titleFontSize(style) + 2;
        // The date line counts only when there is a text for it, so the sum holds for rows with
        // and without one.
        const double date = r->startDueDateString().isEmpty() ? 0 : TaskTableCell::otherLabelFontSize(style) + 2;
        EXPECT_DOUBLE_EQ(TaskTableCell::heightForTask(*r, 300, false, style, measurer), title + date + 12 + c.extra)
            << c.setting;
    }
    FakeMeasurer wide, narrow;
    TaskTableCell::heightForTask(*r, 300, false, {}, wide);
    TaskTableCell::heightForTask(*r, 300, true, {}, narrow);
    // The third argument gives the first measured text 4 more points of width. Taking the
    // difference keeps the cell's margins out of the check.
    EXPECT_DOUBLE_EQ(narrow.widths.first() - wide.widths.first(), 4);
    // Printing: fixed fonts and no extra 12 points.
    TaskCellStyle printing;
    printing.doLayoutForPrinting = true;
    FakeMeasurer measurer;
    // FakeMeasurer adds 2, so 11 stands for a 9 pixel date font and the 13 below for an 11 pixel
    // title font.
    const double date = r->startDueDateString().isEmpty() ? 0 : 11;
    EXPECT_DOUBLE_EQ(TaskTableCell::heightForTask(*r, 300, false, printing, measurer), 13 + date);
}

// Paints the cell on white and counts the pixels that differ from a second painting.
int differingPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=. The
    // area has to lie within both images, because QImage::pixel() accepts no position outside.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Paints one cell into an image of its own size, with the check box at rest. The cell should start
// at 0,0, since the painter uses its coordinates unshifted and anything beyond the image is lost.
QImage paintCell(TaskRow &row, const TaskCellPresentation &p, const QRect &cell, double hoverAlpha = 0)
{
    QImage image(cell.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill two paintings could differ where
    // nothing was drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    CheckBoxPathManager paths(p.checkBoxLineWidth, p.boxShape);
    paths.size = TaskTableCell::kCheckBoxSide;
    TaskTableCell::paint(&painter, cell, false, row, p, restingCheckBoxFrame(paths), false, hoverAlpha);
    return image;
}

TEST_F(TaskTableCellStoreTest, ProjectAndContextImagesAreDrawnBeforeTheirLabels)
{
    TaskRow::Ptr r = taskRow();
    r->projectObjectID = store()->managedObjectContext()->insert(QStringLiteral("KMProject"))->objectID();
    r->contextObjectID = store()->managedObjectContext()->insert(QStringLiteral("KMContext"))->objectID();
    r->projectTitle = QStringLiteral("Garden");
    r->contextTitle = QStringLiteral("Home");
    r->smallProjectImageRepresentation = QStringLiteral("project_TaskGroup");
    TaskCellStyle style;
    style.taskMode = 1;
    const TaskCellPresentation p = TaskTableCell::taskCellPresentation(*r, style);
    ASSERT_TRUE(p.showProject && p.showContext);
    ASSERT_FALSE(p.projectImage.isNull());
    ASSERT_FALSE(p.contextImage.isNull());
    EXPECT_DOUBLE_EQ(p.projectImageAlpha, 0.4);

    const QRect cell(0, 0, 320, 60);
    // The copy differs from p in its two images and nothing else, so any pixel that changes
    // between the paintings belongs to them.
    TaskCellPresentation withoutImages = p;
    withoutImages.projectImage = withoutImages.contextImage = QImage();
    const QImage drawn = paintCell(*r, p, cell), bare = paintCell(*r, withoutImages, cell);
    // The project image sits at the start of the project line, under the title.
    const QRectF title = TaskTableCell::titleRect(cell, false, *r, p);
    // The area starts at the title's left edge, is one image wide and runs from the title's bottom
    // to the cell's bottom.
    const QRect projectImageArea(int(title.left()), int(title.bottom()), TaskTableCell::kImageSide, cell.height() - int(title.bottom()));
    EXPECT_GT(differingPixels(drawn, bare, projectImageArea), 10);
    // More pixels differ in the whole cell than in the project image's area, so something is drawn
    // outside it as well.
    EXPECT_GT(differingPixels(drawn, bare, cell), differingPixels(drawn, bare, projectImageArea)); // the context image too

    // Etched images on coloured backgrounds are white shapes; a missing name draws none.
    style.colorStyle = 2;
    const TaskCellPresentation coloured = TaskTableCell::taskCellPresentation(*r, style);
    ASSERT_TRUE(coloured.etchImages);
    const QImage etched = coloured.contextImage;
    // One fully opaque white pixel is enough, since the edges of a shape may be partly
    // transparent. The alpha is tested separately because QColor made from a QRgb ignores it.
    bool white = false;
    for (int y = 0; y < etched.height() && !white; ++y)
        for (int x = 0; x < etched.width() && !white; ++x)
            white = qAlpha(etched.pixel(x, y)) == 255 && QColor(etched.pixel(x, y)) == QColor(Qt::white);
    EXPECT_TRUE(white);
    EXPECT_TRUE(TaskTableCell::tintedImage(QStringLiteral("no_such_image"), false).isNull());
    // Task mode 0 shows no context, so no context image.
    EXPECT_TRUE(TaskTableCell::taskCellPresentation(*r, TaskCellStyle{}).contextImage.isNull());
}

// Notes the kind of call and the row's title at that moment, so a later change of title doesn't
// alter the record.
class RecordingSubtaskDelegate : public TaskTableCellSubtaskDelegate {
public:
    void makeSubtaskForTaskRow(TaskRow &row) override { calls << QStringLiteral("subtask:") + row.title; }
    void makeChecklistItemForTaskRow(TaskRow &row) override { calls << QStringLiteral("checklist:") + row.title; }
    QStringList calls;
};

TEST_F(TaskTableCellStoreTest, SubtaskButtonNeedsADelegateAndAnOpenRow)
{
    RecordingSubtaskDelegate delegate;
    TaskRow::Ptr r = taskRow();
    km::ostore::ManagedObject *saved = store()->managedObjectContext()->insert(QStringLiteral("KMCalTask")).get();
    // The save comes before the identifier is taken; the end of this test shows that an unsaved
    // task's identifier is refused for subtasks.
    ASSERT_TRUE(store()->saveChanges().isNull());
    r->almanderID = AlmanderID::AlmanderIDFromObject(saved);
    r->isNewItem = false;
    EXPECT_FALSE(TaskTableCell::hoverShowsSubtaskButton(*r, nullptr));
    EXPECT_EQ(TaskTableCell::hoverShowsSubtaskButton(*r, &delegate), r->supportsSubtasks());
    // The comparison above would also hold if both sides were false; this rules that out.
    ASSERT_TRUE(r->supportsSubtasks());
    r->setIsCompleted(true);
    EXPECT_FALSE(TaskTableCell::hoverShowsSubtaskButton(*r, &delegate));
    r->setIsCompleted(false);

    // A row without subtasks or parent offers the menu; the others act at once.
    EXPECT_EQ(TaskTableCell::subtaskChecklistButtonClicked(*r, &delegate), TaskTableCell::SubtaskClick::popUpMenu);
    // The click only reports that a menu is wanted, and the delegate hears nothing yet.
    EXPECT_TRUE(delegate.calls.isEmpty());
    TaskRow::Ptr child = taskRow();
    child->title = QStringLiteral("Child");
    r->subtasks << child;
    EXPECT_EQ(TaskTableCell::subtaskChecklistButtonClicked(*r, &delegate), TaskTableCell::SubtaskClick::subtask);
    // The row still has its subtask, so being a checklist parent decides which kind of item is
    // made.
    r->isChecklistParent = true;
    EXPECT_EQ(TaskTableCell::subtaskChecklistButtonClicked(*r, &delegate), TaskTableCell::SubtaskClick::checklistItem);
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("subtask:Send invoice"), QStringLiteral("checklist:Send invoice")}));

    // New subtasks need a title and a stored identifier; checklist items do not.
    delegate.calls.clear();
    // The row keeps its stored identifier here, so the missing title alone causes the refusal.
    r->title.clear();
    EXPECT_FALSE(TaskTableCell::makeNewSubtask(*r, &delegate));
    EXPECT_TRUE(TaskTableCell::makeNewChecklistItem(*r, &delegate));
    r->title = QStringLiteral("Send invoice");
    // Now the title is back and the identifier belongs to a task that was never saved, which tests
    // the other condition by itself.
    r->almanderID = AlmanderID::AlmanderIDFromObject(store()->managedObjectContext()->insert(QStringLiteral("KMCalTask")).get());
    EXPECT_FALSE(TaskTableCell::makeNewSubtask(*r, &delegate));
    // The one accepted call was made while the title was cleared, so nothing follows the colon.
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("checklist:")});

    // While hovered the button replaces the icon strip's place; the date line fades out.
    const QRect cell(0, 0, 320, 60);
    const TaskCellPresentation p = TaskTableCell::taskCellPresentation(*r, TaskCellStyle{});
    // Hover alpha 1 and 0 are painted from the same presentation and compared inside the button's
    // rectangle only, so the fading date line elsewhere doesn't count.
    EXPECT_GT(differingPixels(paintCell(*r, p, cell, 1), paintCell(*r, p, cell, 0), TaskTableCell::subtaskButtonRect(cell)), 10);
}

} // namespace

// The coloured-text style keeps a calendar's colour where it reads on the list and darkens (or, in
// the dark appearance, lightens) it until the title stands at least 4.5:1 against the list.
TEST(TaskTableCellContrastTest, ColouredTitlesReadOnTheListBackground)
{
    // Yellow appears twice with opposite results: too pale for the light list and changed there,
    // readable on the dark one and kept. What counts is the contrast with the background, not the
    // colour alone.
    struct Case {
        km::Color color;
        bool dark;
        bool kept; // the colour stays as it is
    } cases[] = {
        {km::Color::calibratedRGB(0.99, 0.99, 0.99), false, false},
        {km::Color::calibratedRGB(1, 1, 0), false, false},
        {km::Color::calibratedRGB(0.8, 0.8, 0.8), false, false},
        {km::Color::calibratedRGB(0, 0, 0.6), false, true},
        {km::Color::calibratedRGB(0, 0, 0), true, false},
        {km::Color::calibratedRGB(0.1, 0.1, 0.5), true, false},
        {km::Color::calibratedRGB(1, 1, 0), true, true},
    };
    for (const Case &c : cases) {
        TaskRow::Ptr r = taskRow();
        r->taskColor = c.color;
        TaskCellStyle style;
        style.colorStyle = 1;
        style.darkAppearance = c.dark;
        const QColor title = TaskTableCell::taskCellPresentation(*r, style).titleColor;
        const QColor background = listBackgroundColor(c.dark);
        EXPECT_GE(contrastRatio(title, background), 4.5) << c.color.toQColor().name().toStdString() << " dark " << c.dark;
        // This works both ways: it fails when a readable colour is changed without need and when
        // an unreadable one is left as it was.
        EXPECT_EQ(title.toRgb() == c.color.toQColor().toRgb(), c.kept) << c.color.toQColor().name().toStdString();
        // The hue stays where there is one.
        if (c.color.toQColor().hsvHue() >= 0 && c.color.toQColor().hsvSaturation() > 0) {
            // Greys have no hue in Qt (-1) and are skipped. The tolerance of 2 degrees covers
            // rounding, and the hues tested, near 60 and 240, are far from the wrap between 359
            // and 0.
            EXPECT_NEAR(title.hsvHue(), c.color.toQColor().hsvHue(), 2);
        }
    }
}
