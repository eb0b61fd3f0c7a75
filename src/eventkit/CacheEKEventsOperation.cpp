/*
 * Fetches system events for a date range, drops those the cached window already covers, inserts a
 * row for each remaining one and then widens the window. main() picks the store and thread,
 * cacheEKDataWithStore() fetches and filters, and _processFetchedEKData() inserts, saves and
 * undoes. The controller holds the window and the calendar lookup shared between fills, so the
 * window is written back only after the last save has succeeded.
 */
#include "eventkit/CacheEKEventsOperation.h"

#include "eventkit/KMCalEventEK.h"

#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EventKitController.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/EKEventStore.h"
#include "store/KMCalCalendarStore.h"
#include "store/SavedRowRuns.h"

using km::Date;
using km::syscal::EKEventPtr;

namespace {

QString text(Date d)
{
    return QString::number(d.seconds(), 'f', 0);
}

// Sets the store's system-calendar operation mark for its lifetime, then restores the old one.
class EKOperationMark {
public:
    explicit EKOperationMark(KMCalCalendarStore *store) : m_store(store), m_previous(store->isEventKitControllerOperation())
    {
        m_store->setIsEventKitControllerOperation(true);
    }
    ~EKOperationMark() { m_store->setIsEventKitControllerOperation(m_previous); }
    // A copy would restore the old mark at its own end, while the original still needs the mark
    // set.
    EKOperationMark(const EKOperationMark &) = delete;
    EKOperationMark &operator=(const EKOperationMark &) = delete;

private:
    KMCalCalendarStore *m_store;
    bool m_previous;
};

// Atomic because a fill may read it on another thread; each processing run reads it once, so a
// change applies from the next run.
std::atomic<qsizetype> g_saveBatchSize{1000};

} // namespace

qsizetype CacheEKEventsOperation::saveBatchSize()
{
    return g_saveBatchSize.load();
}

void CacheEKEventsOperation::setSaveBatchSizeForTesting(qsizetype rows)
{
    // Zero or a negative number brings back the default: 3 gives 3, 0 gives 1000.
    g_saveBatchSize = rows > 0 ? rows : 1000;
}

CacheEKEventsOperation::CacheEKEventsOperation(EventKitController &controller, Date startDate, Date endDate,
                                               km::syscal::EKEventStore *eventKitStore, KMCalCalendarStore *calStore)
    : m_controller(controller), m_eventKitStore(eventKitStore), m_calStore(calStore), m_startDate(startDate),
      m_endDate(endDate)
{
    // A fill cancelled before it starts never runs main(): its range must go all the same.
    setCompletionBlock([this] { releaseRange(); });
}

void CacheEKEventsOperation::releaseRange()
{
    // exchange() returns the old value, so only the first caller gets through, even if main() and
    // the completion block both arrive here.
    if (!m_rangeReleased.exchange(true))
        m_controller.removeDateRangeInActiveCacheFetchesFrom(m_startDate, m_endDate);
}

void CacheEKEventsOperation::main()
{
    if (!m_controller.enabledEvents()) {
        releaseRange();
        return;
    }
    // A store other than the default one is filled on the calling thread. cacheEKDataWithStore()
    // releases the range itself, so this branch does not.
    if (m_calStore && !m_calStore->isDefaultStore()) {
        EKOperationMark mark(m_calStore);
        cacheEKDataWithStore(m_calStore);
        return;
    }
    // Only the default-store path is refused on the main thread; a fill with another store has
    // already returned above.
    if (km::MainThreadWait::isMainThread()) {
        KM_LOG_WARN(QStringLiteral("I'm not expecting to have CacheEKEventsOperation from the main thread.  Find out why "
                                   "this happens.  For now, skipping the call to cache data."));
        releaseRange();
        return;
    }
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    if (!defaultStore) {
        releaseRange();
        return;
    }
    // The call waits, so the release below cannot overtake a fill that is still running in the
    // block.
    defaultStore->performBlockAndWait([this](KMCalCalendarStore *store) {
        store->setIsEventKitControllerOperation(true);
        cacheEKDataWithStore(store);
    });
    // The block does not run when the store has no background queue.
    releaseRange();
}

