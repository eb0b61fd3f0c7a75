// EKCalendar(Tornel): a calendar's colour and the word for its source kind (for log lines).
#pragma once

#include "platform/syscalendar/EKCalendar.h"

#include <QColor>
#include <QString>

namespace km::eventkit {

QColor calendarColor(const km::syscal::EKCalendar &calendar);
// "Local", "Exchange", "CalDAV", "MobileMe", "Subscribed", "Birthdays"; "None" for other kinds.
QString km_sourceDescription(const km::syscal::EKCalendar &calendar);
QString sourceDescriptionForKind(int sourceType);

} // namespace km::eventkit
