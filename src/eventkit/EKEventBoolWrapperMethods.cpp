/*
 * Wraps an event's all-day flag and availability in variants, the latter as a 64-bit integer.
 */
#include "eventkit/EKEventBoolWrapperMethods.h"

namespace km::eventkit {

QVariant isAllDayNumber(const km::syscal::EKEvent &event)
{
    return QVariant(event.isAllDay());
}

QVariant availabilityNumber(const km::syscal::EKEvent &event)
{
    return QVariant(qint64(event.availability()));
}

} // namespace km::eventkit
