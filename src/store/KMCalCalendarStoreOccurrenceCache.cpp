/*
 * Finds the items of an event that fall in a time window, taking stored rows where the event's
 * cached span covers the window and asking the recurrence expander for the rest. Single and
 * grouped lookups meet in _doExpansionForEvent, which picks the case by comparing window and span.
 * Save notifications lead to a background pass that runs the ordinary event fetch for each series
 * whose span is too short. Span and rows belong together: a span without its rows would make later
 * lookups answer with too few items, so the code that clears one also removes the other.
 */
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "store/IRecurrenceExpander.h"
#include "store/IRemoteLink.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <typeinfo>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Requests = KMCalCalendarStoreFetchRequests;

namespace {

// A missing date sorts after every real one. Callers that must tell a missing date from a distant
// one have to test the optional itself.
double timeOrFuture(std::optional<Date> d)
{
    return d ? d->seconds() : Date::kDistantFuture;
}

// The distant future and the cached span's end marker (one second before it) stand for "no end".
bool isUnbounded(double t)
{
    // Both kDistantFuture and kDistantFuture - 1 count as no end, while kDistantFuture - 2 is an
    // ordinary bound.
    return t >= Date::kDistantFuture - 1.0;
}

// Roots are compared by pointer, so the exceptions and the root must come from the same context.
ObjectList ofRoot(const ObjectList &exceptions, const ManagedObject *root)
{
    ObjectList mine;
    for (const ObjectRef<> &x : exceptions)
        if (x->toOne(u"rootItem") == root)
            mine << x;
    return mine;
}

// The changed (not deleted) exceptions of the root that overlap [from, to].
ObjectList changedInWindow(const ObjectList &exceptions, const ManagedObject *root, double from, double to)
{
    // Both edges are inclusive: for a window of 100 to 200, an exception ending at 100 or starting
    // at 200 is still taken. The test uses the exception's own times, so a moved occurrence counts
    // where it is now, not where it was.
    ObjectList inWindow;
    for (const ObjectRef<> &x : ofRoot(exceptions, root)) {
        const auto *exception = dynamic_cast<const KMCalEventException *>(x.get());
        if (exception && !exception->isDeleted() && !exception->isDeletedException() &&
            exception->endTime() >= from && exception->occurrenceTime() <= to)
            inWindow << x;
    }
    return inWindow;
}

// True when an exception stands for the occurrence at the root's own start, in which case the root
// must not be listed as well. Deleted exceptions count too, so a removed first occurrence does not
// come back through the root. A root without a start date gives false.
bool firstOccurrenceIsReplaced(const ObjectList &exceptions, const KMCalEvent *root)
{
    return std::any_of(exceptions.begin(), exceptions.end(), [root](const ObjectRef<> &x) {
        const auto *exception = dynamic_cast<const KMCalEventException *>(x.get());
        return exception && exception->exceptionRoot() == root && exception->originalOccurrenceDate() &&
               root->startDate() && *exception->originalOccurrenceDate() == *root->startDate();
    });
}

// Without a registered expander the result is empty and an error is logged, so callers still
// answer their block, with whatever they found elsewhere.
ObjectList expand(KMCalEvent *root, double from, double to, const ObjectList &exceptions)
{
    const auto *expander = km::store::IRecurrenceExpander::registered();
    if (!expander) {
        KM_LOG_ERROR(QStringLiteral("No recurrence expander is registered with the calendar store"));
        return {};
    }
    return expander->occurrencesForEventBetween(root, from, to, exceptions);
}

ObjectList cachedRows(KMCalCalendarStore *store, KMFetchRequest request)
{
    // Rows not yet saved must be found too, since a span may have been widened in this context
    // without a save. The request is a copy, so the caller's own is not altered.
    request.includesPendingChanges = true;
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
}

ObjectList cachedRows(KMCalCalendarStore *store, const KMCalEvent *root, double from, double to)
{
    return cachedRows(store, Requests::eventOccurrenceFetchRequestForEventStartDateEndDate(root, Date(from), Date(to)));
}

// True when [s, e] lies inside the span of the repeating event's stored occurrence rows.
bool windowIsCached(const KMCalEvent *event, double s, double e)
{
    // Edges are inclusive, as in the inside case of _doExpansionForEvent. The two tests must
    // agree, because rows read beforehand are used only in that case.
    const auto localStart = event->localOccurrenceCacheStartDate();
    const auto localEnd = event->localOccurrenceCacheEndDate();
    return event->hasRecurrence() && localStart && localEnd && localStart->seconds() <= s && e <= localEnd->seconds();
}

// The window request of the store's event fetch narrowed to one event.
KMFetchRequest singleEventRequest(ManagedObject *event, Date start, Date end)
{
    // The window predicate stays and the event is added to it, so the fetch finds nothing if the
    // event has no part in the window.
    KMFetchRequest request = Requests::eventFetchRequestWithStartDateEndDate(start, end);
    request.predicate = km::pred::Predicate::andOf(
        {request.predicate,
         km::pred::Predicate::parse(u"self == %@", {QVariant::fromValue(ObjectRef<>(event))})});
    return request;
}

// Keeps the order in which items were first added. The same exception or root can be offered by
// the rows, the expander and the exception list, and is still reported once.
void appendOnce(ObjectList &list, const ObjectList &more)
{
    for (const ObjectRef<> &o : more)
        if (!list.contains(o))
            list << o;
}

// Atomic because the background pass reads it while setRowsPerSaveForTesting may set it from
// another thread.
std::atomic<qsizetype> g_rowsPerSave{KMCalCalendarStoreOccurrenceCache::kRowsPerSave};

} // namespace

