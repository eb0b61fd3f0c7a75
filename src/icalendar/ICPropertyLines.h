// Loose property lines (RRULE and EXDATE text kept outside a calendar) read into properties.
#pragma once

#include "icalendar/ICProperty.h"

#include <QStringList>
#include <optional>

// The rules and exception dates found, in order; other properties are ignored. Nothing (nullopt)
// when the lines do not parse or carry any error.
std::optional<QList<ICPropertyPtr>> propertiesWithStrings(const QStringList &lines);
