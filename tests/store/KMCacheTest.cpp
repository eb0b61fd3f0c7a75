/*
 * Checks which changes to the named caches post a KMSettingToBeSyncedByCloud notice, and that
 * stored values outlive the cache objects. The completion blocks and the fixture's observer write
 * to one event list, so a single comparison covers both what ran and in which order. Each test
 * acts on a cache, then calls events(), which drains the pending work and takes the list.
 */
#include "store/KMCache.h"
#include "foundation/FileManagerExpanded.h"
#include "model/ArchivedValueTransformer.h"
#include "model/ColorArchive.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "support/TestContainer.h"

#include <QStringList>
#include <mutex>

namespace
{

class KMCacheTest : public km::test::ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        km::files::resetDocumentsDirectoryCache();
        KMCache::resetForTesting();
        ArchivedValueTransformer::registerArchiveClasses();
        // The callback captures the fixture, so the token is kept for TearDown to end the
        // observation before the fixture goes away.
        m_token = km::NotificationCenter::defaultCenter().observe(
            KMSettingToBeSyncedByCloud, nullptr, [this](const km::Notification &n) {
                record(QStringLiteral("notice ") + n.userInfo.value(QStringLiteral("defaultKey")).toString());
            });
    }
    void TearDown() override
    {
        km::NotificationCenter::defaultCenter().removeObserver(m_token);
        KMCache::resetForTesting();
        km::files::resetDocumentsDirectoryCache();
        ContainerTest::TearDown();
    }
    void record(const QString &line)
    {
        // Completions and notices may arrive on different threads, so each append to the list
        // takes the lock.
        std::lock_guard lock(m_mutex);
        m_events << line;
    }
    // What happened, once the cache's queue and the main-queue hops have run.
    QStringList events(KMCache *cache)
    {
        // The cache's queue is drained first because its work can post hops to the main queue; in
        // the opposite order those hops would still be pending when the list is read.
        cache->waitUntilIdle();
        km::MainQueue::runPendingHops();
        std::lock_guard lock(m_mutex);
        // Taking the list also empties it, so the next case starts from nothing.
        return std::exchange(m_events, {});
    }

    std::mutex m_mutex;
    QStringList m_events;
    km::NotificationCenter::Token m_token = 0;
};

TEST_F(KMCacheTest, OneCloudNoticePerChangeOfTheSharedCacheAfterTheCallersCompletion)
{
    // The order is part of the expectation: the caller's "done" has to be recorded before the
    // notice.
    const QStringList changed{QStringLiteral("done"), QStringLiteral("notice KMCacheSharedCache")};
    const QStringList quiet{QStringLiteral("done")};
    struct Case {
        const char *what;
        KMCache *(*cache)();
        bool ignore;
        int op; // 0 store, 1 remove, 2 remove all
        QStringList expected;
    } cases[] = {
        {"store shared", &KMCache::sharedCache, false, 0, changed},
        {"remove shared", &KMCache::sharedCache, false, 1, changed},
        {"empty shared", &KMCache::sharedCache, false, 2, changed},
        {"store shared while ignoring", &KMCache::sharedCache, true, 0, quiet},
        {"store extra data", &KMCache::eventKitExtraDataCache, false, 0, quiet},
        {"empty travel", &KMCache::travelCache, false, 2, quiet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KMCache *cache = c.cache();
        cache->setIgnorePreferenceChanges(c.ignore);
        const auto done = [this](km::MemoryDiskCache *, const QString &, const QVariant &) {
            record(QStringLiteral("done"));
        };
        // The rows build on each other: the first stores 2026-05-10, the second removes it, and
        // the third empties a shared cache from which that key is already gone, yet still expects
        // a notice.
        if (c.op == 0)
            cache->setObjectForKeyBlock(QVariant::fromValue<km::CodablePtr>(std::make_shared<ColorArchive>(
                                            km::Color::calibratedRGB(1, 0, 0))),
                                        QStringLiteral("2026-05-10"), done);
        else if (c.op == 1)
            cache->removeObjectForKeyBlock(QStringLiteral("2026-05-10"), done);
        else
            cache->removeAllObjects([this](km::MemoryDiskCache *) { record(QStringLiteral("done")); });
        EXPECT_EQ(events(cache), c.expected);
        // The flag stays on the cache object, which later checks use again. Left on, it could keep
        // the synchronous store below quiet for the wrong reason.
        cache->setIgnorePreferenceChanges(false);
    }
    // The synchronous store (the cloud sync writing what it received) is never announced.
    KMCache::sharedCache()->setObjectForKey(QStringLiteral("x"), QStringLiteral("k"));
    EXPECT_TRUE(events(KMCache::sharedCache()).isEmpty());
}

TEST_F(KMCacheTest, SyncWithCloudForcesASettingsSyncForTheSharedCacheOnly)
{
    KMCache::eventKitExtraDataCache()->syncWithCloud();
    EXPECT_TRUE(events(KMCache::eventKitExtraDataCache()).isEmpty());
    KMCache::sharedCache()->syncWithCloud();
    // The forced sync uses the same notification name as a change; only the defaultKey in its user
    // info differs.
    EXPECT_EQ(events(KMCache::sharedCache()), QStringList{QStringLiteral("notice KMForceSettingsSyncKey")});
}

TEST_F(KMCacheTest, CachesLiveUnderTheDocumentsFolderAndComeBackAfterARestart)
{
    EXPECT_EQ(KMCache::rootPath(), almanderDocumentsDirectory() + QStringLiteral("/KMCache"));
    EXPECT_TRUE(KMCache::calendarDisplayCache()->allKeys().isEmpty());
    const km::Color red = km::Color::calibratedRGB(1, 0, 0);
    KMCache::sharedCache()->setObjectForKey(
        QVariant::fromValue<km::CodablePtr>(std::make_shared<ColorArchive>(red)),
        QStringLiteral("2026-05-10"));
    KMCache::calendarDisplayCache()->setObjectForKey(QStringLiteral("wide"), QStringLiteral("mode"));
    // Dropping the cache objects stands in for the restart, so the reads below fetch each cache
    // anew instead of reusing a pointer from before.
    KMCache::resetForTesting();

    EXPECT_EQ(KMCache::sharedCache()->allKeys(), QStringList{QStringLiteral("2026-05-10")});
    // The cast gives null if the value comes back as another class, and the assertion then stops
    // the test before the dereference.
    const auto colour = std::dynamic_pointer_cast<ColorArchive>(
        KMCache::sharedCache()->objectForKey(QStringLiteral("2026-05-10")).value<km::CodablePtr>());
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->value(), red);
    EXPECT_EQ(KMCache::calendarDisplayCache()->objectForKey(QStringLiteral("mode")), QStringLiteral("wide"));
    // The key "mode" was stored in the calendar display cache only, so finding it here would mean
    // that the caches share their storage.
    EXPECT_FALSE(KMCache::travelCache()->objectForKey(QStringLiteral("mode")).isValid());
}

} // namespace
