// Members of KMCalCalendarItem that need the stored rule's class.
#include "model/KMCalCalendarItem.h"

#include "model/KMCalRecurrenceRule.h"

KMCalRecurrenceRule *KMCalCalendarItem::recurrenceRule() const
{
    return dynamic_cast<KMCalRecurrenceRule *>(toOne(u"recurrenceRule"));
}
