/*
 * Turns a reminder into the values of the task that mirrors it, and the task's alarms and
 * locations back into reminder alarms. For an update, the change test compares the attached
 * reminder with the stored values, and the task is read again if they differ; a plain copy skips
 * the test. Both directions work on m_task and the reminder attached to it. Dates have to be read
 * before alarms, since the alarm rules depend on the task's due date and on whether it has a time.
 * Alarms with a place become locations, the others become alarms.
 */
#include "eventkit/KMCalTaskEKReminderAdditions.h"

#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/EventKitController.h"
#include "eventkit/KMCalTaskBusinessLogicEK.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/ILocationProperties.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"

#include <algorithm>
#include <cmath>
#include <functional>

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::syscal::EKAlarm;
using km::syscal::EKReminder;
using km::syscal::EKReminderPtr;

namespace {

// The due time of a task whose due date has no time is 23:59:59 of the due day.
constexpr double kEndOfDayOffset = 86399;
// Stamps closer than this count as the same modification (file times carry nanoseconds).
constexpr double kStampTolerance = 0.05;

std::optional<Date> dateOf(const QVariant &v)
{
    return KMCalCalendarItem::dateFrom(v);
}

// The comparison is exact and a missing date matches nothing: two missing dates are unequal here,
// so an alarm without an absolute date can't pass for one at the due time of a task without a due
// date.
bool sameSeconds(std::optional<Date> a, std::optional<Date> b)
{
    return a && b && a->seconds() == b->seconds();
}

std::optional<km::DateComponents> componentsValue(const QVariant &v)
{
    // The type is checked first because value() would turn other content into default components,
    // and a missing value would then look like a present one.
    if (v.metaType() != QMetaType::fromType<km::DateComponents>())
        return std::nullopt;
    return v.value<km::DateComponents>();
}

// Both missing: equal; one missing: unequal; else field by field.
bool sameComponents(const QVariant &stored, const std::optional<km::syscal::DateComponents> &ek)
{
    const std::optional<km::DateComponents> mine = componentsValue(stored);
    if (!mine && !ek)
        return true;
    if (!mine || !ek)
        return false;
    return km::isEqualToNSDateComponent(*mine, KMCalTaskBusinessLogicEK::dateComponentsFromEK(*ek));
}

QList<EKAlarm> alarmsWithoutPlace(const QList<EKAlarm> &alarms)
{
    QList<EKAlarm> out;
    for (const EKAlarm &a : alarms)
        if (!a.structuredLocation())
            out.append(a);
    return out;
}

QList<EKAlarm> alarmsWithPlace(const QList<EKAlarm> &alarms)
{
    QList<EKAlarm> out;
    for (const EKAlarm &a : alarms)
        if (a.structuredLocation())
            out.append(a);
    return out;
}

// Each of the task's objects takes one still unmatched alarm of the pool; false when one finds none.
template<class T>
bool matchEachOnce(const ObjectList &mine, QList<EKAlarm> pool, const std::function<bool(const T &, const EKAlarm &)> &matches)
{
    // The pool is a copy, so taking alarms out leaves the caller's list alone. Alarms left over at
    // the end go unnoticed, which is why the callers compare the sizes first.
    for (const ObjectRef<> &o : mine) {
        const auto *item = dynamic_cast<const T *>(o.get());
        if (!item)
            return false;
        const auto match = std::find_if(pool.begin(), pool.end(), [&](const EKAlarm &a) { return matches(*item, a); });
        if (match == pool.end())
            return false;
        // A used alarm leaves the pool so that duplicates are counted: two task alarms at 09:00
        // against a pool of 09:00 and 10:00 fail, as the second one finds only 10:00.
        pool.erase(match);
    }
    return true;
}

void deleteAll(KMCalTask &task, QStringView key)
{
    // Objects already deleted are passed over, and the relation is emptied afterwards so that it
    // doesn't keep pointing at deleted ones. The task needs a context here, which the reading
    // method checks before it calls.
    for (const ObjectRef<> &o : task.toMany(key))
        if (!o->isDeleted())
            task.context()->deleteObject(o.get());
    task.setToMany(key, {});
}

} // namespace

