// What the event and task imports from iCalendar share: alarms made from VALARMs, dates read as
// wall-clock dates of the default zone, and new locations.
#pragma once

#include "icalendar/ICAlarm.h"
#include "icalendar/ICDate.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"

namespace KMCalItemICalImport {

// One new alarm per VALARM: an absolute trigger as it stands, a relative one with its sign
// reversed (15 minutes before is 900).
km::ostore::ObjectList alarmsFromICAlarms(const QList<ICAlarmPtr> &alarms, km::ostore::Context *ctx);
// The value's civil fields read in the default zone (dates of all-day items).
km::Date localDateOf(const ICDate &date);
// A new location with the title.
km::ostore::ObjectRef<> newLocationTitled(const QString &title, km::ostore::Context *ctx);

} // namespace KMCalItemICalImport
