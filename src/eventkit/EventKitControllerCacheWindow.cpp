// The cached window of system events: its ends in memory and in the store metadata, containment
// with the fills in flight, the planning of fills that keep it one piece, and the recording of
// fills until they end.
#include "eventkit/CacheEKEventsOperation.h"
#include "eventkit/EventKitController.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMDataModel.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

#include <condition_variable>

using km::Date;

namespace {

// For log lines: whole seconds, or "(none)" for a missing date.
QString text(std::optional<Date> d)
{
    return d ? QString::number(d->seconds(), 'f', 0) : QStringLiteral("(none)");
}

// The earliest start and latest end of the recorded fills.
std::optional<EventKitController::CacheFetchRange> spanOf(const QList<EventKitController::CacheFetchRange> &fetches)
{
    // Checked first because first() must not be called on an empty list.
    if (fetches.isEmpty())
        return std::nullopt;
    // The span ignores holes: fills 10 to 20 and 40 to 50 give 10 to 50. Callers can treat it as
    // covered because updateCacheToIncludeDataFrom plans fills that adjoin the window.
    EventKitController::CacheFetchRange span = fetches.first();
    for (const auto &f : fetches) {
        span.startDate = std::min(span.startDate, f.startDate);
        span.endDate = std::max(span.endDate, f.endDate);
    }
    return span;
}

qint64 countOf(KMCalCalendarStore *store, const QString &entity)
{
    KMFetchRequest request(entity);
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request).size();
}

} // namespace

void EventKitController::setMinCacheDateMaxCacheDate(std::optional<Date> min, std::optional<Date> max)
{
    // Held over both members and the metadata, so two writers cannot leave the ends in memory and
    // the stored ones from different calls.
    std::lock_guard lock(cacheDateLock);
    m_minCacheDate = min;
    m_maxCacheDate = max;
    // The whole dictionary is read, changed and written back, which keeps its other keys.
    QVariantMap metadata = KMCalCalendarStore::Metadata().value_or(QVariantMap());
    // A missing date removes its key, so an old end cannot come back from the metadata.
    const auto put = [&metadata](const QString &key, std::optional<Date> d) {
        if (d)
            metadata.insert(key, QVariant::fromValue(*d));
        else
            metadata.remove(key);
    };
    put(KMDataModel::kMinEKCacheDateKey, min);
    put(KMDataModel::kEKCacheDateKey, max);
    KMCalCalendarStore::SetMetadata(metadata);
}

void EventKitController::clearCacheDates()
{
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: clearCacheDates"));
    setMinCacheDateMaxCacheDate(std::nullopt, std::nullopt);
}

bool EventKitController::cacheContainsDataForRangeStartingOn(Date start, Date end)
{
    // A missing start counts as the distant future, so an empty window contains no ordinary range.
    // Both ends are inclusive: a window of 100 to 200 contains 100 to 200 but not 150 to 201.
    const Date min = minCacheDate().value_or(Date::distantFuture());
    const Date max = maxCacheDate().value_or(Date::distantFuture());
    return min <= start && end <= max;
}

bool EventKitController::cacheContainsOrWillContainDataForRangeStartingOn(Date start, Date end)
{
    // Keeps the list of fills unchanged between the two checks.
    std::lock_guard lock(activeFetchLock);
    if (cacheContainsDataForRangeStartingOn(start, end))
        return true;
    const std::optional<CacheFetchRange> fills = spanOf(m_activeCacheFetches);
    if (!fills)
        return false;
    const std::optional<Date> min = minCacheDate(), max = maxCacheDate();
    // The window is widened by the fills in flight. With a window of 100 to 200 and a fill of 201
    // to 300, a request for 150 to 250 fails the first check but lies within 100 to 300, so no new
    // fill is needed.
    const Date widenedStart = min ? std::min(*min, fills->startDate) : fills->startDate;
    const Date widenedEnd = max ? std::max(*max, fills->endDate) : fills->endDate;
    return widenedStart <= start && end <= widenedEnd;
}

