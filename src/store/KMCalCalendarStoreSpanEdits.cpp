/*
 * Carries a deletion or an unsaved edit of a repeating event over to one occurrence, to it and the
 * later ones, or to the whole series. Both entry points deal with system calendar mirrors and
 * events without a rule first, then find the root and branch on the span; an edit that changes the
 * repeat pattern may get another span than the one asked for. The branches share the root's rule,
 * its occurrence cache and the exceptions, all changed in the store's object context. Removals
 * that must not start another span deletion go through bypassDelete.
 */
#include "store/KMCalCalendarStoreSpanEdits.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/IEventKitBridge.h"
#include "store/IRecurrenceExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Requests = KMCalCalendarStoreFetchRequests;
using Lookups = KMCalCalendarStoreLookups;

namespace {

// One second short of the distant future, so the value can still be told apart from that date
// itself.
constexpr double kCacheEndSentinel = Date::kDistantFuture - 1.0;

// Removes an object without the span handling that registerWithStore installs. Inside a span edit
// that handling would answer the removal of an occurrence with a deleted exception for its date.
void bypassDelete(KMCalCalendarStore *store, ManagedObject *object)
{
    Lookups::deleteEventObjectBypassingAutomaticHandling(store, object);
}

// An event without a rootItem is its own root, so the result is never null for a valid event.
KMCalEvent *rootOf(KMCalEvent *event)
{
    auto *root = dynamic_cast<KMCalEvent *>(event->toOne(u"rootItem"));
    return root ? root : event;
}

QString describe(const KMCalEvent *event, int span)
{
    const auto *rule = event->recurrenceRule();
    return QStringLiteral("%1 (%2) for span type %3.  Recurrence Rule: %4")
        .arg(event->entity()->name(), event->title())
        .arg(span)
        .arg(rule ? rule->objectID().uriString() : QStringLiteral("(null)"));
}

// The last second of the day before d, in the default time zone: 15 May 09:00 gives 14 May
// 23:59:59. Used as the end of a series that is cut at d.
double dayStartMinusOne(Date d)
{
    return ::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), d.seconds()) - 1.0;
}

// A sequence that was never set reads as 0 and becomes 1.
void raiseMeetingSequence(KMCalEvent *root)
{
    root->setValue(u"meetingSequence", root->value(u"meetingSequence").toLongLong() + 1);
}

// When no request can be built the list is empty, so callers can loop over it without a check.
ObjectList exceptionsOnOrAfter(KMCalCalendarStore *store, KMCalEvent *root, Date split)
{
    const auto request = Requests::eventExceptionFetchRequestForEventOnOrAfterOriginalStartDateOf(root, split);
    return request ? store->objectsForFetchRequest(*request) : ObjectList();
}

ObjectList rowsFrom(KMCalCalendarStore *store, KMCalEvent *root, Date split)
{
    return store->objectsForFetchRequest(
        Requests::eventOccurrenceFetchRequestForEventStartDateEndDate(root, split, Date::distantFuture()));
}

// An invalid variant, a null one and one holding nullptr all count as no saved value, which lets
// callers fall back to the current one.
bool isMissing(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// The occurrence the event stood for when last saved.
std::optional<Date> savedOccurrenceDate(const KMCalEvent *event)
{
    // The current date may already hold the caller's unsaved move. If the occurrence of 5 May was
    // moved to 7 May, the series must still be cut at 5 May. An event without a saved date has
    // only its current one.
    const QVariant saved = event->committedValue(u"occurrenceDateInternal");
    if (isMissing(saved))
        return event->occurrenceDate();
    auto date = KMCalEvent::dateFrom(saved);
    // The all-day flag is also read as saved, because it tells how the saved date is to be read;
    // an edit that toggles the flag must not shift the cut.
    const QVariant savedAllDay = event->committedValue(u"isAllDay");
    const bool allDay = isMissing(savedAllDay) ? event->isAllDay() : savedAllDay.toBool();
    return date && allDay ? std::optional<Date>(km::adjustedFromGMT(*date)) : date;
}

// Checks that the entity has a relationship before following it, as not every key need exist on
// it. A single filled link keeps the container.
bool notesContainerIsUnused(const ManagedObject *notes)
{
    for (const char16_t *key : {u"event", u"task", u"note"})
        if (notes->entity()->relationship(key) && notes->toOne(key))
            return false;
    return true;
}

} // namespace

