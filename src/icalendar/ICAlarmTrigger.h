// The TRIGGER property: a duration from the start or the end, or an absolute date-time.
#pragma once

#include "icalendar/ICDate.h"
#include "icalendar/ICDuration.h"

// m_isRelative decides which fields count: the duration and its anchor when true, the date-time
// when false. The fields of the other form are ignored in writing.
class ICAlarmTrigger : public ICProperty {
public:
    // Returns null only for a null property.
    static std::shared_ptr<ICAlarmTrigger> alarmTriggerWithProperty(icalproperty *p);
    ic::PropertyPtr newIcalproperty() const override;

    bool isRelative() const { return m_isRelative; }
    // The setters are independent: setDuration() or setDateTime() does not switch the form, so
    // this has to be set to match.
    void setIsRelative(bool r) { m_isRelative = r; }
    const ICDurationPtr &duration() const { return m_duration; }
    void setDuration(const ICDurationPtr &d) { m_duration = d; }
    bool relativeToStartTime() const { return m_relativeToStart; }
    void setRelativeToStartTime(bool s) { m_relativeToStart = s; }
    const ICDatePtr &dateTime() const { return m_dateTime; }
    void setDateTime(const ICDatePtr &d) { m_dateTime = d; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    friend struct ICCoding;
    bool m_isRelative = false;
    ICDurationPtr m_duration;
    // False means relative to the end, which is also the state of a new trigger.
    bool m_relativeToStart = false;
    ICDatePtr m_dateTime;
    QTimeZone m_timeZone;
    ICXParameterList m_xParameters;
};

using ICAlarmTriggerPtr = std::shared_ptr<ICAlarmTrigger>;