// ---- reading ----------------------------------------------------------------------------------

void KMCalTaskEKReminderAdditions::copyDataFromEkReminderAsReminder(const EKReminderPtr &reminder, bool mirror)
{
    if (!reminder)
        return;
    // The identifier goes in before the fields are read because the icon and colour are looked up
    // under it.
    if (mirror)
        m_task.setValue(u"externalIdentifier", km::eventkit::safeExternalCalendarIdentifier(*reminder));
    // The reading method takes its reminder from the task, so even a plain copy attaches it for
    // the time of the call.
    m_task.setEkReminder(reminder);
    _updateCoreDataPropertiesFromEKAsReminder(mirror);
    if (!mirror)
        m_task.setEkReminder(nullptr);
}

bool KMCalTaskEKReminderAdditions::updateDataIfNecessaryFromEkReminder(const EKReminderPtr &reminder)
{
    if (reminder)
        m_task.setEkReminder(reminder);
    if (!_coreDataPropertiesNeedUpdating())
        return false;
    KM_LOG_VERBOSE(QStringLiteral("Updating Core Data Properties for %1").arg(m_task.title()));
    _updateCoreDataPropertiesFromEKAsReminder(true);
    return true;
}

// Order matters: the dates come before the alarms, because kmAlarmsForEKAlarms asks the task for
// its due date. Old alarms, locations and the old recurrence rule are deleted and made anew, not
// merged, so nothing should hold on to them across a reading.
void KMCalTaskEKReminderAdditions::_updateCoreDataPropertiesFromEKAsReminder(bool mirror)
{
    const EKReminderPtr r = m_task.ekReminder();
    if (!r || !m_task.context())
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(m_task.context());
    KMCalTaskBusinessLogicEK logic(m_task.businessLogic());

    m_task.setTitle(r->title());
    deleteAll(m_task, u"locations");
    logic.setStartDateInfoFromEKReminder(*r);
    logic.setDueDateInfoFromEKReminder(*r);
    // These raw components are what the change test later compares with the reminder, by the same
    // key names; the spelling of endDateComponennts has to stay alike wherever it is used.
    m_task.ManagedObject::setValue(u"startDateComponents",
                                   KMCalTaskBusinessLogicEK::dateComponentsValue(r->startDateComponents()));
    m_task.ManagedObject::setValue(u"endDateComponennts",
                                   KMCalTaskBusinessLogicEK::dateComponentsValue(r->dueDateComponents()));
    if (r->completed()) {
        m_task.ManagedObject::setValue(u"percentComplete", qlonglong(100));
        m_task.ManagedObject::setValue(u"completedDate", KMCalCalendarItem::dateValue(r->completionDate()));
    } else {
        m_task.ManagedObject::setValue(u"percentComplete", qlonglong(0));
        m_task.ManagedObject::setValue(u"completedDate", QVariant());
    }
    m_task.ManagedObject::setValue(u"readOnly", false);
    m_task.setNotes(r->notes());
    // createdDate holds the reminder's modification stamp, not a creation time. The change test
    // reads it back to see whether the reminder has moved on since.
    m_task.ManagedObject::setValue(u"createdDate", KMCalCalendarItem::dateValue(r->lastModifiedDate()));

    const QVariant icon = logic.extraDictionaryValueForKeyFromEkReminder(KMCalTaskBusinessLogicEK::kIconString, *r);
    // An icon that is missing or empty in the extra data leaves the task's present icon as it is;
    // a missing colour below is treated the same way.
    if (icon.metaType() == QMetaType::fromType<QString>() && !icon.toString().isEmpty())
        m_task.ManagedObject::setValue(u"icon", icon);
    const QVariant color = logic.extraDictionaryValueForKeyFromEkReminder(KMCalTaskBusinessLogicEK::kItemColor, *r);
    if (color.isValid() && !color.isNull())
        m_task.ManagedObject::setValue(u"itemColor", color);

    m_task.setPriority(KMCalTaskBusinessLogicEK::KMCalPriorityForEKPriority(r->priority()));

    deleteAll(m_task, u"alarms");
    const ObjectList alarms = kmAlarmsForEKAlarms(r->alarms());
    m_task.setToMany(u"alarms", alarms);
    const ObjectList locations = kmLocationsForEKAlarms(r->alarms());
    m_task.setToMany(u"locations", locations);
    m_task.setPrimitiveValue(u"alarmCountInternal", qlonglong(alarms.size()));
    m_task.setPrimitiveValue(u"locationCountInternal", qlonglong(locations.size()));

    // The link is cut before the old rule is deleted, and both happen before a new rule is made,
    // so a reminder without rules leaves the task with none.
    if (km::ostore::ManagedObject *old = m_task.toOne(u"recurrenceRule")) {
        m_task.setToOne(u"recurrenceRule", nullptr);
        m_task.context()->deleteObject(old);
    }
    ObjectRef<KMCalRecurrenceRule> rule;
    if (r->hasRecurrenceRules())
        rule = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
            &r->recurrenceRules().last(), false, store, std::nullopt);
    m_task.setRecurrenceRuleFixRule(rule.get(), false);
    m_task.setPrimitiveValue(u"hasRecurrenceInternal", qlonglong(rule ? 1 : 0));

    if (!mirror) {
        cacheRelatedData();
        return;
    }
    EventKitController *controller = EventKitController::registeredController();
    KMProject *project = controller ? controller->kmProjectWithEKCalendarUsingStore(r->calendar(), store) : nullptr;
    if (project && project->title().isEmpty())
        KM_LOG_ERROR(QStringLiteral("EKReminder Project is NULL: Calendar: %1, project: %2")
                         .arg(r->calendar() ? r->calendar()->title() : QString(),
                              project->value(u"externalIdentifier").toString()));
    m_task.setToOne(u"project", project);
}

