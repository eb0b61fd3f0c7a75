// Header-only: what the store's event fetches use of the occurrence cache. The series layer
// registers it; until then repeating events add no occurrences.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/ServiceSlot.h"

#include <functional>

namespace km::store
{

class IOccurrenceExpander : public ServiceSlot<IOccurrenceExpander>
{
public:
    virtual ~IOccurrenceExpander() = default;
    // Caches the series end when the rule ends after a count.
    virtual void cacheEndDateIfNecessary(km::ostore::ManagedObject *event) = 0;
    // The occurrences of a repeating event in the window (at most maxCount), handed to append on
    // the caller's thread; waitUntilFinished false lets cached ranges widen in the background.
    virtual void occurrencesForEvent(km::ostore::ManagedObject *event, km::Date start, km::Date end,
                                     qint64 maxCount, bool waitUntilFinished,
                                     const std::function<void(const km::ostore::ObjectList &)> &append) = 0;
    // Both of the above for each event in turn; an implementation may read the events' cached
    // occurrences at once.
    virtual void occurrencesForEvents(const km::ostore::ObjectList &events, km::Date start, km::Date end,
                                      qint64 maxCount, bool waitUntilFinished,
                                      const std::function<void(const km::ostore::ObjectList &)> &append)
    {
        for (const auto &event : events) {
            cacheEndDateIfNecessary(event.get());
            occurrencesForEvent(event.get(), start, end, maxCount, waitUntilFinished, append);
        }
    }
};

} // namespace km::store
