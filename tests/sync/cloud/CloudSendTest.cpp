// The send, deleted-objects, bad-objects and completion steps through FakeCloud, and the fetch's
// page-2 transport failure.
#include "CloudTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationQueue.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace km::test;
using km::ostore::ManagedObject;

namespace {

// Fixture for the send-side tests. Its helpers put changed tasks and deletion records into the
// local store, and read back, request by request, what the run sent to the fake service, so a test
// can check batch sizes as well as the totals.
class CloudSendTest : public CloudTest {
protected:
    // The account's task calendar, made and synced once.
    ManagedObject *taskCalendar(KMCalCalendarStore *s)
    {
        auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
        // The first call creates the calendar and later calls find it again, so several addTasks
        // calls in one test share a calendar.
        if (!a->toOne(u"defaultTaskCalendar"))
            a->addDefaultTaskCalendar();
        return a->toOne(u"defaultTaskCalendar");
    }
    // Tasks are saved first and marked for sync afterwards, with a second save for the marks. The
    // calendar is marked along with them because a sent task carries its calendar's identifier in
    // "cal". The title callback gets the index 0 to count - 1.
    void addTasks(int count, const std::function<QString(int)> &title)
    {
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            ManagedObject *calendar = taskCalendar(s);
            for (int i = 0; i < count; ++i) {
                auto *t = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalTask"_qs));
                t->setCalendar(calendar);
                t->setTitle(title(i));
            }
            // A failed ASSERT leaves only this lambda, not the test that called the helper. The
            // test goes on, and its later checks on counts show the missing data.
            ASSERT_FALSE(s->saveChanges());
            auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
            a->addSyncInfoForObjectNeedsSync(calendar, 1);
            // Walks every task of the calendar, not just the ones made by this call.
            for (const km::ostore::ObjectRef<> &t : calendar->toMany(u"tasks"))
                a->addSyncInfoForObjectNeedsSync(t.get(), 1);
            ASSERT_FALSE(s->saveChanges());
        });
    }
    // Stores the record that stands for a local deletion. The type selects the collection the
    // DELETE goes to, and info refines it: a KMCalNote with "isVoiceNote" goes to voiceNotes
    // instead of notes.
    void addTombstone(const QString &uid, const QString &type, const QString &info = {})
    {
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            ManagedObject *d = KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMDeletedItem"_qs);
            // An empty uid is stored as a null value rather than an empty string, which models an
            // object that was deleted before it had a UID.
            d->setValue(u"uid", uid.isEmpty() ? QVariant() : QVariant(uid));
            d->setValue(u"objectType", type);
            if (!info.isEmpty())
                d->setValue(u"objectInfo", info);
            d->setToOne(u"account", s->objectWithID(account));
            ASSERT_FALSE(s->saveChanges());
        });
    }
    // Number of stored objects of the entity that match the predicate, or of all of them when no
    // format is given. The wait for the block makes the captured n valid on return.
    int count(const QString &entity, const QString &format = {}, const QVariantList &args = {})
    {
        int n = 0;
        store()->performBlockAndWait(
            [&](KMCalCalendarStore *s) { n = ItemContainers::fetch(s, entity, true, format, args).size(); });
        return n;
    }
    // Records posted to the collection, request by request.
    QList<QJsonArray> posted(const QString &collection) const
    {
        // One entry per POST, so size() is the number of batches. The body is an object with the
        // collection's name as key, such as {"tasks": [...]}. A body without that key still adds
        // an empty array and is counted.
        QList<QJsonArray> out;
        for (const HttpExchange &x : cloud->requestsTo(QStringLiteral("/") + collection))
            if (x.method == "POST")
                out << QJsonDocument::fromJson(x.body).object().value(collection).toArray();
        return out;
    }
    // The "id" values of each DELETE on the collection.
    QList<QStringList> deleted(const QString &collection) const
    {
        // One entry per DELETE, with the identifiers in the order of the query: a target
        // "/exceptions?id=E1&id=X" yields {"E1", "X"}.
        QList<QStringList> out;
        for (const HttpExchange &x : cloud->requestsTo(QStringLiteral("/") + collection))
            if (x.method == "DELETE") {
                const QUrlQuery q(QString::fromUtf8(x.target.mid(x.target.indexOf('?') + 1)));
                out << q.allQueryItemValues(QStringLiteral("id"));
            }
        return out;
    }
    // The account's stored dates by slot name, such as lastTaskEdit. An account without the value
    // gives an empty map, so contains() can be used directly.
    QVariantMap states() { return accountValue(SyncOperationKMOnline::kServerDateStatesKey).toMap(); }
    // A Full-two-way run whose operation gets `before` ahead of being queued.
    QVariantMap runFull(const std::function<void(SyncOperationKMOnline &)> &before, QStringList *lines = nullptr)
    {
        // Differs from runType only in the hook. Anything set on the operation has to be in place
        // before addOperation, because the queue may start it at once.
        return runEntry(
            [&](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
                auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
                    SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(a, SyncOperation::kFullTwoWay,
                                                                                             std::move(done)));
                // An empty std::function is allowed for before and means that nothing is prepared.
                if (op && before)
                    before(*op);
                if (op)
                    km::sync::syncOperationQueue().addOperation(op);
                return op;
            },
            lines);
    }
};

