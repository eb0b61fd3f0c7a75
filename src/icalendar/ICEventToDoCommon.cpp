/*
 * Sorts properties and alarms common to events and to-dos into fields, and writes the lists and
 * alarms back. Properties without a case here pass to assignCommonProperty(), whose result tells
 * readComponent() whether to keep them as unhandled.
 */
#include "icalendar/ICEventToDoCommon.h"

bool ICEventToDoCommon::assignEventToDoProperty(icalproperty *p)
{
    switch (icalproperty_isa(p)) {
    // Single fields are overwritten, so the last of several GEO properties wins; request statuses
    // and resources are collected in lists.
    case ICAL_GEO_PROPERTY: geographicPosition = ICGeographicPosition::withGeoType(icalproperty_get_geo(p)); return true;
    case ICAL_LOCATION_PROPERTY: location = ICLocation::locationWithProperty(p); return true;
    case ICAL_PRIORITY_PROPERTY: priority = ICPriority::priorityWithProperty(p); return true;
    case ICAL_REQUESTSTATUS_PROPERTY: requestStatuses.append(ICRequestStatus::requestStatusWithProperty(p)); return true;
    case ICAL_RESOURCES_PROPERTY: resources.append(ICResource::resourcesWithProperty(p)); return true;
    default: return assignCommonProperty(p);
    }
}

void ICEventToDoCommon::readAlarmComponents(icalcomponent *c, const QString &unexpectedText)
{
    for (icalcomponent *s : ic::components(c)) {
        if (icalcomponent_isa(s) == ICAL_VALARM_COMPONENT)
            assignAlarmComponent(s);
        else
            ic::reportDroppedPart(unexpectedText.arg(ic::componentKindName(s)));
    }
}

void ICEventToDoCommon::assignAlarmComponent(icalcomponent *c)
{
    icalproperty *action = icalcomponent_get_first_property(c, ICAL_ACTION_PROPERTY);
    if (!action)
        return;
    // The subclass chooses the alarm class; null means it has none for this action, and the list
    // stays free of null entries.
    if (ICAlarmPtr alarm = alarmWithAction(c, icalproperty_get_action(action)))
        alarms.append(alarm);
}

void ICEventToDoCommon::writeEventToDoLists(ic::ItemWriter &w) const
{
    writeLists(w, [&] {
        w.addAll(requestStatuses);
        w.addAll(resources);
    });
}

void ICEventToDoCommon::writeAlarms(ic::ItemWriter &w) const
{
    for (const auto &a : alarms) {
        // The list is public and may hold nulls; skipping them before beginComponent() avoids
        // opening an empty VALARM.
        if (!a)
            continue;
        w.beginComponent(ICAL_VALARM_COMPONENT);
        a->write(w);
        w.endComponent();
    }
}
