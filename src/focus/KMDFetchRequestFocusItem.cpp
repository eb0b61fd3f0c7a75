/*
 * Fills a list section with event, task or note items found by a store query. On the main thread
 * startFetch gathers the query's inputs into a Query, runQueries builds the items inside the
 * store's block, and finish, back on the main queue, installs them and tells those waiting.
 * Sections asked for together share one block and are finished in one step. The completed and
 * fetching flags and the list of waiting completions tie startFetch to finish, so a section is
 * queried once however many callers ask.
 */
#include "focus/KMDFetchRequestFocusItem.h"

#include "focus/KMDCalendarFilterController.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDNoteFocusItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMTaskOrdering.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <algorithm>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// The comparison returns a negative number when a comes first. Objects that compare equal keep the
// order in which they were fetched.
void sortObjects(ObjectList &objects, int (*compare)(const ManagedObject *, const ManagedObject *))
{
    std::stable_sort(objects.begin(), objects.end(),
                     [compare](const ObjectRef<> &a, const ObjectRef<> &b) { return compare(a.get(), b.get()) < 0; });
}

int compareEventsForDisplay(const ManagedObject *a, const ManagedObject *b)
{
    return KMCalEvent::compareEvents(a, b);
}
int compareTasks(const ManagedObject *a, const ManagedObject *b)
{
    return compareTasksByDueDate(a, b, KMTaskOrderTag::None);
}
int compareNotes(const ManagedObject *a, const ManagedObject *b)
{
    return compareNotesForDisplay(a, b, KMTaskOrderTag::None);
}

// Objects of another class are left out, so the result can be shorter than the input. The pointers
// are borrowed and need the object list to stay alive.
template <class T> QList<const T *> typed(const ObjectList &objects)
{
    QList<const T *> out;
    for (const ObjectRef<> &o : objects)
        if (auto *t = dynamic_cast<const T *>(o.get()))
            out.append(t);
    return out;
}

// The node of a task row and, below it, those of its subtasks to any depth.
KMDFocusItem::Ptr taskItem(const TaskRow::Ptr &row)
{
    auto item = std::make_shared<KMDTaskFocusItem>();
    item->setRepresentedObject(row);
    // The item carries the row and the row refers back to its item, so either can be reached from
    // the other.
    row->userData = item;
    for (const TaskRow::Ptr &sub : std::as_const(row->subtasks))
        item->addItem(taskItem(sub));
    return item;
}

} // namespace

bool KMDFetchRequestFocusItem::showDeclinedEvents() const
{
    return KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMShowDeclinedEvents"));
}

std::optional<KMFetchRequest> KMDFetchRequestFocusItem::generateFilteredFetchRequest() const
{
    if (!m_request)
        return std::nullopt;
    // Works on a copy, so the filter of one fetch does not stick to the stored request. Only event
    // sections are filtered, and a null predicate leaves the request's own filter in place.
    KMFetchRequest request = m_request->copy();
    if (m_resultType == Events && filterController()) {
        const km::pred::Predicate filter =
            filterController()->eventFetchPredicateUsingStore(KMCalCalendarStore::defaultCalendarStore());
        if (!filter.isNull())
            request.setFilterPredicate(filter);
    }
    return request;
}

void KMDFetchRequestFocusItem::fetchSubItemsWithCompletion(const Completion &completion)
{
    fetchSectionsWithCompletions({{std::static_pointer_cast<KMDFetchRequestFocusItem>(shared_from_this()), completion}});
}

void KMDFetchRequestFocusItem::fetchSectionsWithCompletions(const QList<std::pair<SectionPtr, Completion>> &sections)
{
    QList<std::pair<SectionPtr, Query>> queries;
    // A section that is already filled or being fetched yields no query; if none does, the store
    // is not called at all.
    for (const auto &[section, completion] : sections)
        if (std::optional<Query> query = section->startFetch(completion))
            queries.append({section, std::move(*query)});
    if (!queries.isEmpty())
        runQueries(std::move(queries));
}