void KMCalCalendarStoreSpanEdits::deleteEventForSpan(KMCalCalendarStore *store, ManagedObject *object, int span)
{
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event || !store)
        return;
    KM_LOG_VERBOSE(QStringLiteral("Deleting recurring %1").arg(describe(event, span)));
    km::ostore::Context *ctx = store->managedObjectContext();
    // Mirrors never reach the span switch below. The bridge is given the span, and here just this
    // one row goes, also when no bridge is registered.
    if (event->isEKMirror()) {
        if (store->isEventKitControllerOperation())
            return;
        // A removal the system calendar refuses keeps the row: the event is still in its file.
        if (auto *bridge = km::store::IEventKitBridge::registered(); bridge && !bridge->deleteEventForSpan(event, span))
            return;
        // Taken off the list before the deletion, so that the work done on save does not meet a
        // deleted event.
        store->ekObjectsToProcessOnSave().removeAll(ObjectRef<>(event));
        ctx->deleteObject(event);
        return;
    }
    // Without a rule there is no series to divide, so the span is ignored and the event simply
    // goes.
    if (!event->hasRecurrence() || !event->toOne(u"recurrenceRule")) {
        bypassDelete(store, event);
        return;
    }
    auto *exception = dynamic_cast<KMCalEventException *>(event);
    // From the root onwards means the whole series. Case 1 therefore deals with later occurrences
    // only and never leaves a series that ends before it starts.
    if (span == 1 && event->isRootEvent())
        span = 2;
    switch (span) {
    case 2:
        if (ManagedObject *root = event->toOne(u"rootItem"))
            bypassDelete(store, root);
        return;
    case 0:
        // An exception that exists already is kept and flagged, as the record that its date is
        // taken out of the series.
        if (exception) {
            exception->setIsDeletedException(true);
            return;
        }
        // The exception copies its data from the event, so it has to be made before the event is
        // deleted.
        if (auto x = ctx->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"))) {
            x->makeExceptionFromEvent(event);
            x->setIsDeletedException(true);
        }
        // The root is kept even when its own occurrence is deleted, because it carries the rule
        // for all the others; the new exception alone marks that date.
        if (!event->isRootEvent())
            bypassDelete(store, event);
        return;
    case 1: {
        KMCalEvent *root = rootOf(event);
        // An exception counts by the date it had in the series, not the one it was moved to: moved
        // from 5 to 9 May, it cuts the series at 5 May.
        const auto split = exception ? exception->originalOccurrenceDate() : event->occurrenceDate();
        if (!split)
            return;
        // The exceptions and the cached rows are both collected before anything is deleted or the
        // rule is shortened, so both lists describe the series as it was.
        const ObjectList exceptions = exceptionsOnOrAfter(store, root, *split);
        KMFetchRequest rows = Requests::eventFetchRequestWithStartDateEndDate(*split, Date::distantFuture());
        rows.entityName = QStringLiteral("KMCalEventOccurrence");
        rows.includesSubentities = false;
        // The date window alone would also match rows of other series; the added condition keeps
        // the deletion to this root.
        rows.predicate = km::pred::Predicate::andOf(
            {rows.predicate,
             km::pred::Predicate::parse(u"rootItem = %@", {QVariant::fromValue(ObjectRef<>(root))})});
        const ObjectList cached = store->objectsForFetchRequest(rows);
        for (const ObjectRef<> &x : exceptions)
            ctx->deleteObject(x.get());
        for (const ObjectRef<> &o : cached)
            ctx->deleteObject(o.get());
        const double newEnd = dayStartMinusOne(*split);
        if (KMCalRecurrenceRule *rule = root->recurrenceRule())
            rule->setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithEndTime(newEnd));
        raiseMeetingSequence(root);
        // The cache end follows the new end of the rule, so the root does not claim cached rows
        // for the days just cleared.
        root->setLocalOccurrenceCacheEndDate(Date(newEnd));
        return;
    }
    default:
        KM_LOG_ERROR(QStringLiteral("Error: Invalid span option sent to deleteSpan"));
    }
}

