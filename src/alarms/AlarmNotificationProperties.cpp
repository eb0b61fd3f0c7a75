/*
 * Turns one planned firing of an alarm into a plain value and moves that value to and from keyed
 * archives. Three factories fill the same fields from a stored alarm record, a system calendar
 * event or a system reminder. Archiving goes through a small wrapper object, whose reader must be
 * registered before an archive is read; both reading functions see to that themselves. Encoder and
 * decoder share one set of keys, so a field added to one needs its counterpart in the other.
 */
#include "alarms/AlarmNotificationProperties.h"

#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/KMCalTaskBusinessLogicEK.h"
#include "foundation/dates/KMDateFormatter.h"
#include "intermediary/BXEvent.h"
#include "model/ILocationProperties.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMDataModel.h"
#include "model/KMLocation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/syscalendar/EKAlarm.h"
#include "platform/syscalendar/EKCalendar.h"
#include "platform/syscalendar/EKEvent.h"
#include "platform/syscalendar/EKReminder.h"
#include "platform/usernotify/UserNotificationCoding.h"

#include <QPointF>
#include <cmath>
#include <mutex>

using km::Date;
using km::ostore::ManagedObject;
using km::unotify::UserNotificationCoding;

namespace {

// These keys are the archive format. Snapshots already on disk are looked up by the same strings,
// so changing one makes that field unreadable in older archives.
const QString kCalendarItemClass = QStringLiteral("calendarItemClass");
const QString kAlmanderID = QStringLiteral("almanderID");
const QString kStringAlmanderID = QStringLiteral("stringAlmanderID");
const QString kIsRelativeOffsetToAllDayItem = QStringLiteral("isRelativeOffsetToAllDayItem");
const QString kIsRelativeAlarm = QStringLiteral("isRelativeAlarm");
const QString kDateToFire = QStringLiteral("dateToFire");
const QString kTitle = QStringLiteral("title");
const QString kLocation = QStringLiteral("location");
const QString kLocationAddress = QStringLiteral("locationAddress");
const QString kLocationLongitude = QStringLiteral("locationLongitude");
const QString kLocationLatitude = QStringLiteral("locationLatitude");
const QString kDateToShow = QStringLiteral("dateToShow");
const QString kIsDueDate = QStringLiteral("isDueDate");
const QString kLocalNotification = QStringLiteral("localNotification");
const QString kAlmanderIDClass = QStringLiteral("AlmanderID");

// Carries a snapshot as the object the archiver works with. It reports the snapshot's own class
// name, so the archive names AlarmNotificationProperties, and the reader registered under that
// name hands back this wrapper. Code that unarchives must therefore ask for PropertiesCodable and
// take the snapshot out of it.
class PropertiesCodable : public km::Codable {
public:
    explicit PropertiesCodable(AlarmNotificationProperties p) : properties(std::move(p)) {}
    QString archiveClassName() const override { return AlarmNotificationProperties::kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override { properties.encodeWithCoder(coder); }
    AlarmNotificationProperties properties;
};

// Any one of the item's places.
const KMLocation *placeOf(const ManagedObject *item)
{
    for (const auto &place : item->toMany(u"locations"))
        if (const auto *l = dynamic_cast<const KMLocation *>(place.get()))
            return l;
    return nullptr;
}

} // namespace

AlarmNotificationProperties AlarmNotificationProperties::fromAlarmNotification(const KMAlarmNotification *record)
{
    AlarmNotificationProperties p;
    const auto *alarm = record ? dynamic_cast<const KMCalAlarm *>(record->toOne(u"parentAlarm")) : nullptr;
    const ManagedObject *item = alarm ? alarm->rootCalendarItem() : nullptr;
    if (!item)
        return p;

    std::optional<Date> shown;
    bool allDay = false;
    const KMLocation *place = nullptr;
    QString title;
    if (const auto *task = dynamic_cast<const KMCalTask *>(item)) {
        // The due date wins over the start date, and the all-day flag follows whichever was
        // chosen: a task due on a day without a time is all-day even if its start has a time.
        if (const auto due = task->dueDate()) {
            p.isDueDate = true;
            shown = due;
            allDay = !task->dueDateIncludesTime();
        } else {
            shown = task->startDate();
            allDay = !task->startDateIncludesTime();
        }
        place = placeOf(item);
        title = task->title();
    } else if (const auto *note = dynamic_cast<const KMCalNote *>(item)) {
        shown = note->dateToPinOnCalendar();
        p.isDueDate = true;
        title = note->title();
    } else {
        // The shown date is worked back from the firing, so the trigger counts seconds before the
        // item: a firing at 1000 with a trigger of 900 shows 1900. A fraction in the trigger is
        // cut off and a missing trigger counts as 0. Without a firing date or a relative trigger,
        // an event shows its occurrence date.
        const auto fires = record->dateToFire();
        const auto trigger = alarm->relativeTrigger();
        if (alarm->usesRelativeTrigger() && fires)
            shown = Date(fires->seconds() + double(qint64(trigger.value_or(0))));
        else if (const auto *event = dynamic_cast<const KMCalEvent *>(item))
            shown = event->occurrenceDate();
        if (const auto *calendarItem = dynamic_cast<const KMCalCalendarItem *>(item)) {
            allDay = calendarItem->isAllDay();
            p.location = calendarItem->locationAbbreviation();
            title = calendarItem->title();
        } else {
            title = item->value(u"title").toString();
        }
        place = placeOf(item);
    }
    if (place) {
        p.locationAddress = place->value(u"locationDescription").toString();
        const KMLocation::Coordinates c = place->locationCoordinates();
        if (c.latitude != 0 || c.longitude != 0)
            p.locationCoordinate = {c.latitude, c.longitude};
    }

    p.calendarItemClass = item->entity() ? item->entity()->name() : QString();
    p.almanderID = AlmanderID::AlmanderIDFromObject(record);
    p.isRelativeOffsetToAllDayItem = allDay;
    p.isRelativeAlarm = qint64(alarm->relativeTrigger().value_or(0)) >= 0;
    p.dateToFire = record->dateToFire();
    p.title = title;
    // An item that gave no date falls back to the alarm's absolute date, which may be unset too.
    p.dateToShow = shown ? shown : alarm->absoluteTriggerDate();
    return p;
}

// The offset is added, so it is negative for an alarm before the event, the reverse of the
// trigger's sign in fromAlarmNotification: a start at 10000 with an offset of -900 fires at 9100.
Date AlarmNotificationProperties::fireDateFromEKEvent(const km::syscal::EKEvent &event, const km::syscal::EKAlarm &alarm)
{
    if (alarm.absoluteDate())
        return *alarm.absoluteDate();
    const Date base = alarm.isRelatedToEnd() ? event.endDate() : event.startDate();
    return Date(base.seconds() + alarm.relativeOffset());
}

AlarmNotificationProperties AlarmNotificationProperties::fromEKEvent(const km::syscal::EKEvent &event,
                                                                     const km::syscal::EKAlarm &alarm)
{
    AlarmNotificationProperties p;
    p.calendarItemClass = QStringLiteral("KMCalEvent");
    p.almanderID = BXEvent::initWithEKObject(event)->almanderID();
    p.isRelativeOffsetToAllDayItem = event.isAllDay();
    // A relative alarm with offset 0, firing exactly at the start or end, is not flagged as
    // relative.
    p.isRelativeAlarm = !alarm.absoluteDate() && alarm.relativeOffset() != 0;
    p.dateToFire = fireDateFromEKEvent(event, alarm);
    p.title = event.title();
    p.dateToShow = event.startDate();
    const QString text = event.location();
    if (!text.isEmpty()) {
        // The event's location is one text from which name, address and coordinates are taken
        // apart. The point holds latitude in x and longitude in y.
        const QVariantMap parts = ILocationProperties::propertiesOf(text);
        p.location = parts.value(KMLocationPropertyTitle).toString();
        p.locationAddress = parts.value(KMLocationPropertyLocationDescription).toString();
        const QVariant coordinate = parts.value(KMLocationPropertyCoordinates);
        if (coordinate.canConvert<QPointF>()) {
            const QPointF c = coordinate.toPointF();
            p.locationCoordinate = {c.x(), c.y()};
        }
    } else {
        p.location = text;
    }
    return p;
}

namespace {

// The due date a reminder's components name, as the task rows read it.
std::optional<Date> dueDateOf(const km::syscal::EKReminder &reminder)
{
    const std::optional<km::syscal::DateComponents> &components = reminder.dueDateComponents();
    if (!components)
        return std::nullopt;
    return KMCalTaskBusinessLogicEK::dateFromComponents(KMCalTaskBusinessLogicEK::dateComponentsFromEK(*components));
}

} // namespace

// An absolute date settles the matter before the due date is looked at. Otherwise the offset is
// added as for events: due at 50000 with an offset of -3600 fires at 46400.
std::optional<Date> AlarmNotificationProperties::fireDateFromEKReminder(const km::syscal::EKReminder &reminder,
                                                                       const km::syscal::EKAlarm &alarm)
{
    if (alarm.absoluteDate())
        return *alarm.absoluteDate();
    const std::optional<Date> due = dueDateOf(reminder);
    if (!due)
        return std::nullopt;
    return Date(due->seconds() + alarm.relativeOffset());
}

AlarmNotificationProperties AlarmNotificationProperties::fromEKReminder(const km::syscal::EKReminder &reminder,
                                                                        const km::syscal::EKAlarm &alarm)
{
    AlarmNotificationProperties p;
    p.calendarItemClass = QStringLiteral("KMCalTask");
    // The system item form of a task: it names the task row mirroring the reminder by the
    // reminder's identifier (what Complete finds).
    const km::syscal::EKCalendarPtr list = reminder.calendar();
    // Six fields in a fixed order: E, the entity name, the far-future date as a %f decimal, 0, the
    // reminder's identifier and its list's identifier. A reminder without a list gets the null
    // field, so the text keeps six fields.
    p.almanderID = AlmanderID::AlmanderIDFromString(
        QStringList{QStringLiteral("E"), QStringLiteral("KMCalTask"), QString::asprintf("%f", Date::kDistantFuture),
                    QStringLiteral("0"), km::eventkit::safeExternalCalendarIdentifier(reminder),
                    list ? list->calendarIdentifier() : AlmanderID::kNullField}
            .join(AlmanderID::kSeparator));
    p.isDueDate = true;
    const std::optional<Date> due = dueDateOf(reminder);
    // Testing due first matters: dueDateOf gives a date only when the components exist, so the
    // dereference is reached only with components present.
    p.isRelativeOffsetToAllDayItem =
        due && !KMCalTaskBusinessLogicEK::componentsIncludeTime(*reminder.dueDateComponents());
    p.isRelativeAlarm = !alarm.absoluteDate() && alarm.relativeOffset() != 0;
    p.dateToFire = fireDateFromEKReminder(reminder, alarm);
    p.dateToShow = due ? due : p.dateToFire;
    p.title = reminder.title();
    p.location = reminder.location();
    return p;
}

// The model answers through entity inheritance, so a sub-entity of KMCalTask counts as a task.
// Without a model, or with a class name the model does not know, only the exact name KMCalTask
// does.
bool AlarmNotificationProperties::isTask() const
{
    if (calendarItemClass.isEmpty())
        return false;
    const auto model = KMDataModel::currentModel();
    const km::ostore::EntityDesc *e = model ? model->entity(calendarItemClass) : nullptr;
    return e ? e->isKindOf(u"KMCalTask") : calendarItemClass == u"KMCalTask";
}

QString AlarmNotificationProperties::description() const
{
    KMDateFormatter formatter;
    formatter.setDateStyle(KMDateFormatterStyle::Short);
    formatter.setTimeStyle(KMDateFormatterStyle::Short);
    // One arg call with all five values fills the places in a single pass; with chained calls a
    // title containing %5 would be taken for the date's place.
    return QStringLiteral("%1: class: %2, almanderID: %3, title: %4, dateToFire: %5")
        .arg(QStringLiteral("<AlarmNotificationProperties: %1>").arg(quintptr(this), 0, 16),
             calendarItemClass.isEmpty() ? QStringLiteral("(null)") : calendarItemClass,
             almanderID ? almanderID.stringValue() : QStringLiteral("No AlmanderID"), title,
             dateToFire ? formatter.stringFromDate(*dateToFire) : QStringLiteral("(null)"));
}

// Unset optional values and empty places are left out instead of being written as blanks; the
// class, title and three flags are written each time.
void AlarmNotificationProperties::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(calendarItemClass, kCalendarItemClass);
    if (almanderID)
        coder.encodeObject(almanderID.archivableObject(), kAlmanderID);
    coder.encodeBool(isRelativeOffsetToAllDayItem, kIsRelativeOffsetToAllDayItem);
    coder.encodeBool(isRelativeAlarm, kIsRelativeAlarm);
    if (dateToFire)
        coder.encodeDate(*dateToFire, kDateToFire);
    coder.encodeString(title, kTitle);
    if (!location.isEmpty())
        coder.encodeString(location, kLocation);
    if (!locationAddress.isEmpty())
        coder.encodeString(locationAddress, kLocationAddress);
    // Each half of the coordinate is stored on its own and only when not 0: a place at latitude 0
    // and longitude 30 writes just the longitude.
    if (locationCoordinate.longitude != 0)
        coder.encodeDouble(locationCoordinate.longitude, kLocationLongitude);
    if (locationCoordinate.latitude != 0)
        coder.encodeDouble(locationCoordinate.latitude, kLocationLatitude);
    if (dateToShow)
        coder.encodeDate(*dateToShow, kDateToShow);
    coder.encodeBool(isDueDate, kIsDueDate);
    if (localNotification)
        coder.encodeObject(UserNotificationCoding::archivableObject(*localNotification), kLocalNotification);
}