void CacheEKEventsOperation::cacheEKDataWithStore(KMCalCalendarStore *store)
{
    KM_LOG_VERBOSE(QStringLiteral("EK CACHING: Begin fetching EK Events for date range: %1 - %2").arg(text(m_startDate), text(m_endDate)));
    store->setName(QStringLiteral("ekCacheDataStore"));
    store->setTracksChangesForSync(false);

    std::optional<QList<km::syscal::EKCalendarPtr>> calendars = m_controller.ekCalendarsFilter();
    // An empty filter is turned into no filter, so the predicate gets the same argument in both
    // cases.
    if (calendars && calendars->isEmpty())
        calendars.reset();
    QList<EKEventPtr> events;
    if (m_eventKitStore)
        events = m_eventKitStore->eventsMatchingPredicate(
            m_eventKitStore->predicateForEventsWithStartDateEndDateCalendars(m_startDate, m_endDate, calendars));
    KM_LOG_VERBOSE(QStringLiteral("EK CACHING: found %1 EK Events for date range: %2 - %3")
                       .arg(events.size()).arg(text(m_startDate), text(m_endDate)));

    // Distant past stands for "no bound yet" in the comparisons that follow.
    m_minCacheDate = m_controller.minCacheDate().value_or(Date::distantPast());
    m_maxCacheDate = m_controller.maxCacheDate().value_or(Date::distantPast());

    if (isCancelled()) {
        KM_LOG_INFO(QStringLiteral("EK CACHING: CANCELLED _cacheDataBetween: %1 and %2 (before filtering)")
                        .arg(text(m_startDate), text(m_endDate)));
    } else {
        // With neither bound set there is nothing to compare events with, so none are filtered
        // out, and the calendars are brought up to date before rows need them.
        if (m_minCacheDate == Date::distantPast() && m_maxCacheDate == Date::distantPast()) {
            KM_LOG_VERBOSE(QStringLiteral("EK CACHING: we have no data cached at all right now - making sure calendar cache is ready"));
            m_controller._updateEKCalendarCacheUsingStore(store);
        } else {
            const qsizetype before = events.size();
            // Keeps only events lying wholly outside the window, since one that overlaps it should
            // have been stored by an earlier fill. With a window from day 10 to day 20, an event
            // on days 8 to 9 stays, one on days 9 to 11 goes, and one ending exactly at the lower
            // bound goes too, because both comparisons are strict.
            events.removeIf([this](const EKEventPtr &e) { return !(e->endDate() < m_minCacheDate || e->startDate() > m_maxCacheDate); });
            if (events.size() != before)
                KM_LOG_VERBOSE(QStringLiteral("EK CACHING: De-Duplicating brought count down to %1 events").arg(events.size()));
        }
        KM_LOG_VERBOSE(QStringLiteral("EK CACHING: about to cache data from %1 and %2 (cache is currently between %3 and %4).")
                           .arg(text(m_startDate), text(m_endDate), text(m_minCacheDate), text(m_maxCacheDate)));
        _processFetchedEKData(events, store, m_startDate, m_endDate);
    }

    releaseRange();
    m_controller.removeCalendarCacheForStore(store);
    KM_LOG_VERBOSE(QStringLiteral("EK CACHING: DONE _cacheDataBetween: %1 and %2").arg(text(m_startDate), text(m_endDate)));
}

