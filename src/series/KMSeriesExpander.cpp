/*
 * Turns a repeating root event into occurrence objects for a window of time, and an event snapshot
 * into bare start times. Both ways take the event's length from durationUsedByExpansion... and the
 * times from KMCalCalendarStore::expandRuleByType. The stored way then matches each time to an
 * exception, the root or a cached row, and inserts a new row only when none of them stands for it.
 * The root's cached span records how far this has been done, and it is widened after the rows are
 * found or made. Nothing here saves the store.
 */
#include "series/KMSeriesExpander.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/WPCopying.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "recurrence/ExpandableEventProtocol.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"
#include "store/IOccurrenceExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <cmath>
#include <optional>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// One second short of the distant future, because the span setters store a time at or past
// kDistantFuture as no date at all.
constexpr double kCacheEndSentinel = Date::kDistantFuture - 1.0;

// An unset span thus reads as [0, 0], so a window wholly after 0 finds no overlap with it and
// loads no cached rows.
double timeOr0(std::optional<Date> d)
{
    return d ? d->seconds() : 0.0;
}

// Keys KMCalEvent and KMCalCalendarItem set through accessors with more than a store.
bool isSetThroughAccessor(QStringView key)
{
    return key == u"startDate" || key == u"sensitivity";
}

// Keys a new row sets for itself after the copies (its uid at insert, its times and span after),
// so a copy from the root would be overwritten. The stored occurrence date is still copied: with it
// set, the start's accessor leaves the occurrence date alone.
bool isOwnPerRow(QStringView key)
{
    return key == u"uid" || key == u"endDate" || key == u"endDateInternal" || key == u"occurrenceDate" ||
           key == u"occurrenceCacheStartDate" || key == u"occurrenceCacheEndDate";
}

} // namespace

// The unit depends on the event: a count of days when it is all-day, seconds otherwise. Whoever
// uses the result has to look at the all-day flag too, as createOccurrenceForEvent does when it
// computes a row's end.
double KMSeriesExpander::durationUsedByExpansionForEvent(const KMCalEvent &event)
{
    if (event.isAllDay())
        return double(::daysBetweenInTimeZone(::cachedDefaultTimeZone(), event.endTime(), event.occurrenceTime()));
    return event.duration();
}

// Same units as for a stored event. A timed snapshot's length is its end minus its start, so 10:00
// to 11:30 gives 5400.
double KMSeriesExpander::durationUsedByExpansionForBXEvent(const ExpandableEventProtocol &event)
{
    if (event.expansionIsAllDay())
        return double(::daysBetweenInTimeZone(::cachedDefaultTimeZone(), event.expansionEndTime(),
                                              event.expansionStartTime()));
    return event.expansionEndTime() - event.expansionStartTime();
}

double KMSeriesExpander::durationUsedByExpansionForEvent(const ManagedObject *rootEvent) const
{
    // Null, or an object that is not a KMCalEvent, fails the cast and answers 0.0.
    const auto *event = dynamic_cast<const KMCalEvent *>(rootEvent);
    return event ? durationUsedByExpansionForEvent(*event) : 0.0;
}

ObjectList KMSeriesExpander::occurrencesForEventBetween(ManagedObject *rootEvent, double from, double to,
                                                        const ObjectList &exceptions) const
{
    // An object that is not an event answers an empty list silently; only an event without a rule
    // is logged, in OccurrencesForEvent.
    auto *root = dynamic_cast<KMCalEvent *>(rootEvent);
    return root ? OccurrencesForEvent(root, from, to, exceptions) : ObjectList();
}

