// What a save fills in on a task, and alarms that leave a task.
#include "ItemStoreTest.h"

#include "model/KMProject.h"

namespace km::model::test {
namespace {

class TaskLifecycleTest : public ItemStoreTest {};

TEST_F(TaskLifecycleTest, InsertionGivesDefaultsQuietly)
{
    // All three entities are served by the same class, so one loop can check their shared
    // defaults; only the sequence depends on the entity.
    for (const char *entity : {"KMCalTask", "KMProject", "KMCalTaskTemplate"}) {
        SCOPED_TRACE(entity);
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QString::fromLatin1(entity));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->createdTime(), kNow);
        EXPECT_EQ(t->value(u"typeInteger").toLongLong(), 0);
        EXPECT_TRUE(t->isAllDay());
        // A project starts first in its list; tasks and templates far down.
        EXPECT_EQ(t->sequence(), QLatin1String(entity) == QLatin1String("KMProject") ? 0 : 32267);
        // An item inserted without a parent is its own root.
        EXPECT_EQ(t->toOne(u"rootItem"), t.get());
        EXPECT_FALSE(t->uid().isEmpty());
        for (const char16_t *counter : {u"alarmCountInternal", u"childCountInternal", u"locationCountInternal",
                                        u"notesInfoCountInternal", u"hasRecurrenceInternal"})
            EXPECT_EQ(t->value(counter).toLongLong(), 0) << QString::fromUtf16(counter).toStdString();
        EXPECT_TRUE(t->businessLogic() && t->businessLogic()->representedTask() == t.get());
    }
    // Two insertions at the same time must still get different UIDs.
    EXPECT_NE(task(kNow)->uid(), task(kNow)->uid());
}

TEST_F(TaskLifecycleTest, TheInboxGetsItsUidWhenSavedAgainNotWhenInserted)
{
    ObjectRef<KMCalTask> inbox = ctx()->insertAs<KMCalTask>(QStringLiteral("KMInternalProject"));
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(inbox->uid().isEmpty());
    EXPECT_FALSE(inbox->observersRegistered());
    // Makes the inbox a stored object, so that the title set next counts as a change and not as
    // part of the insertion.
    save();
    // The save hook of changed objects gives it one.
    inbox->setValue(u"title", QStringLiteral("Inbox"));
    save();
    EXPECT_FALSE(inbox->uid().isEmpty());
}

TEST_F(TaskLifecycleTest, SavesRebuildTheIconStringWhenIconTagsOrCalendarChange)
{
    ObjectRef<KMCalTask> t = task(kNow);
    t->setValue(u"icon", QStringLiteral("*"));
    // The icon string is rebuilt by the save, so each step has to save before reading it. The
    // parts stand in a fixed order, calendar, tags, own icon, whatever order they were set in:
    // "*", then "T*", then "CT*".
    save();
    EXPECT_EQ(t->iconString(), QStringLiteral("*"));
    ObjectRef<> tag = ctx()->insert(QStringLiteral("KMTag"));
    tag->setValue(u"icon", QStringLiteral("T"));
    tag->setValue(u"title", QStringLiteral("Work"));
    t->setToMany(u"tags", {tag});
    save();
    EXPECT_EQ(t->iconString(), QStringLiteral("T*"));
    ObjectRef<> iconCalendar = calendar();
    iconCalendar->setValue(u"icon", QStringLiteral("C"));
    t->setToOne(u"calendar", iconCalendar.get());
    save();
    EXPECT_EQ(t->iconString(), QStringLiteral("CT*"));
}

TEST_F(TaskLifecycleTest, SaveFilesPlainTasksIntoTheInboxAndNamesUntitledOnes)
{
    ObjectRef<KMCalTask> plain = task(kNow);
    // Clears the title the helper may have given, so the save has to supply "New Task".
    plain->setTitle(QString());
    ObjectRef<> project = ctx()->insert(QStringLiteral("KMProject"));
    project->setValue(u"title", QStringLiteral("Plan"));
    save();
    // The cast gives null both for a missing project and for an object of another class; the
    // assertion covers both before isInbox is called.
    auto *inbox = dynamic_cast<KMProject *>(plain->toOne(u"project"));
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(inbox->isInbox());
    EXPECT_EQ(plain->title(), QStringLiteral("New Task"));
    // A project goes through the same save but must not be filed into the inbox, and it keeps its
    // own title.
    EXPECT_EQ(project->toOne(u"project"), nullptr);
    EXPECT_EQ(project->value(u"title").toString(), QStringLiteral("Plan"));
}

TEST_F(TaskLifecycleTest, AnAlarmTakenOutOfATaskIsDeleted)
{
    ObjectRef<KMCalTask> t = task(kNow + 3600);
    ObjectRef<> kept = ctx()->insert(QStringLiteral("KMCalAlarm")), removed = ctx()->insert(QStringLiteral("KMCalAlarm"));
    t->setToMany(u"alarms", {kept, removed});
    // Stores both alarms first, so the test covers taking out an alarm that already exists in the
    // store.
    save();
    t->setToMany(u"alarms", {kept});
    // Read before the next save: changing the relationship marks the alarm as deleted at once. The
    // last save then checks that the deletion can be stored.
    EXPECT_TRUE(removed->isDeleted());
    EXPECT_FALSE(kept->isDeleted());
    save();
}

} // namespace
} // namespace km::model::test
