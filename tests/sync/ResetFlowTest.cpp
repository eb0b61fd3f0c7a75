// The erase, merge and mark-unsynced flows on fixture stores per account type, with items that a
// second account syncs too: what goes and what stays, the backup before anything is deleted, and
// the refusals.
#include "ResetFlowTestSupport.h"

#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/BlockOperation.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"

#include <QDir>
#include <tuple>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

class ResetFlows : public ResetFlowTest {};

// One fixture per row: the account A of the entity, a second account B, and what survives the flow.
TEST_F(ResetFlows, WhatEachFlowDeletesAndKeeps)
{
    // One item and whether it must outlive the flow. {'A', "e1"} is a sync record of account A
    // with the uid e1, {'A', nullptr} a record without a uid, and an empty list an item without
    // any record.
    struct Object {
        const char *name;
        QString entity;
        const char *calendar; // "" for none; "Synced", "Emptied", "Default", "Internal"
        QList<QPair<char, const char *>> records; // 'A' or 'B', uid (null: none)
        bool survives;
    };
    // One account type with one flow, run on accounts and calendars of its own.
    struct Case {
        const char *name;
        QString accountEntity;
        Flow flow;
        QList<Object> objects;
        // In the first row Synced stays, with b2's event, b3's event and the task still in it,
        // while Emptied loses e4, its only item, and goes too.
        QStringList calendarsLeft; // of Synced and Emptied (Default and Internal always stay)
    };
    const QString event = QStringLiteral("KMCalEvent"), task = QStringLiteral("KMCalTask"),
                  trigger = QStringLiteral("KMTemplate"), note = QStringLiteral("KMCalNote");
    // Read the rows by three questions: is the item of a kind this account type syncs, does
    // another account hold a record of it, and does A's record have a uid. Erasing Google Calendar
    // takes the event without a record but leaves the task t1, which is not its kind. Merging
    // Google Tasks takes t2, which has a uid, and leaves the task whose record has none. A record
    // of B saves an item in both.
    const QList<Case> cases{
        {"erasing Google Calendar keeps an event of two accounts",
         QStringLiteral("KMSyncAccountGoogleCalendar"),
         Erase,
         {{"synced", event, "Synced", {{'A', "e1"}}, false},
          {"shared", event, "Synced", {{'A', "e2"}, {'B', "b2"}}, true},
          {"another's", event, "Synced", {{'B', "b3"}}, true},
          {"local", event, "Synced", {}, false},
          {"only in the emptied calendar", event, "Emptied", {{'A', "e4"}}, false},
          {"a task is not its kind", task, "Synced", {{'A', "t1"}}, true}},
         {"Synced"}},
        {"merging Google Tasks keeps local tasks and deletes what the server has",
         QStringLiteral("KMSyncAccountGoogleTask"),
         Merge,
         {{"no uid", task, "Synced", {{'A', nullptr}}, true},
          {"uid", task, "Synced", {{'A', "t2"}}, false},
          {"no record", task, "Synced", {}, true},
          {"uid and another's", task, "Synced", {{'A', "t3"}, {'B', "b"}}, true},
          {"emptied", task, "Emptied", {{'A', "t4"}}, false}},
         // Merging deletes a calendar only when the server has it.
         {"Synced", "Emptied"}},
        {"erasing a cloud account deletes only the templates the server has",
         QStringLiteral("KMSyncAccountCloud"),
         Erase,
         {{"template with uid", trigger, "", {{'A', "tm1"}}, false},
          {"template without uid", trigger, "", {{'A', nullptr}}, true},
          {"template without record", trigger, "", {}, true},
          {"event", event, "Synced", {}, false},
          {"task", task, "Synced", {{'A', nullptr}}, false},
          {"note", note, "Synced", {{'A', nullptr}}, false}},
         {}},
        {"merging a cloud account deletes only the templates the server has",
         QStringLiteral("KMSyncAccountCloud"),
         Merge,
         {{"template with uid", trigger, "", {{'A', "tm1"}}, false},
          {"template without uid", trigger, "", {{'A', nullptr}}, true},
          {"note without uid", note, "Synced", {{'A', nullptr}}, true},
          {"note with uid", note, "Synced", {{'A', "n1"}}, false}},
         {"Synced", "Emptied"}},
        {"default and internal calendars survive erasing, an emptied calendar goes",
         QStringLiteral("KMSyncAccountToodledo"),
         Erase,
         {{"in the default calendar", task, "Default", {{'A', "d1"}}, false},
          {"in the emptied calendar", task, "Emptied", {{'A', "p1"}}, false},
          {"note in the emptied calendar", note, "Emptied", {}, false}},
         {}},
    };

    // The store is kept from row to row, so survivors of earlier rows are still in it. The checks
    // therefore go by object ID and never by totals.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectID A = newAccount(c.accountEntity, QStringLiteral("A %1").arg(QLatin1String(c.name)));
        const ObjectID B = newAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("B %1").arg(QLatin1String(c.name)));
        QMap<QString, ObjectID> calendars{
            {QStringLiteral("Synced"), calendar(QStringLiteral("Synced"), {A})},
            {QStringLiteral("Emptied"), calendar(QStringLiteral("Emptied"), {A})},
            {QStringLiteral("Default"), calendar(QStringLiteral("Default"), {A})},
            {QStringLiteral("Internal"),
             calendar(QStringLiteral("Internal"), {A}, QStringLiteral("KMInternalCalendar"),
                      {{QStringLiteral("type"), CalCalendarTypeInternal}, {QStringLiteral("internalID"), 7}})},
        };
        // This link is what sets Default apart from Emptied: in the last row both lose their only
        // task, d1 and p1, yet only Emptied is deleted.
        accountOnMain(A)->setToOne(u"defaultTaskCalendar", store()->objectWithID(calendars.value(QStringLiteral("Default"))));
        // Gives the check of needsSync after the flow a record of A to look at.
        record(calendars.value(QStringLiteral("Internal")), A, QStringLiteral("internal"));
        save();
        QList<ObjectID> ids;
        for (const Object &o : c.objects) {
            QList<Record> records;
            // Any letter but 'A' means B. A null uid is passed on as a null QString, which stands
            // for a record without a uid.
            for (const auto &[who, uid] : o.records)
                records << Record(who == 'A' ? A : B, uid ? QString::fromLatin1(uid) : QString());
            // The templates name no calendar: "" is not a key of the map, so value() returns a
            // default ObjectID for them. The IDs are appended in the order of c.objects, which the
            // survival check relies on.
            ids << item(o.entity, calendars.value(QString::fromLatin1(o.calendar)), records, QString::fromLatin1(o.name));
        }
        // The counter runs on through all rows, so each row compares with its value from before
        // the flow.
        const int backups = backup.calls;

        // Stops the test if the flow was refused, since every survival check below assumes that it
        // ran.
        ASSERT_EQ(run(c.flow, A), Finished);
        EXPECT_EQ(backup.calls, backups + 1);
        for (qsizetype i = 0; i < c.objects.size(); ++i)
            EXPECT_EQ(alive(ids[i]), c.objects[i].survives) << c.objects[i].name;
        for (auto it = calendars.constBegin(); it != calendars.constEnd(); ++it) {
            EXPECT_EQ(alive(it.value()), c.calendarsLeft.contains(it.key()) || it.key() == QLatin1String("Internal") ||
                                             it.key() == QLatin1String("Default"))
                << it.key().toStdString();
        }
        // The internal calendar's record no longer asks for a sync; the account is ready for its first.
        for (const ObjectID &r : related(calendars.value(QStringLiteral("Internal")), QStringLiteral("syncInfo")))
            if (relatedOne(r, QStringLiteral("account")) == A) {
                EXPECT_FALSE(valueOf(r, QStringLiteral("needsSync")).toBool());
            }
        EXPECT_TRUE(valueOf(A, QStringLiteral("firstTimeSync")).toBool());
        // Erase and merge leave the date unset; marking as unsynced sets it to the distant past
        // instead.
        const QVariant last = valueOf(A, QStringLiteral("lastFullSyncDate"));
        EXPECT_TRUE(!last.isValid() || last.isNull());
        EXPECT_FALSE(controller->isResetFlowRunning());
    }
}