namespace {

// The span steps of a recurring event's edit. Each gives the event that carries the edit, null
// when it cannot be made.

// This occurrence only: an exception of the series takes the changes.
ManagedObject *updateThisOccurrence(KMCalCalendarStore *store, KMCalEvent *event, KMCalEvent *root,
                                    KMCalEventException *exception, bool isRoot)
{
    km::ostore::Context *ctx = store->managedObjectContext();
    // The event is already an exception and holds the changes itself.
    if (exception)
        return exception;
    auto x = ctx->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
    if (!x)
        return nullptr;
    // Copies the event with its unsaved changes. This must come before the root's changes are
    // discarded further down, or the edit would be lost.
    x->makeExceptionFromEvent(event);
    // Without an original date the exception could not be matched to an occurrence of the series,
    // so it is taken back and the edit fails.
    if (!x->originalOccurrenceDate()) {
        ctx->deleteObject(x.get());
        return nullptr;
    }
    if (!isRoot) {
        bypassDelete(store, event);
    } else {
        // The changes go to the exception only; a calendar change applies to the series.
        ManagedObject *calendar = root->calendar();
        // The calendar and the notes are read before discardChanges, which puts the root back to
        // its saved links. The calendar is set again afterwards, the notes are only checked for
        // remaining use.
        ManagedObject *notes = root->toOne(u"notesInfo");
        discardChanges(root);
        if (notes)
            discardChanges(notes);
        root->setToOne(u"calendar", calendar);
        // Notes that were attached by this edit alone have no owner left after the discard and
        // would stay behind as an orphan.
        if (notes && !notes->isDeleted() && notesContainerIsUnused(notes))
            ctx->deleteObject(notes);
        // A change that is still there, such as a new calendar, makes the cached rows of a saved
        // root outdated. A root that is newly inserted is left alone.
        if (root->hasChanges() && !root->isInserted())
            root->dumpOccurrenceCache();
        x->setToOne(u"rootItem", root);
        x->setToOne(u"exceptionRoot", root);
    }
    return x.get();
}

// This and the later occurrences: the series ends before this one and a new series starts with it.
ManagedObject *splitSeriesAtOccurrence(KMCalCalendarStore *store, KMCalEvent *event, KMCalEvent *root,
                                       KMCalRecurrenceRule *rule, bool patternUnchanged)
{
    km::ostore::Context *ctx = store->managedObjectContext();
    // A missing date ends the edit here, before any part of the series has been touched.
    const auto split = savedOccurrenceDate(event);
    if (!split)
        return nullptr;
    const auto cacheEnd = root->localOccurrenceCacheEndDate();
    if (cacheEnd && *cacheEnd > *split)
        root->setValue(u"occurrenceCacheEndDate", QVariant::fromValue(Date(kCacheEndSentinel)));

    // The old end must be read now, since the root's rule gets a new one below.
    KMCalRecurrenceRule *rootRule = root->recurrenceRule();
    // The count the series ended after, if it ended after a count.
    const auto oldEnd = rootRule ? rootRule->recurrenceEnd() : std::nullopt;
    const std::optional<qint64> oldCount =
        oldEnd && !oldEnd->usesEndDate() ? std::optional<qint64>(oldEnd->occurrenceCount()) : std::nullopt;
    std::optional<KMCalRecurrenceEnd> rootNewEnd = KMCalRecurrenceEnd::recurrenceEndWithEndTime(dayStartMinusOne(*split));
    std::optional<KMCalRecurrenceEnd> newSeriesEnd = rule->recurrenceEnd();
    // With an unchanged pattern a count is shared out between the two series. Otherwise the root
    // ends by date, on the day before the cut, and the new series keeps the end of the edited
    // rule.
    if (patternUnchanged && oldCount && rootRule) {
        // Counted on the rule alone: the store's event fetch would save the caller's edit.
        const auto *expander = km::store::IRecurrenceExpander::registered();
        // The expansion itself works without a registered expander, so the root's own duration is
        // a sufficient fallback.
        const double duration = expander ? expander->durationUsedByExpansionForEvent(root) : root->duration();
        // The range stops one second before the cut, so the occurrence at the cut is counted for
        // the new series and not for the old one.
        const qint64 before = KMCalCalendarStore::expandRuleByType(*rootRule, root->startTime(), duration,
                                                                   root->isAllDay(), root->startTime(),
                                                                   split->seconds() - 1.0, -1)
                                  .size();
        // Of a series of 10 cut at its fourth occurrence, before is 3: the root now ends after 3
        // and the new series after 7. The lower bound of 0 keeps a negative rest from wrapping to
        // a huge unsigned count.
        newSeriesEnd = KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(
            quint64(std::max<qint64>(0, *oldCount - before)));
        rootNewEnd = KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(quint64(before));
    }
    // The new series gets a rule of its own. Its end was worked out above, so shortening the
    // root's rule cannot reach it, even if rule and rootRule are the same object.
    auto newRule = ctx->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    newRule->copyDataFromRecurrenceRule(*rule);
    newRule->setRecurrenceEnd(newSeriesEnd);
    if (rootRule)
        rootRule->setRecurrenceEnd(rootNewEnd);
    raiseMeetingSequence(root);

    auto newRoot = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    newRoot->copyEventDataFromEvent(event);
    // Overrides whatever root the copy brought along; a root is its own rootItem.
    newRoot->setToOne(u"rootItem", newRoot.get());
    // The new series starts at the edited occurrence and keeps its length: an occurrence from
    // 14:00 to 15:30 gives a root from 14:00 to 15:30.
    const double length = event->duration();
    newRoot->setStartDate(event->occurrenceDate());
    newRoot->setEndTime(event->occurrenceTime() + length);
    newRoot->setRecurrenceRuleFixRule(newRule.get(), true);

    const bool moved = event->changedKeys().contains(QStringLiteral("occurrenceDateInternal"));
    // Later exceptions are rebuilt on the new root before the old ones go. If the occurrence was
    // moved, their original dates no longer fit the new series and they are dropped.
    for (const ObjectRef<> &o : exceptionsOnOrAfter(store, root, *split)) {
        auto *x = dynamic_cast<KMCalEventException *>(o.get());
        if (x && !moved)
            KMCalEventException::ExceptionBasedOnException(x, newRoot.get(), store);
        bypassDelete(store, o.get());
    }
    // Rows of the old root from the cut onwards would show up beside the occurrences of the new
    // series.
    for (const ObjectRef<> &o : rowsFrom(store, root, *split))
        bypassDelete(store, o.get());
    // The event may have been among the rows or exceptions deleted above, hence the check. The
    // root stays, as it still carries the earlier part.
    if (!event->isDeleted() && event != root)
        bypassDelete(store, event);
    return newRoot.get();
}

// Every occurrence: the root takes the changes.
ManagedObject *updateWholeSeries(KMCalCalendarStore *store, KMCalEvent *event, KMCalEvent *root, bool isRoot)
{
    const QStringList changes = event->changedKeys();
    const bool moved = changes.contains(QStringLiteral("occurrenceDateInternal"));
    const bool calendarChanged = changes.contains(QStringLiteral("calendar"));
    if (!isRoot) {
        // The copy brings the dates and meeting data of one occurrence, so the root's own are kept
        // and put back. Without this, a new title given to the 12 May occurrence would make a
        // series begun on 5 May start on 12 May.
        const QVariant start = root->value(u"startDate"), end = root->value(u"endDate");
        const auto occurrence = root->occurrenceDate();
        const QVariant meetingUID = root->value(u"meetingUID"), sequence = root->value(u"meetingSequence");
        root->copyEventDataFromEvent(event);
        root->setStartDate(KMCalEvent::dateFrom(start));
        root->setEndDate(KMCalEvent::dateFrom(end));
        root->setOccurrenceDate(occurrence);
        root->setValue(u"meetingUID", meetingUID);
        root->setValue(u"meetingSequence", sequence);
    }
    const ObjectList exceptions = root->exceptions();
    // After a move the exceptions' dates belong to the old schedule, so they go. Otherwise they
    // keep their own data and follow only a change of calendar.
    for (const ObjectRef<> &x : exceptions) {
        if (moved)
            bypassDelete(store, x.get());
        else if (calendarChanged)
            x->setToOne(u"calendar", event->calendar());
    }
    // The cached rows were made from the old values, so none may survive the edit.
    root->dumpOccurrenceCache();
    // The root carries the changes now, also for an edit made through an occurrence.
    return root;
}

} // namespace

