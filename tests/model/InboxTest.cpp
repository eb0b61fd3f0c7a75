/*
 * Checks that a store keeps one Inbox project whichever way it is asked for: through the store,
 * through the cached lookup, or by the hooks that run while new tasks are saved. The tests compare
 * object pointers and IDs, count the stored rows, and trace the SQL of a save to see how often the
 * Inbox is looked up. Whether the context has pending changes decides if a new Inbox is saved at
 * once, so the order of inserts and lookups matters in these tests. The translation is installed
 * through free functions and not held by the fixture, so teardown has to remove it.
 */
#include "ItemStoreTest.h"

#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/SqliteConnection.h"
#include "support/SpawnPeer.h"

#include <QFile>
#include <sqlite3.h>

namespace km::model::test
{
namespace
{

class InboxTest : public ItemStoreTest
{
protected:
    void TearDown() override
    {
        km::removeTranslations();
        ItemStoreTest::TearDown();
    }
    // A translation that renders "Inbox" in German.
    void installGermanInbox()
    {
        const QString ts = containerPath(QStringLiteral("AlmanderCommon_de.ts"));
        QFile f(ts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS><TS version="2.1" language="de">
<context><name>AlmanderCommon</name>
<message><source>Inbox</source><translation>Eingang</translation></message>
</context>
</TS>
)");
        // Closing flushes the buffered text to disk; lrelease is a separate process and would
        // otherwise read an incomplete file.
        f.close();
        const km::test::PeerResult lrelease =
            km::test::spawnPeer(QStringLiteral("/usr/lib/qt6/bin/lrelease"), {QStringLiteral("-silent"), ts});
        ASSERT_TRUE(lrelease.finished) << lrelease.err.toStdString();
        ASSERT_TRUE(km::installTranslations(containerDir(), QLocale(QStringLiteral("de_DE"))));
        // Proves that the translation is in effect. Without this check a test expecting the
        // unlocalized title would pass even if nothing had been installed.
        ASSERT_EQ(KMLocalizedString(QStringLiteral("Inbox")), QStringLiteral("Eingang"));
    }
    // Counts by entity and not by title, so a second Inbox stored under a translated title would
    // be noticed too.
    qsizetype inboxCount()
    {
        return ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMInternalProject"))).size();
    }
};

TEST_F(InboxTest, OneUnlocalizedInboxPerStore)
{
    // German goes in before the Inbox exists, so a title taken from the translation would be
    // "Eingang" and fail the comparison below.
    installGermanInbox();
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(inbox->isInbox());
    EXPECT_EQ(inbox->value(u"title").toString(), QStringLiteral("Inbox"));
    EXPECT_EQ(inbox->value(u"externalTypeInteger").toLongLong(), KMProject::TasksOnly);
    // Nothing else was pending, so the new Inbox has already been saved and carries a permanent
    // ID.
    EXPECT_FALSE(inbox->objectID().isTemporary());
    EXPECT_EQ(KMProject::InboxUsingCalendarStore(store()), inbox);
    EXPECT_EQ(KMProject::Inbox(), inbox);
    EXPECT_EQ(inboxCount(), 1);

    // The title alone does not make a project the Inbox: this one has the same title and must
    // still answer no.
    ObjectRef<KMProject> plain = ctx()->insertAs<KMProject>(QStringLiteral("KMProject"));
    plain->setValue(u"title", QStringLiteral("Inbox"));
    EXPECT_FALSE(plain->isInbox());
}

// Each new task without a project asks for the Inbox while the save runs: the save looks it up once
// (the hooks of a large save would read it once per task) and a later save looks again.
TEST_F(InboxTest, ASaveLooksTheInboxUpOnceForAllItsNewTasks)
{
    QStringList statements;
    sqlite3 *db = ctx()->coordinator()->connection()->handle();
    auto lookupsDuring = [&](const std::function<void()> &work) {
        statements.clear();
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT,
                         [](unsigned, void *out, void *stmt, void *) {
                             // For this trace event the third argument is the prepared statement.
                             // sqlite3_sql returns its text with the placeholders unexpanded,
                             // which is why the filter below can look for a literal question mark.
                             static_cast<QStringList *>(out)->append(
                                 QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt))));
                             return 0;
                         },
                         &statements);
        work();
        // The callback holds a pointer to the local list, so tracing must end before the list goes
        // away. It also keeps statements outside the measured work from being counted.
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        return std::count_if(statements.begin(), statements.end(),
                             [](const QString &sql) { return sql.contains(QLatin1String("\"title\" IS ?")); });
    };
    auto newTasks = [&](int n) {
        const ObjectRef<> cal = calendar();
        QList<ObjectRef<KMCalTask>> tasks;
        for (int i = 0; i < n; ++i) {
            tasks << ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            tasks.last()->setTitle(QStringLiteral("Task %1").arg(i));
            tasks.last()->setToOne(u"calendar", cal.get());
        }
        return tasks;
    };
    // The set folds equal projects together, so a size of 1 means the tasks share one value. A
    // null project would count as one as well, hence the cast and isInbox check on the element.
    auto projectsOf = [](const QList<ObjectRef<KMCalTask>> &tasks) {
        QSet<km::ostore::ManagedObject *> projects;
        for (const auto &t : tasks)
            projects.insert(t->toOne(u"project"));
        return projects;
    };

    // No Inbox yet: the first task's hook makes it, the others take that one.
    const auto first = newTasks(5);
    EXPECT_EQ(lookupsDuring([&] { save(); }), 1);
    const auto made = projectsOf(first);
    ASSERT_EQ(made.size(), 1);
    auto *inbox = dynamic_cast<KMProject *>(*made.begin());
    ASSERT_TRUE(inbox && inbox->isInbox());
    EXPECT_EQ(inboxCount(), 1);

    // A stored Inbox: found once for twenty tasks.
    const auto second = newTasks(20);
    EXPECT_EQ(lookupsDuring([&] { save(); }), 1);
    EXPECT_EQ(projectsOf(second), QSet<km::ostore::ManagedObject *>{inbox});

    // The answer does not outlive its save: once the Inbox is deleted, new tasks go to a new one.
    const km::ostore::ObjectID gone = inbox->objectID();
    ctx()->deleteObject(inbox);
    save();
    const auto third = newTasks(2);
    EXPECT_EQ(lookupsDuring([&] { save(); }), 1);
    const auto again = projectsOf(third);
    ASSERT_EQ(again.size(), 1);
    auto *fresh = dynamic_cast<KMProject *>(*again.begin());
    ASSERT_TRUE(fresh && fresh->isInbox() && !fresh->isDeleted());
    EXPECT_NE(fresh->objectID(), gone);
    EXPECT_EQ(inboxCount(), 1);
}

TEST_F(InboxTest, PendingChangesKeepTheNewInboxUnsaved)
{
    // The calendar is inserted but not saved. Looking up the Inbox now must not commit that edit,
    // so the Inbox stays pending beside it with a temporary ID.
    calendar();
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(inbox->objectID().isTemporary());
}

TEST_F(InboxTest, CachedInboxIsFoundAgainAfterAReopen)
{
    KMProject *first = KMProject::Inbox();
    ASSERT_TRUE(first);
    const km::ostore::ObjectID id = first->objectID();
    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::resetForTesting();

    KMProject *again = KMProject::Inbox();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->context(), ctx());
    // The two IDs come from before and after the reopen, so they are compared by their URI text.
    EXPECT_EQ(again->objectID().uriString(), id.uriString());
    // Only the notification is sent and the store stays open; the next lookup must come back to
    // the same object and not make a second Inbox.
    km::NotificationCenter::defaultCenter().post(QStringLiteral("DatabaseWillCloseNotification"));
    EXPECT_EQ(KMProject::Inbox(), again);
    EXPECT_EQ(inboxCount(), 1);
}

} // namespace
} // namespace km::model::test
