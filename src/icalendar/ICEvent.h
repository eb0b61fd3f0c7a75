// The VEVENT component.
#pragma once

#include "icalendar/ICEventToDoCommon.h"
#include "icalendar/ICTimeTransparency.h"

// Adds to the shared event and to-do state an end, given as a date or a duration, and a
// transparency. Both end fields are private and change through setters that leave at most one set.
// The public timeTransparency starts as ICAL_TRANSP_NONE in both constructors.
class ICEvent : public ICEventToDoCommon {
public:
    ICEvent();

    static std::shared_ptr<ICEvent> eventWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList);

    icalcomponent_kind componentKind() const override { return ICAL_VEVENT_COMPONENT; }
    void write(ic::ItemWriter &w) const override;

    const ICDatePtr &dateEnd() const { return m_dateEnd; }
    void setDateEnd(const ICDatePtr &d);
    const ICDurationPtr &duration() const { return m_duration; }
    void setDuration(const ICDurationPtr &d);

    std::shared_ptr<ICTimeTransparency> timeTransparency;

protected:
    ICAlarmPtr alarmWithAction(icalcomponent *c, icalproperty_action action) override;

private:
    explicit ICEvent(Reading r);
    ICDatePtr m_dateEnd;
    ICDurationPtr m_duration;
};

using ICEventPtr = std::shared_ptr<ICEvent>;
