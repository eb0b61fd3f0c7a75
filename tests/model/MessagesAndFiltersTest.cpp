/*
 * Checks when logged user messages reach the database, and how a saved filter describes itself and
 * keeps its dates. The message tests compare two views: the default store's context, which
 * includes pending inserts, and a new context on the same coordinator, which sees saved rows only.
 * The thread that logs decides the path: the main thread leaves the message pending, while other
 * threads save it and merge it into the default store.
 */
#include "ItemStoreTest.h"

#include "model/KMUserMessage.h"
#include "model/SavedFilter.h"
#include "platform/objectstore/Context.h"

#include <atomic>
#include <thread>

namespace km::model::test
{
namespace
{

class MessagesAndFiltersTest : public ItemStoreTest
{
protected:
    // What another context sees in the database file.
    qsizetype savedCount(const QString &entity)
    {
        // The context is created for each count, so it holds no pending objects of its own.
        km::ostore::Context fresh(KMCalCalendarStore::persistentStoreCoordinator());
        return fresh.fetch(km::ostore::FetchRequest(entity)).size();
    }
    qsizetype inDefaultStore(const QString &entity)
    {
        return ctx()->fetch(km::ostore::FetchRequest(entity)).size();
    }
};

TEST_F(MessagesAndFiltersTest, MainThreadMessageWaitsForTheNextSave)
{
    KMUserMessage::logMessage(QStringLiteral("SyncError"), QStringLiteral("Work"), QStringLiteral("t"),
                              QStringLiteral("x"), 7, 0);
    EXPECT_EQ(inDefaultStore(QStringLiteral("KMUserMessage")), 1);
    EXPECT_EQ(savedCount(QStringLiteral("KMUserMessage")), 0);
}

// Logged from a background block with other changes pending: the message alone is saved, and it
// is in the default store when the call returns.
TEST_F(MessagesAndFiltersTest, WorkerThreadMessageIsSavedAloneAndMerged)
{
    store();
    store()->performBlockAndWait([](KMCalCalendarStore *blockStore) {
        // The tag is a pending change that must survive the logging: hasChanges stays true
        // afterwards, and the saved count of tags is still 0.
        blockStore->managedObjectContext()
            ->insert(QStringLiteral("KMTag"))
            ->setValue(u"title", QStringLiteral("pending"));
        KMUserMessage::logMessage(QStringLiteral("SyncError"), QStringLiteral("Work"),
                                  QStringLiteral("Sync failed"), QStringLiteral("timeout"), 42, 3);
        EXPECT_TRUE(blockStore->hasChanges());
    });
    EXPECT_EQ(savedCount(QStringLiteral("KMUserMessage")), 1);
    EXPECT_EQ(savedCount(QStringLiteral("KMTag")), 0);
    // The main queue is not drained before this fetch, so the merge must already be complete.
    const ObjectList merged = ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMUserMessage")));
    ASSERT_EQ(merged.size(), 1);
    auto *message = dynamic_cast<KMUserMessage *>(merged.first().get());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->typeIndicatorValue(), 3u);
    EXPECT_EQ(message->value(u"code").toLongLong(), 42);

    // A plain worker thread: the merge needs the main thread, so it keeps serving while it waits.
    std::atomic<bool> done{false};
    std::thread worker([&done] {
        KMUserMessage::logMessage(QStringLiteral("SyncError"), QStringLiteral("Home"), QStringLiteral("t"),
                                  QStringLiteral("x"), 1, 0);
        done = true;
    });
    // Joining at once would block both threads: the worker waits for the main thread to merge, and
    // the main thread would wait for the worker. The flag is set after logMessage returns, so the
    // join after the loop has almost nothing left to wait for.
    while (!done)
        drainMainQueue();
    worker.join();
    // One message came from the block and one from the plain thread.
    EXPECT_EQ(inDefaultStore(QStringLiteral("KMUserMessage")), 2);
}

TEST_F(MessagesAndFiltersTest, FilterDescriptionRuns)
{
    ObjectRef<SavedFilter> filter = ctx()->insertAs<SavedFilter>(QStringLiteral("SavedFilter"));
    // With nothing selected, the description is a single black run.
    ASSERT_EQ(filter->attributedDescription(),
              (QList<SavedFilter::TextRun>{{QStringLiteral("All Calendars/Tags"), km::Color::blackColor()}}));
    ObjectRef<> red = calendar();
    red->setValue(u"title", QStringLiteral("Red"));
    red->setValue(u"color", QVariant::fromValue(km::Color::deviceRGB(1, 0, 0)));
    ObjectRef<> plain = ctx()->insert(QStringLiteral("KMTag"));
    plain->setValue(u"title", QStringLiteral("plain"));
    plain->setValue(u"color", QVariant());
    ObjectRef<> clear = ctx()->insert(QStringLiteral("KMTag"));
    clear->setValue(u"title", QStringLiteral("clear"));
    clear->setValue(u"color", QVariant::fromValue(km::Color::clearColor()));
    // The calendar is added last but expected first, so the order follows the kind of item
    // (calendars, event tags, task tags) and not the order of adding. Three names give five runs,
    // as each separator is its own black run. Red keeps its color, while a null color and the
    // clear color both fall back to black.
    filter->addToMany(u"eventTags", plain.get());
    filter->addToMany(u"taskTags", clear.get());
    filter->addToMany(u"eventCalendars", red.get());
    const km::Color black = km::Color::blackColor();
    EXPECT_EQ(filter->attributedDescription(),
              (QList<SavedFilter::TextRun>{{QStringLiteral("Red"), km::Color::deviceRGB(1, 0, 0)},
                                           {QStringLiteral(", "), black},
                                           {QStringLiteral("plain"), black},
                                           {QStringLiteral(", "), black},
                                           {QStringLiteral("clear"), black}}));
}

TEST_F(MessagesAndFiltersTest, FilterModifiedDateFollowsSaves)
{
    ObjectRef<SavedFilter> filter = ctx()->insertAs<SavedFilter>(QStringLiteral("SavedFilter"));
    save();
    EXPECT_EQ(filter->value(u"lastModifiedDate").value<km::Date>().seconds(), kNow);
    // Moving the clock between the saves tells the dates apart: the modified date goes to kNow +
    // 60, and the created date stays at kNow.
    clock.advance(60);
    filter->setValue(u"title", QStringLiteral("Week"));
    save();
    EXPECT_EQ(filter->value(u"lastModifiedDate").value<km::Date>().seconds(), kNow + 60);
    EXPECT_EQ(filter->value(u"createdDate").value<km::Date>().seconds(), kNow);
}

} // namespace
} // namespace km::model::test
