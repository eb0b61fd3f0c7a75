/*
 * Connects the series code to the store through process-wide registrations.
 */
#include "series/SeriesServices.h"

#include "series/KMGetActualOccurrencesForDates.h"
#include "series/KMSeriesExpander.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"
#include "store/KMCalCalendarStoreSpanEdits.h"

void SeriesServices::registerServices()
{
    // Static because the registry is handed a bare pointer to it; repeated calls register the same
    // expander again.
    static KMSeriesExpander expander([] { return std::make_shared<KMGetActualOccurrencesForDates>(); });
    km::store::IRecurrenceExpander::setRegistered(&expander);
    KMCalCalendarStoreOccurrenceCache::registerWithStore();
    KMCalCalendarStoreSpanEdits::registerWithStore();
}
