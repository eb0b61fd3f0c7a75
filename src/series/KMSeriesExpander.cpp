#include "series/KMSeriesExpander.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalEvent.h"

double KMSeriesExpander::durationUsedByExpansionForEvent(const KMCalEvent &event)
{
    if (event.isAllDay())
        return double(::daysBetweenInTimeZone(::cachedDefaultTimeZone(), event.endTime(), event.occurrenceTime()));
    return event.duration();
}

double KMSeriesExpander::durationUsedByExpansionForEvent(const km::ostore::ManagedObject *rootEvent) const
{
    const auto *event = dynamic_cast<const KMCalEvent *>(rootEvent);
    return event ? durationUsedByExpansionForEvent(*event) : 0.0;
}

void KMSeriesExpander::registerWithStore()
{
    static KMSeriesExpander expander;
    km::store::IRecurrenceExpander::setRegistered(&expander);
}