TEST_F(ResetFlows, MergeKeepsPendingDeletionsAndLeftoverRecordsEraseDropsThem)
{
    // Each pass builds its own accounts, so what the merge leaves behind cannot disturb the counts
    // of the erase, which are read through the new A.
    for (Flow flow : {Merge, Erase}) {
        SCOPED_TRACE(flow == Merge ? "merge" : "erase");
        const ObjectID A = newAccount(QStringLiteral("KMSyncAccountGoogleCalendar"), QStringLiteral("A"));
        const ObjectID B = newAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("B"));
        const ObjectID cal = calendar(QStringLiteral("Cal"), {A});
        // B's record keeps this event in both flows, so the fate of A's record can be seen
        // separately from that of the event.
        const ObjectID shared = item(QStringLiteral("KMCalEvent"), cal, {{A, QStringLiteral("a")}, {B, QStringLiteral("b")}});
        // Two recorded deletions, "gone 0" and "gone 1", tied to A; they are counted through A's
        // deletedItems after the flow.
        for (int i = 0; i < 2; ++i) {
            auto deleted = store()->managedObjectContext()->insert(QStringLiteral("KMDeletedItem"));
            deleted->setValue(u"uid", QStringLiteral("gone %1").arg(i));
            deleted->setToOne(u"account", accountOnMain(A));
        }
        save();
        ASSERT_EQ(run(flow, A), Finished);
        EXPECT_TRUE(alive(shared));
        // Each comparison adds 0 or 1. The event starts with one record of A and one of B, so a
        // merge must give 1 and an erase 0.
        int recordsOfA = 0;
        for (const ObjectID &r : related(shared, QStringLiteral("syncInfo")))
            recordsOfA += relatedOne(r, QStringLiteral("account")) == A;
        EXPECT_EQ(recordsOfA, flow == Merge ? 1 : 0);
        EXPECT_EQ(related(A, QStringLiteral("deletedItems")).size(), flow == Merge ? 2 : 0);
    }
}

