// What a save fills in on a task, and alarms that leave a task.
#include "ItemStoreTest.h"

#include "model/KMProject.h"

namespace km::model::test {
namespace {

class TaskLifecycleTest : public ItemStoreTest {};

TEST_F(TaskLifecycleTest, SaveFilesPlainTasksIntoTheInboxAndNamesUntitledOnes)
{
    ObjectRef<KMCalTask> plain = task(kNow);
    plain->setTitle(QString());
    ObjectRef<> project = ctx()->insert(QStringLiteral("KMProject"));
    project->setValue(u"title", QStringLiteral("Plan"));
    save();
    auto *inbox = dynamic_cast<KMProject *>(plain->toOne(u"project"));
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(inbox->isInbox());
    EXPECT_EQ(plain->title(), QStringLiteral("New Task"));
    EXPECT_EQ(project->toOne(u"project"), nullptr);
    EXPECT_EQ(project->value(u"title").toString(), QStringLiteral("Plan"));
}

TEST_F(TaskLifecycleTest, AnAlarmTakenOutOfATaskIsDeleted)
{
    ObjectRef<KMCalTask> t = task(kNow + 3600);
    ObjectRef<> kept = ctx()->insert(QStringLiteral("KMCalAlarm")), removed = ctx()->insert(QStringLiteral("KMCalAlarm"));
    t->setToMany(u"alarms", {kept, removed});
    save();
    t->setToMany(u"alarms", {kept});
    EXPECT_TRUE(removed->isDeleted());
    EXPECT_FALSE(kept->isDeleted());
    save();
}

} // namespace
} // namespace km::model::test
