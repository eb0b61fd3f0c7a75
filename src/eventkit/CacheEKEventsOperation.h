// One fill of the cached event window: the system events of [startDate, endDate] that the window
// does not hold yet become KMCalEventEK rows of the store, and the window grows to cover the range
// once they are all saved. In a background block's own store the rows are saved every
// saveBatchSize() rows and the context reset, so a first fill of a large folder keeps memory flat;
// a fill that fails or is cancelled deletes the rows its earlier saves stored. Runs on the system-calendar queue (the default store, through its background
// queue) or directly on the thread that holds that queue (any other store). Whatever way it ends
// (done, skipped, cancelled before or while running) it removes its range from the controller's
// fills in flight exactly once.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Operation.h"
#include "platform/syscalendar/EKEvent.h"

#include <QList>
#include <atomic>
#include <optional>

class EventKitController;
class KMCalCalendarStore;

namespace km::syscal {
class EKEventStore;
}
namespace km::ostore {
class ManagedObject;
}

class CacheEKEventsOperation : public km::Operation {
public:
    // calStore null: the default store's background store.
    CacheEKEventsOperation(EventKitController &controller, km::Date startDate, km::Date endDate,
                           km::syscal::EKEventStore *eventKitStore, KMCalCalendarStore *calStore = nullptr);

    km::Date startDate() const { return m_startDate; }
    km::Date endDate() const { return m_endDate; }
    KMCalCalendarStore *calStore() const { return m_calStore; }

    void cacheEKDataWithStore(KMCalCalendarStore *store);
    // Removes this fill's range from the fills in flight; later calls do nothing.
    void releaseRange();

    static qsizetype saveBatchSize();
    static void setSaveBatchSizeForTesting(qsizetype rows);

    // Inserts the row that mirrors the system event into the store.
    static km::ostore::ManagedObject *insertRowForEKEvent(KMCalCalendarStore *store, EventKitController &controller,
                                                          const km::syscal::EKEventPtr &event);

protected:
    void main() override;

private:
    void _processFetchedEKData(const QList<km::syscal::EKEventPtr> &events, KMCalCalendarStore *store,
                               km::Date newStart, km::Date newEnd);

    EventKitController &m_controller;
    km::syscal::EKEventStore *const m_eventKitStore;
    KMCalCalendarStore *const m_calStore;
    const km::Date m_startDate, m_endDate;
    // The window as this fill saw it (distant past when unset).
    km::Date m_minCacheDate = km::Date::distantPast(), m_maxCacheDate = km::Date::distantPast();
    std::atomic<bool> m_rangeReleased{false};
};
