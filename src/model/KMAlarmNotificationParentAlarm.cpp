// Members of KMAlarmNotification that read the parent alarm.
#include "model/KMAlarmNotification.h"

#include "model/KMCalAlarm.h"
#include "model/KMCalCalendarItemProtocol.h"

// The first of task, event and note that is set decides; one that is no KMCalCalendarItemProtocol
// gives false at once. A missing parent alarm or an absolute one gives false too.
bool KMAlarmNotification::isRelativeOffsetToAllDayItem() const
{
    const auto *alarm = dynamic_cast<const KMCalAlarm *>(toOne(u"parentAlarm"));
    if (!alarm || !alarm->usesRelativeTrigger())
        return false;
    for (QStringView key : {u"task", u"event", u"note"}) {
        if (const auto *item = dynamic_cast<const KMCalCalendarItemProtocol *>(toOne(key)))
            return item->isAllDay();
        if (toOne(key))
            return false;
    }
    return false;
}
