// An alarm: relative (seconds from the start of an event, or from its end when related to the end;
// from the due date of a reminder) or absolute, optionally tied to a place.
#pragma once

#include "platform/base/Date.h"
#include "platform/syscalendar/EKStructuredLocation.h"

#include <optional>

namespace km::syscal {

enum EKAlarmProximity : int { EKAlarmProximityNone = 0, EKAlarmProximityEnter = 1, EKAlarmProximityLeave = 2 };

class EKAlarm {
public:
    EKAlarm() = default;
    static EKAlarm alarmWithAbsoluteDate(km::Date date);
    static EKAlarm alarmWithRelativeOffset(double offset);

    // Relative alarms only (0 for an absolute one).
    double relativeOffset() const { return m_absolute ? 0.0 : m_offset; }
    void setRelativeOffset(double offset);
    // A relative alarm counted from the event's end (RELATED=END).
    bool isRelatedToEnd() const { return !m_absolute && m_relatedToEnd; }
    void setRelatedToEnd(bool on) { m_relatedToEnd = on; }
    const std::optional<km::Date> &absoluteDate() const { return m_absolute; }
    void setAbsoluteDate(std::optional<km::Date> date);
    const std::optional<EKStructuredLocation> &structuredLocation() const { return m_location; }
    void setStructuredLocation(std::optional<EKStructuredLocation> l) { m_location = std::move(l); }
    int proximity() const { return m_proximity; }
    void setProximity(int p) { m_proximity = p; }
    friend bool operator==(const EKAlarm &, const EKAlarm &) = default;

private:
    double m_offset = 0;
    bool m_relatedToEnd = false;
    std::optional<km::Date> m_absolute;
    std::optional<EKStructuredLocation> m_location;
    int m_proximity = EKAlarmProximityNone;
};

} // namespace km::syscal
