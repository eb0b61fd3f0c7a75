// The store's occurrence cache: per root event one contiguous span of stored occurrence rows. A
// window inside the span is read from the rows; one that reaches past it on one side, or lies
// outside it, expands only the missing stretch; one covering it on both sides rebuilds it. Also the whole-cache reset and the save-time clean-up of recurrence rules.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/IOccurrenceExpander.h"

#include <functional>

class KMCalCalendarStore;

class KMCalCalendarStoreOccurrenceCache : public km::store::IOccurrenceExpander {
public:
    using ManagedObject = km::ostore::ManagedObject;
    using ObjectList = km::ostore::ObjectList;
    using ObjectsBlock = std::function<void(const ObjectList &)>;
    static constexpr qint64 kNoLimit = 2147483647;
    // The background widening saves and resets its context once this many rows wait.
    static constexpr qsizetype kRowsPerSave = 1000;
    static void setRowsPerSaveForTesting(qsizetype rows);   // 0: the default

    // True when a window ending at `end` has no real end (the distant future or the span's end
    // marker one second before it) and the event repeats without an end: expanding it would never
    // finish.
    static bool isEndlessExpansion(const ManagedObject *event, double end);

    // The event's items in the window (occurrences, exceptions in the window, the root when its own
    // span counts), handed to the block before returning. Exceptions are drawn from the list.
    // cachedInWindow: the event's stored occurrence rows in the window, when read beforehand.
    static void _doExpansionForEvent(KMCalCalendarStore *store, ManagedObject *event, std::optional<km::Date> start,
                                     std::optional<km::Date> end, qint64 limit, const ObjectList &exceptions,
                                     const ObjectsBlock &block, const ObjectList *cachedInWindow = nullptr);
    // The series' items in the window through the store's event fetch (saved afterwards).
    static ObjectList expandEvent(KMCalCalendarStore *store, ManagedObject *event, km::Date start, km::Date end);
    // The same through a block: a background fetch on the default store, else at once.
    static void expandEvent(KMCalCalendarStore *store, ManagedObject *event, km::Date start, km::Date end,
                            const ObjectsBlock &finish);
    // The main application's notification of a save: the repeating roots inserted or updated whose
    // span does not cover [start, end] are widened to it in the background, saved every
    // kRowsPerSave rows (whole series) with the context reset between saves.
    static void CacheExpansionForNewEventsFromNotification(KMCalCalendarStore *store, const km::Notification &n,
                                                           std::optional<km::Date> start,
                                                           std::optional<km::Date> end);
    // Entries: "ExpansionKeyIDDictionary" (change key -> QList<ObjectID>), "ExpansionKeyStartDate",
    // "ExpansionKeyEndDate".
    static void _doCacheExpansionForEventData(KMCalCalendarStore *store, const QList<QVariantMap> &entries);
    static void _handleCacheExpansionForObjectIDs(KMCalCalendarStore *store, const QVariantMap &ids, km::Date start,
                                                  km::Date end);
    // Drops every occurrence row and span and the cached ends of count-limited rules.
    static void resetOccurrenceCache(KMCalCalendarStore *store);
    // Before a save: rules left without items are deleted; a changed rule end drops its series' cache.
    static void _cleanupRecurrenceRuleChanges(KMCalCalendarStore *store);

    void cacheEndDateIfNecessary(ManagedObject *event) override;
    void occurrencesForEvent(ManagedObject *event, km::Date start, km::Date end, qint64 maxCount,
                             bool waitUntilFinished, const ObjectsBlock &append) override;
    void occurrencesForEvents(const ObjectList &events, km::Date start, km::Date end, qint64 maxCount,
                              bool waitUntilFinished, const ObjectsBlock &append) override;

    static void registerWithStore();
};
