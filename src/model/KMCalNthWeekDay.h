// One "nth weekday of the month" entry of a stored recurrence rule (the second Tuesday, the last
// Friday). Rules hand their entries out as KMCalNthWeekDayRef handles that keep the object alive.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"
#include "recurrence/RecurrenceRuleProtocols.h"

class KMCalNthWeekDay : public km::ostore::ManagedObject, public KMCalCalendarStoreObject, public nthWeekDayProtocol {
public:
    // The stored week number when it lies in -1..5, else -1 (logged; the row keeps its value).
    int weekNumber() const;

    int dow() const override;
    void setDow(int dow) override;
    int weekNum() const override { return weekNumber(); }
    void setWeekNum(int weekNum) override;

    // Both stored numbers present and equal.
    bool isEqualToKMCalNthWeekDay(const KMCalNthWeekDay *other) const;
    // A new entry in the same context with the same numbers; it belongs to no rule.
    km::ostore::ObjectRef<KMCalNthWeekDay> copy() const;

    // A handle holding the object.
    static KMCalNthWeekDayRef ref(const km::ostore::ObjectRef<KMCalNthWeekDay> &entry);
    // The stored entry behind a handle, or null when the handle holds another kind of entry.
    static KMCalNthWeekDay *fromRef(const KMCalNthWeekDayRef &ref);
};
