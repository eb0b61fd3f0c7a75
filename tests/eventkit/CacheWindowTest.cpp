// The cached event window: planning of fills for a requested range, containment with fills in
// flight, and fills that end without filling (skipped, refused, cancelled) leaving no range behind.
#include "EventKitFixture.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QDateTime>
#include <QTimeZone>

namespace km::eventkit::test {
namespace cache_window_test {

using Range = EventKitController::CacheFetchRange;

// Midnight UTC of the given day, shifted by a number of seconds that may be negative: mar(1, -1)
// is 2027-02-28T23:59:59Z. Fixing the zone keeps the expected ranges the same on machines in
// different time zones.
km::Date utc(int year, int month, int day, int seconds = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone::utc())).addingTimeInterval(seconds);
}
km::Date mar(int day, int seconds = 0) { return utc(2027, 3, day, seconds); }

// Turns ranges into text so that a failed comparison prints readable dates. The list order is
// kept, so two fills planned in the wrong order count as a difference. Whole seconds are enough
// here, since the expected ranges differ from the window edges by one second at the least.
QString describe(const QList<Range> &ranges)
{
    QStringList parts;
    for (const Range &r : ranges)
        parts << r.startDate.toQDateTime().toUTC().toString(Qt::ISODate) + QStringLiteral("..") +
                     r.endDate.toQDateTime().toUTC().toString(Qt::ISODate);
    return parts.join(QLatin1Char(' '));
}

class CacheWindowTest : public EventKitFixture {
protected:
    // Drops what was planned on the held queue and lets it run again.
    void dropPlannedFills()
    {
        // Cancelling comes before resuming, or a held fill could start to run as soon as the queue
        // is released. The wait lets the cancelled operations leave the queue before the caller
        // looks at the controller again.
        controller->mainEventKitQueue().cancelAllOperations();
        controller->mainEventKitQueue().setSuspended(false);
        controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
    }
};

TEST_F(CacheWindowTest, RequestsPlanFillsThatKeepTheWindowOnePiece)
{
    struct Case {
        const char *name;
        // Each edge is optional on its own, so a half-set window can be tried as well. Such a
        // window is treated as unusable: the request is planned whole and a reset is expected,
        // while with neither edge set the same fill is planned without a reset.
        std::optional<km::Date> min, max;
        km::Date start, end;
        // The fills expected, in planning order: for a request enclosing the window, the part
        // before it comes first.
        QList<Range> fills;
        bool refresh;
    };
    const km::Date first = mar(1), last = mar(31);
    // Only the missing part is planned, and it starts or ends one second off the window edge. A
    // request for 15 March to 10 April against a window of 1 to 31 March plans 31 March 00:00:01
    // to 10 April. A request for 1 to 10 May lies 31 days past the window, so its fill also takes
    // in April and leaves no hole. One for November 2028 lies 581 days past it, so just the
    // request is planned and the old window is given up.
    const QList<Case> cases = {
        {"inside", first, last, mar(15), mar(20), {}, false},
        {"forward", first, last, mar(15), utc(2027, 4, 10), {{mar(31, 1), utc(2027, 4, 10)}}, false},
        {"touching the end", first, last, mar(31, 1), utc(2027, 4, 5), {{mar(31, 1), utc(2027, 4, 5)}}, false},
        {"backward", first, last, utc(2027, 2, 20), mar(10), {{utc(2027, 2, 20), mar(1, -1)}}, false},
        {"enclosing", first, last, utc(2027, 2, 1), utc(2027, 4, 30),
         {{utc(2027, 2, 1), mar(1, -1)}, {mar(31, 1), utc(2027, 4, 30)}}, false},
        {"after, within 180 days", first, last, utc(2027, 5, 1), utc(2027, 5, 10), {{mar(31, 1), utc(2027, 5, 10)}}, false},
        {"before, within 180 days", first, last, utc(2027, 1, 1), utc(2027, 1, 10), {{utc(2027, 1, 1), mar(1, -1)}}, false},
        {"after, beyond 180 days", first, last, utc(2028, 11, 1), utc(2028, 11, 10), {{utc(2028, 11, 1), utc(2028, 11, 10)}}, true},
        {"before, beyond 180 days", first, last, utc(2026, 6, 1), utc(2026, 6, 10), {{utc(2026, 6, 1), utc(2026, 6, 10)}}, true},
        {"only the start set", first, std::nullopt, mar(15), mar(20), {{mar(15), mar(20)}}, true},
        {"only the end set", std::nullopt, last, mar(15), mar(20), {{mar(15), mar(20)}}, true},
        {"no window", std::nullopt, std::nullopt, mar(15), mar(20), {{mar(15), mar(20)}}, false},
    };
    startController();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->setMinCacheDateMaxCacheDate(c.min, c.max);
        // Held before the request is made, so the planned fills stay listed as active while they
        // are compared instead of running and changing the window for the next case.
        controller->mainEventKitQueue().setSuspended(true);
        controller->updateCacheToIncludeDataFrom(c.start, c.end, nullptr);
        EXPECT_EQ(describe(controller->activeCacheFetches()).toStdString(), describe(c.fills).toStdString());
        EXPECT_EQ(controller->isResettingCache(), c.refresh);
        dropPlannedFills();
        EXPECT_TRUE(controller->activeCacheFetches().isEmpty());
        // The reset flag has to fall even though the fill that raised it was cancelled, or it
        // would leak into the next case.
        EXPECT_FALSE(controller->isResettingCache());
    }
}