AlarmNotificationProperties AlarmNotificationProperties::initWithCoder(km::KeyedUnarchiver &coder)
{
    AlarmNotificationProperties p;
    p.calendarItemClass = coder.decodeString(kCalendarItemClass);
    // The string form is tried first and the archived object only when the string is missing or
    // empty, so archives with either form can be read. encodeWithCoder writes the object form.
    const QString idString = coder.containsValueForKey(kStringAlmanderID) ? coder.decodeString(kStringAlmanderID) : QString();
    if (!idString.isEmpty())
        p.almanderID = AlmanderID::AlmanderIDFromString(idString);
    else
        p.almanderID = AlmanderID::fromArchivedObject(
            coder.decodeObjectOfClasses({kAlmanderIDClass}, kAlmanderID).value<km::CodablePtr>());
    p.isRelativeOffsetToAllDayItem = coder.decodeBool(kIsRelativeOffsetToAllDayItem);
    p.isRelativeAlarm = coder.decodeBool(kIsRelativeAlarm);
    p.isDueDate = coder.decodeBool(kIsDueDate);
    // The presence check keeps an absent date unset; without it the field would take whatever the
    // decoder returns for a missing key.
    if (coder.containsValueForKey(kDateToFire))
        p.dateToFire = coder.decodeDate(kDateToFire);
    if (coder.containsValueForKey(kDateToShow))
        p.dateToShow = coder.decodeDate(kDateToShow);
    p.title = coder.decodeString(kTitle);
    p.location = coder.decodeString(kLocation);
    p.locationAddress = coder.decodeString(kLocationAddress);
    p.locationCoordinate.latitude = coder.decodeDouble(kLocationLatitude);
    p.locationCoordinate.longitude = coder.decodeDouble(kLocationLongitude);
    p.localNotification = UserNotificationCoding::fromArchivedObject(
        coder.decodeObjectOfClasses({UserNotificationCoding::kNotificationClass}, kLocalNotification)
            .value<km::CodablePtr>());
    return p;
}