// Compares the request with the window, widened by the fills in flight, and plans none, one or two
// fills. A request already covered matches no branch and plans nothing. New fills start
// kCacheEdgeStep seconds beyond an edge so that they do not fetch the edge again. The examples
// below use a window of 100 to 200 and, for easy numbers, a step of 1.
void EventKitController::updateCacheToIncludeDataFrom(Date start, Date end, KMCalCalendarStore *store)
{
    const bool queued = !store || store->isDefaultStore();
    QList<CacheFetchRange> planned;
    {
        // For queued fills the lock is held from planning to recording, so a second caller sees
        // them and does not plan the same range. _cacheDataBetween takes the lock again on the
        // same thread, so it has to stay recursive.
        std::lock_guard lock(activeFetchLock);
        std::optional<Date> cStart = minCacheDate(), cEnd = maxCacheDate();
        const std::optional<CacheFetchRange> fills = spanOf(m_activeCacheFetches);
        KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: updateCache...  min/max cache range (%1 to %2) vs. min/max activeCacheFetches range (%3 to %4)")
                           .arg(text(cStart), text(cEnd), text(fills ? std::optional(fills->startDate) : std::nullopt),
                                text(fills ? std::optional(fills->endDate) : std::nullopt)));
        if (fills && (!cStart || *cStart > fills->startDate)) {
            KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: updateCache... Adjusting minCacheDate from: %1 to %2").arg(text(cStart), text(fills->startDate)));
            cStart = fills->startDate;
        }
        // With a fill of 201 to 300 in flight, a request for 150 to 350 needs just 301 to 350.
        if (fills && (!cEnd || *cEnd < fills->endDate)) {
            KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: updateCache... Adjusting maxCacheDate from: %1 to %2").arg(text(cEnd), text(fills->endDate)));
            cEnd = fills->endDate;
        }
        KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: updateCacheToIncludeDataFrom: %1 and %2").arg(text(start), text(end)));
        const auto window = QStringLiteral("CACHE: %1 to %2  REQ: %3 to %4").arg(text(cStart), text(cEnd), text(start), text(end));

        if (!cStart || !cEnd || (*cStart > start && *cEnd < end)) {
            if (cStart && cEnd) {
                KM_LOG_VERBOSE(QStringLiteral("EventKitController Case 4 (new date range fully encompasses cache -- %1)").arg(window));
                // A request for 50 to 300 becomes 50 to 99 and 201 to 300; the middle is not
                // fetched again.
                planned << CacheFetchRange{start, cStart->addingTimeInterval(-kCacheEdgeStep)}
                        << CacheFetchRange{cEnd->addingTimeInterval(kCacheEdgeStep), end};
            } else {
                KM_LOG_VERBOSE(QStringLiteral("EventKitController Case 4 (initializing cache with date range: %1 to %2)").arg(text(start), text(end)));
                if (cStart || cEnd) {
                    KM_LOG_ERROR(QStringLiteral("ERROR (EventKitController): either the min cache date or max cache date is set, "
                                                "but not both.  Re-initializing cache now."));
                    // Queued ahead of the fill planned below, so the old rows are removed before
                    // the new ones arrive.
                    refreshEventKitStore();
                }
                planned << CacheFetchRange{start, end};
            }
        } else if (start.seconds() - cEnd->seconds() > kCacheEdgeStep || cStart->seconds() - end.seconds() > kCacheEdgeStep) {
            KM_LOG_VERBOSE(QStringLiteral("EventKitController Case 3 (request is totally outside cache -- %1)").arg(window));
            const bool after = start.seconds() - cEnd->seconds() > kCacheEdgeStep;
            const double gap = after ? start.seconds() - cEnd->seconds() : cStart->seconds() - end.seconds();
            // A near request also fills the gap: 230 to 260 plans 201 to 260, because the window
            // has one start and one end and could not describe a hole. Beyond kMaxBridgedGap, the
            // old window is dropped and the request alone starts a new one.
            if (gap > kMaxBridgedGap) {
                refreshEventKitStore();
                planned << CacheFetchRange{start, end};
            } else {
                planned << (after ? CacheFetchRange{cEnd->addingTimeInterval(kCacheEdgeStep), end}
                                  : CacheFetchRange{start, cStart->addingTimeInterval(-kCacheEdgeStep)});
            }
        } else if (!(*cStart > start) && *cEnd < end) {
            KM_LOG_VERBOSE(QStringLiteral("EventKitController Case 1 (extending the cache forward -- %1)").arg(window));
            planned << CacheFetchRange{cEnd->addingTimeInterval(kCacheEdgeStep), end};
        } else if (*cStart > start && !(*cEnd < end)) {
            KM_LOG_VERBOSE(QStringLiteral("EventKitController Case 2 (extending the cache backwards -- %1)").arg(window));
            planned << CacheFetchRange{start, cStart->addingTimeInterval(-kCacheEdgeStep)};
        }
        // Queued fills only add work to the queue, so they may start under the lock.
        if (queued)
            for (const CacheFetchRange &range : planned)
                _cacheDataBetween(range.startDate, range.endDate, store);
    }
    // A synchronous fill waits for the queue, whose fills end by taking activeFetchLock.
    if (!queued)
        for (const CacheFetchRange &range : planned)
            _cacheDataBetween(range.startDate, range.endDate, store);
}

// Applies the gap limit of Case 3 without changing anything. With no window both ends count as the
// distant past, so an ordinary range gives true. Fills in flight are not considered.
bool EventKitController::cacheRefreshWouldBeRequiredToFetchDatesFrom(Date start, Date end)
{
    const Date min = minCacheDate().value_or(Date::distantPast());
    const Date max = maxCacheDate().value_or(Date::distantPast());
    return start.seconds() - max.seconds() > kMaxBridgedGap || min.seconds() - end.seconds() > kMaxBridgedGap;
}

