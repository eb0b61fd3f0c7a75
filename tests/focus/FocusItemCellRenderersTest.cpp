// The focus item cells' own parts: the summary each cell asks for (pointing at its title, events
// on the minimum-x edge and tasks on the maximum-x edge) and the task cell's hover subtask button
// behind its delegate.
#include "focus/FocusItemCellRenderers.h"

#include "focus/KMDEventFocusItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct SummaryCall {
    QString id;
    QRect rect;
    QWidget *view = nullptr;
    int edge = -1;
};

class RecordingSummaryDelegate : public KMDSummaryViewDelegate {
public:
    void showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(const AlmanderID &identifier,
                                                                           const QRect &rect, QWidget *view,
                                                                           int edge) override
    {
        calls.append({identifier.stringValue(), rect, view, edge});
    }
    QList<SummaryCall> calls;
};

class RecordingSubtaskDelegate : public TaskTableCellSubtaskDelegate {
public:
    void makeSubtaskForTaskRow(TaskRow &row) override { calls << QStringLiteral("subtask:") + row.title; }
    void makeChecklistItemForTaskRow(TaskRow &row) override { calls << QStringLiteral("checklist:") + row.title; }
    QStringList calls;
};

// The identifier of a saved task.
AlmanderID storedID(KMCalCalendarStore *store)
{
    km::ostore::ManagedObject *task = store->managedObjectContext()->insert(QStringLiteral("KMCalTask")).get();
    EXPECT_TRUE(store->saveChanges().isNull());
    return AlmanderID::AlmanderIDFromObject(task);
}

std::shared_ptr<KMDTaskFocusItem> taskItem(KMCalCalendarStore *store, const QString &title)
{
    TaskRow::Ptr row = TaskRow::create();
    row->title = title;
    row->almanderID = storedID(store);
    row->isNewItem = false;
    auto item = std::make_shared<KMDTaskFocusItem>();
    item->setRepresentedObject(row);
    return item;
}

class FocusItemCellRenderersTest : public km::test::StoreTest {};

TEST_F(FocusItemCellRenderersTest, SummaryPointsAtTheTitleOnTheCellsEdge)
{
    QWidget view;
    const QRect cell(10, 40, 300, 48);
    RecordingSummaryDelegate delegate;

    EventRow event;
    event.title = QStringLiteral("Standup");
    event.almanderID = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    KMDEventFocusItem eventItem;
    eventItem.setRepresentedObject(event);
    auto task = taskItem(store(), QStringLiteral("Send invoice"));

    EventRowCellRenderer events;
    TaskRowCellRenderer tasks;
    struct Case {
        IFocusRowRenderer *renderer;
        const KMDFocusItem *item;
        QString id;
        int edge;
    } cases[] = {
        {&events, &eventItem, event.almanderID.stringValue(), 0},
        {&tasks, task.get(), task->taskRow()->almanderID.stringValue(), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edge);
        delegate.calls.clear();
        ASSERT_TRUE(c.renderer->showQuickLookSummaryPoppver(*c.item, cell, &view, FocusRowStyle{}, delegate));
        ASSERT_EQ(delegate.calls.size(), 1);
        const SummaryCall &call = delegate.calls.first();
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.edge, c.edge);
        EXPECT_EQ(call.view, &view);
        // The title's frame, inside the cell and right of the check box or time column.
        EXPECT_TRUE(cell.contains(call.rect)) << call.rect.x() << "," << call.rect.y();
        EXPECT_GT(call.rect.left(), cell.left() + 20);
        EXPECT_GT(call.rect.height(), 0);
    }
    // Kinds without a cell summary leave it to the list.
    KMDFocusItem other;
    delegate.calls.clear();
    EXPECT_FALSE(tasks.showQuickLookSummaryPoppver(other, cell, &view, FocusRowStyle{}, delegate));
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(FocusItemCellRenderersTest, HoverButtonShowsOnlyWithADelegateAndAddsSubtasks)
{
    TaskRowCellRenderer renderer;
    auto item = taskItem(store(), QStringLiteral("Send invoice"));
    const TaskRow::Ptr row = item->taskRow();
    const QRect cell(0, 0, 300, 40);
    const QPointF onButton = QRectF(TaskTableCell::subtaskButtonRect(cell)).center();
    const FocusRowStyle style;

    // Without a delegate hovering shows nothing and the button's place is the icon strip's.
    renderer.mouseMove(*item, onButton, cell);
    EXPECT_EQ(renderer.hoveredTask(), nullptr);
    EXPECT_FALSE(renderer.mousePress(*item, onButton, cell, style));

    RecordingSubtaskDelegate subtasks;
    renderer.subtaskDelegate = &subtasks;
    QList<TaskRow::Ptr> menus;
    renderer.popUpSubtaskMenu = [&](const TaskRow::Ptr &r) { menus << r; };
    int repaints = 0;
    renderer.setRepaintRequest([&] { ++repaints; });
    renderer.mouseMove(*item, onButton, cell);
    ASSERT_NE(renderer.hoveredTask(), nullptr);
    EXPECT_EQ(*renderer.hoveredTask(), row->almanderID);
    EXPECT_EQ(repaints, 1);

    // The hovered cell paints the button where it is not hovered.
    const auto paint = [&] {
        QImage image(cell.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.paint(&painter, cell, QPalette(), *item, style);
        return image;
    };
    const QImage hovered = paint();
    renderer.mouseLeave();
    EXPECT_EQ(renderer.hoveredTask(), nullptr);
    EXPECT_NE(paint().copy(TaskTableCell::subtaskButtonRect(cell)), hovered.copy(TaskTableCell::subtaskButtonRect(cell)));
    renderer.mouseMove(*item, onButton, cell);

    // A row without subtasks or parent offers the menu; with subtasks the click adds one at once.
    EXPECT_TRUE(renderer.mousePress(*item, onButton, cell, style));
    EXPECT_TRUE(renderer.mouseRelease(*item, onButton, cell, style));
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first(), row);
    EXPECT_TRUE(subtasks.calls.isEmpty());
    EXPECT_FALSE(row->isCompleted()); // the click did not reach the check box

    row->subtasks << TaskRow::create();
    EXPECT_TRUE(renderer.mousePress(*item, onButton, cell, style));
    EXPECT_TRUE(renderer.mouseRelease(*item, onButton, cell, style));
    EXPECT_EQ(subtasks.calls, QStringList{QStringLiteral("subtask:Send invoice")});

    // A completed row shows no button.
    row->setIsCompleted(true);
    renderer.mouseMove(*item, onButton, cell);
    EXPECT_EQ(renderer.hoveredTask(), nullptr);
}

} // namespace
