/*
 * Gathers the occurrences of recurring events in a date window, storing those not yet cached on
 * the way. main picks a store, and the run collects roots from the given snapshots and from the
 * request. Each root is pre-processed into dates to store, moved exceptions and possibly the root
 * itself, and its cached span is widened to match. Changes are saved before the stored rows are
 * read back and joined with the rest. Both window dates must be set before the run; a mutex guards
 * the inputs, and a condition lets the run wait for snapshots delivered late.
 */
#include "series/KMGetActualOccurrencesForDates.h"

#include "intermediary/BXCalendarDateRange.h"
#include "intermediary/BXEvent.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Locked.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "series/KMSeriesExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"
#include "store/KMCoreDataFetchOperation.h"

#include <QSet>
#include <algorithm>
#include <cmath>

using km::Date;
using km::store::BXObjectList;
using km::ostore::ObjectList;

namespace {

// A root of the run: its snapshot (given, or made when needed), its object in the store and its
// cached span as the run found it (local start, local end).
struct Root {
    // Null for a root that came from the request, until something in the run needs it.
    std::shared_ptr<BXEvent> snapshot;
    // Stays null when the store has no event for the snapshot's ID; later steps have to allow for
    // that.
    KMCalEvent *object = nullptr;
    KMGetActualOccurrencesForDates::CachedSpan span;
};

constexpr double kOccurrenceCacheEndSentinel = Date::kDistantFuture - 1.0;

QList<KMCalEventException *> exceptionsOf(const KMCalEvent &root)
{
    QList<KMCalEventException *> answer;
    for (const auto &object : root.exceptions())
        if (auto *x = dynamic_cast<KMCalEventException *>(object.get()))
            answer << x;
    return answer;
}

// The replaced dates of the exceptions whose replaced occurrence meets the range.
QList<Date> replacedDatesIn(const QList<KMCalEventException *> &exceptions, double duration,
                            const BXCalendarDateRange &range)
{
    // The replaced occurrence is taken to last as long as the series' own occurrences, not as long
    // as the exception. Deleted exceptions count here as well, which is what keeps a deleted date
    // from being stored again. Exceptions without an original date replace nothing.
    QList<Date> answer;
    for (KMCalEventException *x : exceptions) {
        const auto original = x->originalOccurrenceDate();
        if (original && range.intersectsWithStartDate(original, Date(original->seconds() + duration)))
            answer << *original;
    }
    return answer;
}

bool sameOccurrence(Date a, Date b)
{
    // Dates less than a second apart are one occurrence: 100.0 and 100.9 match, 100.0 and 101.0 do
    // not.
    return std::fabs(a.seconds() - b.seconds()) < 1.0;
}

bool isAmong(Date d, const QList<Date> &dates)
{
    return std::any_of(dates.begin(), dates.end(), [d](Date other) { return sameOccurrence(d, other); });
}

QList<Date> withoutReplaced(QList<Date> dates, const QList<Date> &replaced)
{
    dates.removeIf([&replaced](Date d) { return isAmong(d, replaced); });
    return dates;
}

// The stored rows of the roots in the window, read on this thread through a connection of its own.
std::shared_ptr<KMCoreDataFetchOperation> runRowFetch(const ObjectList &roots, Date start, Date end, bool onlyCount)
{
    auto operation = std::make_shared<KMCoreDataFetchOperation>();
    operation->setRequest(
        KMCalCalendarStoreFetchRequests::eventOccurrencesFetchRequestForEventsStartDateEndDate(roots, start, end));
    // Has to be set before start(), which carries out the fetch.
    operation->onlyReturnCount = onlyCount;
    operation->start();
    return operation;
}

// The stored roots of the snapshots with the rows their expansion reads (rule, exceptions), in a
// few queries instead of some per root.
ObjectList loadRoots(KMCalCalendarStore *store, const BXObjectList &snapshots)
{
    km::ostore::Context *context = store->managedObjectContext();
    if (!context)
        return {};
    QVariantList ids;
    for (const auto &object : snapshots)
        if (const auto snapshot = std::dynamic_pointer_cast<BXEvent>(object))
            if (const km::ostore::ObjectID id = snapshot->almanderID().managedObjectID(); !id.isNull())
                ids << QVariant::fromValue(id);
    // A lone root gains nothing from a batch; the lookup by ID in the run fetches it.
    if (ids.size() < 2)
        return {};
    KMFetchRequest request(QStringLiteral("KMCalEvent"));
    request.predicate = km::pred::Predicate::parse(u"self IN %@", QVariantList{QVariant(ids)});
    request.returnsObjectsAsFaults = false;
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("exceptions")};
    // The moved occurrences in the window become snapshots.
    if (const km::store::IBXFactory *factory = km::store::IBXFactory::registered())
        for (const QString &path : factory->relationshipKeyPathsReadBySnapshots(
                 context->coordinator()->model()->entity(u"KMCalEventException"), false))
            request.relationshipKeyPathsForPrefetching << QStringLiteral("exceptions.") + path;
    km::Error error;
    // The error is not passed on: the caller merely holds the result to keep the objects loaded,
    // and looks each root up by its ID afterwards.
    return context->fetch(request, &error);
}

