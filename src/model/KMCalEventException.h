// One changed or deleted occurrence of a repeating event. It remembers the occurrence it replaces
// (for an all-day root the day's start, stored in GMT wall-clock form) and, when saved, removes
// the cached occurrence row of that date so the two are never both shown.
#pragma once

#include "model/KMCalEvent.h"

class KMCalEventException : public KMCalEvent {
public:
    static QStringList DefaultSortDescriptors() { return {}; }

    // A new exception in the store: a copy of the exception for the new root (the old one is the
    // caller's to delete).
    static KMCalEventException *ExceptionBasedOnException(KMCalEventException *exception, KMCalEvent *newRoot,
                                                          KMCalCalendarStore *store);
    // Fills the receiver, a newly inserted exception, from an event or occurrence of the series.
    void makeExceptionFromEvent(KMCalEvent *event);

    std::optional<km::Date> originalOccurrenceDate() const;
    // Set exceptionRoot first: its all-day state decides the stored form.
    void setOriginalOccurrenceDate(std::optional<km::Date> date);
    double originalOccurrenceTime() const;
    void setOriginalOccurrenceTime(double t);
    bool isDeletedException() const { return value(u"isDeletedException").toBool(); }
    void setIsDeletedException(bool deleted);
    km::ostore::ManagedObject *exceptionRoot() const { return toOne(u"exceptionRoot"); }

    std::optional<km::Date> effectiveOccurrenceDate() const override { return originalOccurrenceDate(); }
    bool isDetached() const override { return true; }
    km::ostore::ObjectList exceptions() const override;

    void _setupTransientDateFields() override;
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    // Cancels a deleted exception's alarms and deletes the root's cached rows of the replaced date,
    // at once, inside the saving context.
    void _saveActionWithStore(KMCalCalendarStore *store);

protected:
    void awakeFromInsert() override;
};