void KMCalCalendarStoreOccurrenceCache::setRowsPerSaveForTesting(qsizetype rows)
{
    // Zero and negative values bring back the default of 1000.
    g_rowsPerSave = rows > 0 ? rows : kRowsPerSave;
}

bool KMCalCalendarStoreOccurrenceCache::isEndlessExpansion(const ManagedObject *event, double end)
{
    // A bounded window reads no rule.
    if (!isUnbounded(end))
        return false;
    // A rule limited by a count has an end object as well, so it is not endless. An object that is
    // no event, or an event without a rule, gives false.
    const auto *item = dynamic_cast<const KMCalEvent *>(event);
    const KMCalRecurrenceRule *rule = item ? item->recurrenceRule() : nullptr;
    return rule && !rule->recurrenceEnd();
}

// Calls the block exactly once on each path, before returning, with an empty list when there is
// nothing to report. The tests run from refusals through rebuild, inside and outside to partial
// overlap, and each later case relies on the earlier ones having been ruled out. The limit matters
// only in the partial case.
void KMCalCalendarStoreOccurrenceCache::_doExpansionForEvent(KMCalCalendarStore *store, ManagedObject *eventObject,
                                                             std::optional<Date> startDate,
                                                             std::optional<Date> endDate, qint64 limit,
                                                             const ObjectList &exceptions, const ObjectsBlock &block,
                                                             const ObjectList *cachedInWindow)
{
    auto *event = dynamic_cast<KMCalEvent *>(eventObject);
    if (!startDate || !endDate || !event) {
        KM_LOG_WARN(QStringLiteral("nil date passed to expandEvent:forDatesBetween:and:"));
        block({});
        return;
    }
    const double s = startDate->seconds(), e = endDate->seconds();
    // An event that does not repeat has no use for the cache: the answer is the event itself or
    // nothing.
    if (!event->hasRecurrence()) {
        block(event->occursBetweenDateAndDate(*startDate, *endDate) ? ObjectList{ObjectRef<>(event)} : ObjectList());
        return;
    }
    // Refused before the rebuild below can delete anything, so such a window leaves the cached
    // span and rows as they were.
    if (isEndlessExpansion(event, e)) {
        KM_LOG_WARN(QStringLiteral("window without an end passed to expandEvent:forDatesBetween:and: for a series "
                                   "without an end"));
        block({});
        return;
    }
    // A span counts only when both dates are set. If one is missing, the rebuild case applies
    // whatever the window is.
    const auto localStart = event->localOccurrenceCacheStartDate();
    const auto localEnd = event->localOccurrenceCacheEndDate();
    const double cs = timeOrFuture(localStart), ce = timeOrFuture(localEnd);
    const double eventStart = event->startTime(), eventEnd = event->endTime();
    const bool rootReplaced = firstOccurrenceIsReplaced(exceptions, event);

    // Rebuild.
    if (!localStart || !localEnd || (s < cs && e > ce)) {
        // With a cached span of 100 to 200, a window of 50 to 250 comes here, while 100 to 250
        // goes to the partial case. A span with just one date set is cleared too. The old rows
        // have to go before the expansion, or the series would hold them twice.
        if (localStart || localEnd) {
            // The relation may hold the event itself or items of other kinds; only plain
            // occurrence rows are deleted.
            for (const ObjectRef<> &o : event->toMany(u"occurrences"))
                if (o.get() != event && o->isKindOfEntity(u"KMCalEventOccurrence"))
                    KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store, o.get());
            // The qualified call runs ManagedObject's own setValue and passes by any override in
            // the event's class.
            event->ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
            event->ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());
        }
        // The expansion gives the exceptions of the occurrences it makes; one moved into the window
        // from an occurrence outside it is added as in the other cases.
        ObjectList list = expand(event, s, e, ofRoot(exceptions, event));
        appendOnce(list, changedInWindow(exceptions, event, s, e));
        block(list);
        return;
    }
    // Inside.
    if (cs <= s && e <= ce) {
        // A null pointer means the rows were not read beforehand and are fetched now. An empty
        // list is a valid answer, meaning no rows, and causes no query.
        ObjectList list = cachedInWindow ? *cachedInWindow : cachedRows(store, event, s, e);
        appendOnce(list, changedInWindow(exceptions, event, s, e));
        // The root is added on its own when its span touches the window, unless an exception has
        // taken the place of its first occurrence.
        if (eventEnd >= s && eventStart <= e && !rootReplaced)
            appendOnce(list, {ObjectRef<>(event)});
        block(list);
        return;
    }
    // Outside: the stretch from the window to the cache keeps the cache one range. The cache itself
    // is not asked again: its end may be the marker of a span reaching the series' end.
    if (e <= cs || s >= ce) {
        // With a cache of 100 to 200, a window of 20 to 50 expands 20 to 99, and a window of 300
        // to 400 expands 201 to 400. Expanding only the window would leave a gap that the single
        // span could not express.
        const double from = e <= cs ? s : std::min(s, ce + 1), to = e <= cs ? std::max(e, cs - 1) : e;
        ObjectList list;
        // The stretch can be wider than the window, so the expansion gets the event's own
        // exceptions instead of the caller's list.
        for (const ObjectRef<> &o : expand(event, from, to, event->exceptions())) {
            const auto *item = dynamic_cast<const KMCalEvent *>(o.get());
            // Items made only to fill the gap are left out of the answer. In the first example, an
            // occurrence from 70 to 80 is expanded but not reported.
            if (item && item->occurrenceTime() <= e && item->endTime() >= s)
                list << o;
        }
        appendOnce(list, changedInWindow(exceptions, event, s, e));
        block(list);
        return;
    }
    // Here the window crosses exactly one edge of the span. For a cache of 100 to 200, the window
    // 150 to 300 is forward: rows are read for 150 to 200 and 201 to 300 is expanded. The window
    // 50 to 150 is backward: rows are read for 100 to 150 and 50 to 99 is expanded.
    const bool forward = s >= cs;
    const double cachedFrom = forward ? s : cs, cachedTo = forward ? ce : e;
    ObjectList list = cachedRows(store, event, cachedFrom, cachedTo);
    appendOnce(list, changedInWindow(exceptions, event, cachedFrom, cachedTo));
    // Cached rows and changed exceptions use up the limit first. With a limit of 10 and 10 items
    // found, nothing is left and the expansion is skipped; with 4 found it runs over the whole
    // stretch. The limit decides whether to expand and does not trim the list, so the answer can
    // be longer.
    if (limit != kNoLimit)
        limit -= list.size();
    if (limit >= 1)
        appendOnce(list, forward ? expand(event, ce + 1, e, ofRoot(exceptions, event))
                                 : expand(event, s, cs - 1, ofRoot(exceptions, event)));
    // This second pass takes the whole window, so exceptions moved into the expanded stretch are
    // reported even when the limit stopped the expansion.
    appendOnce(list, changedInWindow(exceptions, event, s, e));
    // The root is tested against the cached part of the window only. With a cache of 100 to 200
    // and a window of 155 to 300, a root from 150 to 160 counts, since it ends after 155 and
    // starts before 200.
    const bool rootCounts = forward ? (eventEnd >= s && ce >= eventStart) : (eventEnd >= cs && eventStart <= e);
    if (rootCounts && !rootReplaced)
        appendOnce(list, {ObjectRef<>(event)});
    block(list);
}

