// What VEVENT and VTODO share beyond the common properties: place, priority, request statuses,
// resources and alarms.
#pragma once

#include "icalendar/ICAlarm.h"
#include "icalendar/ICComponentCommon.h"
#include "icalendar/ICGeographicPosition.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICPriority.h"
#include "icalendar/ICRequestStatus.h"
#include "icalendar/ICResource.h"

class ICEventToDoCommon : public ICComponentCommon {
public:
    // Reads the alarm subcomponent c by its ACTION (nothing without one).
    void assignAlarmComponent(icalcomponent *c);

    ICGeographicPositionPtr geographicPosition;
    ICLocationPtr location;
    ICPriorityPtr priority;
    QList<ICRequestStatusPtr> requestStatuses;
    QList<ICResourcePtr> resources;
    QList<ICAlarmPtr> alarms;

protected:
    ICEventToDoCommon() = default;
    explicit ICEventToDoCommon(Reading r) : ICComponentCommon(r) {}

    // The alarm of c for its action; each kind maps actions to alarm classes in its own way.
    virtual ICAlarmPtr alarmWithAction(icalcomponent *c, icalproperty_action action) = 0;

    // Reads c with the zones given: each property by readOwn(p) (true when it took it), else by
    // this class and the common table, keeping others (logged with unhandledText); then the alarms among
    // the subcomponents (any other one logged with unexpectedText, %1: its kind).
    template <class ReadOwn>
    void readComponent(icalcomponent *c, const ICTimeZoneList &zones, ReadOwn &&readOwn, const QString &unhandledText,
                       const QString &unexpectedText)
    {
        timeZoneList = zones;
        for (icalproperty *p : ic::properties(c)) {
            if (!readOwn(p) && !assignEventToDoProperty(p))
                keepUnhandledProperty(p, unhandledText);
        }
        readAlarmComponents(c, unexpectedText);
        finishReading();
    }
    // The common lists with the request statuses and resources in their place.
    void writeEventToDoLists(ic::ItemWriter &w) const;
    void writeAlarms(ic::ItemWriter &w) const;

private:
    bool assignEventToDoProperty(icalproperty *p);
    void readAlarmComponents(icalcomponent *c, const QString &unexpectedText);
};
