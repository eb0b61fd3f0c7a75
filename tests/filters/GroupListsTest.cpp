// Project, context and tag lists: sections by place and account, stacks, the editing lists, the
// overdue colour across midnight, and the drop actions (the note drop after a remote fetch answered
// on a worker thread).
#include "GroupsFixture.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "support/FakeSyncAccount.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"

#include <thread>

using km::Date;
using km::ostore::ObjectRef;
using km::test::FakeSyncAccount;
using km::test::kMidnight;
using km::test::kNoon;

namespace {

// Builds projects, contexts, tags and accounts in a test store, asks the group manager for its
// lists and compares them as text. One helper inserts a fake account, another ties a project to
// it, and sections() flattens a list into one string, so a single comparison covers titles, order,
// stacks and members. Other tests run the drop action of a group on a task or note and check the
// relation it sets. The last one lets a remote fetch answer from another thread.
class GroupListsTest : public km::test::GroupsTest {
protected:
    // The supported classes and nilProject steer what the lists show: an account that handles only
    // KMCalEvent gets no section among the task projects, and one with nilProject false gets no
    // inbox row.
    ObjectRef<FakeSyncAccount> account(const QString &entity, const QString &title, bool nilProject,
                                       const QStringList &classes = {"KMProject", "KMCalTask", "KMCalNote"})
    {
        auto a = ctx()->insertAs<FakeSyncAccount>(entity);
        a->setValue(u"title", title);
        a->supported = classes;
        a->nilProject = nilProject;
        return a;
    }
    ObjectRef<KMProject> accountProject(const QString &title, KMSyncAccount *a, const QString &stack = {},
                                        qint64 sequence = 0)
    {
        ObjectRef<KMProject> p = project(title);
        p->setToMany(u"syncAccounts", {ObjectRef<>(a)});
        // A null string means no stack and leaves the field unset; an empty but non-null string
        // would still be written.
        if (!stack.isNull())
            p->setValue(u"stackTitle", stack);
        p->setSequence(sequence);
        return p;
    }
    // Sections are joined by " | " and names by ", ", for example "T: p0 | A [stack,collapsed]:
    // p1, p2". A section without a title starts with ": ", and one without items ends with it, so
    // empty sections remain visible in the result.
    static QString sections(const KMGroupList &list)
    {
        QStringList out;
        for (const KMGroupSection &s : list) {
            QStringList names;
            for (const KMGroupPtr &g : s.items)
                names << g->name();
            QString marks = s.stack ? QStringLiteral(" [stack%1]").arg(s.collapsed ? ",collapsed" : "") : QString();
            out << s.title + marks + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        }
        return out.join(QStringLiteral(" | "));
    }
    // Fills the placeholder of the localized text with the localized word, so the expected title
    // follows the language in use.
    QString computer() { return KMLocalizedString(QStringLiteral("On My %@")).replace("%@", KMLocalizedString("Computer")); }
};

TEST_F(GroupListsTest, TaskProjectsByPlace)
{
    ObjectRef<KMProject> local = project(QStringLiteral("Local"));
    // Must stay out of every task list below, although it is a project of this computer like the
    // one above.
    project(QStringLiteral("Notes only"))->setContentType(KMProject::NotesOnly);
    auto alpha = account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Alpha"), true);
    accountProject(QStringLiteral("AP"), alpha.get());
    auto beta = account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Beta"), true);
    account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Gamma"), false);
    account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Events only"), true, {"KMCalEvent"});
    save();
    const QString a = alpha->titleWithAccountName(), b = beta->titleWithAccountName();

    // The first argument asks for inboxes, the second for reminder lists. Without inboxes Beta has
    // nothing to show and gets no section; with them it appears with its inbox alone.
    const KMGroupList without = manager()->projectGroupsIncludingAllInboxesIncludingReminders(false, true);
    EXPECT_EQ(sections(without).toStdString(), (computer() + ": Local | " + a + ": AP").toStdString());
    EXPECT_EQ(without[1].syncAccountAlmanderID, AlmanderID::AlmanderIDFromObject(alpha.get()).stringValue());
    // The section of this computer belongs to no account, which a null identifier marks.
    EXPECT_TRUE(without[0].syncAccountAlmanderID.isNull());

    for (const qint64 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        setSetting(QStringLiteral("KMTaskMode2"), mode);
        // The title of the inbox row depends on the task mode, its position does not: both rounds
        // expect it first in its section.
        const QString inbox = KMLocalizedString(mode == 1 ? "Inbox List Title" : "(No Project)");
        const KMGroupList with = manager()->projectGroupsIncludingAllInboxesIncludingReminders(true, true);
        EXPECT_EQ(sections(with).toStdString(), (computer() + ": " + inbox + ", Local | " + a + ": " + inbox +
                                                 ", AP | " + b + ": " + inbox)
                                                    .toStdString());
        EXPECT_EQ(with[0].items[0]->sequenceInt(), -2147483647);
        EXPECT_EQ(with[0].items[0]->parentTag(), -1); // the Inbox's group is no child of Projects
        EXPECT_EQ(with[0].items[1]->parentTag(), -100);
    }
    // Without local projects and inboxes there is no section of this computer.
    ctx()->deleteObject(local.get());
    save();
    // The notes-only project still exists here, so this also shows that it does not keep the
    // section alive.
    EXPECT_FALSE(sections(manager()->projectGroups()).contains(computer()));
}

TEST_F(GroupListsTest, ReminderListsFormTheirOwnSection)
{
    project(QStringLiteral("Local"));
    // The entity makes this a reminder list: it is inserted directly because project() gives an
    // ordinary project.
    auto list = ctx()->insertAs<KMProject>(QStringLiteral("KMProjectEK"));
    list->setTitle(QStringLiteral("Groceries"));
    save();
    const KMGroupList with = manager()->projectGroupsIncludingAllInboxesIncludingReminders(false, true);
    EXPECT_EQ(sections(with).toStdString(),
              (computer() + ": Local | " + KMLocalizedString("Reminders") + ": Groceries").toStdString());
    // A fixed word takes the place of an account identifier here, so code that looks up accounts
    // by this field has to expect it.
    EXPECT_EQ(with.last().syncAccountAlmanderID, "Reminders");
    const KMGroupPtr groceries = with.last().items.first();
    EXPECT_EQ(groceries->projectCalendarID(), KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store())->objectID());
    EXPECT_TRUE(groceries->allowEKDrop());
    EXPECT_EQ(sections(manager()->projectGroupsIncludingAllInboxesIncludingReminders(false, false)).toStdString(),
              (computer() + ": Local").toStdString());
    // The editing list has them after the open projects, before the completed ones.
    EXPECT_EQ(sections(manager()->allProjectGroups()).toStdString(),
              (": Local | " + KMLocalizedString("Reminders") + ": Groceries | " + KMLocalizedString("Completed") + ": ")
                  .toStdString());
}

