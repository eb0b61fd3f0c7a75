// Removing an account keeping its data or erasing it: what stays unlinked, what goes, the calendar
// another account shares, the sign-in item in the test session's keyring, and the refused erase.
#include "ResetFlowTestSupport.h"

#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/BlockOperation.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "sync/GTMKeychain.h"
#include "sync/SyncAccountRemoval.h"
#include "sync/SyncOperationQueue.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

namespace sync_account_removal_test {

using namespace km::test;

namespace {

// Searches the keyring with a separate program instead of GTMKeychain, so that the class which
// stored the item is not also the one vouching for its removal. Both output streams are joined, so
// a non-empty result may be the item or an error message.
QString secretTool(const QString &name)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("service"), name,
                                            QStringLiteral("account"), QStringLiteral("OAuth")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

class SyncAccountRemovalTest : public ResetFlowTest {
protected:
    // Holds IDs instead of object pointers, because the tests go on using them after the removal
    // has deleted some of the objects.
    struct Fixture {
        ObjectID account, other, own, shared, taskCalendar, notesCalendar;
        ObjectID ownEvent, sharedEvent, othersEvent, task, taskTemplate, note;
        QString keychainKey;
    };

    // A Google Calendar account with a calendar of its own, one it shares with a Toodledo account,
    // its default task and notes calendars with a task, a task template and a note, one pending
    // deletion record, and a sign-in item when the keyring is there.
    Fixture makeFixture()
    {
        Fixture f;
        f.account = newAccount(QStringLiteral("KMSyncAccountGoogleCalendar"), QStringLiteral("Removed"));
        f.other = newAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("Stays"));
        f.own = calendar(QStringLiteral("Own"), {f.account});
        f.shared = calendar(QStringLiteral("Shared"), {f.account, f.other});
        f.taskCalendar = calendar(QStringLiteral("Default tasks"), {f.account});
        // This calendar is in no account's calendarsToSync; its only tie to the account is the
        // defaultNotesCalendar link set below.
        f.notesCalendar = calendar(QStringLiteral("Default notes"), {});
        KMSyncAccount *a = accountOnMain(f.account);
        a->setToOne(u"defaultTaskCalendar", store()->objectWithID(f.taskCalendar));
        a->setToOne(u"defaultNotesCalendar", store()->objectWithID(f.notesCalendar));
        // This is the only such record the fixture makes, so the tests expect a count of 0 after a
        // removal and still 1 after a refusal.
        auto deleted = store()->managedObjectContext()->insert(QStringLiteral("KMDeletedItem"));
        deleted->setToOne(u"account", a);
        save();
        f.ownEvent = item(QStringLiteral("KMCalEvent"), f.own, {{f.account, QStringLiteral("own")}});
        // One record per account on the same event: after the removal exactly one must be left,
        // the other account's.
        f.sharedEvent = item(QStringLiteral("KMCalEvent"), f.shared, {{f.account, QStringLiteral("s")}, {f.other, QStringLiteral("o")}});
        f.othersEvent = item(QStringLiteral("KMCalEvent"), f.shared, {{f.other, QStringLiteral("o2")}});
        f.task = item(QStringLiteral("KMCalTask"), f.taskCalendar, {{f.account, QStringLiteral("t")}});
        // The template and the note have no record of their own, so they show what happens to
        // items tied to the account only through its default calendars.
        f.taskTemplate = item(QStringLiteral("KMCalTaskTemplate"), f.taskCalendar, {});
        f.note = item(QStringLiteral("KMCalNote"), f.notesCalendar, {});
        // The key is read while the account exists, as the keyring is searched again after the
        // account is deleted.
        f.keychainKey = accountOnMain(f.account)->oauthKeychainKey();
        if (km::keychain::isAvailable()) {
            EXPECT_TRUE(GTMKeychain::savePasswordToKeychainForName(f.keychainKey, QStringLiteral("token")));
        }
        return f;
    }

    // The completion's answer (false when it never came).
    bool remove(const ObjectID &account, bool keepData)
    {
        // The optional separates "no answer yet" from an answer of false. It is shared with the
        // completion, which may come after the wait has given up.
        auto result = std::make_shared<std::optional<bool>>();
        SyncAccountRemoval::removeAccountKeepingDataUsingStoreCompletionBlock(accountOnMain(account), keepData, store(),
                                                                             [result](bool removed) { *result = removed; });
        // This expectation tells a refusal from silence: both return false, but silence also fails
        // the test.
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        drainMainQueue();
        return result->value_or(false);
    }

    void expectSignInGone(const Fixture &f)
    {
        // Without a keyring makeFixture stored no sign-in item, so there is nothing to look for.
        if (!km::keychain::isAvailable())
            return;
        EXPECT_TRUE(secretTool(f.keychainKey).isEmpty()) << secretTool(f.keychainKey).toStdString();
    }

    ObjectID builtInTaskCalendar() { return KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store())->objectID(); }
    ObjectID builtInNotesCalendar() { return KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store())->objectID(); }
};