// Covers a plain send from start to end: 60 changed tasks, their acknowledgement in the local sync
// records, the stored service date, the counters in the log, and a second sync that finds nothing
// to do.
TEST_F(CloudSendTest, SixtyTasksGoAsThreeBatchesAcknowledgedWithTheServiceDate)
{
    addTasks(60, [](int i) { return QStringLiteral("Task %1").arg(i); });
    QStringList lines;
    const QVariantMap results = runType(SyncOperation::kFullTwoWay, &lines);
    ASSERT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();

    const QList<QJsonArray> batches = posted(QStringLiteral("tasks"));
    // A batch holds at most 25 records, so 60 tasks become 25 + 25 + 10.
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].size(), 25);
    EXPECT_EQ(batches[1].size(), 25);
    EXPECT_EQ(batches[2].size(), 10);
    const QJsonObject first = batches[0].first().toObject();
    // Tasks are sent with a filled "cal", so the calendar must have its identifier by the time the
    // first task batch is built.
    EXPECT_FALSE(first.value(u"cal").toString().isEmpty());
    EXPECT_TRUE(first.value(u"title").toString().startsWith(u"Task "));
    // The calendar goes first: tasks name it.
    EXPECT_EQ(posted(QStringLiteral("calendars")).size(), 1);
    EXPECT_EQ(cloud->records(QStringLiteral("tasks")).size(), 60);

    // Both flags must be down. One still marked needsSync or pendingSync would be sent again by
    // the next run.
    EXPECT_EQ(count(u"KMCalTaskSyncInfo"_qs, u"needsSync == YES OR pendingSync == YES"_qs), 0);
    EXPECT_TRUE(states().value(QStringLiteral("lastTaskEdit")).canConvert<km::Date>());

    // The completion lists the counters in name order between dashes.
    const qsizetype head = lines.indexOf(QRegularExpression(QStringLiteral(".*: Sync Object Counts:$")));
    ASSERT_GE(head, 0) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[head + 1].endsWith(QString(36, u'-')));
    // The name is right-aligned in 32 columns: "Sent tasks" has 10 characters and gets 22 spaces
    // in front. With ": " and the two digits the line is 36 wide, the same as the row of dashes.
    const QString sentTasks = QStringLiteral("%1: 60").arg(QStringLiteral("Sent tasks"), 32);
    EXPECT_TRUE(lines.filter(sentTasks).size() == 1) << lines.mid(head, 8).join(u'\n').toStdString();
    EXPECT_LT(lines.indexOf(QRegularExpression(QStringLiteral(".*Sent calendars: 1$"))),
              lines.indexOf(QRegularExpression(QStringLiteral(".*Sent tasks: 60$"))));

    // Nothing changed since: the next sync posts and fetches nothing.
    const int before = int(cloud->server().requests().size());
    ASSERT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    QStringList later;
    for (const HttpExchange &x : cloud->server().requests().mid(before))
        later << QString::fromUtf8(x.method + ' ' + x.path());
    // path() leaves out the query, so the comparison does not depend on session identifiers or
    // other parameters. What remains is sign-in, session start and session end.
    EXPECT_EQ(later, (QStringList{"GET /users/auth", "GET /session/start", "GET /session/end"}));
}

