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
    // Reads c's alarm subcomponent (each kind maps actions to alarm classes in its own way).
    virtual void assignAlarmComponent(icalcomponent *c) = 0;

    ICGeographicPositionPtr geographicPosition;
    ICLocationPtr location;
    ICPriorityPtr priority;
    QList<ICRequestStatusPtr> requestStatuses;
    QList<ICResourcePtr> resources;
    QList<ICAlarmPtr> alarms;

protected:
    ICEventToDoCommon() = default;
    explicit ICEventToDoCommon(Reading r) : ICComponentCommon(r) {}

    // Reads p when it is a kind of this class or a common kind; false for any other kind.
    bool assignEventToDoProperty(icalproperty *p);
    // Reads the alarms among c's subcomponents; any other one is logged with unexpectedText (%1: its kind).
    void readAlarmComponents(icalcomponent *c, const QString &unexpectedText);
    // The common lists with the request statuses and resources in their place.
    void writeEventToDoLists(icalcomponent *c) const;
    void writeAlarms(icalcomponent *c) const;
};