TEST_F(CacheWindowTest, AFillInFlightCountsAsCachedUntilItEnds)
{
    startController();
    EXPECT_FALSE(controller->cacheContainsDataForRangeStartingOn(mar(10), mar(20)));
    controller->mainEventKitQueue().setSuspended(true);
    // Queued on the held queue, so for the checks below April is being fetched but not yet loaded.
    controller->_cacheDataBetween(utc(2027, 4, 1), utc(2027, 4, 30), nullptr);

    EXPECT_FALSE(controller->cacheContainsDataForRangeStartingOn(utc(2027, 4, 10), utc(2027, 4, 20)));
    EXPECT_TRUE(controller->cacheContainsOrWillContainDataForRangeStartingOn(utc(2027, 4, 10), utc(2027, 4, 20)));
    // The fill ends on 30 April, so a request running to 5 May is covered only in part, which
    // counts as not covered.
    EXPECT_FALSE(controller->cacheContainsOrWillContainDataForRangeStartingOn(utc(2027, 4, 10), utc(2027, 5, 5)));
    controller->updateCacheToIncludeDataFrom(utc(2027, 4, 10), utc(2027, 4, 20), nullptr);
    // A request lying wholly inside the fill in flight plans nothing new, so the count stays at
    // one.
    EXPECT_EQ(controller->activeCacheFetches().size(), 1);

    // With a window before it, the two together cover a request across both.
    controller->setMinCacheDateMaxCacheDate(mar(1), mar(31, 86399));
    // The window ends on 31 March at 23:59:59 and the fill starts one second later, on 1 April at
    // 00:00:00. Neither covers 20 March to 20 April alone; edges one second apart count as joined.
    EXPECT_TRUE(controller->cacheContainsOrWillContainDataForRangeStartingOn(mar(20), utc(2027, 4, 20)));

    // A cancelled fill takes its range with it.
    dropPlannedFills();
    EXPECT_TRUE(controller->activeCacheFetches().isEmpty());
    EXPECT_FALSE(controller->cacheContainsOrWillContainDataForRangeStartingOn(utc(2027, 4, 10), utc(2027, 4, 20)));
}

TEST_F(CacheWindowTest, FillsThatDoNotRunLeaveNoRangeBehind)
{
    startController();
    // Refused: a fill of another store asked for on the main thread.
    auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    // The queue is running here and nothing is waited for, so the range must already be gone when
    // the call returns.
    controller->_cacheDataBetween(mar(1), mar(10), temporary.get());
    EXPECT_TRUE(controller->activeCacheFetches().isEmpty());

    // Skipped: events switched off by the time the queued fill runs.
    controller->mainEventKitQueue().setSuspended(true);
    controller->_cacheDataBetween(mar(1), mar(10), nullptr);
    // Switched off only after the fill was queued, so it is the check made when the fill runs that
    // is exercised, not one made when it is planned.
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, EventKitController::kSupportOnKey);
    controller->mainEventKitQueue().setSuspended(false);
    controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(controller->activeCacheFetches().isEmpty());
    EXPECT_FALSE(controller->cacheContainsOrWillContainDataForRangeStartingOn(mar(2), mar(5)));
    // A skipped fill must not set the window either, or later requests would take unloaded days
    // for cached ones.
    EXPECT_FALSE(controller->minCacheDate());
}

} // namespace cache_window_test
} // namespace km::eventkit::test
