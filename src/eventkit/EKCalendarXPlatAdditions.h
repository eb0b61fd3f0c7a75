// EKCalendar(XPlatAdditions): a calendar's colour as the drawing code takes it, and the title of
// its source as the user sees it.
#pragma once

#include "platform/syscalendar/EKCalendar.h"

#include <QColor>
#include <QString>

namespace km::eventkit {

QColor KMCGColor(const km::syscal::EKCalendar &calendar);
void setKMCGColor(km::syscal::EKCalendar &calendar, const QColor &color);
// The localized "Local" for the local source, whatever its own title; else the source's title.
QString sourceTitle(const km::syscal::EKCalendar &calendar);

} // namespace km::eventkit