ObjectList KMCalCalendarStoreOccurrenceCache::expandEvent(KMCalCalendarStore *store, ManagedObject *event, Date start,
                                                          Date end)
{
    const KMFetchRequest request = singleEventRequest(event, start, end);
    return KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(store, &request);
}

void KMCalCalendarStoreOccurrenceCache::expandEvent(KMCalCalendarStore *store, ManagedObject *event, Date start,
                                                    Date end, const ObjectsBlock &finish)
{
    // On other stores the block has run by the time this returns. It may be empty there: the fetch
    // is still made and its result is dropped.
    if (!store->isDefaultStore()) {
        const ObjectList found = expandEvent(store, event, start, end);
        if (finish)
            finish(found);
        return;
    }
    KMCalCalendarStoreFetching::fetchEventsAndOccurrencesInBackgroundForFetchRequest(
        store, singleEventRequest(event, start, end), finish);
}

void KMCalCalendarStoreOccurrenceCache::CacheExpansionForNewEventsFromNotification(KMCalCalendarStore *store,
                                                                                  const km::Notification &n,
                                                                                  std::optional<Date> start,
                                                                                  std::optional<Date> end)
{
    // A window without a real end is turned away here as well, before any background work is
    // queued.
    if (n.name != KMCalendarStoreChangedNotification || !store->isDefaultStore() || !start || !end ||
        isUnbounded(end->seconds()))
        return;
    QVariantMap ids;
    for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey}) {
        QList<km::ostore::ObjectID> taken;
        for (const ObjectRef<> &o : n.userInfo.value(key).value<ObjectList>()) {
            auto *event = dynamic_cast<KMCalEvent *>(o.get());
            // The entity name must match exactly, so objects of entities derived from KMCalEvent
            // are passed over and only repeating roots remain.
            if (!event || event->entity()->name() != QLatin1String("KMCalEvent") || !event->hasRecurrence())
                continue;
            const auto cs = event->localOccurrenceCacheStartDate(), ce = event->localOccurrenceCacheEndDate();
            // For a wanted range of 100 to 200, a span of 100 to 150 is taken for widening and one
            // of 50 to 250 is left alone. Only the ID is kept, as the background store looks the
            // event up in its own context.
            if (!cs || !ce || *cs > *start || *ce < *end)
                taken << event->objectID();
        }
        if (!taken.isEmpty())
            ids.insert(key, QVariant::fromValue(taken));
    }
    if (ids.isEmpty())
        return;
    _doCacheExpansionForEventData(store, {QVariantMap{{QStringLiteral("ExpansionKeyIDDictionary"), ids},
                                                      {QStringLiteral("ExpansionKeyStartDate"), QVariant::fromValue(*start)},
                                                      {QStringLiteral("ExpansionKeyEndDate"), QVariant::fromValue(*end)}}});
}