TEST_F(CloudSendTest, TitlesOf200UnitsStayChangedWithAnAlertEachAndTheSlotMovesOn)
{
    // 26 long titles would fill a batch and the next pass with the same records.
    addTasks(27, [](int i) { return i == 26 ? QString(199, u'a') : QString(200, u'b') + QString::number(i); });
    // Titles 0 to 25 have 201 or 202 characters, 200 letters plus the index. Title 26 has 199 and
    // is the only one that may be sent.
    QStringList lines;
    const QVariantMap results = runType(SyncOperation::kFullTwoWay, &lines);
    ASSERT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();

    const QList<QJsonArray> batches = posted(QStringLiteral("tasks"));
    ASSERT_EQ(batches.size(), 1);
    // The short title gets through even though 26 long ones compete with it for a batch of 25, so
    // a skipped record must not use up a place.
    ASSERT_EQ(batches[0].size(), 1);
    EXPECT_EQ(batches[0][0].toObject().value(u"title").toString().size(), 199);
    // Exactly one alert per long title: a skipped task is not taken up again within the same run.
    EXPECT_EQ(lines.filter(QStringLiteral("Object's title was over 200 characters")).size(), 26);
    // Skipped tasks keep needsSync, so the change is not lost and a later sync can send it once
    // the title is shortened.
    EXPECT_EQ(count(u"KMCalTaskSyncInfo"_qs, u"needsSync == YES"_qs), 26);
}

TEST_F(CloudSendTest, DeletionsGoIn25sByCollectionAndLeaveNoTombstones)
{
    // Thirty UIDs are more than one DELETE takes, so the request splits as 25 + 5.
    for (int i = 0; i < 30; ++i)
        addTombstone(QStringLiteral("T%1").arg(i), u"KMCalTask"_qs);
    // Twenty-five records without a UID would make a full batch if they were counted. They have
    // nothing to name on the service, so no request for contexts is expected.
    for (int i = 0; i < 25; ++i)
        addTombstone(QString(), u"KMContext"_qs);
    addTombstone(u"N1"_qs, u"KMCalNote"_qs);
    addTombstone(u"V1"_qs, u"KMCalNote"_qs, u"isVoiceNote"_qs);
    addTombstone(u"G1"_qs, u"KMTag"_qs);
    cloud->injectError(QStringLiteral("/tags"), 0, QStringLiteral("refused"), -1);

    const QVariantMap results = runType(SyncOperation::kFullTwoWay);
    ASSERT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();

    const QList<QStringList> tasks = deleted(QStringLiteral("tasks"));
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].size(), 25);
    EXPECT_EQ(tasks[1].size(), 5);
    // Both records have the type KMCalNote. Only the objectInfo of V1 sends it to the other
    // collection.
    EXPECT_EQ(deleted(QStringLiteral("notes")), QList<QStringList>{{"N1"}});
    EXPECT_EQ(deleted(QStringLiteral("voiceNotes")), QList<QStringList>{{"V1"}});
    EXPECT_TRUE(deleted(QStringLiteral("contexts")).isEmpty());
    EXPECT_EQ(cloud->tombstones(QStringLiteral("tasks")).size(), 30);
    // Acknowledged and UID-less tombstones are gone; the refused tag's stays for the next sync.
    EXPECT_EQ(count(u"KMDeletedItem"_qs), 1);
    // Together with the total of 1 above, this shows that the one record left is the refused tag
    // and not some other leftover.
    EXPECT_EQ(count(u"KMDeletedItem"_qs, u"uid == %@"_qs, {u"G1"_qs}), 1);
    EXPECT_TRUE(states().value(QStringLiteral("lastTaskDelete")).canConvert<km::Date>());
}

