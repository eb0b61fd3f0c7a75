// What service operations are given: steps bound to their methods, the step that requeues the
// records an interrupted sync left pending, the sync-info lookups and links, the store that
// ignores the syncing account, and the logging switch.
#include "SyncOperationTestSupport.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationQueue.h"

#include <gtest/gtest.h>

using namespace km::test;

namespace {

// A service list in the usual form: the ready-made reset first, then a step of its own.
class ResetFirstOperation : public SyncOperation {
public:
    // Runs inside the second step. It must be set before the operation is queued, and may stay
    // empty, in which case the step just completes.
    std::function<void(ResetFirstOperation &)> second;

protected:
    SyncSteps defineSyncSteps() override
    {
        // The list is filed under the full two-way type, the one the test asks for. The order
        // matters: the second step is there to look at what the reset has left.
        return {{kFullTwoWay, {makeStep(QStringLiteral("resetPendingObjects"), &SyncOperation::resetPendingObjects),
                               makeStepTimeoutIsFinal(QStringLiteral("check"), &ResetFirstOperation::check, 30, true)}}};
    }

private:
    void check()
    {
        if (second)
            second(*this);
        // The hook has returned by now, so whatever it read was read before the operation could
        // move on or finish.
        syncStepDidComplete();
    }
};

class SyncOperationContractTest : public SyncOperationTest {
protected:
    km::ostore::ObjectID makeCalendar(const QString &title)
    {
        auto *c = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar"));
        EXPECT_TRUE(c);
        c->setValue(u"title", title);
        EXPECT_FALSE(store()->saveChanges());
        return c->objectID();
    }
    // The account's record of the item (made when missing) with the values; saved.
    void record(const km::ostore::ObjectID &accountID, const km::ostore::ObjectID &item, const QVariantMap &values)
    {
        auto *a = accountOnMain(accountID);
        auto r = a->addSyncInfoForObjectNeedsSync(store()->objectWithID(item), 2);
        ASSERT_TRUE(r);
        // The values are written after the record is made, so they replace what its creation set,
        // such as needsSync.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            r->setValue(it.key(), it.value());
        // A fatal assertion ends only this helper; the calling test goes on with its next line.
        ASSERT_FALSE(store()->saveChanges());
    }
    // {needsSync, pendingSync, uid} of the account's records of the item, read in the store.
    QList<QVariantList> records(const km::ostore::ObjectID &accountID, const km::ostore::ObjectID &item)
    {
        QList<QVariantList> out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
            // The request names the abstract entity, so the records of its concrete entities are
            // found only with subentities included.
            request.includesSubentities = true;
            for (const auto &r : s->objectsForFetchRequest(request)) {
                const km::ostore::ManagedObject *a = r->toOne(u"account");
                const km::ostore::ManagedObject *src = r->toOne(u"sourceObject");
                // Records with no account or no source object are passed over, and the rest are
                // matched by object ID. An item without a record therefore gives an empty list.
                if (a && src && a->objectID() == accountID && src->objectID() == item)
                    out << QVariantList{r->value(u"needsSync").toBool(), r->value(u"pendingSync").toBool(),
                                        r->value(u"uid").toString()};
            }
        });
        return out;
    }
};

TEST_F(SyncOperationContractTest, ResetPendingObjectsRequeuesThePendingRecordsOfItsAccountBeforeTheNextStep)
{
    const auto c1 = makeCalendar(QStringLiteral("one")), c2 = makeCalendar(QStringLiteral("two"));
    const auto other = makeAccount(kTestEntity, QStringLiteral("Other"));
    // The state an interrupted sync leaves behind: handed over, so no longer needing sync, but
    // never confirmed.
    const QVariantMap pending{{QStringLiteral("needsSync"), false}, {QStringLiteral("pendingSync"), true}};
    record(account, c1, pending);
    record(account, c2, pending);
    // The other account's record is on the same calendar as the first one, so a reset that went by
    // item instead of by account would be noticed.
    record(other, c1, pending);

    QList<QVariantList> seen;
    auto op = SyncOperation::initWithAccountDelegateOperationType<ResetFirstOperation>(accountOnMain(), delegate,
                                                                                      SyncOperation::kFullTwoWay);
    // The records are read from within the second step, which proves that the reset was done by
    // then and not merely by the end of the operation.
    op->second = [&](ResetFirstOperation &) { seen = records(account, c1) + records(account, c2); };
    km::sync::syncOperationQueue().addOperation(op);
    ASSERT_TRUE(km::MainThreadWait::until(
        [&] {
            // The operation may need the main thread, which this test occupies, so pending hops
            // are run on each check.
            km::MainQueue::runPendingHops();
            return op->isFinished();
        },
        15));
    // Both flags have changed places: {false, true} before the reset, {true, false} after it,
    // still with no uid.
    const QVariantList requeued{true, false, QString()};
    EXPECT_EQ(seen, (QList<QVariantList>{requeued, requeued})) << "before the second step";
    EXPECT_EQ(records(other, c1), (QList<QVariantList>{{false, true, QString()}})) << "another account's stay";
}

