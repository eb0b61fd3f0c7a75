/*
 * Builds store objects and dates for imported calendar items; new objects go into the caller's
 * context, which must not be null, and nothing is saved here.
 */
#include "model/KMCalItemICalImport.h"

#include "foundation/dates/DateState.h"
#include "model/KMCalAlarm.h"

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace KMCalItemICalImport {

ObjectList alarmsFromICAlarms(const QList<ICAlarmPtr> &alarms, km::ostore::Context *ctx)
{
    ObjectList made;
    for (const ICAlarmPtr &a : alarms) {
        ObjectRef<KMCalAlarm> alarm = ctx->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        if (!alarm)
            continue;
        const ICAlarmTriggerPtr &trigger = a->trigger();
        if (trigger && !trigger->isRelative() && trigger->dateTime()) {
            alarm->setRelativeTrigger(std::nullopt);
            alarm->setAbsoluteTriggerDate(trigger->dateTime()->date());
        } else {
            // A missing trigger or duration counts as 0 seconds. Each branch clears the other kind
            // of trigger, so an alarm ends up with one kind only.
            const int seconds = trigger && trigger->duration() ? trigger->duration()->valueAsSeconds() : 0;
            alarm->setAbsoluteTriggerDate(std::nullopt);
            alarm->setRelativeTrigger(double(-seconds));
        }
        made.append(ObjectRef<>(alarm.get()));
    }
    return made;
}

km::Date localDateOf(const ICDate &date)
{
    // The zone is changed on a copy, so the caller's value keeps its own.
    ICDate local(date);
    local.setTimeZone(cachedDefaultTimeZone().qTimeZone());
    return local.date();
}

ObjectRef<> newLocationTitled(const QString &title, km::ostore::Context *ctx)
{
    ObjectRef<> location = ctx->insert(QStringLiteral("KMLocation"));
    if (location)
        location->setValue(u"title", title);
    return location;
}

} // namespace KMCalItemICalImport