void CacheEKEventsOperation::_processFetchedEKData(const QList<EKEventPtr> &events, KMCalCalendarStore *store,
                                                   Date newStart, Date newEnd)
{
    if (events.isEmpty() || !store->managedObjectContext())
        return;
    KM_LOG_VERBOSE(QStringLiteral("EK CACHING: Processing %1 Fetched EK Events (%2 - %3)")
                       .arg(events.size()).arg(text(newStart), text(newEnd)));
    // When main() has already set a mark, this inner one puts back true and the outer one restores
    // the earlier value.
    EKOperationMark mark(store);
    // Only a block's own store may be reset: no one else holds its objects.
    const bool batched = store == KMCalCalendarStore::currentThreadStore();
    const qsizetype batchSize = saveBatchSize();
    km::ostore::ObjectList inserted;   // not saved yet
    // What the saves inserted, read from their notifications (willSave hooks insert rows too).
    SavedRowRuns saved;
    // Detaches the observer on every return path. It is declared after the record its callback
    // writes to, so it is destroyed first and the callback cannot outlive that record.
    struct Recorder {
        km::ostore::Context *context;
        quint64 token;
        ~Recorder() { context->removeDidSaveObserver(token); }
    } recorder{store->managedObjectContext(), store->managedObjectContext()->addDidSaveObserver(
                                                  [&saved](const km::ostore::SaveNotification &n) { saved.add(n.inserted); })};
    // Undoes the fill in two stages: rows not yet saved are deleted from the context, then rows
    // stored by earlier batches are deleted from the store. The first stage is enough when no save
    // has recorded any rows.
    const auto dropInserted = [&] {
        for (const auto &row : inserted)
            store->managedObjectContext()->deleteObject(row.get());
        if (saved.isEmpty())
            return;
        // Clears the pending inserts and deletes first, so they are no longer waiting in the
        // context when the stored rows are removed.
        store->managedObjectContext()->rollback();
        if (const km::Error error = saved.deleteRows(store, batchSize))
            KM_LOG_ERROR(QStringLiteral("EK CACHING: %1 rows of an unfinished fill could not be removed: %2")
                             .arg(saved.rowCount())
                             .arg(error.toString()));
        m_controller.removeCalendarCacheForStore(store);
    };
    // The order matters. A failed save returns with the list intact, so dropInserted() can still
    // delete those rows. After a good save the references are let go before the context is reset,
    // and the controller's calendars for this store are dropped because they belonged to the
    // context as it was; the next insert looks them up afresh.
    const auto saveBatch = [&]() -> km::Error {
        if (km::Error error = store->saveChanges())
            return error;
        inserted.clear();
        store->managedObjectContext()->reset();
        m_controller.removeCalendarCacheForStore(store);
        return {};
    };
    for (const EKEventPtr &event : events) {
        if (km::ostore::ManagedObject *row = insertRowForEKEvent(store, m_controller, event))
            inserted << km::ostore::ObjectRef<>(row);
        // With a batch size of 1000 and 2500 inserted rows, this saves after rows 1000 and 2000,
        // and the last 500 wait for the final save. Once the fill is cancelled no further batch is
        // saved.
        if (batched && inserted.size() >= batchSize && !isCancelled())
            if (const km::Error error = saveBatch()) {
                KM_LOG_ERROR(QStringLiteral("EK CACHING: saving Fetched EK Events (%1 - %2) failed: %3")
                                 .arg(text(newStart), text(newEnd), error.toString()));
                dropInserted();
                return;
            }
    }

    // The last cancellation check: a cancel arriving after it no longer stops the final save or
    // the new window.
    if (isCancelled()) {
        KM_LOG_INFO(QStringLiteral("EK CACHING: CANCELLED Processing Fetched EK Events (%1 - %2)").arg(text(newStart), text(newEnd)));
        dropInserted();
        return;
    }
    // The unset case needs its own test, because no real start lies before distant past. A window
    // of days 10 to 20 and a range of days 18 to 25 give days 10 to 25.
    if (newStart < m_minCacheDate || m_minCacheDate == Date::distantPast())
        m_minCacheDate = newStart;
    if (m_maxCacheDate == Date::distantPast() || newEnd > m_maxCacheDate)
        m_maxCacheDate = newEnd;
    // The window grows only over rows that are stored.
    if (const km::Error error = store->saveChanges(); !error.isNull()) {
        KM_LOG_ERROR(QStringLiteral("EK CACHING: saving Fetched EK Events (%1 - %2) failed: %3")
                         .arg(text(newStart), text(newEnd), error.toString()));
        dropInserted();
        return;
    }
    // Until this call only the operation's own copies of the bounds have changed, so a failed save
    // leaves the controller's window as it was.
    m_controller.setMinCacheDateMaxCacheDate(m_minCacheDate, m_maxCacheDate);
    KM_LOG_VERBOSE(QStringLiteral("EK CACHING: DONE Processing Fetched EK Events (%1 - %2)").arg(text(newStart), text(newEnd)));
}

km::ostore::ManagedObject *CacheEKEventsOperation::insertRowForEKEvent(KMCalCalendarStore *store,
                                                                       EventKitController &controller,
                                                                       const km::syscal::EKEventPtr &event)
{
    km::ostore::Context *context = store->managedObjectContext();
    if (!context || !event)
        return nullptr;
    const km::ostore::ObjectRef<> row = context->insert(QStringLiteral("KMCalEventEK"));
    auto *mirror = dynamic_cast<KMCalEventEK *>(row.get());
    if (!mirror)
        return nullptr;
    mirror->copyDataFromEkEvent(event);
    // The calendar is looked up only if copying the event's data left it unset. When the
    // controller finds none either, the row is still returned, without a calendar.
    if (!mirror->toOne(u"calendar"))
        if (KMCalCalendarEK *calendar = controller.kmCalCalendarWithEKCalendarUsingStore(event->calendar(), store))
            mirror->setToOne(u"calendar", calendar);
    return mirror;
}