// ---- the change test --------------------------------------------------------------------------

bool KMCalTaskEKReminderAdditions::_coreDataPropertiesNeedUpdating()
{
    const EKReminderPtr r = m_task.ekReminder();
    if (!r)
        return false;
    const std::optional<Date> modified = r->lastModifiedDate();
    const std::optional<Date> seen = dateOf(m_task.value(u"createdDate"));
    if (modified && seen) {
        // Rounded to microseconds: 0.05 s apart in file times must not read as 0.0499999.
        const double apart = std::round(std::abs(modified->seconds() - seen->seconds()) * 1e6) / 1e6;
        if (apart >= kStampTolerance)
            return true;
        // With matching stamps, two completed sides count as current without a look at the other
        // fields.
        if (r->completed() && m_task.isCompleted())
            return false;
    }

    if (!sameComponents(m_task.value(u"endDateComponennts"), r->dueDateComponents()))
        return true;
    if (!sameComponents(m_task.value(u"startDateComponents"), r->startDateComponents()))
        return true;
    const QString title = m_task.title();
    // The null test is needed on its own: Qt compares a null string equal to an empty one, so an
    // unset title would pass against an untitled reminder.
    if (title.isNull() || title != r->title())
        return true;
    if (m_task.isCompleted() != r->completed())
        return true;
    const KMProject *project = m_task.project();
    const QString listIdentifier = r->calendar() ? r->calendar()->calendarIdentifier() : QString();
    if (!project || project->value(u"externalIdentifier").toString() != listIdentifier)
        return true;
    // Compared on the task's scale: a reminder at 3 reads as 5 and agrees with a task at 5. Values
    // above 9 are not compared and don't cause a new reading by themselves.
    if (r->priority() <= 9 &&
        KMCalTaskBusinessLogicEK::KMCalPriorityForEKPriority(r->priority()) != m_task.priority())
        return true;
    const bool taskHasAlarms = m_task.hasAlarm();
    if (taskHasAlarms != r->hasAlarms()) {
        // Alarms removed from the reminder must leave the task too.
        if (taskHasAlarms)
            return true;
        // Reached when the reminder has alarms and the task has none. If all of them carry a
        // place, the filtered pool is empty, which agrees with a task without alarms.
        if (!kmAlarmsAreSameAsEkAlarms(r->alarms()))
            return true;
    }
    if (m_task.hasLocation() && !kmLocationsAreSameAsEkAlarms(r->alarms()))
        return true;
    if (m_task.hasNotes() != r->hasNotes() || (r->hasNotes() && m_task.notes() != r->notes()))
        return true;
    if (m_task.hasRecurrence() != r->hasRecurrenceRules())
        return true;
    if (!r->hasRecurrenceRules())
        return false;
    const KMCalRecurrenceRule *rule = m_task.recurrenceRule();
    return !rule || !rule->isEqualToEkRecurrenceRule(&r->recurrenceRules().first());
}

