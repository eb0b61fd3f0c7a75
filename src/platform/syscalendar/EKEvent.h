// An event, or one occurrence of a repeating event.
#pragma once

#include "platform/syscalendar/EKCalendarItem.h"

namespace km::syscal {

enum EKSpan : int { EKSpanThisEvent = 0, EKSpanFutureEvents = 1 };
enum EKEventStatus : int { EKEventStatusNone = 0, EKEventStatusConfirmed = 1, EKEventStatusTentative = 2, EKEventStatusCanceled = 3 };
enum EKEventAvailability : int {
    EKEventAvailabilityNotSupported = -1, EKEventAvailabilityBusy = 0, EKEventAvailabilityFree = 1,
    EKEventAvailabilityTentative = 2, EKEventAvailabilityUnavailable = 3,
};

class EKEvent;
using EKEventPtr = std::shared_ptr<EKEvent>;

class EKEvent : public EKCalendarItem {
public:
    static EKEventPtr eventWithEventStore(EKEventStore *store);
    EKEvent() = default;
    EKEvent(const EKEvent &other) = default;

    // "<calendar>:<UID>", and "/RID=<whole seconds since 2001>" for a detached occurrence.
    QString eventIdentifier() const;
    km::Date startDate() const { return m_start; }
    void setStartDate(km::Date d) { m_start = d; }
    // All-day: the next midnight after the last day.
    km::Date endDate() const { return m_end; }
    void setEndDate(km::Date d) { m_end = d; }
    bool isAllDay() const { return m_allDay; }
    void setAllDay(bool a) { m_allDay = a; }
    // The original start of this occurrence (the start for a single event).
    std::optional<km::Date> occurrenceDate() const { return m_occurrenceDate; }
    bool isDetached() const { return m_detached; }
    int status() const { return m_status; }
    void setStatus(int s) { m_status = s; }
    int availability() const { return m_availability; }
    void setAvailability(int a) { m_availability = a; }
    const std::optional<EKParticipant> &organizer() const { return m_organizer; }
    QString birthdayContactIdentifier() const { return {}; }

protected:
    bool refreshFromStore() override;

private:
    friend class EKEventStore;
    friend struct StoreCore;
    km::Date m_start, m_end;
    bool m_allDay = false;
    std::optional<km::Date> m_occurrenceDate;
    bool m_detached = false;
    int m_status = EKEventStatusNone;
    int m_availability = EKEventAvailabilityBusy;
    std::optional<EKParticipant> m_organizer;
    // The occurrence's wall time in the master's zone (RECURRENCE-ID of an override to write).
    icaltimetype m_occurrenceWall = icaltime_null_time();
    bool m_isOccurrenceOfSeries = false;
};

} // namespace km::syscal