ObjectList KMSeriesExpander::OccurrencesForEvent(KMCalEvent *root, double from, double to,
                                                 const ObjectList &exceptions)
{
    const KMCalRecurrenceRule *rule = root ? root->recurrenceRule() : nullptr;
    if (!rule) {
        KM_LOG_WARN(QStringLiteral("%1 hit unexpected condition!  Event has a nil recurrence rule: %2")
                        .arg(QStringLiteral("+[KMRecurringEventExpander "
                                            "OccurrencesForEvent:forTimesBetween:and:usingExceptions:]"),
                             root ? root->objectID().uriString() : QStringLiteral("(null)")));
        if (root)
            root->setRecurrenceRuleFixRule(nullptr, false);
        return {};
    }
    const double duration = durationUsedByExpansionForEvent(*root);
    const QList<Date> times = KMCalCalendarStore::expandRuleByType(*rule, root->startTime(), duration,
                                                                   root->isAllDay(), from, to, kNoStopCount);
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(root->context());

    // Read once, before the loop: the span is widened only at the end, so all times are matched
    // against what was cached on entry.
    const double cs = timeOr0(root->localOccurrenceCacheStartDate());
    const double ce = timeOr0(root->localOccurrenceCacheEndDate());
    ObjectList candidates;
    // A span lying inside the window takes the whole relationship, a partial overlap fetches just
    // the window's rows, and no overlap leaves the candidates empty. With a span of [100, 200],
    // the window [50, 300] goes the first way, [150, 300] the second and [250, 300] neither.
    if (cs >= from && ce <= to)
        candidates = root->toMany(u"occurrences");
    else if (to >= cs && ce >= from && store)
        candidates = store->objectsForFetchRequest(
            KMCalCalendarStoreFetchRequests::eventOccurrenceFetchRequestForEventStartDateEndDate(root, Date(from),
                                                                                                 Date(to)));

    // Filled at the first missing row, so a window whose times are all matched never builds the
    // template.
    std::optional<RowTemplate> row;
    ObjectList answer;
    answer.reserve(times.size());
    // Kept apart from duration, which may be a count of days; the window test and the span add
    // this one to times in seconds.
    const double length = root->duration();
    // Starting from the window's own bounds makes the span cover the window even where the rule
    // gives no times. Occurrences that begin before from or end after to push it further out.
    double lo = from, hi = to;
    for (const Date &time : times) {
        const double t = time.seconds();
        // An occurrence that merely touches the window stays. With from at 1000, a start at 900 is
        // kept for a length of 100 and dropped for 99.
        if (t > to || t + length < from)
            continue;
        ManagedObject *o = existingOccurrence(root, t, candidates, exceptions, cs, ce);
        if (o) {
            // A deleted exception suppresses its time: it is not answered and no row is made in
            // its place, but the span still widens over it.
            const auto *exception = dynamic_cast<const KMCalEventException *>(o);
            if (!exception || !exception->isDeletedException())
                answer << ObjectRef<>(o);
        } else if (store) {
            if (!row)
                row = rowTemplateOf(*root);
            o = createOccurrenceForEvent(root, store, t, duration, *row);
            if (!o)
                continue;
            answer << ObjectRef<>(o);
        } else {
            continue;
        }
        lo = std::min(lo, t);
        hi = std::max(hi, t + length);
    }
    _setMinOccurrenceCacheDate(lo, root);
    _setMaxOccurrenceCacheDate(hi, root);
    return answer;
}

// Pure calculation: no store, cached rows or exceptions are consulted and no span changes, so
// times that have exceptions are still in the list.
QList<Date> KMSeriesExpander::OccurrencesForBXEvent(const ExpandableEventProtocol &event, double from, double to)
{
    const RecurrenceRuleReadOnlyPropertiesProcotol *rule = event.expansionRecurrenceRule();
    if (!rule) {
        KM_LOG_WARN(QStringLiteral("%1 hit unexpected condition!  Event has a nil recurrence rule: %2")
                        .arg(QStringLiteral("+[KMRecurringEventExpander OccurrencesForBXEvent:forTimesBetween:and:]"),
                             event.expansionDescription()));
        return {};
    }
    QList<Date> times =
        KMCalCalendarStore::expandRuleByType(*rule, event.expansionStartTime(), durationUsedByExpansionForBXEvent(event),
                                             event.expansionIsAllDay(), from, to, kNoStopCount);
    // The snapshot stands for its own first occurrence.
    times.removeOne(Date(event.expansionStartTime()));
    return times;
}

// Reads the span afresh on each call, so it sees any widening done since the last one.
ManagedObject *KMSeriesExpander::getExistingOccurrenceOf(KMCalEvent *root, double t, const ObjectList &candidates,
                                                         const ObjectList &exceptions)
{
    return existingOccurrence(root, t, candidates, exceptions, timeOr0(root->localOccurrenceCacheStartDate()),
                              timeOr0(root->localOccurrenceCacheEndDate()));
}