// ---- alarms and locations ---------------------------------------------------------------------

bool KMCalTaskEKReminderAdditions::dueAtTime(const EKAlarm &alarm) const
{
    return m_task.dueDateIncludesTime() && sameSeconds(alarm.absoluteDate(), m_task.dueDate());
}

double KMCalTaskEKReminderAdditions::relativeTriggerForOffset(double offset) const
{
    // The sign turns round because the task counts seconds back from the due time. With a time, an
    // offset of -900 becomes 900. Without one the due time is 23:59:59, while the offset counts
    // from the start of the day: 32400 (09:00) becomes 86399 - 32400 = 53999.
    return m_task.dueDateIncludesTime() ? -offset : kEndOfDayOffset - offset;
}

ObjectList KMCalTaskEKReminderAdditions::kmAlarmsForEKAlarms(const QList<EKAlarm> &alarms)
{
    ObjectList made;
    for (const EKAlarm &a : alarmsWithoutPlace(alarms)) {
        auto alarm = m_task.context()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        // An alarm at the due time is stored as relative zero, so it moves along when the due date
        // changes. With the task due at 09:00, an alarm at 09:00 becomes 0 and one at 08:45 keeps
        // its absolute date.
        if (dueAtTime(a))
            alarm->setRelativeTrigger(0.0);
        else if (a.absoluteDate())
            alarm->setAbsoluteTriggerDate(a.absoluteDate());
        else
            alarm->setRelativeTrigger(relativeTriggerForOffset(a.relativeOffset()));
        made.append(alarm);
    }
    return made;
}

bool KMCalTaskEKReminderAdditions::kmAlarmsAreSameAsEkAlarms(const QList<EKAlarm> &alarms) const
{
    const QList<EKAlarm> pool = alarmsWithoutPlace(alarms);
    const ObjectList mine = m_task.toMany(u"alarms");
    if (pool.isEmpty() && mine.isEmpty())
        return true;
    // matchEachOnce would accept a longer pool, so unequal counts are refused here.
    if (pool.size() != mine.size())
        return false;
    return matchEachOnce<KMCalAlarm>(mine, pool, [this](const KMCalAlarm &alarm, const EKAlarm &a) {
        if (dueAtTime(a))
            return alarm.relativeTrigger().value_or(-1) == 0;
        if (alarm.absoluteTriggerDate())
            return sameSeconds(alarm.absoluteTriggerDate(), a.absoluteDate());
        // Exact equality works for an alarm read from the reminder, because its trigger came from
        // the same formula.
        return !a.absoluteDate() && alarm.relativeTrigger() == relativeTriggerForOffset(a.relativeOffset());
    });
}