void KMCalCalendarStoreOccurrenceCache::_doCacheExpansionForEventData(KMCalCalendarStore *store,
                                                                      const QList<QVariantMap> &entries)
{
    // Read before the block is queued and captured by value, so the background store works with
    // the ignore list as it stood at this call.
    auto ignored = store->syncAccountsToIgnoreObjectIds();
    store->performBlock([entries, ignored](KMCalCalendarStore *background) {
        background->setSyncAccountsToIgnoreObjectIds(ignored);
        background->setName(QStringLiteral("cache expansion"));
        // Saving is left to the batches in _handleCacheExpansionForObjectIDs and to the final save
        // below.
        background->setAutoSaveAfterProcessingEvents(false);
        background->setMainContextKeepsInsertedRows(false);
        for (const QVariantMap &entry : entries)
            _handleCacheExpansionForObjectIDs(background, entry.value(QStringLiteral("ExpansionKeyIDDictionary")).toMap(),
                                              entry.value(QStringLiteral("ExpansionKeyStartDate")).value<Date>(),
                                              entry.value(QStringLiteral("ExpansionKeyEndDate")).value<Date>());
        // Stores what the last batch left waiting because it stayed under the row limit.
        background->saveChanges();
    });
}

void KMCalCalendarStoreOccurrenceCache::_handleCacheExpansionForObjectIDs(KMCalCalendarStore *store,
                                                                          const QVariantMap &ids, Date start, Date end)
{
    // An event listed as both inserted and updated is expanded once.
    QList<km::ostore::ObjectID> all;
    for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey})
        for (const auto &id : ids.value(key).value<QList<km::ostore::ObjectID>>())
            if (!all.contains(id))
                all << id;
    int expanded = 0;
    km::ostore::Context *ctx = store->managedObjectContext();
    // With a limit of 1000 and three series of 600 new rows each, nothing is saved after the
    // first, 1200 rows are saved after the second, and the third is left to the caller's last
    // save.
    for (const auto &id : all) {
        if (ManagedObject *event = store->objectWithID(id)) {
            // The returned items are ignored; the call is made for the rows and the span it leaves
            // in the context. An ID that no longer leads to an object is skipped and not counted.
            expandEvent(store, event, start, end);
            ++expanded;
        }
        // Saved whole series at a time, so each saved span has its rows; a batch that cannot be
        // saved is dropped rather than carried into the next save.
        if (ctx && ctx->insertedObjects().size() >= g_rowsPerSave.load() && !store->saveChanges())
            ctx->reset();
    }
    // The mark is set from the 76th expanded series on, so small updates do not ask for an
    // analysis.
    if (expanded > 75)
        KMCalCalendarStore::MarkDatabaseAsNeedingAnalyze();
}