// The series of the request with their exceptions (and what the moved occurrences' snapshots
// read), as objects of the store; deleted exceptions are left out as a fetch of
// snapshots leaves them out.
ObjectList loadRequestedRoots(KMCalCalendarStore *store, KMFetchRequest request)
{
    km::ostore::Context *context = store->managedObjectContext();
    if (!context)
        return {};
    request.returnsObjectsAsFaults = false;
    request.relationshipKeyPathsForPrefetching << QStringLiteral("exceptions");
    if (const km::store::IBXFactory *factory = km::store::IBXFactory::registered())
        for (const QString &path : factory->relationshipKeyPathsReadBySnapshots(
                 context->coordinator()->model()->entity(u"KMCalEventException"), false))
            request.relationshipKeyPathsForPrefetching << QStringLiteral("exceptions.") + path;
    km::Error error;
    ObjectList found = context->fetch(request, &error);
    // After a failed fetch the run goes on with the given snapshots alone.
    if (error)
        return {};
    found.removeIf([](const km::ostore::ObjectRef<> &o) {
        // The entity name is tested first, so the deleted flag is read just from exceptions, which
        // have it; the request may return events of other entities too.
        return o->entity()->name() == QLatin1String("KMCalEventException") && o->value(u"isDeletedException").toBool();
    });
    return found;
}

// The rules the run reads (an expansion, a gap between the cached span and the window, the snapshot
// of a root in the window, the endless-series test of a window without an end), in one query: a
// root whose cached span covers a bounded window reads none.
void loadRulesReadByTheRun(KMCalCalendarStore *store, const QList<Root> &recurring, const BXCalendarDateRange &window)
{
    km::ostore::Context *context = store->managedObjectContext();
    if (!context)
        return;
    const double rs = window.fromDate()->seconds(), re = window.toDate()->seconds();
    // Within a second of the distant future the window counts as having no end, and then the rule
    // of each root found is needed for the endless-series test.
    const bool endless = re >= Date::kDistantFuture - 1.0;
    QList<km::ostore::ObjectID> rules;
    // The rule is asked for only when it is read: asking makes its object.
    for (const Root &entry : recurring) {
        const KMCalEvent *root = entry.object;
        if (!root)
            continue;
        const auto &[cs, ce] = entry.span;
        // Both cached dates must be real and enclose the window: a span of 100 to 500 covers a
        // window of 200 to 400, but not one of 50 to 400.
        const bool covered = cs && ce && cs->seconds() < Date::kDistantFuture && ce->seconds() < Date::kDistantFuture &&
                             cs->seconds() <= rs && ce->seconds() >= re;
        // A covered window needs no expansion, and a root outside it needs no snapshot, so nothing
        // will read the rule.
        if (!endless && covered && !window.intersectsWithStartDate(root->startDate(), root->endDate()))
            continue;
        // A rule that is already loaded is left out of the query.
        if (const km::ostore::ManagedObject *rule = root->toOne(u"recurrenceRule"); rule && rule->isFault())
            rules << rule->objectID();
    }
    // The return value is not needed; the call is made for its effect of loading the rules into
    // the context, where the roots then find them.
    if (!rules.isEmpty())
        context->existingObjects(rules);
}

