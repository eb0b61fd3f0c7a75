/*
 * Finds the calendar item in a store object by comparing its dynamic type with four concrete
 * classes before trying a general cast.
 */
#include "model/CalendarItemCast.h"

#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalTask.h"

#include <typeinfo>

namespace km::model {

KMCalCalendarItem *calendarItemOf(km::ostore::ManagedObject *object)
{
    if (!object)
        return nullptr;
    const std::type_info &type = typeid(*object);
    if (type == typeid(KMCalEvent))
        return static_cast<KMCalEvent *>(object);
    if (type == typeid(KMCalEventOccurrence))
        return static_cast<KMCalEventOccurrence *>(object);
    if (type == typeid(KMCalEventException))
        return static_cast<KMCalEventException *>(object);
    if (type == typeid(KMCalTask))
        return static_cast<KMCalTask *>(object);
    // typeid matches the exact class only, so an object of a class derived from those four is
    // still recognised here.
    return dynamic_cast<KMCalCalendarItem *>(object);
}

} // namespace km::model