std::optional<KMDFetchRequestFocusItem::Query> KMDFetchRequestFocusItem::startFetch(const Completion &completion)
{
    // A filled section answers within the call and passes true as the last argument, by which a
    // caller can tell it from a late answer. Old and new items are then the same list.
    if (m_completed) {
        if (completion)
            completion(items(), items(), true);
        return std::nullopt;
    }
    // Queued before the test for a running fetch, so a caller who comes during one is answered by
    // the same finish: two calls in a row make one query and two completions.
    if (completion)
        m_completionHandlers.append(completion);
    if (m_fetching)
        return std::nullopt;
    m_fetching = true;

    // Everything the query reads of this node is taken here, on the main thread.
    Query query;
    query.request = generateFilteredFetchRequest();
    query.resultType = m_resultType;
    query.referenceDate = referenceDate();
    query.pastStyle = m_pastStyle;
    query.showDeclined = showDeclinedEvents();
    query.showCompletedTasks =
        KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMTasksCalendarShowCompletedTasks"));
    query.storeName = QStringLiteral("KMDFocusItem Run Queries (%1)").arg(title());
    query.handler = m_objectsHandler;
    return query;
}

void KMDFetchRequestFocusItem::runQueries(QList<std::pair<SectionPtr, Query>> queries)
{
    KMCalCalendarStore::defaultCalendarStore()->performBlock(
        [queries = std::move(queries)](KMCalCalendarStore *store) mutable {
            // The nodes are released on the main thread only; a cancelled one is finished unfilled.
            QList<std::pair<SectionPtr, std::optional<Items>>> answers;
            answers.reserve(queries.size());
            store->setTracksChangesForSync(false);
            for (auto &[node, query] : queries) {
                // Cancellation is looked at twice. Before the query it skips the work and leaves
                // the node unfilled; after it, only the objects handler is withheld, and the items
                // built are still delivered.
                if (node->isCancelled()) {
                    answers.append({std::move(node), std::nullopt});
                    continue;
                }
                store->setName(query.storeName);
                ObjectList sorted;
                Items built = buildItems(store, query, sorted);
                if (!node->isCancelled() && query.handler)
                    query.handler(sorted);
                // Moving the node, not copying it, leaves no reference behind in this block, so
                // the last one cannot be dropped here.
                answers.append({std::move(node), std::move(built)});
            }
            // Each node pointer has been moved into answers by now, so this releases only the
            // requests, handlers and other inputs.
            queries.clear();
            km::MainQueue::async([answers = std::move(answers)] {
                for (const auto &[node, built] : answers)
                    node->finish(built);
            });
        });
}

namespace {

// Each event's row asks for the user's attendee among its attendees: those of all the store's
// events loaded in one query instead of one each (their rows are loaded already).
void loadAttendeesOfEvents(KMCalCalendarStore *store, const ObjectList &events)
{
    km::ostore::Context *context = store->managedObjectContext();
    if (!context)
        return;
    ObjectList own;
    own.reserve(events.size());
    // The prefetch works on one context, so events that belong to another are left out.
    for (const ObjectRef<> &event : events)
        if (event->context() == context)
            own << event;
    // For a single event the prefetch would save nothing: it is one query either way.
    if (own.size() < 2)
        return;
    context->prefetch(own, {QStringLiteral("attendees")});
}

// The request with its objects' rows read in the same query, with the relationships each row
// reads (one query each for all the rows): every item becomes a row of the list.
std::optional<KMFetchRequest> withRows(const std::optional<KMFetchRequest> &request, const QStringList &rowReads)
{
    std::optional<KMFetchRequest> r = request;
    if (!r)
        return r;
    // Changes the copy only. Paths the request already names are not added twice, and an absent
    // request stays absent.
    r->returnsObjectsAsFaults = false;
    for (const QString &path : rowReads)
        if (!r->relationshipKeyPathsForPrefetching.contains(path))
            r->relationshipKeyPathsForPrefetching << path;
    return r;
}

// What a task's and a note's row read of their relationships.
const QStringList &taskRowReads()
{
    static const QStringList reads{QStringLiteral("tags"), QStringLiteral("syncInfo")};
    return reads;
}
const QStringList &noteRowReads()
{
    static const QStringList reads{QStringLiteral("tags"), QStringLiteral("syncInfo"), QStringLiteral("alarms")};
    return reads;
}

} // namespace