ManagedObject *KMSeriesExpander::existingOccurrence(KMCalEvent *root, double t, const ObjectList &candidates,
                                                    const ObjectList &exceptions, double cs, double ce)
{
    // Exceptions are asked first, so one that replaces the root's own first occurrence wins over
    // the root.
    if (KMCalEventException *exception = _getExceptionForTime(t, exceptions))
        return exception;
    if (root->occurrenceTime() == t)
        return root;
    // Outside the cached span the candidates are not searched at all; such a time ends in null,
    // and OccurrencesForEvent then makes a row for it.
    if (cs <= t && t <= ce)
        for (const ObjectRef<> &candidate : candidates) {
            const auto *event = dynamic_cast<const KMCalEvent *>(candidate.get());
            if (event && !event->isDeleted() && ::timesAreEqual(event->occurrenceTime(), t))
                return candidate.get();
        }
    return nullptr;
}

KMSeriesExpander::AttributeCopies KMSeriesExpander::attributeCopiesOf(const KMCalEvent &root)
{
    AttributeCopies copies;
    // The list holds descriptors, not values; the values are read from the root when each row is
    // made.
    for (const km::ostore::AttributeDesc *a : root.entity()->attributes())
        if (!isOwnPerRow(a->name))
            copies.append({a, isSetThroughAccessor(a->name)});
    return copies;
}

KMSeriesExpander::RowTemplate KMSeriesExpander::rowTemplateOf(const KMCalEvent &root)
{
    RowTemplate row;
    row.copies = attributeCopiesOf(root);
    const km::ostore::EntityDesc *rowEntity = root.entity()->model()->entity(u"KMCalEventOccurrence");
    // True when the row's entity is the root's or descends from it; a model without the row entity
    // leaves it false.
    row.copiesAll = rowEntity && rowEntity->isKindOf(root.entity());
    // One owned object of any kind is enough, and the counting stops mattering once one is found.
    // Roots without any spare each row the call to copyOwnedObjectsFromEvent.
    row.ownsObjects = root.hasNotes() || root.toOne(u"organizer");
    for (const char16_t *key : {u"attendees", u"attachments", u"locations"})
        row.ownsObjects = row.ownsObjects || root.countOf(key) > 0;
    return row;
}

// For a single row. The template is thrown away afterwards, along with what was learnt about the
// rule, so a loop over many times should keep its own and use the other form.
KMCalEventOccurrence *KMSeriesExpander::createOccurrenceForEvent(KMCalEvent *root, KMCalCalendarStore *store,
                                                                 double t, double duration)
{
    RowTemplate row = rowTemplateOf(*root);
    return createOccurrenceForEvent(root, store, t, duration, row);
}

KMCalEventOccurrence *KMSeriesExpander::createOccurrenceForEvent(KMCalEvent *root, KMCalCalendarStore *store,
                                                                 double t, double duration, RowTemplate &row)
{
    const AttributeCopies &copies = row.copies;
    std::optional<KMCalEventOccurrence::CopiedFromRoot> copiedFromRoot;
    // When the row can take every attribute of the root, copiedFromRoot is alive during the insert
    // and is ended right after it, before any value is copied.
    if (row.copiesAll)
        copiedFromRoot.emplace();
    auto occurrence = store->managedObjectContext()->insertAs<KMCalEventOccurrence>(
        QStringLiteral("KMCalEventOccurrence"));
    copiedFromRoot.reset();
    if (!occurrence)
        return nullptr;
    if (occurrence->entity()->isKindOf(root->entity())) {
        // Inherited attributes share their descriptors, so the root's serve the row.
        for (const auto &[a, throughAccessor] : copies) {
            if (throughAccessor)
                occurrence->setValue(a->name, root->value(a->name));
            else
                occurrence->copyAttributeValue(a, *root);
        }
    } else {
        copyPropertiesFromObject(occurrence.get(), root);   // refuses and logs
    }
    occurrence->setToOne(u"rootItem", root);
    // The copies above brought the root's own times along, so the row's time has to be set after
    // them.
    occurrence->setOccurrenceTime(t);
    // The qualified call stores the value in the base class, past the event classes' setValue. A
    // row carries no cached span of its own.
    occurrence->ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
    occurrence->ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());
    // For an all-day row duration counts days, so it is added as calendar days and the end moved
    // to the close of that day. A row starting on the 3rd with duration 2 ends at the end of the
    // 5th.
    if (occurrence->isAllDay())
        occurrence->setEndTime(::endOfDayInTimeZone(::cachedDefaultTimeZone(),
                                                    ::timeByAddingDays(long(std::trunc(duration)), t)));
    else
        occurrence->setEndTime(t + duration);
    // Tags, alarms and the calendar are the root's own objects, whereas notes, attendees and the
    // like are copied for the row further down.
    occurrence->setToMany(u"tags", root->tags());
    occurrence->setToMany(u"alarms", root->toMany(u"alarms"));
    occurrence->setToOne(u"calendar", root->calendar());
    // A new row has no rows of its own to drop, so the event's form of the setter is not needed.
    ManagedObject *rule = root->toOne(u"recurrenceRule");
    occurrence->KMCalCalendarItem::setRecurrenceRuleFixRule(rule, !row.ruleIsExplicit);
    // Once the rule is found explicit, later rows made from the same template skip the fix-up. A
    // missing rule counts as explicit too, as there is nothing to fix.
    if (!row.ruleIsExplicit) {
        const auto *fixed = dynamic_cast<const RecurrenceRuleReadOnlyPropertiesProcotol *>(rule);
        row.ruleIsExplicit = !fixed || KMCalRecurrenceRuleOperations::isExplicit(*fixed);
    }
    if (row.ownsObjects)
        KMCalEventOccurrence::copyOwnedObjectsFromEvent(occurrence.get(), root);
    return occurrence.get();
}