TEST_F(ResetFlows, MarkingUnsyncedClearsUidsButCloudOnesAndGoogleTasksDefaultList)
{
    // Tells which of the two uids, the task's "t1" and the project's "folder", must still be there
    // after the flow.
    struct Case {
        QString entity;
        bool keepsTaskUid;
        bool keepsFolderUid;
    };
    // Toodledo loses both uids and the cloud account keeps both. Google Tasks loses "t1" but keeps
    // "folder", because that project is made its default folder below.
    const QList<Case> cases{{QStringLiteral("KMSyncAccountToodledo"), false, false},
                            {QStringLiteral("KMSyncAccountCloud"), true, true},
                            {QStringLiteral("KMSyncAccountGoogleTask"), false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity.toStdString());
        const ObjectID A = newAccount(c.entity, c.entity);
        const ObjectID cal = calendar(QStringLiteral("Tasks"), {A});
        const ObjectID task = item(QStringLiteral("KMCalTask"), cal, {{A, QStringLiteral("t1")}});
        const ObjectID folder = item(QStringLiteral("KMProject"), cal, {{A, QStringLiteral("folder")}});
        // The kept folder uid in the Google Tasks row rests on this link; the other account types
        // get no default folder.
        if (c.entity == QLatin1String("KMSyncAccountGoogleTask")) {
            accountOnMain(A)->setToOne(u"defaultFolder", store()->objectWithID(folder));
            save();
        }
        // A failed backup does not stop this flow: it deletes nothing.
        backup.fail = true;
        ASSERT_EQ(run(Unsynced, A), Finished);
        backup.fail = false;
        EXPECT_TRUE(alive(task));
        EXPECT_TRUE(alive(folder));
        // The same checks run for the task and the project. The last element serves both as the
        // expected uid and as the label of a failure.
        for (const auto &[object, keeps, uid] : {std::tuple{task, c.keepsTaskUid, "t1"}, std::tuple{folder, c.keepsFolderUid, "folder"}}) {
            const QList<ObjectID> records = related(object, QStringLiteral("syncInfo"));
            // The record itself must stay, even where its uid is cleared. The check also guards
            // records[0].
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(valueOf(records[0], QStringLiteral("uid")).toString(), keeps ? QString::fromLatin1(uid) : QString()) << uid;
            // Holds for kept uids as well: a record that still knows its uid is marked for syncing
            // like the others, with a lastModified that lies before any real change.
            EXPECT_TRUE(valueOf(records[0], QStringLiteral("needsSync")).toBool());
            EXPECT_TRUE(valueOf(records[0], QStringLiteral("lastModified")).value<km::Date>().isDistantPast());
        }
        EXPECT_TRUE(valueOf(A, QStringLiteral("firstTimeSync")).toBool());
        EXPECT_TRUE(valueOf(A, QStringLiteral("lastFullSyncDate")).value<km::Date>().isDistantPast());
    }
}