// The objects behind the rows go out through sorted, for the objects handler. It holds the full
// result: a declined event that gets no item is still in it.
KMDFocusItem::Items KMDFetchRequestFocusItem::buildItems(KMCalCalendarStore *store, const Query &query,
                                                         ObjectList &sorted)
{
    Items out;
    const std::optional<KMFetchRequest> &request = query.request;
    switch (query.resultType) {
    case Events: {
        // Without a request an event section comes out empty; tasks and notes pass a null request
        // on to the fetch instead.
        if (!request)
            break;
        KMFetchRequest events = *request;
        events.tempStore = KMCalTemporaryCalendarStore::TemporaryStore();
        sorted = KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(store, &events);
        // Sorted before the rows are made, because the items are appended in the order of the
        // rows.
        sortObjects(sorted, compareEventsForDisplay);
        loadAttendeesOfEvents(store, sorted);
        for (EventRow row : EventRow::eventRowsWithEvents(typed<KMCalEvent>(sorted))) {
            if (!query.showDeclined && row.isDeclinedEvent)
                continue;
            row.referenceTime = query.referenceDate ? query.referenceDate->seconds() : 0;
            row.pastAppointmentStyle = query.pastStyle;
            auto item = std::make_shared<KMDEventFocusItem>();
            item->setRepresentedObject(row);
            item->setReferenceDate(query.referenceDate);
            out.append(item);
        }
        break;
    }
    case Tasks: {
        const std::optional<KMFetchRequest> fetch = withRows(request, taskRowReads());
        sorted = KMCalCalendarStoreFetching::objectsForFetchRequest(store, fetch ? &*fetch : nullptr);
        sortObjects(sorted, compareTasks);
        const QList<TaskRow::Ptr> rows = TaskRow::taskRowsWithTasks(sorted);
        for (const TaskRow::Ptr &row : rows) {
            // A task is left out at the top level only if its parent row is in the same result,
            // since taskItem places it below that parent. If A, its subtask B and C, whose parent
            // was not fetched, come back, the top level holds A and C, and B sits under A.
            const TaskRow::Ptr parent = row->parentTaskRow.lock();
            if (parent && rows.contains(parent))
                continue;
            // Has to happen before taskItem, which makes an item for each subtask still in the
            // row.
            if (!query.showCompletedTasks)
                row->stripCompletedSubtasks();
            out.append(taskItem(row));
        }
        break;
    }
    case Notes: {
        const std::optional<KMFetchRequest> fetch = withRows(request, noteRowReads());
        sorted = KMCalCalendarStoreFetching::objectsForFetchRequest(store, fetch ? &*fetch : nullptr);
        sortObjects(sorted, compareNotes);
        for (const NoteRow &row : NoteRow::noteRowsWithNotes(typed<KMCalNote>(sorted))) {
            auto item = std::make_shared<KMDNoteFocusItem>();
            item->setRepresentedObject(row);
            out.append(item);
        }
        break;
    }
    default:
        break;
    }
    return out;
}

void KMDFetchRequestFocusItem::finish(const std::optional<Items> &built)
{
    // Taken before the items are replaced, so the completions can compare the old list with the
    // new one.
    const Items previous = items();
    if (built)
        replaceItemsWithItems(*built);
    // Both flags are set before any completion runs, so one that asks this section again is
    // answered at once from the new items.
    m_completed = true;
    m_fetching = false;
    // Emptied by the exchange, so each completion is called at most once. Those of a cancelled
    // section are dropped uncalled, and the section still counts as completed with the items it
    // had.
    const QList<Completion> waiting = std::exchange(m_completionHandlers, {});
    if (!built)
        return; // cancelled before the query started: nobody is told
    // The false marks a late answer, on which the item model inserts rows instead of returning
    // them from the call.
    for (const Completion &completion : waiting)
        completion(previous, items(), false);
}