void KMCalCalendarStoreOccurrenceCache::resetOccurrenceCache(KMCalCalendarStore *store)
{
    KM_LOG_INFO(QStringLiteral("Reset Occurrence Cache"));
    // Edits already waiting are stored first, apart from the changes the reset makes.
    store->saveChanges();
    for (const ObjectRef<> &r : store->objectsForFetchRequest(KMFetchRequest(QStringLiteral("KMCalRecurrenceRule")))) {
        auto *rule = dynamic_cast<KMCalRecurrenceRule *>(r.get());
        const auto end = rule ? rule->recurrenceEnd() : std::nullopt;
        // Only rules limited by a count are touched, because their end date is derived from the
        // occurrences. Rules that carry an end date of their own keep it.
        if (end && !end->usesEndDate() && end->occurrenceCount() > 0 && end->hasCachedEndDate())
            rule->setCachedRecurrenceEndTime(Date::kDistantFuture);
    }
    const QStringList prefetch = {"attendees", "alarms", "attachments", "exceptions", "extraDictionary", "notesInfo",
                                  "notifications", "occurrences", "organizer", "recurrenceRule", "syncInfo"};
    // Only plain KMCalEvent objects with a span start are loaded, so events that were never cached
    // are not changed.
    KMFetchRequest roots(QStringLiteral("KMCalEvent"));
    roots.includesSubentities = false;
    roots.predicate = km::pred::Predicate::parse(u"occurrenceCacheStartDate != nil");
    roots.fetchBatchSize = 350;
    roots.relationshipKeyPathsForPrefetching = prefetch;
    for (const ObjectRef<> &root : store->objectsForFetchRequest(roots)) {
        root->setValue(u"occurrenceCacheStartDate", QVariant());
        root->setValue(u"occurrenceCacheEndDate", QVariant());
    }
    // Rows are fetched across the whole store instead of through their roots, so a row whose root
    // has no span is removed too.
    KMFetchRequest rows(QStringLiteral("KMCalEventOccurrence"));
    rows.fetchBatchSize = 350;
    rows.relationshipKeyPathsForPrefetching = prefetch;
    for (const ObjectRef<> &row : store->objectsForFetchRequest(rows))
        KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store, row.get());
    // The cleared spans and the deleted rows go into one save, so no stored span is left claiming
    // rows that have been removed.
    store->saveChanges();
    KMCalCalendarStore::MarkDatabaseAsNeedingAnalyze();
    KM_LOG_INFO(QStringLiteral("Reset Occurrence Cache Complete"));
    // The announcements come after the save, so listeners that read again find the reset state.
    // They are made for the default store only, and the remote link is told only if one is
    // registered.
    if (!store->isDefaultStore())
        return;
    km::NotificationCenter::defaultCenter().post(QStringLiteral("DatabaseRefreshedNotification"), store);
    if (auto *link = km::store::IRemoteLink::registered())
        link->sendDatabaseRefreshed();
}

