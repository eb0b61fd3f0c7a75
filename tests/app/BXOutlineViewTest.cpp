// The right-click item sets of BXOutlineView: the selection when the clicked row is in it, else
// the clicked row; a group's whole child hierarchy; nothing outside the rows or without a delegate.
#include "app/BXOutlineView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace bx_outline_view_test {

namespace {

// Right-clicks a shown outline view at chosen points, then compares the items its delegate is
// handed and the selection left behind with expected lists. The delegate records item texts rather
// than indexes, counts the requests and answers with a menu that the tests recognise by pointer.
// The fixture fills the model, connects model and delegate to the view and lays the rows out,
// because click points are taken from row rectangles. The table cases share one view, so each sets
// the selection and zeroes the count before its click.
class RecordingDelegate : public BXOutlineViewDelegate {
public:
    std::shared_ptr<QMenu> outlineViewContextualMenuForItems(BXOutlineView *, const QModelIndexList &items) override
    {
        ++calls;
        passed.clear();
        for (const QModelIndex &index : items)
            passed << index.data().toString();
        return menu;
    }
    bool outlineViewIsGroupItem(BXOutlineView *, const QModelIndex &item) const override
    {
        // Only top-level items are groups: "A" and "B" are, while a2 is not, although it has
        // children.
        return item.isValid() && !item.parent().isValid();
    }
    int calls = 0;
    QStringList passed;
    std::shared_ptr<QMenu> menu = std::make_shared<QMenu>();
};

// Two groups: "A" holds a1, a2 (with a2x and a2y, collapsed) and a3; "B" is empty.
class BXOutlineViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *a = new QStandardItem(QStringLiteral("A"));
        for (const char *name : {"a1", "a2", "a3"})
            a->appendRow(new QStandardItem(QString::fromLatin1(name)));
        a->child(1)->appendRow(new QStandardItem(QStringLiteral("a2x")));
        a->child(1)->appendRow(new QStandardItem(QStringLiteral("a2y")));
        model.appendRow(a);
        model.appendRow(new QStandardItem(QStringLiteral("B")));
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setMenuDelegate(&delegate);
        // Expansion stops at "A", so a2x and a2y have no displayed row: a click on "A" passes them
        // but cannot leave them selected.
        view.expand(model.index(0, 0));
        view.resize(240, 400);
        view.show();
        // Forces the layout now instead of waiting for the event loop, so that visualRect() has
        // geometry to return.
        view.doItemsLayout();
    }
    QModelIndex find(const QString &name) const
    {
        // Searches depth-wise from the first top-level row and stops at one hit, so names must be
        // unique in the model. An unknown name gives an invalid index.
        const QModelIndexList found = model.match(model.index(0, 0), Qt::DisplayRole, name, 1,
                                                  Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    void select(const QStringList &names)
    {
        // The Select flag adds to what is already selected, so the earlier selection has to go
        // first.
        view.selectionModel()->clearSelection();
        for (const QString &n : names)
            view.selectionModel()->select(find(n), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList selected() const
    {
        QStringList out;
        for (const QModelIndex &index : view.selectionModel()->selectedRows())
            out << index.data().toString();
        // The selection model promises no row order, so expected selections are written sorted.
        // The passed items are not sorted, which keeps their order under test.
        out.sort();
        return out;
    }
    // Works for displayed rows only; an item under a collapsed parent has an empty rectangle.
    QPoint pointOf(const QString &name) const { return view.visualRect(find(name)).center(); }

    // Declared before the view so that it is destroyed after it.
    QStandardItemModel model;
    BXOutlineView view;
    RecordingDelegate delegate;
};

TEST_F(BXOutlineViewTest, RightClickItemSets)
{
    struct Case {
        const char *name;
        QStringList selectedBefore;
        QString clicked; // empty: below the last row
        QStringList passed;
        QStringList selectedAfter;
    };
    const Case cases[] = {
        {"clicked row in a three-row selection: all three in row order", {"a3", "a1", "a2"}, "a2", {"a1", "a2", "a3"},
         {"a1", "a2", "a3"}},
        {"unselected row: that row alone, selection kept", {"a1", "a3"}, "a2", {"a2"}, {"a1", "a3"}},
        {"group: its hierarchy depth first, displayed rows selected", {"a1"}, "A", {"a1", "a2", "a2x", "a2y", "a3"},
         {"a1", "a2", "a3"}},
        {"empty group: nothing, selection cleared", {"a1", "a2"}, "B", {}, {}},
        {"outside the rows: nothing", {"a1"}, "", {}, {"a1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selectedBefore);
        // Five rows are displayed, which leaves the bottom of the 400-pixel view free; two pixels
        // above its edge no row is hit.
        const QPoint at = c.clicked.isEmpty() ? QPoint(10, view.viewport()->height() - 2) : pointOf(c.clicked);
        delegate.calls = 0;
        EXPECT_EQ(view.menuForEvent(at), delegate.menu.get());
        // The delegate is asked once even when there is nothing to pass, as for "B" and for the
        // point below the rows.
        EXPECT_EQ(delegate.calls, 1);
        EXPECT_EQ(delegate.passed, c.passed);
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(view.menu(), delegate.menu.get());
    }
}

TEST_F(BXOutlineViewTest, MenuComesOnlyFromTheDelegate)
{
    // The delegate's answer is kept until the next right click, also when it is none.
    delegate.menu = nullptr;
    EXPECT_EQ(view.menuForEvent(pointOf(QStringLiteral("a1"))), nullptr);

    BXOutlineView bare;
    bare.setModel(&model);
    // With this policy and an action, a widget would normally offer a menu of its own; the null
    // results show that the action is not used in place of a delegate.
    bare.setContextMenuPolicy(Qt::ActionsContextMenu);
    bare.addAction(new QAction(QStringLiteral("Platform"), &bare));
    bare.resize(240, 400);
    bare.show();
    EXPECT_EQ(bare.menuForEvent(QPoint(10, 5)), nullptr);
    EXPECT_EQ(bare.menu(), nullptr);
}

} // namespace

} // namespace bx_outline_view_test
