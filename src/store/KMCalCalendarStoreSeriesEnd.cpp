// Questions about repeating events the store answers without building the occurrence cache: the
// cached end of a count-limited series and whether an event has an occurrence in a window.
#include "store/KMCalCalendarStore.h"

#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Log.h"
#include "recurrence/KMRecurringEventExpander.h"
#include "store/IRecurrenceExpander.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

using km::Date;
using km::ostore::ManagedObject;

namespace {

// Series longer than this get no cached end: expanding them up front costs too much.
constexpr qint64 kMaximumCountForCachedEnd = 125;

// The expansion of a root event's own rule; none without a registered expander.
QList<Date> expandEvent(const KMCalEvent &root, const RecurrenceRuleReadOnlyPropertiesProcotol &rule, double from,
                        double to, qint64 stopAfter)
{
    const auto *expander = km::store::IRecurrenceExpander::registered();
    if (!expander) {
        KM_LOG_ERROR(QStringLiteral("No recurrence expander is registered with the calendar store"));
        return {};
    }
    // The duration is asked of the registered expander, so the occurrences found here span the
    // same length as in its own expansion.
    return KMCalCalendarStore::expandRuleByType(rule, root.startTime(), expander->durationUsedByExpansionForEvent(&root), root.isAllDay(), from,
                        to, stopAfter);
}

} // namespace

// Picks the expansion by recurrence type and passes the rest on unchanged. It needs no registered
// expander, since the caller supplies the duration. An unknown type gives an empty list, which
// callers take as no occurrences.
QList<Date> KMCalCalendarStore::expandRuleByType(const RecurrenceRuleReadOnlyPropertiesProcotol &rule, double start,
                                                 double duration, bool allDay, double from, double to, qint64 stopAfter)
{
    using E = KMRecurringEventExpander;
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceDaily: return E::PerformDailyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stopAfter);
    case KMCalRecurrenceWeekly: return E::PerformWeeklyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stopAfter);
    case KMCalRecurrenceMonthly: return E::PerformMonthlyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stopAfter);
    case KMCalRecurrenceYearly: return E::PerformYearlyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stopAfter);
    default: return {};
    }
}

// Expands a root's series from its first start, stops after the rule's own count and stores the
// last date found. Each early return leaves the rule's cached end as it was.
void KMCalCalendarStore::setCachedEndDateForRecurringEvent(ManagedObject *eventObject)
{
    auto *event = dynamic_cast<KMCalEvent *>(eventObject);
    if (!event || !event->isRootEvent())
        return;
    KMCalRecurrenceRule *rule = event->hasRecurrence() ? event->recurrenceRule() : nullptr;
    if (!rule)
        return;
    const auto end = rule->recurrenceEnd();
    // The kind of end is tested before the count is read, as the count only matters for a series
    // without an end date. A count of 125 is still expanded, one of 126 is not.
    if (!end || end->usesEndDate() || end->occurrenceCount() > kMaximumCountForCachedEnd)
        return;
    const QList<Date> dates = expandEvent(*event, *rule, event->startTime(), Date::kDistantFuture, end->occurrenceCount());
    // The list is empty when no expander is registered or the type is unknown; last() must not be
    // called on it then.
    if (!dates.isEmpty())
        rule->setCachedRecurrenceEndTime(dates.last().seconds());
}

// Goes from cheap to costly and stops at the first answer: the event's own dates, the bounds of
// the series, counts of cached rows and exceptions, and last an expansion of the rule.
bool KMCalCalendarStore::eventHasOccurrenceBetweenAnd(ManagedObject *eventObject, Date windowStart, Date windowEnd)
{
    auto *event = dynamic_cast<KMCalEvent *>(eventObject);
    if (!event)
        return false;
    // Touching counts as inside: with a window from 10:00, an event ending at 10:00 passes. An
    // event without an end date fails.
    const auto endsInOrAfterWindow = [&] { return event->endDate() && *event->endDate() >= windowStart; };
    if (event->isKindOfEntity(u"KMCalEventEK")) {
        if (endsInOrAfterWindow() && event->startDate() && *event->startDate() <= windowEnd)
            return true;
        KM_LOG_WARN(QStringLiteral("WARNING: KMCalEventEK sent to KMCalCalendarStore:event:hasOccurrenceBetween:and: -- "
                                   "this method doesn't search for other occurrences of EK events to see if they might "
                                   "fall in the given date range"));
        return false;
    }
    if (endsInOrAfterWindow() && event->occurrenceDate() && *event->occurrenceDate() <= windowEnd)
        return true;
    const auto *rule = dynamic_cast<const RecurrenceRuleReadOnlyPropertiesProcotol *>(event->safeRecurrenceRule());
    if (!rule || !event->startDate() || !(*event->startDate() < windowEnd))
        return false;

    std::optional<Date> seriesEnd;
    // A count-limited series has a known end only if one was cached. Otherwise, as for counts
    // above 125, seriesEnd stays empty and the search goes on without that bound.
    if (const auto end = rule->recurrenceEnd())
        seriesEnd = end->usesEndDate() ? end->endDate() : (end->hasCachedEndDate() ? end->cachedEndDate() : std::nullopt);
    if (seriesEnd && !(*seriesEnd > windowStart))
        return false;

    KMFetchRequest cached = KMCalCalendarStoreFetchRequests::eventOccurrenceFetchRequestForEventStartDateEndDate(event, windowStart, windowEnd);
    if (m_context->count(cached) > 0)
        return true;
    // Only the entity changes, so the exceptions are counted with the same event and window
    // conditions as the rows above.
    cached.entityName = QStringLiteral("KMCalEventException");
    if (m_context->count(cached) > 0)
        return true;

    // The series has to be expanded from its root, whose start time and rule generate the dates;
    // an event without a rootItem stands for itself.
    auto *root = dynamic_cast<KMCalEvent *>(event->toOne(u"rootItem"));
    if (!root)
        root = event;
    const auto *rootRule = dynamic_cast<const RecurrenceRuleReadOnlyPropertiesProcotol *>(root->safeRecurrenceRule());
    // One date settles the question, so the expansion may stop after the first.
    return rootRule && !expandEvent(*root, *rootRule, windowStart.seconds(), windowEnd.seconds(), 1).isEmpty();
}