void KMCalCalendarStoreOccurrenceCache::_cleanupRecurrenceRuleChanges(KMCalCalendarStore *store)
{
    km::ostore::Context *ctx = store->managedObjectContext();
    if (!ctx)
        return;
    // A save holds few rules among many rows: the cast is tried once per class, not per object.
    QHash<const std::type_info *, bool> classIsRule;
    // The first object of a class pays for the cast and its outcome is remembered. Later objects
    // of a class that is no rule are dismissed by the hash lookup alone. The pointer must not be
    // null, since typeid reads the object behind it.
    auto asRule = [&classIsRule](ManagedObject *o) -> KMCalRecurrenceRule * {
        const std::type_info *type = &typeid(*o);
        auto known = classIsRule.constFind(type);
        if (known != classIsRule.cend() && !*known)
            return nullptr;
        auto *rule = dynamic_cast<KMCalRecurrenceRule *>(o);
        if (known == classIsRule.cend())
            classIsRule.insert(type, rule != nullptr);
        return rule;
    };
    for (const ObjectRef<> &o : ctx->updatedObjects()) {
        auto *rule = asRule(o.get());
        if (!rule || rule->isDeleted())
            continue;
        // A rule whose items are all gone is deleted at once, without regard to its end or to the
        // kind of store.
        const ObjectList items = rule->calendarItems();
        if (items.isEmpty()) {
            ctx->deleteObject(rule);
            continue;
        }
        if (!store->isDefaultStore() || !rule->recurrenceEndChanged())
            continue;
        // The series is found through the rule's first item. A root whose ID is still temporary is
        // skipped, so only roots that already have a permanent ID lose their cache.
        auto *root = dynamic_cast<KMCalEvent *>(items.first()->toOne(u"rootItem"));
        if (root && !root->objectID().isTemporary())
            root->dumpOccurrenceCache();
    }
    // Newly inserted rules get only the check for missing items; a changed end is not looked at
    // here.
    for (const ObjectRef<> &o : ctx->insertedObjects()) {
        auto *rule = asRule(o.get());
        if (rule && !rule->isDeleted() && rule->calendarItems().isEmpty())
            ctx->deleteObject(rule);
    }
}

