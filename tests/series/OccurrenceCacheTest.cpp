// The store's occurrence cache over the window cases: the answer equals the pure expansion with the
// exceptions in their places, the rows stay one per date, the span grows or is rebuilt; the
// background widening after a change notification; the reset; the rule clean-up at save.
#include "SeriesTestSupport.h"

#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QSet>

using namespace km::ostore;
using km::Date;
using namespace km::test;

namespace {

using Cache = KMCalCalendarStoreOccurrenceCache;

// 05:00 on the day that many days after 1 January.
double at(int day)
{
    return kJan1At10 + day * kDay - 5 * 3600;
}

class OccurrenceCacheTest : public SeriesTest {
protected:
    static QList<double> answerTimes(const ObjectList &objects)
    {
        QList<double> times;
        for (const auto &o : objects)
            times << dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime();
        std::sort(times.begin(), times.end());
        return times;
    }
};

TEST_F(OccurrenceCacheTest, WindowCasesAnswerThePureExpansionWithoutDuplicates)
{
    struct Case {
        const char *name;
        int from, to;   // days of the window after a cache of days 10..20
        bool spanFromFirst;
    };
    const Case cases[] = {
        {"inside", 12, 16, false},      {"forward", 15, 25, false}, {"backward", 5, 15, false},
        {"after", 25, 28, false},       {"before", 3, 6, false},    {"covering", 5, 25, false},
        {"from the start", -2, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = series();
        auto deleted = exception(root.get(), kJan1At10 + 13 * kDay, true);
        auto moved = exception(root.get(), kJan1At10 + 14 * kDay, false, 7200);
        ASSERT_FALSE(store()->saveChanges());
        Cache::expandEvent(store(), root.get(), Date(at(10)), Date(at(21)));

        const ObjectList answer = Cache::expandEvent(store(), root.get(), Date(at(c.from)), Date(at(c.to)));
        QList<double> expected;
        for (int day = std::max(c.from, 0); day < c.to; ++day)
            if (day != 13)
                expected << kJan1At10 + day * kDay + (day == 14 ? 7200 : 0);
        EXPECT_EQ(answerTimes(answer), expected);
        EXPECT_EQ(QSet<ObjectRef<>>(answer.begin(), answer.end()).size(), answer.size());
        EXPECT_EQ(answer.contains(ObjectRef<>(root.get())), c.from <= 0);
        EXPECT_EQ(answer.contains(ObjectRef<>(moved.get())), c.from <= 14 && 14 < c.to);

        const QList<double> rows = rowTimes(root.get());
        EXPECT_EQ(QSet<double>(rows.begin(), rows.end()).size(), rows.size());
        EXPECT_FALSE(rows.contains(kJan1At10 + 13 * kDay));
        EXPECT_FALSE(rows.contains(kJan1At10 + 14 * kDay));
        EXPECT_FALSE(rows.contains(kJan1At10));
        EXPECT_EQ(root->localOccurrenceCacheStartDate()->isDistantPast(), c.spanFromFirst);
        EXPECT_FALSE(store()->hasChanges());
    }
}

TEST_F(OccurrenceCacheTest, BlockFormDeliversWhatTheSynchronousFormAnswers)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    const QList<double> expected = answerTimes(Cache::expandEvent(store(), root.get(), Date(at(2)), Date(at(9))));
    std::optional<QList<double>> delivered;
    Cache::expandEvent(store(), root.get(), Date(at(4)), Date(at(12)),
                       [&](const ObjectList &found) { delivered = answerTimes(found); });
    km::MainThreadWait::until([&] { return delivered.has_value(); }, 10);
    ASSERT_TRUE(delivered);
    QList<double> want;
    for (int day = 4; day < 12; ++day)
        want << kJan1At10 + day * kDay;
    EXPECT_EQ(*delivered, want);
    EXPECT_EQ(expected.size(), 7);
}

TEST_F(OccurrenceCacheTest, ChangeNotificationWidensStaleCachesInOneBackgroundSave)
{
    auto a = series();
    auto b = series(1);
    ASSERT_FALSE(store()->saveChanges());
    Cache::expandEvent(store(), a.get(), Date(at(1)), Date(at(3)));
    Cache::expandEvent(store(), b.get(), Date(at(1)), Date(at(3)));
    const km::Notification n{KMCalendarStoreChangedNotification, store(),
                             {{NSUpdatedObjectsKey, QVariant::fromValue(ObjectList{a, b})}}};
    Cache::CacheExpansionForNewEventsFromNotification(store(), n, Date(at(1)), Date(at(40)));
    store()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    drainMainQueue();
    EXPECT_EQ(rowTimes(a.get()).size(), 39);
    EXPECT_EQ(rowTimes(b.get()).size(), 5);   // weekly: days 7, 14, 21, 28, 35
}

TEST_F(OccurrenceCacheTest, BackgroundWideningSavedInBatchesStoresWhatOneSaveStores)
{
    const ObjectList roots{series(), series(1), series(), series(1), series()};
    exception(dynamic_cast<KMCalEvent *>(roots[2].get()), kJan1At10 + 5 * kDay, false, 7200);
    exception(dynamic_cast<KMCalEvent *>(roots[4].get()), kJan1At10 + 6 * kDay, true);
    ASSERT_FALSE(store()->saveChanges());
    const km::Notification n{KMCalendarStoreChangedNotification, store(),
                             {{NSInsertedObjectsKey, QVariant::fromValue(roots)}}};
    struct Fill {
        QList<QList<double>> rows;
        QList<QVariant> spans;
        int saves = 0;
    };
    auto fill = [&](qsizetype rowsPerSave) {
        Fill f;
        Cache::setRowsPerSaveForTesting(rowsPerSave);
        const auto token = km::NotificationCenter::defaultCenter().observe(
            KMCalendarStoreChangedNotification, nullptr, [&f](const km::Notification &) { ++f.saves; });
        Cache::CacheExpansionForNewEventsFromNotification(store(), n, Date(at(1)), Date(at(40)));
        store()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
        drainMainQueue();
        km::NotificationCenter::defaultCenter().removeObserver(token);
        Cache::setRowsPerSaveForTesting(0);
        for (const ObjectRef<> &root : roots) {
            f.rows << rowTimes(dynamic_cast<KMCalEvent *>(root.get()));
            f.spans << root->value(u"occurrenceCacheStartDate") << root->value(u"occurrenceCacheEndDate");
        }
        Cache::resetOccurrenceCache(store());
        return f;
    };
    const Fill one = fill(0), batched = fill(1), pairs = fill(60);
    EXPECT_EQ(batched.rows, one.rows);
    EXPECT_EQ(pairs.rows, one.rows);
    EXPECT_EQ(batched.spans, one.spans);
    EXPECT_EQ(pairs.spans, one.spans);
    EXPECT_EQ(one.rows[0].size(), 39);
    EXPECT_EQ(one.rows[2].size(), 38);   // the moved occurrence is the exception, not a row
    EXPECT_EQ(one.rows[4].size(), 38);
    EXPECT_EQ(batched.saves, 5);
    EXPECT_EQ(pairs.saves, 2);   // 39 + 5 + 38 rows, then 5 + 38
    EXPECT_EQ(one.saves, 1);
}

TEST_F(OccurrenceCacheTest, ResetDropsRowsAndSpans)
{
    auto root = series(0, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(5));
    ASSERT_FALSE(store()->saveChanges());
    Cache::expandEvent(store(), root.get(), Date(at(0)), Date(at(10)));
    ASSERT_EQ(rowTimes(root.get()).size(), 4);
    Cache::resetOccurrenceCache(store());
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
    EXPECT_FALSE(root->value(u"occurrenceCacheStartDate").isValid());
    EXPECT_FALSE(root->value(u"occurrenceCacheEndDate").isValid());
    EXPECT_FALSE(store()->hasChanges());
}

TEST_F(OccurrenceCacheTest, RuleWithoutItemsIsDeletedAtSave)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    auto orphan = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    root->setRecurrenceRuleFixRule(nullptr, false);
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_EQ(ctx()->count(FetchRequest(QStringLiteral("KMCalRecurrenceRule"))), 0);
    EXPECT_TRUE(orphan->isDeleted() || !orphan->isValid());
}

} // namespace