// Folds success and result into one pointer. The reason for a failure is lost here; callers who
// need it use the other overload.
KMCalCalendarStoreSpanEdits::ManagedObject *KMCalCalendarStoreSpanEdits::updateEventForSpan(KMCalCalendarStore *store,
                                                                                           ManagedObject *event,
                                                                                           int span)
{
    ManagedObject *result = nullptr;
    return updateEventForSpan(store, event, span, &result, nullptr) ? result : nullptr;
}

// On failure resultEvent is left untouched, and error is filled only when the bridge refuses the
// change.
bool KMCalCalendarStoreSpanEdits::updateEventForSpan(KMCalCalendarStore *store, ManagedObject *object, int span,
                                                     ManagedObject **resultEvent, km::Error *error)
{
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event || !store)
        return false;
    KM_LOG_VERBOSE(QStringLiteral("Updating recurring %1").arg(describe(event, span)));
    auto result = [resultEvent](ManagedObject *o) {
        if (resultEvent)
            *resultEvent = o;
        return true;
    };
    if (event->isEKMirror()) {
        // During the store's own system calendar operation the bridge is not called, and the event
        // counts as updated.
        if (!store->isEventKitControllerOperation())
            if (auto *bridge = km::store::IEventKitBridge::registered()) {
                km::Error bridgeError;
                if (!bridge->updateEventForSpan(event, span, &bridgeError)) {
                    if (error)
                        *error = bridgeError;
                    return false;
                }
            }
        return result(event);
    }
    KMCalRecurrenceRule *rule = event->recurrenceRule();
    // Without a rule the event already holds its changes and there is nothing to spread.
    if (!rule)
        return result(event);

    KMCalEvent *root = rootOf(event);
    const bool isRoot = event->isRootEvent();
    int effective = span;
    bool patternUnchanged = true;
    // Compares the saved rule with the current one to see whether this edit changed the pattern.
    // With no saved rule, patternUnchanged stays true and the span stays as given.
    const auto *savedRule =
        dynamic_cast<const KMCalRecurrenceRule *>(event->committedValue(u"recurrenceRule").value<ObjectRef<>>().get());
    if (savedRule) {
        patternUnchanged = savedRule->hasSameRecurrencePatternAs(*rule);
        if (patternUnchanged && !isRoot) {
            KMCalRecurrenceRule *rootRule = root->recurrenceRule();
            const auto rootEnd = rootRule ? rootRule->recurrenceEnd() : std::nullopt;
            const auto eventEnd = rule->recurrenceEnd();
            // Two missing ends are equal, one missing end is a difference. A new end is put on the
            // root before the split reads its count: raised from 10 to 12 with 3 occurrences
            // before the cut, the new series gets 9.
            const bool same = rootEnd && eventEnd ? rootEnd->isEqualToRecurrenceEnd(*eventEnd) : !rootEnd && !eventEnd;
            if (rootRule && !same)
                rootRule->setRecurrenceEnd(eventEnd);
        } else if (!patternUnchanged) {
            // One occurrence cannot carry a new pattern. On the root, spans 0 and 1 become the
            // whole series; on any other event every span, even 2, becomes a split at that
            // occurrence.
            effective = isRoot ? ((span == 0 || span == 1) ? 2 : span) : 1;
        }
    }
    auto *exception = dynamic_cast<KMCalEventException *>(event);

    ManagedObject *carrier = nullptr;
    if (effective == 0) {
        carrier = updateThisOccurrence(store, event, root, exception, isRoot);
    } else if (effective == 1) {
        // Nothing lies before the root that could be split off, so the edit is run again for the
        // whole series.
        if (isRoot)
            return updateEventForSpan(store, event, 2, resultEvent, error);
        carrier = splitSeriesAtOccurrence(store, event, root, rule, patternUnchanged);
    } else if (effective == 2) {
        carrier = updateWholeSeries(store, event, root, isRoot);
    } else {
        KM_LOG_ERROR(QStringLiteral("Error: Invalid span option sent to updateSpan"));
        return false;
    }
    return carrier ? result(carrier) : false;
}

