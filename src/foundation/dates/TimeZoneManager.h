// The list of time zones for the zone pickers: entry 0 the localized "TZAutomatic" text, then one
// map per zone name the system knows ("name", "timeZoneName", "abbrevName", "alternateName").
// Built once per process (in the background when asked); readers see no list or a complete one.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"

#include <QVariantList>

class TimeZoneManager {
public:
    // Builds the list on the first call and returns it; empty after resetRegionsArray() until the
    // background rebuild has stored the new list.
    static QVariantList getRegionsArray();
    // A new list of the zone maps only.
    static QVariantList getRegionsArrayWithoutAutomaticOption();
    static void prepareTimeZones();
    static void resetRegionsArray();
    static int priorityToUse() { return -32768; }
    static void _generateRegionsArray();

    // The list as built now (for tests and the rebuild).
    static QVariantList buildRegionsArray();
    // Forgets the list and the first build.
    static void resetForTesting();
};

// The last "/" part of the zone name with "_" as blanks ("America/New_York" gives "New York").
QString tornel_shortName(const km::TimeZone &zone);
bool sameOffsetAsTimeZoneForDate(const km::TimeZone &zone, const km::TimeZone &other, km::Date date);
