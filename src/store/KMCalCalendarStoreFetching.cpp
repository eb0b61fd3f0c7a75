/*
 * Fetches objects for a calendar store and, for event requests, also expands repeating events and
 * adds system calendar events. The background path collects object IDs on the store's queue and
 * loads the objects in the store's own context on the main queue, so managed objects do not cross
 * threads. A token in the store's active list ties the stages together: later stages check it and
 * drop their results once it is gone. Event fetches go through processEventData, which plans an
 * extra fetch for repeating events, and end in _wrapUpProcessingEventData.
 */
#include "store/KMCalCalendarStoreFetching.h"

#include "model/KMCalCalendarItem.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "store/IEventKitItemSource.h"
#include "store/IOccurrenceExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/PersistentStoreUse.h"
#include "store/SaveCondition.h"

#include <QUuid>
#include <atomic>
#include <chrono>
#include <thread>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::pred::Expression;
using km::pred::Predicate;
using ObjectList = km::ostore::ObjectList;

namespace
{

// The largest signed 32-bit value, passed by expandEvents where the expander takes its limit.
constexpr qint64 kUnlimitedOccurrences = 2147483647;
// Atomic because the wait reads it on the store's background queue as well as on the main thread,
// while the test setter may write it.
std::atomic<double> g_mergeWaitSeconds{km::store::SaveCondition::kWaitSeconds};

bool debugLogging()
{
    return km::log::topicEnabled(km::log::DebugOnly);
}

// Marks the temporary store as used by one more fetch. Fetches nest, so this is a counter and not
// a flag; a request without a temporary store is left alone.
void raise(const KMFetchRequest &request)
{
    if (request.tempStore)
        request.tempStore->increaseActiveFetchCount();
}

// Undoes one raise on the same temporary store. The background paths call it when they remove the
// token.
void lower(const KMFetchRequest &request)
{
    if (request.tempStore)
        request.tempStore->decreaseActiveFetchCount();
}

// Waits while a store of the other type saves, in steps of the save condition's wait. A step
// that runs out ends the wait: the reader goes on (SQLite gives it a consistent snapshot) and the
// running save keeps its mark. Returns false after a time-out.
bool waitForSaveOfOtherStoreType(int storeType, const std::function<void()> &onWait)
{
    auto condition = km::store::SaveCondition::shared();
    // Read afresh at each call, since a save can end or begin at any moment. Without a save
    // condition nothing counts as saving, and a save of the reader's own store type is no reason
    // to wait.
    auto otherSaving = [&] {
        return condition && condition->isSaving() && condition->savingStoreType() != storeType;
    };
    // Loops because another save can begin just after one has ended; onWait then runs again for
    // the new wait.
    while (otherSaving()) {
        if (onWait)
            onWait();
        const double seconds = g_mergeWaitSeconds.load();
        auto isDone = [&] { return !otherSaving(); };
        // The main thread waits through MainThreadWait, other threads poll with short sleeps. Both
        // are given the same number of seconds.
        if (km::MainThreadWait::isMainThread()) {
            km::MainThreadWait::until(isDone, seconds);
        } else {
            // The wait is cut to whole milliseconds, so 0.25 seconds gives 250. The steady clock
            // keeps a change of the system time from stretching or ending the wait.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
            while (!isDone() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (otherSaving())
            return false;
    }
    return true;
}

ObjectList asObjectList(const QVariant &value)
{
    ObjectList list;
    // The constant can be one object or a list. A single value is wrapped, so "calendar == a"
    // gives [a] and "calendar IN {a, b}" gives [a, b]; items that hold no object reference are
    // dropped.
    const QVariantList items =
        value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    for (const QVariant &item : items)
        if (auto ref = item.value<km::ostore::ObjectRef<>>())
            list << ref;
    return list;
}

bool hasRecurrence(const ManagedObject *event)
{
    // Items of the known class answer for themselves. Another managed object is asked for its
    // recurrenceRule by name, and any valid value counts as repeating. The event must not be null.
    const auto *item = dynamic_cast<const KMCalCalendarItem *>(event);
    return item ? item->hasRecurrence() : event->value(u"recurrenceRule").isValid();
}

// The found events without the repeating ones, then the occurrences of the extra request's events
// and of the found repeating events, event by event.
ObjectList expandEvents(const ObjectList &found, const ObjectList &extra, const KMFetchRequest &request,
                        bool wait)
{
    // Found events are added to the extra ones if not yet there, so an event met by both fetches
    // is expanded once. With found [A, R1] and extra [R1, R2], results starts as [A] and toExpand
    // becomes [R1, R2].
    ObjectList results, toExpand = extra;
    for (const auto &event : found) {
        if (!hasRecurrence(event.get()))
            results << event;
        else if (!toExpand.contains(event))
            toExpand << event;
    }
    km::store::IOccurrenceExpander *expander = km::store::IOccurrenceExpander::registered();
    // Without a registered expander the result holds the non-repeating events and nothing of the
    // series.
    if (!expander)
        return results;
    // Both dates are dereferenced unchecked; processEventData has already returned if one is
    // missing.
    expander->occurrencesForEvents(toExpand, *request.eventPredicateStartDate, *request.eventPredicateEndDate,
                                   kUnlimitedOccurrences, wait,
                                   [&](const ObjectList &occurrences) { results << occurrences; });
    return results;
}

// The plan for the stages after the first fetch, made once and shared by the synchronous and the
// background path.
struct EventStages {
    // Nullopt if the predicate names no constant calendar. An empty list is different: a constant
    // was found, but it held no object.
    std::optional<ObjectList> calendars;
    bool singleEventMode = false;
    // Not set if the request is for one event and the first fetch has already found it.
    std::optional<KMFetchRequest> extraRequest;
};

// readsStoredRows: the series come from the stored rows as they are (no unsaved change in the
// context), so those an expansion would add nothing from are left out.
EventStages eventStages(const ObjectList &found, const KMFetchRequest &request, bool readsStoredRows)
{
    EventStages stages;
    if (auto calendar = KMCalCalendarStoreFetching::constantValueForKeyPathInPredicate(
            QStringLiteral("calendar"), request.predicate))
        stages.calendars = asObjectList(calendar->constantValue());
    // A subpredicate about self means that one particular event is asked for. Neither the fetch of
    // all series nor the system events are wanted then.
    const Predicate self = subpredicateContainingSelf(request.predicate);
    stages.singleEventMode = !self.isNull();
    if (stages.singleEventMode) {
        // One event: it may lie before the window and repeat into it.
        if (found.isEmpty()) {
            // The copy drops the window: its predicate is the self part alone and the filter is
            // cleared. A weekly event that starts in January is thus found for a window in March,
            // and the expansion can then supply the March dates.
            KMFetchRequest extra = request.copy();
            extra.setFilterPredicate({});
            extra.predicate = self;
            stages.extraRequest = extra;
        }
    } else {
        // Both builders take the same arguments, so choosing the function here leaves a single
        // call below.
        const auto series =
            readsStoredRows
                ? &KMCalCalendarStoreFetchRequests::eventFetchRequestWithOccurrencesToReadBetweenAndInCalendars
                : &KMCalCalendarStoreFetchRequests::eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars;
        stages.extraRequest = series(*request.eventPredicateStartDate, *request.eventPredicateEndDate, stages.calendars);
    }
    // What the expansion reads of every repeating event, loaded for all of them at once.
    if (stages.extraRequest)
        stages.extraRequest->relationshipKeyPathsForPrefetching << QStringLiteral("recurrenceRule")
                                                                << QStringLiteral("exceptions");
    return stages;
}

ObjectList systemEvents(KMCalCalendarStore *store, const KMFetchRequest &request, const EventStages &stages,
                        const QString &token)
{
    // There are no system events for a single-event fetch, without a source, with events switched
    // off in the source, or after a cancel. An empty token belongs to a call that cannot be
    // cancelled and passes the check.
    km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
    if (stages.singleEventMode || !source || !source->enabledEvents() ||
        (!token.isEmpty() && !KMCalCalendarStoreFetching::isActiveToken(store, token)))
        return {};
    // The temporary store takes the place of the store as target if the request has one. The cast
    // gives both branches of the conditional the same pointer type.
    KMCalCalendarStore *target =
        request.tempStore ? static_cast<KMCalCalendarStore *>(request.tempStore.get()) : store;
    return source->eventsWithStartDateEndDate(*request.eventPredicateStartDate,
                                              *request.eventPredicateEndDate, stages.calendars, target);
}

// Takes the request by value, so the caller's own request keeps its prefetch list. Paths already
// listed are not added twice.
KMFetchRequest withCommonEventRelationships(KMCalCalendarStore *store, KMFetchRequest request)
{
    for (const QString &path : store->commonlyUsedEventRelationships())
        if (!request.relationshipKeyPathsForPrefetching.contains(path))
            request.relationshipKeyPathsForPrefetching << path;
    return request;
}

} // namespace

// Takes effect at the next wait step, for counts and background fetches alike; a step under way
// has already read its length.
void KMCalCalendarStoreFetching::setMergeWaitSecondsForTesting(double seconds)
{
    g_mergeWaitSeconds = seconds;
}

// ---- synchronous ----

ObjectList KMCalCalendarStoreFetching::objectsForFetchRequest(KMCalCalendarStore *store,
                                                              const KMFetchRequest *request)
{
    if (!request) {
        KM_LOG_WARN(QStringLiteral(
            "Call made to objectsForFetchRequest with a nil request - that's probably not expected"));
        return {};
    }
    // Raised after the null check and lowered at the end with no return in between, so success and
    // error both leave the count as it was.
    raise(*request);
    km::Error error;
    // A store without a context gives an empty list and sets no error.
    ObjectList objects =
        store->managedObjectContext() ? store->managedObjectContext()->fetch(*request, &error) : ObjectList();
    if (error) {
        KM_LOG_ERROR(QStringLiteral("ERROR during objectsForFetchRequest: %1, %2!")
                         .arg(error.toString(), error.localizedDescription()));
        // Cleared so that an error cannot hand the caller part of a result.
        objects.clear();
    }
    lower(*request);
    return objects;
}

void KMCalCalendarStoreFetching::enumerateObjectsForFetchRequest(
    KMCalCalendarStore *store, const KMFetchRequest &request,
    const std::function<void(ManagedObject *, qsizetype, bool &)> &block)
{
    km::Error error;
    const ObjectList objects =
        store->managedObjectContext() ? store->managedObjectContext()->fetch(request, &error) : ObjectList();
    if (error) {
        KM_LOG_ERROR(QStringLiteral("ERROR during enumerateObjectsForFetchRequest: %1, %2!")
                         .arg(error.toString(), error.localizedDescription()));
        return;
    }
    // The whole result is loaded before the first call, and the list keeps the objects alive while
    // block uses their raw pointers. Setting stop ends the loop after the current object.
    bool stop = false;
    for (qsizetype i = 0; i < objects.size() && !stop; ++i)
        block(objects[i].get(), i, stop);
}

qint64 KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(KMCalCalendarStore *store,
                                                                 const KMFetchRequest *request)
{
    // No request counts as 0, whereas a failed count gives kNotFound.
    if (!request)
        return 0;
    const bool free = waitForSaveOfOtherStoreType(int(store->storeType()), [] {
        if (debugLogging())
            KM_LOG_VERBOSE(
                QStringLiteral("countOfObjectsForFetchRequest is waiting on a merge operation to complete"));
    });
    if (!free)
        KM_LOG_ERROR(QStringLiteral("countOfObjectsForFetchRequest timed out waiting for merge to complete!  "
                                    "Proceeding with count."));
    km::Error error;
    // The -1 for a missing context sends that case into the same branch as a failed count. Both
    // come out as kNotFound, the largest qint64, so a caller must test for it before using the
    // number.
    const qint64 count =
        store->managedObjectContext() ? store->managedObjectContext()->count(*request, &error) : -1;
    if (count < 0 || error) {
        KM_LOG_ERROR(QStringLiteral("ERROR during countOfObjectsForFetchRequest: %1, %2!")
                         .arg(error.toString(), error.localizedDescription()));
        return kNotFound;
    }
    return count;
}

// ---- background ----

QString KMCalCalendarStoreFetching::fetchObjectsInBackgroundForFetchRequest(KMCalCalendarStore *store,
                                                                            const KMFetchRequest *request,
                                                                            ObjectsBlock block)
{
    if (!request || !KMCalCalendarStore::persistentStoreIsOpen()) {
        if (block)
            block({});
        return QString();
    }
    // The true has the token removed right after delivery, since a plain fetch has no further
    // stage.
    return _fetchObjectsInBackgroundForFetchRequest(store, *request, true, std::move(block));
}

QString KMCalCalendarStoreFetching::_fetchObjectsInBackgroundForFetchRequest(KMCalCalendarStore *store,
                                                                             const KMFetchRequest &request,
                                                                             bool clearTokenWhenDone,
                                                                             ObjectsBlock block)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Listed before the job is queued, because the delivery drops results whose token is not in
    // the list.
    store->activeFetchTokens() << token;
    raise(request);
    // The job fetches IDs without property values. IDs can be passed between threads, while
    // managed objects belong to the context that loaded them.
    KMFetchRequest idRequest = request.copy();
    idRequest.resultType = km::ostore::ResultType::ObjectIDs;
    idRequest.includesPropertyValues = false;
    // Type and name are copied now, so the queued job need not read them from the store on another
    // thread.
    const int storeType = int(store->storeType());
    const QString storeName = store->name();
    store->mainCoreDataQueue().async([store, idRequest, token, clearTokenWhenDone, block, storeType,
                                      storeName] {
        const auto started = std::chrono::steady_clock::now();
        bool waited = false;
        // The result is ignored because the fetch goes on after a time-out as well. The callback
        // notes that a wait took place, for the log line below.
        waitForSaveOfOtherStoreType(storeType, [&] {
            waited = true;
            if (debugLogging())
                KM_LOG_VERBOSE(QStringLiteral("[%1] fetchObjectsInBackgroundForFetchRequest is waiting on a "
                                              "merge operation to complete.")
                                   .arg(storeName));
        });
        if (waited && debugLogging())
            KM_LOG_VERBOSE(
                QStringLiteral("fetchObjectsInBackgroundForFetchRequest can now proceed with the fetch "
                               "(waited %1 seconds)")
                    .arg(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
        // Its own context on the shared coordinator; the read sees one consistent snapshot. A
        // database closed meanwhile is not opened again from here, and one being closed waits for
        // the read (a fetch queued while the close drained this queue would still be running).
        km::Error error;
        QList<ObjectID> ids;
        {
            // Held through the read and released before the hand-over to the main queue. The open
            // check comes after the lock, so its answer still holds while the read runs.
            std::shared_lock use(km::store::persistentStoreUseLock());
            auto coordinator = KMCalCalendarStore::persistentStoreIsOpen()
                                   ? KMCalCalendarStore::persistentStoreCoordinator()
                                   : nullptr;
            if (!coordinator)
                return;
            km::ostore::Context context(coordinator);
            ids = context.fetchIDs(idRequest, &error);
        }
        if (error) {
            KM_LOG_ERROR(QStringLiteral("ERROR during fetchObjectsForFetchRequest: %1, %2!")
                             .arg(error.toString(), error.localizedDescription()));
            return;
        }
        // The store's context and token list are used on the main queue. The IDs are copied into
        // the closure, as the job's own list ends with the job.
        km::MainQueue::async([store, ids, idRequest, token, clearTokenWhenDone, block] {
            // If the fetch was cancelled while the IDs were read, the objects are not loaded at
            // all.
            if (!isActiveToken(store, token))
                return;
            _processFetchedIDs(store, ids, idRequest, token, block);
            // An event fetch passes false, because its callback starts stages that still need the
            // token; _wrapUpProcessingEventData removes it then. The removal must follow
            // _processFetchedIDs, whose own token check would fail otherwise.
            if (clearTokenWhenDone) {
                store->activeFetchTokens().removeAll(token);
                lower(idRequest);
            }
        });
    });
    return token;
}

void KMCalCalendarStoreFetching::_processFetchedIDs(KMCalCalendarStore *store, const QList<ObjectID> &ids,
                                                    const KMFetchRequest &request, const QString &token,
                                                    const ObjectsBlock &block)
{
    QVariantList idValues;
    idValues.reserve(ids.size());
    for (const ObjectID &id : ids)
        idValues << QVariant::fromValue(id);
    // The new request selects by ID, so the original predicate is not tested again. The prefetch
    // paths are carried over so that related objects come with this fetch and not one by one.
    KMFetchRequest objectsRequest(request.entityName);
    objectsRequest.includesSubentities = request.includesSubentities;
    // The extra QVariant makes the whole list one argument for the single %@. Bare braces around
    // the list could copy it instead and pass each ID as an argument of its own.
    objectsRequest.predicate = Predicate::parse(u"self IN %@", QVariantList{QVariant(idValues)});
    objectsRequest.relationshipKeyPathsForPrefetching = request.relationshipKeyPathsForPrefetching;
    km::Error error;
    ObjectList objects = store->managedObjectContext()
                             ? store->managedObjectContext()->fetch(objectsRequest, &error)
                             : ObjectList();
    if (error)
        KM_LOG_ERROR(QStringLiteral("ERROR _processFetchedIDs: %1, %2!")
                         .arg(error.toString(), error.localizedDescription()));
    // Checked again in case the token was withdrawn since the last check. After an error block
    // still runs, with an empty list, so an event fetch goes on to its later stages.
    if (isActiveToken(store, token) && block)
        block(error ? ObjectList() : objects);
}

// Takes the token off the list and nothing more: a running read is not interrupted, but its result
// is dropped at the next token check. An unknown or finished token has no effect.
void KMCalCalendarStoreFetching::cancelFetchRequest(KMCalCalendarStore *store, const QString &token)
{
    store->activeFetchTokens().removeAll(token);
}

bool KMCalCalendarStoreFetching::isActiveToken(KMCalCalendarStore *store, const QString &token)
{
    return store->activeFetchTokens().contains(token);
}

// ---- events and occurrences ----

ObjectList KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(KMCalCalendarStore *store,
                                                                           const KMFetchRequest *request)
{
    if (!request) {
        KM_LOG_WARN(QStringLiteral("Call made to eventsAndOccurrencesForFetchRequest with a nil request - "
                                   "that's probably not expected"));
        return {};
    }
    // This outer raise keeps the temporary store marked between the nested fetches, which raise
    // and lower the count themselves, and during the expansion.
    raise(*request);
    const KMFetchRequest eventRequest = withCommonEventRelationships(store, *request);
    ObjectList result;
    // Waiting is requested, so the block runs before the call returns and may write to the local
    // result. The empty token switches off the cancel checks. If a window date is missing the
    // block is not called and the result stays empty.
    processEventData(store, objectsForFetchRequest(store, &eventRequest), eventRequest, QString(), true,
                     [&](const ObjectList &objects) { result = objects; });
    lower(*request);
    return result;
}

qint64 KMCalCalendarStoreFetching::countOfEventsAndOccurrencesForFetchRequest(KMCalCalendarStore *store,
                                                                              const KMFetchRequest *request)
{
    // Does the full fetch and expansion, because the occurrences come into being only there; a
    // count costs as much as the fetch.
    return eventsAndOccurrencesForFetchRequest(store, request).size();
}

std::optional<QString> KMCalCalendarStoreFetching::fetchEventsAndOccurrencesInBackgroundForFetchRequest(
    KMCalCalendarStore *store, const KMFetchRequest &request, ObjectsBlock block)
{
    // The name must match exactly, so an entity derived from KMCalEvent is refused too, as is any
    // request while there is no model.
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *entity = model ? model->entity(request.entityName) : nullptr;
    if (!entity || entity->name() != QLatin1String("KMCalEvent")) {
        KM_LOG_WARN(QStringLiteral("WARNING: potentially invalid fetch request sent to "
                                   "fetchEventsAndOccurrencesInBackgroundForFetchRequest"));
        if (block)
            block({});
        return std::nullopt;
    }
    if (!KMCalCalendarStore::persistentStoreIsOpen()) {
        if (block)
            block({});
        // Unlike nullopt, the empty string says that the request was valid but the database is
        // closed.
        return QString();
    }
    const KMFetchRequest eventRequest = withCommonEventRelationships(store, request);
    // The callback needs the token, which is known only once the call below has returned. Both
    // share this string: it is filled here, and the callback reads it later on the main queue.
    auto token = std::make_shared<QString>();
    *token = _fetchObjectsInBackgroundForFetchRequest(
        store, eventRequest, false, [store, eventRequest, token, block](const ObjectList &events) {
            processEventData(store, events, eventRequest, *token, false, block);
        });
    return *token;
}

void KMCalCalendarStoreFetching::processEventData(KMCalCalendarStore *store, const ObjectList &events,
                                                  const KMFetchRequest &request, const QString &token,
                                                  bool waitUntilFinished, ObjectsBlock block)
{
    // The later stages dereference both dates, so nothing is processed without them.
    if (!request.eventPredicateStartDate || !request.eventPredicateEndDate)
        return;
    // A store that is not the default one is processed in one go even for a background request;
    // the expander is still told not to wait then.
    const bool synchronous = waitUntilFinished || !store->isDefaultStore();
    const km::ostore::Context *context = store->managedObjectContext();
    // The request on stored rows fits only if the fetch follows at once and nothing is unsaved. On
    // the background path the context could change before the extra fetch runs.
    const EventStages stages = eventStages(events, request, synchronous && context && !context->hasChanges());
    if (synchronous) {
        // Fetched before the extra events but appended last, which gives the same order as the
        // background path.
        const ObjectList system = systemEvents(store, request, stages, token);
        const ObjectList extra =
            stages.extraRequest ? objectsForFetchRequest(store, &*stages.extraRequest) : ObjectList();
        ObjectList results = expandEvents(events, extra, request, waitUntilFinished);
        results << system;
        _wrapUpProcessingEventData(store, results, request, token, std::move(block));
        return;
    }
    // The wrap-up also runs for a cancelled fetch, without results or block, since it may have
    // changes to save.
    if (!token.isEmpty() && !isActiveToken(store, token)) {
        KM_LOG_VERBOSE(
            QStringLiteral("Fetch request cancelled before hitting additionalRecurringEventRequest"));
        _wrapUpProcessingEventData(store, {}, request, token, nullptr);
        return;
    }
    // Captures copies, because it can run long after this function has returned.
    auto deliver = [store, events, request, token, block, stages](const ObjectList &extra) {
        // The extra fetch has a token of its own, so cancelling the outer one does not stop it;
        // this check drops its result.
        if (!token.isEmpty() && !isActiveToken(store, token)) {
            KM_LOG_VERBOSE(QStringLiteral("Fetch request cancelled before processing results"));
            _wrapUpProcessingEventData(store, {}, request, token, nullptr);
            return;
        }
        ObjectList results = expandEvents(events, extra, request, false);
        results << systemEvents(store, request, stages, token);
        _wrapUpProcessingEventData(store, results, request, token, block);
    };
    // If the database has been closed meanwhile, this call delivers an empty list at once, and the
    // result is built from the events already found.
    if (stages.extraRequest)
        fetchObjectsInBackgroundForFetchRequest(store, &*stages.extraRequest, deliver);
    else
        deliver({});
}

void KMCalCalendarStoreFetching::_wrapUpProcessingEventData(KMCalCalendarStore *store,
                                                            const ObjectList &results,
                                                            const KMFetchRequest &request,
                                                            const QString &token, ObjectsBlock block)
{
    if (store->autoSaveAfterProcessingEvents()) {
        // During a save a background fetch tries again every 0.1 seconds until the save is over. A
        // synchronous caller has an empty token and needs its result before returning, so it goes
        // straight on to saveChanges.
        if (KMCalCalendarStore::IsSaving() && !token.isEmpty()) {
            KM_LOG_VERBOSE(QStringLiteral(
                "_wraupUpProcessingEventData called while there's an active save.  Delaying wrapup"));
            km::MainQueue::after(0.1, [store, results, request, token, block] {
                _wrapUpProcessingEventData(store, results, request, token, block);
            });
            return;
        }
        // Comes before the token check, so changes are saved for a cancelled fetch as well.
        store->saveChanges();
    }
    // Also catches a cancel made during the delay above.
    if (!token.isEmpty() && !isActiveToken(store, token))
        return;
    if (block)
        block(results);
    // Follows the block, so the token is active while block runs. The count lowered here was
    // raised when the background fetch began; a synchronous caller lowers its own.
    if (!token.isEmpty()) {
        store->activeFetchTokens().removeAll(token);
        lower(request);
    }
}

std::optional<Expression>
KMCalCalendarStoreFetching::constantValueForKeyPathInPredicate(const QString &keyPath,
                                                               const Predicate &predicate)
{
    // Descends into each part before trying the next. For "startDate < d AND calendar == c" and
    // the key path calendar, the first part gives nothing and the second gives c.
    if (predicate.isCompound()) {
        for (const Predicate &sub : predicate.subpredicates())
            if (auto found = constantValueForKeyPathInPredicate(keyPath, sub))
                return found;
        return std::nullopt;
    }
    if (predicate.isComparison()) {
        const Expression l = predicate.left(), r = predicate.right();
        auto isPath = [&](const Expression &e) {
            // A path applied to another expression has an operand and does not match, even if its
            // text is the same.
            return e.kind() == km::pred::ExprKind::KeyPath && !e.hasOperand() && e.keyPath() == keyPath;
        };
        // The constant may stand on either side, so "c == calendar" gives c too.
        if (r.kind() == km::pred::ExprKind::Constant && isPath(l))
            return r;
        if (l.kind() == km::pred::ExprKind::Constant && isPath(r))
            return l;
        return std::nullopt;
    }
    // Reached by a predicate of neither kind. Inside a compound the search goes on with the next
    // part after the log entry.
    KM_LOG_ERROR(
        QStringLiteral("expressionInPredicate: Unexpected type of predicate!  %1").arg(predicate.format()));
    return std::nullopt;
}