void KMCalCalendarStoreOccurrenceCache::cacheEndDateIfNecessary(ManagedObject *event)
{
    // Objects that are not events are passed over in silence, so callers can hand in mixed lists.
    if (auto *e = dynamic_cast<KMCalEvent *>(event))
        e->cacheEndDateIfNecessary();
}

// The wait flag is left unnamed because it has no effect. The event must not be null, as its
// context is read first. If no store belongs to that context or the object is no event, the block
// still gets an empty list.
void KMCalCalendarStoreOccurrenceCache::occurrencesForEvent(ManagedObject *event, Date start, Date end,
                                                            qint64 maxCount, bool, const ObjectsBlock &append)
{
    // Always synchronous: the caller collects the answer before it returns.
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(event->context());
    auto *root = dynamic_cast<KMCalEvent *>(event);
    if (!store || !root) {
        append({});
        return;
    }
    _doExpansionForEvent(store, event, start, end, maxCount, root->exceptions(), append);
}

void KMCalCalendarStoreOccurrenceCache::occurrencesForEvents(const ObjectList &events, Date start, Date end,
                                                             qint64 maxCount, bool waitUntilFinished,
                                                             const ObjectsBlock &append)
{
    // End dates are settled for all events before any span is compared or row read.
    for (const ObjectRef<> &event : events)
        cacheEndDateIfNecessary(event.get());
    // The stored rows of every event whose span covers the window, in one read instead of one each.
    KMCalCalendarStore *store =
        events.isEmpty() ? nullptr : KMCalCalendarStore::storeReferenceForContext(events.first()->context());
    // Events join the shared read only if they live in the first event's context, because the
    // store that does the reading was found through it. The others are handled one by one below.
    ObjectList covered;
    QSet<const ManagedObject *> isCovered;
    if (store)
        for (const ObjectRef<> &event : events) {
            const auto *root = dynamic_cast<const KMCalEvent *>(event.get());
            if (root && event->context() == events.first()->context() &&
                windowIsCached(root, start.seconds(), end.seconds())) {
                covered << event;
                isCovered.insert(event.get());
            }
        }
    // Rows are sorted by their root's pointer, the same key the loop below looks up.
    QHash<const ManagedObject *, ObjectList> rowsOf;
    if (!covered.isEmpty())
        for (const ObjectRef<> &row :
             cachedRows(store, Requests::eventOccurrencesFetchRequestForEventsStartDateEndDate(covered, start, end)))
            rowsOf[row->toOne(u"rootItem")] << row;
    // The block is called once per event, in the order given, and maxCount applies to each event
    // separately, not to the total.
    for (const ObjectRef<> &event : events) {
        auto *root = dynamic_cast<KMCalEvent *>(event.get());
        if (root && isCovered.contains(root)) {
            const auto found = rowsOf.constFind(root);
            // A covered event without rows hands on an empty list instead of null, so
            // _doExpansionForEvent does not query for it again.
            const ObjectList rows = found == rowsOf.cend() ? ObjectList() : *found;
            _doExpansionForEvent(store, root, start, end, maxCount, root->exceptions(), append, &rows);
        } else {
            occurrencesForEvent(event.get(), start, end, maxCount, waitUntilFinished, append);
        }
    }
}

void KMCalCalendarStoreOccurrenceCache::registerWithStore()
{
    // The static object lives until the program ends, so the registered pointer stays valid, and
    // repeated calls register the same object again.
    static KMCalCalendarStoreOccurrenceCache cache;
    km::store::IOccurrenceExpander::setRegistered(&cache);
}