ObjectList KMCalTaskEKReminderAdditions::kmLocationsForEKAlarms(const QList<EKAlarm> &alarms)
{
    ObjectList made;
    for (const EKAlarm &a : alarmsWithPlace(alarms)) {
        const km::syscal::EKStructuredLocation &place = *a.structuredLocation();
        if (place.title().isEmpty())
            continue;
        auto location = m_task.context()->insertAs<KMLocation>(QStringLiteral("KMLocation"));
        const QVariantMap parts = ILocationProperties::propertiesOf(place.title());
        if (parts.isEmpty()) {
            location->setValue(u"title", place.title());
        } else {
            location->setValue(u"title", parts.value(KMLocationPropertyTitle));
            if (parts.contains(KMLocationPropertyLocationDescription))
                location->setValue(u"locationDescription", parts.value(KMLocationPropertyLocationDescription));
        }
        if (place.geoLocation())
            location->setLocationCoordinates({place.geoLocation()->latitude, place.geoLocation()->longitude});
        location->setValue(u"locationNotificationRadius", place.radius() == 0 ? 100.0 : place.radius());
        location->setProximityType(a.proximity());
        location->setValue(u"enable", false);
        made.append(location);
    }
    return made;
}

bool KMCalTaskEKReminderAdditions::kmLocationsAreSameAsEkAlarms(const QList<EKAlarm> &alarms) const
{
    const QList<EKAlarm> pool = alarmsWithPlace(alarms);
    const ObjectList mine = m_task.toMany(u"locations");
    if (pool.size() != mine.size())
        return false;
    return matchEachOnce<KMLocation>(mine, pool, [](const KMLocation &location, const EKAlarm &a) {
        const km::syscal::EKStructuredLocation &place = *a.structuredLocation();
        const km::syscal::EKGeoLocation geo = place.geoLocation().value_or(km::syscal::EKGeoLocation());
        const KMLocation::Coordinates at = location.locationCoordinates();
        // The title is compared in its joined form, since the reminder has one string where the
        // task has a title and a description.
        return !place.title().isEmpty() && location.proximityType() == a.proximity() &&
               location.value(u"locationNotificationRadius").toDouble() == place.radius() && at.latitude == geo.latitude &&
               at.longitude == geo.longitude && propertiesForLocation(location) == place.title();
    });
}

QList<EKAlarm> KMCalTaskEKReminderAdditions::ekAlarmsWithEKCalendar(const km::syscal::EKCalendarPtr &calendar) const
{
    QList<EKAlarm> out;
    for (const ObjectRef<> &o : m_task.toMany(u"alarms")) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(o.get());
        if (!alarm || alarm->isDeleted())
            continue;
        // Relative triggers are worked out against the due time now, because each time alarm goes
        // out with an absolute date. After a change of the due date they have to be written again.
        // An alarm that yields no date is dropped.
        const std::optional<Date> at = alarm->usesRelativeTrigger()
                                           ? std::optional<Date>(Date(alarm->triggerTimeRelativeTo(m_task.dueTime())))
                                           : alarm->absoluteTriggerDate();
        if (at)
            out.append(EKAlarm::alarmWithAbsoluteDate(*at));
    }
    // A missing list is treated as local. For kinds other than local and CalDAV the result ends
    // with the time alarms, and the task's locations aren't sent.
    const int type = calendar ? calendar->type() : km::syscal::EKCalendarTypeLocal;
    if (type != km::syscal::EKCalendarTypeLocal && type != km::syscal::EKCalendarTypeCalDAV)
        return out;
    for (const ObjectRef<> &o : m_task.toMany(u"locations")) {
        const auto *location = dynamic_cast<const KMLocation *>(o.get());
        if (!location || location->isDeleted())
            continue;
        EKAlarm alarm;
        alarm.setProximity(int(location->proximityType()));
        auto place = km::syscal::EKStructuredLocation::locationWithTitle(propertiesForLocation(*location));
        place.setRadius(location->value(u"locationNotificationRadius").toDouble());
        const KMLocation::Coordinates at = location->locationCoordinates();
        place.setGeoLocation(km::syscal::EKGeoLocation{at.latitude, at.longitude});
        alarm.setStructuredLocation(place);
        out.append(alarm);
    }
    return out;
}

QString KMCalTaskEKReminderAdditions::propertiesForLocation(const KMLocation &location)
{
    const QString title = location.value(u"title").toString();
    const QString description = location.value(u"locationDescription").toString();
    return description.isEmpty() ? title : QStringLiteral("%1\n%2").arg(title, description);
}
