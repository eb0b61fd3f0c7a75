// The group submenus of the task row menu, filled by the start-up's group menus: the projects by
// place with the task's project marked (the built-in Inbox when it has none), the contexts with
// None, and a choice changing the task.
#include "filters/GroupMenuServices.h"
#include "filters/KMGroupMenuItemController.h"

#include "GroupsFixture.h"
#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "taskviews/TaskRowMenuController.h"

#include <QAction>
#include <QMenu>

using km::ostore::ObjectRef;

namespace {

class GroupMenuServicesTest : public km::test::GroupsTest {
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        GroupMenuServices::registerServices();
    }
    void TearDown() override
    {
        IGroupMenus::setRegistered(nullptr);
        GroupsTest::TearDown();
    }
    static QList<TaskRow::Ptr> rowsOf(KMCalTask *t)
    {
        return TaskRow::taskRowsWithTasks({ObjectRef<>(t)});
    }
    static QAction *item(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    static QStringList checked(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            if (a->isChecked())
                out << a->text();
        return out;
    }
};

TEST_F(GroupMenuServicesTest, TaskRowMenuProjectAndContextSubmenus)
{
    ASSERT_EQ(IGroupMenus::registered(), GroupMenuServices::shared());
    setSetting(QStringLiteral("KMTaskMode2"), 1);
    ObjectRef<KMProject> p = project(QStringLiteral("Garden"));
    named(QStringLiteral("KMContext"), QStringLiteral("Home"));
    auto t = task(QStringLiteral("Dig"));
    t->setToOne(u"calendar", KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
    save();

    TaskRowMenuController controller;
    controller.setTaskRows(rowsOf(t.get()));
    emit controller.menu()->aboutToShow();
    QAction *projects = controller.itemWithTag(TaskRowMenuController::kProjectTag);
    QAction *contexts = controller.itemWithTag(TaskRowMenuController::kContextTag);
    ASSERT_TRUE(projects->isEnabled());
    ASSERT_TRUE(contexts->isEnabled());
    const QString inbox = KMLocalizedString(QStringLiteral("Inbox List Title"));
    // No None item; the task in the Inbox marks the built-in calendar's Inbox.
    EXPECT_FALSE(item(projects->menu(), KMLocalizedString(QStringLiteral("None"))));
    EXPECT_EQ(checked(projects->menu()), QStringList{inbox});
    EXPECT_EQ(checked(contexts->menu()), QStringList{KMLocalizedString(QStringLiteral("None"))});

    item(projects->menu(), QStringLiteral("Garden"))->trigger();
    EXPECT_EQ(t->toOne(u"project"), p.get());
    item(contexts->menu(), QStringLiteral("Home"))->trigger();
    EXPECT_EQ(t->toOne(u"context")->value(u"title").toString(), "Home");

    // Showing again marks the new choices; one controller stays with each menu.
    emit controller.menu()->aboutToShow();
    EXPECT_EQ(checked(projects->menu()), QStringList{"Garden"});
    EXPECT_EQ(checked(contexts->menu()), QStringList{"Home"});
    EXPECT_EQ(projects->menu()->findChildren<KMGroupMenuItemController *>(Qt::FindDirectChildrenOnly).size(), 1);
    item(contexts->menu(), KMLocalizedString(QStringLiteral("None")))->trigger();
    EXPECT_FALSE(t->toOne(u"context"));
}

} // namespace
