// The VEVENT component.
#pragma once

#include "icalendar/ICAlarm.h"
#include "icalendar/ICComponentCommon.h"
#include "icalendar/ICGeographicPosition.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICPriority.h"
#include "icalendar/ICRequestStatus.h"
#include "icalendar/ICResource.h"
#include "icalendar/ICTimeTransparency.h"

class ICEvent : public ICComponentCommon {
public:
    ICEvent();

    static std::shared_ptr<ICEvent> eventWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList);
    void assignAlarmComponent(icalcomponent *c);

    // Fills a missing DTSTAMP first (so the event changes by that field only).
    ic::ComponentPtr newIcalcomponent() const override;

    const ICDatePtr &dateEnd() const { return m_dateEnd; }
    void setDateEnd(const ICDatePtr &d);
    const ICDurationPtr &duration() const { return m_duration; }
    void setDuration(const ICDurationPtr &d);

    ICGeographicPositionPtr geographicPosition;
    ICLocationPtr location;
    ICPriorityPtr priority;
    std::shared_ptr<ICTimeTransparency> timeTransparency;
    QList<ICRequestStatusPtr> requestStatuses;
    QList<ICResourcePtr> resources;
    QList<ICAlarmPtr> alarms;

private:
    explicit ICEvent(Reading r);
    ICDatePtr m_dateEnd;
    ICDurationPtr m_duration;
};

using ICEventPtr = std::shared_ptr<ICEvent>;
