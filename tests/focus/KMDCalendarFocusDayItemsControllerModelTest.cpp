// The focus model over nodes that deliver their children later: rows inserted when they arrive,
// nothing when the tree was replaced meanwhile, and each node asked once.
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class LateNode : public KMDFocusItem {
public:
    // Keeps the completion instead of running it, so the model is left without an answer until the
    // test calls deliver. The count goes up with each request, which lets the test see a second
    // one.
    void fetchSubItemsWithCompletion(const Completion &completion) override
    {
        ++asked;
        m_completion = completion;
    }
    // The children join the node before the completion runs, so a receiver that reads the node
    // itself already finds them. With no request made yet there is no completion, and the children
    // are only added.
    void deliver(const Items &items)
    {
        for (const Ptr &item : items)
            addItem(item);
        if (m_completion)
            m_completion(std::nullopt, items, false);
    }
    int asked = 0;

private:
    Completion m_completion;
};

KMDFocusItem::Items titled(const QStringList &titles)
{
    KMDFocusItem::Items out;
    for (const QString &t : titles)
        out << KMDFocusItem::focusItemWithTitle(t);
    return out;
}

TEST(FocusDayItemsModel, ChildrenThatArriveLater)
{
    struct Case {
        const char *name;
        bool replaceTreeFirst;
        int rowsAfter;
        int lateReports;
    };
    const Case cases[] = {
        {"delivered while shown", false, 2, 1},
        {"delivered after the tree was replaced", true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMDCalendarFocusDayItemsControllerModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        auto root = std::make_shared<KMDFocusItem>();
        auto group = KMDFocusItem::focusItemWithTitle<LateNode>(QStringLiteral("Late"));
        root->addItem(group);
        int lateReports = 0;
        QModelIndex reportedParent;
        model.setLateChildrenHandler([&](const QModelIndex &parent) {
            ++lateReports;
            reportedParent = parent;
        });
        model.setRootItem(root);

        const QModelIndex groupIndex = model.index(0, 0);
        ASSERT_TRUE(groupIndex.isValid());
        EXPECT_EQ(model.kindOfIndex(groupIndex), KMDCalendarFocusDayItemsControllerModel::Kind::Group);
        EXPECT_EQ(model.rowCount(groupIndex), 0);
        EXPECT_FALSE(model.hasChildren(groupIndex));
        EXPECT_EQ(group->asked, 1);

        // The test still holds the old tree, so the node and the completion it keeps outlive the
        // swap. Its answer then arrives for a tree the model has dropped and must insert nothing.
        if (c.replaceTreeFirst)
            model.setRootItem(std::make_shared<KMDFocusItem>());
        // Created after the swap, the spy counts insertions from the delivery alone. Two children
        // in one delivery make one insertion, not two.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        group->deliver(titled({QStringLiteral("one"), QStringLiteral("two")}));
        EXPECT_EQ(inserted.count(), c.lateReports);
        EXPECT_EQ(lateReports, c.lateReports);
        if (!c.replaceTreeFirst) {
            EXPECT_EQ(reportedParent, model.index(0, 0));
            EXPECT_EQ(model.rowCount(model.index(0, 0)), c.rowsAfter);
            EXPECT_EQ(model.index(1, 0, model.index(0, 0)).data().toString(), QStringLiteral("two"));
            EXPECT_EQ(model.parent(model.index(1, 0, model.index(0, 0))), model.index(0, 0));
        }
        // Neither the delivery nor the reads of the new rows may ask the node again.
        EXPECT_EQ(group->asked, 1);
    }
}

} // namespace
