// Zone abbreviations as weather replies write them ("CEST", "PST") to tz database zones. The zone
// database keeps no such index, so this is the platform's customary table.
#pragma once

#include "foundation/dates/TimeZone.h"

#include <QString>
#include <optional>

// The zone of an abbreviation (upper case as written); nothing for an unknown one.
std::optional<km::TimeZone> nimbra_timeZoneForAbbreviation(const QString &abbreviation);
