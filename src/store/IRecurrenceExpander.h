// Header-only: what the store asks of the series expansion, which lives above it.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Operation.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/FetchOperationProtocol.h"
#include "store/IBXFactory.h"
#include "store/KMFetchRequest.h"
#include "store/ServiceSlot.h"

#include <memory>
#include <optional>

class KMCalCalendarStore;

namespace km::store {

// The operation that turns the repeating events of a window fetch into the snapshots of their
// occurrences in the window (creating and saving the missing rows first).
class IOccurrencesForDatesOperation : public km::Operation, public FetchOperationProtocol {
public:
    virtual void setAllRecurringEvents(const BXObjectList &events) = 0;
    // The events of setAllRecurringEvents come after start: the run loads the request's series
    // meanwhile and then waits for them (or for a cancel). False when the operation cannot.
    virtual bool expectRecurringEvents() { return false; }
    // The repeating events that may occur in the window besides those given (after them, each
    // identifier once), read as objects in the store the operation makes for its run, so a series
    // is loaded once and becomes a snapshot (relationships loaded) only when it is answered or
    // expanded. False when the operation cannot: the caller fetches them as snapshots.
    virtual bool setRecurringEventsRequest(const KMFetchRequest &) { return false; }
    virtual void setFetchStartDate(std::optional<km::Date> date) = 0;
    virtual void setFetchEndDate(std::optional<km::Date> date) = 0;
    virtual void setOnlyReturnCount(bool on) = 0;
    // Not owned; null means the default store (or a per-thread store of it off the main thread).
    virtual void setCalStore(KMCalCalendarStore *store) = 0;
    // Nullopt until a run produced results.
    virtual std::optional<BXObjectList> allEventOccurrences() const = 0;
    virtual qint64 occurrencesCount() const = 0;
};

class IRecurrenceExpander : public ServiceSlot<IRecurrenceExpander> {
public:
    virtual ~IRecurrenceExpander() = default;
    // The duration argument of the rule expansions for a root event: whole days from the start day
    // to the end day for an all-day event (0 for one day), else seconds.
    virtual double durationUsedByExpansionForEvent(const km::ostore::ManagedObject *rootEvent) const = 0;
    // The occurrence objects of a root event in [from, to], ascending: the root for its own first
    // occurrence, exceptions in the places they take, cached rows, and new rows (inserted, not
    // saved); deleted exceptions leave their dates out. Widens the root's cached span. Nothing by
    // default (an expander that only gives durations).
    virtual km::ostore::ObjectList occurrencesForEventBetween(km::ostore::ManagedObject *, double, double,
                                                              const km::ostore::ObjectList &) const
    {
        return {};
    }
    // A new, unconfigured occurrence operation; null from an expander that has none.
    virtual std::shared_ptr<IOccurrencesForDatesOperation> newOccurrencesForDatesOperation() const
    {
        return nullptr;
    }
};

} // namespace km::store