KMCalEventException *KMSeriesExpander::_getExceptionForTime(double t, const ObjectList &exceptions)
{
    for (const ObjectRef<> &candidate : exceptions) {
        auto *exception = dynamic_cast<KMCalEventException *>(candidate.get());
        // Times match when less than a second apart: an original time of 100 matches 100.5 but not
        // 101. Exceptions removed from the store are passed over, while those marking a deleted
        // occurrence are returned, because the caller needs them to suppress that time.
        if (exception && !exception->isDeleted() && std::fabs(exception->originalOccurrenceTime() - t) < 1.0)
            return exception;
    }
    return nullptr;
}

void KMSeriesExpander::_setMinOccurrenceCacheDate(double t, KMCalEvent *root)
{
    // The start only ever moves earlier; an unset start takes whatever time comes first.
    const auto current = root->localOccurrenceCacheStartDate();
    if (current && !(t < current->seconds()))
        return;
    const std::optional<Date> start = t >= Date::kDistantFuture ? std::nullopt : std::optional<Date>(Date(t));
    root->setLocalOccurrenceCacheStartDate(start);
    // A start at or before the root's own leaves nothing earlier to expand, so distant past is
    // stored instead and windows further back count as covered. For a root starting at 500, a
    // start of 400 becomes distant past, while 600 stays as it is.
    if (start && !start->isDistantPast() && root->startDate() && !(*root->startDate() < *start))
        root->ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant::fromValue(Date::distantPast()));
}

void KMSeriesExpander::_setMaxOccurrenceCacheDate(double t, KMCalEvent *root)
{
    // The mirror image of the start: the end only moves later, and an unset end takes any time.
    const auto current = root->localOccurrenceCacheEndDate();
    if (current && !(t > current->seconds()))
        return;
    const std::optional<Date> end = t >= Date::kDistantFuture ? std::nullopt : std::optional<Date>(Date(t));
    root->setLocalOccurrenceCacheEndDate(end);
    const KMCalRecurrenceRule *rule = root->recurrenceRule();
    const auto ruleEnd = rule ? rule->recurrenceEnd() : std::nullopt;
    if (!end || !ruleEnd || end->seconds() == kCacheEndSentinel)
        return;
    // Without an end date, given or already worked out, it cannot be told whether the series is
    // exhausted, so the plain end stays.
    if (!ruleEnd->usesEndDate() && !ruleEnd->hasCachedEndDate())
        return;
    const auto seriesEnd = ruleEnd->usesEndDate() ? ruleEnd->endDate() : ruleEnd->cachedEndDate();
    // Reaching the series' end stores the sentinel, so later windows need no more rows. With a
    // series end of 900, an end of 900 becomes the sentinel and 800 does not.
    if (seriesEnd && !(*seriesEnd > *end))
        root->ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant::fromValue(Date(kCacheEndSentinel)));
}

std::shared_ptr<km::store::IOccurrencesForDatesOperation> KMSeriesExpander::newOccurrencesForDatesOperation() const
{
    return m_makeOperation();
}