// The stored rows of the roots in the window as snapshots, read through the store's own context,
// which holds the roots already.
BXObjectList occurrenceSnapshotsInStore(KMCalCalendarStore *store, const ObjectList &roots, Date start, Date end)
{
    km::ostore::Context *context = store->managedObjectContext();
    if (roots.isEmpty() || !context)
        return {};
    KMCoreDataFetchOperation operation;
    operation.setRequest(
        KMCalCalendarStoreFetchRequests::eventOccurrencesFetchRequestForEventsStartDateEndDate(roots, start, end));
    // Runs in the caller's context rather than through start(), so the roots it already holds are
    // used.
    operation.runInContext(*context);
    return operation.fetchedBXObjects().value_or(BXObjectList());
}

} // namespace

// ---- properties ----

bool KMGetActualOccurrencesForDates::setRecurringEventsRequest(const KMFetchRequest &request)
{
    km::lockedAssign(m_mutex, m_recurringEventsRequest, std::optional<KMFetchRequest>(request));
    return true;
}

BXObjectList KMGetActualOccurrencesForDates::allRecurringEvents() const
{
    return km::lockedCopy(m_mutex, m_allRecurringEvents);
}

// Delivers the snapshots a waiting run needs. The list and the flag change under one lock, so the
// run cannot wake to a cleared flag with the old list; the notice follows after the lock is
// released, so the woken thread can take the mutex at once.
void KMGetActualOccurrencesForDates::setAllRecurringEvents(const BXObjectList &events)
{
    {
        std::lock_guard lock(m_mutex);
        m_allRecurringEvents = events;
        m_recurringEventsExpected = false;
    }
    m_recurringEventsGiven.notify_all();
}

// Has to be called before the run reaches its wait, and be followed by setAllRecurringEvents or
// cancel. Without it the run does not wait and takes the list as it stands; without a follow-up
// the run stays blocked.
bool KMGetActualOccurrencesForDates::expectRecurringEvents()
{
    km::lockedAssign(m_mutex, m_recurringEventsExpected, true);
    return true;
}

void KMGetActualOccurrencesForDates::cancel()
{
    // The cancelled state is set before the notice, because the woken run tests isCancelled()
    // again and would otherwise go back to sleep.
    Operation::cancel();
    // Taken so a run between its test and its wait does not miss the notice.
    { std::lock_guard lock(m_mutex); }
    m_recurringEventsGiven.notify_all();
}

BXObjectList KMGetActualOccurrencesForDates::waitForRecurringEvents()
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping and after each wake-up, so a list delivered early
    // and a spurious wake-up are both handled. A cancelled wait returns whatever list is held, and
    // the run goes on to its own cancellation test.
    m_recurringEventsGiven.wait(lock, [this] { return !m_recurringEventsExpected || isCancelled(); });
    return m_allRecurringEvents;
}

KMGetActualOccurrencesForDates::OptDate KMGetActualOccurrencesForDates::fetchStartDate() const
{
    return km::lockedCopy(m_mutex, m_fetchStartDate);
}

void KMGetActualOccurrencesForDates::setFetchStartDate(OptDate date)
{
    km::lockedAssign(m_mutex, m_fetchStartDate, date);
}

KMGetActualOccurrencesForDates::OptDate KMGetActualOccurrencesForDates::fetchEndDate() const
{
    return km::lockedCopy(m_mutex, m_fetchEndDate);
}

void KMGetActualOccurrencesForDates::setFetchEndDate(OptDate date)
{
    km::lockedAssign(m_mutex, m_fetchEndDate, date);
}

QString KMGetActualOccurrencesForDates::fetchID() const
{
    return km::lockedCopy(m_mutex, m_fetchID);
}

void KMGetActualOccurrencesForDates::setFetchID(const QString &fetchID)
{
    km::lockedAssign(m_mutex, m_fetchID, fetchID);
}