// Both readers pass this list to the unarchiver. A new kind of object stored in a snapshot has to
// be added here and registered in registerArchiveClass.
QStringList AlarmNotificationProperties::allowedClasses()
{
    return QStringList{kArchiveClassName, kAlmanderIDClass} + UserNotificationCoding::allowedClasses();
}

// The nested classes are registered along with the snapshot, because its decoder reads them.
// call_once makes concurrent first callers wait until the registration is complete.
void AlarmNotificationProperties::registerArchiveClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        AlmanderID::registerArchiveClass();
        UserNotificationCoding::registerArchiveClasses();
        km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &c) -> km::CodablePtr {
            return std::make_shared<PropertiesCodable>(initWithCoder(c));
        });
    });
}

QByteArray AlarmNotificationProperties::archivedData() const
{
    return km::KeyedArchiver::archivedData(PropertiesCodable(*this));
}

std::optional<AlarmNotificationProperties> AlarmNotificationProperties::fromArchivedData(const QByteArray &data,
                                                                                         km::Error *error,
                                                                                         km::KeyedCoderLimits limits)
{
    registerArchiveClass();
    const auto p = km::KeyedUnarchiver::unarchivedObjectOfClass<PropertiesCodable>(data, allowedClasses(), error, limits);
    if (!p)
        return std::nullopt;
    return p->properties;
}