TEST_F(SyncAccountRemovalTest, KeepingDataLeavesTheCalendarsUnlinkedAndMovesTheDefaultCalendarsItems)
{
    const Fixture f = makeFixture();
    // The built-in calendars are asked for before the removal, so the IDs expected below are fixed
    // beforehand and not taken from its result.
    const ObjectID tasks = builtInTaskCalendar(), notes = builtInNotesCalendar();
    save();
    EXPECT_TRUE(remove(f.account, true));

    EXPECT_FALSE(alive(f.account));
    EXPECT_EQ(countOf(QStringLiteral("KMDeletedItem")), 0);
    for (const ObjectID &id : {f.own, f.shared, f.ownEvent, f.sharedEvent, f.othersEvent})
        EXPECT_TRUE(alive(id));
    // Both links are cut: the calendar has no syncing account left and its event no record, though
    // both objects stay.
    EXPECT_TRUE(related(f.own, QStringLiteral("syncAccounts")).isEmpty());
    EXPECT_TRUE(related(f.ownEvent, QStringLiteral("syncInfo")).isEmpty());
    // The other account still syncs the shared calendar and keeps its records.
    EXPECT_EQ(related(f.shared, QStringLiteral("syncAccounts")), QList<ObjectID>{f.other});
    EXPECT_EQ(related(f.sharedEvent, QStringLiteral("syncInfo")).size(), 1);
    // The account's default calendars go even when data is kept. Their items are moved and not
    // deleted with them: the task and its template to the built-in task calendar, the note to the
    // built-in notes calendar.
    EXPECT_FALSE(alive(f.taskCalendar));
    EXPECT_FALSE(alive(f.notesCalendar));
    EXPECT_EQ(relatedOne(f.task, QStringLiteral("calendar")), tasks);
    EXPECT_EQ(relatedOne(f.taskTemplate, QStringLiteral("calendar")), tasks);
    EXPECT_EQ(relatedOne(f.note, QStringLiteral("calendar")), notes);
    expectSignInGone(f);
    // Keeping the data takes no backup; the erase in the next test takes exactly one.
    EXPECT_EQ(backup.calls, 0);
}

TEST_F(SyncAccountRemovalTest, ErasingKeepsASharedCalendarWithItsItemsAndDeletesTheRest)
{
    const Fixture f = makeFixture();
    const ObjectID tasks = builtInTaskCalendar();
    save();
    EXPECT_TRUE(remove(f.account, false));

    EXPECT_EQ(backup.calls, 1);
    EXPECT_FALSE(alive(f.account));
    EXPECT_FALSE(alive(f.ownEvent));
    EXPECT_FALSE(alive(f.own)) << "emptied and linked to no other account";
    // The shared event survives although it had a record of the removed account, because its
    // calendar still belongs to the other one.
    for (const ObjectID &id : {f.shared, f.sharedEvent, f.othersEvent})
        EXPECT_TRUE(alive(id));
    EXPECT_EQ(related(f.shared, QStringLiteral("syncAccounts")), QList<ObjectID>{f.other});
    EXPECT_FALSE(alive(f.taskCalendar));
    EXPECT_FALSE(alive(f.notesCalendar));
    // A calendar account's erase leaves tasks and notes; they leave the default calendars first.
    EXPECT_EQ(relatedOne(f.task, QStringLiteral("calendar")), tasks);
    EXPECT_TRUE(alive(f.note));
    EXPECT_EQ(countOf(QStringLiteral("KMDeletedItem")), 0);
    expectSignInGone(f);
    // The completion must not come while the controller still counts the reset flow as running.
    EXPECT_FALSE(controller->isResetFlowRunning());
}

TEST_F(SyncAccountRemovalTest, ErasingWhileASyncIsQueuedRemovesNothingAndSaysSo)
{
    const Fixture f = makeFixture();
    auto gate = this->gate();
    // The blocked operation occupies the sync queue. Waiting until it has been entered makes sure
    // that the removal is asked for while a sync operation is really under way.
    km::sync::syncOperationQueue().addOperation(km::BlockOperation::create([gate] { gate->wait(); }));
    ASSERT_TRUE(gate->waitUntilEntered());
    // The answer has to come while the gate is still closed, so the erase is refused at once and
    // does not wait for its turn.
    EXPECT_FALSE(remove(f.account, false));
    gate->open();
    // The queue is emptied before the second attempt, so that the refusal below can come only from
    // the backup.
    waitForSyncQueue();

    // The refusal comes before the backup is tried, so no archive is made for an erase that will
    // not happen.
    EXPECT_EQ(backup.calls, 0);
    for (const ObjectID &id : {f.account, f.own, f.ownEvent, f.taskCalendar, f.notesCalendar})
        EXPECT_TRUE(alive(id));
    EXPECT_EQ(countOf(QStringLiteral("KMDeletedItem")), 1);
    if (km::keychain::isAvailable()) {
        EXPECT_FALSE(secretTool(f.keychainKey).isEmpty()) << "the sign-in stays";
    }
    // A failed backup refuses the erase the same way.
    backup.fail = true;
    EXPECT_FALSE(remove(f.account, false));
    EXPECT_TRUE(alive(f.ownEvent));
    EXPECT_TRUE(alive(f.account));
    backup.fail = false;
    // Neither attempt removed the sign-in item and the keyring outlives the test process, so the
    // test deletes it itself.
    GTMKeychain::removePasswordFromKeychainForName(f.keychainKey);
}

} // namespace

} // namespace sync_account_removal_test