// No value means no list has been produced yet, which differs from an empty list, the result of a
// cancelled run or of a window without occurrences. A run that just counts leaves it as it was.
std::optional<BXObjectList> KMGetActualOccurrencesForDates::allEventOccurrences() const
{
    return km::lockedCopy(m_mutex, m_allEventOccurrences);
}

// ---- running ----

void KMGetActualOccurrencesForDates::main()
{
    if (isCancelled())
        return;
    const OptDate start = fetchStartDate(), end = fetchEndDate();
    // The steps below dereference both dates, so a run without them ends here and leaves the
    // results untouched.
    if (!start || !end) {
        auto text = [](OptDate d) { return d ? QString::number(d->seconds(), 'f', 0) : QStringLiteral("(null)"); };
        KM_LOG_ERROR(QStringLiteral("KMGetActualOccurrenceForDates called with nil start/end date!  %1 - %2")
                         .arg(text(start), text(end)));
        return;
    }
    // A store set by the caller is used directly on the current thread, ahead of the choice
    // between default stores.
    if (KMCalCalendarStore *store = calStore()) {
        runInStore(store);
        return;
    }
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    if (!defaultStore)
        return;
    if (km::MainThreadWait::isMainThread()) {
        runInStore(defaultStore);
        return;
    }
    // Off the main thread the work goes to the store handed to the block. The call waits for the
    // block to end, so capturing this is valid for its whole duration.
    defaultStore->performBlockAndWait([this](KMCalCalendarStore *threadStore) {
        threadStore->setName(QStringLiteral("KMGetActualOccurrencesForDates"));
        runInStore(threadStore);
    });
}

void KMGetActualOccurrencesForDates::runInStore(KMCalCalendarStore *store)
{
    _cacheAndFetchBXOccurrencesUsingStore(store);
    // Saves what is still pending after the results were read. The rollback of a cancelled run
    // happens inside the call above, so there must be no save after it.
    if (!isCancelled())
        store->saveChanges();
}

