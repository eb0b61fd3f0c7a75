// The series expansion over stored events: occurrence objects of a root event in a window (reusing
// cached rows, creating the missing ones, widening the cached span) and the start times of an
// event snapshot. The store reaches it through IRecurrenceExpander (registered by SeriesServices).
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/IRecurrenceExpander.h"

#include <QList>

#include <functional>
#include <memory>
#include <utility>

class ExpandableEventProtocol;
class KMCalCalendarStore;
class KMCalEvent;
class KMCalEventException;
class KMCalEventOccurrence;

class KMSeriesExpander : public km::store::IRecurrenceExpander {
public:
    using ObjectList = km::ostore::ObjectList;
    static constexpr qint64 kNoStopCount = 2147483647;
    // Makes the window fetches' occurrence operations (the operation's class lies above this one).
    using OperationFactory = std::function<std::shared_ptr<km::store::IOccurrencesForDatesOperation>()>;

    explicit KMSeriesExpander(OperationFactory makeOperation) : m_makeOperation(std::move(makeOperation)) {}

    // All-day: whole days from the start day to the end day in the default zone; else the duration.
    static double durationUsedByExpansionForEvent(const KMCalEvent &event);
    static double durationUsedByExpansionForBXEvent(const ExpandableEventProtocol &event);
    double durationUsedByExpansionForEvent(const km::ostore::ManagedObject *rootEvent) const override;

    // Occurrence objects of the root in [from, to], ascending. A root without a rule loses its rule
    // and cache and answers nothing.
    static ObjectList OccurrencesForEvent(KMCalEvent *root, double from, double to, const ObjectList &exceptions);
    ObjectList occurrencesForEventBetween(km::ostore::ManagedObject *rootEvent, double from, double to,
                                          const ObjectList &exceptions) const override;
    // Start times of a snapshot's occurrences in [from, to] without its own start.
    static QList<km::Date> OccurrencesForBXEvent(const ExpandableEventProtocol &event, double from, double to);

    // The exception, the root itself, or a cached row (from candidates) standing for time t; null.
    static km::ostore::ManagedObject *getExistingOccurrenceOf(KMCalEvent *root, double t,
                                                              const ObjectList &candidates,
                                                              const ObjectList &exceptions);
    // The root's attributes as each new row gets them: model order, without "uid" and the times and
    // span a new row sets for itself; true marks the keys the event classes' setValue routes through
    // accessors, the others are stored as they are.
    using AttributeCopies = QList<std::pair<const km::ostore::AttributeDesc *, bool>>;
    static AttributeCopies attributeCopiesOf(const KMCalEvent &root);
    // What the new rows of one series take from its root, worked out once for the series' rows.
    struct RowTemplate {
        AttributeCopies copies;
        bool copiesAll = false;        // the row's entity has every attribute of the root's
        bool ownsObjects = true;       // notes, attendees, attachments, locations or an organizer to copy
        bool ruleIsExplicit = false;   // the rule fix-up would change nothing (learnt from the first row)
    };
    static RowTemplate rowTemplateOf(const KMCalEvent &root);
    // A new row of the root at t (inserted, not saved).
    static KMCalEventOccurrence *createOccurrenceForEvent(KMCalEvent *root, KMCalCalendarStore *store, double t,
                                                          double duration);
    // The same from the series' template; made before the series' first row, kept until its last.
    static KMCalEventOccurrence *createOccurrenceForEvent(KMCalEvent *root, KMCalCalendarStore *store, double t,
                                                          double duration, RowTemplate &row);
    static KMCalEventException *_getExceptionForTime(double t, const ObjectList &exceptions);
    // Widen the cached span; the sentinels mark rows from the first occurrence on / up to the end.
    static void _setMinOccurrenceCacheDate(double t, KMCalEvent *root);
    static void _setMaxOccurrenceCacheDate(double t, KMCalEvent *root);

    std::shared_ptr<km::store::IOccurrencesForDatesOperation> newOccurrencesForDatesOperation() const override;

private:
    // getExistingOccurrenceOf with the root's cached span [cs, ce] read once by the caller.
    static km::ostore::ManagedObject *existingOccurrence(KMCalEvent *root, double t, const ObjectList &candidates,
                                                         const ObjectList &exceptions, double cs, double ce);

    OperationFactory m_makeOperation;
};