// Each snapshot gets a wrapper of its own inside a QVariantList; listFromArchivedData looks for
// exactly that root type and these elements.
QByteArray AlarmNotificationProperties::archivedData(const QList<AlarmNotificationProperties> &list, km::Error *error)
{
    QVariantList out;
    for (const AlarmNotificationProperties &p : list)
        out.append(QVariant::fromValue<km::CodablePtr>(std::make_shared<PropertiesCodable>(p)));
    return km::KeyedArchiver::archivedData(QVariant(out), error);
}

// All or nothing: a single element that is not a snapshot discards those already read. The caller
// may pass no error, so a local one records the failure.
std::optional<QList<AlarmNotificationProperties>>
AlarmNotificationProperties::listFromArchivedData(const QByteArray &data, km::Error *error, km::KeyedCoderLimits limits)
{
    registerArchiveClass();
    km::Error e;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(data, allowedClasses(), &e, limits);
    // The unarchiver's own error takes precedence; the wrong-kind error is for data that decoded
    // but has another root, such as a single snapshot.
    if (e || root.metaType() != QMetaType::fromType<QVariantList>()) {
        if (error)
            *error = e ? e : km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                             QStringLiteral("not a list of alarm snapshots"));
        return std::nullopt;
    }
    QList<AlarmNotificationProperties> out;
    for (const QVariant &v : root.toList()) {
        const auto p = std::dynamic_pointer_cast<PropertiesCodable>(v.value<km::CodablePtr>());
        if (!p) {
            if (error)
                *error = km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                         QStringLiteral("not a list of alarm snapshots"));
            return std::nullopt;
        }
        out.append(p->properties);
    }
    return out;
}