void KMGetActualOccurrencesForDates::_cacheAndFetchBXOccurrencesUsingStore(KMCalCalendarStore *store)
{
    const BXCalendarDateRange window(fetchStartDate(), fetchEndDate());
    const double windowStart = window.fromDate()->seconds(), windowEnd = window.toDate()->seconds();
    ObjectList roots;
    BXObjectList exceptions, includedRoots;

    // The request's series first: a caller may still be reading the window that gives the others.
    const std::optional<KMFetchRequest> request = km::lockedCopy(m_mutex, m_recurringEventsRequest);
    // Loaded before the wait below, so this query can overlap with the caller's own reading
    // instead of following it.
    const ObjectList requested = request ? loadRequestedRoots(store, *request) : ObjectList();
    const BXObjectList snapshots = waitForRecurringEvents();

    // The given roots, then those of the request not among them (made into snapshots on demand).
    QList<Root> recurring;
    // Holds the IDs already taken, so a series that is both in the snapshots and in the request is
    // expanded once; handling it twice would give its moved exceptions and its root twice in the
    // results.
    QSet<km::ostore::ObjectID> given;
    given.reserve(snapshots.size());
    for (const auto &object : snapshots)
        if (const auto snapshot = std::dynamic_pointer_cast<BXEvent>(object)) {
            recurring << Root{snapshot, nullptr, {}};
            given.insert(snapshot->almanderID().managedObjectID());
        }
    // The roots and their exceptions, loaded at once; kept while the loop runs.
    const ObjectList loaded = loadRoots(store, snapshots);
    recurring.reserve(recurring.size() + requested.size());
    for (const auto &object : requested)
        if (auto *event = dynamic_cast<KMCalEvent *>(object.get()); event && !given.contains(event->objectID())) {
            // Recording the ID here also drops a series that the request returns more than once.
            given.insert(event->objectID());
            recurring << Root{nullptr, event, {}};
        }
    // Objects and spans are settled for all roots before any is expanded, since the loading of
    // rules below chooses by the span and creating rows may change it.
    for (Root &entry : recurring) {
        if (!entry.object)
            entry.object = dynamic_cast<KMCalEvent *>(
                KMCalCalendarStoreLookups::fetchObjectWithID(store, entry.snapshot->almanderID()));
        if (entry.object)
            entry.span = {entry.object->localOccurrenceCacheStartDate(), entry.object->localOccurrenceCacheEndDate()};
    }
    loadRulesReadByTheRun(store, recurring, window);
    roots.reserve(recurring.size());
    bool rowsMade = false;
    for (Root &entry : recurring) {
        KMCalEvent *root = entry.object;
        // Added before the tests below, so the rows a root already has are still read even when
        // nothing is expanded for it.
        if (root)
            roots << km::ostore::ObjectRef<km::ostore::ManagedObject>(root);
        if (KMCalCalendarStoreOccurrenceCache::isEndlessExpansion(root, windowEnd)) {
            KM_LOG_WARN(QStringLiteral("KMGetActualOccurrencesForDates: a window without an end cannot be "
                                       "expanded for a series without an end: %1")
                            .arg(root->objectID().uriString()));
            // Skips the expansion and the widening of the span; the series' moved exceptions and
            // its root are left out of the results as well.
            continue;
        }
        // Made before the loop below changes the root's cached span, as a fetch would have made it.
        const auto snapshot = [&entry] {
            // The snapshot is kept in the entry, so the expansion and the results share one
            // object, and a root that needs neither never pays for it.
            if (!entry.snapshot)
                entry.snapshot = BXIntermediaryObject::initWithManagedObject<BXEvent>(entry.object, true);
            return entry.snapshot;
        };
        // Works from the span read before the loop, so rows created for other roots cannot alter
        // the decision.
        const PreProcessing p =
            _preProcessExpansionForEventBxRepresentationForDateRange(root, snapshot, window, root ? &entry.span : nullptr);
        exceptions << p.exceptions;
        if (p.includeRootEventInResults)
            includedRoots << snapshot();
        // An event without recurrence has no cached span to maintain; at most it adds itself to
        // the results.
        if (!p.expandable)
            continue;

        QList<Date> dates = p.occurrenceDatesToCache;
        // The widening below takes the first and last entries as the earliest and latest dates.
        std::sort(dates.begin(), dates.end());
        if (!dates.isEmpty()) {
            // Duration and row template are worked out once per root and reused for each of its
            // dates.
            const double duration = KMSeriesExpander::durationUsedByExpansionForEvent(*root);
            auto row = KMSeriesExpander::rowTemplateOf(*root);
            for (Date t : dates)
                KMSeriesExpander::createOccurrenceForEvent(root, store, t.seconds(), duration, row);
            rowsMade = true;
        }
        // The span stays one piece: the pre-processing filled every gap between it and the window.
        // Without new rows it is still the span read above.
        const auto cacheStart = dates.isEmpty() ? entry.span.first : root->localOccurrenceCacheStartDate();
        // The start moves earlier only. With a cached start of 100, a window from 150 changes
        // nothing, while one from 50 moves it to 50, or to 40 if the first new date is 40. A
        // missing start is set in any case, and so is the end below.
        if (!(cacheStart && windowStart >= cacheStart->seconds()))
            KMSeriesExpander::_setMinOccurrenceCacheDate(
                dates.isEmpty() ? windowStart : std::min(windowStart, dates.first().seconds()), root);
        const auto cacheEnd = dates.isEmpty() ? entry.span.second : root->localOccurrenceCacheEndDate();
        // The last new occurrence may run past the window: with a window end of 200, a start of
        // 190 and a duration of 30, the end becomes 220. Without new dates the window's end is
        // recorded, so that a stretch found empty is not expanded again.
        if (!(cacheEnd && windowEnd <= cacheEnd->seconds()))
            KMSeriesExpander::_setMaxOccurrenceCacheDate(
                dates.isEmpty() ? windowEnd : std::max(windowEnd, dates.last().seconds() + root->duration()), root);
    }

    // The loop does not test for cancellation, so this is where a cancelled run stops, before
    // anything is committed.
    if (isCancelled()) {
        // Rows of a cancelled run are never left for a later save, whichever store holds them.
        if (store->isDefaultStore())
            KM_LOG_WARN(QStringLiteral("KMGetActualOccurrencesForDates was cancelled while using CAL_STORE.  "
                                       "Rolling back work so far."));
        store->rollbackChanges();
        // Locked after the rollback, so threads reading the results do not wait for the store.
        std::lock_guard lock(m_mutex);
        m_allEventOccurrences = BXObjectList();
        m_occurrencesCount = 0;
        return;
    }
    // The fetch below reads committed rows through a connection of its own.
    store->saveChanges();

    // Moved exceptions and included roots are not part of the row query and are added by number:
    // 10 rows, 2 moved exceptions and 1 root give 13.
    if (onlyReturnCount()) {
        m_occurrencesCount = _countOfBXOccurrencesForRootKMCalEventsUsingStore(roots, store) + exceptions.size() +
                             includedRoots.size();
        return;
    }
    // Without new rows the store's own objects are the saved ones: the roots are not read again.
    BXObjectList results = rowsMade || !request ? _bxOccurrencesForRootKMCalEventsUsingStore(roots, store)
                                                : occurrenceSnapshotsInStore(store, roots, *fetchStartDate(), *fetchEndDate());
    // These come from the pre-processing rather than from the stored rows, so the combined list is
    // not in date order.
    if (!exceptions.isEmpty() || !includedRoots.isEmpty()) {
        results.reserve(results.size() + exceptions.size() + includedRoots.size());
        results << exceptions << includedRoots;
    }
    std::lock_guard lock(m_mutex);
    m_occurrencesCount = results.size();
    // A list left by an earlier run is extended, not replaced.
    if (m_allEventOccurrences)
        *m_allEventOccurrences << results;
    else
        m_allEventOccurrences = results;
}