TEST_F(OccurrenceCacheTest, EndlessSeriesIsExpandedOnlyOverBoundedWindows)
{
    const Date noEnd(Date::kDistantFuture - 1);   // also the marker of a span reaching the series' end
    struct Case {
        const char *name;
        bool cacheMarkedToTheEnd;
        int from;   // first window day; the window ends on day 6 or never
        bool windowEnds;
        int answered, rows;
    };
    const Case cases[] = {
        {"window before a span marked as reaching the end", true, 3, true, 3, 18},
        {"window without an end", false, 25, false, 0, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = series();
        ASSERT_FALSE(store()->saveChanges());
        Cache::expandEvent(store(), root.get(), Date(at(10)), Date(at(21)));
        if (c.cacheMarkedToTheEnd)
            root->setLocalOccurrenceCacheEndDate(noEnd);

        const ObjectList answer =
            Cache::expandEvent(store(), root.get(), Date(at(c.from)), c.windowEnds ? Date(at(6)) : noEnd);
        EXPECT_EQ(answer.size(), c.answered);
        EXPECT_EQ(rowTimes(root.get()).size(), c.rows);
    }
}

TEST_F(OccurrenceCacheTest, ChangeNotificationWithoutWindowEndQueuesNoExpansion)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    const km::Notification n{KMCalendarStoreChangedNotification, store(),
                             {{NSInsertedObjectsKey, QVariant::fromValue(ObjectList{root})}}};
    for (const double end : {Date::kDistantFuture - 1, Date::kDistantFuture}) {
        Cache::CacheExpansionForNewEventsFromNotification(store(), n, Date(at(1)), Date(end));
        EXPECT_EQ(store()->backgroundWorkQueue()->operationCount(), 0);
    }
    store()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
}