// Returns the one exception for the date, new or existing. The caller gets null for a missing
// date, event or store, or when none can be inserted.
KMCalEventException *KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(KMCalCalendarStore *store,
                                                                          ManagedObject *object,
                                                                          std::optional<Date> date)
{
    if (!date) {
        KM_LOG_ERROR(QStringLiteral("nil occurrenceDate passed to %1")
                         .arg(QStringLiteral("-[KMCalCalendarStore exceptionForEvent:onDate:]")));
        return nullptr;
    }
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event || !store)
        return nullptr;
    if (!event->isRootEvent()) {
        KM_LOG_WARN(QStringLiteral("WARNING (KMCalCalendarStore): non-root event passed to exceptionForEvent:onDate:.  "
                                   "Getting the root event and proceeding"));
        event = rootOf(event);
    }
    auto request = Requests::eventExceptionFetchRequestForEventOriginalStartDate(event, *date);
    // Finds exceptions made earlier but not yet saved, so that asking twice for a date does not
    // make two.
    request->includesPendingChanges = true;
    const ObjectList found = store->objectsForFetchRequest(*request);
    if (!found.isEmpty()) {
        if (found.size() > 1) {
            KM_LOG_WARN(QStringLiteral("WARNING (KMCalCalendarStore): exceptionForEvent:onDate: found multiple exceptions "
                                       "for event '%1' on %2.  Keeping the first, deleting the rest")
                            .arg(event->title(), date->toIsoString()));
            // Removed outright: the span deletion would keep them as deleted exceptions of this date.
            for (const ObjectRef<> &extra : found.mid(1))
                bypassDelete(store, extra.get());
        }
        return dynamic_cast<KMCalEventException *>(found.first().get());
    }
    auto x = store->managedObjectContext()->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
    if (!x)
        return nullptr;
    x->makeExceptionFromEvent(event);
    // The copy carries the root's dates, so they are set to the requested occurrence. A root of
    // one hour and a date of 20 May 10:00 give an end of 11:00.
    x->setOriginalOccurrenceDate(*date);
    x->setOccurrenceDate(*date);
    x->setEndDate(Date(date->seconds() + event->duration()));
    const auto cs = event->localOccurrenceCacheStartDate(), ce = event->localOccurrenceCacheEndDate();
    // Rows can exist only inside the cached range, both ends included. Those for this date are
    // removed, since the exception now stands in for them.
    if (cs && ce && !(*cs > *date) && !(*ce < *date)) {
        const ObjectList rows = store->objectsForFetchRequest(
            Requests::cachedEventOccurrenceFetchRequestForEventWithOccurrenceDate(event, *date));
        if (rows.size() > 1)
            KM_LOG_WARN(QStringLiteral("WARNING (KMCalCalendarStore): Found %1 cached occurrences for event: %2")
                            .arg(rows.size())
                            .arg(event->title()));
        for (const ObjectRef<> &row : rows)
            bypassDelete(store, row.get());
    }
    return x.get();
}

// Must run before ordinary deletions of occurrences are expected to leave exceptions behind;
// bypassDelete stays outside this hook.
void KMCalCalendarStoreSpanEdits::registerWithStore()
{
    Lookups::setSpanDeletion([](KMCalCalendarStore *store, ManagedObject *event, int span) {
        deleteEventForSpan(store, event, span);
    });
}
