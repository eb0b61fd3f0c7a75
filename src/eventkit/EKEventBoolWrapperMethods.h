// EKEvent(EKEventBoolWrapperMethods): an event's all-day flag and availability as numbers.
#pragma once

#include "platform/syscalendar/EKEvent.h"

#include <QVariant>

namespace km::eventkit {

QVariant isAllDayNumber(const km::syscal::EKEvent &event);
QVariant availabilityNumber(const km::syscal::EKEvent &event);

} // namespace km::eventkit