TEST_F(GroupListsTest, NoteProjectsStacksAndToodledo)
{
    struct Case {
        const char *name;
        QList<const char *> stacks; // null: no stack
        const char *expected;
    };
    // Only neighbours with the same stack are joined. In "A none A" the middle group breaks the
    // run, so A yields two sections with one project each; in "none A A" the last two share one.
    // Groups without a stack go under the title passed in.
    const Case cases[] = {
        {"none A A", {nullptr, "A", "A"}, "T: p0 | A [stack,collapsed]: p1, p2"},
        {"A none A", {"A", nullptr, "A"}, "A [stack,collapsed]: p0 | T: p1 | A [stack,collapsed]: p2"},
        {"none none", {nullptr, nullptr}, "T: p0, p1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMGroups groups;
        for (int i = 0; i < c.stacks.size(); ++i) {
            auto g = std::make_shared<KMGroup>();
            g->setName(QStringLiteral("p%1").arg(i));
            g->setStackTitle(c.stacks[i] ? QString::fromUtf8(c.stacks[i]) : QString());
            groups << g;
        }
        EXPECT_EQ(sections(manager()->arrayOfDictsForArrayWithStacksWithTitle(groups, QStringLiteral("T"))).toStdString(),
                  c.expected);
    }

    // Neither this project nor the completed one below may appear among the projects for notes.
    project(QStringLiteral("Tasks only"))->setContentType(KMProject::TasksOnly);
    project(QStringLiteral("Closed"))->setIsCompleted(true);
    project(QStringLiteral("Local"));
    auto toodledo = account(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("Toodle"), false);
    accountProject(QStringLiteral("TP"), toodledo.get());
    auto cloud = account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Cloud"), true);
    accountProject(QStringLiteral("Z"), cloud.get(), QStringLiteral("S"), 0);
    // Created between the two projects of stack S, yet the result keeps Z and X together. Inside
    // the stack the sequence decides: Z has 0 and X has 1, so Z comes first despite its name.
    accountProject(QStringLiteral("Y"), cloud.get(), QString(), 0);
    accountProject(QStringLiteral("X"), cloud.get(), QStringLiteral("S"), 1);
    save();
    const QString c = cloud->titleWithAccountName();
    // Stacks sort first in an account, so each stack is one section.
    EXPECT_EQ(sections(manager()->projectGroupsForNotes()).toStdString(),
              (computer() + ": Local | " + c + ": Y | S [stack,collapsed]: Z, X").toStdString());
    // The editing variant also offers completed projects, which the plain list leaves out.
    EXPECT_TRUE(sections(manager()->allProjectGroupsForNotes()).contains("Closed"));
    // This account has no section until it syncs notes. The change is not saved, so the list has
    // to see the pending value.
    toodledo->setValue(u"syncNotes", true);
    EXPECT_TRUE(sections(manager()->projectGroupsForNotes()).contains(toodledo->titleWithAccountName()));
}

TEST_F(GroupListsTest, EditingListsKeepCompletedSectionsLast)
{
    project(QStringLiteral("Open"));
    project(QStringLiteral("Done"))->setIsCompleted(true);
    // With no accounts the open section needs no title and the completed one no place name. Once
    // an account has projects, both halves are split by place and named.
    EXPECT_EQ(sections(manager()->allProjectGroups()).toStdString(), ": Open | Completed: Done");
    auto alpha = account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Alpha"), true);
    accountProject(QStringLiteral("AP"), alpha.get());
    account(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Beta"), true); // no projects
    save();
    const QString a = alpha->titleWithAccountName();
    const QString completed = KMLocalizedString("Completed"), none = KMLocalizedString("No Account");
    // Beta has no projects and appears in neither half. Alpha keeps its completed section although
    // that is empty.
    EXPECT_EQ(sections(manager()->allProjectGroups()).toStdString(),
              (none + ": Open | " + a + ": AP | " + completed + " (" + none + "): Done | " + completed + " (" + a +
               "): ")
                  .toStdString());
}

TEST_F(GroupListsTest, OverdueColourAcrossMidnight)
{
    km::test::TestClock clock(kMidnight + 86400 - 60); // 23:59
    ObjectRef<KMProject> p = project(QStringLiteral("Due today"));
    p->setDueDateIncludesTime(true);
    // Due at 10:00 with a time of day. At 23:59 it is almost fourteen hours late but still has no
    // colour; two minutes later, on the next day, it does. The change of day decides, not the
    // hour.
    p->setDueDate(Date(kMidnight + 10 * 3600));
    save();
    KMGroupPtr before = manager()->projectGroupForProjectForClass(p.get(), QStringLiteral("KMCalTask"));
    EXPECT_FALSE(before->backgroundColor());
    EXPECT_FALSE(before->detailTitle().isEmpty());
    clock.set(kMidnight + 86400 + 60); // 00:01
    // The group is requested again after the clock moves; nothing here relies on the earlier one
    // updating itself.
    KMGroupPtr after = manager()->projectGroupForProjectForClass(p.get(), QStringLiteral("KMCalTask"));
    ASSERT_TRUE(after->backgroundColor());
    EXPECT_NEAR(after->backgroundColor()->red(), 1.0, 1e-6);
    EXPECT_NEAR(after->backgroundColor()->alpha(), 0.85, 1e-6);
    // A colour from the settings replaces the default: the third component comes back as blue.
    setSetting(QStringLiteral("KMColorTaskOverdue"), QVariantList{0.0, 0.0, 1.0, 1.0});
    EXPECT_NEAR(manager()->projectGroupForProjectForClass(p.get(), QStringLiteral("KMCalTask"))->backgroundColor()->blue(),
                1.0, 1e-6);
    // The group's identifier is made under the built-in task calendar without an account.
    EXPECT_EQ(after->projectCalendarID(), KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store())->objectID());
}

TEST_F(GroupListsTest, ContextsTagsAndTheirDrops)
{
    auto office = named(QStringLiteral("KMContext"), QStringLiteral("office"));
    auto home = named(QStringLiteral("KMContext"), QStringLiteral("Home"));
    auto car = named(QStringLiteral("KMContext"), QStringLiteral("car"));
    // The sequence outranks the name: car comes after office although it precedes it
    // alphabetically.
    car->setValue(u"sequence", 5);
    named(QStringLiteral("KMTag"), QStringLiteral("beta"));
    auto alpha = named(QStringLiteral("KMTag"), QStringLiteral("Alpha"));
    named(QStringLiteral("KMTag"), QStringLiteral("hidden"))->setValue(u"hidden", true);
    ObjectRef<KMProject> p = project(QStringLiteral("P"));
    save();
    EXPECT_EQ(sections(manager()->contextGroups()).toStdString(), ": Home, office, car");
    const KMGroupList tags = manager()->tagGroupsForTasks();
    ASSERT_EQ(tags.size(), 1);
    QStringList names;
    for (const KMGroupPtr &g : tags[0].items)
        names << g->name();
    EXPECT_FALSE(names.contains("hidden"));
    EXPECT_LT(names.indexOf("Alpha"), names.indexOf("beta"));

    auto t = task(QStringLiteral("t"));
    auto n = note(QStringLiteral("n"));
    save();
    manager()->contextGroupForContext(home.get())->dropAction()(t.get());
    EXPECT_EQ(t->toOne(u"context"), home.get());
    KMGroupPtr taskTag = manager()->tagGroupForTagForClass(alpha.get(), QStringLiteral("KMCalTask"));
    taskTag->dropAction()(t.get());
    // Dropping the same task twice must not add the tag twice.
    taskTag->dropAction()(t.get());
    // The group was made for tasks, so a note dropped on it is ignored. The group of the same tag
    // made for notes accepts it below.
    taskTag->dropAction()(n.get());
    EXPECT_EQ(t->toMany(u"tags").size(), 1);
    EXPECT_TRUE(n->toMany(u"tags").isEmpty());
    manager()->tagGroupForTagForClass(alpha.get(), QStringLiteral("KMCalNote"))->dropAction()(n.get());
    EXPECT_EQ(n->toMany(u"tags").size(), 1);
    manager()->projectGroupForProjectForClass(p.get(), QStringLiteral("KMCalTask"))->dropAction()(t.get());
    EXPECT_EQ(t->toOne(u"project"), p.get());
    // This note has no sync record, so its project is set at once, without a fetch.
    manager()->projectGroupForProjectForClass(p.get(), QStringLiteral("KMCalNote"))->dropAction()(n.get());
    EXPECT_EQ(n->toOne(u"project"), p.get());
}

// A remote fetcher that answers on a worker thread, as the notes services do.
struct WorkerFetcher : IRemoteNoteFetcher {
    // Left as constructed it stands for success; the test assigns an error for the second drop.
    km::Error reply;
    std::vector<std::thread> threads;
    void fetchNoteWithIDAccountCompletionBlock(const AlmanderID &, km::ostore::ManagedObject *,
                                               std::function<void(const km::Error &)> completion) override
    {
        // The thread gets its own copies of the callback and the reply, so it depends neither on
        // the caller's argument nor on a later change of the field.
        threads.emplace_back([completion, reply = reply] { completion(reply); });
    }
    void join()
    {
        // Every thread has to be joined before the fetcher is destroyed, since destroying a
        // joinable std::thread ends the process. Clearing the list lets the fetcher serve another
        // drop.
        for (std::thread &t : threads)
            t.join();
        threads.clear();
    }
};

TEST_F(GroupListsTest, NoteProjectDropWaitsForTheRemoteText)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Notebook"));
    auto evernote = account(QStringLiteral("KMSyncAccountEvernote"), QStringLiteral("EN"), false);
    // Makes a note that looks synced: the record names the account and a remote uid such as
    // "guid-ok", and points back to the note as its source.
    const auto remoteNote = [&](const QString &title) {
        ObjectRef<KMCalNote> n = note(title);
        auto record = ctx()->insert(KMAbstractSyncInfo::syncInfoClassForObject(n.get()));
        record->setToOne(u"account", evernote.get());
        record->setValue(u"uid", QStringLiteral("guid-") + title);
        record->setToOne(u"sourceObject", n.get());
        return n;
    };
    ObjectRef<KMCalNote> ok = remoteNote(QStringLiteral("ok"));
    ObjectRef<KMCalNote> failing = remoteNote(QStringLiteral("failing"));
    save();
    // The rest depends on this: the drop has to wait only for a note whose text is not loaded yet.
    ASSERT_FALSE(ok->notesHaveBeenLoaded());
    KMGroupPtr group = manager()->projectGroupForProjectForClass(p.get(), QStringLiteral("KMCalNote"));

    WorkerFetcher fetcher;
    IRemoteNoteFetcher::setRegistered(&fetcher);
    group->dropAction()(ok.get());
    // Checked before the main queue is drained, because the drop must not take effect while the
    // text is outstanding.
    EXPECT_FALSE(ok->toOne(u"project"));
    // Joining comes first so that the answer has been delivered before the queue is drained; the
    // other way round, the drain could run too early and miss it.
    fetcher.join();
    drainMainQueue();
    EXPECT_EQ(ok->toOne(u"project"), p.get());
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges()); // saved at once

    fetcher.reply = km::Error::make(QStringLiteral("Remote"), 3, QStringLiteral("offline"));
    // The join and the drain belong inside the captured block, because the failure is only handled
    // after the drop call has returned.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("drop"), [&] {
        group->dropAction()(failing.get());
        fetcher.join();
        drainMainQueue();
    });
    // The registered pointer refers to a local object, so it is withdrawn before that goes out of
    // scope.
    IRemoteNoteFetcher::setRegistered(nullptr);
    EXPECT_TRUE(lines.join(' ').contains("Failed to apply dropAction to note - could not load the remote notes:  "))
        << lines.join('\n').toStdString();
    // A failed fetch leaves the note where it was instead of moving it without its text.
    EXPECT_FALSE(failing->toOne(u"project"));
}

} // namespace