bool EventKitController::_databaseContainsCachedEKEvents()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return false;
    // Either kind is enough, so events left without a calendar are found too.
    return countOf(store, QStringLiteral("KMCalCalendarEK")) > 0 || countOf(store, QStringLiteral("KMCalEventEK")) > 0;
}

// Records the range and then fills it: on the queue for the default or a null store, otherwise on
// the calling thread before returning. The range stays recorded until the fill ends.
void EventKitController::_cacheDataBetween(Date start, Date end, KMCalCalendarStore *store)
{
    KM_LOG_VERBOSE(QStringLiteral("EK DEBUG: _cacheDataBetween: %1 and %2").arg(text(start), text(end)));
    {
        // Recorded before the fill starts, so containment checks count it at once. The calendar
        // lock is taken inside this one; code that needs both must keep that order or risk a
        // deadlock.
        std::lock_guard lock(activeFetchLock);
        m_activeCacheFetches << CacheFetchRange{start, end};
        if (!ekCalendarsFilter()) {
            std::lock_guard calendarLock(ekCalendarCacheUpdateLock);
            _updateEKCalendarsFilterWithEventKitCalendars(
                m_eventKitStore->calendarsForEntityType(km::syscal::EKEntityTypeEvent));
        }
    }
    if (!store || store->isDefaultStore()) {
        m_mainEventKitQueue->addOperation(std::make_shared<CacheEKEventsOperation>(*this, start, end, m_eventKitStore.get()));
        return;
    }
    auto fill = std::make_shared<CacheEKEventsOperation>(*this, start, end, m_eventKitStore.get(), store);
    if (km::MainThreadWait::isMainThread()) {
        KM_LOG_ERROR(QStringLiteral("Unexpected Condition!  %1 was called with CAL_STORE from the main thread")
                         .arg(QLatin1String(Q_FUNC_INFO)));
        // This fill will never start, so its range is given back here; left in the list, it would
        // count as data still to come.
        fill->releaseRange();
        return;
    }
    // Holds the queue: every operation queued before has ended, and none runs until the fill is done.
    struct Hold {
        std::mutex mutex;
        std::condition_variable cv;
        bool holding = false, released = false;
    };
    // Shared with the blocker, which may still be using the mutex after this method has returned.
    auto hold = std::make_shared<Hold>();
    auto blocker = m_mainEventKitQueue->addOperation([hold] {
        std::unique_lock lock(hold->mutex);
        hold->holding = true;
        hold->cv.notify_all();
        // The predicate covers a wake-up without cause and a release that came before the wait.
        hold->cv.wait(lock, [&] { return hold->released; });
    });
    km::MainThreadWait::until([&] {
        std::lock_guard lock(hold->mutex);
        // A blocker that is cancelled before it runs never sets holding; without the second test
        // the wait would not end.
        return hold->holding || blocker->isFinished();
    });
    {
        const bool previous = store->isEventKitControllerOperation();
        store->setIsEventKitControllerOperation(true);
        // start() runs the fill on this thread while the blocker keeps the queue still. The
        // store's mark is put back to its earlier value, not simply cleared.
        fill->start();
        store->setIsEventKitControllerOperation(previous);
    }
    std::lock_guard lock(hold->mutex);
    // Until this is set the blocker occupies the queue and nothing behind it can run.
    hold->released = true;
    hold->cv.notify_all();
}

// Takes one entry off the list for a fill that has ended. Of two fills for the same days, one call
// removes just the first.
void EventKitController::removeDateRangeInActiveCacheFetchesFrom(Date start, Date end)
{
    std::lock_guard lock(activeFetchLock);
    if (m_activeCacheFetches.isEmpty())
        return;
    qsizetype index = -1;
    // Ends are compared by day, so a different time on the same day still matches.
    for (qsizetype i = 0; i < m_activeCacheFetches.size() && index < 0; ++i)
        if (km::isSameDayAs(m_activeCacheFetches[i].startDate, start) && km::isSameDayAs(m_activeCacheFetches[i].endDate, end))
            index = i;
    if (index < 0) {
        const CacheFetchRange &found = m_activeCacheFetches.first();
        KM_LOG_ERROR(QStringLiteral("%1 hit unexpected condition!  Popping top range off activeCacheFetches.  Expected %2 - %3 but found %4 - %5.")
                         .arg(QLatin1String(Q_FUNC_INFO), text(start), text(end), text(found.startDate), text(found.endDate)));
        // Without a match the oldest entry goes instead. An entry left behind would keep widening
        // the window in the containment checks, and its dates would be taken as on their way.
        index = 0;
    }
    m_activeCacheFetches.removeAt(index);
}

// Returns a copy made under the lock, so the caller can go through it while fills start and end.
QList<EventKitController::CacheFetchRange> EventKitController::activeCacheFetches()
{
    std::lock_guard lock(activeFetchLock);
    return m_activeCacheFetches;
}
