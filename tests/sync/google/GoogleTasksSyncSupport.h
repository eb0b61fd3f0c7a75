// Fixture of the Google Tasks sync tests: the calendar fixture's store, engine, clock and keyring,
// with a Google Tasks account signed in against FakeGoogleTasks, and readers of its projects and
// tasks as outlines.
#pragma once

#include "GoogleCalendarSyncTestSupport.h"

#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "peers/FakeGoogleTasks.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/SyncOperationGoogleTasks.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"

#include <algorithm>

namespace km::test::gcal
{

// One fixture object serves one test, so the fake and the default account are made anew each time.
// Helpers that take an account ID fall back to that default when the ID is null.
class GoogleTasksSyncTest : public GoogleCalendarSyncTest
{
protected:
    void SetUp() override
    {
        GoogleCalendarSyncTest::SetUp();
        // The services must point at the fake before an account syncs. The account made below is
        // not signed in yet; that is left to signIn().
        useTasks();
        SyncOperationGoogleTasks::registerServices();
        tasks = newTasksAccount(QStringLiteral("Google Tasks"));
    }
    void TearDown() override
    {
        // The fake's list of refused requests must be empty, so each test also checks the form of
        // the requests it caused.
        EXPECT_TRUE(tasksFake.api().contractRefusals().isEmpty())
            << tasksFake.api().contractRefusals().join(u'\n').toStdString();
        tasksFake.server().releaseHeld();
        GoogleCalendarSyncTest::TearDown();
    }
    void useTasks()
    {
        using km::oauth::OAuth2Config;
        // Client ID and secret have to match those returned by the hook below, or the token
        // requests would not fit the client the fake knows.
        tasksFake.api().setClient(QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"));
        tasksFake.api().addGrant(kRefreshToken, kAccessToken, 3600);
        const QByteArray endpoint = tasksFake.api().tokenEndpoint();
        // The hook is called after this method has returned, so it holds its own copy of the
        // endpoint.
        OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
            return OAuth2Config{provider, endpoint, QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"),
                                OAuth2Config::ClientAuthentication::FormFields, 10};
        });
        const QByteArray root = tasksFake.api().root();
        km::google::GoogleApiService::setAPIRootHook([root] { return root; });
    }
    km::ostore::ObjectID newTasksAccount(const QString &title)
    {
        KMSyncAccount *a = KMSyncAccountGoogleTask::addAccountUsingStore(store());
        EXPECT_TRUE(a);
        if (!a)
            return {};
        a->setValue(u"title", title);
        a->setUsername(kUserName);
        // Saved before the ID is read, as the other helpers find the account again by that ID
        // alone.
        EXPECT_FALSE(store()->saveChanges());
        return a->objectID();
    }
    KMSyncAccount *tasksAccount(const km::ostore::ObjectID &id = {})
    {
        return dynamic_cast<KMSyncAccount *>(store()->objectWithID(id.isNull() ? tasks : id));
    }
    void signIn(const km::ostore::ObjectID &id = {})
    {
        // The tokens are the ones granted in useTasks(). They are stored under the account's own
        // key, so each account needs its own signIn().
        ASSERT_TRUE(km::oauth::OAuth2Auth::create({km::oauth::OAuth2Config::kGoogle, kAccessToken, kRefreshToken,
                                                   km::Date(kNow + 3600), QStringLiteral("tasks"), kUserName})
                        ->saveToKeychainForName(tasksAccount(id)->oauthKeychainKey()));
    }
    SyncRun runTasks(const QString &type, const km::ostore::ObjectID &id = {})
    {
        return runner().run(
            SyncOperation::createSyncOperationWithAccountDelegateOperationType(tasksAccount(id), {}, type));
    }
    KMProject *projectFor(const QString &listID, const km::ostore::ObjectID &id = {})
    {
        // The same list synced by two accounts gives two projects. The result is null if this
        // account has none for the list.
        return dynamic_cast<KMProject *>(
            store()->sourceObjectForUIDClassTypeSyncAccount(listID, QStringLiteral("KMProject"), tasksAccount(id)));
    }
    // The project's tasks: top-level by sequence, each followed by its subtasks by sequence.
    QStringList outline(const KMProject *project)
    {
        QStringList out;
        if (!project)
            return out;
        QList<KMCalTask *> all;
        for (const auto &t : project->toMany(u"tasks"))
            if (auto *task = dynamic_cast<KMCalTask *>(t.get()))
                all << task;
        auto bySequence = [](const KMCalTask *a, const KMCalTask *b) {
            return a->value(u"sequence").toLongLong() < b->value(u"sequence").toLongLong();
        };
        // std::sort is not stable, so siblings with equal sequences may come out in any order;
        // tests that compare outlines need distinct ones.
        std::sort(all.begin(), all.end(), bySequence);
        // Two levels are printed: a task whose parent is itself a subtask is left out.
        for (const KMCalTask *top : all) {
            if (top->parentTask())
                continue;
            out << top->title();
            for (const KMCalTask *child : all)
                if (child->parentTask() == top)
                    out << QStringLiteral("  ") + child->title();
        }
        return out;
    }
    KMCalTask *taskTitled(const KMProject *project, const QString &title)
    {
        // The first match wins, and the project must not be null, unlike in outline().
        for (const auto &t : project->toMany(u"tasks"))
            if (t->value(u"title").toString() == title)
                return dynamic_cast<KMCalTask *>(t.get());
        return nullptr;
    }
    // A new task of the project (under parent when given), unsaved.
    KMCalTask *newTask(KMProject *project, const QString &title, qint64 sequence, KMCalTask *parent = nullptr)
    {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
        // The calendar is that of the fixture's default account, whichever project is passed.
        task->setToOne(u"calendar", tasksAccount()->toOne(u"defaultTaskCalendar"));
        task->setTitle(title);
        task->setProjectAndUpdateSyncAccountForProject(project);
        if (parent)
            task->setParentTask(parent);
        // Set after the project and the parent, so that the caller's value stands.
        task->setSequence(sequence);
        return task;
    }

    FakeGoogleTasks tasksFake;
    km::ostore::ObjectID tasks;
};

} // namespace km::test::gcal