TEST_F(SyncOperationContractTest, SetUIDLinksAnItemOnceAndFindsItAgain)
{
    const auto c1 = makeCalendar(QStringLiteral("one")), c2 = makeCalendar(QStringLiteral("two")),
               c3 = makeCalendar(QStringLiteral("three"));
    // Starts with another uid and needing sync, so that both the replaced uid and the cleared flag
    // can be seen afterwards.
    record(account, c2, {{QStringLiteral("uid"), QStringLiteral("old")}, {QStringLiteral("needsSync"), true}});
    auto op = make(SyncOperation::kFullTwoWay, Script{});
    op->performBlockAndWait([&](KMCalCalendarStore *s) {
        // No record yet: one is made, not needing sync.
        ASSERT_TRUE(op->setUIDForObjectStore(QStringLiteral("u1"), s->objectWithID(c1), s));
        // A record with another uid gets the new one.
        ASSERT_TRUE(op->setUIDForObjectStore(QStringLiteral("new"), s->objectWithID(c2), s));
        // An identifier linked to another item keeps its item.
        ASSERT_TRUE(op->setUIDForObjectStore(QStringLiteral("u1"), s->objectWithID(c3), s));
        // Saved in the operation's store, so that records() can read the links after the block.
        ASSERT_FALSE(s->saveChanges());
        km::ostore::ManagedObject *source = op->sourceObjectForUIDClassTypeStore(QStringLiteral("u1"), QStringLiteral("KMCalCalendar"), s);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->objectID(), c1);
        EXPECT_TRUE(op->syncInfoObjectForUIDClassTypeStore(QStringLiteral("new"), QStringLiteral("KMCalCalendar"), s));
        // The old uid no longer leads anywhere: it was replaced on the same record, not joined by
        // a second one.
        EXPECT_FALSE(op->syncInfoObjectForUIDClassTypeStore(QStringLiteral("old"), QStringLiteral("KMCalCalendar"), s));
    });
    EXPECT_EQ(records(account, c1), (QList<QVariantList>{{false, false, QStringLiteral("u1")}}));
    EXPECT_EQ(records(account, c2), (QList<QVariantList>{{false, false, QStringLiteral("new")}}));
    // The third call returned true and yet linked nothing, since "u1" already belonged to the
    // first calendar. Success here does not mean that the item now has the uid.
    EXPECT_TRUE(records(account, c3).isEmpty());
}

TEST_F(SyncOperationContractTest, AnItemSavedByTheOperationIsNotMarkedForItsAccount)
{
    const auto c1 = makeCalendar(QStringLiteral("one"));
    const auto other = makeAccount(kTestEntity, QStringLiteral("Other"));
    // Both records start as not needing sync, so a flag that is set afterwards can come only from
    // the save below.
    record(account, c1, {{QStringLiteral("needsSync"), false}});
    record(other, c1, {{QStringLiteral("needsSync"), false}});
    auto op = make(SyncOperation::kFullTwoWay, Script{});
    op->performBlockAndWait([&](KMCalCalendarStore *s) {
        s->objectWithID(c1)->setValue(u"title", QStringLiteral("changed by the server"));
        ASSERT_FALSE(s->saveChanges());
    });
    // The size is asserted first because the next line indexes the list, which must not be done
    // when it is empty.
    ASSERT_EQ(records(account, c1).size(), 1);
    EXPECT_FALSE(records(account, c1)[0][0].toBool());
    ASSERT_EQ(records(other, c1).size(), 1);
    EXPECT_TRUE(records(other, c1)[0][0].toBool()) << "other accounts still hear of the change";
}

TEST_F(SyncOperationContractTest, ConditionalLogBuildsItsMessageOnlyWhenTheSyncSwitchIsOn)
{
    // The mask applies to the whole process, so it is put back at the end. The checks between are
    // EXPECTs, which do not return early and so cannot skip that.
    const int before = km::log::topicMask();
    auto op = make(SyncOperation::kFullTwoWay, Script{});
    int built = 0;
    auto message = [&] {
        ++built;
        return QStringLiteral("x");
    };
    // Only the Sync bit is cleared, and later set; the other topics keep their state, and the test
    // does not depend on how the switch stood before.
    km::log::setTopicMask(before & ~km::log::Sync);
    op->conditionalLog(message);
    EXPECT_EQ(built, 0);
    km::log::setTopicMask(before | km::log::Sync);
    // The counter goes from 0 to 1: the message is a callable, run once with the switch on and not
    // at all with it off.
    op->conditionalLog(message);
    EXPECT_EQ(built, 1);
    km::log::setTopicMask(before);
}

} // namespace
