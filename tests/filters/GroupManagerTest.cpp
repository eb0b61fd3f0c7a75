// The built-in task and note groups per task mode, their stored order and hidden flags, counts
// against fixture tasks, the requests made by blocks across midnight, smart groups and the drop
// actions of the built-in groups.
#include "GroupsFixture.h"

#include "model/KMSmartGroup.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoggedLines.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"

using km::Date;
using km::ostore::ObjectRef;
using km::pred::Predicate;
using km::test::kMidnight;
using km::test::kNoon;

namespace {

class GroupManagerTest : public km::test::GroupsTest {};

TEST_F(GroupManagerTest, SectionsPerTaskMode)
{
    struct Case {
        qint64 mode;
        const char *expected;
    };
    const char *filters = "Filters: All Active -300, In Progress -900, Overdue -800, Due Today/Tomorrow -1000, "
                          "Undated -1100, Completed Today -401, Tasks with Comments -1200, Completed -400";
    // A row lists its sections in order, parted by a bar, with the title before the colon and then
    // the name and tag of the groups in it. The untitled first section depends on the mode: six
    // groups in mode 1, three in mode 0, the same three plus Next Actions in mode 7. Mode 2 has a
    // single group titled Folders, a shorter filter list and no smart section. The order does not
    // come from the tags, as -600 stands before -550.
    const Case cases[] = {
        {1, ": Inbox -50, Projects -100, Contexts -200, Tags -600, Starred -550, Next Actions -700 | %1 | Smart Groups: "},
        {0, ": Projects -100, Tags -600, Starred -550 | %1 | Smart Groups: "},
        {2, ": Folders -100 | Filters: All Active -300, Overdue -800, Due Today/Tomorrow -1000, Completed -400"},
        {7, ": Projects -100, Tags -600, Starred -550, Next Actions -700 | %1 | Smart Groups: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        setSetting(QStringLiteral("KMTaskMode2"), c.mode);
        // The rows for modes 1, 0 and 7 take the shared filter text at %1. The mode 2 row has no
        // such marker, so arg() returns it unchanged and Qt prints a warning about it.
        const QString expected = QString::fromUtf8(c.expected).arg(QString::fromUtf8(filters));
        EXPECT_EQ(outline(manager()->allTaskViewGroups()).toStdString(), expected.toStdString());
    }
}

// Every row of the task group table in mode 1 with nothing stored: image, modes and flags
// (D display completed row, S show-completed option, E reminder drops, G custom grouping,
// P parent-child hierarchy, C children, A drop action, B badge colour).
TEST_F(GroupManagerTest, TaskGroupFields)
{
    setSetting(QStringLiteral("KMTaskMode2"), 1);
    QStringList rows;
    // No smart group is in the store here, so the last section adds no rows and the table holds
    // the fourteen built-in groups.
    for (const KMGroupSection &s : manager()->allTaskViewGroups())
        for (const KMGroupPtr &g : s.items) {
            // The letters are appended in a fixed order, so one string compare covers all eight
            // properties. Inbox gives DSEGPA: it has no children and no badge colour, hence no C
            // and no B.
            QString flags;
            flags += g->displayCompletedTaskRow() ? "D" : "";
            flags += g->showCompletedTaskOption() ? "S" : "";
            flags += g->allowEKDrop() ? "E" : "";
            flags += g->allowCustomGrouping() ? "G" : "";
            flags += g->preservesParentChildHierarchy() ? "P" : "";
            flags += g->hasChildren() ? "C" : "";
            flags += g->dropAction() ? "A" : "";
            flags += g->backgroundTagColor() ? "B" : "";
            rows << QStringLiteral("%1|%2|%3|%4|%5").arg(g->name(), g->imageName()).arg(g->defaultGroupMode())
                        .arg(g->defaultSortMode()).arg(flags);
        }
    // Some properties go together in this table. The three groups with children (C) have neither
    // custom grouping (G) nor a drop action (A), and the two completed groups sort by mode 5
    // instead of 9 and do not keep the parent-child hierarchy.
    const QStringList expected{
        "Inbox|inbox|3|9|DSEGPA",
        "Projects|project_TaskGroup|9|9|DSPC",
        "Contexts|context|6|9|DSPC",
        "Tags|tag_TaskGroup|8|9|DSPC",
        "Starred|star_TaskGroup|1|9|DSGPA",
        "Next Actions|NextAction_TaskGroup|0|9|DGPA",
        "All Active|All Tasks|1|9|SGP",
        "In Progress|In Progress|3|9|GP",
        "Overdue|Overdue|0|9|DGPB",
        "Due Today/Tomorrow|Due Today|0|9|DSGPAB",
        "Undated|Undated|0|9|DSGPAB",
        "Completed Today|CompletedToday|0|5|GAB",
        "Tasks with Comments|tasksWithComments|0|9|DSGP",
        "Completed|Completed|0|5|GAB",
    };
    EXPECT_EQ(rows.join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(GroupManagerTest, StoredOrderAndHiddenFlags)
{
    setSetting(QStringLiteral("KMTaskMode2"), 1);
    // Options are stored per group name: SGO is the place in the section and HGO the hidden flag.
    // The map mixes usable values with ones that must be ignored: a string in place of the Inbox
    // map, and numbers written as strings for Tags.
    setSetting(KMGroupManager::kTasksOptionsKey,
               QVariantMap{{"Starred", QVariantMap{{"SGO", -1}}},
                           {"All Active", QVariantMap{{"SGO", 5}, {"HGO", true}}},
                           {"Overdue", QVariantMap{{"HGO", 1}}},
                           {"Inbox", QStringLiteral("junk")},
                           {"Tags", QVariantMap{{"SGO", "9"}, {"HGO", "1"}}}});
    const KMGroupList all = manager()->allTaskViewGroups();
    // Starred with -1 goes ahead of the groups without a stored number, which keep their built-in
    // order. Tags stays between Contexts and Next Actions, because its "9" is a string and does
    // not count as a place.
    EXPECT_EQ(outline({all[0]}).toStdString(),
              ": Starred -550, Inbox -50, Projects -100, Contexts -200, Tags -600, Next Actions -700");
    EXPECT_EQ(all[1].items.last()->name(), "All Active");
    // All Active takes the stored place 5 and moves to the end of its section, but its stored
    // hidden flag has no effect: this group can't be hidden.
    EXPECT_FALSE(find(all, "All Active")->hidden());
    // The integer 1 counts as true here, while the string "1" stored for Tags does not.
    EXPECT_TRUE(find(all, "Overdue")->hidden());
    EXPECT_FALSE(find(all, "Tags")->hidden());
    // A hidden group stays in the full list with its flag set and is left out of the visible list
    // alone.
    EXPECT_FALSE(find(manager()->visibleTaskViewGroups(), "Overdue"));
    EXPECT_TRUE(find(manager()->visibleTaskViewGroups(), "All Active"));

    // The setters store the option and set it on the group; later lists follow.
    KMGroupPtr inbox = find(all, "Inbox");
    // The group is passed by reference because the setter changes two places: the stored map,
    // which later lists read, and this object, which the caller may still be showing.
    manager()->setGroupHiddenDictionaryKey(*inbox, true, KMGroupManager::kTasksOptionsKey);
    manager()->setGroupSequenceDictionaryKey(*inbox, 3, KMGroupManager::kTasksOptionsKey);
    EXPECT_TRUE(inbox->hidden());
    EXPECT_EQ(inbox->sequenceInt(), 3);
    EXPECT_TRUE(find(manager()->allTaskViewGroups(), "Inbox")->hidden());
    // With 3 stored, Inbox sorts behind the groups without a number and behind Starred at -1. The
    // 5 of All Active plays no part, since it belongs to another section.
    EXPECT_EQ(manager()->allTaskViewGroups()[0].items.last()->name(), "Inbox");
    // A project group takes no stored option.
    auto projectGroup = std::make_shared<KMGroup>();
    // The name is that of a built-in group on purpose. Options are keyed by name, so if the setter
    // stored one for this project group, the built-in Starred would turn up hidden in the next
    // list.
    projectGroup->setName(QStringLiteral("Starred"));
    projectGroup->setPopulateOption(1);
    manager()->setGroupHiddenDictionaryKey(*projectGroup, true, KMGroupManager::kTasksOptionsKey);
    EXPECT_FALSE(find(manager()->allTaskViewGroups(), "Starred")->hidden());

    // A section whose groups are all hidden is still answered.
    setSetting(QStringLiteral("KMTaskMode2"), 2);
    // This replaces the whole stored map. The key is the group name Projects, although mode 2
    // shows the group under the title Folders. It is the one group of the first section, so hiding
    // it empties that section.
    setSetting(KMGroupManager::kTasksOptionsKey, QVariantMap{{"Projects", QVariantMap{{"HGO", true}}}});
    const KMGroupList visible = manager()->visibleTaskViewGroups();
    // Callers that index into the visible list rely on this: the emptied section keeps its
    // position, so the filters are still at index 1.
    ASSERT_EQ(visible.size(), 2);
    EXPECT_TRUE(visible[0].items.isEmpty());
}

TEST_F(GroupManagerTest, CountsAndFilteredCounts)
{
    // The clock starts a day early so that "p done" is completed yesterday. It then counts under
    // Completed but not under Completed Today.
    km::test::TestClock clock(kNoon - 86400);
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ObjectRef<KMProject> p = project(QStringLiteral("P"));
    task(QStringLiteral("p done"), p.get())->setIsCompleted(true);
    clock.set(kNoon);
    task(QStringLiteral("inbox"), inbox);
    task(QStringLiteral("p open"), p.get());
    task(QStringLiteral("context"))->setToOne(u"context", named(QStringLiteral("KMContext"), QStringLiteral("C")).get());
    task(QStringLiteral("tagged"))->setToMany(u"tags", {named(QStringLiteral("KMTag"), QStringLiteral("T"))});
    task(QStringLiteral("star"))->setFlagged(true);
    task(QStringLiteral("next"))->setAction(1);
    auto overdue = task(QStringLiteral("overdue"));
    // This is the start of the previous day, so the task is overdue at noon whether or not a time
    // of day is taken into account.
    overdue->setDueDate(Date(kMidnight - 86400));
    auto tomorrow = task(QStringLiteral("tomorrow"));
    tomorrow->setDueDateIncludesTime(true);
    // 86400 + 36000 seconds after midnight is 10:00 tomorrow, which falls in the second of the two
    // days of Due Today/Tomorrow.
    tomorrow->setDueDate(Date(kMidnight + 86400 + 36000));
    task(QStringLiteral("done today"))->setIsCompleted(true);
    save();

    setSetting(QStringLiteral("KMTaskMode2"), 1);
    const KMGroupList list = manager()->allTaskViewGroups();
    // Ten tasks are saved, two of them completed. Of the eight open ones "p open" lies in P and
    // the other seven count for Inbox, also those made without a project. Undated is 8 less the
    // overdue and the tomorrow task, so 6. Completed Today sees "done today" alone, and Completed
    // also has "p done".
    const QList<std::pair<const char *, qint64>> expected{
        {"Inbox", 7},      {"Projects", 1},      {"Contexts", 1},           {"Tags", 1},
        {"Starred", 1},    {"Next Actions", 1},  {"All Active", 8},         {"Overdue", 1},
        {"Due Today/Tomorrow", 1}, {"Undated", 6}, {"Completed Today", 1}, {"Completed", 2},
        {"Tasks with Comments", 0},
    };
    for (const auto &[name, n] : expected) {
        SCOPED_TRACE(name);
        KMGroupPtr g = find(list, QString::fromUtf8(name));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->count(), n);
    }
    // The count is kept until reset.
    KMGroupPtr starred = find(list, "Starred");
    task(QStringLiteral("star 2"))->setFlagged(true);
    save();
    // The new starred task is already saved, yet the group answers the 1 it counted before. Code
    // that changes tasks must call resetCount() to get a fresh number.
    EXPECT_EQ(starred->count(), 1);
    starred->resetCount();
    EXPECT_EQ(starred->count(), 2);

    KMGroupPtr projects = find(list, "Projects");
    EXPECT_EQ(projects->filteredCount(), 0); // no filter predicate
    projects->setFilterPredicate(Predicate::parse(u"title BEGINSWITH 'p'"));
    // P holds "p open" and "p done", and both titles begin with p. The completed one is left out
    // of the filtered count just as it is left out of count(), so the answer is 1.
    EXPECT_EQ(projects->filteredCount(), 1);
    // Setting another predicate drops the filtered count kept for the previous one, otherwise the
    // 1 from above would be answered again.
    projects->setFilterPredicate(Predicate::parse(u"title == 'late'"));
    EXPECT_EQ(projects->filteredCount(), -1); // 0 is not kept
    task(QStringLiteral("late"), p.get());
    save();
    // No reset is needed here: the earlier result of no matches was not kept, so the call counts
    // again and finds the new task.
    EXPECT_EQ(projects->filteredCount(), 1);

    // Showing completed tasks of a group puts them in its fetch request but not in its count.
    setSetting(KMGroupManager::kShowCompletedTasksKey, QVariantMap{{"Projects", true}});
    // The list is built again after the setting is changed. P now holds "p open", "late" and "p
    // done", so the fetch request finds 3 while the count stays at the 2 open tasks.
    KMGroupPtr withCompleted = find(manager()->allTaskViewGroups(), "Projects");
    // The row that stands for completed tasks goes away once the tasks themselves are in the list.
    EXPECT_FALSE(withCompleted->displayCompletedTaskRow());
    EXPECT_EQ(countOf(withCompleted->fetchRequest()), 3);
    EXPECT_EQ(withCompleted->count(), 2);
}

TEST_F(GroupManagerTest, BlockRequestsFollowTheClockAcrossMidnight)
{
    // The clock stands 20 seconds before the due time of the task below, so that task is due today
    // and not yet overdue.
    km::test::TestClock clock(kMidnight + 86400 - 50); // 23:59:10
    auto late = task(QStringLiteral("due 23:59:30"));
    late->setDueDateIncludesTime(true);
    late->setDueDate(Date(kMidnight + 86400 - 30));
    task(QStringLiteral("done 23:59:10"))->setIsCompleted(true);
    save();
    setSetting(QStringLiteral("KMTaskMode2"), 1);
    const KMGroupList list = manager()->allTaskViewGroups();
    KMGroupPtr overdue = find(list, "Overdue");
    KMGroupPtr due = find(list, "Due Today/Tomorrow");
    KMGroupPtr completedToday = find(list, "Completed Today");
    EXPECT_EQ(countOf(overdue->fetchRequest()), 0);
    EXPECT_EQ(countOf(due->fetchRequest()), 1);
    EXPECT_EQ(countOf(completedToday->fetchRequest()), 1);
    // The groups from the first list are asked again, with no rebuild. Overdue and Due
    // Today/Tomorrow work out their day bounds from the clock at the time of the call, so the task
    // moves from one to the other.
    clock.set(kMidnight + 86400 + 60); // 00:01 the next day
    EXPECT_EQ(countOf(overdue->fetchRequest()), 1);
    // The request for the count is checked as well. If it kept the old day, the badge number and
    // the listed tasks would disagree after midnight.
    EXPECT_EQ(countOf(overdue->fetchRequestForCount()), 1);
    EXPECT_EQ(countOf(due->fetchRequest()), 0);
    // A held request keeps the day the list was built on.
    EXPECT_EQ(countOf(completedToday->fetchRequest()), 1);
    // A newly built list takes the new day, so the task completed at 23:59:10 is no longer in
    // Completed Today. A list that stays open over midnight has to be rebuilt for this group.
    EXPECT_EQ(countOf(find(manager()->allTaskViewGroups(), "Completed Today")->fetchRequest()), 0);
    // The blocks hold their group weakly: a kept block does not keep its group.
    KMGroup::RequestBlock block;
    std::weak_ptr<KMGroup> weak;
    {
        // The list returned here is a temporary that dies at the end of the statement, so g is the
        // last strong reference and the closing brace frees the group. If the block captured the
        // group strongly, group and block would keep each other alive.
        KMGroupPtr g = find(manager()->allTaskViewGroups(), "Overdue");
        block = g->fetchRequestBlock();
        weak = g;
    }
    EXPECT_TRUE(weak.expired());
    // With its group gone the block answers an empty request instead of touching freed memory, so
    // a caller that keeps a block must check the result.
    EXPECT_FALSE(block(Predicate()));
}

TEST_F(GroupManagerTest, DropActions)
{
    km::test::TestClock clock(kNoon);
    setSetting(QStringLiteral("KMTaskMode2"), 1);
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    // The second argument sets the project kind: 0 parallel, 1 sequential, 2 single.
    ObjectRef<KMProject> parallel = project(QStringLiteral("parallel"), 0);
    ObjectRef<KMProject> sequential = project(QStringLiteral("sequential"), 1);
    ObjectRef<KMProject> single = project(QStringLiteral("single"), 2);
    save();
    const KMGroupList list = manager()->allTaskViewGroups();
    // The assertion inside the lambda ends this lambda alone, so after a failed lookup the test
    // goes on and the later expectations report too.
    const auto drop = [&](const char *group, KMCalTask *t) {
        KMGroupPtr g = find(list, QString::fromUtf8(group));
        ASSERT_TRUE(g && g->dropAction());
        g->dropAction()(t);
    };

    auto loose = task(QStringLiteral("loose"));
    auto inParallel = task(QStringLiteral("in parallel"), parallel.get());
    auto inSequential = task(QStringLiteral("in sequential"), sequential.get());
    // The place 4 makes the outcomes differ visibly: a drop that moves the task to the front sets
    // 0, and one that does nothing leaves 4.
    inSequential->setSequence(4);
    auto inSingle = task(QStringLiteral("in single"), single.get());
    inSingle->setSequence(4);
    save();
    drop("Next Actions", loose.get());
    drop("Next Actions", inParallel.get());
    drop("Next Actions", inSequential.get());
    drop("Next Actions", inSingle.get());
    // The Next Actions drop depends on the project. Without a project or in a parallel one the
    // task itself is marked with action 1. In a sequential project it is moved to the front by
    // sequence 0. In a single project it is left alone.
    EXPECT_EQ(loose->action(), 1);
    EXPECT_EQ(inParallel->action(), 1);
    EXPECT_EQ(inSequential->value(u"sequence").toLongLong(), 0);
    EXPECT_NE(inSingle->action(), 1);
    EXPECT_EQ(inSingle->value(u"sequence").toLongLong(), 4);

    // The Inbox drop moves the task and clears Next Action.
    drop("Inbox", loose.get());
    EXPECT_EQ(loose->toOne(u"project"), inbox);
    // The earlier Next Actions drop had set this to 1, so 0 shows that the Inbox drop cleared it.
    EXPECT_EQ(loose->action(), 0);

    auto t = task(QStringLiteral("t"));
    // Both dates are set first, since the Undated drop has to clear the start date as well as the
    // due date.
    t->setStartDate(Date(kNoon - 3600));
    t->setDueDate(Date(kNoon + 3600));
    drop("Starred", t.get());
    EXPECT_TRUE(t->flagged());
    drop("Undated", t.get());
    EXPECT_FALSE(t->startDate());
    EXPECT_FALSE(t->dueDate());
    auto timed = task(QStringLiteral("timed"));
    timed->setDueDateIncludesTime(true);
    drop("Due Today/Tomorrow", timed.get());
    ASSERT_TRUE(timed->dueDate());
    // For a task whose due date includes a time, the drop sets the current time of the clock, here
    // noon, and not the start of the day.
    EXPECT_EQ(timed->dueDate()->seconds(), kNoon);
    drop("Completed", t.get());
    EXPECT_TRUE(t->isCompleted());
    // These seven are the rows without an A in TaskGroupFields. A caller has to test dropAction()
    // before calling it.
    for (const char *none : {"Projects", "Contexts", "Tags", "All Active", "In Progress", "Overdue", "Tasks with Comments"})
        EXPECT_FALSE(find(list, QString::fromUtf8(none))->dropAction()) << none;
    EXPECT_TRUE(KMGroupManager::saveAfterDrop(store()));
}

TEST_F(GroupManagerTest, SmartGroups)
{
    const auto smart = [&](const QString &title, const QString &entity, const QString &icon) {
        auto *g = dynamic_cast<KMSmartGroup *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSmartGroup")));
        // The qualified call runs the setValue of the base class directly, whatever KMSmartGroup
        // declares under that name.
        g->ManagedObject::setValue(u"title", title);
        g->ManagedObject::setValue(u"groupEntityName", entity);
        g->ManagedObject::setValue(u"icon", icon);
        // Of the two tasks saved below, this predicate matches "flagged" alone, which gives the
        // group its count of 1.
        g->setPredicate(Predicate::parse(u"flaggedInteger == 1"));
        return g;
    };
    KMSmartGroup *starred = smart(QStringLiteral("My starred"), QStringLiteral("KMCalTask"), QStringLiteral("star_yellow"));
    smart(QStringLiteral("No icon"), QStringLiteral("KMCalTask"), QStringLiteral("no such image"));
    // A smart group over notes must not appear among the task groups. It is skipped, and its title
    // goes to the log.
    smart(QStringLiteral("Notes"), QStringLiteral("KMCalNote"), QString());
    task(QStringLiteral("flagged"))->setFlagged(true);
    task(QStringLiteral("plain"));
    save();

    KMGroups groups;
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("smart"),
                                                      [&] { groups = manager()->allSmartGroups(); });
    EXPECT_TRUE(lines.join(' ').contains("Notes")) << lines.join('\n').toStdString();
    ASSERT_EQ(groups.size(), 2);
    // The order of the two groups is not part of the test, so they are told apart by name.
    KMGroupPtr first = groups[0]->name() == "My starred" ? groups[0] : groups[1];
    KMGroupPtr second = first == groups[0] ? groups[1] : groups[0];
    // Both smart groups carry the tag -500, so the tag marks the kind of group. To find a
    // particular one, use its identifier or its related object.
    EXPECT_EQ(first->tag(), -500);
    EXPECT_EQ(first->imageName(), "star_yellow");
    EXPECT_FALSE(first->image().isNull());
    EXPECT_EQ(second->imageName(), KMSmartGroup::defaultIcon());
    EXPECT_EQ(first->relatedSmartGroup(), starred);
    EXPECT_EQ(first->localizedTitle(), "My starred");
    EXPECT_EQ(first->count(), 1);
    EXPECT_TRUE(first->groupAlmanderID().isIDForObject(starred));

    // Its options lie under the object URI.
    setSetting(QStringLiteral("KMTaskMode2"), 1);
    // Titles of smart groups are free text and could repeat or match a built-in name, whereas the
    // object URI is distinct. Hiding "My starred" this way leaves "No icon" in the third section.
    setSetting(KMGroupManager::kTasksOptionsKey,
               QVariantMap{{starred->objectID().uriRepresentation().toString(), QVariantMap{{"HGO", true}}}});
    const KMGroupList visible = manager()->visibleTaskViewGroups();
    ASSERT_EQ(visible.size(), 3);
    EXPECT_EQ(outline({visible[2]}).toStdString(), "Smart Groups: No icon -500");
}

TEST_F(GroupManagerTest, NoteGroups)
{
    km::test::TestClock clock(kNoon);
    ObjectRef<KMProject> p = project(QStringLiteral("Notebook"));
    auto inProject = note(QStringLiteral("in project"));
    inProject->setProjectAndUpdateSyncAccountForProject(p.get());
    note(QStringLiteral("starred"))->setFlagged(true);
    auto voice = note(QStringLiteral("voice"));
    voice->setValue(u"isVoiceNote", true);
    save();
    const KMGroupList list = manager()->allNoteGroups();
    EXPECT_EQ(outline(list).toStdString(), ": Projects -100, Tags -600, Starred -1 | Filters: All Notes -300, "
                                           "Today's Notes -350, Voice Notes -1");
    // The three notes are made at the same noon, so All Notes and Today's Notes both give 3. The
    // note in the project is the one counted under Projects.
    const QList<std::pair<const char *, qint64>> expected{
        {"Projects", 1}, {"Tags", 0}, {"Starred", 1}, {"All Notes", 3}, {"Today's Notes", 3}, {"Voice Notes", 1}};
    for (const auto &[name, n] : expected)
        EXPECT_EQ(find(list, QString::fromUtf8(name))->count(), n) << name;
    // Starred and Voice Notes are equal groups: tag -1 and no class each.
    KMGroupPtr starred = find(list, "Starred");
    KMGroupPtr voiceGroup = find(list, "Voice Notes");
    // The names play no part in isEqual(), so code that looks a group up by equality can take one
    // of these two for the other. Groups that compare equal must also have equal hashes, which the
    // next line checks.
    EXPECT_TRUE(starred->isEqual(voiceGroup.get()));
    EXPECT_EQ(starred->hash(), voiceGroup->hash());
    auto plain = note(QStringLiteral("plain"));
    starred->dropAction()(plain.get());
    EXPECT_TRUE(plain->flagged());
}

} // namespace

namespace {

// A store whose saves fail, for the checked save after a drop.
class FailingStore : public KMCalCalendarStore {
public:
    // saveAfterDrop() reaches the store through this virtual method, so overriding it is enough to
    // make the save fail without a real disk error.
    km::Error saveChangesForcingSave(bool) override
    {
        return km::Error::make(QStringLiteral("Test"), 1, QStringLiteral("disk full"));
    }
};

TEST_F(GroupManagerTest, AFailedSaveAfterADropIsLoggedAndShown)
{
    auto prompter = km::test::ScriptedPrompter::install();
    // The failed save asks a question, so an answer is queued before the call.
    prompter->answer(0);
    FailingStore failing;
    // The flag starts as true so that the false expected below can come from the return value
    // alone.
    bool saved = true;
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("save"), [&] {
        saved = KMGroupManager::saveAfterDrop(&failing);
    });
    // The prompter is removed before the checks, because the ASSERT below can leave the test early
    // and would otherwise keep it installed for later tests.
    km::test::ScriptedPrompter::uninstall();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(lines.join(' ').contains("disk full")) << lines.join('\n').toStdString();
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions.first().informativeText, "disk full");
}

} // namespace