// Decides what a root contributes without changing its rows or span: the dates still to store, the
// moved exceptions inside the window, and whether the root itself belongs to the results. The
// cached span comes from the argument, or from the root when none is given. The snapshot is a
// callback because it is needed just when dates are expanded, so a covered window does not build
// one here.
KMGetActualOccurrencesForDates::PreProcessing
KMGetActualOccurrencesForDates::_preProcessExpansionForEventBxRepresentationForDateRange(
    KMCalEvent *root, const SnapshotOfRoot &snapshot, const BXCalendarDateRange &window, const CachedSpan *span)
{
    PreProcessing answer;
    if (!root || !root->hasRecurrence()) {
        KM_LOG_ERROR(QStringLiteral("A non-recurring event was passed to "
                                    "KMGetActualOccurrencesForDates:_preProcessExpansionForEvent:.  This "
                                    "shouldn't ever happen."));
        // A null root gives false; an event without recurrence is included when it occurs in the
        // window. In both cases expandable keeps its default, so the caller stores nothing.
        answer.includeRootEventInResults =
            root && root->occursBetweenDateAndDate(*window.fromDate(), *window.toDate());
        return answer;
    }
    answer.expandable = true;
    const QList<KMCalEventException *> exceptions = exceptionsOf(*root);
    // Read only for the exceptions' replaced occurrences.
    const double duration = exceptions.isEmpty() ? 0.0 : root->duration();
    // An exception is tested by its own new dates here, not by the date it replaces: an occurrence
    // moved into the window is included, one moved out of it is not. Deleted ones add no result
    // but still suppress their original date below.
    for (KMCalEventException *x : exceptions) {
        if (x->isDeletedException() || !window.intersectsWithStartDate(x->occurrenceDate(), x->endDate()))
            continue;
        if (auto moved = BXEvent::initWithKMCalEvent(x))
            answer.exceptions << moved;
    }

    const auto cacheStart = span ? span->first : root->localOccurrenceCacheStartDate();
    const auto cacheEnd = span ? span->second : root->localOccurrenceCacheEndDate();
    // A missing date is treated as the distant future, which sends a root without a complete span
    // to the full expansion.
    const double cs = cacheStart ? cacheStart->seconds() : Date::kDistantFuture;
    const double ce = cacheEnd ? cacheEnd->seconds() : Date::kDistantFuture;
    const double rs = window.fromDate()->seconds(), re = window.toDate()->seconds();
    const QList<Date> replacedInWindow = replacedDatesIn(exceptions, duration, window);
    QList<Date> rootReplacedBy = replacedInWindow;

    // Expands one uncovered stretch and drops the dates that exceptions replace there. The
    // exceptions are matched against the stretch, not the window, as it may reach beyond the
    // window.
    auto gapDates = [&](double from, double to) {
        const auto gap = BXCalendarDateRange::initWithFromAbsoluteTime(from, to);
        return withoutReplaced(KMSeriesExpander::OccurrencesForBXEvent(*snapshot(), from, to),
                               replacedDatesIn(exceptions, duration, gap));
    };
    // The whole window is expanded when there is no usable span, or when the window overhangs it
    // on both sides, as 50 to 250 does a span of 100 to 200.
    if (cs >= Date::kDistantFuture || ce >= Date::kDistantFuture || (cs > rs && ce < re)) {
        QList<Date> dates = withoutReplaced(KMSeriesExpander::OccurrencesForBXEvent(*snapshot(), rs, re), replacedInWindow);
        if (cacheStart && cacheEnd) {
            const BXCalendarDateRange span(cacheStart, cacheEnd);
            // Dates inside the existing span are stored already and would become duplicate rows:
            // with a span of 100 to 200, the dates 60 and 220 stay and 150 goes.
            dates.removeIf([&span](Date d) { return span.containsDate(d); });
        }
        answer.occurrenceDatesToCache = dates;
    } else {
        // With a usable span, the original dates of all exceptions count against the root, not
        // just those meeting the window.
        rootReplacedBy.clear();
        for (KMCalEventException *x : exceptions)
            if (const auto original = x->originalOccurrenceDate(); original && !rootReplacedBy.contains(*original))
                rootReplacedBy << *original;
        if (ce >= re && cs <= rs) {
            // The span covers the window.
        } else if (cs >= re || ce <= rs) {
            // The window lies outside the span, and the stretch between them is expanded too. With
            // a span of 100 to 200, a window of 300 to 400 expands 201 to 400 and a window of 20
            // to 60 expands 20 to 99. Expanding the window alone would leave a hole that the
            // single start and end could not express, and its dates would later pass as cached.
            answer.occurrenceDatesToCache = ce <= rs ? gapDates(ce + 1, re) : gapDates(rs, cs - 1);
        } else if (cs <= rs && ce < re) {
            // The window runs past the end: a span of 100 to 200 and a window of 150 to 250 leave
            // 201 to 250. Starting a second later avoids a second row for an occurrence on the old
            // end.
            answer.occurrenceDatesToCache = gapDates(ce + 1, re);
        } else {
            // The mirrored case: a window of 50 to 150 leaves 50 to 99.
            answer.occurrenceDatesToCache = gapDates(rs, cs - 1);
        }
    }
    const auto rootStart = root->startDate();
    // The root stands for its own first occurrence, so it is left out when an exception has
    // replaced that date, even if its dates meet the window.
    answer.includeRootEventInResults = window.intersectsWithStartDate(rootStart, root->endDate()) &&
                                       !(rootStart && rootReplacedBy.contains(*rootStart));
    return answer;
}

// The store argument is not used: the rows are read through a separate connection, so they must be
// committed before this call. No roots means an empty list without a query.
BXObjectList KMGetActualOccurrencesForDates::_bxOccurrencesForRootKMCalEventsUsingStore(const ObjectList &roots,
                                                                                      KMCalCalendarStore *)
{
    if (roots.isEmpty())
        return {};
    return runRowFetch(roots, *fetchStartDate(), *fetchEndDate(), false)->fetchedBXObjects().value_or(BXObjectList());
}

// Runs the same fetch as the method above but asks for the number alone, so no snapshots are
// built; it too sees committed rows and ignores the store argument.
qint64 KMGetActualOccurrencesForDates::_countOfBXOccurrencesForRootKMCalEventsUsingStore(const ObjectList &roots,
                                                                                       KMCalCalendarStore *)
{
    return roots.isEmpty() ? 0 : runRowFetch(roots, *fetchStartDate(), *fetchEndDate(), true)->fetchedCount();
}