TEST_F(ResetFlows, ABackupIsWrittenBeforeErasingAndChoiceThreeMakesNone)
{
    const ObjectID A = newAccount(QStringLiteral("KMSyncAccountGoogleCalendar"), QStringLiteral("A"));
    // Goes through the same entry as the other choices but must start no flow, so there is no end
    // to wait for and draining the main queue is enough.
    controller->handleFirstTimeSyncForAccountButtonIndex(accountOnMain(A), ApplicationSyncController::SyncWithoutPreparing);
    drainMainQueue();
    EXPECT_EQ(backup.calls, 0);
    EXPECT_FALSE(controller->isResetFlowRunning());

    // Choice 0 erases after the program's backup wrote its archive; the finish prepares the account.
    const ObjectID event = item(QStringLiteral("KMCalEvent"), calendar(QStringLiteral("Cal"), {A}), {{A, QStringLiteral("e")}});
    controller->handleFirstTimeSyncForAccountButtonIndex(accountOnMain(A), ApplicationSyncController::EraseLocalData);
    // This entry takes no end block from the test, so the end of the flow is read from the
    // controller's running flag.
    ASSERT_TRUE(waitFor([&] { return !controller->isResetFlowRunning(); }));
    drainMainQueue();
    EXPECT_EQ(backup.calls, 1);
    EXPECT_FALSE(alive(event));
    // Looks for the archive on disk, because the counter alone shows only that a backup was asked
    // for.
    EXPECT_FALSE(QDir(KMCalCalendarStore::automaticBackupDirectory()).entryList({QStringLiteral("*.zip")}).isEmpty());
    EXPECT_TRUE(valueOf(A, QStringLiteral("firstTimeSync")).toBool());
}

TEST_F(ResetFlows, RefusedWhileAnOperationIsQueuedOrAnotherFlowRunsAndWhenTheBackupFails)
{
    const ObjectID A = newAccount(QStringLiteral("KMSyncAccountGoogleCalendar"), QStringLiteral("A"));
    const ObjectID cal = calendar(QStringLiteral("Cal"), {A});
    const ObjectID event = item(QStringLiteral("KMCalEvent"), cal, {{A, QStringLiteral("e")}});

    // An operation on the sync queue: every flow is refused at once.
    auto gate = this->gate();
    // The operation blocks on the gate, which keeps the queue occupied for as long as the test
    // needs.
    km::sync::syncOperationQueue().addOperation(km::BlockOperation::create([gate] { gate->wait(); }));
    // Waits until the operation has really begun, so the refusals below meet a running operation.
    ASSERT_TRUE(gate->waitUntilEntered());
    for (Flow flow : {Erase, Merge, Unsynced}) {
        // Begins as Running and is read right after start() without any wait: a refusal has to
        // report its end before start() returns.
        auto end = std::make_shared<std::atomic<int>>(Running);
        EXPECT_FALSE(start(flow, A, end)) << flow;
        EXPECT_EQ(*end, Refused) << flow;
    }
    // Must come before the wait, since the blocked operation would keep the queue from running
    // empty.
    gate->open();
    waitForSyncQueue();
    drainMainQueue();
    // Three refused flows and not one backup: the queue is checked before a backup is made.
    EXPECT_EQ(backup.calls, 0);
    EXPECT_TRUE(alive(event));
    EXPECT_TRUE(alive(cal));

    // A failing backup stops erase and merge with nothing deleted.
    backup.fail = true;
    // Unsynced is left out because it goes on after a failed backup, as the test above shows.
    for (Flow flow : {Erase, Merge}) {
        EXPECT_EQ(run(flow, A), Refused) << flow;
        EXPECT_FALSE(controller->isResetFlowRunning());
    }
    backup.fail = false;
    // One for each of the two flows: the counter includes backups that failed.
    EXPECT_EQ(backup.calls, 2);
    EXPECT_TRUE(alive(event));
    // A flow stopped by its backup must not prepare the account for a first sync either.
    EXPECT_FALSE(valueOf(A, QStringLiteral("firstTimeSync")).toBool());

    // A second flow while the first runs is refused; the first still ends with its own block.
    auto first = std::make_shared<std::atomic<int>>(Running);
    auto second = std::make_shared<std::atomic<int>>(Running);
    // start() returns while the erase is still under way, and nothing waits between the two calls,
    // so the merge meets a running flow.
    ASSERT_TRUE(start(Erase, A, first));
    EXPECT_FALSE(start(Merge, A, second));
    // The refusal is reported to the second flow's own variable; the first has to reach Finished
    // in its own.
    EXPECT_EQ(*second, Refused);
    ASSERT_TRUE(waitFor([&] { return *first != Running; }));
    EXPECT_EQ(*first, Finished);
    EXPECT_FALSE(alive(event));
    // Two failed backups from before plus the one of this erase; the refused merge added none.
    EXPECT_EQ(backup.calls, 3);
    // The first flow's end has been reported, but main-queue work may still be pending; it is run
    // before another flow is started.
    drainMainQueue();
    // Once it has ended the next flow starts.
    EXPECT_EQ(run(Unsynced, A), Finished);
}

} // namespace