// Bad objects are reported on the operation by UID and collection. The run deletes them on the
// service and in the local store, and a lost DELETE must neither fail the sync nor show the user a
// message.
TEST_F(CloudSendTest, BadObjectsAreDeletedOnTheServiceAndLocallyAndAFailureRaisesNothing)
{
    addTasks(1, [](int) { return u"Bad"_qs; });
    QString badTaskUID;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // The UID is read from the task's sync record, which addTasks made along with the mark.
        // One task means exactly one such record.
        const km::ostore::ObjectList infos = ItemContainers::fetch(s, u"KMCalTaskSyncInfo"_qs, true);
        ASSERT_EQ(infos.size(), 1);
        badTaskUID = infos.first()->value(u"uid").toString();
    });
    ASSERT_FALSE(badTaskUID.isEmpty());
    // Loses the answer for alarms alone, so the deletion of exceptions in the same run can still
    // succeed.
    cloud->server().setFault("DELETE", "/alarms", FakeHttpServer::Fault::dropped());

    QStringList lines;
    const QVariantMap results = runFull(
        [&](SyncOperationKMOnline &op) {
            op.addBadObjectUidForObjectType(u"E1"_qs, u"exceptions"_qs);
            // The task's UID is filed under exceptions, not tasks. The run is still expected to
            // remove the local task, as the count by title below checks.
            op.addBadObjectUidForObjectType(badTaskUID, u"exceptions"_qs);
            op.addBadObjectUidForObjectType(u"A1"_qs, u"alarms"_qs);
        },
        &lines);
    ASSERT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();
    // Both UIDs travel in a single DELETE, in the order they were added.
    EXPECT_EQ(deleted(QStringLiteral("exceptions")), (QList<QStringList>{{"E1", badTaskUID}}));
    // The lost request is retried by the request layer, then dropped.
    EXPECT_GE(deleted(QStringLiteral("alarms")).size(), 1);
    EXPECT_EQ(count(u"KMCalTask"_qs, u"title == %@"_qs, {u"Bad"_qs}), 0);
    EXPECT_TRUE(userMessages().isEmpty());
    // The failure is visible in the log only, and once, however often the request was repeated.
    EXPECT_EQ(lines.filter(QStringLiteral("deleteBadObjectsCompletionBlock]  Error")).size(), 1);
}

TEST_F(CloudSendTest, AConnectionLostOnPage2KeepsPage1AndTheOldSlotDate)
{
    // A page holds 100 records, so 150 calendars need a second page, and that is where the
    // connection breaks.
    for (int i = 0; i < 150; ++i)
        cloud->putRecord(QStringLiteral("calendars"),
                         QJsonObject{{"uid", QStringLiteral("C%1").arg(i)}, {"title", QStringLiteral("T%1").arg(i)}});
    cloud->dropLaterPages(QStringLiteral("calendars"));
    runType(SyncOperation::kFullTwoWay);
    // The prefix "C" restricts the count to calendars that came from the service. Page 1 stays in
    // the store although the fetch as a whole did not complete.
    EXPECT_EQ(count(u"KMCalCalendar"_qs, u"uid BEGINSWITH %@"_qs, {u"C"_qs}), 100);
    // The slot was empty before the run and has to stay empty. A date stored now would make the
    // next sync skip the 50 calendars of page 2.
    EXPECT_FALSE(states().contains(QStringLiteral("lastCalendarEdit")));
    // Nothing was sent after the failure.
    EXPECT_TRUE(posted(QStringLiteral("calendars")).isEmpty());
}

} // namespace

namespace {

// Uses the parent fixture unchanged; the subclass only gives these tests a suite name of their
// own.
class CloudSendFailureTest : public CloudSendTest {};

// Three syncs over the same three tasks: the calendar is refused, then the answer to the tasks is
// lost, then all goes through. The data is not touched in between, so each run depends on the
// flags the one before it left.
TEST_F(CloudSendFailureTest, RefusedBatchesEndTheSyncOnlyForCriticalCollectionsAndLostOnesGoAgain)
{
    addTasks(3, [](int i) { return QStringLiteral("T%1").arg(i); });
    // A refused calendar batch ends the regular steps: no task is sent.
    cloud->injectError(QStringLiteral("/calendars"), 0, QStringLiteral("refused"));
    // Calendars are critical because tasks refer to them, so the refusal becomes the error of the
    // run. Compare the refused tag deletion above, which leaves its run without one.
    EXPECT_TRUE(errorOf(runType(SyncOperation::kFullTwoWay)));
    EXPECT_TRUE(posted(QStringLiteral("tasks")).isEmpty());

    // The pending calendar is sent again by the next sync; a task batch whose answer is lost stays
    // pending.
    cloud->server().setFault("POST", "/tasks", FakeHttpServer::Fault::dropped());
    runType(SyncOperation::kFullTwoWay);
    EXPECT_EQ(cloud->records(QStringLiteral("calendars")).size(), 1);
    // With the answer lost, the sender cannot know whether the service stored the batch, so all
    // three stay pending instead of being taken as sent.
    EXPECT_EQ(count(u"KMCalTaskSyncInfo"_qs, u"pendingSync == YES"_qs), 3);

    cloud->server().clearFaults();
    ASSERT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    // Three records and no more: sending the pending tasks again must not create duplicates.
    EXPECT_EQ(cloud->records(QStringLiteral("tasks")).size(), 3);
    EXPECT_EQ(count(u"KMCalTaskSyncInfo"_qs, u"needsSync == YES OR pendingSync == YES"_qs), 0);
}

} // namespace
